#pragma once

#include <cstdint>

/** The editor's colours, 0xAARRGGBB. Every drawing routine takes its colours
    from here or writes them out in the same form next to the geometry. */
namespace ui
{
inline constexpr std::uint32_t kBg = 0xFF050202;
inline constexpr std::uint32_t kPanel = 0xFF150808;
inline constexpr std::uint32_t kGold = 0xFFFF5A4E;
inline constexpr std::uint32_t kGold2 = 0xFFA8201A;
inline constexpr std::uint32_t kText = 0xFFF2DCD6;
inline constexpr std::uint32_t kDim = 0xFFA58078;
inline constexpr std::uint32_t kCyan = 0xFFFF8F80;
inline constexpr std::uint32_t kMagenta = 0xFFFF2A1A;

/** `argb` with its alpha byte replaced by `alpha`. */
constexpr std::uint32_t withAlpha (std::uint32_t argb, std::uint32_t alpha) noexcept
{
    return (argb & 0x00FFFFFFu) | (alpha << 24);
}
} // namespace ui
