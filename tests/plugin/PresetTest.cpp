/*
 * Checks how applyPreset blends the parameters between their neutral values and a preset's
 * targets. The amount sets the blend: 0 gives neutral, 1 gives the target, floats move in between
 * and other types jump at one half. Expected targets come from the separate table behind targetOf,
 * and results are read back from the processor in each parameter's own unit. Rows marked
 * presetLocked have to keep their values, which is checked both by reading them and by listening
 * for change reports.
 */
#include "processor/Presets.h"
#include "processor/TavrinSorvelProcessor.h"
#include "../PresetTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace
{
using presettable::targetOf;

// Scales the allowance with the size of the values, since they pass through a normalised float on
// the way: a maximum of 100 allows about 0.01, a maximum of 0 just 0.0001.
float tolerance (int row)
{
    return 1e-4f * (1.0f + std::abs (vqp2::paramDef (row).max));
}

/** Records which parameters were reported to the host as changed. */
struct ChangeRecorder : juce::AudioProcessorListener
{
    std::set<int> changed;
    // The index reported to the listener is later used as a row of the parameter table, so the
    // processor must register its parameters in table order.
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

    // v is in the parameter's unit and is snapped to its legal range by the conversion.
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
            // Picks an end of the range that differs from the default: a switch with default 1 and
            // maximum 1 goes to 0, anything else to its maximum.
            if (d.presetLocked != 0)
                set (i, d.def == d.max ? d.min : d.max);
        }
    }
};
} // namespace

TEST_F (PresetFixture, FullAmountGivesTheTableAndNeverTouchesLockedRows)
{
    // 1.7 blends like 1 but is remembered as given; 7 is no preset and targets the defaults.
    const struct
    {
        int index;
        float amount;
        // Column of the reference table to compare with; it differs from index where the index
        // names no preset and the defaults in column 0 apply.
        int tableColumn;
    } cases[] = { { 0, 1.0f, 0 }, { 1, 1.0f, 1 }, { 2, 1.0f, 2 }, { 3, 1.0f, 3 }, { 4, 1.0f, 4 },
                  { 5, 1.0f, 5 }, { 3, 1.7f, 3 }, { 7, 1.0f, 0 }, { -1, 1.0f, 0 } };

    // Done before the recorder is attached, so these writes to locked rows are not counted as the
    // preset's.
    scrambleLockedRows();
    float lockedBefore[vqp2::kNumParams];
    for (int i = 0; i < vqp2::kNumParams; ++i)
        lockedBefore[i] = value (i);

    ChangeRecorder recorder;
    processor.addListener (&recorder);

    // The cases share one processor, so each preset starts from the values of the one before and
    // must still land exactly on its own column.
    for (const auto& c : cases)
    {
        processor.applyPreset (c.index, c.amount);
        // Index and amount are stored as passed, even 7 or 1.7; only the blend limits them.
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
    // The recorder is a local and dies before the processor, which would otherwise keep a dangling
    // listener.
    processor.removeListener (&recorder);

    // With nothing recorded the loop below would pass without checking anything.
    EXPECT_FALSE (recorder.changed.empty());
    for (int i : recorder.changed)
        EXPECT_EQ (vqp2::paramDef (i).presetLocked, 0) << vqp2::paramDef (i).id << " was reported changed";
}

TEST_F (PresetFixture, ZeroAmountIsNeutralWhateverThePreset)
{
    for (int index = 0; index < 6; ++index)
    {
        // The full preset goes in first, so the second call has to move the values back instead of
        // finding them neutral already.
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

// A float row becomes neutral + (target - neutral) * amount, then snaps to its step. Retune runs
// from 15 to 28 ms, so one half gives 15 + 13 * 0.5 = 21.5. Switches and lists cannot be blended
// and take the target from 0.5 upwards, the threshold included.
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
            // The index runs one step past each end of 0 to 5, so out-of-range presets are blended
            // as well.
            processor.applyPreset (index, amount);
            for (int i = 0; i < vqp2::kNumParams; ++i)
            {
                const auto& d = vqp2::paramDef (i);
                if (d.presetLocked != 0)
                    continue;
                const float target = targetOf (index, i);
                // Snapping moves a value by at most half a step, as 54.3 Hz landing on 54 with a
                // step of 1, so that much is allowed on top of the float tolerance.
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
    // Starts away from neutral, so the values can only be neutral afterwards if the second call
    // wrote them.
    processor.applyPreset (5, 1.0f);
    processor.applyPreset (5, std::numeric_limits<float>::quiet_NaN());

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        // Covers the locked rows too, for which this is the one check made here.
        ASSERT_FALSE (std::isnan (value (i))) << d.id;
        if (d.presetLocked == 0)
        {
            EXPECT_NEAR (value (i), d.neutral, tolerance (i)) << d.id;
        }
    }
    // Unlike 1.7, which is remembered as given, NaN is replaced before it is stored, while the
    // preset index is still taken over.
    EXPECT_EQ (processor.presetAmount.load(), 0.0f);
    EXPECT_EQ (processor.presetIndex.load(), 5);
}
