#pragma once

#include <utility>
#include <vector>

/** Factory presets. A preset is not a snapshot: it names a target value for
    some rows of the parameter table, every other unlocked row targets its
    default, and the processor blends from each row's neutral value toward the
    target by the preset amount. Free of JUCE so engine-side tests and
    benchmarks can use it. */
namespace vqp2
{
struct PresetDef
{
    const char* name;
    /** (row index in the parameter table, value in the row's own unit);
        at most one pair per row, never a presetLocked row. */
    std::vector<std::pair<int, float>> values;
};

/** The six factory presets in selector order; built once on first use and
    constant afterwards, so any thread may call it. */
const std::vector<PresetDef>& presets();
} // namespace vqp2
