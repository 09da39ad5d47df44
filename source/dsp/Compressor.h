#pragma once

namespace vq
{
/** Stereo-linked feed-forward compressor with a soft knee and parallel mix.

    The detector is the instantaneous stereo peak in dB; all smoothing happens
    on the gain in the dB domain (attack when more reduction is wanted, release
    otherwise, chosen per sample). `gainDb` is always <= 0. Disabled, the stage
    leaves audio and `gainDb` untouched and reports 0 on the meter. */
class Compressor
{
public:
    /** Stores the rate and resets the gain and the meter to 0 dB. */
    void prepare (double newSampleRate);

    /** Copies cpOn..cpMix (mix scaled to 0..1, the rest as they are). */
    void setParams (const float* params) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

    /** Static curve: the gain change in dB (<= 0) wanted for a level `overDb`
        above the threshold. Out-of-range ratio and knee act as 1 and 0. */
    float computeGainDb (float overDb) const noexcept;

    double sampleRate = 48000.0;
    bool enabled = true;
    float thresholdDb = -18.0f;
    float ratio = 3.0f;
    float attackMs = 8.0f;
    float releaseMs = 120.0f;
    float kneeDb = 6.0f;
    float makeupDb = 0.0f;
    float mix = 1.0f; // 0..1

    float gainDb = 0.0f;          // smoothed gain computer output, the state
    float gainReductionDb = 0.0f; // meter: gainDb after the last block, 0 while disabled
};
} // namespace vq
