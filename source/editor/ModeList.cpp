/*
 * Draws the mode list and turns clicks into rows. `paint` and `rowAt` each work out the same
 * geometry, in units of height / 85: the rows start at 17 and share the next 67. A change to one
 * must be made in the other, or clicks land on the wrong row.
 */
#include "ModeList.h"

#include "processor/ParamTable.h"

#include <cmath>

namespace
{
// Text never drawn smaller than this many pixels, however small the list.
constexpr float kMinTextPx = 8.0f;
} // namespace

ModeList::ModeList()
{
    for (const auto& n : vqp2::choiceNames (vqp2::kDblMode))
        names.add (juce::String (n));
}

int ModeList::rowAt (float y) const noexcept
{
    const int n = names.size();
    const float s = (float) getHeight() / 85.0f;
    const float r = 67.0f * s / (float) n;
    // An empty list or a zero height leaves `r` infinite, zero or not a number; the negated test
    // catches the last two.
    if (n == 0 || ! (r > 0.0f))
        return -1;
    // Floored, since a plain cast would round -0.1 to 0 and let the header pick the first row.
    // With four names at height 170, `r` is 33.5: y = 100 gives 1.97, row 1, and y = 30 gives -1.
    const int i = (int) std::floor ((y - 17.0f * s) / r);
    return (i < 0 || i >= n) ? -1 : i;
}

void ModeList::paint (juce::Graphics& g)
{
    using juce::Colour;
    const float s = (float) getHeight() / 85.0f;
    const float w = (float) getWidth();
    const int n = names.size();

    g.fillAll (Colour (0xFF160A0Au));

    g.setColour (Colour (0xFFEC6A5Eu));
    g.setFont (juce::Font (juce::jmax (8.2f * s, kMinTextPx), juce::Font::bold));
    g.drawText ("DOUBLER MODE", juce::Rectangle<float> (6.0f * s, s, w, 14.0f * s), juce::Justification::centredLeft,
                true);

    juce::Path arrow;
    arrow.addTriangle (w - 15.0f * s, 5.5f * s, w - 6.0f * s, 5.5f * s, w - 10.5f * s, 11.0f * s);
    g.setColour (Colour (0xFFFF5A4Eu));
    g.fillPath (arrow);

    g.setColour (Colour (0xFF4C1C18u));
    g.fillRect (3.0f * s, 16.0f * s, w - 6.0f * s, 1.0f);

    if (n == 0)
        return;
    const float r = 67.0f * s / (float) n;
    for (int i = 0; i < n; ++i)
    {
        const float y = 17.0f * s + (float) i * r;
        const bool isSelected = i == selected;
        if (isSelected)
        {
            g.setColour (Colour (0xFFE8383Au));
            // One unit short of the pitch, which leaves a gap between rows; a click in the gap
            // counts for the row above it.
            g.fillRoundedRectangle (3.0f * s, y, w - 6.0f * s, r - s, 2.5f * s);
        }
        g.setColour (Colour (isSelected ? 0xFF1C0505u : 0xFFF09284u));
        g.setFont (juce::Font (juce::jmax (9.6f * s, kMinTextPx), isSelected ? juce::Font::bold : juce::Font::plain));
        g.drawText (names[i], juce::Rectangle<float> (8.0f * s, y, juce::jmax (0.0f, w - 11.0f * s), r - s),
                    juce::Justification::centredLeft, true);
    }
}

void ModeList::mouseDown (const juce::MouseEvent& e)
{
    const int i = rowAt (e.position.y);
    if (i < 0)
        return;
    if (i != selected)
    {
        // Set before the callback, so `onSelect` already finds the new row in `selected`.
        selected = i;
        repaint();
    }
    if (onSelect)
        onSelect (i);
}
