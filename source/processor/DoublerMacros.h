#pragma once

namespace juce
{
class AudioProcessorValueTreeState;
}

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

/** Selects doubler mode `mode` the way the mode list does: sets "dblMode" and
    the five settings of its macro, and raises the doubler amount to 35 % when
    it is below 1 %, so that choosing a mode with the doubler off is heard.
    Every value goes through setValueNotifyingHost, as a user's change would. */
void applyDoublerMode (juce::AudioProcessorValueTreeState& state, int mode);
} // namespace vqp2
