#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A caption over a selector bound to one choice parameter; the items are the
    parameter's choice names with ids from 1. */
class ComboComp : public juce::Component
{
public:
    ComboComp (juce::AudioProcessorValueTreeState& state, int paramIndex, const juce::String& label);

    void resized() override;

    juce::Label label;
    juce::ComboBox box;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};
