#pragma once

#include "RingRead.h"

#include <cstdint>
#include <vector>

namespace vq
{
/** Adds up to four delayed, slowly modulated and darkened copies of the mono sum,
    panned across the stereo field, plus an optional octave-up voice made by a
    two-tap delay-line shifter.

    The dry signal is never touched: the doubler only adds, and with `amount` at 0
    the output is the input bit for bit. The mono history ring is written on every
    sample, active or not, so switching on finds a current history; the octave ring
    is written only while the octave voice is in use. Both rings have a power-of-two
    length of at least a quarter second and are indexed by a running counter. */
class Doubler
{
public:
    void prepare (double sampleRate);
    void setParams (const float* params) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;

    // Settings, copied in once per block.
    float amount = 0.0f;        // 0..1
    int voices = 2;             // clamped to 1..4 when used
    float delayMs = 22.0f;
    float detuneCents = 10.0f;
    float width = 1.0f;         // 0..1
    float toneHz = 9000.0f;
    float octaveMix = 0.0f;     // 0..1

    static constexpr int kMaxVoices = 4;

private:
    /** Linear interpolation at `position` (samples on the running counter). */
    float readInterpolated (const std::vector<float>& ring, double position) const noexcept
    {
        return readRingLinear (ring.data(), mask, position);
    }
    void resetVoiceState() noexcept;

    double sampleRate = 48000.0;
    std::vector<float> monoRing, octaveRing;
    uint64_t mask = 0;
    uint64_t writePos = 0;
    double octavePhase = 0.0;
    double lfoPhase[kMaxVoices] {};
    // Phase of the faster, second modulation partial. It runs 2.7 times as fast
    // as lfoPhase and wraps on its own, so the delay never jumps when lfoPhase wraps.
    double lfoPhase2[kMaxVoices] {};
    float toneState[kMaxVoices] {};
    // Sines and cosines of lfoPhase, lfoPhase2 and the octave window, advanced
    // by rotation between anchor positions (see process).
    double sin1[kMaxVoices] {}, cos1[kMaxVoices] {}, sin2[kMaxVoices] {}, cos2[kMaxVoices] {};
    double octaveSin = 0.0, octaveCos = 1.0;
};
} // namespace vq
