#include "Engine.h"
#include "RingRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vq
{
namespace
{
constexpr int kSaturatorDelay = 24;
constexpr int kHeadChunk = 256;

bool isGliding (const vqp2::ParamDef& def) noexcept
{
    return def.type == vqp2::kFloat
        && std::strcmp (def.group, "AUTO-TUNE") != 0
        && std::strcmp (def.group, "NOTE MAP") != 0;
}

float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

// A host may send NaN or Inf; one such sample would poison every filter, ring
// and envelope for good, so it is replaced by silence before anything sees it.
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

void Engine::prepare (double newSampleRate, int maxBlockSize)
{
    const auto capacity = static_cast<size_t> (std::max (64, maxBlockSize));
    for (auto* buffer : { &wetL, &wetR, &dryL, &dryR })
    {
        buffer->clear();
        buffer->reserve (capacity);
    }

    sampleRate = newSampleRate;

    pitch.prepare (sampleRate);
    oneSided.prepare (sampleRate);
    prepareEffectStages();

    pitchLatency = pitch.latency();
    reportedLatency = pitchLatency + limiter.lookAhead + 23;

    for (int i = 0; i < vqp2::kNumParams; ++i)
        smoothMask[i] = isGliding (vqp2::paramDef (i));

    const auto ringLength = static_cast<std::int64_t> (nextPowerOfTwo (static_cast<std::uint64_t> (pitchLatency + limiter.lookAhead + 31)));
    midRing.assign (static_cast<size_t> (ringLength), 0.0f);
    sideRing.assign (static_cast<size_t> (ringLength), 0.0f);
    ringMask = ringLength - 1;
    resetFrame();
}

void Engine::prepareEffectStages()
{
    equalizer.prepare (sampleRate);
    deEsser.prepare (sampleRate);
    compressor.prepare (sampleRate);
    saturator.prepare (sampleRate);
    doubler.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);
    limiter.prepare (sampleRate);
}

void Engine::reset() noexcept
{
    // The effect stages' prepare at the rate they already run at reassigns
    // buffers of the same lengths, which reuses their storage: no allocation.
    // The pitch path has its own reset (its prepare also designs filters).
    pitch.reset();
    oneSided.reset();
    prepareEffectStages();

    std::fill (midRing.begin(), midRing.end(), 0.0f);
    std::fill (sideRing.begin(), sideRing.end(), 0.0f);
    resetFrame();
}

void Engine::resetFrame() noexcept
{
    paramsPrimed = false;
    writeCounter = 0;
    prevInGain = 1.0f;
    prevOutGain = 1.0f;
    prevTuneOn = false;
}

void Engine::intakeParams (const float* snapshot, int numSamples) noexcept
{
    if (! paramsPrimed)
    {
        std::copy (snapshot, snapshot + vqp2::kNumParams, params);
        paramsPrimed = true;
    }

    // One-pole glide with a 25 ms time constant, stepped once per block.
    const float k = 1.0f - std::exp (-static_cast<float> (numSamples) / static_cast<float> (0.025 * sampleRate));
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        if (smoothMask[i])
            params[i] += (snapshot[i] - params[i]) * k;
        else
            params[i] = snapshot[i];
    }
}

void Engine::ensureSize (std::vector<float>& buffer, int numSamples)
{
    // Allocates only when the host exceeds the block size it prepared us for.
    buffer.resize (static_cast<size_t> (numSamples));
}

void Engine::process (float* left, float* right, int numSamples, const float* snapshot, double tempoBpm) noexcept
{
    using namespace vqp2;
    if (numSamples <= 0)
        return;

    intakeParams (snapshot, numSamples);

    const float gIn = dbToGain (params[kInGain]);
    const float gOut = dbToGain (params[kOutGain]);
    const float m = params[kMix] / 100.0f;
    const bool tuneOn = params[kTuneOn] > 0.5f;

    pitch.setParams (params);
    if (tuneOn && ! prevTuneOn)
        pitch.reset();
    prevTuneOn = tuneOn;

    equalizer.setParams (params);
    deEsser.setParams (params);
    compressor.setParams (params);
    saturator.setParams (params);
    doubler.setParams (params);
    delay.setParams (params, tempoBpm);
    reverb.setParams (params);
    limiter.setParams (params);

    for (auto* buffer : { &wetL, &wetR, &dryL, &dryR })
        ensureSize (*buffer, numSamples);

    // Head: input gain ramp, a one-sided input spread over both channels,
    // mid/side, latency rings, dry tap, pitch path.
    // Chunked so that the rings can be written and read as plain runs: a
    // chunk's writes never reach a cell that the chunk still has to read.
    const float inStep = (gIn - prevInGain) / static_cast<float> (std::max (numSamples, 1));
    float g = prevInGain;
    const std::int64_t dryOffset = pitchLatency + kSaturatorDelay;
    const int longestChunk = static_cast<int> (std::min<std::int64_t> (kHeadChunk, ringMask + 1 - dryOffset));
    for (int start = 0; start < numSamples;)
    {
        const int count = std::min (longestChunk, numSamples - start);
        float mid[kHeadChunk], side[kHeadChunk];
        for (int i = 0; i < count; ++i)
        {
            g += inStep;
            mid[i] = finiteOrZero (left[start + i]) * g;
            side[i] = finiteOrZero (right[start + i]) * g;
        }
        oneSided.process (mid, side, count); // still left and right here
        for (int i = 0; i < count; ++i)
        {
            const float l = mid[i], r = side[i];
            mid[i] = (l + r) * 0.5f;
            side[i] = (l - r) * 0.5f;
        }

        const auto now = static_cast<std::uint64_t> (writeCounter);
        const auto mask = static_cast<std::uint64_t> (ringMask);
        forEachRingRun (mask, now, count, [&] (size_t cell, int offset, int run) {
            std::copy_n (mid + offset, run, midRing.data() + cell);
            std::copy_n (side + offset, run, sideRing.data() + cell);
        });
        float* wl = wetL.data() + start;
        float* wr = wetR.data() + start;
        float* dl = dryL.data() + start;
        float* dr = dryR.data() + start;
        // The pitch path's latency: the delayed mid feeds the wet side when
        // tuning is off, the delayed side always does.
        forEachRingRun (mask, now - static_cast<std::uint64_t> (pitchLatency), count, [&] (size_t cell, int offset, int run) {
            std::copy_n (midRing.data() + cell, run, wl + offset);
            std::copy_n (sideRing.data() + cell, run, wr + offset);
        });
        forEachRingRun (mask, now - static_cast<std::uint64_t> (dryOffset), count, [&] (size_t cell, int offset, int run) {
            const float* midDry = midRing.data() + cell;
            const float* sideDry = sideRing.data() + cell;
            for (int i = 0; i < run; ++i)
            {
                dl[offset + i] = midDry[i] + sideDry[i];
                dr[offset + i] = midDry[i] - sideDry[i];
            }
        });
        writeCounter += count;

        if (tuneOn)
            for (int i = 0; i < count; ++i)
                wl[i] = pitch.processSample (mid[i]);
        for (int i = 0; i < count; ++i)
        {
            const float midWet = wl[i], sideDel = wr[i];
            wl[i] = midWet + sideDel;
            wr[i] = midWet - sideDel;
        }
        start += count;
    }
    prevInGain = gIn;

    float* wl = wetL.data();
    float* wr = wetR.data();
    equalizer.process (wl, wr, numSamples);
    deEsser.process (wl, wr, numSamples);
    compressor.process (wl, wr, numSamples);
    saturator.process (wl, wr, numSamples);
    doubler.process (wl, wr, numSamples);
    delay.process (wl, wr, numSamples);
    reverb.process (wl, wr, numSamples);

    // Dry/wet mix and output gain ramp.
    const float outStep = (gOut - prevOutGain) / static_cast<float> (std::max (numSamples, 1));
    float go = prevOutGain;
    for (int i = 0; i < numSamples; ++i)
    {
        go += outStep;
        const auto s = static_cast<size_t> (i);
        left[i] = (wetL[s] * m + dryL[s] * (1.0f - m)) * go;
        right[i] = (wetR[s] * m + dryR[s] * (1.0f - m)) * go;
    }
    prevOutGain = gOut;

    limiter.process (left, right, numSamples);
}
} // namespace vq
