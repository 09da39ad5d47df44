/*
 * Provides five stereo stages that process left and right buffers in place and carry their state
 * from one call to the next, so a signal may be split into blocks. Settings are plain members read
 * during process. Doubler, Reverb and Limiter size their rings in prepare, which has to run before
 * process. Saturator builds its filter in the constructor, and Compressor needs prepare only for
 * the sample rate and a gain reset. Power-of-two rings use free-running 64-bit positions and a
 * mask, so a subtraction that wraps below zero still lands on the right slot.
 */
#pragma once

// Straightforward sample-by-sample implementations of the stages whose hot
// loops are optimised in source/dsp: every transcendental called where the
// formula has it, every ring indexed with its mask, nothing hoisted out of the
// sample loop. They are the yardstick of OptimisationReferenceTest; keep them
// simple rather than fast. Settings are the same public members the stages have.

#include "dsp/Biquad.h"
#include "dsp/Compressor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace refstage
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

/** 2x oversampled tanh shaper: 49-tap windowed-sinc half-band both ways,
    24-sample dry delay, 256-sample fade. */
class Saturator
{
public:
    // Each 49-tap filter delays by 24 samples at the doubled rate, which is 12 at the base rate.
    // Up and down together make 24, so dry and wet line up.
    static constexpr int kDelaySamples = 24;
    static constexpr int kNumTaps = 49;
    static constexpr int kFadeSamples = 256;

    Saturator ()
    {
        constexpr int centre = kNumTaps / 2;
        double sum = 0.0;
        for (int j = 0; j < kNumTaps; ++j)
        {
            const int m = j - centre;
            // The centre tap takes the limit value 0.5. At other even offsets the sine is zero up
            // to rounding, which is what makes the filter half-band.
            const double sinc = m == 0 ? 0.5 : std::sin (m * kPi / 2.0) / (m * kPi);
            const double phase = 2.0 * kPi * j / (kNumTaps - 1);
            taps[j] = sinc * (0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase));
            sum += taps[j];
        }
        // Scales the taps to sum to 1, giving unity gain at DC.
        for (auto& t : taps)
            t /= sum;
    }

    void process (float* left, float* right, int numSamples)
    {
        const bool active = enabled && drive > 0.0f;
        const double k = 1.0 + 9.0 * static_cast<double> (drive);
        // Scales the curve so that an input of 1 still yields 1 at any drive. Drive 0 to 1 maps k
        // to 1 to 10.
        const double norm = 1.0 / std::tanh (k);
        // A full fade takes 256 samples in either direction. After switching off, the shaper keeps
        // running until the fade reaches zero.
        const float step = (active ? 1.0f : -1.0f) / static_cast<float> (kFadeSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            fade = std::clamp (fade + step, 0.0f, 1.0f);
            left[i] = processSample (channels[0], left[i], active, k, norm);
            right[i] = processSample (channels[1], right[i], active, k, norm);
        }
    }

    bool enabled = true;
    float drive = 0.0f, mix = 1.0f, fade = 0.0f;
    double taps[kNumTaps] {};

private:
    struct Channel
    {
        double history[32] {};
        double upsampled[64] {};
        float dryRing[32] {};
        std::uint64_t historyPos = 0, upsampledPos = 0, dryPos = 0;
    };

    // Handles one sample of one channel. The fade is advanced once per frame by process, so both
    // channels blend by the same amount.
    float processSample (Channel& ch, float x, bool active, double k, double norm)
    {
        ch.dryRing[ch.dryPos & 31] = x;
        const float dry = ch.dryRing[(ch.dryPos - kDelaySamples) & 31];
        ++ch.dryPos;
        // Fully faded out, only the dry delay keeps running. Latency therefore stays at 24 samples
        // whether the shaper is on or off.
        if (!active && fade <= 0.0f)
            return dry;

        ++ch.historyPos;
        ch.history[ch.historyPos & 31] = static_cast<double> (x);
        // The two polyphase halves of the upsampler: even taps give the first of the two new
        // samples, odd taps the second. There are 25 even taps and 24 odd ones, hence the extra
        // term after the loop.
        double ua = 0.0, ub = 0.0;
        for (std::uint64_t j = 0; j < 24; ++j)
        {
            const double h = ch.history[(ch.historyPos - j) & 31];
            ua += taps[2 * j] * h;
            ub += taps[2 * j + 1] * h;
        }
        ua += taps[kNumTaps - 1] * ch.history[(ch.historyPos - 24) & 31];
        // Each half of the taps sums to about 0.5, so doubling restores unity gain.
        ua *= 2.0;
        ub *= 2.0;

        const double m = static_cast<double> (mix);
        const double va = (1.0 - m) * ua + m * std::tanh (k * ua) * norm;
        const double vb = (1.0 - m) * ub + m * std::tanh (k * ub) * norm;
        ++ch.upsampledPos;
        ch.upsampled[ch.upsampledPos & 63] = va;
        double wet = 0.0;
        // Decimation: the output is computed only for the first of each pair of upsampled values.
        // The second is stored afterwards and enters the sum from the next sample on.
        for (std::uint64_t j = 0; j < kNumTaps; ++j)
            wet += taps[j] * ch.upsampled[(ch.upsampledPos - j) & 63];
        ++ch.upsampledPos;
        ch.upsampled[ch.upsampledPos & 63] = vb;

        const double d = static_cast<double> (dry);
        return static_cast<float> (d + (wet - d) * static_cast<double> (fade));
    }

    Channel channels[2];
};

/** Up to four modulated, low-passed, panned copies of the mono sum plus a
    two-tap octave-up shifter; two sines per voice and one per octave tap for
    every sample. */
class Doubler
{
public:
    static constexpr int kMaxVoices = 4;

    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        // A quarter of a second rounded up to a power of two, as masking requires. At 48 kHz 12000
        // becomes 16384.
        const auto wanted = static_cast<std::uint64_t> (std::ceil (0.25 * sampleRate));
        std::uint64_t length = 16;
        while (length < wanted)
            length <<= 1;
        monoRing.assign (length, 0.0f);
        octaveRing.assign (length, 0.0f);
        mask = length - 1;
        for (int v = 0; v < kMaxVoices; ++v)
        {
            lfoPhase[v] = initialPhase[v];
            lfoPhase2[v] = std::fmod (2.7 * initialPhase[v] + 1.3, kTwoPi);
        }
    }

    void process (float* left, float* right, int numSamples)
    {
        // Written as a negation so that NaN counts as off too. The mono ring is still filled, so
        // the voices find recent input when the amount rises again.
        if (!(amount > 0.0f))
        {
            for (int i = 0; i < numSamples; ++i)
                monoRing[writePos++ & mask] = (left[i] + right[i]) * 0.5f;
            return;
        }
        const int n = std::clamp (voices, 1, kMaxVoices);
        // Lowers the level as voices are added: at amount 1, one voice gets 0.75, two get about
        // 0.61 and four about 0.47.
        const float g = amount * 0.75f / std::sqrt (0.5f * static_cast<float> (n) + 0.5f);
        const float z
            = std::exp (static_cast<float> (-kTwoPi) * std::min (toneHz, 20000.0f) / static_cast<float> (sampleRate));
        // Peak delay slope in milliseconds per second for the wanted detune. Ten cents is a ratio
        // of 1.00579, hence about 5.79.
        const double detuneDepth = (std::pow (2.0, detuneCents / 1200.0) - 1.0) * 1000.0;
        const double grain = std::min (0.03 * sampleRate, static_cast<double> (mask - 8));
        const double maxDelay = static_cast<double> (mask - 4);

        for (int i = 0; i < numSamples; ++i)
        {
            const double pos = static_cast<double> (writePos);
            const float m = (left[i] + right[i]) * 0.5f;
            monoRing[writePos & mask] = m;
            float o = 0.0f;
            if (octaveMix > 0.0f)
            {
                octaveRing[writePos & mask] = m;
                // The phase completes one cycle per grain, so a tap's delay shrinks by one sample
                // per sample. Its read point then advances two samples at a time, which raises the
                // pitch an octave.
                octavePhase += 1.0 / grain;
                if (octavePhase >= 1.0)
                    octavePhase -= 1.0;
                const double phaseA = octavePhase + 0.5 >= 1.0 ? octavePhase - 0.5 : octavePhase + 0.5;
                float sum = 0.0f;
                for (double phase : { phaseA, octavePhase })
                {
                    const double d = std::max (2.0, (1.0 - phase) * grain);
                    // The squared sine is zero where a tap's phase wraps, hiding the jump in its
                    // delay. With the taps half a cycle apart the two weights sum to 1.
                    const double w = std::sin (kPi * phase);
                    sum += static_cast<float> (w * w) * read (octaveRing, pos - d);
                }
                o = 1.2f * octaveMix * sum;
            }
            float outL = o, outR = o;
            for (int v = 0; v < n; ++v)
            {
                const double stepV = kTwoPi * rate[v] / sampleRate;
                lfoPhase[v] += stepV;
                if (lfoPhase[v] > kTwoPi)
                    lfoPhase[v] -= kTwoPi;
                lfoPhase2[v] += 2.7 * stepV;
                if (lfoPhase2[v] > kTwoPi)
                    lfoPhase2[v] -= kTwoPi;
                const double lfo = 0.7 * std::sin (lfoPhase[v]) + 0.3 * std::sin (lfoPhase2[v]);
                // Dividing by the angular rate gives slow and fast voices the same peak slope from
                // a sine of this depth. At 0.37 Hz and ten cents it is about 2.5 ms.
                const double depthMs = detuneDepth / (kTwoPi * rate[v]);
                const double ms = delayFactor[v] * delayMs + lfo * depthMs;
                // At least 2 samples, so both interpolation points are already written. The upper
                // bound keeps the read clear of the slots about to be overwritten.
                const double d = std::clamp (ms * (0.001 * sampleRate), 2.0, maxDelay);
                float y = (1.0f - z) * read (monoRing, pos - d) + z * toneState[v];
                // Zeroes tiny values before they recirculate through the filter state, where they
                // would decay into slow denormals.
                if (std::fabs (y) < 1e-20f)
                    y = 0.0f;
                toneState[v] = y;
                // Constant-power pan: spread -1 at width 1 gives angle 0, fully left. Width 0
                // gives a quarter of pi, where both gains are about 1.
                const double theta = (1.0 + panSpread[v] * width) * kPi / 4.0;
                outL += static_cast<float> (1.4142 * std::cos (theta)) * y;
                outR += static_cast<float> (1.4142 * std::sin (theta)) * y;
            }
            left[i] += g * outL;
            right[i] += g * outR;
            ++writePos;
        }
    }

    float amount = 0.0f;
    int voices = 2;
    float delayMs = 22.0f, detuneCents = 10.0f, width = 1.0f, toneHz = 9000.0f, octaveMix = 0.0f;

private:
    static constexpr double rate[kMaxVoices] = { 0.37, 0.53, 0.29, 0.61 };
    static constexpr double delayFactor[kMaxVoices] = { 1.0, 1.4, 1.8, 2.2 };
    static constexpr double panSpread[kMaxVoices] = { -1.0, 1.0, -0.5, 0.5 };
    static constexpr double initialPhase[kMaxVoices] = { 0.0, 0.9, 2.1, 3.7 };

    // Linear interpolation between two neighbouring slots. Floor and the signed cast keep
    // positions before the start valid: -0.25 becomes index -1 with fraction 0.75, and the mask
    // wraps the index.
    float read (const std::vector<float>& ring, double position) const
    {
        const double whole = std::floor (position);
        const auto i = static_cast<std::uint64_t> (static_cast<std::int64_t> (whole));
        const auto f = static_cast<float> (position - whole);
        return (1.0f - f) * ring[i & mask] + f * ring[(i + 1) & mask];
    }

    double sampleRate = 48000.0;
    std::vector<float> monoRing, octaveRing;
    std::uint64_t mask = 0, writePos = 0;
    double octavePhase = 0.0;
    double lfoPhase[kMaxVoices] {}, lfoPhase2[kMaxVoices] {};
    float toneState[kMaxVoices] {};
};

/** Pre-delay, two diffusers, eight damped combs and four allpasses per
    channel, low and high cut; each delay line a vector with a wrapping index. */
class Reverb
{
public:
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        // The tunings are lengths in samples at 44.1 kHz, scaled to the actual rate. At 48 kHz
        // 1116 becomes 1214, and the right channel adds 25 to decorrelate it from the left.
        const double scale = sampleRate / 44100.0;
        const int spread = static_cast<int> (23 * scale);
        const auto length = [scale] (int tuning, int extra)
        {
            const int n = static_cast<int> (tuning * scale) + extra;
            return static_cast<std::size_t> (n < 3 ? 2 : n);
        };
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 8; ++i)
                combs[c][i].buffer.assign (length (combTunings[i], c == 0 ? 0 : spread), 0.0f);
            for (int i = 0; i < 4; ++i)
                allpasses[c][i].buffer.assign (length (allpassTunings[i], c == 0 ? 0 : spread), 0.0f);
        }
        for (int i = 0; i < 2; ++i)
            diffusers[i].buffer.assign (length (diffuserTunings[i], 0), 0.0f);
        std::size_t ring = 4;
        while (ring < static_cast<std::size_t> (std::ceil (0.25 * sampleRate)))
            ring <<= 1;
        preDelay.assign (ring, 0.0f);
        mask = ring - 1;
    }

    void process (float* left, float* right, int numSamples)
    {
        if (!enabled || !(mix > 0.0f))
        {
            // Silence replaces the input while the reverb is off, and the buffers pass through
            // untouched. The combs and allpasses are not advanced.
            for (int i = 0; i < numSamples; ++i)
                preDelay[writePos++ & mask] = 0.0f;
            return;
        }
        for (int c = 0; c < 2; ++c)
        {
            lowCut[c].setHighPass (sampleRate, lowCutHz);
            highCut[c].setLowPass (sampleRate, highCutHz);
        }
        // Size 0 to 1 maps to a loop gain of 0.7 to 0.98. Staying below 1 is what lets the comb
        // tail decay.
        const float feedback = 0.28f * std::clamp (size, 0.0f, 1.0f) + 0.7f;
        const float damp = 0.85f * std::clamp (damping, 0.0f, 1.0f) + 0.05f;
        // Negative times become zero and long ones are capped below the ring length. At 48 kHz 20
        // ms is 960 samples.
        const long rounded = std::max (0L, std::lround (preDelayMs * 0.001 * sampleRate));
        const std::uint64_t pre = std::min (static_cast<std::uint64_t> (rounded), mask - 2);
        // Width 1 gives 1 and 0, keeping the channels apart; width 0 gives 0.5 and 0.5, the same
        // wet signal on both sides. Mix scales only the wet part, as the dry signal is added at
        // full level.
        const float wet1 = 0.5f * width + 0.5f, wet2 = 0.5f * (1.0f - width), gain = 3.0f * mix;

        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i], r = right[i];
            preDelay[writePos & mask] = (l + r) * 0.015f;
            float x = preDelay[(writePos - pre) & mask];
            for (auto& d : diffusers)
                x = d.process (x);
            float y[2];
            for (int c = 0; c < 2; ++c)
            {
                float sum = 0.0f;
                for (auto& comb : combs[c])
                {
                    // Read before write makes the delay equal to the buffer length. The stored
                    // one-pole low-pass sits in the feedback path, so high frequencies die away
                    // sooner on every pass.
                    const float out = comb.buffer[comb.index];
                    comb.store = flush (out * (1.0f - damp) + comb.store * damp);
                    comb.buffer[comb.index] = flush (x + comb.store * feedback);
                    comb.index = (comb.index + 1) % comb.buffer.size ();
                    sum += out;
                }
                // The combs run in parallel and are summed; the allpasses run in series on that
                // sum.
                for (auto& a : allpasses[c])
                    sum = a.process (sum);
                y[c] = highCut[c].processFloat (lowCut[c].processFloat (sum));
            }
            left[i] = l + gain * (wet1 * y[0] + wet2 * y[1]);
            right[i] = r + gain * (wet1 * y[1] + wet2 * y[0]);
            ++writePos;
        }
    }

    bool enabled = true;
    float size = 0.55f, damping = 0.5f, preDelayMs = 20.0f, width = 1.0f;
    float lowCutHz = 200.0f, highCutHz = 10000.0f, mix = 0.0f;

private:
    static float flush (float x) { return std::fabs (x) < 1e-20f ? 0.0f : x; }

    struct Comb
    {
        std::vector<float> buffer;
        std::size_t index = 0;
        float store = 0.0f;
    };
    struct Allpass
    {
        std::vector<float> buffer;
        std::size_t index = 0;
        // An impulse of 1 comes out as -1 at once, as 1 after one buffer length, then as 0.5,
        // halving on each further pass.
        float process (float x)
        {
            const float out = buffer[index];
            buffer[index] = flush (x + out * 0.5f);
            index = (index + 1) % buffer.size ();
            return out - x;
        }
    };

    static constexpr int combTunings[8] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static constexpr int allpassTunings[4] = { 556, 441, 341, 225 };
    static constexpr int diffuserTunings[2] = { 142, 107 };

    double sampleRate = 48000.0;
    Comb combs[2][8];
    Allpass allpasses[2][4], diffusers[2];
    std::vector<float> preDelay;
    std::uint64_t mask = 0, writePos = 0;
    vq::Biquad lowCut[2], highCut[2];
};

/** Soft-knee feed-forward compressor, every sample through the level
    detector, the curve and the power, whatever the ratio. */
class Compressor
{
public:
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        gainDb = 0.0f;
    }

    void process (float* left, float* right, int numSamples)
    {
        if (! enabled)
            return;
        const float fs = static_cast<float> (sampleRate);
        // Per-sample smoothing factor: 8 ms at 48 kHz is 384 samples, after which about 63 percent
        // of a step is covered. The lower time limits keep the divisor above zero.
        const float attack = std::exp (-1.0f / (std::max (0.05f, attackMs) * 0.001f * fs));
        const float release = std::exp (-1.0f / (std::max (1.0f, releaseMs) * 0.001f * fs));
        const float makeup = std::pow (10.0f, makeupDb / 20.0f);
        for (int i = 0; i < numSamples; ++i)
        {
            // The louder channel drives one shared gain, so the stereo image does not shift. The
            // 1e-9 floor keeps the logarithm finite on silence, at -180 dB.
            const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
            const float target = curve (20.0f * std::log10 (std::max (1e-9f, peak)) - thresholdDb);
            // Attack applies while the gain has to fall towards the target, release while it
            // recovers. The smoothing works on decibels, not on linear gain.
            const float c = gainDb > target ? attack : release;
            gainDb = c * gainDb + (1.0f - c) * target;
            if (std::abs (gainDb) < 1e-20f)
                gainDb = 0.0f;
            const float wetGain = mix * std::pow (10.0f, gainDb / 20.0f) * makeup;
            left[i] = (1.0f - mix) * left[i] + wetGain * left[i];
            right[i] = (1.0f - mix) * right[i] + wetGain * right[i];
        }
    }

    bool enabled = true;
    float thresholdDb = -18.0f, ratio = 3.0f, attackMs = 8.0f, releaseMs = 120.0f, kneeDb = 6.0f, makeupDb = 0.0f;
    float mix = 1.0f;
    float gainDb = 0.0f;

private:
    // The static curve is not what the stage optimises: the reference uses the stage's own.
    float curve (float overDb) const
    {
        // Only ratio and knee are handed over, since the caller has already subtracted the
        // threshold.
        vq::Compressor shape;
        shape.ratio = ratio;
        shape.kneeDb = kneeDb;
        return shape.computeGainDb (overDb);
    }

    double sampleRate = 48000.0;
};

/** Look-ahead limiter, one sample at a time: sliding minimum of the wanted
    gains, instant attack and 80 ms release in double precision, box average
    over the look-ahead, delay of N - 1 samples, clamp to the ceiling. */
class Limiter
{
public:
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        // The window N is 1.5 ms, or 72 samples at 48 kHz. The ring needs N + 2 slots and so gets
        // 128.
        lookAhead = std::max (3, static_cast<int> (std::lround (0.0015 * sampleRate)));
        std::uint64_t length = 1;
        while (length < static_cast<std::uint64_t> (lookAhead) + 2)
            length <<= 1;
        mask = length - 1;
        delayLeft.assign (length, 0.0f);
        delayRight.assign (length, 0.0f);
        gainRing.assign (length, 1.0f);
        minValues.assign (length, 1.0f);
        minStamps.assign (length, 0);
        head = tail = 0;
        // Matches a gain ring filled with ones, so the running average starts at exactly 1.
        gainSum = lookAhead;
        gain = 1.0;
        counter = 0;
    }

    void process (float* left, float* right, int numSamples)
    {
        const float ceiling = std::pow (10.0f, ceilingDb / 20.0f);
        const double release = std::exp (-1.0 / (0.08 * sampleRate));
        const std::int64_t n = lookAhead;
        for (int i = 0; i < numSamples; ++i)
        {
            const float xl = left[i], xr = right[i];
            float wanted = 1.0f;
            const float peak = std::max (std::abs (xl), std::abs (xr));
            if (enabled && peak > ceiling)
                wanted = ceiling / peak;

            // Keeps the queue's values strictly rising from head to tail. An older entry that is
            // no smaller than the new one can never be the minimum again, so it is dropped.
            while (tail != head && minValues[(tail - 1) & mask] >= wanted)
                --tail;
            minValues[tail & mask] = wanted;
            minStamps[tail & mask] = counter;
            ++tail;
            // Removes entries older than the last N samples. The entry just pushed always stays,
            // so the head is valid and holds the window's minimum.
            while (tail != head && minStamps[head & mask] <= counter - n)
                ++head;
            const double held = minValues[head & mask];

            // Drops at once but rises exponentially, so the gain never exceeds the held minimum.
            // The snap at 1e-6 ends the otherwise endless approach.
            if (held < gain)
                gain = held;
            else
            {
                gain = held + (gain - held) * release;
                if (held - gain < 1.0e-6)
                    gain = held;
            }
            const auto smoothed = static_cast<float> (gain);

            const auto now = static_cast<std::uint64_t> (counter);
            // Running sum over the last N gains. The ring stores the same float that was added, so
            // the value subtracted N samples later is identical.
            gainSum += static_cast<double> (smoothed) - static_cast<double> (gainRing[(now - static_cast<std::uint64_t> (n)) & mask]);
            gainRing[now & mask] = smoothed;
            const auto average = static_cast<float> (gainSum * (1.0 / static_cast<double> (lookAhead)));

            delayLeft[now & mask] = xl;
            delayRight[now & mask] = xr;
            // A peak leaves the delay N - 1 samples after it entered. By then all N averaged gains
            // are at or below the gain it needs, so the product meets the ceiling up to rounding.
            const std::uint64_t out = now - static_cast<std::uint64_t> (n - 1);
            float yl = delayLeft[out & mask] * average;
            float yr = delayRight[out & mask] * average;
            // When disabled the wanted gain is 1 and the clamp is skipped, but the delay still
            // runs, so the latency does not change.
            if (enabled)
            {
                yl = std::clamp (yl, -ceiling, ceiling);
                yr = std::clamp (yr, -ceiling, ceiling);
            }
            left[i] = yl;
            right[i] = yr;
            ++counter;
        }
    }

    bool enabled = true;
    float ceilingDb = -0.3f;

private:
    double sampleRate = 48000.0;
    int lookAhead = 72;
    std::vector<float> delayLeft, delayRight, gainRing, minValues;
    std::vector<std::int64_t> minStamps;
    std::uint64_t mask = 0, head = 0, tail = 0;
    double gainSum = 0.0, gain = 1.0;
    std::int64_t counter = 0;
};
} // namespace refstage
