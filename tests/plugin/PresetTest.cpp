#include "processor/Presets.h"
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace
{
/** The factory-preset table, one row per parameter and one column per preset
    1 to 5; an empty cell means the preset targets the default. Kept in this
    shape on purpose: the code lists pairs per preset, so a slip in either
    transcription shows up as a mismatch. */
const std::map<std::string, std::array<const char*, 5>> kPresetTable {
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

const char* const kPresetNames[] = { "Init (Clean)",    "1 - Crisp Studio", "2 - Hardtune",
                                     "3 - Dark Trap",   "4 - Tavrin Pro",   "5 - TAVRIN PRO MAX" };

/** The value preset `index` aims at for row i, straight from the table above. */
float targetOf (int index, int row)
{
    const auto& d = vqp2::paramDef (row);
    if (index < 1 || index > 5)
        return d.def;
    const auto it = kPresetTable.find (d.id);
    if (it == kPresetTable.end() || std::string (it->second[static_cast<size_t> (index - 1)]).empty())
        return d.def;
    return std::stof (it->second[static_cast<size_t> (index - 1)]);
}

float tolerance (int row)
{
    return 1e-4f * (1.0f + std::abs (vqp2::paramDef (row).max));
}

/** Records which parameters were reported to the host as changed. */
struct ChangeRecorder : juce::AudioProcessorListener
{
    std::set<int> changed;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

struct PresetFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;

    float value (int row) const
    {
        return processor.apvts.getRawParameterValue (vqp2::paramDef (row).id)->load();
    }

    void set (int row, float v)
    {
        auto* p = processor.parameter (row);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    /** Moves every locked row away from its default so an accidental write shows. */
    void scrambleLockedRows()
    {
        for (int i = 0; i < vqp2::kNumParams; ++i)
        {
            const auto& d = vqp2::paramDef (i);
            if (d.presetLocked != 0)
                set (i, d.def == d.max ? d.min : d.max);
        }
    }
};
} // namespace

TEST (PresetTable, SixPresetsWithLegalPairsOnUnlockedRows)
{
    const auto& list = vqp2::presets();
    ASSERT_EQ (list.size(), 6u);
    const size_t expectedPairs[] = { 0, 26, 21, 34, 25, 50 };

    for (size_t k = 0; k < list.size(); ++k)
    {
        EXPECT_STREQ (list[k].name, kPresetNames[k]);
        EXPECT_EQ (list[k].values.size(), expectedPairs[k]) << list[k].name;

        std::set<int> rows;
        for (const auto& [row, v] : list[k].values)
        {
            ASSERT_TRUE (row >= 0 && row < vqp2::kNumParams);
            const auto& d = vqp2::paramDef (row);
            EXPECT_TRUE (rows.insert (row).second) << list[k].name << " has two pairs for " << d.id;
            EXPECT_EQ (d.presetLocked, 0) << list[k].name << " touches locked " << d.id;
            EXPECT_TRUE (v >= d.min && v <= d.max) << list[k].name << " " << d.id;
            const float steps = (v - d.min) / d.step;
            EXPECT_NEAR (steps, std::round (steps), 1e-3f) << list[k].name << " " << d.id << " off its step";
        }
    }
}

TEST_F (PresetFixture, FullAmountGivesTheTableAndNeverTouchesLockedRows)
{
    // 1.7 blends like 1 but is remembered as given; 7 is no preset and targets the defaults.
    const struct
    {
        int index;
        float amount;
        int tableColumn;
    } cases[] = { { 0, 1.0f, 0 }, { 1, 1.0f, 1 }, { 2, 1.0f, 2 }, { 3, 1.0f, 3 }, { 4, 1.0f, 4 },
                  { 5, 1.0f, 5 }, { 3, 1.7f, 3 }, { 7, 1.0f, 0 }, { -1, 1.0f, 0 } };

    scrambleLockedRows();
    float lockedBefore[vqp2::kNumParams];
    for (int i = 0; i < vqp2::kNumParams; ++i)
        lockedBefore[i] = value (i);

    ChangeRecorder recorder;
    processor.addListener (&recorder);

    for (const auto& c : cases)
    {
        processor.applyPreset (c.index, c.amount);
        EXPECT_EQ (processor.presetIndex.load(), c.index);
        EXPECT_EQ (processor.presetAmount.load(), c.amount);

        for (int i = 0; i < vqp2::kNumParams; ++i)
        {
            const auto& d = vqp2::paramDef (i);
            const float expected = d.presetLocked != 0 ? lockedBefore[i] : targetOf (c.tableColumn, i);
            EXPECT_NEAR (value (i), expected, tolerance (i))
                << "preset " << c.index << " amount " << c.amount << " " << d.id;
        }
    }
    processor.removeListener (&recorder);

    EXPECT_FALSE (recorder.changed.empty());
    for (int i : recorder.changed)
        EXPECT_EQ (vqp2::paramDef (i).presetLocked, 0) << vqp2::paramDef (i).id << " was reported changed";
}

TEST_F (PresetFixture, ZeroAmountIsNeutralWhateverThePreset)
{
    for (int index = 0; index < 6; ++index)
    {
        processor.applyPreset (index, 1.0f);
        processor.applyPreset (index, 0.0f);
        for (int i = 0; i < vqp2::kNumParams; ++i)
        {
            const auto& d = vqp2::paramDef (i);
            if (d.presetLocked == 0)
            {
                EXPECT_NEAR (value (i), d.neutral, tolerance (i)) << "preset " << index << " " << d.id;
            }
        }
    }
    // Correction off through its amount, while the switch itself stays on.
    EXPECT_EQ (value (vqp2::kTuneAmt), 0.0f);
    EXPECT_EQ (value (vqp2::kTuneOn), 1.0f);
    EXPECT_EQ (value (vqp2::kHpFreq), 20.0f);
    EXPECT_EQ (value (vqp2::kCpRatio), 1.0f);
}

TEST_F (PresetFixture, HalfWayInterpolatesFloatsInTheirUnitAndSwitchesJumpAtOneHalf)
{
    processor.applyPreset (1, 0.5f);
    EXPECT_NEAR (value (vqp2::kRetune), 21.5f, 1e-4f); // linear in ms, not along the skewed travel
    EXPECT_NEAR (value (vqp2::kHpFreq), 55.0f, 1e-4f);
    EXPECT_NEAR (value (vqp2::kCpRatio), 2.0f, 1e-4f);
    EXPECT_NEAR (value (vqp2::kDsThr), -14.0f, 1e-4f);
    EXPECT_EQ (value (vqp2::kDlSync), 1.0f);

    processor.applyPreset (1, 0.49f);
    EXPECT_EQ (value (vqp2::kDlSync), 0.0f);
    EXPECT_NEAR (value (vqp2::kHpFreq), 54.0f, 1e-4f);    // 20 + 70 * 0.49 = 54.3, snapped to 1 Hz
    EXPECT_NEAR (value (vqp2::kRetune), 21.4f, 1e-4f);    // 15 + 13 * 0.49 = 21.37, snapped to 0.1 ms

    // Lists: preset 3 wants dlDiv 2 against a neutral of 3.
    processor.applyPreset (3, 0.5f);
    EXPECT_EQ (value (vqp2::kDlDiv), 2.0f);
    processor.applyPreset (3, 0.49f);
    EXPECT_EQ (value (vqp2::kDlDiv), 3.0f);

    // Every unlocked row of every preset, at both sides of the threshold.
    for (int index = -1; index <= 6; ++index)
        for (const float amount : { 0.49f, 0.5f })
        {
            processor.applyPreset (index, amount);
            for (int i = 0; i < vqp2::kNumParams; ++i)
            {
                const auto& d = vqp2::paramDef (i);
                if (d.presetLocked != 0)
                    continue;
                const float target = targetOf (index, i);
                if (d.type == vqp2::kFloat)
                    EXPECT_NEAR (value (i), d.neutral + (target - d.neutral) * amount, 0.5f * d.step + tolerance (i))
                        << "preset " << index << " amount " << amount << " " << d.id;
                else
                    EXPECT_EQ (value (i), amount >= 0.5f ? target : d.neutral)
                        << "preset " << index << " amount " << amount << " " << d.id;
            }
        }
}

TEST_F (PresetFixture, AmountThatIsNotANumberBlendsAsZero)
{
    processor.applyPreset (5, 1.0f);
    processor.applyPreset (5, std::numeric_limits<float>::quiet_NaN());

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        ASSERT_FALSE (std::isnan (value (i))) << d.id;
        if (d.presetLocked == 0)
        {
            EXPECT_NEAR (value (i), d.neutral, tolerance (i)) << d.id;
        }
    }
    EXPECT_EQ (processor.presetAmount.load(), 0.0f);
    EXPECT_EQ (processor.presetIndex.load(), 5);
}
