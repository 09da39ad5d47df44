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
    // Power-of-two rings, each long enough for its filter's span: 25 input
    // samples for the interpolator, 49 doubled-rate samples for the decimator,
    // 25 samples for the dry delay.
    static constexpr int kHistoryMask = 31;
    static constexpr int kUpsampledMask = 63;
    static constexpr int kDryMask = 31;

    struct Channel
    {
        double history[kHistoryMask + 1] {};
        double upsampled[kUpsampledMask + 1] {};
        float dryRing[kDryMask + 1] {};
        std::uint64_t historyPos = 0, upsampledPos = 0, dryPos = 0;
    };

    float processSample (Channel& ch, float x, bool active, double k, double norm) noexcept;
    double decimate (const Channel& ch) const noexcept;

    Channel channels[2];
};
} // namespace vq
