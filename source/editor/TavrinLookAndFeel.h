#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's own look: dark red panels with coral accents. Set on the editor
    itself, so the header, the panels view, the mixer view and pop-up menus
    inherit it. Holds nothing but its colour settings, fixed at construction;
    all geometry is derived from the bounds passed in at each paint. */
class TavrinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TavrinLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    /** Bar sliders (the mixer rows) get a visible track, so a value at its
        minimum still shows a control, and a dark fill the value text stays
        legible on. Other linear styles are drawn as the base class does. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    /** A bar slider with its text box to the right keeps the value text in that
        box, beside the bar (the framework would lay it over the fill). */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};

namespace ui
{
/** Where a knob's value arc starts, as a proportion of its travel: the
    position of 0 for a range running from below to above zero (gains,
    transpose), so "no change" shows no arc; otherwise the start. */
float rotaryOrigin (juce::Slider&);

/** Colours of the value bubble shown while a knob is dragged. */
void setBubbleColours (juce::LookAndFeel&);

/** The text a switch shows: its name, except that a switch named "ON" reads
    "OFF" while it is off. */
juce::String switchText (const juce::ToggleButton&);
} // namespace ui
