/*
 * Checks the plugin's parameter table and the scale table, which hold data that other code looks
 * up by index. The first tests walk the rows and check general rules: ids map back to their row,
 * defaults lie in range, choice lists fit their limits. The later ones compare both tables, value
 * by value, with copies typed out in the test, so an intended table change has to be made in both
 * places. The scale copy is then used again on NoteQuantizer, to show that the degrees reach the
 * pitch classes it builds. The tests share no state and can run in any order.
 */
#include "processor/ParamTable.h"
#include "dsp/NoteQuantizer.h"
#include "dsp/ScaleTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace vqp2;

// Walks the table by index and looks each id up again, so a row's position, its id and the result
// of indexOfId have to agree. A few named constants are then checked against their ids, because
// the loop alone would still pass if rows and enum had drifted apart.
TEST (ParamTable, IdsAreUniqueAndIndexedByTheirEnum)
{
    // Holds std::string copies, so ids are compared by their text and not by pointer.
    std::set<std::string> ids;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& d = paramDef (i);
        // insert returns a pair whose second member is false when the text is already in the set,
        // so the later of two rows sharing an id is reported.
        EXPECT_TRUE (ids.insert (d.id).second) << d.id;
        // Two rows with the same id would also fail here, since one lookup by text cannot return
        // both indices.
        EXPECT_EQ (indexOfId (d.id), i);
        // Both bounds are inclusive: Range Low, for example, has 80 as its minimum and its
        // default. Together with the next check this also implies min <= max.
        EXPECT_LE (d.min, d.def) << d.id;
        EXPECT_LE (d.def, d.max) << d.id;
        // Holds for switches and choices too, which use a step of 1 over their whole-number range.
        EXPECT_GT (d.step, 0.0f) << d.id;
    }
    // An unknown id gives -1, which is no valid row index, so callers can tell it from row 0.
    EXPECT_EQ (indexOfId ("nope"), -1);
    // Spot checks near the middle and at the end of the table: a row inserted or dropped further
    // up without the matching enum change would shift these. kRvHigh is the last row, so it
    // catches such a shift anywhere before it.
    EXPECT_STREQ (paramDef (kRvHigh).id, "rvHigh");
    EXPECT_STREQ (paramDef (kDblMode).id, "dblMode");
    EXPECT_STREQ (paramDef (kNCt11).id, "nCt11");
}

// Collects the ids whose neutral and default values differ and compares the whole set, so both a
// missing and an unexpected row fail. Neutral is the value that leaves these six without effect:
// Correction goes from 100 to 0, Low Cut from 80 to 20 Hz, and Ratio from 3 to 1.
TEST (ParamTable, NeutralDiffersFromDefaultInExactlySixRows)
{
    std::set<std::string> differing;
    for (int i = 0; i < kNumParams; ++i)
        if (paramDef (i).neutral != paramDef (i).def)
            differing.insert (paramDef (i).id);
    // Sets compare in sorted order, so the order of the names here does not matter, and a failure
    // prints both sets. Giving another row a neutral value of its own means extending this list as
    // well as the row in EveryRowMatchesItsTranscription.
    EXPECT_EQ (differing, (std::set<std::string> { "tuneAmt", "hpFreq", "dsThr", "dsAmt", "cpThr", "cpRatio" }));
}

// Pins the locked rows by position, so inserting a parameter among the first 43 rows means
// adjusting the ranges below.
TEST (ParamTable, PresetLockedRowsAreLevelsKeyScaleDetectionAndNoteMap)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        // Rows 0 to 4 are the GLOBAL group, 6 and 7 are key and scale, 14 to 18 run from the A4
        // reference to the pitch gate, and 19 to 42 are the twelve note switches followed by the
        // twelve trims. Row 5 (Tune On) and rows 8 to 13 (Correction to Fine Tune) stay unlocked
        // although they are in the same group as key and scale.
        const bool locked = i <= 4 || i == 6 || i == 7 || (i >= 14 && i <= 42);
        // The flag has to be exactly 0 or 1; another non-zero value would fail.
        EXPECT_EQ (paramDef (i).presetLocked, locked ? 1 : 0) << paramDef (i).id;
    }
}

// A choice parameter's value is an index into its name list, so the list must have max + 1
// entries: Scale runs from 0 to 25 and has 26 names. A shorter list would leave the top values
// without a name, a longer one would hold names that cannot be selected. Rows of other types must
// return an empty list.
TEST (ParamTable, ChoiceListsMatchTheirRanges)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& d = paramDef (i);
        // The size is turned into a float before 1 is subtracted below, so an empty list gives -1
        // and not a huge unsigned number.
        const auto names = choiceNames (i);
        if (d.type == kChoice)
            EXPECT_EQ (static_cast<float> (names.size()) - 1.0f, d.max) << d.id;
        else
            EXPECT_TRUE (names.empty()) << d.id;
    }
    // The last scale is the note map, index 25, and PitchCorrectorTest selects it by that number.
    EXPECT_EQ (choiceNames (kScale).size(), 26u);
    EXPECT_EQ (choiceNames (kScale).back(), "Custom (Note Map)");
    // The default is stored as a float and truncated to an index: 3 picks the fourth division.
    // This ties the default to the name the user sees, so reordering the list without moving the
    // default fails.
    EXPECT_EQ (choiceNames (kDlDiv)[static_cast<size_t> (paramDef (kDlDiv).def)], "1/8");
    EXPECT_EQ (choiceNames (kDblMode)[static_cast<size_t> (paramDef (kDblMode).def)], "Double Wide");
    // Key index 0 being C is what lets EveryScaleHasItsDegrees pass key 0 and expect untransposed
    // degrees.
    EXPECT_EQ (choiceNames (kKey)[0], "C");
    EXPECT_EQ (choiceNames (kScale)[0], "Chromatic");
}

// Checks the shape of each scale without naming its notes; EveryScaleHasItsDegrees checks the
// values. Degrees are in cents above the key.
TEST (ScaleTable, DegreesAscendFromTheKeyWithinTheOctave)
{
    for (const auto& s : vq::scaleTable())
    {
        // These two are assertions because count bounds the loops below: a count above 12 would
        // index past the twelve slots. A failed assertion ends the whole test, so later scales are
        // then not looked at.
        ASSERT_GE (s.count, 5) << s.name;
        ASSERT_LE (s.count, 12) << s.name;
        EXPECT_EQ (s.degrees[0], 0.0) << s.name;
        // Strictly greater, so a repeated degree fails too. Starting at 1 keeps d - 1 valid.
        for (int d = 1; d < s.count; ++d)
            EXPECT_GT (s.degrees[d], s.degrees[d - 1]) << s.name;
        // Unused slots must be 0, so a count set too small shows up as a leftover degree: a
        // seven-note scale with count 6 would still hold its last degree in slot 6.
        for (int d = s.count; d < 12; ++d)
            EXPECT_EQ (s.degrees[d], 0.0) << s.name;
    }
    // Row 20 is Maqam Rast, whose third degree lies halfway between 300 and 400 cents. It would be
    // lost if degrees were ever held in whole semitones.
    EXPECT_EQ (vq::scaleTable()[20].degrees[2], 350.0);
}

// Compares every column of every row exactly, with no tolerance.
TEST (ParamTable, EveryRowMatchesItsTranscription)
{
    // Written out independently of the table, in its column order. Step, unit,
    // skew centre and neutral value shape what the host and the editor show
    // and what a preset blend starts from; the group decides which rows glide
    // and where the mixer puts its headers.
    struct Row
    {
        // Written out for each row and not taken from its position, so a row left out or swapped
        // in the list below is noticed.
        int index;
        const char* id;
        const char* name;
        int type;
        // Doubles, so the list can use plain literals; they are rounded to float when compared.
        double min, max, step, skewCentre, def, neutral;
        const char* unit;
        const char* group;
        int presetLocked;
    };
    // clang-format off
    const Row expected[kNumParams] = {
        { kInGain, "inGain", "Input Gain", kFloat, -24, 24, 0.1, 0, 0, 0, "dB", "GLOBAL", 1 },
        { kOutGain, "outGain", "Output Gain", kFloat, -24, 24, 0.1, 0, 0, 0, "dB", "GLOBAL", 1 },
        { kMix, "mix", "Dry/Wet", kFloat, 0, 100, 1, 0, 100, 100, "%", "GLOBAL", 1 },
        { kLimOn, "limOn", "Limiter", kBool, 0, 1, 1, 0, 1, 1, "", "GLOBAL", 1 },
        { kLimCeil, "limCeil", "Ceiling", kFloat, -12, 0, 0.1, 0, -0.3, -0.3, "dB", "GLOBAL", 1 },
        { kTuneOn, "tuneOn", "Tune On", kBool, 0, 1, 1, 0, 1, 1, "", "AUTO-TUNE", 0 },
        { kKey, "key", "Key", kChoice, 0, 11, 1, 0, 0, 0, "", "AUTO-TUNE", 1 },
        { kScale, "scale", "Scale", kChoice, 0, 25, 1, 0, 0, 0, "", "AUTO-TUNE", 1 },
        { kTuneAmt, "tuneAmt", "Correction", kFloat, 0, 100, 1, 0, 100, 0, "%", "AUTO-TUNE", 0 },
        { kRetune, "retune", "Retune Speed", kFloat, 0, 500, 0.1, 60, 15, 15, "ms", "AUTO-TUNE", 0 },
        { kHumanize, "humanize", "Humanize", kFloat, 0, 100, 1, 0, 0, 0, "%", "AUTO-TUNE", 0 },
        { kHyst, "hyst", "Note Stickiness", kFloat, 0, 100, 1, 0, 10, 10, "c", "AUTO-TUNE", 0 },
        { kTranspose, "transpose", "Transpose", kFloat, -12, 12, 1, 0, 0, 0, "st", "AUTO-TUNE", 0 },
        { kFine, "fine", "Fine Tune", kFloat, -100, 100, 1, 0, 0, 0, "c", "AUTO-TUNE", 0 },
        { kRefA, "refA", "A4 Reference", kFloat, 400, 480, 0.1, 0, 440, 440, "Hz", "AUTO-TUNE", 1 },
        { kRangeLow, "rangeLow", "Range Low", kFloat, 80, 400, 1, 150, 80, 80, "Hz", "AUTO-TUNE", 1 },
        { kRangeHigh, "rangeHigh", "Range High", kFloat, 300, 1200, 1, 700, 1000, 1000, "Hz", "AUTO-TUNE", 1 },
        { kSens, "sens", "Sensitivity", kFloat, 0, 100, 1, 0, 75, 75, "%", "AUTO-TUNE", 1 },
        { kGateDb, "gateDb", "Pitch Gate", kFloat, -90, -30, 1, 0, -80, -80, "dB", "AUTO-TUNE", 1 },
        { kNOn0, "nOn0", "Note C", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn1, "nOn1", "Note C#", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn2, "nOn2", "Note D", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn3, "nOn3", "Note D#", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn4, "nOn4", "Note E", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn5, "nOn5", "Note F", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn6, "nOn6", "Note F#", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn7, "nOn7", "Note G", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn8, "nOn8", "Note G#", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn9, "nOn9", "Note A", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn10, "nOn10", "Note A#", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNOn11, "nOn11", "Note B", kBool, 0, 1, 1, 0, 1, 1, "", "NOTE MAP", 1 },
        { kNCt0, "nCt0", "Tune C", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt1, "nCt1", "Tune C#", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt2, "nCt2", "Tune D", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt3, "nCt3", "Tune D#", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt4, "nCt4", "Tune E", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt5, "nCt5", "Tune F", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt6, "nCt6", "Tune F#", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt7, "nCt7", "Tune G", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt8, "nCt8", "Tune G#", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt9, "nCt9", "Tune A", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt10, "nCt10", "Tune A#", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kNCt11, "nCt11", "Tune B", kFloat, -50, 50, 1, 0, 0, 0, "c", "NOTE MAP", 1 },
        { kEqOn, "eqOn", "EQ On", kBool, 0, 1, 1, 0, 1, 1, "", "EQUALIZER", 0 },
        { kHpFreq, "hpFreq", "Low Cut", kFloat, 20, 400, 1, 80, 80, 20, "Hz", "EQUALIZER", 0 },
        { kLsFreq, "lsFreq", "Low Shelf Freq", kFloat, 40, 600, 1, 150, 150, 150, "Hz", "EQUALIZER", 0 },
        { kLsGain, "lsGain", "Low Shelf Gain", kFloat, -15, 15, 0.1, 0, 0, 0, "dB", "EQUALIZER", 0 },
        { kB1f, "b1f", "Bell 1 Freq", kFloat, 100, 1000, 1, 300, 300, 300, "Hz", "EQUALIZER", 0 },
        { kB1g, "b1g", "Bell 1 Gain", kFloat, -15, 15, 0.1, 0, 0, 0, "dB", "EQUALIZER", 0 },
        { kB1q, "b1q", "Bell 1 Q", kFloat, 0.3, 8, 0.01, 1.5, 1.2, 1.2, "", "EQUALIZER", 0 },
        { kB2f, "b2f", "Bell 2 Freq", kFloat, 400, 5000, 1, 1500, 1500, 1500, "Hz", "EQUALIZER", 0 },
        { kB2g, "b2g", "Bell 2 Gain", kFloat, -15, 15, 0.1, 0, 0, 0, "dB", "EQUALIZER", 0 },
        { kB2q, "b2q", "Bell 2 Q", kFloat, 0.3, 8, 0.01, 1.5, 1, 1, "", "EQUALIZER", 0 },
        { kB3f, "b3f", "Bell 3 Freq", kFloat, 1500, 12000, 1, 4000, 4000, 4000, "Hz", "EQUALIZER", 0 },
        { kB3g, "b3g", "Bell 3 Gain", kFloat, -15, 15, 0.1, 0, 0, 0, "dB", "EQUALIZER", 0 },
        { kB3q, "b3q", "Bell 3 Q", kFloat, 0.3, 8, 0.01, 1.5, 1, 1, "", "EQUALIZER", 0 },
        { kHsFreq, "hsFreq", "High Shelf Freq", kFloat, 2000, 16000, 1, 8000, 10000, 10000, "Hz", "EQUALIZER", 0 },
        { kHsGain, "hsGain", "High Shelf Gain", kFloat, -15, 15, 0.1, 0, 0, 0, "dB", "EQUALIZER", 0 },
        { kLpFreq, "lpFreq", "High Cut", kFloat, 3000, 20000, 1, 12000, 20000, 20000, "Hz", "EQUALIZER", 0 },
        { kDsOn, "dsOn", "De-Ess On", kBool, 0, 1, 1, 0, 1, 1, "", "DE-ESSER", 0 },
        { kDsFreq, "dsFreq", "De-Ess Freq", kFloat, 3000, 12000, 1, 6500, 7000, 7000, "Hz", "DE-ESSER", 0 },
        { kDsThr, "dsThr", "De-Ess Threshold", kFloat, -50, 0, 0.1, 0, -30, 0, "dB", "DE-ESSER", 0 },
        { kDsAmt, "dsAmt", "De-Ess Amount", kFloat, 0, 100, 1, 0, 50, 0, "%", "DE-ESSER", 0 },
        { kCpOn, "cpOn", "Comp On", kBool, 0, 1, 1, 0, 1, 1, "", "COMPRESSOR", 0 },
        { kCpThr, "cpThr", "Threshold", kFloat, -60, 0, 0.1, 0, -18, 0, "dB", "COMPRESSOR", 0 },
        { kCpRatio, "cpRatio", "Ratio", kFloat, 1, 20, 0.1, 4, 3, 1, ":1", "COMPRESSOR", 0 },
        { kCpAtk, "cpAtk", "Attack", kFloat, 0.1, 100, 0.1, 10, 8, 8, "ms", "COMPRESSOR", 0 },
        { kCpRel, "cpRel", "Release", kFloat, 10, 1000, 1, 150, 120, 120, "ms", "COMPRESSOR", 0 },
        { kCpKnee, "cpKnee", "Knee", kFloat, 0, 24, 0.1, 0, 6, 6, "dB", "COMPRESSOR", 0 },
        { kCpMake, "cpMake", "Makeup", kFloat, 0, 24, 0.1, 0, 0, 0, "dB", "COMPRESSOR", 0 },
        { kCpMix, "cpMix", "Comp Mix", kFloat, 0, 100, 1, 0, 100, 100, "%", "COMPRESSOR", 0 },
        { kSatOn, "satOn", "Sat On", kBool, 0, 1, 1, 0, 1, 1, "", "SATURATION", 0 },
        { kSatDrive, "satDrive", "Drive", kFloat, 0, 100, 1, 0, 0, 0, "%", "SATURATION", 0 },
        { kSatMix, "satMix", "Sat Mix", kFloat, 0, 100, 1, 0, 100, 100, "%", "SATURATION", 0 },
        { kDbl, "dbl", "Doubler", kFloat, 0, 100, 1, 0, 0, 0, "%", "DOUBLER", 0 },
        { kDblVoices, "dblVoices", "Doubler Voices", kFloat, 1, 4, 1, 0, 2, 2, "", "DOUBLER", 0 },
        { kDblDelay, "dblDelay", "Doubler Delay", kFloat, 5, 60, 0.1, 0, 22, 22, "ms", "DOUBLER", 0 },
        { kDblDetune, "dblDetune", "Doubler Detune", kFloat, 0, 30, 0.1, 0, 10, 10, "c", "DOUBLER", 0 },
        { kDblWidth, "dblWidth", "Doubler Width", kFloat, 0, 100, 1, 0, 100, 100, "%", "DOUBLER", 0 },
        { kDblTone, "dblTone", "Doubler Tone", kFloat, 2000, 20000, 1, 7000, 9000, 9000, "Hz", "DOUBLER", 0 },
        { kDblMode, "dblMode", "Doubler Mode", kChoice, 0, 4, 1, 0, 1, 1, "", "DOUBLER", 0 },
        { kDblOct, "dblOct", "Octave Up Mix", kFloat, 0, 100, 1, 0, 0, 0, "%", "DOUBLER", 0 },
        { kDlOn, "dlOn", "Delay On", kBool, 0, 1, 1, 0, 1, 1, "", "DELAY", 0 },
        { kDlMix, "dlMix", "Delay Mix", kFloat, 0, 100, 1, 0, 0, 0, "%", "DELAY", 0 },
        { kDlTime, "dlTime", "Delay Time", kFloat, 20, 1500, 1, 350, 350, 350, "ms", "DELAY", 0 },
        { kDlSync, "dlSync", "Tempo Sync", kBool, 0, 1, 1, 0, 0, 0, "", "DELAY", 0 },
        { kDlDiv, "dlDiv", "Sync Division", kChoice, 0, 7, 1, 0, 3, 3, "", "DELAY", 0 },
        { kDlFb, "dlFb", "Feedback", kFloat, 0, 95, 1, 0, 30, 30, "%", "DELAY", 0 },
        { kDlTone, "dlTone", "Delay Tone", kFloat, 500, 16000, 1, 4000, 5000, 5000, "Hz", "DELAY", 0 },
        { kDlHp, "dlHp", "Delay Low Cut", kFloat, 20, 1000, 1, 200, 150, 150, "Hz", "DELAY", 0 },
        { kDlPing, "dlPing", "Ping-Pong", kBool, 0, 1, 1, 0, 1, 1, "", "DELAY", 0 },
        { kRvOn, "rvOn", "Reverb On", kBool, 0, 1, 1, 0, 1, 1, "", "REVERB", 0 },
        { kRvMix, "rvMix", "Reverb Mix", kFloat, 0, 100, 1, 0, 0, 0, "%", "REVERB", 0 },
        { kRvSize, "rvSize", "Size", kFloat, 0, 100, 1, 0, 55, 55, "%", "REVERB", 0 },
        { kRvDamp, "rvDamp", "Damping", kFloat, 0, 100, 1, 0, 50, 50, "%", "REVERB", 0 },
        { kRvPre, "rvPre", "Pre-Delay", kFloat, 0, 200, 1, 0, 20, 20, "ms", "REVERB", 0 },
        { kRvWidth, "rvWidth", "Reverb Width", kFloat, 0, 100, 1, 0, 100, 100, "%", "REVERB", 0 },
        { kRvLow, "rvLow", "Reverb Low Cut", kFloat, 20, 1000, 1, 200, 200, 200, "Hz", "REVERB", 0 },
        { kRvHigh, "rvHigh", "Reverb High Cut", kFloat, 1000, 20000, 1, 8000, 10000, 10000, "Hz", "REVERB", 0 },
    };
    // clang-format on
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& d = paramDef (i);
        // The list is sized by kNumParams, so too many rows do not compile and missing ones at the
        // end are filled with zeros and null pointers, which fail the checks below.
        const auto& e = expected[i];
        // Adds the row number and id to each failure message. The checks below do not stop the
        // test, so one run lists every wrong field.
        SCOPED_TRACE (testing::Message() << "row " << i << " " << e.id);
        EXPECT_EQ (e.index, i);
        // Compares characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ (d.id, e.id);
        EXPECT_STREQ (d.name, e.name);
        EXPECT_EQ (d.type, e.type);
        // The cast is needed for exact equality: 0.1 or -0.3 rounds differently as a float than as
        // a double, so comparing against the uncast double would fail even with a correct table.
        EXPECT_EQ (d.min, static_cast<float> (e.min));
        EXPECT_EQ (d.max, static_cast<float> (e.max));
        EXPECT_EQ (d.step, static_cast<float> (e.step));
        EXPECT_EQ (d.skewCentre, static_cast<float> (e.skewCentre));
        EXPECT_EQ (d.def, static_cast<float> (e.def));
        EXPECT_EQ (d.neutral, static_cast<float> (e.neutral));
        // A row without a unit must hold an empty string; a null pointer does not count as equal
        // to it.
        EXPECT_STREQ (d.unit, e.unit);
        EXPECT_STREQ (d.group, e.group);
        EXPECT_EQ (d.presetLocked, e.presetLocked);
    }
}

// Goes one step further than the table: each scale is also built by NoteQuantizer, which would
// reveal a scale index that picks the wrong row.
TEST (ScaleTable, EveryScaleHasItsDegrees)
{
    // Written out independently of the table; in C the allowed pitch classes
    // are the degrees themselves.
    struct Row
    {
        const char* name;
        std::vector<double> degrees;
    };
    // Order matters, since the position is the scale index used by the parameter and by build.
    const Row expected[vq::kNumScales] = {
        { "Chromatic", { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 } },
        { "Major", { 0, 200, 400, 500, 700, 900, 1100 } },
        { "Minor (Natural)", { 0, 200, 300, 500, 700, 800, 1000 } },
        { "Harmonic Minor", { 0, 200, 300, 500, 700, 800, 1100 } },
        { "Melodic Minor", { 0, 200, 300, 500, 700, 900, 1100 } },
        { "Dorian", { 0, 200, 300, 500, 700, 900, 1000 } },
        { "Phrygian", { 0, 100, 300, 500, 700, 800, 1000 } },
        { "Lydian", { 0, 200, 400, 600, 700, 900, 1100 } },
        { "Mixolydian", { 0, 200, 400, 500, 700, 900, 1000 } },
        { "Locrian", { 0, 100, 300, 500, 600, 800, 1000 } },
        { "Major Pentatonic", { 0, 200, 400, 700, 900 } },
        { "Minor Pentatonic", { 0, 300, 500, 700, 1000 } },
        { "Blues (Minor)", { 0, 300, 500, 600, 700, 1000 } },
        { "Blues (Major)", { 0, 200, 300, 400, 700, 900 } },
        { "Whole Tone", { 0, 200, 400, 600, 800, 1000 } },
        { "Diminished (W-H)", { 0, 200, 300, 500, 600, 800, 900, 1100 } },
        { "Diminished (H-W)", { 0, 100, 300, 400, 600, 700, 900, 1000 } },
        { "Hijaz / Phrygian Dom.", { 0, 100, 400, 500, 700, 800, 1000 } },
        { "Hungarian Minor", { 0, 200, 300, 600, 700, 800, 1100 } },
        { "Double Harmonic", { 0, 100, 400, 500, 700, 800, 1100 } },
        { "Maqam Rast (quarter-tone)", { 0, 200, 350, 500, 700, 900, 1050 } },
        { "Maqam Bayati (quarter-tone)", { 0, 150, 300, 500, 700, 800, 1000 } },
        { "Maqam Saba (quarter-tone)", { 0, 150, 300, 400, 700, 800, 1000 } },
        { "Maqam Hijaz Kar", { 0, 100, 400, 500, 700, 800, 1100 } },
        { "Japanese (In Sen)", { 0, 100, 500, 700, 800 } },
        { "Custom (Note Map)", { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 } },
    };
    // The note map scale takes its notes from these switches and trims, so with everything on and
    // no trim it must give the twelve plain semitones, like Chromatic.
    const bool allOn[12] = { true, true, true, true, true, true, true, true, true, true, true, true };
    const float noTrims[12] = {};
    for (int s = 0; s < vq::kNumScales; ++s)
    {
        const auto& row = vq::scaleTable()[static_cast<size_t> (s)];
        const auto& e = expected[s];
        SCOPED_TRACE (e.name);
        EXPECT_STREQ (row.name, e.name);
        // Must hold before the next line, which reads row.count values from the array.
        ASSERT_EQ (row.count, static_cast<int> (e.degrees.size()));
        // Copies just the used slots into a vector, so the unused zeros are left out and a
        // mismatch prints both lists.
        EXPECT_EQ (std::vector<double> (row.degrees, row.degrees + row.count), e.degrees);

        // A new quantizer for each scale, so no notes from the previous one can remain.
        vq::NoteQuantizer quantizer;
        // Key 0 adds no offset, so the result can be compared with the degrees directly. In
        // another key they would be shifted, wrapped at 1200 and sorted: Major in D turns 1100
        // into 1300, which wraps to 100 and comes first.
        quantizer.build (0, s, allOn, noTrims);
        EXPECT_EQ (quantizer.pitchClasses, e.degrees);
    }
}
