/*
 * Builds the plugin's parameter panels from one static table and lays them out in three rows from
 * another. The constructor turns each PanelDef into a Panel and feeds it its controls in table
 * order. Afterwards resized() finds the panels by index, so the two tables are tied together by
 * position alone. Two panels get extra wiring on the way: the one titled "COMPRESSOR" is
 * remembered for setGainReduction(), and the first one carries the pitch graph.
 */
#include "PanelsView.h"

#include "Palette.h"
#include "processor/ParamTable.h"

namespace
{
// Selects which Panel::add... call the constructor makes for a row; a new kind needs a case in
// that switch too.
enum class ControlKind
{
    toggle,
    combo,
    knob
};

struct ControlDef
{
    ControlKind kind;
    int paramIndex;
    const char* label; // empty: the parameter's own name
};

// One panel as data: the title is also what the constructor compares to find the compressor panel,
// so it is more than display text.
struct PanelDef
{
    const char* title;
    std::vector<ControlDef> controls;
};

// The table is built on the first call and handed out by reference afterwards. Its order matters:
// a row's position is the index that panelRows() uses, and row 0 is the panel that receives the
// graph. Moving a row here means renumbering the cells there.
const std::vector<PanelDef>& panelDefs()
{
    using K = ControlKind;
    static const std::vector<PanelDef> defs {
        { "AUTO-TUNE",
          { { K::toggle, vqp2::kTuneOn, "TUNE ON" },
            { K::combo, vqp2::kKey, "Key" },
            { K::combo, vqp2::kScale, "Scale" },
            { K::knob, vqp2::kTuneAmt, "Correction" },
            { K::knob, vqp2::kRetune, "Retune" },
            { K::knob, vqp2::kHumanize, "" },
            { K::knob, vqp2::kHyst, "Stickiness" },
            { K::knob, vqp2::kTranspose, "" },
            { K::knob, vqp2::kFine, "" } } },
        { "DOUBLER",
          { { K::combo, vqp2::kDblMode, "Mode" },
            { K::knob, vqp2::kDbl, "DOUBLER" },
            { K::knob, vqp2::kDblVoices, "Voices" },
            { K::knob, vqp2::kDblDelay, "Delay" },
            { K::knob, vqp2::kDblDetune, "Detune" },
            { K::knob, vqp2::kDblWidth, "Width" },
            { K::knob, vqp2::kDblTone, "Tone" },
            { K::knob, vqp2::kDblOct, "Octave Up" } } },
        { "COMPRESSOR",
          { { K::toggle, vqp2::kCpOn, "ON" },
            { K::knob, vqp2::kCpThr, "Threshold" },
            { K::knob, vqp2::kCpRatio, "Ratio" },
            { K::knob, vqp2::kCpAtk, "Attack" },
            { K::knob, vqp2::kCpRel, "Release" },
            { K::knob, vqp2::kCpMake, "Makeup" },
            { K::knob, vqp2::kCpMix, "Mix" } } },
        { "EQUALIZER",
          { { K::toggle, vqp2::kEqOn, "ON" },
            { K::knob, vqp2::kHpFreq, "Low Cut" },
            { K::knob, vqp2::kLsGain, "Low Shelf" },
            { K::knob, vqp2::kB1g, "Bell 1" },
            { K::knob, vqp2::kB2g, "Bell 2" },
            { K::knob, vqp2::kB3g, "Bell 3" },
            { K::knob, vqp2::kHsGain, "High Shelf" } } },
        { "DE-ESSER",
          { { K::toggle, vqp2::kDsOn, "ON" },
            { K::knob, vqp2::kDsFreq, "Freq" },
            { K::knob, vqp2::kDsThr, "Threshold" },
            { K::knob, vqp2::kDsAmt, "Amount" } } },
        { "SATURATION",
          { { K::toggle, vqp2::kSatOn, "ON" },
            { K::knob, vqp2::kSatDrive, "Drive" },
            { K::knob, vqp2::kSatMix, "Mix" } } },
        { "DELAY",
          { { K::toggle, vqp2::kDlOn, "ON" },
            { K::toggle, vqp2::kDlSync, "SYNC" },
            { K::toggle, vqp2::kDlPing, "PING-PONG" },
            { K::knob, vqp2::kDlMix, "Mix" },
            { K::knob, vqp2::kDlTime, "Time" },
            { K::knob, vqp2::kDlFb, "Feedback" },
            { K::knob, vqp2::kDlTone, "Tone" } } },
        { "REVERB",
          { { K::toggle, vqp2::kRvOn, "ON" },
            { K::knob, vqp2::kRvMix, "Mix" },
            { K::knob, vqp2::kRvSize, "Size" },
            { K::knob, vqp2::kRvDamp, "Damping" },
            { K::knob, vqp2::kRvPre, "Pre-Delay" },
            { K::knob, vqp2::kRvWidth, "Width" } } },
        { "OUTPUT",
          { { K::toggle, vqp2::kLimOn, "LIMITER" },
            { K::knob, vqp2::kInGain, "Input" },
            { K::knob, vqp2::kOutGain, "Output" },
            { K::knob, vqp2::kMix, "Dry/Wet" } } },
    };
    return defs;
}

// One slot in a row: an index into panelDefs(), and the share of the width that panel takes.
struct Cell
{
    int panel;
    int thousandths;
};

// Three rows of panels; widths in thousandths of the row.
const std::vector<std::vector<Cell>>& panelRows()
{
    // Each row's shares add up to 1000 (360 + 400 + 240 for the middle one), so it fills the
    // width. A larger sum would push the last panel past the right edge, and an index beyond the
    // last panel would read outside the vector in resized().
    static const std::vector<std::vector<Cell>> rows {
        { { 0, 560 }, { 1, 440 } },
        { { 2, 360 }, { 3, 400 }, { 4, 240 } },
        { { 5, 170 }, { 6, 300 }, { 7, 300 }, { 8, 230 } },
    };
    return rows;
}
} // namespace

PanelsView::PanelsView (juce::AudioProcessorValueTreeState& state, const PitchHistory& history) : graph (history)
{
    for (const auto& def : panelDefs())
    {
        panels.push_back (std::make_unique<Panel> (state, def.title));
        auto& panel = *panels.back();
        addAndMakeVisible (panel);
        // The match is by exact title. If the table's text changed without this one, compPanel
        // would stay null and no gain reduction would be shown.
        if (panel.getTitle() == "COMPRESSOR")
        {
            compPanel = &panel;
            panel.grLabel.setJustificationType (juce::Justification::centredRight);
            panel.grLabel.setColour (juce::Label::textColourId, juce::Colour (ui::kCyan));
            panel.grLabel.setFont (juce::Font (12.0f, juce::Font::plain));
            panel.addAndMakeVisible (panel.grLabel);
        }
        for (const auto& c : def.controls)
        {
            switch (c.kind)
            {
                case ControlKind::toggle: panel.addToggle (c.paramIndex, c.label); break;
                case ControlKind::combo: panel.addCombo (c.paramIndex, c.label); break;
                case ControlKind::knob: panel.addKnob (c.paramIndex, c.label); break;
            }
        }
    }
    // Done after the loop because front() needs the first panel to exist. The graph takes space
    // there once 160 px can be spared for it.
    panels.front()->setSideComponent (&graph, 160);
}

void PanelsView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Integer division drops the remainder: a height of 500 gives rows of 166 px and leaves 2 px
    // free at the bottom. The 3 must match the number of rows in panelRows().
    const int rowHeight = h / 3;
    int y = 0;
    for (const auto& row : panelRows())
    {
        int x = 0;
        for (const auto& cell : row)
        {
            // Multiplying before dividing matters, as thousandths / 1000 alone would be 0 for
            // these shares. Each width rounds down: at w = 1001 the first row gets 560 + 440 =
            // 1000 px, so panels do not overlap and a pixel or so may stay empty at the right.
            const int cellWidth = cell.thousandths * w / 1000;
            panels[(size_t) cell.panel]->setBounds (x, y, cellWidth, rowHeight);
            x += cellWidth;
        }
        y += rowHeight;
    }
}

// Does nothing when no panel was titled "COMPRESSOR". The value is printed with the sign it comes
// with, to one decimal.
void PanelsView::setGainReduction (float db)
{
    // Adding 0 turns a negative zero into "GR 0.0 dB" rather than "GR -0.0 dB".
    if (compPanel != nullptr)
        compPanel->grLabel.setText ("GR " + juce::String (db + 0.0f, 1) + " dB", juce::dontSendNotification);
}
