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
    equalizer.prepare (sampleRate);
    deEsser.prepare (sampleRate);
    compressor.prepare (sampleRate);
    saturator.prepare (sampleRate);
    doubler.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);
    limiter.prepare (sampleRate);

    pitchLatency = pitch.latency();
    reportedLatency = pitchLatency + limiter.lookAhead + 23;

    for (int i = 0; i < vqp2::kNumParams; ++i)
        smoothMask[i] = isGliding (vqp2::paramDef (i));
    paramsPrimed = false;

    const auto ringLength = static_cast<std::int64_t> (nextPowerOfTwo (static_cast<std::uint64_t> (pitchLatency + limiter.lookAhead + 31)));
    midRing.assign (static_cast<size_t> (ringLength), 0.0f);
    sideRing.assign (static_cast<size_t> (ringLength), 0.0f);
    ringMask = ringLength - 1;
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

    // Head: input gain ramp, mid/side, latency rings, dry tap, pitch path.
    const float inStep = (gIn - prevInGain) / static_cast<float> (std::max (numSamples, 1));
    float g = prevInGain;
    const std::int64_t dryOffset = pitchLatency + kSaturatorDelay;
    for (int i = 0; i < numSamples; ++i)
    {
        g += inStep;
        const float l = finiteOrZero (left[i]) * g;
        const float r = finiteOrZero (right[i]) * g;
        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * 0.5f;

        midRing[static_cast<size_t> (writeCounter & ringMask)] = mid;
        sideRing[static_cast<size_t> (writeCounter & ringMask)] = side;
        const auto delayed = static_cast<size_t> ((writeCounter - pitchLatency) & ringMask);
        const auto dryIndex = static_cast<size_t> ((writeCounter - dryOffset) & ringMask);
        const float midDel = midRing[delayed];
        const float sideDel = sideRing[delayed];
        const float midDry = midRing[dryIndex];
        const float sideDry = sideRing[dryIndex];
        ++writeCounter;

        const float midWet = tuneOn ? pitch.processSample (mid) : midDel;
        wetL[static_cast<size_t> (i)] = midWet + sideDel;
        wetR[static_cast<size_t> (i)] = midWet - sideDel;
        dryL[static_cast<size_t> (i)] = midDry + sideDry;
        dryR[static_cast<size_t> (i)] = midDry - sideDry;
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
