#pragma once

// The factory presets as an independent transcription, shared by the engine
// tests and the plug-in tests. JUCE-free.

#include "processor/ParamTable.h"

#include <array>
#include <map>
#include <string>

namespace presettable
{
/** The factory-preset table, one row per parameter and one column per preset
    1 to 5; an empty cell means the preset targets the default. Kept in this
    shape on purpose: the code lists pairs per preset, so a slip in either
    transcription shows up as a mismatch. */
inline const std::map<std::string, std::array<const char*, 5>> kPresetTable {
    { "tuneAmt", { "100", "100", "100", "100", "100" } },
    { "retune", { "28", "0", "6", "12", "4" } },
    { "humanize", { "25", "0", "5", "15", "10" } },
    { "hyst", { "15", "8", "12", "12", "12" } },
    { "hpFreq", { "90", "100", "70", "85", "95" } },
    { "lsFreq", { "", "", "120", "", "120" } },
    { "lsGain", { "", "", "3", "", "2.5" } },
    { "b1f", { "300", "", "", "", "280" } },
    { "b1g", { "-2.5", "", "-3", "-2", "-3" } },
    { "b1q", { "", "", "", "", "1.4" } },
    { "b2f", { "", "", "", "", "2000" } },
    { "b2g", { "", "1.5", "", "1", "1.5" } },
    { "b2q", { "", "", "", "", "0.9" } },
    { "b3f", { "4000", "", "3500", "", "4500" } },
    { "b3g", { "2", "", "-1.5", "2.5", "2.5" } },
    { "b3q", { "", "", "", "", "0.8" } },
    { "hsFreq", { "", "", "9000", "11000", "12000" } },
    { "hsGain", { "3", "2", "-2.5", "4", "4.5" } },
    { "lpFreq", { "", "", "14000", "", "" } },
    { "dsFreq", { "", "", "6500", "", "7200" } },
    { "dsThr", { "-28", "-30", "-26", "-30", "-32" } },
    { "dsAmt", { "55", "50", "60", "55", "65" } },
    { "cpThr", { "-20", "-24", "-22", "-22", "-24" } },
    { "cpRatio", { "3", "4", "4.5", "3.5", "4" } },
    { "cpAtk", { "12", "6", "5", "9", "8" } },
    { "cpRel", { "140", "100", "90", "120", "110" } },
    { "cpKnee", { "8", "", "", "", "10" } },
    { "cpMake", { "2", "3", "4", "3", "4" } },
    { "cpMix", { "", "", "", "", "85" } },
    { "satDrive", { "10", "18", "30", "14", "22" } },
    { "satMix", { "", "", "", "", "70" } },
    { "dbl", { "12", "20", "25", "30", "38" } },
    { "dblVoices", { "", "", "3", "", "4" } },
    { "dblDelay", { "", "", "28", "", "24" } },
    { "dblDetune", { "", "", "", "", "12" } },
    { "dblWidth", { "", "", "", "", "100" } },
    { "dblTone", { "", "", "", "", "10000" } },
    { "dlMix", { "8", "14", "20", "12", "18" } },
    { "dlTime", { "", "320", "", "", "" } },
    { "dlSync", { "1", "", "1", "1", "1" } },
    { "dlDiv", { "3", "", "2", "3", "4" } },
    { "dlFb", { "25", "35", "40", "", "32" } },
    { "dlTone", { "", "", "3500", "", "4800" } },
    { "dlHp", { "", "", "", "", "180" } },
    { "dlPing", { "", "", "", "", "1" } },
    { "rvMix", { "10", "14", "22", "16", "20" } },
    { "rvSize", { "45", "50", "70", "55", "62" } },
    { "rvDamp", { "", "", "70", "", "55" } },
    { "rvPre", { "", "", "35", "25", "28" } },
    { "rvWidth", { "", "", "", "", "100" } },
    { "rvLow", { "", "", "", "", "220" } },
    { "rvHigh", { "", "", "", "", "11000" } },};

inline const char* const kPresetNames[] = { "Init (Clean)",    "1 - Crisp Studio", "2 - Hardtune",
                                     "3 - Dark Trap",   "4 - Tavrin Pro",   "5 - TAVRIN PRO MAX" };

/** The value preset `index` aims at for row i, straight from the table above. */
inline float targetOf (int index, int row)
{
    const auto& d = vqp2::paramDef (row);
    if (index < 1 || index > 5)
        return d.def;
    const auto it = kPresetTable.find (d.id);
    if (it == kPresetTable.end() || std::string (it->second[static_cast<size_t> (index - 1)]).empty())
        return d.def;
    return std::stof (it->second[static_cast<size_t> (index - 1)]);
}

} // namespace presettable
