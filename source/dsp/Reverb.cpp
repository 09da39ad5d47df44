#include "Reverb.h"

#include "../processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
// Delay tunings in samples at 44.1 kHz.
constexpr int ct[Reverb::kNumCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allpassTunings[Reverb::kNumAllpasses] = { 556, 441, 341, 225 };
constexpr int diffuserTunings[Reverb::kNumDiffusers] = { 142, 107 };
constexpr int kStereoSpread = 23;

float flushTiny (float x) noexcept
{
    return std::fabs (x) < 1e-20f ? 0.0f : x;
}

size_t scaledLength (int tuning, double scale, int extra) noexcept
{
    const int length = static_cast<int> (tuning * scale) + extra;
    return static_cast<size_t> (length < 3 ? 2 : length);
}

void resetLine (std::vector<float>& buffer, size_t length)
{
    buffer.assign (length, 0.0f);
}
} // namespace

float Reverb::Comb::process (float x, float damp, float roomFeedback) noexcept
{
    const float out = buffer[index];
    filterStore = flushTiny (out * (1.0f - damp) + filterStore * damp);
    buffer[index] = flushTiny (x + filterStore * roomFeedback);
    if (++index >= buffer.size())
        index = 0;
    return out;
}

float Reverb::Allpass::process (float x) noexcept
{
    const float out = buffer[index];
    buffer[index] = flushTiny (x + out * 0.5f);
    if (++index >= buffer.size())
        index = 0;
    return out - x;
}

void Reverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double scale = sampleRate / 44100.0;
    const int spread = static_cast<int> (kStereoSpread * scale);

    for (int c = 0; c < 2; ++c)
    {
        const int extra = c == 0 ? 0 : spread;
        for (int i = 0; i < kNumCombs; ++i)
        {
            auto& comb = combs[c][i];
            resetLine (comb.buffer, scaledLength (ct[i], scale, extra));
            comb.index = 0;
            comb.filterStore = 0.0f;
        }
        for (int i = 0; i < kNumAllpasses; ++i)
        {
            resetLine (allpasses[c][i].buffer, scaledLength (allpassTunings[i], scale, extra));
            allpasses[c][i].index = 0;
        }
        lowCut[c].clearState();
        highCut[c].clearState();
    }
    for (int i = 0; i < kNumDiffusers; ++i)
    {
        resetLine (diffusers[i].buffer, scaledLength (diffuserTunings[i], scale, 0));
        diffusers[i].index = 0;
    }

    const auto wanted = static_cast<size_t> (std::ceil (0.25 * sampleRate));
    size_t length = 4;
    while (length < wanted)
        length <<= 1;
    preDelayRing.assign (length, 0.0f);
    mask = static_cast<uint64_t> (length - 1);
    writePos = 0;
    filtersDirty = true;
}

void Reverb::setParams (const float* params) noexcept
{
    enabled = params[vqp2::kRvOn] > 0.5f;
    mix = params[vqp2::kRvMix] * 0.01f;
    size = params[vqp2::kRvSize] * 0.01f;
    damping = params[vqp2::kRvDamp] * 0.01f;
    preDelayMs = params[vqp2::kRvPre];
    width = params[vqp2::kRvWidth] * 0.01f;
    const float newLow = params[vqp2::kRvLow];
    const float newHigh = params[vqp2::kRvHigh];
    if (newLow != lowCutHz || newHigh != highCutHz)
        filtersDirty = true;
    lowCutHz = newLow;
    highCutHz = newHigh;
}

void Reverb::process (float* left, float* right, int numSamples) noexcept
{
    if (preDelayRing.empty())
        return;

    if (! enabled || ! (mix > 0.0f))
    {
        // The tail freezes; only the pre-delay keeps moving, filled with silence.
        for (int i = 0; i < numSamples; ++i)
            preDelayRing[static_cast<size_t> (writePos++ & mask)] = 0.0f;
        return;
    }

    if (filtersDirty || lowCutHz != designedLowCutHz || highCutHz != designedHighCutHz)
    {
        for (int c = 0; c < 2; ++c)
        {
            lowCut[c].setHighPass (sampleRate, lowCutHz);
            highCut[c].setLowPass (sampleRate, highCutHz);
        }
        designedLowCutHz = lowCutHz;
        designedHighCutHz = highCutHz;
        filtersDirty = false;
    }

    const float roomFeedback = 0.28f * std::clamp (size, 0.0f, 1.0f) + 0.7f;
    const float damp = 0.85f * std::clamp (damping, 0.0f, 1.0f) + 0.05f;
    const long preRounded = std::max (0L, std::lround (preDelayMs * 0.001 * sampleRate));
    const uint64_t preSamples = std::min (static_cast<uint64_t> (preRounded), mask - 2);
    const float wet1 = 0.5f * width + 0.5f;
    const float wet2 = 0.5f * (1.0f - width);
    const float gain = 3.0f * mix;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        // Written before it is read, so a pre-delay of 0 passes the input at once.
        preDelayRing[static_cast<size_t> (writePos & mask)] = (l + r) * 0.015f;
        float x = preDelayRing[static_cast<size_t> ((writePos - preSamples) & mask)];
        for (auto& diffuser : diffusers)
            x = diffuser.process (x);

        float y[2];
        for (int c = 0; c < 2; ++c)
        {
            float sum = 0.0f;
            for (auto& comb : combs[c])
                sum += comb.process (x, damp, roomFeedback);
            for (auto& allpass : allpasses[c])
                sum = allpass.process (sum);
            y[c] = highCut[c].processFloat (lowCut[c].processFloat (sum));
        }

        left[i] = l + gain * (wet1 * y[0] + wet2 * y[1]);
        right[i] = r + gain * (wet1 * y[1] + wet2 * y[0]);
        ++writePos;
    }
}
} // namespace vq
