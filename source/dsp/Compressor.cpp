#include "Compressor.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
void Compressor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    gainDb = 0.0f;
    gainReductionDb = 0.0f;
}

void Compressor::setParams (const float* params) noexcept
{
    using namespace vqp2;
    enabled = params[kCpOn] > 0.5f;
    thresholdDb = params[kCpThr];
    ratio = params[kCpRatio];
    attackMs = params[kCpAtk];
    releaseMs = params[kCpRel];
    kneeDb = params[kCpKnee];
    makeupDb = params[kCpMake];
    mix = params[kCpMix] * 0.01f;
}

float Compressor::computeGainDb (float overDb) const noexcept
{
    const float slope = 1.0f / std::max (1.0f, ratio) - 1.0f;
    const float knee = std::max (0.0f, kneeDb);
    if (2.0f * overDb < -knee)
        return 0.0f;
    if (std::abs (2.0f * overDb) <= knee)
    {
        const float x = overDb + 0.5f * knee;
        return slope * x * x / (2.0f * std::max (1e-6f, knee));
    }
    return slope * overDb;
}

void Compressor::process (float* left, float* right, int numSamples) noexcept
{
    if (! enabled)
    {
        gainReductionDb = 0.0f;
        return;
    }

    const float fs = static_cast<float> (sampleRate);
    const float attack = std::exp (-1.0f / (std::max (0.05f, attackMs) * 0.001f * fs));
    const float release = std::exp (-1.0f / (std::max (1.0f, releaseMs) * 0.001f * fs));
    const float makeup = std::pow (10.0f, makeupDb / 20.0f);
    const float dryWeight = 1.0f - mix;
    // At ratio 1 the curve is 0 dB for every level, so the level detector's
    // logarithm can be skipped; and a gain of exactly 0 dB needs no power.
    const bool flatCurve = ! (ratio > 1.0f);

    // Flat curve with the gain already at 0 dB: the gain stays there, so the
    // block is one constant gain (the same arithmetic as the loop below).
    if (flatCurve && gainDb == 0.0f)
    {
        const float wetGain = mix * makeup;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = dryWeight * left[i] + wetGain * left[i];
            right[i] = dryWeight * right[i] + wetGain * right[i];
        }
        gainReductionDb = 0.0f;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // max (1e-9, peak) in this order also maps a NaN peak to silence, so one
        // bad sample cannot poison the gain state.
        float target = 0.0f;
        if (! flatCurve)
        {
            const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
            const float levelDb = 20.0f * std::log10 (std::max (1e-9f, peak));
            target = computeGainDb (levelDb - thresholdDb);
        }

        const float c = gainDb > target ? attack : release;
        gainDb = c * gainDb + (1.0f - c) * target;
        if (std::abs (gainDb) < 1e-20f)
            gainDb = 0.0f;

        const float wetGain = mix * (gainDb == 0.0f ? 1.0f : std::pow (10.0f, gainDb / 20.0f)) * makeup;
        left[i] = dryWeight * left[i] + wetGain * left[i];
        right[i] = dryWeight * right[i] + wetGain * right[i];
    }
    gainReductionDb = gainDb;
}
} // namespace vq
