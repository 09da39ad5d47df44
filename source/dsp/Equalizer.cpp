#include "Equalizer.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cstring>

namespace vq
{
namespace
{
// Cut switches sit just inside the parameter end stops (20 Hz and 20 kHz), so a
// cut parked at its end stop costs nothing and colours nothing.
constexpr float kLowCutOffBelowHz = 20.5f;
constexpr float kHighCutOffAboveHz = 19990.0f;
constexpr float kMinBellQ = 0.1f;
} // namespace

void Equalizer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& channel : sections)
        for (auto& section : channel)
            section.clearState();
    dirty = true;
    designedRate = 0.0;
}

bool Equalizer::settingsChanged (int s, float a, float b, float c) noexcept
{
    const float settings[3] { a, b, c };
    if (designValid[s] && std::memcmp (designedFrom[s], settings, sizeof (settings)) == 0)
        return false;
    std::memcpy (designedFrom[s], settings, sizeof (settings));
    designValid[s] = true;
    return true;
}

void Equalizer::setParams (const float* params) noexcept
{
    using namespace vqp2;
    enabled = params[kEqOn] > 0.5f;
    lowCutHz = params[kHpFreq];
    lowShelfHz = params[kLsFreq];
    lowShelfDb = params[kLsGain];
    const int bellRows[3] = { kB1f, kB2f, kB3f };
    for (int k = 0; k < 3; ++k)
    {
        bellHz[k] = params[bellRows[k]];
        bellDb[k] = params[bellRows[k] + 1];
        bellQ[k] = params[bellRows[k] + 2];
    }
    highShelfHz = params[kHsFreq];
    highShelfDb = params[kHsGain];
    highCutHz = params[kLpFreq];
    dirty = true;
}

void Equalizer::redesign() noexcept
{
    lowCutActive = lowCutHz > kLowCutOffBelowHz;
    highCutActive = highCutHz < kHighCutOffAboveHz;

    if (designedRate != sampleRate)
    {
        std::fill (std::begin (designValid), std::end (designValid), false);
        designedRate = sampleRate;
    }
    if (settingsChanged (kLowCut, lowCutHz))
        sections[0][kLowCut].setHighPass (sampleRate, lowCutHz);
    if (settingsChanged (kLowShelf, lowShelfHz, lowShelfDb))
        sections[0][kLowShelf].setLowShelf (sampleRate, lowShelfHz, lowShelfDb);
    for (int k = 0; k < 3; ++k)
        if (settingsChanged (kBell1 + k, bellHz[k], bellDb[k], bellQ[k]))
            sections[0][kBell1 + k].setPeaking (sampleRate, bellHz[k], bellDb[k], std::max (kMinBellQ, bellQ[k]));
    if (settingsChanged (kHighShelf, highShelfHz, highShelfDb))
        sections[0][kHighShelf].setHighShelf (sampleRate, highShelfHz, highShelfDb);
    if (settingsChanged (kHighCut, highCutHz))
        sections[0][kHighCut].setLowPass (sampleRate, highCutHz);

    // The right channel takes the same coefficients but keeps its own state.
    for (int s = 0; s < kNumSections; ++s)
    {
        const Biquad& src = sections[0][s];
        Biquad& dst = sections[1][s];
        dst.b0 = src.b0;
        dst.b1 = src.b1;
        dst.b2 = src.b2;
        dst.a1 = src.a1;
        dst.a2 = src.a2;
    }
    dirty = false;
}

void Equalizer::process (float* left, float* right, int numSamples) noexcept
{
    if (! enabled)
        return;

    if (dirty)
        redesign();

    bool run[kNumSections];
    run[kLowCut] = lowCutActive;
    run[kLowShelf] = lowShelfDb != 0.0f;
    for (int k = 0; k < 3; ++k)
        run[kBell1 + k] = bellDb[k] != 0.0f;
    run[kHighShelf] = highShelfDb != 0.0f;
    run[kHighCut] = highCutActive;

    for (int s = 0; s < kNumSections; ++s)
    {
        if (! run[s])
            continue;
        // Section by section over the block: each section's output is rounded
        // to single precision before the next, as it would be sample by sample.
        // Both channels go through the same loop so their two recursions overlap.
        Biquad& sectionL = sections[0][s];
        Biquad& sectionR = sections[1][s];
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = sectionL.processFloat (left[i]);
            right[i] = sectionR.processFloat (right[i]);
        }
    }
}
} // namespace vq
