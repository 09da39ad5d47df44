#pragma once

#include <cstdint>

namespace vq
{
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
