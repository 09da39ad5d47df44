/*
 * Checks the panel view: where the nine panels and their contents land, what their controls show,
 * and how controls and parameters follow each other. Most layout tests pin exact pixels at the
 * default editor size, working inward from the panel's 8 px margin to the top row and then the
 * knob grid. The last test instead sweeps many sizes and asks only that controls stay inside,
 * clear of each other's rows and readable. Some tests build a panel of their own on the
 * processor's parameters to get a width or knob set the editor doesn't have.
 */
#include "EditorTestAccess.h"

#include "editor/ComboComp.h"
#include "editor/KnobComp.h"
#include "editor/ToggleComp.h"

using namespace editortest;

namespace
{
// `i` must be the index of an existing knob that is a KnobComp, as the cast's result is
// dereferenced at once.
KnobComp& knobOf (Panel& p, int i)
{
    return *dynamic_cast<KnobComp*> (p.getKnob (i));
}

/** The panels of a 1100 x 780 editor: the holder is 1088 x 656, rows 218 high. */
struct PanelsFixture : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        ed().setView (1);
    }
    Panel& panel (int i) { return Parts::panel (ed(), i); }
};
} // namespace

TEST_F (PanelsFixture, NinePanelsInThreeRows)
{
    // Widths are cut to whole pixels and each panel starts where the last one ended, so rows may
    // stop just short of 1088: the first ends at 609 + 478 = 1087. Heights work the same way, 656
    // / 3 giving 218.
    const struct
    {
        const char* title;
        int topRow, knobs;
        juce::Rectangle<int> bounds;
    } expected[] = {
        { "AUTO-TUNE", 3, 6, { 0, 0, 609, 218 } },      { "DOUBLER", 1, 7, { 609, 0, 478, 218 } },
        { "COMPRESSOR", 1, 6, { 0, 218, 391, 218 } },   { "EQUALIZER", 1, 6, { 391, 218, 435, 218 } },
        { "DE-ESSER", 1, 3, { 826, 218, 261, 218 } },   { "SATURATION", 1, 2, { 0, 436, 184, 218 } },
        { "DELAY", 3, 4, { 184, 436, 326, 218 } },      { "REVERB", 1, 5, { 510, 436, 326, 218 } },
        { "OUTPUT", 1, 3, { 836, 436, 250, 218 } },
    };
    ASSERT_EQ (Parts::numPanels (ed()), 9);
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (expected[i].title);
        EXPECT_EQ (panel (i).getTitle(), expected[i].title);
        EXPECT_EQ (panel (i).getNumTopRowItems(), expected[i].topRow);
        EXPECT_EQ (panel (i).getNumKnobs(), expected[i].knobs);
        EXPECT_EQ (panel (i).getBounds(), expected[i].bounds);
        EXPECT_EQ (panel (i).getParentComponent(), &Parts::panelHolder (ed()));
    }
}

TEST_F (PanelsFixture, DelayTopRowHoldsThreeToggles)
{
    auto& delay = panel (6); // 326 wide: iw = 310
    const char* texts[] = { "ON", "SYNC", "PING-PONG" };
    // Toggles are 90 px wide with 6 px gaps, so the third ends at 8 + 2 * 96 + 90 = 290, inside
    // the right margin at 318. They run from y = 46 to 68, exactly where the knobs begin.
    for (int i = 0; i < 3; ++i)
    {
        auto* toggle = dynamic_cast<ToggleComp*> (delay.getTopRowItem (i));
        ASSERT_NE (toggle, nullptr);
        // Level with a selector box and ending with the 38 px row, above the knob captions.
        EXPECT_EQ (toggle->getBounds(), juce::Rectangle<int> (8 + i * 96, 30 + 2 + 14, 90, 22));
        EXPECT_EQ (toggle->button.getButtonText(), texts[i]);
        EXPECT_EQ (toggle->button.getBounds(), toggle->getLocalBounds());
    }
    // The knob grid starts below the 38 px row: four knobs over iw = 310 in one row.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (delay.getKnob (i)->getBounds(), juce::Rectangle<int> (8 + i * 77, 68, 77, 142)) << i;
}

TEST_F (PanelsFixture, AutoTuneCombosShareTheRowLeftByTheToggleAndTheGraph)
{
    // 609 wide: iw = 593. The pitch graph takes min(2/5 of 593, 593 - 6 knobs x 64 - 8) = 201 px
    // on the right; the controls keep cw = 593 - 201 - 8 = 384: share = (384 - 96) / 2 = 144, combo 138.
    auto& autoTune = panel (0);
    EXPECT_EQ (autoTune.getTopRowItem (0)->getBounds(), juce::Rectangle<int> (8, 46, 90, 22));
    // The first combo starts after the toggle and its gap, 8 + 90 + 6 = 104. The second starts one
    // share later, 104 + 144 = 248, and the 6 px taken off each share is the gap.
    EXPECT_EQ (autoTune.getTopRowItem (1)->getBounds(), juce::Rectangle<int> (104, 32, 138, 36));
    EXPECT_EQ (autoTune.getTopRowItem (2)->getBounds(), juce::Rectangle<int> (248, 32, 138, 36));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (autoTune.getKnob (i)->getBounds(), juce::Rectangle<int> (8 + i * 64, 68, 64, 142)) << i;

    const auto* graph = Parts::visibleGraph (ed());
    ASSERT_NE (graph, nullptr);
    EXPECT_EQ (graph->getParentComponent(), &autoTune);
    // Starts 8 px after the controls, 8 + 384 + 8 = 400, and ends at 601, the right edge of the
    // inner area.
    EXPECT_EQ (graph->getBounds(), juce::Rectangle<int> (400, 30, 201, 180));

    auto* key = dynamic_cast<ComboComp*> (autoTune.getTopRowItem (1));
    ASSERT_NE (key, nullptr);
    EXPECT_EQ (key->label.getText(), "Key");
    EXPECT_EQ (key->label.getBounds(), juce::Rectangle<int> (0, 0, 138, 14));
    EXPECT_EQ (key->box.getBounds(), juce::Rectangle<int> (0, 14, 138, 22));
    EXPECT_EQ (key->box.getNumItems(), 12);

    // In a narrow panel the graph gives way, and a combo asks for at least
    // 110 px but gets only what the row has left.
    autoTune.setSize (200, 218); // iw 184: toggle 90 + gap 6, then 88 px remain
    // With iw = 184 the six knobs alone would need 384 px, which leaves the graph a negative
    // width.
    EXPECT_FALSE (graph->isVisible());
    EXPECT_EQ (Parts::visibleGraph (ed()), nullptr);
    // An equal share would be (184 - 96) / 2 = 44 px. The 110 px minimum replaces it and is then
    // cut to the 88 px left, so the second combo ends up with no width at all.
    EXPECT_EQ (autoTune.getTopRowItem (1)->getBounds(), juce::Rectangle<int> (104, 32, 88, 36));
    EXPECT_EQ (autoTune.getTopRowItem (2)->getWidth(), 0);
}

TEST_F (PanelsFixture, SevenKnobsOverAnInnerWidthOf380MakeRowsOfFourAndThree)
{
    // A panel without top row items starts its grid at y = 30, directly under the title, instead
    // of 68.
    Panel p (processor.apvts, "TEST");
    for (int row : { vqp2::kDbl, vqp2::kDblVoices, vqp2::kDblDelay, vqp2::kDblDetune, vqp2::kDblWidth,
                     vqp2::kDblTone, vqp2::kDblOct })
        p.addKnob (row, {});
    p.setSize (396, 300); // iw 380, ih 284: grid from y = 30, 262 high, two rows of 131
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (p.getKnob (i)->getBounds(), juce::Rectangle<int> (8 + i * 95, 30, 95, 131)) << i;
    // Each row divides the width among its own knobs, so three knobs get 380 / 3 = 126 px each and
    // 2 px stay unused at the right.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.getKnob (4 + i)->getBounds(), juce::Rectangle<int> (8 + i * 126, 161, 126, 131)) << i;

    auto& k = knobOf (p, 0);
    EXPECT_EQ (k.label.getText(), "Doubler"); // empty label: the parameter's name
    EXPECT_EQ (k.label.getBounds(), juce::Rectangle<int> (0, 0, 95, 15));
    // The slider takes what the 15 px caption leaves: 131 - 15 = 116.
    EXPECT_EQ (k.slider.getBounds(), juce::Rectangle<int> (0, 15, 95, 116));
}

TEST_F (PanelsFixture, KnobTextShowsTheStepsDecimalsAndTheUnit)
{
    Panel p (processor.apvts, "TEST");
    p.addKnob (vqp2::kCpRatio, "Ratio");
    p.addKnob (vqp2::kB1q, "Q");
    p.addKnob (vqp2::kDblVoices, "Voices");
    p.addKnob (vqp2::kCpRel, "Release");
    EXPECT_EQ (knobOf (p, 0).slider.getTextFromValue (3.0), "3.0 :1");
    EXPECT_EQ (knobOf (p, 1).slider.getTextFromValue (1.2), "1.20 ");
    EXPECT_EQ (knobOf (p, 2).slider.getTextFromValue (2.0), "2 ");
    EXPECT_EQ (knobOf (p, 3).slider.getTextFromValue (120.0), "120 ms");
    EXPECT_EQ (knobOf (p, 1).slider.getNumDecimalPlacesToDisplay(), 2);

    auto& ratio = knobOf (p, 0).slider;
    EXPECT_EQ (ratio.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (ratio.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (ratio.getTextBoxWidth(), 72);
    EXPECT_EQ (ratio.getTextBoxHeight(), 15);
    EXPECT_TRUE (ratio.isTextBoxEditable());
    const auto rotary = ratio.getRotaryParameters();
    // JUCE measures these angles clockwise from twelve o'clock. The dial covers 1.6 pi, or 288
    // degrees, centred on the top at 2 pi, with the gap at the bottom.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);
}

TEST_F (PanelsFixture, DoubleClickReturnsToTheTableDefaultNotThePresetValue)
{
    // -12 stands for whatever a preset or the user left there; the default is -30.
    auto& threshold = knobOf (panel (4), 1).slider;
    // Makes sure index 1 is still the threshold knob, so a reordered panel fails here and not with
    // a puzzling value below.
    ASSERT_EQ (knobOf (panel (4), 1).label.getText(), "Threshold");
    setValue (vqp2::kDsThr, -12.0f);
    EXPECT_NEAR (threshold.getValue(), -12.0, 1e-4);

    threshold.mouseDoubleClick (mouseAt (threshold, 10.0f, 10.0f, 2));
    // Reads the parameter and not the slider, which shows that the reset went through the
    // attachment.
    EXPECT_NEAR (value (vqp2::kDsThr), -30.0f, 1e-4f);
}

TEST_F (PanelsFixture, AttachmentsMoveControlsBothWays)
{
    auto& cpThr = knobOf (panel (2), 0).slider;
    setValue (vqp2::kCpThr, -31.5f);
    EXPECT_NEAR (cpThr.getValue(), -31.5, 1e-4);
    // A synchronous notification is needed here, since the parameter is read on the next line.
    cpThr.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (value (vqp2::kCpThr), -6.0f, 1e-4f);

    auto* sync = dynamic_cast<ToggleComp*> (panel (6).getTopRowItem (1));
    EXPECT_FALSE (sync->button.getToggleState());
    setValue (vqp2::kDlSync, 1.0f);
    EXPECT_TRUE (sync->button.getToggleState());
    sync->button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (value (vqp2::kDlSync), 0.0f);

    auto* scale = dynamic_cast<ComboComp*> (panel (0).getTopRowItem (2));
    setValue (vqp2::kScale, 25.0f);
    EXPECT_EQ (scale->box.getText(), "Custom (Note Map)");
    // Combo ids start at 1 while choice values start at 0, so id 2 sets the parameter to 1.
    scale->box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (value (vqp2::kScale), 1.0f);
}

TEST_F (PanelsFixture, CompressorPanelShowsGainReductionAtTheRightOfItsTitle)
{
    auto& comp = panel (2); // 391 wide: iw = 375
    EXPECT_EQ (Parts::compPanel (ed()), &comp);
    // Right-aligned with the inner area: it spans 253 to 383 and ends at y = 30, where the top row
    // begins.
    EXPECT_EQ (comp.grLabel.getBounds(), juce::Rectangle<int> (8 + 375 - 130, 8, 130, 22));
    EXPECT_TRUE (comp.grLabel.isVisible());
    EXPECT_EQ (comp.grLabel.getJustificationType(), juce::Justification::centredRight);
}

TEST_F (PanelsFixture, EveryPanelStaysOperableAtEverySizeTheViewAllows)
{
    // A knob is usable when its dial is at least 30 px across; text is not
    // clipped when it fits its box, squeezed at most as far as the framework's
    // labels (70 %) and the switches (80 %) squeeze it.
    const juce::Font caption (11.5f);
    const juce::Font switchFont (12.0f, juce::Font::bold);
    // Covers flat, tall and large editors, as a layout may run out of width at one shape and of
    // height at another.
    const juce::Point<int> sizes[] = { { 900, 640 }, { 1090, 780 }, { 1100, 780 }, { 900, 2200 }, { 1600, 1000 },
                                       { 3000, 640 }, { 3000, 2200 } };
    for (const auto size : sizes)
    {
        ed().setSize (size.x, size.y);
        for (int p = 0; p < Parts::numPanels (ed()); ++p)
        {
            auto& pan = panel (p);
            SCOPED_TRACE (pan.getTitle() + " at " + size.toString());
            const auto inner = pan.getLocalBounds().reduced (8);

            // Starts at the inner top, so the knob check below also works for a panel with an
            // empty top row.
            int topRowBottom = inner.getY();
            for (int i = 0; i < pan.getNumTopRowItems(); ++i)
            {
                auto* item = pan.getTopRowItem (i);
                EXPECT_TRUE (inner.contains (item->getBounds())) << i;
                topRowBottom = juce::jmax (topRowBottom, item->getBottom());
                if (auto* toggle = dynamic_cast<ToggleComp*> (item))
                {
                    EXPECT_GE (toggle->getHeight(), 18);
                    // Compares the text at its tightest squeeze with the width left after 6 px of
                    // padding. A 90 px switch may hold text measuring up to 84 / 0.8 = 105 px.
                    EXPECT_LE (switchFont.getStringWidthFloat (toggle->button.getButtonText()) * 0.8f,
                               (float) toggle->getWidth() - 6.0f)
                        << toggle->button.getButtonText();
                }
                if (auto* combo = dynamic_cast<ComboComp*> (item))
                {
                    EXPECT_GE (combo->box.getWidth(), 80);
                }
            }

            for (int i = 0; i < pan.getNumKnobs(); ++i)
            {
                auto& k = knobOf (pan, i);
                SCOPED_TRACE (k.label.getText());
                EXPECT_TRUE (inner.contains (k.getBounds()));
                EXPECT_GE (k.getY(), topRowBottom); // no switch over a caption
                // The dial is a circle in the space above the 15 px value box, less 8 px. A 77 x
                // 127 slider gives min (77, 112) - 8 = 69.
                const int dial = juce::jmin (k.slider.getWidth(), k.slider.getHeight() - 15) - 8;
                EXPECT_GE (dial, 30);
                // Allows 10 px of padding: a 77 px caption box fits text that measures up to 67 /
                // 0.7, about 95 px, before squeezing.
                EXPECT_LE (caption.getStringWidthFloat (k.label.getText()) * 0.7f, (float) k.label.getWidth() - 10.0f);
                // Picks the end of the range whose text has more characters, and the maximum on a
                // tie. This stands in for the longest value text, so values between the ends
                // aren't measured.
                const auto widest = k.slider.getTextFromValue (k.slider.getMinimum()).length()
                                            > k.slider.getTextFromValue (k.slider.getMaximum()).length()
                                        ? k.slider.getTextFromValue (k.slider.getMinimum())
                                        : k.slider.getTextFromValue (k.slider.getMaximum());
                EXPECT_LE (caption.getStringWidthFloat (widest) * 0.7f, (float) k.slider.getWidth() - 4.0f) << widest;
            }
        }
    }
}
