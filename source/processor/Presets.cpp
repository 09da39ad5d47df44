/*
 * Keeps the factory presets as sparse lists of row and value pairs and hands out one shared copy.
 * buildPresets assembles the list; presets() runs it on the first call and returns the same vector
 * from then on. TavrinSorvelProcessor::presetTarget picks an entry by position and searches its
 * pairs for one row at a time, so the position is what identifies a preset.
 */
#include "Presets.h"

#include "ParamTable.h"

namespace vqp2
{
namespace
{
std::vector<PresetDef> buildPresets()
{
    // Index 0 is also what xmlToState falls back to when a document names no preset. State
    // documents store the index and not the name, so inserting or reordering entries would make a
    // saved 2 mean something other than "2 - Hardtune"; appending keeps old indices valid.
    return {
        { "Init (Clean)", {} },
        { "1 - Crisp Studio",
          {
            { kTuneAmt, 100.0f }, { kRetune, 28.0f }, { kHumanize, 25.0f }, { kHyst, 15.0f },
            { kHpFreq, 90.0f }, { kB1f, 300.0f }, { kB1g, -2.5f }, { kB3f, 4000.0f }, { kB3g, 2.0f },
            { kHsGain, 3.0f }, { kDsThr, -28.0f }, { kDsAmt, 55.0f }, { kCpThr, -20.0f }, { kCpRatio, 3.0f },
            { kCpAtk, 12.0f }, { kCpRel, 140.0f }, { kCpKnee, 8.0f }, { kCpMake, 2.0f }, { kSatDrive, 10.0f },
            { kDbl, 12.0f }, { kDlMix, 8.0f }, { kDlSync, 1.0f }, { kDlDiv, 3.0f }, { kDlFb, 25.0f },
            { kRvMix, 10.0f }, { kRvSize, 45.0f } } },
        { "2 - Hardtune",
          {
            { kTuneAmt, 100.0f }, { kRetune, 0.0f }, { kHumanize, 0.0f }, { kHyst, 8.0f },
            { kHpFreq, 100.0f }, { kB2g, 1.5f }, { kHsGain, 2.0f }, { kDsThr, -30.0f }, { kDsAmt, 50.0f },
            { kCpThr, -24.0f }, { kCpRatio, 4.0f }, { kCpAtk, 6.0f }, { kCpRel, 100.0f }, { kCpMake, 3.0f },
            { kSatDrive, 18.0f }, { kDbl, 20.0f }, { kDlMix, 14.0f }, { kDlTime, 320.0f }, { kDlFb, 35.0f },
            { kRvMix, 14.0f }, { kRvSize, 50.0f } } },
        { "3 - Dark Trap",
          {
            { kTuneAmt, 100.0f }, { kRetune, 6.0f }, { kHumanize, 5.0f }, { kHyst, 12.0f },
            { kHpFreq, 70.0f }, { kLsFreq, 120.0f }, { kLsGain, 3.0f }, { kB1g, -3.0f }, { kB3f, 3500.0f },
            { kB3g, -1.5f }, { kHsFreq, 9000.0f }, { kHsGain, -2.5f }, { kLpFreq, 14000.0f },
            { kDsFreq, 6500.0f }, { kDsThr, -26.0f }, { kDsAmt, 60.0f }, { kCpThr, -22.0f },
            { kCpRatio, 4.5f }, { kCpAtk, 5.0f }, { kCpRel, 90.0f }, { kCpMake, 4.0f }, { kSatDrive, 30.0f },
            { kDbl, 25.0f }, { kDblVoices, 3.0f }, { kDblDelay, 28.0f }, { kDlMix, 20.0f }, { kDlSync, 1.0f },
            { kDlDiv, 2.0f }, { kDlFb, 40.0f }, { kDlTone, 3500.0f }, { kRvMix, 22.0f }, { kRvSize, 70.0f },
            { kRvDamp, 70.0f }, { kRvPre, 35.0f } } },
        { "4 - Tavrin Pro",
          {
            { kTuneAmt, 100.0f }, { kRetune, 12.0f }, { kHumanize, 15.0f }, { kHyst, 12.0f },
            { kHpFreq, 85.0f }, { kB1g, -2.0f }, { kB2g, 1.0f }, { kB3g, 2.5f }, { kHsFreq, 11000.0f },
            { kHsGain, 4.0f }, { kDsThr, -30.0f }, { kDsAmt, 55.0f }, { kCpThr, -22.0f }, { kCpRatio, 3.5f },
            { kCpAtk, 9.0f }, { kCpRel, 120.0f }, { kCpMake, 3.0f }, { kSatDrive, 14.0f }, { kDbl, 30.0f },
            { kDlMix, 12.0f }, { kDlSync, 1.0f }, { kDlDiv, 3.0f }, { kRvMix, 16.0f }, { kRvSize, 55.0f },
            { kRvPre, 25.0f } } },
        { "5 - TAVRIN PRO MAX",
          {
            { kTuneAmt, 100.0f }, { kRetune, 4.0f }, { kHumanize, 10.0f }, { kHyst, 12.0f },
            { kHpFreq, 95.0f }, { kLsFreq, 120.0f }, { kLsGain, 2.5f }, { kB1f, 280.0f }, { kB1g, -3.0f },
            { kB1q, 1.4f }, { kB2f, 2000.0f }, { kB2g, 1.5f }, { kB2q, 0.9f }, { kB3f, 4500.0f },
            { kB3g, 2.5f }, { kB3q, 0.8f }, { kHsFreq, 12000.0f }, { kHsGain, 4.5f }, { kDsFreq, 7200.0f },
            { kDsThr, -32.0f }, { kDsAmt, 65.0f }, { kCpThr, -24.0f }, { kCpRatio, 4.0f }, { kCpAtk, 8.0f },
            { kCpRel, 110.0f }, { kCpKnee, 10.0f }, { kCpMake, 4.0f }, { kCpMix, 85.0f },
            { kSatDrive, 22.0f }, { kSatMix, 70.0f }, { kDbl, 38.0f }, { kDblVoices, 4.0f },
            { kDblDelay, 24.0f }, { kDblDetune, 12.0f }, { kDblWidth, 100.0f }, { kDblTone, 10000.0f },
            { kDlMix, 18.0f }, { kDlSync, 1.0f }, { kDlDiv, 4.0f }, { kDlFb, 32.0f }, { kDlTone, 4800.0f },
            { kDlHp, 180.0f }, { kDlPing, 1.0f }, { kRvMix, 20.0f }, { kRvSize, 62.0f }, { kRvDamp, 55.0f },
            { kRvPre, 28.0f }, { kRvWidth, 100.0f }, { kRvLow, 220.0f }, { kRvHigh, 11000.0f } } },
    };
}
} // namespace

// The first call allocates, and threads arriving meanwhile wait for it. Pointers into the list,
// such as the one presetTarget takes, stay valid because the vector is const and lives until
// program exit.
const std::vector<PresetDef>& presets()
{
    // A function-local static gives the thread-safe one-time construction.
    static const std::vector<PresetDef> list = buildPresets();
    return list;
}
} // namespace vqp2
