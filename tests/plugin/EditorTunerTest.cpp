/*
 * Checks the tuner's text and meter arithmetic, the mode list's hit testing, and what choosing a
 * mode does to the doubler parameters. The tuner tests call plain functions with numbers and need
 * no GUI. The list tests first use a ModeList on its own, then ModeSelectionFixture sends clicks
 * to the list inside a real editor, so the path from mouse position through the editor's callback
 * to the processor's parameters is covered as one.
 */
#include "EditorTestAccess.h"

#include "editor/ComboComp.h"
#include "editor/TunerReadout.h"
#include "processor/DoublerMacros.h"

#include <cmath>

using namespace editortest;

// 100 cents make a semitone and the nearest one names the note, a half going up: 6049.9 is still
// note 60 with +49.9 left over, while 6050 is already note 61 with -50. The octave is n / 12 - 1,
// so 12799 rounds to 128 and gives G#9; the note number is not capped at 127.
TEST (EditorTuner, NoteNamesAndDeviations)
{
    const struct
    {
        float cents;
        const char* name;
        float deviation;
    } cases[] = {
        { 6900.0f, "A4", 0.0f },    { 6049.9f, "C4", 49.9f },  { 6050.0f, "C#4", -50.0f }, { 1150.0f, "C0", -50.0f },
        { 1149.0f, "B-1", 49.0f },  { 0.0f, "C-1", 0.0f },     { 6000.0f, "C4", 0.0f },    { 7912.0f, "G5", 12.0f },
        { -120.0f, "B-1", -20.0f }, // octave by truncating division: n = -1 gives -1 / 12 - 1 = -1
        { 12799.0f, "G#9", -1.0f },
    };
    for (const auto& c : cases)
    {
        // A value no case expects, so a call that failed to write its output parameter would show.
        float deviation = 1234.0f;
        EXPECT_EQ (tuner::noteName (c.cents, deviation), c.name) << c.cents;
        // Near 12800 neighbouring floats lie about 0.001 apart, so the subtraction cannot be
        // expected to come out exact.
        EXPECT_NEAR (deviation, c.deviation, 2e-3f) << c.cents;
    }

    // A meter that is not a number does not reach the int conversion.
    float deviation = 1.0f;
    // Converting NaN to int is undefined, so it has to be caught before the rounding; the result
    // is the same as for 0 cents.
    EXPECT_EQ (tuner::noteName (std::numeric_limits<float>::quiet_NaN(), deviation), "C-1");
    EXPECT_EQ (deviation, 0.0f);
}

TEST (EditorTuner, HeaderLine)
{
    // Without a valid pitch the other arguments are ignored.
    EXPECT_EQ (tuner::headerText (false, "A4", 3.0f, "A4"), "--");
    // Whole cents, rounded half to even like the artwork's big number.
    EXPECT_EQ (tuner::headerText (true, "A4", -12.345678f, "A4"), "A4   -12 c   ->  A4");
    // Positive deviations carry no plus sign.
    EXPECT_EQ (tuner::headerText (true, "C#3", 7.0f, "D3"), "C#3   7 c   ->  D3");
    // The tie shows the rounding mode: 0.5 goes to the even 0, where rounding halves up would
    // print 1.
    EXPECT_EQ (tuner::headerText (true, "E2", 0.5f, "E2"), "E2   0 c   ->  E2");
    EXPECT_EQ (tuner::headerText (true, "E2", 49.6f, "F2"), "E2   50 c   ->  F2");
    EXPECT_EQ (tuner::headerText (true, "E2", std::nanf (""), "E2"), "E2   0 c   ->  E2");
}

// The 25 bars span -50 to +50 cents, so the position is (cents + 50) * 24 / 100. A bar's colour
// depends on its distance from that position: at distance 1 it is still lit, at 2 it is in the
// second tier, and at 2.88 (bar 3 for -49.5 cents) it is dark.
TEST (EditorTuner, MeterSegmentsAroundTheDeviation)
{
    // Collects all bar colours for one reading and checks on the way that the glow flag is set for
    // the brightest colour and no other.
    const auto colours = [] (bool valid, float cents) {
        std::vector<juce::uint32> result;
        for (int i = 0; i < 25; ++i)
        {
            bool glow = false;
            const auto c = tuner::segmentColour (i, valid, cents, glow);
            EXPECT_EQ (glow, c == 0xFFFF6C60u) << i;
            result.push_back (c);
        }
        return result;
    };
    constexpr juce::uint32 lit = 0xFFFF6C60u, second = 0xFFA83028u, dark = 0xFF4E1512u;

    // -49.5 cents: p = 0.12, segments 0 and 1 lit, 2 in the second tier.
    auto c = colours (true, -49.5f);
    EXPECT_EQ (c[0], lit);
    EXPECT_EQ (c[1], lit);
    EXPECT_EQ (c[2], second);
    EXPECT_EQ (c[3], dark);
    EXPECT_EQ (c[24], dark);

    // Centre and both ends; values beyond +-50 pin to the ends.
    EXPECT_FLOAT_EQ (tuner::meterPosition (0.0f), 12.0f);
    EXPECT_FLOAT_EQ (tuner::meterPosition (-50.0f), 0.0f);
    EXPECT_FLOAT_EQ (tuner::meterPosition (-80.0f), 0.0f);
    EXPECT_FLOAT_EQ (tuner::meterPosition (50.0f), 24.0f);
    EXPECT_FLOAT_EQ (tuner::meterPosition (75.0f), 24.0f);
    c = colours (true, 0.0f);
    EXPECT_EQ (c[10], second);
    EXPECT_EQ (c[11], lit);
    EXPECT_EQ (c[12], lit);
    EXPECT_EQ (c[13], lit);
    EXPECT_EQ (c[14], second);

    // Without a pitch every bar is dark and none glows.
    for (auto colour : colours (false, 0.0f))
        EXPECT_EQ (colour, dark);
}

// Row r starts at (17 + 13.4 r) * s, where s is the height divided by 85. Row 1 therefore begins
// at 30.4, between the two probes at 30.3 and 30.5, and the fifth row ends at 84, just short of
// the bottom edge. Anything outside the rows gives -1.
TEST (EditorModeList, RowsUnderTheTitle)
{
    juce::ScopedJuceInitialiser_GUI init;
    ModeList list;
    list.setSize (124, 85); // s = 1, row pitch 13.4 from y = 17
    EXPECT_EQ (list.rowAt (5.0f), -1);   // title
    EXPECT_EQ (list.rowAt (16.9f), -1);  // separator
    EXPECT_EQ (list.rowAt (17.0f), 0);
    EXPECT_EQ (list.rowAt (30.3f), 0);
    EXPECT_EQ (list.rowAt (30.5f), 1);
    EXPECT_EQ (list.rowAt (83.9f), 4);
    EXPECT_EQ (list.rowAt (84.0f), -1); // below the last row
    list.setSize (248, 170);            // everything scales with the height
    // At double height 61 / 2 = 30.5, the same spot as in row 1 above.
    EXPECT_EQ (list.rowAt (61.0f), 1);
    EXPECT_EQ (list.rowAt (167.0f), 4);
    EXPECT_EQ (list.rowAt (168.0f), -1);
}

TEST (EditorModeList, ClickHighlightsAndReportsEvenTheSameRow)
{
    juce::ScopedJuceInitialiser_GUI init;
    ModeList list;
    list.setSize (124, 85);
    std::vector<int> reported;
    list.onSelect = [&reported] (int m) { reported.push_back (m); };

    list.mouseDown (mouseAt (list, 40.0f, 8.0f)); // title: nothing
    EXPECT_TRUE (reported.empty());
    // A fresh list highlights row 1, and a click on the title must leave that alone.
    EXPECT_EQ (list.selected, 1);

    // y = 80 is (80 - 17) / 13.4 = 4.7 rows down, hence row 4. The second click must be reported
    // too, because choosing a mode again reapplies its settings.
    list.mouseDown (mouseAt (list, 40.0f, 80.0f));
    list.mouseDown (mouseAt (list, 40.0f, 80.0f));
    EXPECT_EQ (list.selected, 4);
    EXPECT_EQ (reported, (std::vector<int> { 4, 4 }));

    list.onSelect = nullptr; // an empty callback is allowed
    list.mouseDown (mouseAt (list, 40.0f, 20.0f));
    EXPECT_EQ (list.selected, 0);
}

TEST (EditorModeList, MacroTableClampsTheMode)
{
    // Modes run from 0 to 4: -3 reads the first entry, and 9 the last, whose octave share is 60.
    EXPECT_EQ (vqp2::doublerMacro (-3).delayMs, vqp2::doublerMacro (0).delayMs);
    EXPECT_EQ (vqp2::doublerMacro (9).octavePercent, 60.0f);
    EXPECT_EQ (vqp2::doublerMacro (3).voices, 1.0f);
}

namespace
{
struct ModeSelectionFixture : EditorFixture
{
    // Aims at the middle of the row, scaled by the height the editor gave the list. It goes
    // through mouseDown, so the editor's own onSelect handler runs as for a user's click.
    void clickMode (int mode)
    {
        auto& list = Parts::modeList (ed());
        const float s = (float) list.getHeight() / 85.0f;
        list.mouseDown (mouseAt (list, 0.5f * (float) list.getWidth(), (17.0f + 13.4f * ((float) mode + 0.5f)) * s));
    }
};
} // namespace

TEST_F (ModeSelectionFixture, ChoosingAModeWritesTheDoublerSettings)
{
    const struct
    {
        int mode;
        float voices, delay, detune, width, octave;
    } rows[] = { { 0, 2, 12, 6, 60, 0 }, { 1, 2, 22, 10, 100, 0 }, { 2, 3, 26, 12, 100, 0 },
                 { 3, 1, 18, 0, 100, 0 }, { 4, 2, 14, 6, 80, 60 } };
    // The modes are clicked in turn on one editor, so each must overwrite what the one before left
    // behind, such as the voices going 3, 1, 2.
    for (const auto& r : rows)
    {
        clickMode (r.mode);
        SCOPED_TRACE (r.mode);
        EXPECT_EQ (value (vqp2::kDblMode), (float) r.mode);
        EXPECT_NEAR (value (vqp2::kDblVoices), r.voices, 1e-4f);
        EXPECT_NEAR (value (vqp2::kDblDelay), r.delay, 1e-3f);
        EXPECT_NEAR (value (vqp2::kDblDetune), r.detune, 1e-3f);
        EXPECT_NEAR (value (vqp2::kDblWidth), r.width, 1e-3f);
        EXPECT_NEAR (value (vqp2::kDblOct), r.octave, 1e-3f);
    }
}

TEST_F (ModeSelectionFixture, ChoosingAModeWithTheDoublerOffMakesItAudible)
{
    // The rest depends on the doubler being off at the start; otherwise the click would have no
    // reason to raise the amount.
    ASSERT_EQ (value (vqp2::kDbl), 0.0f);
    clickMode (4); // Octave Up
    EXPECT_EQ (value (vqp2::kDbl), 35.0f);
    EXPECT_EQ (value (vqp2::kDblOct), 60.0f);

    // An amount already in use belongs to the user, so a mode change keeps it.
    setValue (vqp2::kDbl, 50.0f);
    clickMode (2);
    EXPECT_EQ (value (vqp2::kDbl), 50.0f);

    // The rule is "below 1": 1 % counts as on.
    setValue (vqp2::kDbl, 1.0f);
    clickMode (0);
    EXPECT_EQ (value (vqp2::kDbl), 1.0f);
}

TEST_F (ModeSelectionFixture, ClickingTheHighlightedModeReappliesIt)
{
    auto& list = Parts::modeList (ed());
    // Makes sure the click below lands on the row already highlighted, the case under test.
    ASSERT_EQ (list.selected, 1);
    setValue (vqp2::kDblVoices, 4.0f);
    setValue (vqp2::kDblDelay, 50.0f);
    clickMode (1);
    EXPECT_EQ (value (vqp2::kDblVoices), 2.0f);
    EXPECT_NEAR (value (vqp2::kDblDelay), 22.0f, 1e-3f);

    // The panels view's mode selector follows through its attachment.
    clickMode (3);
    // The cast gives null if the first item of that panel's top row is ever something else, and
    // the assertion then stops the test before the dereference. The text is read with no message
    // loop in between, so the attachment has to update at once.
    auto* modeCombo = dynamic_cast<ComboComp*> (Parts::panel (ed(), 1).getTopRowItem (0));
    ASSERT_NE (modeCombo, nullptr);
    EXPECT_EQ (modeCombo->box.getText(), "Haas Delay");
}
