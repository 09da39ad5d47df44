#pragma once

#include "../processor/ParamTable.h"
#include "Compressor.h"
#include "DeEsser.h"
#include "Delay.h"
#include "Doubler.h"
#include "Equalizer.h"
#include "Limiter.h"
#include "OneSidedInput.h"
#include "PitchCorrector.h"
#include "Reverb.h"
#include "Saturator.h"

#include <cstdint>
#include <vector>

namespace vq
{
/** The whole signal path: parameter glide, input gain, mid/side split around
    the pitch path, the effect chain, dry/wet mix, output gain and limiter.
    A voice on one channel only (the other silent) is taken as that channel
    on both before the split (OneSidedInput).

    Works in place on two channel buffers. The output is late by exactly
    `reportedLatency` samples whatever the switches are set to, and dry and wet
    are sample-aligned at the mix. Allocates only in prepare (and when a host
    block is longer than the prepared size). */
class Engine
{
public:
    /** Sizes every buffer and computes the latency; discards all signal state. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Discards all signal state (tails, rings, envelopes, the pitch path) as
        prepare does, keeping the rate, the buffers and the latency. Does not
        allocate, so a host may ask for it between blocks on the audio thread. */
    void reset() noexcept;

    /** Processes one block in place. `params` holds the 99 values in table order,
        in their own units; `tempoBpm` feeds the delay's tempo sync. */
    void process (float* left, float* right, int numSamples, const float* params, double tempoBpm) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getReportedLatency() const noexcept { return reportedLatency; }
    int getPitchLatency() const noexcept { return pitchLatency; }
    int getLimiterLookAhead() const noexcept { return limiter.lookAhead; }

    // Meters left by the last block.
    double detectedCents() const noexcept { return pitch.detectedCents; }
    double outputCents() const noexcept { return pitch.outputCents; }
    bool pitchVoiced() const noexcept { return pitch.pitchVoiced; }
    float gainReductionDb() const noexcept { return compressor.gainReductionDb; }

    /** The working (smoothed) parameter values, for tests and the render tool. */
    const float* workingParams() const noexcept { return params; }

    // The stages, in chain order; public so tests can reach each one.
    OneSidedInput oneSided;
    PitchCorrector pitch;
    Equalizer equalizer;
    DeEsser deEsser;
    Compressor compressor;
    Saturator saturator;
    Doubler doubler;
    Delay delay;
    Reverb reverb;
    Limiter limiter;

private:
    void intakeParams (const float* snapshot, int numSamples) noexcept;
    void resetFrame() noexcept;
    void prepareEffectStages();
    static void ensureSize (std::vector<float>& buffer, int numSamples);

    double sampleRate = 48000.0;
    int reportedLatency = 2064;
    int pitchLatency = 1969;

    float params[vqp2::kNumParams] {};
    bool smoothMask[vqp2::kNumParams] {};
    bool paramsPrimed = false;
    bool prevTuneOn = false;
    float prevInGain = 1.0f, prevOutGain = 1.0f;

    std::vector<float> midRing, sideRing;
    std::int64_t ringMask = 0;
    std::int64_t writeCounter = 0;

    std::vector<float> wetL, wetR, dryL, dryR;
};
} // namespace vq
