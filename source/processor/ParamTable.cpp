/*
 * Describes the 99 parameters in one constant table and answers lookups on it. A caller holding a
 * row index reads the row directly through paramDef, while a caller holding a text id gets the
 * index from indexOfId first. Choice rows store a list position as their value, and choiceNames
 * supplies the matching words, from the arrays here or from the scale table. Rows are found by
 * position alone, so kTable must stay in the order of ParamIndex: swapping two rows without the
 * enum still compiles but hands out the wrong id and range.
 */
#include "ParamTable.h"

#include "../dsp/ScaleTable.h"

#include <cstring>

namespace vqp2
{
namespace
{
// clang-format off
constexpr ParamDef kTable[kNumParams] = {
//    id, name, type, min, max, def, step, skewCentre, neutral, unit, group, presetLocked
    { "inGain", "Input Gain", kFloat, -24.0f, 24.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "GLOBAL", 1 },
    { "outGain", "Output Gain", kFloat, -24.0f, 24.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "GLOBAL", 1 },
    { "mix", "Dry/Wet", kFloat, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "GLOBAL", 1 },
    { "limOn", "Limiter", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "GLOBAL", 1 },
    { "limCeil", "Ceiling", kFloat, -12.0f, 0.0f, -0.3f, 0.1f, 0.0f, -0.3f, "dB", "GLOBAL", 1 },
    { "tuneOn", "Tune On", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "AUTO-TUNE", 0 },
    { "key", "Key", kChoice, 0.0f, 11.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", "AUTO-TUNE", 1 },
    { "scale", "Scale", kChoice, 0.0f, 25.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", "AUTO-TUNE", 1 },
    { "tuneAmt", "Correction", kFloat, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 0.0f, "%", "AUTO-TUNE", 0 },
    { "retune", "Retune Speed", kFloat, 0.0f, 500.0f, 15.0f, 0.1f, 60.0f, 15.0f, "ms", "AUTO-TUNE", 0 },
    { "humanize", "Humanize", kFloat, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "AUTO-TUNE", 0 },
    { "hyst", "Note Stickiness", kFloat, 0.0f, 100.0f, 10.0f, 1.0f, 0.0f, 10.0f, "c", "AUTO-TUNE", 0 },
    { "transpose", "Transpose", kFloat, -12.0f, 12.0f, 0.0f, 1.0f, 0.0f, 0.0f, "st", "AUTO-TUNE", 0 },
    { "fine", "Fine Tune", kFloat, -100.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "AUTO-TUNE", 0 },
    { "refA", "A4 Reference", kFloat, 400.0f, 480.0f, 440.0f, 0.1f, 0.0f, 440.0f, "Hz", "AUTO-TUNE", 1 },
    { "rangeLow", "Range Low", kFloat, 80.0f, 400.0f, 80.0f, 1.0f, 150.0f, 80.0f, "Hz", "AUTO-TUNE", 1 },
    { "rangeHigh", "Range High", kFloat, 300.0f, 1200.0f, 1000.0f, 1.0f, 700.0f, 1000.0f, "Hz", "AUTO-TUNE", 1 },
    { "sens", "Sensitivity", kFloat, 0.0f, 100.0f, 75.0f, 1.0f, 0.0f, 75.0f, "%", "AUTO-TUNE", 1 },
    { "gateDb", "Pitch Gate", kFloat, -90.0f, -30.0f, -80.0f, 1.0f, 0.0f, -80.0f, "dB", "AUTO-TUNE", 1 },
    { "nOn0", "Note C", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn1", "Note C#", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn2", "Note D", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn3", "Note D#", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn4", "Note E", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn5", "Note F", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn6", "Note F#", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn7", "Note G", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn8", "Note G#", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn9", "Note A", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn10", "Note A#", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nOn11", "Note B", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "NOTE MAP", 1 },
    { "nCt0", "Tune C", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt1", "Tune C#", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt2", "Tune D", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt3", "Tune D#", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt4", "Tune E", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt5", "Tune F", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt6", "Tune F#", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt7", "Tune G", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt8", "Tune G#", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt9", "Tune A", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt10", "Tune A#", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "nCt11", "Tune B", kFloat, -50.0f, 50.0f, 0.0f, 1.0f, 0.0f, 0.0f, "c", "NOTE MAP", 1 },
    { "eqOn", "EQ On", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "EQUALIZER", 0 },
    { "hpFreq", "Low Cut", kFloat, 20.0f, 400.0f, 80.0f, 1.0f, 80.0f, 20.0f, "Hz", "EQUALIZER", 0 },
    { "lsFreq", "Low Shelf Freq", kFloat, 40.0f, 600.0f, 150.0f, 1.0f, 150.0f, 150.0f, "Hz", "EQUALIZER", 0 },
    { "lsGain", "Low Shelf Gain", kFloat, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", 0 },
    { "b1f", "Bell 1 Freq", kFloat, 100.0f, 1000.0f, 300.0f, 1.0f, 300.0f, 300.0f, "Hz", "EQUALIZER", 0 },
    { "b1g", "Bell 1 Gain", kFloat, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", 0 },
    { "b1q", "Bell 1 Q", kFloat, 0.3f, 8.0f, 1.2f, 0.01f, 1.5f, 1.2f, "", "EQUALIZER", 0 },
    { "b2f", "Bell 2 Freq", kFloat, 400.0f, 5000.0f, 1500.0f, 1.0f, 1500.0f, 1500.0f, "Hz", "EQUALIZER", 0 },
    { "b2g", "Bell 2 Gain", kFloat, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", 0 },
    { "b2q", "Bell 2 Q", kFloat, 0.3f, 8.0f, 1.0f, 0.01f, 1.5f, 1.0f, "", "EQUALIZER", 0 },
    { "b3f", "Bell 3 Freq", kFloat, 1500.0f, 12000.0f, 4000.0f, 1.0f, 4000.0f, 4000.0f, "Hz", "EQUALIZER", 0 },
    { "b3g", "Bell 3 Gain", kFloat, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", 0 },
    { "b3q", "Bell 3 Q", kFloat, 0.3f, 8.0f, 1.0f, 0.01f, 1.5f, 1.0f, "", "EQUALIZER", 0 },
    { "hsFreq", "High Shelf Freq", kFloat, 2000.0f, 16000.0f, 10000.0f, 1.0f, 8000.0f, 10000.0f, "Hz", "EQUALIZER", 0 },
    { "hsGain", "High Shelf Gain", kFloat, -15.0f, 15.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "EQUALIZER", 0 },
    { "lpFreq", "High Cut", kFloat, 3000.0f, 20000.0f, 20000.0f, 1.0f, 12000.0f, 20000.0f, "Hz", "EQUALIZER", 0 },
    { "dsOn", "De-Ess On", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DE-ESSER", 0 },
    { "dsFreq", "De-Ess Freq", kFloat, 3000.0f, 12000.0f, 7000.0f, 1.0f, 6500.0f, 7000.0f, "Hz", "DE-ESSER", 0 },
    { "dsThr", "De-Ess Threshold", kFloat, -50.0f, 0.0f, -30.0f, 0.1f, 0.0f, 0.0f, "dB", "DE-ESSER", 0 },
    { "dsAmt", "De-Ess Amount", kFloat, 0.0f, 100.0f, 50.0f, 1.0f, 0.0f, 0.0f, "%", "DE-ESSER", 0 },
    { "cpOn", "Comp On", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "COMPRESSOR", 0 },
    { "cpThr", "Threshold", kFloat, -60.0f, 0.0f, -18.0f, 0.1f, 0.0f, 0.0f, "dB", "COMPRESSOR", 0 },
    { "cpRatio", "Ratio", kFloat, 1.0f, 20.0f, 3.0f, 0.1f, 4.0f, 1.0f, ":1", "COMPRESSOR", 0 },
    { "cpAtk", "Attack", kFloat, 0.1f, 100.0f, 8.0f, 0.1f, 10.0f, 8.0f, "ms", "COMPRESSOR", 0 },
    { "cpRel", "Release", kFloat, 10.0f, 1000.0f, 120.0f, 1.0f, 150.0f, 120.0f, "ms", "COMPRESSOR", 0 },
    { "cpKnee", "Knee", kFloat, 0.0f, 24.0f, 6.0f, 0.1f, 0.0f, 6.0f, "dB", "COMPRESSOR", 0 },
    { "cpMake", "Makeup", kFloat, 0.0f, 24.0f, 0.0f, 0.1f, 0.0f, 0.0f, "dB", "COMPRESSOR", 0 },
    { "cpMix", "Comp Mix", kFloat, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "COMPRESSOR", 0 },
    { "satOn", "Sat On", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "SATURATION", 0 },
    { "satDrive", "Drive", kFloat, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "SATURATION", 0 },
    { "satMix", "Sat Mix", kFloat, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "SATURATION", 0 },
    { "dbl", "Doubler", kFloat, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "DOUBLER", 0 },
    { "dblVoices", "Doubler Voices", kFloat, 1.0f, 4.0f, 2.0f, 1.0f, 0.0f, 2.0f, "", "DOUBLER", 0 },
    { "dblDelay", "Doubler Delay", kFloat, 5.0f, 60.0f, 22.0f, 0.1f, 0.0f, 22.0f, "ms", "DOUBLER", 0 },
    { "dblDetune", "Doubler Detune", kFloat, 0.0f, 30.0f, 10.0f, 0.1f, 0.0f, 10.0f, "c", "DOUBLER", 0 },
    { "dblWidth", "Doubler Width", kFloat, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "DOUBLER", 0 },
    { "dblTone", "Doubler Tone", kFloat, 2000.0f, 20000.0f, 9000.0f, 1.0f, 7000.0f, 9000.0f, "Hz", "DOUBLER", 0 },
    { "dblMode", "Doubler Mode", kChoice, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DOUBLER", 0 },
    { "dblOct", "Octave Up Mix", kFloat, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "DOUBLER", 0 },
    { "dlOn", "Delay On", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DELAY", 0 },
    { "dlMix", "Delay Mix", kFloat, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "DELAY", 0 },
    { "dlTime", "Delay Time", kFloat, 20.0f, 1500.0f, 350.0f, 1.0f, 350.0f, 350.0f, "ms", "DELAY", 0 },
    { "dlSync", "Tempo Sync", kBool, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, "", "DELAY", 0 },
    { "dlDiv", "Sync Division", kChoice, 0.0f, 7.0f, 3.0f, 1.0f, 0.0f, 3.0f, "", "DELAY", 0 },
    { "dlFb", "Feedback", kFloat, 0.0f, 95.0f, 30.0f, 1.0f, 0.0f, 30.0f, "%", "DELAY", 0 },
    { "dlTone", "Delay Tone", kFloat, 500.0f, 16000.0f, 5000.0f, 1.0f, 4000.0f, 5000.0f, "Hz", "DELAY", 0 },
    { "dlHp", "Delay Low Cut", kFloat, 20.0f, 1000.0f, 150.0f, 1.0f, 200.0f, 150.0f, "Hz", "DELAY", 0 },
    { "dlPing", "Ping-Pong", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "DELAY", 0 },
    { "rvOn", "Reverb On", kBool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", "REVERB", 0 },
    { "rvMix", "Reverb Mix", kFloat, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, "%", "REVERB", 0 },
    { "rvSize", "Size", kFloat, 0.0f, 100.0f, 55.0f, 1.0f, 0.0f, 55.0f, "%", "REVERB", 0 },
    { "rvDamp", "Damping", kFloat, 0.0f, 100.0f, 50.0f, 1.0f, 0.0f, 50.0f, "%", "REVERB", 0 },
    { "rvPre", "Pre-Delay", kFloat, 0.0f, 200.0f, 20.0f, 1.0f, 0.0f, 20.0f, "ms", "REVERB", 0 },
    { "rvWidth", "Reverb Width", kFloat, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%", "REVERB", 0 },
    { "rvLow", "Reverb Low Cut", kFloat, 20.0f, 1000.0f, 200.0f, 1.0f, 200.0f, 200.0f, "Hz", "REVERB", 0 },
    { "rvHigh", "Reverb High Cut", kFloat, 1000.0f, 20000.0f, 10000.0f, 1.0f, 8000.0f, 10000.0f, "Hz", "REVERB", 0 },
};
// clang-format on

const char* const kDoublerModes[] = { "Double Tight", "Double Wide", "Stack 3", "Haas Delay", "Octave Up" };
// The position in this list is the parameter's value, so the default of 3 in the "dlDiv" row means
// "1/8". Adding or moving an entry in the middle changes what the values after it stand for; a new
// entry at the end also needs the row's maximum of 7 raised.
const char* const kDelayDivisions[] = { "1/2", "1/4", "1/4 dotted", "1/8", "1/8 dotted", "1/8 triplet", "1/16", "1/16 triplet" };

// Taking the array by reference lets the compiler deduce N, so no caller passes a length that
// could drift from the list. A plain pointer would not match this parameter.
template <std::size_t N>
std::vector<std::string> toVector (const char* const (&names)[N])
{
    // The braces hold two pointers to array elements, which do not convert to std::string, so the
    // vector's range constructor is chosen and not a list of two strings. Each name is copied.
    return { std::begin (names), std::end (names) };
}
} // namespace

// Defined outside the unnamed namespace because the pitch readout uses it too. The extern
// declaration in the header is what gives this const array external linkage. The order is
// semitones above C, which both users depend on: the value 9 in the "key" row is "A", and noteName
// reaches the same entry for 6900 cents through 69 % 12 = 9.
const char* const kNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The index must lie in 0..98, as it goes to the array unchecked; a result of indexOfId therefore
// has to be compared with -1 first. The returned reference points into static constant data, so it
// stays valid for the whole run and can be kept. For example, kDbl (74) yields the "dbl" row with
// its range of 0 to 100 and default of 0.
const ParamDef& paramDef (int index) noexcept
{
    return kTable[index];
}

// Builds a new vector on each call, which allocates when there are names to return, so a caller
// that needs the list repeatedly does better to keep it. The caller owns the result.
std::vector<std::string> choiceNames (int index)
{
    // The choice is made by row index and the row's type field is not consulted. A new kChoice row
    // therefore needs its own case here, or it gets the empty list of the default branch.
    switch (index)
    {
        case kKey:    return toVector (kNoteNames);
        // Five names for the values 0 to 4. The rows of kMacros in DoublerMacros.cpp use the same
        // order, so a reordering has to be made in both places: value 2 is "Stack 3" here and
        // selects the row with 3 voices there.
        case kDblMode: return toVector (kDoublerModes);
        case kDlDiv:  return toVector (kDelayDivisions);
        // Scale names come from the table in the dsp folder, so that list is not duplicated here.
        // The "scale" row accepts 0 to 25, which takes 26 entries to name every value; a change in
        // the number of scales needs the row's maximum changed with it.
        case kScale:
        {
            std::vector<std::string> names;
            // Keeps the order of the scale table, since the position of a name is the value stored
            // for it.
            for (const auto& s : vq::scaleTable())
                names.emplace_back (s.name);
            return names;
        }
        default:      return {};
    }
}

// Scans the table from the top, so the cost grows with the row's position: "inGain" matches at
// once, "rvHigh" only after 99 comparisons. Code that needs a row often can keep the index, which
// does not change while the program runs.
int indexOfId (const std::string& id) noexcept
{
    // Compares whole strings and respects case, so "dbl" finds row 74 and is not confused with
    // "dblVoices" in row 75. The loop relies on each of the kNumParams rows being filled in: if
    // the constant were raised without adding a row, the last id would be a null pointer, which
    // must not be compared with a std::string.
    for (int i = 0; i < kNumParams; ++i)
        if (id == kTable[i].id)
            return i;
    // No row has index -1, so it cannot be mistaken for a match; an empty id ends here as well.
    return -1;
}
} // namespace vqp2
