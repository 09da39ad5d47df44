#include "StandaloneAutosave.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

StandaloneAutosave::StandaloneAutosave (juce::AudioProcessor& processorToSave) : processor (processorToSave)
{
    startTimer (1000);
}

StandaloneAutosave::~StandaloneAutosave()
{
    stopTimer();
}

void StandaloneAutosave::timerCallback()
{
    // The holder exists once the window does; it owns the settings file and
    // the processor (check it is this one, not one being replaced).
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr || holder->processor.get() != &processor || holder->settings == nullptr)
        return;

    if (! knowsSaved)
    {
        saved.fromBase64Encoding (holder->settings->getValue ("filterState"));
        knowsSaved = true;
    }

    juce::MemoryBlock now;
    processor.getStateInformation (now);
    if (now == saved)
        return;

    holder->savePluginState();
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (holder->settings.get()))
        file->saveIfNeeded();
    saved = std::move (now);
}
