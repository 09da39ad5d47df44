#pragma once

#include "Biquad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq
{
/** Stereo reverberation of the mono sum, added on top of the dry signal.

    Pre-delay, two mono allpass diffusers, then per channel eight parallel damped
    feedback combs and four series allpasses (the right channel's delays longer by
    a fixed spread), then a low cut and a high cut. All lengths are the 44.1 kHz
    tunings scaled to the sample rate in prepare. While off (or at mix 0) nothing
    is added, the pre-delay ring fills with silence and the combs, allpasses and
    filters keep their contents, so the tail resumes from where it froze. The comb
    feedback stays below 1 for every setting, so the tail always decays. */
class Reverb
{
public:
    /** Feedback comb with a one-pole low-pass (damping) in its loop. */
    struct Comb
    {
        std::vector<float> buffer;
        std::size_t index = 0;
        float filterStore = 0.0f;
    };

    /** Schroeder allpass with a fixed feedback of 0.5. */
    struct Allpass
    {
        std::vector<float> buffer;
        std::size_t index = 0;

        /** n samples at once (in may equal out); n must not pass the end of the line. */
        void processSegment (const float* in, float* out, int n) noexcept;
    };

    static constexpr int kNumCombs = 8;
    static constexpr int kNumAllpasses = 4;
    static constexpr int kNumDiffusers = 2;

    void prepare (double sampleRate);
    void setParams (const float* params) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;

    int combLength (int channel, int i) const noexcept { return static_cast<int> (combs[channel][i].buffer.size()); }
    int allpassLength (int channel, int i) const noexcept { return static_cast<int> (allpasses[channel][i].buffer.size()); }
    int diffuserLength (int i) const noexcept { return static_cast<int> (diffusers[i].buffer.size()); }
    int preDelayRingLength() const noexcept { return static_cast<int> (preDelayRing.size()); }

    // Settings, copied in once per block.
    bool enabled = true;
    float size = 0.55f;         // 0..1
    float damping = 0.5f;       // 0..1
    float preDelayMs = 20.0f;
    float width = 1.0f;         // 0..1
    float lowCutHz = 200.0f;
    float highCutHz = 10000.0f;
    float mix = 0.0f;           // 0..1

private:
    double sampleRate = 48000.0;
    Comb combs[2][kNumCombs];
    Allpass allpasses[2][kNumAllpasses];
    Allpass diffusers[kNumDiffusers];
    std::vector<float> preDelayRing;
    uint64_t mask = 0;
    uint64_t writePos = 0;
    bool filtersDirty = true;
    // The settings the cut filters were last designed for, so that writing
    // lowCutHz/highCutHz directly also triggers a redesign.
    float designedLowCutHz = 0.0f, designedHighCutHz = 0.0f;
    Biquad lowCut[2], highCut[2];
};
} // namespace vq
