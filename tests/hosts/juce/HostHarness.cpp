/*
 * Turns a format name into a live plug-in in two steps, looking up the built bundle's description
 * and then instantiating from it, through one shared harness that owns both format objects.
 */
#include "HostHarness.h"

namespace
{
std::unique_ptr<HostHarness> instance;
}

HostHarness::HostHarness()
{
    lv2.searchPathsForPlugins (juce::FileSearchPath (TAVRIN_LV2_FOLDER), true, false);
}

juce::AudioPluginFormat& HostHarness::format (const std::string& name)
{
    if (name == "VST3")
        return vst3;
    // Every name other than "VST3" lands here, so a misspelt one selects LV2 without an error.
    return lv2;
}

juce::PluginDescription HostHarness::describe (const std::string& formatName)
{
    juce::OwnedArray<juce::PluginDescription> found;
    // VST3 is found by its bundle on disk, LV2 by URI among the bundles the
    // format loaded from its search path.
    format (formatName).findAllTypesForFile (found, formatName == "VST3" ? TAVRIN_VST3_BUNDLE : TAVRIN_LV2_URI);
    // Returned by value because the array deletes its descriptions when it goes out of scope.
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> HostHarness::load (const std::string& formatName, double sampleRate,
                                                              int blockSize, juce::String& error)
{
    const auto description = describe (formatName);
    if (description.name.isEmpty())
    {
        error = juce::String (formatName) + ": the bundle was not found";
        return nullptr;
    }
    return format (formatName).createInstanceFromDescription (description, sampleRate, blockSize, error);
}

// Call only between create() and destroy(): outside that span the pointer is null.
HostHarness& HostHarness::get() { return *instance; }
void HostHarness::create() { instance = std::make_unique<HostHarness>(); }
void HostHarness::destroy() { instance.reset(); }
