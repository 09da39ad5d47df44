#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>

/** Audio files for the render tests: written with JUCE's own writers, read back whole. */
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits,
                        const juce::StringPairArray& metadata = {})
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat& format = file.hasFileExtension ("aif;aiff") ? static_cast<juce::AudioFormat&> (aiff) : wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bits, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** A reader for `file`, chosen by its content: the render writes WAV under any
    name but .aif/.aiff. Null when it is not audio. */
inline std::unique_ptr<juce::AudioFormatReader> openAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (
        formats.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
}

inline Audio readAudio (const juce::File& file)
{
    Audio a;
    const auto reader = openAudio (file);
    if (reader == nullptr)
        return a;
    a.sampleRate = reader->sampleRate;
    a.buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&a.buffer, 0, a.buffer.getNumSamples(), 0, true, true);
    return a;
}

/** The header fields a reader finds in a file (JUCE's metadata names). */
inline juce::StringPairArray readMetadata (const juce::File& file)
{
    const auto reader = openAudio (file);
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
}

/** Level in dB of channel 0 over [start, start + length). */
inline double levelDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (b.getSample (0, i)) * b.getSample (0, i);
    return 10.0 * std::log10 (sum / length + 1e-30);
}

/** The parameter values of a saved preset file, by id. */
inline std::map<juce::String, double> presetValues (const juce::File& file)
{
    std::map<juce::String, double> values;
    if (auto xml = juce::XmlDocument::parse (file))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}
