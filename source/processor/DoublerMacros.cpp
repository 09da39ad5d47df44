/*
 * Keeps one fixed row of settings per doubler mode and writes a chosen row into the parameter
 * state. applyDoublerMode takes its row from doublerMacro, then sets the mode, the five settings
 * and, if needed, the amount.
 */
#include "DoublerMacros.h"

#include "ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
    // Mode -1 reads row 0 and mode 9 reads row 4.
    const int i = mode < 0 ? 0 : (mode >= kNumDoublerModes ? kNumDoublerModes - 1 : mode);
    return kMacros[i];
}

void applyDoublerMode (juce::AudioProcessorValueTreeState& state, int mode)
{
    const auto set = [&state] (int index, float value)
    {
        // The host call expects a normalised 0..1 value, hence the conversion.
        if (auto* p = state.getParameter (paramDef (index).id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    const auto& macro = doublerMacro (mode);
    set (kDblMode, static_cast<float> (mode));
    set (kDblVoices, macro.voices);
    set (kDblDelay, macro.delayMs);
    set (kDblDetune, macro.detuneCents);
    set (kDblWidth, macro.widthPercent);
    set (kDblOct, macro.octavePercent);

    // The raw value is in percent, so 1.0f means 1 %.
    if (auto* amount = state.getRawParameterValue (paramDef (kDbl).id); amount != nullptr && amount->load() < 1.0f)
        set (kDbl, 35.0f);
}
} // namespace vqp2
