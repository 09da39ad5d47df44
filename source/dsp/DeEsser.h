#pragma once

#include "Biquad.h"

namespace vq
{
/** De-esser: a dynamic bell cut driven by a high-passed, stereo-linked peak detector.

    The cut bell sits a quarter above the side-chain frequency (Q 0.9) and is
    redesigned at most every 16 samples of a block, and only while cutting.
    The wanted cut is `amount` dB per dB over the threshold, capped at 15 dB.
    Once both the wanted and the last applied cut are at or below 0.05 dB the
    cut filters are skipped with their states frozen, so the output equals the
    input exactly. Disabled, or with amount 0, the stage touches nothing. */
class DeEsser
{
public:
    static constexpr float kMaxCutDb = 15.0f;

    /** Stores the rate, zeroes envelope, reduction and all filter states and
        puts the cut bells back to pass-through. */
    void prepare (double newSampleRate);

    /** Copies dsOn..dsAmt; a new frequency marks the side-chain for redesign. */
    void setParams (const float* params) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    bool enabled = true;
    float frequency = 7000.0f; // Hz
    float thresholdDb = -30.0f;
    float amount = 0.5f; // 0..1

    float envelope = 0.0f;          // linear peak envelope of the side-chain
    float reductionDb = 0.0f;       // smoothed wanted cut, >= 0
    float appliedReductionDb = 0.0f; // cut the bells were last designed for, >= 0
    bool sidechainDirty = true;

    Biquad sidechain[2];
    Biquad cut[2];

private:
    bool isCutting() const noexcept;
};
} // namespace vq
