#include "Panel.h"

#include "ComboComp.h"
#include "KnobComp.h"
#include "Palette.h"
#include "ToggleComp.h"

#include <algorithm>

Panel::Panel (juce::AudioProcessorValueTreeState& s, const juce::String& t) : state (s), title (t)
{
}

void Panel::addToggle (int paramIndex, const juce::String& label)
{
    topRow.push_back (std::make_unique<ToggleComp> (state, paramIndex, label));
    addAndMakeVisible (*topRow.back());
}

void Panel::addCombo (int paramIndex, const juce::String& label)
{
    topRow.push_back (std::make_unique<ComboComp> (state, paramIndex, label));
    addAndMakeVisible (*topRow.back());
    comboSlots.push_back (topRow.size() - 1);
}

void Panel::addKnob (int paramIndex, const juce::String& label)
{
    knobs.push_back (std::make_unique<KnobComp> (state, paramIndex, label));
    addAndMakeVisible (*knobs.back());
}

void Panel::setSideComponent (juce::Component* c, int minWidth)
{
    side = c;
    sideMinWidth = minWidth;
    if (side != nullptr)
        addChildComponent (*side);
    resized();
}

void Panel::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colour (ui::kPanel));
    g.fillRoundedRectangle (r, 10.0f);

    const float w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (ui::kGold), 2.0f, 2.0f,
                                             juce::Colour (ui::withAlpha (ui::kMagenta, 0x99)), w - 2.0f, h - 2.0f,
                                             false));
    g.drawRoundedRectangle (r, 10.0f, 1.4f);

    g.setColour (juce::Colour (ui::kGold));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (14, 6, 200, 18), juce::Justification::centredLeft, true);
}

namespace
{
/** Diameter of the knob drawn in a cell: the slider loses its 15 px caption and
    15 px value box, and the look-and-feel insets the dial by 4 px. */
int knobDiameter (int cellW, int cellH) noexcept
{
    return juce::jmin (cellW, cellH - 30) - 8;
}
} // namespace

void Panel::resized()
{
    const int iw = juce::jmax (getWidth() - 16, 0);
    const int ih = juce::jmax (getHeight() - 16, 0);

    const int t = juce::jmin (ih, 22);
    const int grWidth = juce::jmin (iw, 130);
    grLabel.setBounds (8 + iw - grWidth, 8, grWidth, t);
    int rem = ih - t;
    int y = 8 + t;

    // The controls take the width the side component leaves them.
    int cw = iw;
    if (side != nullptr)
    {
        const int k = (int) knobs.size();
        const int sideWidth = juce::jmin (iw * 2 / 5, iw - k * kSideKnobCell - 8);
        const bool show = sideWidth >= sideMinWidth && rem >= 60;
        side->setVisible (show);
        if (show)
        {
            cw = iw - sideWidth - 8;
            side->setBounds (8 + cw + 8, y, sideWidth, rem);
        }
    }

    int gridTop = y;
    if (! topRow.empty())
    {
        const int rh = juce::jmin (rem, 38);
        const int gap = juce::jmin (rem, 2);
        rem -= rh;

        const int n = (int) topRow.size();
        const int c = (int) comboSlots.size();
        int comboWidth = 0;
        if (c > 0)
        {
            const int share = (cw - (n - c) * 96) / c;
            comboWidth = juce::jmax (share, 116) - 6;
        }
        // Switches alone in a row share it when three of 90 px do not fit.
        int toggleWidth = 90;
        if (c == 0 && n * 96 - 6 > cw)
            toggleWidth = juce::jmax (0, (cw - (n - 1) * 6) / n);

        int x = 8;
        int fw = cw;
        for (size_t i = 0; i < topRow.size(); ++i)
        {
            const bool isCombo = std::find (comboSlots.begin(), comboSlots.end(), i) != comboSlots.end();
            int width;
            if (isCombo)
            {
                width = juce::jmin (fw, comboWidth);
                topRow[i]->setBounds (x, y + gap, width, rh - gap);
            }
            else
            {
                // Level with the selector boxes (below their 14 px caption) and
                // ending with the row, above the knob captions.
                width = juce::jmin (fw, toggleWidth);
                topRow[i]->setBounds (x, y + gap + 14, width, juce::jmin (22, juce::jmax (0, rh - gap - 14)));
            }
            fw -= width;
            const int after = juce::jmin (fw, 6);
            fw -= after;
            x += width + after;
        }
        gridTop = y + rh;
    }

    const int k = (int) knobs.size();
    if (k > 0)
    {
        // As many columns as 62 px cells allow; but fewer rows when wrapping
        // would leave smaller knobs than one long row (a short panel), as long
        // as the cells stay wide enough for a caption.
        const int maxCols = juce::jmax (1, cw / 62);
        int rows = (k + maxCols - 1) / maxCols;
        const auto diameterFor = [&] (int r) {
            const int perRow = (k + r - 1) / r;
            return knobDiameter (cw / perRow, rem / r);
        };
        for (int r = rows - 1; r >= 1; --r)
        {
            const int perRow = (k + r - 1) / r;
            if (cw / perRow >= kMinKnobCellWidth && diameterFor (r) > diameterFor (rows))
                rows = r;
        }
        const int perRow = (k + rows - 1) / rows;
        const int cellH = rem / rows;
        for (int i = 0; i < k; ++i)
        {
            const int row = i / perRow;
            const int column = i % perRow;
            const int m = juce::jmin (k - row * perRow, perRow);
            const int cellW = cw / m;
            knobs[(size_t) i]->setBounds (8 + column * cellW, gridTop + row * cellH, cellW, cellH);
        }
    }
}
