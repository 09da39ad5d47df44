/*
 * Runs a stereo echo over two rings that share one write counter. setParams turns raw parameter
 * values into settings; process then redesigns the feedback filters if needed, glides the read
 * position toward the wanted delay and, for each sample, reads both lines before writing input
 * plus filtered feedback. prepare has to come first, because process does nothing while the rings
 * are empty.
 */
#include "Delay.h"
#include "RingRead.h"

#include "../processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vqp2
{
double divisionQuarterNotes (int index) noexcept
{
    static constexpr double quarterNotes[kNumSyncDivisions] = {
        2.0,         // 1/2
        1.0,         // 1/4
        1.5,         // 1/4 dotted
        0.5,         // 1/8
        0.75,        // 1/8 dotted
        1.0 / 3.0,   // 1/8 triplet
        0.25,        // 1/16
        1.0 / 6.0,   // 1/16 triplet
    };
    return quarterNotes[std::clamp (index, 0, kNumSyncDivisions - 1)];
}
} // namespace vqp2

namespace vq
{
namespace
{
uint64_t ringLengthFor (double sampleRate) noexcept
{
    // At 48 kHz, 2.2 seconds is 105600 samples, rounded up to 131072, so the longest delay of 2000
    // ms fits. The minimum of 32 keeps the delay range used in process, 8 to mask - 8, from
    // turning inside out.
    return std::max<uint64_t> (nextPowerOfTwo (static_cast<uint64_t> (std::ceil (2.2 * sampleRate))), 32);
}

float guardLineInput (float x) noexcept
{
    // Keeps a fading echo from decaying into denormal numbers, which many processors handle
    // slowly.
    if (std::fabs (x) < 1e-20f)
        return 0.0f;
    return std::clamp (x, -8.0f, 8.0f);
}
} // namespace

void Delay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = ringLengthFor (sampleRate);
    ringLeft.assign (static_cast<size_t> (length), 0.0f);
    ringRight.assign (static_cast<size_t> (length), 0.0f);
    mask = length - 1;
    writePos = 0;
    // Negative means no delay has been set yet, so the first active block jumps to its target
    // instead of gliding there.
    smoothedDelay = -1.0;
    filtersDirty = true;
    for (int c = 0; c < 2; ++c)
    {
        tone[c].clearState();
        lowCut[c].clearState();
    }
}

float Delay::effectiveTimeMs (bool tempoSync, int divisionIndex, float freeTimeMs, double tempoBpm) noexcept
{
    double ms = freeTimeMs;
    // A dotted eighth at 120 BPM gives 500 * 0.75 = 375 ms; a half note at 20 BPM gives 6000 ms,
    // which the limit below cuts to 2000.
    if (tempoSync)
        ms = 60000.0 / std::clamp (tempoBpm, 20.0, 400.0) * vqp2::divisionQuarterNotes (divisionIndex);
    return static_cast<float> (std::min (2000.0, ms));
}

void Delay::setParams (const float* params, double tempoBpm) noexcept
{
    enabled = params[vqp2::kDlOn] > 0.5f;
    mix = params[vqp2::kDlMix] * 0.01f;
    timeMs = effectiveTimeMs (params[vqp2::kDlSync] > 0.5f,
                              static_cast<int> (std::clamp (params[vqp2::kDlDiv], -1.0f, 8.0f)),
                              params[vqp2::kDlTime],
                              tempoBpm);
    feedback = params[vqp2::kDlFb] * 0.01f;
    const float newTone = params[vqp2::kDlTone];
    const float newLowCut = params[vqp2::kDlHp];
    if (newTone != toneHz || newLowCut != lowCutHz)
        filtersDirty = true;
    toneHz = newTone;
    lowCutHz = newLowCut;
    pingPong = params[vqp2::kDlPing] > 0.5f;
}

void Delay::process (float* left, float* right, int numSamples) noexcept
{
    if (ringLeft.empty())
        return;

    if (! enabled || ! (mix > 0.0f))
    {
        // Silence keeps flowing in, so echoes older than the off time are gone on return.
        forEachRingRun (mask, writePos, numSamples, [this] (size_t cell, int, int run) {
            std::fill_n (ringLeft.data() + cell, run, 0.0f);
            std::fill_n (ringRight.data() + cell, run, 0.0f);
        });
        writePos += static_cast<uint64_t> (numSamples);
        return;
    }

    if (filtersDirty || toneHz != designedToneHz || lowCutHz != designedLowCutHz)
    {
        for (int c = 0; c < 2; ++c)
        {
            tone[c].setLowPass (sampleRate, toneHz);
            lowCut[c].setHighPass (sampleRate, lowCutHz);
        }
        designedToneHz = toneHz;
        designedLowCutHz = lowCutHz;
        filtersDirty = false;
    }

    // 350 ms at 48 kHz is 16800 samples. The bounds keep the read position behind the cell being
    // written and clear of the oldest samples, which are overwritten next.
    const double target = std::clamp (static_cast<double> (timeMs) * 0.001 * sampleRate,
                                      8.0, static_cast<double> (mask - 8));
    const float fb = std::min (0.95f, feedback);
    if (smoothedDelay < 0.0)
        smoothedDelay = target;

    for (int i = 0; i < numSamples; ++i)
    {
        const uint64_t p = writePos + static_cast<uint64_t> (i);
        // Covers 0.05 % of the remaining distance per sample, a time constant of about 2000
        // samples or 42 ms at 48 kHz. A changed time is heard as a short pitch bend rather than a
        // jump.
        smoothedDelay += (target - smoothedDelay) * 0.0005;
        const double q = static_cast<double> (p) - smoothedDelay;
        const float rawL = readInterpolated (ringLeft, q);
        const float rawR = readInterpolated (ringRight, q);
        const float wetL = lowCut[0].processFloat (tone[0].processFloat (rawL));
        const float wetR = lowCut[1].processFloat (tone[1].processFloat (rawR));

        const float l = left[i], r = right[i];
        float inL, inR;
        if (pingPong)
        {
            // The mono sum enters the left line only; each line feeds the other.
            inL = (l + r) * 0.5f + fb * wetR;
            // With no dry input here, the first echo on the right comes one delay after the first
            // on the left.
            inR = fb * wetL;
        }
        else
        {
            inL = l + fb * wetL;
            inR = r + fb * wetR;
        }
        const auto idx = static_cast<size_t> (p & mask);
        ringLeft[idx] = guardLineInput (inL);
        ringRight[idx] = guardLineInput (inR);

        left[i] = l + mix * rawL;
        right[i] = r + mix * rawR;
    }
    writePos += static_cast<uint64_t> (numSamples);
}
} // namespace vq
