#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The clickable list of doubler modes in the artwork view. Draws itself at any
    height (everything scales with height / 85); a click on a row highlights it
    and reports it through `onSelect`, even when it was already highlighted, so
    the mode's settings can be re-applied. The editor keeps `selected` in step
    with the "dblMode" parameter. */
class ModeList : public juce::Component
{
public:
    ModeList();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The row under local y, or -1 above the first row or below the last. */
    int rowAt (float y) const noexcept;

    std::function<void (int)> onSelect;
    int selected = 1;

private:
    juce::StringArray names;
};
