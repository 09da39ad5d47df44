#pragma once

#include <array>

namespace vq
{
/** One scale: its degrees in cents above the key (entries past `count` are 0). */
struct ScaleDef
{
    const char* name;
    int count;
    double degrees[12];
};

constexpr int kNumScales = 26;
constexpr int kCustomScale = 25; // "Custom (Note Map)": the note switches pick absolute notes

/** The 26 scales in the order of the `scale` parameter's list. */
const std::array<ScaleDef, kNumScales>& scaleTable() noexcept;
} // namespace vq
