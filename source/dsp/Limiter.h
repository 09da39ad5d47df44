#pragma once

#include <cstdint>
#include <vector>

namespace vq
{
/** Stereo-linked look-ahead peak limiter, the last stage of the engine.

    A sliding minimum over the last `lookAhead` wanted gains (monotonic queue,
    amortised O(1)) is released over 80 ms and box-averaged over the same
    length, so the gain ramp reaches the needed value exactly when the peak
    leaves the delay; a final clamp to the ceiling catches what the ramp misses.
    The audio is always delayed by lookAhead - 1 samples, also when disabled
    (disabled: no clamp, wanted gain 1, the gain recovers with the release).
    All rings are power-of-two long and indexed by masked 64-bit counters. */
class Limiter
{
public:
    /** Sets lookAhead = max (3, round (1.5 ms)), sizes and resets every ring. */
    void prepare (double newSampleRate);

    /** Copies limOn and limCeil. */
    void setParams (const float* params) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

    static int lookAheadFor (double sampleRate) noexcept;

    bool enabled = true;
    float ceilingDb = -0.3f;
    double sampleRate = 48000.0;
    int lookAhead = 72; // window length N; the audio leaves N - 1 samples late

    double gain = 1.0; // smoothed limiter gain before the box average

private:
    bool atRest() const noexcept;
    void processAtRest (float* left, float* right, int numSamples, float ceiling) noexcept;

    std::vector<float> delayLeft, delayRight;
    std::vector<float> gainRing;
    double gainSum = 0.0;
    std::uint64_t ringMask = 0;

    std::vector<float> minValues;
    std::vector<std::int64_t> minStamps;
    std::uint64_t queueMask = 0;
    std::uint64_t head = 0, tail = 0;

    std::int64_t sampleCounter = 0;
    std::int64_t unityRun = 0; // how many of the newest smoothed gains are exactly 1
};
} // namespace vq
