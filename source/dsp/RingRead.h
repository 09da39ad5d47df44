#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vq
{
/** The smallest power of two that is at least `n` (1 for n <= 1): every delay
    line and analysis ring has such a length so it can be indexed with a mask. */
inline std::uint64_t nextPowerOfTwo (std::uint64_t n) noexcept
{
    std::uint64_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

/** Linear interpolation in a power-of-two ring at a fractional running position.

    `mask` is the ring length minus one; the position may be any real number
    (the running 64-bit counter minus a delay), negative included. The integer
    part is taken by truncation and corrected downwards, which avoids a library
    floor call in the hot loops of the modulated delays. */
inline float readRingLinear (const float* ring, std::uint64_t mask, double position) noexcept
{
    auto whole = static_cast<std::int64_t> (position);
    if (static_cast<double> (whole) > position)
        --whole;
    const auto i = static_cast<std::uint64_t> (whole);
    const auto f = static_cast<float> (position - static_cast<double> (whole));
    return (1.0f - f) * ring[i & mask] + f * ring[(i + 1) & mask];
}
/** Visits the cells that `count` consecutive running positions from `start`
    occupy in a power-of-two ring as contiguous runs: visit (cell, offset, run)
    covers cells [cell, cell + run) for positions start + offset onwards. Lets
    block-wise ring writes run as plain array loops instead of masking every
    index. */
template <typename Visit>
inline void forEachRingRun (std::uint64_t mask, std::uint64_t start, int count, Visit&& visit) noexcept
{
    for (int offset = 0; offset < count;)
    {
        const auto cell = (start + static_cast<std::uint64_t> (offset)) & mask;
        const auto run = static_cast<int> (std::min<std::uint64_t> (static_cast<std::uint64_t> (count - offset), mask + 1 - cell));
        visit (static_cast<std::size_t> (cell), offset, run);
        offset += run;
    }
}
} // namespace vq
