#pragma once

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
} // namespace vq
