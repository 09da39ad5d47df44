#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** In the Standalone application: writes the processor's state into the
    application's settings file soon after it changes, as the window's close
    button does. The framework saves it only when that button is used, so a
    session that ends any other way (the process killed or sent SIGTERM, the
    desktop session ending, a crash) came back with the settings it started
    with; now it loses at most the last second or so of changes.

    Runs on the message thread and touches nothing the audio thread uses. */
class StandaloneAutosave : private juce::Timer
{
public:
    explicit StandaloneAutosave (juce::AudioProcessor& processorToSave);
    ~StandaloneAutosave() override;

private:
    void timerCallback() override;

    juce::AudioProcessor& processor;
    juce::MemoryBlock saved;   // the state the settings file holds
    bool knowsSaved = false;
};
