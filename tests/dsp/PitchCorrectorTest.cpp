#include "dsp/PitchCorrector.h"
#include "../../tools/pitch_eval/SyntheticVoice.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;

double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** Frequency of the strongest spectral line in [lo, hi] over x[from, to):
    Hann-windowed DTFT, a 0.5 Hz scan then a golden-section search. */
double peakFrequency (const std::vector<float>& x, size_t from, size_t to, double fs, double lo, double hi)
{
    const size_t n = to - from;
    std::vector<double> w (n);
    for (size_t i = 0; i < n; ++i)
        w[i] = x[from + i] * (0.5 - 0.5 * std::cos (2.0 * vqeval::kPi * (i + 0.5) / n));
    const auto magnitude = [&] (double f)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * vqeval::kPi * f / fs);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            sum += w[i] * phasor;
            phasor *= step;
        }
        return std::abs (sum);
    };
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += 0.5)
    {
        const double m = magnitude (f);
        if (m > bestMag)
        {
            bestMag = m;
            best = f;
        }
    }
    double a = best - 0.5, b = best + 0.5;
    const double g = 0.5 * (std::sqrt (5.0) - 1.0);
    for (int i = 0; i < 40; ++i)
    {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (magnitude (c) > magnitude (d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

/** Level in dB of the line at frequency f in x[from, to) (Hann-windowed DTFT). */
double lineLevelDb (const std::vector<float>& x, size_t from, size_t to, double fs, double f)
{
    const size_t n = to - from;
    const std::complex<double> step = std::polar (1.0, -2.0 * vqeval::kPi * f / fs);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        sum += x[from + i] * (0.5 - 0.5 * std::cos (2.0 * vqeval::kPi * (i + 0.5) / n)) * phasor;
        phasor *= step;
    }
    return 20.0 * std::log10 (std::abs (sum) + 1e-30);
}

std::vector<float> defaultParams ()
{
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    return p;
}

/** Default settings at 48 kHz, corrected at once (Retune Speed 0) and
    transposed by `transpose` semitones. */
void prepareTransposed (vq::PitchCorrector& pitch, float transpose)
{
    pitch.prepare (kFs);
    auto p = defaultParams ();
    p[vqp2::kRetune] = 0.0f;
    p[vqp2::kTranspose] = transpose;
    pitch.setParams (p.data ());
}

/** Runs `input` through and returns the output aligned with it (latency removed). */
std::vector<float> runAligned (vq::PitchCorrector& pitch, const std::vector<float>& input)
{
    std::vector<float> out;
    out.reserve (input.size ());
    const auto latency = static_cast<size_t> (pitch.latency ());
    for (size_t i = 0; i < input.size () + latency; ++i)
    {
        const float y = pitch.processSample (i < input.size () ? input[i] : 0.0f);
        if (i >= latency)
            out.push_back (y);
    }
    return out;
}

/** State at one synthesis step. */
struct Step
{
    double voicedTime, shift, detected;
};

/** Processes `input`, calling `atSample (i)` before each sample, and records
    every voiced synthesis step. */
template <typename Hook>
std::vector<Step> recordSteps (vq::PitchCorrector& pitch, const std::vector<float>& input, Hook atSample)
{
    std::vector<Step> steps;
    double lastTime = -1.0;
    for (size_t i = 0; i < input.size (); ++i)
    {
        atSample (i);
        pitch.processSample (input[i]);
        if (pitch.pitchVoiced && pitch.voicedTime != lastTime)
        {
            steps.push_back ({ pitch.voicedTime, pitch.shiftCents, pitch.detectedCents });
            lastTime = pitch.voicedTime;
        }
    }
    return steps;
}
} // namespace

TEST (PitchCorrector, FirstLatencySamplesAfterAResetAreSilent)
{
    for (const double fs : { 22050.0, 48000.0, 192000.0 })
    {
        vq::PitchCorrector pitch;
        pitch.prepare (fs);
        const int latency = pitch.latency ();
        const auto tone = vqeval::harmonicTone (220.0, fs, static_cast<size_t> (2 * latency + 100));
        for (int pass = 0; pass < 2; ++pass) // after prepare, then after a reset mid-stream
        {
            pitch.reset ();
            std::vector<float> out;
            for (int i = 0; i < 2 * latency + 100; ++i)
                out.push_back (pitch.processSample (tone[static_cast<size_t> (i)]));
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (out[static_cast<size_t> (i)], 0.0f) << fs << ", sample " << i;
            // Then the input, delayed by the latency from its very first
            // sample (the voiced mix has only begun to rise).
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR (out[static_cast<size_t> (latency + i)], tone[static_cast<size_t> (i)], 1e-4) << fs << ", sample " << i;
        }
    }
}

TEST (PitchCorrector, ResetMidStreamStartsAfresh)
{
    // Turning tuning off and on again (a reset), or preparing again, in the
    // middle of a loud voiced note leaves nothing behind: what follows,
    // output and meters, is exactly what a freshly prepared pitch path gives.
    for (const bool prepareAgain : { false, true })
    {
        auto p = defaultParams ();
        p[vqp2::kRetune] = 0.0f;
        p[vqp2::kHumanize] = 50.0f;
        vq::PitchCorrector used, fresh;
        for (auto* pitch : { &used, &fresh })
        {
            pitch->prepare (kFs);
            pitch->setParams (p.data ());
        }
        // The note before sits an octave below the one after: a detector that
        // remembered it would pull the breathy new note down to it.
        const auto before = vqeval::renderVoice (std::vector<double> (static_cast<size_t> (0.3 * kFs), 103.5), kFs, 0.8);
        for (const float x : before)
            used.processSample (x);
        ASSERT_TRUE (used.pitchVoiced);
        if (prepareAgain)
        {
            used.prepare (kFs);
            used.setParams (p.data ());
        }
        else
        {
            used.reset ();
        }
        EXPECT_EQ (used.detectedCents, 0.0);
        EXPECT_EQ (used.outputCents, 0.0);
        EXPECT_FALSE (used.pitchVoiced);

        std::vector<double> f0 (static_cast<size_t> (0.4 * kFs), 207.0);
        std::fill (f0.begin () + static_cast<long> (0.25 * kFs), f0.end (), 0.0);
        const auto after = vqeval::renderVoice (f0, kFs, 0.05, 0.5);
        for (size_t i = 0; i < after.size (); ++i)
        {
            ASSERT_EQ (used.processSample (after[i]), fresh.processSample (after[i])) << prepareAgain << ", " << i;
            ASSERT_EQ (used.detectedCents, fresh.detectedCents) << prepareAgain << ", " << i;
            ASSERT_EQ (used.outputCents, fresh.outputCents) << prepareAgain << ", " << i;
            ASSERT_EQ (used.pitchVoiced, fresh.pitchVoiced) << prepareAgain << ", " << i;
        }
    }
}

TEST (PitchCorrector, OutputFrequencyFollowsTheCorrection)
{
    struct Case
    {
        const char* name;
        double inputHz;
        int scale, key;
        float amount, transpose, fine, refA;
        double expectedHz;
    };
    const double a4Sharp30 = 440.0 * std::exp2 (30.0 / 1200.0);
    const std::vector<Case> cases {
        { "30 cents sharp to A4, chromatic", a4Sharp30, 0, 0, 100, 0, 0, 440, 440.0 },
        { "C#4 + 20 cents to D4 in C major", 261.626 * std::exp2 (120.0 / 1200.0), 1, 0, 100, 0, 0, 440,
            261.626 * std::exp2 (200.0 / 1200.0) },
        { "440 Hz pulled to A = 432", 440.0, 0, 0, 100, 0, 0, 432, 432.0 },
        { "transpose +12 doubles", 220.0, 0, 0, 100, 12, 0, 440, 440.0 },
        { "correction 50 % scales the transpose", 220.0, 0, 0, 50, 12, 0, 440, 220.0 * std::sqrt (2.0) },
        { "ratio limited to an octave up", 220.0, 0, 0, 100, 12, 100, 440, 440.0 },
        { "ratio limited to an octave down", 220.0, 0, 0, 100, -12, -100, 440, 110.0 },
        { "output period stops at 1500 Hz", 880.0, 0, 0, 100, 12, 0, 440, 1500.0 },
        { "output period stops at 80 Hz", 98.0, 0, 0, 100, -12, 0, 440, 80.0 },
    };
    for (const auto& c : cases)
    {
        vq::PitchCorrector pitch;
        pitch.prepare (kFs);
        auto p = defaultParams ();
        p[vqp2::kScale] = static_cast<float> (c.scale);
        p[vqp2::kKey] = static_cast<float> (c.key);
        p[vqp2::kTuneAmt] = c.amount;
        p[vqp2::kRetune] = 0.0f;
        p[vqp2::kTranspose] = c.transpose;
        p[vqp2::kFine] = c.fine;
        p[vqp2::kRefA] = c.refA;
        pitch.setParams (p.data ());
        const auto input = vqeval::harmonicTone (c.inputHz, kFs, static_cast<size_t> (0.6 * kFs), 8);
        const auto out = runAligned (pitch, input);
        const double measured = peakFrequency (out, static_cast<size_t> (0.15 * kFs), static_cast<size_t> (0.55 * kFs),
            kFs, 0.9 * c.expectedHz, 1.1 * c.expectedHz);
        EXPECT_NEAR (centsBetween (measured, c.expectedHz), 0.0, 1.0) << c.name;
    }
}

TEST (PitchCorrector, CorrectionZeroResynthesisesTheVoiceUnchanged)
{
    // A steady sung vowel after a pause: the output keeps the input's pitch,
    // level and waveform (the residual check below covers all three). Pitch marks are chained from the first one of the
    // run, so the re-synthesis may sit a constant fraction of a period off the
    // input; it must not drift or roughen, so after the best constant
    // alignment (found on the first window) every later window cancels
    // against the input to far below audibility.
    // With a little breath noise, which the grains carry less faithfully than
    // the pulses, the limit is looser.
    struct Case
    {
        double fs, breath, limitDb;
    };
    for (const Case c : { Case { 48000.0, 0.02, -35.0 }, Case { 44100.0, 0.0, -45.0 }, Case { 96000.0, 0.0, -45.0 } })
    {
        const double fs = c.fs;
        vq::PitchCorrector pitch;
        pitch.prepare (fs);
        auto p = defaultParams ();
        p[vqp2::kTuneAmt] = 0.0f;
        pitch.setParams (p.data ());
        std::vector<vqeval::Note> note { { 5517, 1.2, 5.5, 0.0 } }; // G3 + 17 cents
        auto f0 = vqeval::pitchTrack (note, fs);
        f0.insert (f0.begin (), static_cast<size_t> (0.15 * fs), 0.0);
        const auto input = vqeval::renderVoice (f0, fs, 0.3, c.breath);
        const auto out = runAligned (pitch, input);

        const auto from = static_cast<size_t> (0.4 * fs), to = static_cast<size_t> (1.3 * fs);
        EXPECT_DOUBLE_EQ (pitch.outputCents, pitch.detectedCents) << fs;

        // Residual of out[i] against input[i - shift], shift to a tenth of a
        // sample (linear interpolation of a voice whose formants end at
        // 3.4 kHz is accurate to about -55 dB).
        const auto residualDb = [&] (size_t a, size_t b, double shift)
        {
            double e = 0.0, d = 0.0;
            for (size_t i = a; i < b; ++i)
            {
                const double pos = static_cast<double> (i) - shift;
                const auto k = static_cast<size_t> (std::floor (pos));
                const double frac = pos - std::floor (pos);
                const double ref = input[k] * (1.0 - frac) + input[k + 1] * frac;
                e += ref * ref;
                d += (out[i] - ref) * (out[i] - ref);
            }
            return 10.0 * std::log10 (d / e);
        };
        const auto window = static_cast<size_t> (0.1 * fs);
        // Whole samples over a period either way, then tenths around the best.
        const double maxShift = std::ceil (fs / 190.0);
        double bestShift = 0.0, best = 1e9;
        const auto tryShift = [&] (double shift)
        {
            const double r = residualDb (from, from + window, shift);
            if (r < best)
            {
                best = r;
                bestShift = shift;
            }
        };
        for (double shift = -maxShift; shift <= maxShift; shift += 1.0)
            tryShift (shift);
        const double coarse = bestShift;
        for (int tenth = -9; tenth <= 9; ++tenth)
            tryShift (coarse + 0.1 * tenth);
        for (size_t a = from; a + window <= to; a += window)
            EXPECT_LT (residualDb (a, a + window, bestShift), c.limitDb) << fs << " Hz, window at " << a << ", shift " << bestShift;
    }
}

TEST (PitchCorrector, SmallCorrectionGivesTheSameToneOnTheNote)
{
    // A harmonic tone off its note by less than a semitone, corrected at once:
    // every grain carries one period, so the output is the same tone (same
    // harmonics, same level) on the note. After one constant alignment it
    // matches the ideal tone at the note in every window. E2 at 96 kHz has
    // the longest periods a grain must span (1165 samples).
    struct Case
    {
        double fs, noteHz, offCents;
    };
    for (const Case c : { Case { 48000.0, 220.0, 40.0 }, Case { 44100.0, 329.6276, -45.0 }, Case { 96000.0, 82.4069, 30.0 } })
    {
        vq::PitchCorrector pitch;
        pitch.prepare (c.fs);
        auto p = defaultParams ();
        p[vqp2::kRetune] = 0.0f;
        pitch.setParams (p.data ());
        const auto length = static_cast<size_t> (0.75 * c.fs);
        const auto out = runAligned (pitch, vqeval::harmonicTone (c.noteHz * std::exp2 (c.offCents / 1200.0), c.fs, length));
        const auto ideal = vqeval::harmonicTone (c.noteHz, c.fs, length);

        // Energies of the ideal tone delayed by `shift` samples (linear
        // interpolation), of the output, and of their difference.
        const auto energies = [&] (size_t a, size_t b, double shift)
        {
            std::array<double, 3> e {};
            for (size_t i = a; i < b; ++i)
            {
                const double pos = static_cast<double> (i) - shift;
                const auto k = static_cast<size_t> (std::floor (pos));
                const double frac = pos - std::floor (pos);
                const double ref = ideal[k] * (1.0 - frac) + ideal[k + 1] * frac;
                e[0] += ref * ref;
                e[1] += static_cast<double> (out[i]) * out[i];
                e[2] += (out[i] - ref) * (out[i] - ref);
            }
            return e;
        };
        const auto window = static_cast<size_t> (0.1 * c.fs), from = static_cast<size_t> (0.2 * c.fs);
        double bestShift = 0.0, best = 1e30;
        const auto tryShift = [&] (double shift)
        {
            const double r = energies (from, from + window, shift)[2];
            if (r < best)
            {
                best = r;
                bestShift = shift;
            }
        };
        for (double shift = 1.0; shift <= std::ceil (c.fs / c.noteHz) + 1.0; shift += 1.0)
            tryShift (shift);
        const double coarse = bestShift;
        for (int step = -19; step <= 19; ++step)
            tryShift (coarse + 0.05 * step);
        for (size_t a = from; a + window <= length - window / 2; a += window)
        {
            const auto e = energies (a, a + window, bestShift);
            EXPECT_LT (10.0 * std::log10 (e[2] / e[0]), -30.0) << c.fs << " Hz, window at " << a;
            EXPECT_NEAR (10.0 * std::log10 (e[1] / e[0]), 0.0, 0.2) << c.fs << " Hz, window at " << a;
        }
    }
}

TEST (PitchCorrector, UnvoicedInputPassesAsTheDelayedDrySignal)
{
    vq::PitchCorrector pitch;
    pitch.prepare (kFs);
    std::vector<float> noise (static_cast<size_t> (0.5 * kFs));
    uint32_t state = 1u;
    for (float& x : noise)
    {
        state = state * 1664525u + 1013904223u;
        x = 0.2f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    std::fill (noise.begin () + static_cast<long> (0.3 * kFs), noise.end (), 0.0f); // then silence
    const auto out = runAligned (pitch, noise);
    for (size_t i = 0; i < out.size (); ++i)
        ASSERT_EQ (out[i], noise[i]) << i;
    EXPECT_FALSE (pitch.pitchVoiced);
}

TEST (PitchCorrector, ConsonantBetweenVowelsIsNotSmeared)
{
    // Vowel, 100 ms of noise (a fricative), vowel. Away from the edges of the
    // burst the output is exactly the delayed input, and the meters keep the
    // vowel's values while reporting no pitch.
    vq::PitchCorrector pitch;
    pitch.prepare (kFs);
    auto p = defaultParams ();
    p[vqp2::kRetune] = 0.0f;
    pitch.setParams (p.data ());
    std::vector<double> f0 (static_cast<size_t> (0.7 * kFs), 0.0);
    const size_t burstFrom = static_cast<size_t> (0.3 * kFs), burstTo = static_cast<size_t> (0.4 * kFs);
    for (size_t i = 0; i < f0.size (); ++i)
        f0[i] = (i < burstFrom || i >= burstTo) ? 233.0 : 0.0;
    auto input = vqeval::renderVoice (f0, kFs);
    uint32_t state = 7u;
    for (size_t i = burstFrom; i < burstTo; ++i)
    {
        state = state * 1664525u + 1013904223u;
        input[i] += 0.1f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }

    const auto latency = static_cast<size_t> (pitch.latency ());
    const auto margin = static_cast<size_t> (0.03 * kFs);
    std::vector<float> out;
    std::vector<double> meterInBurst;
    for (size_t i = 0; i < input.size () + latency; ++i)
    {
        const float y = pitch.processSample (i < input.size () ? input[i] : 0.0f);
        if (i >= latency)
            out.push_back (y);
        if (i >= burstFrom + margin + latency && i < burstTo - margin + latency)
        {
            EXPECT_FALSE (pitch.pitchVoiced) << i;
            meterInBurst.push_back (pitch.detectedCents + pitch.outputCents);
        }
    }
    for (size_t i = burstFrom + margin; i < burstTo - margin; ++i)
        ASSERT_EQ (out[i], input[i]) << i;
    ASSERT_FALSE (meterInBurst.empty ());
    for (double m : meterInBurst)
        EXPECT_EQ (m, meterInBurst.front ());
}

TEST (PitchCorrector, RetuneSpeedSetsHowTheCorrectionArrives)
{
    // A tone 40 cents sharp of A4; at 0.3 s "Fine Tune" moves the target by +30
    // cents. The first step of the run jumps to the target only below 5 ms;
    // afterwards the correction approaches it with the retune time constant,
    // in output time (an octave up, the steps come twice as often).
    struct Case
    {
        float retuneMs, transpose;
        bool firstStepJumps;
    };
    for (const Case c : { Case { 0.0f, 0.0f, true }, Case { 3.0f, 0.0f, true }, Case { 5.0f, 0.0f, false },
             Case { 15.0f, 0.0f, false }, Case { 15.0f, 12.0f, false } })
    {
        const double offset = 100.0 * c.transpose;
        vq::PitchCorrector pitch;
        pitch.prepare (kFs);
        auto p = defaultParams ();
        p[vqp2::kRetune] = c.retuneMs;
        p[vqp2::kTranspose] = c.transpose;
        pitch.setParams (p.data ());
        // After a pause, so that the run's first step is the first one recorded.
        auto input = vqeval::harmonicTone (440.0 * std::exp2 (40.0 / 1200.0), kFs, static_cast<size_t> (0.7 * kFs));
        std::fill (input.begin (), input.begin () + static_cast<long> (0.1 * kFs), 0.0f);
        const size_t change = static_cast<size_t> (0.4 * kFs) + static_cast<size_t> (pitch.latency ());
        const auto steps = recordSteps (pitch, input,
            [&] (size_t i)
            {
                if (i == change)
                {
                    p[vqp2::kFine] = 30.0f;
                    pitch.setParams (p.data ());
                }
            });
        ASSERT_GT (steps.size (), 50u);
        const double firstDesired = 6900.0 + offset - steps[0].detected;
        EXPECT_NEAR (steps[0].shift, c.firstStepJumps ? firstDesired : 0.0, 1e-9) << c.retuneMs;

        // Time constant seen over the steps after the change: the remaining
        // distance shrinks by exp (-elapsed / T).
        size_t k = 0;
        while (k < steps.size () && steps[k].voicedTime < 0.25)
            ++k;
        ASSERT_LT (k + 3, steps.size ());
        // Find the first step that saw the new target.
        while (k < steps.size () && std::abs (6930.0 + offset - steps[k].detected - steps[k].shift) > 29.0
            && std::abs (6900.0 + offset - steps[k].detected - steps[k].shift) < 1.0)
            ++k;
        const double before = 6930.0 + offset - steps[k - 1].detected - steps[k - 1].shift; // about 30
        const double after = 6930.0 + offset - steps[k].detected - steps[k].shift;
        const double elapsed = steps[k].voicedTime - steps[k - 1].voicedTime;
        if (c.retuneMs == 0.0f)
        {
            EXPECT_NEAR (after, 0.0, 1e-9);
        }
        else
        {
            const double measuredMs = 1000.0 * elapsed / std::log (before / after);
            EXPECT_NEAR (measuredMs, c.retuneMs, 0.1 * c.retuneMs) << c.retuneMs << " ms, transpose " << c.transpose;
        }
    }
}

TEST (PitchCorrector, HumanizeLengthensTheRetuneTimeAsTheNoteLasts)
{
    // Retune Speed 20 ms: with Humanize 100 % the time constant grows to 80 ms
    // 0.35 s into a run, and a new run starts again at 20 ms.
    struct Case
    {
        float humanize;
        double expectedLateMs;
    };
    for (const Case c : { Case { 0.0f, 20.0 }, Case { 100.0f, 80.0 } })
    {
        vq::PitchCorrector pitch;
        pitch.prepare (kFs);
        auto p = defaultParams ();
        p[vqp2::kRetune] = 20.0f;
        p[vqp2::kHumanize] = c.humanize;
        pitch.setParams (p.data ());
        // 0.1 s pause, a tone on A4 until 0.9 s, a pause, then a tone 45 cents flat.
        auto input = vqeval::harmonicTone (440.0, kFs, static_cast<size_t> (1.4 * kFs));
        const auto flat = vqeval::harmonicTone (440.0 * std::exp2 (-45.0 / 1200.0), kFs, input.size ());
        for (size_t i = 0; i < input.size (); ++i)
        {
            const double t = static_cast<double> (i) / kFs;
            input[i] = t < 0.1 || (t >= 0.9 && t < 1.0) ? 0.0f : (t >= 1.0 ? flat[i] : input[i]);
        }
        const auto latency = static_cast<size_t> (pitch.latency ());
        const size_t change = static_cast<size_t> (0.6 * kFs) + latency; // 0.5 s into the first run
        // About 0.175 s into the second run (steps run up to maxHalf ahead of the output).
        const size_t change2 = static_cast<size_t> (1.175 * kFs) + latency - 600;
        const auto steps = recordSteps (pitch, input,
            [&] (size_t i)
            {
                if (i == change || i == change2)
                {
                    p[vqp2::kFine] = i == change ? 30.0f : 0.0f;
                    pitch.setParams (p.data ());
                }
            });

        // Late in the first run: the step response to the fine-tune change.
        size_t k = 1;
        while (k < steps.size ()
            && !(steps[k].voicedTime > 0.45 && steps[k].voicedTime < 0.6 && steps[k].shift - steps[k - 1].shift > 0.3))
            ++k;
        ASSERT_LT (k + 1, steps.size ());
        const double before = 6930.0 - steps[k - 1].detected - steps[k - 1].shift;
        const double after = 6930.0 - steps[k].detected - steps[k].shift;
        const double lateMs = 1000.0 * (steps[k].voicedTime - steps[k - 1].voicedTime) / std::log (before / after);
        EXPECT_NEAR (lateMs, c.expectedLateMs, 0.05 * c.expectedLateMs) << c.humanize;

        // Second run: its first steps glide with the plain 20 ms again (the
        // effective time constant at voiced time v is 20 (1 + 3 h v / 0.35)).
        size_t r = 0;
        while (r < steps.size () && !(steps[r].voicedTime < 0.01 && steps[r].detected < 6880.0))
            ++r;
        ASSERT_LT (r + 2, steps.size ());
        EXPECT_DOUBLE_EQ (steps[r].shift, 0.0); // 20 ms is not below 5 ms: no jump
        const double d1 = 6930.0 - steps[r + 1].detected - steps[r + 1].shift;
        const double d2 = 6930.0 - steps[r + 2].detected - steps[r + 2].shift;
        const double earlyMs = 1000.0 * (steps[r + 2].voicedTime - steps[r + 1].voicedTime) / std::log (d1 / d2);
        EXPECT_NEAR (earlyMs, 20.0 * (1.0 + 3.0 * c.humanize / 100.0 * steps[r + 1].voicedTime / 0.35), 1.0)
            << c.humanize;

        // Half-way up the ramp: the step response to the fine tune going back to 0.
        size_t m = r + 1;
        while (m < steps.size () && !(steps[m].voicedTime > 0.1 && steps[m - 1].shift - steps[m].shift > 0.3))
            ++m;
        ASSERT_LT (m, steps.size ());
        const double m1 = 6900.0 - steps[m - 1].detected - steps[m - 1].shift;
        const double m2 = 6900.0 - steps[m].detected - steps[m].shift;
        const double midMs = 1000.0 * (steps[m].voicedTime - steps[m - 1].voicedTime) / std::log (m1 / m2);
        EXPECT_GT (steps[m - 1].voicedTime, 0.15);
        EXPECT_LT (steps[m - 1].voicedTime, 0.2);
        const double midExpected = 20.0 * (1.0 + 3.0 * c.humanize / 100.0 * steps[m - 1].voicedTime / 0.35);
        EXPECT_NEAR (midMs, midExpected, 0.05 * midExpected) << c.humanize;
    }
}

TEST (PitchCorrector, DetectedPitchIsLimitedToTheRange)
{
    // The range is narrowed while a note is held: the steps that still read
    // the note from the history use it limited to 0.8 Range Low ... 1.2 Range
    // High (the raised one), and the meter shows that limit.
    struct Case
    {
        const char* name;
        double toneHz;
        float lowAfter, highAfter;
        double usedHz;
    };
    const Case cases[] { { "Range Low 80 to 150", 100.0, 150.0f, 1000.0f, 120.0 },
        { "Range High 1200 to 300", 1100.0, 80.0f, 300.0f, 360.0 },
        { "Range High below Range Low + 50", 1100.0, 300.0f, 300.0f, 420.0 } };
    for (const auto& c : cases)
    {
        vq::PitchCorrector pitch;
        pitch.prepare (kFs);
        auto p = defaultParams ();
        p[vqp2::kRangeLow] = 80.0f;
        p[vqp2::kRangeHigh] = 1200.0f;
        pitch.setParams (p.data ());
        const auto input = vqeval::harmonicTone (c.toneHz, kFs, static_cast<size_t> (0.5 * kFs), 4);
        const double expected = 1200.0 * std::log2 (c.usedHz / 440.0) + 6900.0;
        const size_t change = static_cast<size_t> (0.35 * kFs);
        double lastTime = -1.0;
        int limited = 0, other = 0;
        for (size_t i = 0; i < input.size (); ++i)
        {
            if (i == change)
            {
                p[vqp2::kRangeLow] = c.lowAfter;
                p[vqp2::kRangeHigh] = c.highAfter;
                pitch.setParams (p.data ());
                lastTime = pitch.voicedTime; // the steps from here on
            }
            pitch.processSample (input[i]);
            // The steps of the first quarter latency after the change read
            // entries analysed before it (at the old range).
            if (i >= change && i < change + static_cast<size_t> (pitch.latency () / 4) && pitch.pitchVoiced
                && pitch.voicedTime != lastTime)
            {
                (std::abs (pitch.detectedCents - expected) < 1e-9 ? limited : other) += 1;
                lastTime = pitch.voicedTime;
            }
        }
        EXPECT_GT (limited, 0) << c.name;
        EXPECT_EQ (other, 0) << c.name;
    }
}

TEST (PitchCorrector, NoteStickinessHoldsTheNoteThroughASmallMove)
{
    // A vowel 40 cents above A4 (pulled to A4), then in the same breath 65
    // cents above it: A#4 is now 35 cents away, A4 65. The note changes only
    // when A#4 is nearer by more than "Note Stickiness". After a pause the
    // new phrase starts without a note to hold.
    struct Case
    {
        float stickiness;
        bool pause;
        double finalNote;
    };
    for (const Case c : { Case { 0.0f, false, 7000.0 }, Case { 25.0f, false, 7000.0 }, Case { 40.0f, false, 6900.0 },
             Case { 40.0f, true, 7000.0 } })
    {
        vq::PitchCorrector pitch;
        pitch.prepare (kFs);
        auto p = defaultParams ();
        p[vqp2::kRetune] = 0.0f;
        p[vqp2::kHyst] = c.stickiness;
        pitch.setParams (p.data ());
        const auto length = static_cast<size_t> (0.6 * kFs), second = static_cast<size_t> (0.3 * kFs);
        std::vector<float> input;
        if (c.pause)
        {
            // Two tones with 0.1 s of silence between them.
            input = vqeval::harmonicTone (440.0 * std::exp2 (40.0 / 1200.0), kFs, length);
            const auto later = vqeval::harmonicTone (440.0 * std::exp2 (65.0 / 1200.0), kFs, length);
            std::fill (input.begin () + static_cast<long> (0.2 * kFs), input.begin () + static_cast<long> (second), 0.0f);
            std::copy (later.begin () + static_cast<long> (second), later.end (), input.begin () + static_cast<long> (second));
        }
        else
        {
            std::vector<double> f0 (length, 440.0 * std::exp2 (40.0 / 1200.0));
            std::fill (f0.begin () + static_cast<long> (second), f0.end (), 440.0 * std::exp2 (65.0 / 1200.0));
            input = vqeval::renderVoice (f0, kFs);
        }
        for (const float x : input)
            pitch.processSample (x);
        ASSERT_TRUE (pitch.pitchVoiced) << c.stickiness;
        EXPECT_NEAR (pitch.detectedCents, 6965.0, 2.0) << c.stickiness;
        EXPECT_NEAR (pitch.outputCents, c.finalNote, 1e-6) << c.stickiness;
    }
}

TEST (PitchCorrector, QuantizerIsRebuiltOnlyWhenTheNoteSetChanges)
{
    vq::PitchCorrector pitch;
    pitch.prepare (kFs);
    auto p = defaultParams ();
    pitch.setParams (p.data ());
    const double* storage = pitch.quantizer.pitchClasses.data ();

    struct Change
    {
        const char* name;
        int index;
        float value;
        bool rebuilds;
    };
    const std::vector<Change> changes {
        { "retune speed", vqp2::kRetune, 120.0f, false },
        { "stickiness", vqp2::kHyst, 40.0f, false },
        { "switch 1.0 to 0.7 stays on", vqp2::kNOn0 + 3, 0.7f, false },
        { "key 0 to 0.9 truncates to 0", vqp2::kKey, 0.9f, false },
        { "one trim", vqp2::kNCt0 + 3, 0.5f, true },
        { "C's trim", vqp2::kNCt0, 0.25f, true },
        { "a switch off", vqp2::kNOn0 + 5, 0.0f, true },
        { "key", vqp2::kKey, 2.0f, true },
        { "scale", vqp2::kScale, 1.0f, true },
    };
    for (const auto& c : changes)
    {
        pitch.hasNote = true;
        p[static_cast<size_t> (c.index)] = c.value;
        pitch.setParams (p.data ());
        EXPECT_EQ (pitch.hasNote, !c.rebuilds) << c.name;
        EXPECT_EQ (pitch.quantizer.pitchClasses.data (), storage) << c.name;
    }
    // D major with the trims: the +0.25 on C and +0.5 on D sharp are not in
    // the scale.
    const std::vector<double> dMajor { 100, 200, 400, 600, 700, 900, 1100 };
    EXPECT_EQ (pitch.quantizer.pitchClasses, dMajor);
    // The note map takes the switches and trims as they now stand.
    p[vqp2::kScale] = 25.0f;
    pitch.setParams (p.data ());
    const std::vector<double> noteMap { 0.25, 100, 200, 300.5, 400, 600, 700, 800, 900, 1000, 1100 };
    EXPECT_EQ (pitch.quantizer.pitchClasses, noteMap);
}

TEST (PitchCorrector, ShortDropoutInsideAVowelKeepsTheCorrection)
{
    // A held vowel with 8 ms of noise in place of the voice: the detector loses
    // the pitch for a few hops. The corrector must bridge the gap instead of
    // fading to the dry voice and back.
    vq::PitchCorrector pitch;
    pitch.prepare (kFs);
    auto p = defaultParams ();
    p[vqp2::kRetune] = 0.0f;
    pitch.setParams (p.data ());
    const std::vector<double> f0 (static_cast<size_t> (0.6 * kFs), 240.0);
    auto input = vqeval::renderVoice (f0, kFs);
    const auto clickFrom = static_cast<size_t> (0.3 * kFs), clickTo = clickFrom + static_cast<size_t> (0.008 * kFs);
    uint32_t state = 3u;
    for (size_t i = clickFrom; i < clickTo; ++i)
    {
        state = state * 1664525u + 1013904223u;
        input[i] = 0.3f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    const auto latency = static_cast<size_t> (pitch.latency ());
    float lowestMix = 1.0f;
    for (size_t i = 0; i < input.size () + latency; ++i)
    {
        pitch.processSample (i < input.size () ? input[i] : 0.0f);
        if (i >= latency + static_cast<size_t> (0.15 * kFs) && i < latency + static_cast<size_t> (0.5 * kFs))
            lowestMix = std::min (lowestMix, pitch.voicedMix);
    }
    int unvoicedEntries = 0;
    for (std::int64_t e = 0; e < pitch.detector.entryCount; ++e)
    {
        const auto slot = static_cast<size_t> (e & (vq::PitchDetector::kHistorySize - 1));
        const auto t = pitch.detector.historyTime[slot];
        if (t > static_cast<std::int64_t> (0.15 * kFs) && t < static_cast<std::int64_t> (0.5 * kFs))
            unvoicedEntries += pitch.detector.historyVoiced[slot] == 0 ? 1 : 0;
    }
    EXPECT_GE (unvoicedEntries, 2); // the noise does cost the detector some hops
    EXPECT_GT (lowestMix, 0.99f);
}

TEST (PitchCorrector, VoicedMixFadesWithATwoMillisecondTimeConstant)
{
    // Silence, a tone, silence: the share of re-synthesised signal follows
    // the history's voicing as a one-pole with a 2 ms time constant, in and
    // out, at every rate: from the sample where it starts to move it is
    // within 1/e of its goal after 2 ms.
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        vq::PitchCorrector pitch;
        pitch.prepare (fs);
        auto input = vqeval::harmonicTone (220.0, fs, static_cast<size_t> (0.6 * fs));
        std::fill (input.begin (), input.begin () + static_cast<long> (0.1 * fs), 0.0f);
        std::fill (input.begin () + static_cast<long> (0.35 * fs), input.end (), 0.0f);
        std::vector<float> mix;
        for (const float x : input)
        {
            pitch.processSample (x);
            mix.push_back (pitch.voicedMix);
        }
        const auto firstWhere = [&] (size_t from, auto&& condition)
        {
            size_t i = from;
            while (i < mix.size () && !condition (mix[i]))
                ++i;
            return i;
        };
        const double expected = 0.002 * fs;
        const size_t riseFrom = firstWhere (0, [] (float m) { return m > 0.0f; });
        const size_t risen = firstWhere (riseFrom, [] (float m) { return m >= 1.0f - std::exp (-1.0f); });
        const size_t fallFrom = firstWhere (risen, [] (float m) { return m > 0.999f; });
        const size_t fallStart = firstWhere (fallFrom, [] (float m) { return m < 0.999f; });
        const size_t fallen = firstWhere (fallStart, [] (float m) { return m <= std::exp (-1.0f); });
        ASSERT_LT (fallen, mix.size ()) << fs;
        // The first moving sample has already taken one step.
        EXPECT_NEAR (static_cast<double> (risen - riseFrom + 1), expected, 2.0) << fs;
        // Counted from the last sample at the full mix (about 0.999 ... 1).
        EXPECT_NEAR (static_cast<double> (fallen - fallStart + 1), expected, 2.0) << fs;
    }
}

TEST (PitchCorrector, VoicedFadeSettlesOnExactZero)
{
    // Where denormals are not flushed, an exponential fade-out would keep
    // multiplying ever smaller subnormals; it must end on a plain 0.
    vq::PitchCorrector pitch;
    pitch.prepare (kFs);
    auto input = vqeval::harmonicTone (220.0, kFs, static_cast<size_t> (1.5 * kFs));
    std::fill (input.begin () + static_cast<long> (0.5 * kFs), input.end (), 0.0f);
    float highest = 0.0f;
    for (const float x : input)
    {
        pitch.processSample (x);
        highest = std::max (highest, pitch.voicedMix);
    }
    EXPECT_GT (highest, 0.99f);
    EXPECT_EQ (pitch.voicedMix, 0.0f);
}

TEST (PitchCorrector, LevelAfterALargeDownwardShiftFollowsThePulseRate)
{
    // Shifts beyond a whole tone down use the narrower grain content window.
    // Each pitch pulse keeps its shape and energy and the pulses come less
    // often, so the level follows the pulse rate: 10 log10 (ratio) dB, -3 dB
    // an octave down. Gaps filled wrongly or a window sum that no longer
    // matches the grains move it away from that.
    for (const float transpose : { -3.0f, -7.0f, -12.0f })
    {
        vq::PitchCorrector pitch;
        prepareTransposed (pitch, transpose);
        const auto input = vqeval::harmonicTone (440.0, kFs, static_cast<size_t> (0.8 * kFs), 8);
        const auto out = runAligned (pitch, input);
        const auto rmsOf = [] (const std::vector<float>& x, size_t a, size_t b) {
            double s = 0.0;
            for (size_t i = a; i < b; ++i)
                s += static_cast<double> (x[i]) * x[i];
            return std::sqrt (s / static_cast<double> (b - a));
        };
        const auto from = static_cast<size_t> (0.2 * kFs), to = static_cast<size_t> (0.75 * kFs);
        const double levelDb = 20.0 * std::log10 (rmsOf (out, from, to) / rmsOf (input, from, to));
        EXPECT_NEAR (levelDb, 10.0 * std::log10 (std::exp2 (transpose / 12.0)), 1.0) << "transpose " << transpose;
        const double expectedHz = 440.0 * std::exp2 (transpose / 12.0);
        EXPECT_NEAR (centsBetween (peakFrequency (out, from, to, kFs, 0.9 * expectedHz, 1.1 * expectedHz), expectedHz), 0.0, 2.0)
            << "transpose " << transpose;
    }
}

TEST (PitchCorrector, ACorrectionKeepsTheUpperHarmonicsOfALowVoice)
{
    // A low voice with forty harmonics whose phases are unrelated, as a
    // voice's are, off its note by less than a semitone and corrected at once.
    // Each output harmonic must keep the level (relative to the fundamental)
    // the input's has. With the grains' content read at the source period,
    // each output harmonic mixed two neighbouring input harmonics, which add or
    // cancel by their phases: harmonics came out up to 18 dB (at 44.1 kHz, 30
    // dB) down, at random.
    struct Case
    {
        double fs, noteHz, offCents;
    };
    for (const Case c : { Case { 48000.0, 97.999, 45.0 }, Case { 44100.0, 130.813, -40.0 },
             Case { 48000.0, 196.0, 30.0 }, Case { 96000.0, 110.0, -30.0 } })
    {
        vq::PitchCorrector pitch;
        pitch.prepare (c.fs);
        auto p = defaultParams ();
        p[vqp2::kRetune] = 0.0f;
        pitch.setParams (p.data ());
        const double inputHz = c.noteHz * std::exp2 (c.offCents / 1200.0);
        const auto length = static_cast<size_t> (0.8 * c.fs);
        std::array<double, 41> phases {};
        std::uint32_t noise = 12345u;
        for (auto& phase : phases)
        {
            noise = noise * 1664525u + 1013904223u;
            phase = 2.0 * vqeval::kPi * static_cast<double> (noise >> 8) / 16777216.0;
        }
        std::vector<float> input (length);
        for (size_t i = 0; i < length; ++i)
        {
            double y = 0.0;
            for (int k = 1; k <= 40; ++k)
                y += std::sin (2.0 * vqeval::kPi * k * inputHz * static_cast<double> (i) / c.fs
                         + phases[static_cast<size_t> (k)])
                    / std::sqrt (k);
            input[i] = static_cast<float> (0.05 * y);
        }
        const auto out = runAligned (pitch, input);
        const auto from = static_cast<size_t> (0.25 * c.fs), to = static_cast<size_t> (0.75 * c.fs);
        const double inFundamental = lineLevelDb (input, from, to, c.fs, inputHz);
        const double outFundamental = lineLevelDb (out, from, to, c.fs, c.noteHz);
        for (int k = 2; k <= 40; ++k)
        {
            const double inRelative = lineLevelDb (input, from, to, c.fs, k * inputHz) - inFundamental;
            const double outRelative = lineLevelDb (out, from, to, c.fs, k * c.noteHz) - outFundamental;
            EXPECT_NEAR (outRelative, inRelative, 1.0) << c.fs << " Hz, " << c.noteHz << " Hz, harmonic " << k;
        }
    }
}

TEST (PitchCorrector, ShiftsBeyondASemitoneKeepTheFormants)
{
    // A vowel transposed by whole tones keeps its formants where the voice has
    // them: only within the small corrections of tuning is the grains' content
    // resampled (which moves the formants by the shift's ratio, under 3 % at
    // 50 cents); beyond twice that it is read at the source period. The
    // output's harmonic levels, read off the line through them at the input's
    // harmonics between 300 Hz and 3 kHz, must match the input's levels
    // better as they are than moved by the pitch's ratio.
    for (const float transpose : { 2.0f, -3.0f, 5.0f })
    {
        vq::PitchCorrector pitch;
        prepareTransposed (pitch, transpose);
        // A steady A2 vowel, on its note: the shift is the transpose alone.
        const std::vector<double> f0 (static_cast<size_t> (0.8 * kFs), 110.0);
        const auto input = vqeval::renderVoice (f0, kFs);
        const auto out = runAligned (pitch, input);
        const auto from = static_cast<size_t> (0.25 * kFs), to = static_cast<size_t> (0.75 * kFs);
        const double ratio = std::exp2 (transpose / 12.0), outHz = 110.0 * ratio;
        std::vector<double> outDb;
        for (int k = 1; k * outHz < 4000.0; ++k)
            outDb.push_back (lineLevelDb (out, from, to, kFs, k * outHz));
        // The output's envelope at frequency f, linear between its harmonics.
        const auto envelope = [&] (double f)
        {
            const double pos = f / outHz - 1.0;
            const auto i = static_cast<size_t> (pos);
            return outDb[i] + (pos - static_cast<double> (i)) * (outDb[i + 1] - outDb[i]);
        };
        double kept = 0.0, moved = 0.0;
        for (int k = 1; k * 110.0 <= 3000.0; ++k)
        {
            if (k * 110.0 < 300.0)
                continue;
            const double level = lineLevelDb (input, from, to, kFs, k * 110.0);
            kept += std::abs (envelope (k * 110.0) - level);
            moved += std::abs (envelope (k * 110.0 * ratio) - level);
        }
        EXPECT_LT (kept, 0.75 * moved) << "transpose " << transpose << ": level differences summed over the "
                                       << "harmonics, formants kept " << kept << " dB, moved with the pitch " << moved
                                       << " dB";
    }
}
