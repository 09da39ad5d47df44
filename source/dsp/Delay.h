#pragma once

#include "RingRead.h"

#include "Biquad.h"

#include <cstdint>
#include <vector>

namespace vqp2
{
constexpr int kNumSyncDivisions = 8;

/** Length of each "Sync Division" choice in quarter notes ("1/2", "1/4",
    "1/4 dotted", "1/8", "1/8 dotted", "1/8 triplet", "1/16", "1/16 triplet").
    Indices outside the list are held at its ends. */
double divisionQuarterNotes (int index) noexcept;
} // namespace vqp2

namespace vq
{
/** Stereo echo with a filtered feedback path, tempo sync, time glide and ping-pong.

    The first echo is an unfiltered copy; each repeat passes the tone low-pass and
    the low-cut high-pass once more. Every value written into a line is clamped to
    +-8 and the feedback is capped at 0.95, so the lines cannot run away. While off
    (or at mix 0) the lines are fed silence and nothing is added to the signal; the
    glided read position stays where it was. Lines are power-of-two rings indexed
    by a running counter. */
class Delay
{
public:
    void prepare (double sampleRate);
    void setParams (const float* params, double tempoBpm) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;

    /** Effective delay time in ms for the given settings: synced to the tempo
        (clamped to 20..400 BPM) or free, capped at 2000 ms. */
    static float effectiveTimeMs (bool tempoSync, int divisionIndex, float freeTimeMs, double tempoBpm) noexcept;

    // Settings, copied in once per block.
    bool enabled = true;
    float timeMs = 350.0f;      // at most 2000
    float feedback = 0.3f;      // 0..0.95
    float toneHz = 5000.0f;
    float lowCutHz = 150.0f;
    float mix = 0.0f;           // 0..1
    bool pingPong = true;

private:
    /** Linear interpolation at `position` (samples on the running counter). */
    float readInterpolated (const std::vector<float>& ring, double position) const noexcept
    {
        return readRingLinear (ring.data(), mask, position);
    }

    double sampleRate = 48000.0;
    std::vector<float> ringLeft, ringRight;
    uint64_t mask = 0;
    uint64_t writePos = 0;
    double smoothedDelay = -1.0;   // samples; negative until the first active block
    bool filtersDirty = true;
    // The settings the feedback filters were last designed for, so that tests
    // (or anyone) writing toneHz/lowCutHz directly also get a redesign.
    float designedToneHz = 0.0f, designedLowCutHz = 0.0f;
    Biquad tone[2], lowCut[2];
};
} // namespace vq
