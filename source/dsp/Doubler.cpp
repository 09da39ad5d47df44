#include "Doubler.h"
#include "RingRead.h"

#include "../processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Modulation rate per voice in Hz; unrelated values keep the voices from moving together.
constexpr double rate[Doubler::kMaxVoices] = { 0.37, 0.53, 0.29, 0.61 };
// Each voice sits further back than the previous one so the copies do not comb together.
constexpr double delayFactor[Doubler::kMaxVoices] = { 1.0, 1.4, 1.8, 2.2 };
// Pan position per voice as a multiple of the width: outer pair first, inner pair second.
constexpr double panSpread[Doubler::kMaxVoices] = { -1.0, 1.0, -0.5, 0.5 };
constexpr double initialLfoPhase[Doubler::kMaxVoices] = { 0.0, 0.9, 2.1, 3.7 };
constexpr int kRotationChunk = 64;

uint64_t ringLengthFor (double sampleRate) noexcept
{
    return std::max<uint64_t> (nextPowerOfTwo (static_cast<uint64_t> (std::ceil (0.25 * sampleRate))), 16);
}
} // namespace

void Doubler::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = ringLengthFor (sampleRate);
    monoRing.assign (static_cast<size_t> (length), 0.0f);
    octaveRing.assign (static_cast<size_t> (length), 0.0f);
    mask = length - 1;
    writePos = 0;
    octavePhase = 0.0;
    resetVoiceState();
}

void Doubler::resetVoiceState() noexcept
{
    for (int v = 0; v < kMaxVoices; ++v)
    {
        lfoPhase[v] = initialLfoPhase[v];
        lfoPhase2[v] = std::fmod (2.7 * initialLfoPhase[v] + 1.3, kTwoPi);
        toneState[v] = 0.0f;
        sin1[v] = std::sin (lfoPhase[v]);
        cos1[v] = std::cos (lfoPhase[v]);
        sin2[v] = std::sin (lfoPhase2[v]);
        cos2[v] = std::cos (lfoPhase2[v]);
    }
    octaveSin = 0.0;
    octaveCos = 1.0;
}

void Doubler::setParams (const float* params) noexcept
{
    amount = params[vqp2::kDbl] * 0.01f;
    voices = static_cast<int> (std::lroundf (params[vqp2::kDblVoices]));
    delayMs = params[vqp2::kDblDelay];
    detuneCents = params[vqp2::kDblDetune];
    width = params[vqp2::kDblWidth] * 0.01f;
    toneHz = params[vqp2::kDblTone];
    octaveMix = params[vqp2::kDblOct] * 0.01f;
}

void Doubler::process (float* left, float* right, int numSamples) noexcept
{
    if (monoRing.empty())
        return;

    if (! (amount > 0.0f))
    {
        forEachRingRun (mask, writePos, numSamples, [&] (size_t cell, int offset, int run) {
            float* to = monoRing.data() + cell;
            for (int i = 0; i < run; ++i)
                to[i] = (left[offset + i] + right[offset + i]) * 0.5f;
        });
        writePos += static_cast<uint64_t> (numSamples);
        return;
    }

    const int n = std::clamp (voices, 1, kMaxVoices);
    const float g = amount * 0.75f / std::sqrt (0.5f * static_cast<float> (n) + 0.5f);
    const float z = std::exp (static_cast<float> (-kTwoPi) * std::min (toneHz, 20000.0f)
                              / static_cast<float> (sampleRate));
    const double detuneDepth = (std::pow (2.0, detuneCents / 1200.0) - 1.0) * 1000.0;
    const double grain = std::min (0.03 * sampleRate, static_cast<double> (mask - 8));
    const double maxDelay = static_cast<double> (mask - 4);
    const double msToSamples = 0.001 * sampleRate;

    // Block constants per voice: phase step, modulation depth (ms per unit LFO),
    // base delay and the constant-power pan gains (unity at the centre).
    double phaseStep[kMaxVoices], modDepthMs[kMaxVoices], baseMs[kMaxVoices];
    float panL[kMaxVoices], panR[kMaxVoices];
    for (int v = 0; v < n; ++v)
    {
        phaseStep[v] = kTwoPi * rate[v] / sampleRate;
        modDepthMs[v] = detuneDepth / (kTwoPi * rate[v]);
        baseMs[v] = delayFactor[v] * delayMs;
        const double theta = (1.0 + panSpread[v] * width) * kPi / 4.0;
        panL[v] = static_cast<float> (1.4142 * std::cos (theta));
        panR[v] = static_cast<float> (1.4142 * std::sin (theta));
    }

    const bool octave = octaveMix > 0.0f;
    const double octaveStep = 1.0 / grain;
    // The sines of the LFO phases and of the octave window advance by rotation
    // from exact values taken wherever the running ring position is a multiple
    // of kRotationChunk (the phases themselves advance exactly as before); over
    // a chunk the rotation drifts by a few 1e-16, far below float resolution.
    // Anchored on the ring position rather than on the block, the output is
    // the same bit for bit whatever the host's block sizes; the rotation state
    // carries over from one block to the next.
    const double octaveTurnCos = std::cos (kPi * octaveStep), octaveTurnSin = std::sin (kPi * octaveStep);
    double turnCos[2][kMaxVoices], turnSin[2][kMaxVoices];
    for (int v = 0; v < n; ++v)
    {
        turnCos[0][v] = std::cos (phaseStep[v]);
        turnSin[0][v] = std::sin (phaseStep[v]);
        turnCos[1][v] = std::cos (2.7 * phaseStep[v]);
        turnSin[1][v] = std::sin (2.7 * phaseStep[v]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const uint64_t p = writePos;
        const bool anchor = p % kRotationChunk == 0;
        const double pos = static_cast<double> (p);
        const float m = (left[i] + right[i]) * 0.5f;
        monoRing[static_cast<size_t> (p & mask)] = m;

        float o = 0.0f;
        if (octave)
        {
            octaveRing[static_cast<size_t> (p & mask)] = m;
            octavePhase += octaveStep;
            if (octavePhase >= 1.0)
                octavePhase -= 1.0;
            const double phaseA = octavePhase + 0.5 >= 1.0 ? octavePhase - 0.5 : octavePhase + 0.5;
            const double phaseB = octavePhase;

            // sin (pi phase) up to sign; half a grain on, tap A's window is the
            // cosine. Only the squares are used, so the sign flip at a wrap is moot.
            if (anchor)
            {
                octaveSin = std::sin (kPi * octavePhase);
                octaveCos = std::cos (kPi * octavePhase);
            }
            else
            {
                const double s = octaveSin * octaveTurnCos + octaveCos * octaveTurnSin;
                octaveCos = octaveCos * octaveTurnCos - octaveSin * octaveTurnSin;
                octaveSin = s;
            }

            // Each tap's delay shrinks one sample per sample, so it reads at double
            // speed; the sin^2 windows, half a grain apart, hide the jumps back.
            const auto tapAt = [&] (double phase, double window) noexcept
            {
                double d = (1.0 - phase) * grain;
                if (d <= 2.0)
                    d = 2.0;
                return static_cast<float> (window * window) * readInterpolated (octaveRing, pos - d);
            };
            o = 1.2f * octaveMix * (tapAt (phaseA, octaveCos) + tapAt (phaseB, octaveSin));
        }

        float outL = o, outR = o;
        for (int v = 0; v < n; ++v)
        {
            lfoPhase[v] += phaseStep[v];
            if (lfoPhase[v] > kTwoPi)
                lfoPhase[v] -= kTwoPi;
            lfoPhase2[v] += 2.7 * phaseStep[v];
            if (lfoPhase2[v] > kTwoPi)
                lfoPhase2[v] -= kTwoPi;
            if (anchor)
            {
                sin1[v] = std::sin (lfoPhase[v]);
                cos1[v] = std::cos (lfoPhase[v]);
                sin2[v] = std::sin (lfoPhase2[v]);
                cos2[v] = std::cos (lfoPhase2[v]);
            }
            else
            {
                const double s1 = sin1[v] * turnCos[0][v] + cos1[v] * turnSin[0][v];
                cos1[v] = cos1[v] * turnCos[0][v] - sin1[v] * turnSin[0][v];
                sin1[v] = s1;
                const double s2 = sin2[v] * turnCos[1][v] + cos2[v] * turnSin[1][v];
                cos2[v] = cos2[v] * turnCos[1][v] - sin2[v] * turnSin[1][v];
                sin2[v] = s2;
            }
            const double lfo = 0.7 * sin1[v] + 0.3 * sin2[v];
            const double d = std::clamp ((baseMs[v] + lfo * modDepthMs[v]) * msToSamples, 2.0, maxDelay);
            const float tap = readInterpolated (monoRing, pos - d);

            float y = (1.0f - z) * tap + z * toneState[v];
            if (std::fabs (y) < 1e-20f)
                y = 0.0f;
            toneState[v] = y;

            outL += panL[v] * y;
            outR += panR[v] * y;
        }

        left[i] += g * outL;
        right[i] += g * outR;
        ++writePos;
    }
}
} // namespace vq
