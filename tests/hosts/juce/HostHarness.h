#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

/** The harness's host side: JUCE's own plug-in hosting classes, loading the
    built bundles from disk exactly as a JUCE-based DAW would (the plug-in's
    code reaches this process only through the bundle's shared object).

    Invariants: created and destroyed on the message thread, inside a
    ScopedJuceInitialiser_GUI; the LV2 format has the build folder in its
    search path (JUCE's LV2 host only looks in the standard LV2 folders). */
class HostHarness
{
public:
    HostHarness();

    /** "VST3" or "LV2". */
    juce::AudioPluginFormat& format (const std::string& name);

    /** What the format reports for the built bundle; empty name when not found. */
    juce::PluginDescription describe (const std::string& formatName);

    /** A new instance from the bundle, or nullptr (with `error` set). */
    std::unique_ptr<juce::AudioPluginInstance> load (const std::string& formatName, double sampleRate, int blockSize,
                                                     juce::String& error);

    static HostHarness& get();
    static void create();
    static void destroy();

private:
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};
