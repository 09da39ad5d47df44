/*
 * Converts between WAV bytes and per-channel float samples. Reading loads the whole file into
 * memory, walks its chunks to note the format fields and where the samples lie, and decodes after
 * the walk, so the chunk order does not matter. Writing streams a fixed header and then the
 * interleaved samples. Both directions go through the little-endian helpers for header fields.
 */
#include "WavFile.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <fstream>

namespace wav
{
namespace
{
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
// otherwise reach the sign bit of an int.
uint32_t le32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t (p[3]) << 24); }
uint16_t le16 (const unsigned char* p) { return static_cast<uint16_t> (p[0] | (p[1] << 8)); }

void put32 (std::ofstream& out, uint32_t v)
{
    const unsigned char b[] = { uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) };
    out.write (reinterpret_cast<const char*> (b), 4);
}

void put16 (std::ofstream& out, uint16_t v)
{
    const unsigned char b[] = { uint8_t (v), uint8_t (v >> 8) };
    out.write (reinterpret_cast<const char*> (b), 2);
}

constexpr uint16_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xfffe;
} // namespace

bool read (const std::string& path, Audio& audio, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    // A file that cannot be opened yields no bytes, so it fails the size check below and is
    // reported as not a WAV file.
    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = path + ": not a WAV file";
        return false;
    }

    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0;
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const uint32_t size = le32 (&bytes[pos + 4]);
        const unsigned char* body = &bytes[pos + 8];
        // Clamped to the bytes present, so a data chunk cut short still yields the frames it
        // holds.
        const size_t available = std::min<size_t> (size, bytes.size() - pos - 8);
        if (std::memcmp (&bytes[pos], "fmt ", 4) == 0 && available >= 16)
        {
            format = le16 (body);
            channels = le16 (body + 2);
            rate = le32 (body + 4);
            bits = le16 (body + 14);
            // The extensible layout keeps the actual format code in the first two bytes of its
            // sub-format field, at offset 24, hence the 26 bytes required.
            if (format == kFormatExtensible && available >= 26)
                format = le16 (body + 24);
        }
        else if (std::memcmp (&bytes[pos], "data", 4) == 0)
        {
            data = body;
            dataBytes = available;
        }
        // Odd-sized chunks carry a pad byte that their size leaves out: a 5-byte body advances 14
        // bytes.
        pos += 8 + size + (size & 1);
    }

    const bool supported = (format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32))
                           || (format == kFormatFloat && bits == 32);
    if (data == nullptr || channels == 0 || rate == 0 || ! supported)
    {
        error = path + ": unsupported WAV layout (format " + std::to_string (format) + ", " + std::to_string (bits)
                + " bits)";
        return false;
    }

    const size_t frameBytes = size_t (channels) * bits / 8;
    // The division drops a trailing partial frame: 10 bytes of 16-bit stereo give 2 frames. The
    // checks above keep the divisor above zero.
    const size_t frames = dataBytes / frameBytes;
    // The caller's audio is first touched here, so a failed read leaves it as it was.
    audio.sampleRate = rate;
    audio.channels.assign (channels, std::vector<float> (frames));
    // For 16 bits this is 1/32768, mapping -32768 to -1.0 and 32767 to just under 1.0.
    const float scale = 1.0f / static_cast<float> (1u << (bits - 1));
    for (size_t f = 0; f < frames; ++f)
    {
        for (size_t c = 0; c < channels; ++c)
        {
            const unsigned char* s = data + f * frameBytes + c * bits / 8;
            float value = 0.0f;
            if (format == kFormatFloat)
                std::memcpy (&value, s, 4);
            else if (bits == 16)
                value = static_cast<float> (static_cast<int16_t> (le16 (s))) * scale;
            else if (bits == 24)
                value = static_cast<float> (static_cast<int32_t> ((uint32_t (s[0]) << 8) | (uint32_t (s[1]) << 16)
                                                                 | (uint32_t (s[2]) << 24))
                                            >> 8)
                        * scale;
            else
                value = static_cast<float> (static_cast<int32_t> (le32 (s))) * scale;
            audio.channels[c][f] = value;
        }
    }
    return true;
}

bool writeFloat (const std::string& path, const Audio& audio)
{
    std::ofstream out (path, std::ios::binary);
    if (! out)
        return false;
    const auto channels = static_cast<uint16_t> (audio.channels.size());
    const auto frames = static_cast<uint32_t> (audio.length());
    const uint32_t dataBytes = frames * channels * 4;
    out.write ("RIFF", 4);
    // The 36 counts what follows this field before the samples: 4 for WAVE, 24 for the format
    // chunk and 8 for the data chunk header.
    put32 (out, 36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, kFormatFloat);
    put16 (out, channels);
    put32 (out, static_cast<uint32_t> (audio.sampleRate));
    put32 (out, static_cast<uint32_t> (audio.sampleRate) * channels * 4);
    put16 (out, static_cast<uint16_t> (channels * 4));
    put16 (out, 32);
    out.write ("data", 4);
    put32 (out, dataBytes);
    // The frame count comes from the first channel, so the other channels must be at least as
    // long.
    for (uint32_t f = 0; f < frames; ++f)
        for (const auto& channel : audio.channels)
            out.write (reinterpret_cast<const char*> (&channel[f]), 4);
    return static_cast<bool> (out);
}
} // namespace wav
