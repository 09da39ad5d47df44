#include "DoublerMacros.h"

namespace vqp2
{
namespace
{
constexpr DoublerMacro kMacros[kNumDoublerModes] = {
    { 2.0f, 12.0f, 6.0f, 60.0f, 0.0f },   // Double Tight
    { 2.0f, 22.0f, 10.0f, 100.0f, 0.0f }, // Double Wide
    { 3.0f, 26.0f, 12.0f, 100.0f, 0.0f }, // Stack 3
    { 1.0f, 18.0f, 0.0f, 100.0f, 0.0f },  // Haas Delay
    { 2.0f, 14.0f, 6.0f, 80.0f, 60.0f },  // Octave Up
};
} // namespace

const DoublerMacro& doublerMacro (int mode) noexcept
{
    const int i = mode < 0 ? 0 : (mode >= kNumDoublerModes ? kNumDoublerModes - 1 : mode);
    return kMacros[i];
}
} // namespace vqp2
