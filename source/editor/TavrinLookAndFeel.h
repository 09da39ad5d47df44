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
};
