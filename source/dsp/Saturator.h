#pragma once

#include <cstdint>

namespace vq
{
/** Saturation: a 2x oversampled tanh waveshaper with its own dry/wet mix.

    Invariant: the output is always the input delayed by exactly kDelaySamples
    (24) samples plus, weighted by `fade`, the shaped-minus-dry difference. The
    half-band interpolator and decimator delay 12 input samples each, which the
    dry ring matches, so the crossfade never combs. Switching on, off or to zero
    drive fades over 256 samples; while fully faded out the oversampling rings
    are left untouched and resume from their old contents. */
class Saturator
{
public:
    static constexpr int kDelaySamples = 24;
    static constexpr int kNumTaps = 49;
    static constexpr int kFadeSamples = 256;

    Saturator() noexcept;

    /** Zeroes the rings, their positions and the fade; the taps do not depend on the rate. */
    void prepare (double sampleRate);

    /** Copies satOn, satDrive and satMix (the percentages scaled to 0..1). */
    void setParams (const float* params) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

    bool enabled = true;
    float drive = 0.0f; // 0..1
    float mix = 1.0f;   // 0..1
    float fade = 0.0f;  // 0 = dry only, 1 = processed only

    /** Half-band low-pass shared by both channels, both directions. */
    double taps[kNumTaps] {};

private:
    // Of the 49 half-band taps only the centre and the 24 odd-offset ones are
    // non-zero (the even offsets sit on zeros of the sinc; their computed values
    // are below 1e-16 of the centre and are left out). So the interpolator's
    // even branch is a pure 12-sample delay and the decimator reads the even
    // (shaped-ua) phase only at its centre. Work runs chunk by chunk over
    // linear histories that carry the last kHistory values of the previous chunk.
    static constexpr int kHistory = 24;
    static constexpr int kChunk = 64;
    static constexpr int kCentre = kNumTaps / 2;

    struct Channel
    {
        double input[kHistory + kChunk] {};   // processed input samples
        double shapedA[kHistory + kChunk] {}; // even (on-grid) phase after shaping
        double shapedB[kHistory + kChunk] {}; // odd (mid-point) phase after shaping
        float dry[kHistory + kChunk] {};      // every input sample, for the dry delay
    };

    void processChunk (Channel& ch, float* x, int n, int processed, const float* fades, double k, double norm) noexcept;

    Channel channels[2];
    double oddTaps[kHistory] {}; // taps[2j + 1]
};
} // namespace vq
