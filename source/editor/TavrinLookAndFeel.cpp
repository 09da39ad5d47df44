/*
 * Sets the editor's colours and paints its switches, knobs and bar sliders from the bounds and
 * control state given to each call. Knobs and bars share ui::rotaryOrigin(), so both start their
 * fill at the same value. For a bar with its text box on the right, getSliderLayout() first splits
 * the width between bar and text, and drawLinearSlider() then paints within the bar's part. Slider
 * styles not handled here go to LookAndFeel_V4.
 */
#include "TavrinLookAndFeel.h"

#include "Palette.h"

using juce::Colour;

namespace ui
{
// The slider's own mapping is used, so a skewed range still puts the origin where 0 really sits. A
// linear -12 to 24 gives 12 / 36, about 0.33. A range that merely touches zero, such as -60 to 0,
// fails the test and starts at 0.
float rotaryOrigin (juce::Slider& slider)
{
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        return (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (0.0));
    return 0.0f;
}

// Takes any look-and-feel, so the same colours can be given to one other than this class. Tooltips
// get them too.
void setBubbleColours (juce::LookAndFeel& lf)
{
    lf.setColour (juce::BubbleComponent::backgroundColourId, Colour (0xF01A0B0Au));
    lf.setColour (juce::BubbleComponent::outlineColourId, Colour (kGold2));
    lf.setColour (juce::TooltipWindow::textColourId, Colour (kText));
    lf.setColour (juce::TooltipWindow::backgroundColourId, Colour (0xF01A0B0Au));
    lf.setColour (juce::TooltipWindow::outlineColourId, Colour (kGold2));
}

// Only the exact text "ON" is swapped, so "TUNE ON" reads the same in both states. The button's
// stored text is left alone.
juce::String switchText (const juce::ToggleButton& button)
{
    const auto text = button.getButtonText();
    return (text == "ON" && ! button.getToggleState()) ? juce::String ("OFF") : text;
}
} // namespace ui

TavrinLookAndFeel::TavrinLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, Colour (ui::kText));
    // With outline and background transparent, just the digits of a value box show on the panel
    // behind it.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, Colour (ui::kText));
    setColour (juce::ComboBox::backgroundColourId, Colour (0xFF2A0D0Du));
    setColour (juce::ComboBox::textColourId, Colour (ui::kText));
    setColour (juce::ComboBox::outlineColourId, Colour (ui::kGold2));
    setColour (juce::ComboBox::arrowColourId, Colour (ui::kGold));
    setColour (juce::PopupMenu::backgroundColourId, Colour (0xFF170808u));
    setColour (juce::PopupMenu::textColourId, Colour (ui::kText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Colour (ui::kGold2));
    setColour (juce::TextButton::buttonColourId, Colour (0xFF2A0D0Du));
    setColour (juce::TextButton::textColourOffId, Colour (ui::kGold));
    setColour (juce::Slider::trackColourId, Colour (ui::kGold));
    setColour (juce::Slider::backgroundColourId, Colour (0xFF3A1814u));
    setColour (juce::Slider::thumbColourId, Colour (ui::kText));
    ui::setBubbleColours (*this);
}

// The two unnamed flags are ignored, so hovering and pressing do not change the look.
void TavrinLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The 1 px inset leaves room for the outline, whose 1.2 px stroke reaches 0.6 px outside this
    // rectangle.
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    const bool on = button.getToggleState();

    g.setColour (Colour (on ? ui::kGold : 0xFF2A1210u));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (Colour (on ? ui::kGold2 : 0xFF7A3A2Cu));
    g.drawRoundedRectangle (r, 5.0f, 1.2f);

    // A narrow switch squeezes its name a little rather than cutting it.
    g.setColour (Colour (on ? 0xFF150500u : ui::kDim));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawFittedText (ui::switchText (button), button.getLocalBounds().reduced (3, 0), juce::Justification::centred, 1,
                      0.8f);
}

void TavrinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto b = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (4.0f);
    // Half the shorter side, so the knob stays round and centred in a cell that is not square.
    const float radius = 0.5f * juce::jmin (b.getWidth(), b.getHeight());
    const auto c = b.getCentre();

    g.setColour (Colour (0xFF2A0D0Du));
    g.fillEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);

    juce::Path track;
    // The arcs run 2 px inside the rim. The value arc's 3.5 px stroke then ends at radius - 2 +
    // 1.75, just within the disc.
    track.addCentredArc (c.x, c.y, radius - 2.0f, radius - 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (Colour (0xFF4A1C18u));
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    // The origin may lie after the angle: for -24 to 24 set to -12, the pointer is at 0.25 of the
    // travel and the origin at 0.5, so the arc runs back from the middle. At exactly 0 the two
    // meet and the arc has no length.
    const float origin = startAngle + ui::rotaryOrigin (slider) * (endAngle - startAngle);
    juce::Path value;
    value.addCentredArc (c.x, c.y, radius - 2.0f, radius - 2.0f, 0.0f, origin, angle, true);
    g.setGradientFill (juce::ColourGradient (Colour (ui::kGold), c.x, c.y - radius, Colour (ui::kGold2), c.x,
                                             c.y + radius, false));
    g.strokePath (value, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // Drawn around (0, 0) pointing straight up, starting 6 px inside the rim: a radius of 30 gives
    // y from -24 to -11.4. It has to be rotated before it is moved to the centre, or it would
    // swing around the component's corner.
    pointer.addRoundedRectangle (-1.5f, 6.0f - radius, 3.0f, 0.42f * radius, 1.5f);
    g.setColour (Colour (ui::kText));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (c.x, c.y));
}

void TavrinLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    if (style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    // Half a pixel of inset keeps the 1 px outline within the bounds.
    const auto track = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (0.5f);
    g.setColour (Colour (0xFF2A0D0Du));
    g.fillRoundedRectangle (track, 3.0f);

    // The fill runs from zero for a range that spans it, else from the left end.
    const float origin = track.getX() + ui::rotaryOrigin (slider) * track.getWidth();
    // sliderPos is a pixel position here, unlike the 0 to 1 proportion a rotary slider gets.
    const float value = juce::jlimit (track.getX(), track.getRight(), sliderPos);
    // The value can lie on either side of the origin, so the ends are sorted. On a 100 px track
    // for -24 to 24, a value of -12 fills from 25 to 50.
    const auto fill = juce::Rectangle<float>::leftTopRightBottom (juce::jmin (origin, value), track.getY(),
                                                                  juce::jmax (origin, value), track.getBottom());
    g.setColour (Colour (ui::kGold2));
    g.fillRect (fill);

    // The value's edge as a bright mark, visible even with no fill at all.
    g.setColour (Colour (ui::kGold));
    // The 2 px mark is centred on the value but pushed inwards at both ends, so it keeps its full
    // width at minimum and maximum. It is drawn after the fill, which would otherwise cover half
    // of it.
    g.fillRect (juce::jlimit (track.getX(), track.getRight() - 2.0f, value - 1.0f), track.getY(), 2.0f,
                track.getHeight());

    g.setColour (Colour (0xFF7A3A2Cu));
    // Drawn last so that the border lies over the edges of the fill and the mark.
    g.drawRoundedRectangle (track, 3.0f, 1.0f);
}

juce::Slider::SliderLayout TavrinLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    if (slider.getSliderStyle() != juce::Slider::LinearBar || slider.getTextBoxPosition() != juce::Slider::TextBoxRight)
        return juce::LookAndFeel_V4::getSliderLayout (slider);

    auto bounds = slider.getLocalBounds();
    // The text box gives way first, leaving 40 px for gap and bar. A slider 100 px wide asking for
    // a 70 px box gets 60, and one of 40 px or less gets no box. The inner jmax keeps the upper
    // limit from going negative.
    const int boxWidth = juce::jlimit (0, juce::jmax (0, bounds.getWidth() - 40), slider.getTextBoxWidth());
    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = bounds.removeFromRight (boxWidth);
    // Each removeFromRight shrinks bounds, so the order is text box, gap, then bar: 100 px with a
    // 60 px box leaves a bar of 34.
    bounds.removeFromRight (juce::jmin (6, bounds.getWidth()));
    layout.sliderBounds = bounds;
    return layout;
}
