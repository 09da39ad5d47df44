#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An on/off switch bound to one bool parameter. The attachment is declared
    after the button so it is destroyed first. */
class ToggleComp : public juce::Component
{
public:
    ToggleComp (juce::AudioProcessorValueTreeState& state, int paramIndex, const juce::String& label);

    void resized() override;

    juce::ToggleButton button;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};
