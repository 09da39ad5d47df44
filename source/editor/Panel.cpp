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

void Panel::resized()
{
    const int iw = juce::jmax (getWidth() - 16, 0);
    const int ih = juce::jmax (getHeight() - 16, 0);

    const int t = juce::jmin (ih, 22);
    const int grWidth = juce::jmin (iw, 130);
    grLabel.setBounds (8 + iw - grWidth, 8, grWidth, t);
    int rem = ih - t;
    int y = 8 + t;

    int gridTop = y;
    if (! topRow.empty())
    {
        const int rh = juce::jmin (rem, 38);
        const int gap = juce::jmin (rem, 2);
        rem -= rh;

        const int n = (int) topRow.size();
        const int c = (int) comboSlots.size();
        int cw = 0;
        if (c > 0)
        {
            const int share = (iw - (n - c) * 96) / c;
            cw = juce::jmax (share, 116) - 6;
        }

        int x = 8;
        int fw = iw;
        for (size_t i = 0; i < topRow.size(); ++i)
        {
            const bool isCombo = std::find (comboSlots.begin(), comboSlots.end(), i) != comboSlots.end();
            int width;
            if (isCombo)
            {
                width = juce::jmin (fw, cw);
                topRow[i]->setBounds (x, y + gap, width, rh - gap);
            }
            else
            {
                width = juce::jmin (fw, 90);
                topRow[i]->setBounds (x, y + gap + 16, width, 22);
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
        const int maxCols = juce::jmax (1, iw / 62);
        const int rows = (k + maxCols - 1) / maxCols;
        const int perRow = (k + rows - 1) / rows;
        const int cellH = rem / rows;
        for (int i = 0; i < k; ++i)
        {
            const int row = i / perRow;
            const int column = i % perRow;
            const int m = juce::jmin (k - row * perRow, perRow);
            const int cellW = iw / m;
            knobs[(size_t) i]->setBounds (8 + column * cellW, gridTop + row * cellH, cellW, cellH);
        }
    }
}
