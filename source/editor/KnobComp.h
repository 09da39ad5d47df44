#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A rotary knob with its name above and its value below, bound to one float
    parameter. Shows as many decimals as the parameter's step needs and returns
    to the table default on a double-click. */
class KnobComp : public juce::Component
{
public:
    KnobComp (juce::AudioProcessorValueTreeState& state, int paramIndex, const juce::String& label);

    void resized() override;

    juce::Slider slider;
    juce::Label label;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

namespace ui
{
/** Decimals needed to show a value of this step: 0 for whole steps, 1 for tenths, else 2. */
int decimalsForStep (float step) noexcept;

/** Shared set-up of the framework sliders bound to a table row: decimals from
    the step, " " + unit suffix, double-click to the table default. */
void configureParamSlider (juce::Slider& slider, int paramIndex, int decimals);
} // namespace ui
