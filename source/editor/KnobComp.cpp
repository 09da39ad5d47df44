/*
 * Sets up a rotary slider from its row of the parameter table and binds it to that parameter,
 * whose range the attachment brings along. The two helpers in `ui` are shared with the bar sliders
 * of the mixer list.
 */
#include "KnobComp.h"

#include "Palette.h"
#include "processor/ParamTable.h"

namespace ui
{
int decimalsForStep (float step) noexcept
{
    if (step >= 1.0f)
        return 0;
    // Steps are stored as floats, so 0.1 arrives a hair under one tenth.
    if (step >= 0.1f - 1.0e-6f)
        return 1;
    // Two is the ceiling: a step of 0.01 and one of 0.001 both end here.
    return 2;
}

void configureParamSlider (juce::Slider& slider, int paramIndex, int decimals)
{
    const auto& def = vqp2::paramDef (paramIndex);
    slider.setNumDecimalPlacesToDisplay (decimals);
    slider.setTextValueSuffix (" " + juce::String (def.unit));
    slider.setDoubleClickReturnValue (true, (double) def.def);
}
} // namespace ui

KnobComp::KnobComp (juce::AudioProcessorValueTreeState& state, int paramIndex, const juce::String& text)
{
    const auto& def = vqp2::paramDef (paramIndex);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 15);
    ui::configureParamSlider (slider, paramIndex, ui::decimalsForStep (def.step));
    // Radians clockwise from twelve o'clock: 216° to 504° is a sweep of 288° that leaves 72° open
    // at the bottom, with the middle of the travel straight up. The last argument stops a drag at
    // the ends.
    slider.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    addAndMakeVisible (slider);

    label.setText (text.isNotEmpty() ? text : juce::String (def.name), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (11.5f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (ui::kDim));
    addAndMakeVisible (label);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, def.id, slider);
}

void KnobComp::resized()
{
    const int w = getWidth(), h = getHeight();
    label.setBounds (0, 0, w, juce::jmin (h, 15));
    slider.setBounds (0, 15, w, h - 15);
}
