#pragma once

/** What each doubler mode sets: the mode list of the artwork view writes these
    five doubler parameters together with the mode itself. Rows follow the
    choice list of "dblMode". */
namespace vqp2
{
struct DoublerMacro
{
    float voices;
    float delayMs;
    float detuneCents;
    float widthPercent;
    float octavePercent;
};

constexpr int kNumDoublerModes = 5;

/** The settings of mode `mode`, clamped to 0..4. */
const DoublerMacro& doublerMacro (int mode) noexcept;
} // namespace vqp2
