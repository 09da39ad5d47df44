/*
 * Validates the preset list, then its effect. The first test checks names, pair counts, and that
 * pairs hit distinct, unlocked rows with values in range and on a step. The second resolves every
 * preset but the first to full settings and compares them with targetOf.
 */
#include "processor/Presets.h"
#include "../PresetTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using presettable::kPresetNames;
using presettable::targetOf;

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
            // Fatal on failure, because paramDef is called with this row next.
            ASSERT_TRUE (row >= 0 && row < vqp2::kNumParams);
            const auto& d = vqp2::paramDef (row);
            EXPECT_TRUE (rows.insert (row).second) << list[k].name << " has two pairs for " << d.id;
            EXPECT_EQ (d.presetLocked, 0) << list[k].name << " touches locked " << d.id;
            EXPECT_TRUE (v >= d.min && v <= d.max) << list[k].name << " " << d.id;
            // Whole steps above the minimum: min 0, step 0.5 and value 1.5 give 3. The tolerance
            // absorbs float rounding.
            const float steps = (v - d.min) / d.step;
            EXPECT_NEAR (steps, std::round (steps), 1e-3f) << list[k].name << " " << d.id << " off its step";
        }
    }
}

TEST (PresetTable, EveryPresetAimsAtTheTablesValueOnEveryRow)
{
    // A row a preset lists aims at the listed value, every other unlocked row
    // at its default: both must match the transcription cell by cell.
    const auto& list = vqp2::presets();
    // Starts at 1: preset 0 lists no pairs and is not compared.
    for (size_t k = 1; k < list.size(); ++k)
    {
        for (int row = 0; row < vqp2::kNumParams; ++row)
        {
            const auto& d = vqp2::paramDef (row);
            if (d.presetLocked != 0)
                continue;
            float aim = d.def;
            for (const auto& [r, v] : list[k].values)
                if (r == row)
                    aim = v;
            // Exact float equality, with no tolerance.
            EXPECT_EQ (aim, targetOf (static_cast<int> (k), row)) << list[k].name << " " << d.id;
        }
    }
}
