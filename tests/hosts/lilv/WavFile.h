#pragma once

#include <string>
#include <vector>

/** Just enough RIFF/WAVE for the LV2 host: reads 16/24/32-bit integer and
    32-bit float PCM (scaled by 2^(bits-1), as JUCE's readers do), writes
    32-bit float. Channels are kept separate; nothing here depends on the
    plug-in. */
namespace wav
{
struct Audio
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;

    size_t length() const noexcept { return channels.empty() ? 0 : channels[0].size(); }
};

/** Reads `path` into `audio`; on failure returns false and says why in `error`. */
bool read (const std::string& path, Audio& audio, std::string& error);

/** Writes `audio` as 32-bit float WAV; false when the file cannot be written. */
bool writeFloat (const std::string& path, const Audio& audio);
} // namespace wav
