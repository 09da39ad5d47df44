#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the controls laid over the artwork picture. Knob caps, the fader
    slot and the buttons are painted in the picture, so this draws only what
    moves: arcs and pointers, lamp rows, fader caps, selector patches and the
    lit or dark toggle lamp. Text buttons become invisible click areas.

    Combo boxes are filled with the ARGB colour in their "patch" property
    (transparent when absent). Holds nothing but its colour settings. */
class ArtLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ArtLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    /** Number of lamps in the row of a horizontal slider. */
    static constexpr int kLampCount = 34;

private:
    static bool isHorizontalStyle (juce::Slider::SliderStyle) noexcept;
    static void drawThumbCap (juce::Graphics&, juce::Rectangle<float> cap, float corner, bool verticalGrip);
};
