#include "dsp/PitchDetector.h"
#include "../../tools/pitch_eval/DetectorReads.h"
#include "../../tools/pitch_eval/SyntheticVoice.h"
#include "dsp/PitchCorrector.h"
#include "dsp/PitchKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using vqeval::voicedEstimates;

double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** The largest distance in cents of any estimate from f0. */
double worstCentsOff (const std::vector<double>& hz, double f0)
{
    double worst = 0.0;
    for (double h : hz)
        worst = std::max (worst, std::abs (centsBetween (h, f0)));
    return worst;
}

/** Entries a detector prepared at `fs` holds after `length` samples: one per
    analysis, as silence (every analysis unvoiced) shows. */
std::int64_t analysesIn (size_t length, double fs)
{
    vq::PitchDetector silent;
    silent.prepare (fs, 65536);
    for (size_t i = 0; i < length; ++i)
        silent.push (0.0f);
    return silent.entryCount;
}

/** Runs a fresh detector over `voice`: every voiced estimate after 0.1 s is
    within `limitCents` of f0, and the history holds one entry per analysis
    (rejected frames are stored as unvoiced, never dropped). */
void expectEveryReadNear (const std::vector<float>& voice, double fs, double f0, double limitCents)
{
    vq::PitchDetector detector;
    detector.prepare (fs, 65536);
    int unvoiced = 0;
    const auto hz = voicedEstimates (detector, voice, fs, 0.1, unvoiced);
    ASSERT_FALSE (hz.empty ()) << f0 << " Hz";
    EXPECT_LT (worstCentsOff (hz, f0), limitCents) << f0 << " Hz";
    EXPECT_EQ (detector.entryCount, analysesIn (voice.size (), fs)) << f0 << " Hz";
}


/** Runs a fresh detector over `voice`: every analysis after 0.1 s is voiced
    and within `limitCents` of f0. */
void expectVoicedAndNear (const std::vector<float>& voice, double fs, double f0, double limitCents)
{
    vq::PitchDetector detector;
    detector.prepare (fs, 65536);
    int unvoiced = 0;
    const auto hz = voicedEstimates (detector, voice, fs, 0.1, unvoiced);
    EXPECT_EQ (unvoiced, 0);
    EXPECT_LT (worstCentsOff (hz, f0), limitCents);
}

/** 0 outside [start, start + length], rising to 1 and back as a raised cosine within. */
double raisedCosine (double t, double start, double length)
{
    return t > start && t < start + length ? 0.5 - 0.5 * std::cos (2.0 * vqeval::kPi * (t - start) / length) : 0.0;
}

/** A vowel of harmonics at 1/h up to 4 kHz, 0.6 s long: the odd harmonics (the
    fundamental among them) at gain oddGain (t) against 1 for the even ones,
    the pitch f0 times bend (t). */
template <typename OddGain, typename Bend>
std::vector<float> oddHarmonicVowel (double f0, double fs, OddGain oddGain, Bend bend)
{
    std::vector<float> x (static_cast<size_t> (0.6 * fs));
    double phase = 0.0;
    for (size_t i = 0; i < x.size (); ++i)
    {
        const double t = static_cast<double> (i) / fs;
        const double odd = oddGain (t);
        phase += 2.0 * vqeval::kPi * f0 * bend (t) / fs;
        double y = 0.0;
        for (int h = 1; h * f0 < 4000.0; ++h)
            y += (h % 2 == 1 ? odd : 1.0) / h * std::sin (h * phase);
        x[i] = static_cast<float> (0.2 * y);
    }
    return x;
}

/** A u curve at 1 with V-shaped dips: (lag, depth) pairs; s gets its own dips. */
struct Curves
{
    std::vector<float> u, s;

    explicit Curves (int size)
        : u (static_cast<size_t> (size), 1.0f)
        , s (static_cast<size_t> (size), 1.0f)
    {
    }

    static void dip (std::vector<float>& curve, int lag, float depth)
    {
        curve[static_cast<size_t> (lag)] = depth;
        curve[static_cast<size_t> (lag - 1)] = std::min (curve[static_cast<size_t> (lag - 1)], depth + 0.3f);
        curve[static_cast<size_t> (lag + 1)] = std::min (curve[static_cast<size_t> (lag + 1)], depth + 0.3f);
    }
};
} // namespace

TEST (PitchDetector, ConstantsAndLatencyFollowTheSampleRate)
{
    struct RateCase
    {
        double rate;
        int decimation, hop, latency;
    };
    const RateCase cases[] { { 22050, 2, 55, 942 }, { 44100, 4, 110, 1819 }, { 48000, 4, 120, 1969 },
        { 88200, 8, 221, 3575 }, { 96000, 8, 240, 3873 }, { 192000, 17, 480, 7713 } };
    for (const auto& c : cases)
    {
        const auto k = vq::DetectorConstants::forRate (c.rate);
        EXPECT_EQ (k.decimation, c.decimation) << c.rate;
        EXPECT_EQ (k.hop, c.hop) << c.rate;
        vq::PitchCorrector pitch;
        pitch.prepare (c.rate);
        EXPECT_EQ (pitch.latency (), c.latency) << c.rate;
    }
    const auto k = vq::DetectorConstants::forRate (44100);
    EXPECT_EQ (k.tauMax, 140);
    EXPECT_EQ (k.minLag0, 9);
    EXPECT_EQ (k.window, 148);
    EXPECT_EQ (k.frameLength, 288);
}

TEST (PitchDetector, FirstAnalysisWaitsForAFullFrame)
{
    vq::PitchDetector detector;
    detector.prepare (44100, 16384);
    const auto tone = vqeval::harmonicTone (220.0, 44100, 1300);
    for (int i = 0; i < 1209; ++i)
        detector.push (tone[static_cast<size_t> (i)]);
    EXPECT_EQ (detector.entryCount, 0);
    detector.push (tone[1209]);
    EXPECT_EQ (detector.entryCount, 1);
}

TEST (PitchDetector, HarmonicTonesAcrossRangeAndRates)
{
    for (const double fs : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (const double f0 : { 82.4, 130.8, 246.9, 440.0, 659.3, 987.8 })
        {
            vq::PitchDetector detector;
            detector.prepare (fs, 65536);
            const auto tone = vqeval::harmonicTone (f0, fs, static_cast<size_t> (0.2 * fs), 10);
            int unvoiced = 0;
            const auto hz = voicedEstimates (detector, tone, fs, 0.06, unvoiced);
            ASSERT_FALSE (hz.empty ()) << fs << " Hz, tone " << f0;
            EXPECT_EQ (unvoiced, 0) << fs << " Hz, tone " << f0;
            const double worst = worstCentsOff (hz, f0);
            // The full-rate refinement reads the period to a fraction of a
            // sample: below 500 Hz (periods of 88 samples and more at 44.1
            // kHz) to a third of a cent. At 22.05 kHz the top notes have
            // periods of 22 to 33 samples and ten harmonics up to 0.45 fs: the
            // parabolic refinement is coarser.
            EXPECT_LT (worst, fs < 40000.0 ? 5.0 : (f0 < 500.0 ? 0.3 : 1.0)) << fs << " Hz, tone " << f0;
        }
    }
}

TEST (PitchDetector, ReadingsDoNotDependOnTheInputRingSize)
{
    // The input ring wraps every few frames when it is small: the decimator
    // and the full-rate refinement then read across its end. Every reading
    // must be the same as with a ring that never wraps.
    struct Case
    {
        double fs;
        int smallRing;
    };
    for (const Case c : { Case { 48000.0, 2048 }, Case { 96000.0, 4096 } })
    {
        std::vector<vqeval::Note> melody { { 5200, 0.25, 5.5, 30 }, { 6400, 0.25, 5.8, 30 } };
        const auto voice = vqeval::renderVoice (vqeval::pitchTrack (melody, c.fs), c.fs, 0.3, 0.05);
        vq::PitchDetector small, large;
        small.prepare (c.fs, c.smallRing);
        large.prepare (c.fs, 1 << 17);
        for (const float x : voice)
        {
            small.push (x);
            large.push (x);
        }
        ASSERT_EQ (small.entryCount, large.entryCount) << c.fs;
        int voiced = 0;
        for (std::int64_t e = 0; e < small.entryCount; ++e)
        {
            const auto slot = static_cast<size_t> (e & (vq::PitchDetector::kHistorySize - 1));
            EXPECT_EQ (small.historyTime[slot], large.historyTime[slot]) << c.fs << ", entry " << e;
            EXPECT_EQ (small.historyVoiced[slot], large.historyVoiced[slot]) << c.fs << ", entry " << e;
            EXPECT_EQ (small.historyValue[slot], large.historyValue[slot]) << c.fs << ", entry " << e;
            voiced += small.historyVoiced[slot];
        }
        EXPECT_GT (voiced, small.entryCount / 2) << c.fs;
    }
}

TEST (PitchDetector, TheDifferenceCarriedFromHopToHopIsTheFramesOwn)
{
    // Each hop's difference function is the last one with the terms of the
    // samples that entered the window added and those that left taken away.
    // Against a plain sum over every analysed frame: after a full-scale noise
    // burst (whose terms must leave without a trace), across a gated gap, into
    // and out of rumble (high-passed frames come from another signal), and at
    // 44.1 kHz, where the frame moves 27 or 28 samples a hop.
    for (const double fs : { 48000.0, 44100.0 })
    {
        std::vector<float> x;
        std::uint32_t seed = 99u;
        for (int i = 0; i < static_cast<int> (0.2 * fs); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            x.push_back (0.95f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f));
        }
        const auto sung = vqeval::renderVoice (
            vqeval::pitchTrack ({ { 6400, 0.5, 5.5, 30 }, { 5900, 0.5, 5.0, 25 } }, fs), fs, 0.05, 0.05);
        x.insert (x.end (), sung.begin (), sung.end ());
        x.resize (x.size () + static_cast<size_t> (0.1 * fs), 0.0f);
        const size_t rumbleFrom = x.size ();
        x.insert (x.end (), sung.begin (), sung.end ());
        for (size_t i = rumbleFrom; i < rumbleFrom + static_cast<size_t> (0.6 * fs); ++i)
            x[i] += static_cast<float> (0.2 * std::sin (2.0 * vqeval::kPi * 25.0 * static_cast<double> (i) / fs));

        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        const auto& k = detector.constants ();
        std::int64_t seen = 0;
        int checked = 0;
        double worst = 0.0;
        for (const float v : x)
        {
            detector.push (v);
            if (detector.entryCount == seen)
                continue;
            seen = detector.entryCount;
            const auto& f = detector.lastFrame ();
            double energy = 0.0;
            for (int j = 0; j < k.window; ++j)
                energy += static_cast<double> (f[static_cast<size_t> (j)]) * f[static_cast<size_t> (j)];
            if (std::sqrt (energy / k.window) < 2e-4)
                continue; // gated: no difference was taken
            double running = 0.0;
            for (int tau = 1; tau <= k.tauMax; ++tau)
            {
                double d = 0.0;
                for (int j = 0; j < k.window; ++j)
                {
                    const double e = static_cast<double> (f[static_cast<size_t> (j)]) - f[static_cast<size_t> (j + tau)];
                    d += e * e;
                }
                running += d;
                const double u = running > 1e-20 ? d * tau / running : 1.0;
                worst = std::max (worst, std::abs (u - detector.lastNormalisedDifference ()[static_cast<size_t> (tau)]));
            }
            ++checked;
        }
        EXPECT_GT (checked, static_cast<int> (1.6 * fs / k.hop)) << fs;
        EXPECT_LT (worst, 1e-5) << fs;
    }
}

TEST (PitchDetector, SungVoiceWithVibratoIsTracked)
{
    // Glottal pulses through formants with vibrato: away from the fast glides
    // between notes every estimate must follow the known f0 (no octave errors).
    const double fs = 48000;
    std::vector<vqeval::Note> melody { { 5200, 0.4, 5.5, 30 }, { 6400, 0.4, 5.8, 30 }, { 7600, 0.4, 5.2, 30 },
        { 4700, 0.4, 5.5, 30 } };
    const auto f0 = vqeval::pitchTrack (melody, fs);
    const auto voice = vqeval::renderVoice (f0, fs);
    vq::PitchDetector detector;
    detector.prepare (fs, 65536);
    std::int64_t seen = 0;
    int voiced = 0, checked = 0;
    double worst = 0.0;
    for (size_t i = 0; i < voice.size (); ++i)
    {
        detector.push (voice[i]);
        for (; seen < detector.entryCount; ++seen)
        {
            const auto slot = static_cast<size_t> (seen & 1023);
            const auto t = static_cast<size_t> (detector.historyTime[slot]);
            const auto margin = static_cast<size_t> (0.012 * fs);
            if (t < static_cast<size_t> (0.05 * fs) || t + margin >= f0.size ()
                || std::abs (centsBetween (f0[t - margin], f0[t + margin])) > 40.0)
                continue;
            ++checked;
            if (detector.historyVoiced[slot] == 0)
                continue;
            ++voiced;
            worst = std::max (worst, std::abs (centsBetween (std::exp2 (detector.historyValue[slot]), f0[t])));
        }
    }
    EXPECT_GT (checked, 400);
    EXPECT_EQ (voiced, checked);
    EXPECT_LT (worst, 5.0);
}

TEST (PitchDetector, VowelAfterARoughOnsetIsNotReadOctavesLow)
{
    // A vowel whose first 40 ms alternate loud and soft pulses (a rough, fry-like
    // onset: its true period is two pulses), then steady pulses. Once the
    // pulses are even, the vowel must be read at its own pitch, not held at
    // the doubled period of the onset.
    const double fs = 48000, f0 = 196.0, onsetDepth = 0.8;
    {
        auto voice = vqeval::renderVoice (std::vector<double> (static_cast<size_t> (0.4 * fs), f0), fs);
        for (size_t i = 0; i < static_cast<size_t> (0.04 * fs); ++i)
        {
            const auto pulse = static_cast<long> (std::floor (static_cast<double> (i) * f0 / fs + 0.2));
            voice[i] *= static_cast<float> (pulse % 2 == 0 ? 1.0 : 1.0 - onsetDepth);
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        int unvoiced = 0;
        const auto hz = voicedEstimates (detector, voice, fs, 0.1, unvoiced);
        ASSERT_FALSE (hz.empty ());
        EXPECT_EQ (unvoiced, 0);
        int low = 0;
        for (double h : hz)
            low += centsBetween (h, f0) < -50.0 ? 1 : 0;
        EXPECT_EQ (low, 0) << "of " << hz.size () << " estimates";
    }
}

TEST (PitchDetector, VowelIsReadFromItsOnsetAndTheConsonantBeforeItIsNot)
{
    // A hissed consonant for 100 ms, then a vowel. The analysis that first
    // reads the vowel compares a whole frame of it, so the vowel's pitch holds
    // from within a few milliseconds of its onset; the consonant stays
    // unvoiced to the end.
    const double fs = 48000;
    const auto onset = static_cast<std::int64_t> (0.1 * fs);
    for (const double f0 : { 110.0, 196.0, 330.0 })
    {
        std::vector<double> track (static_cast<size_t> (0.4 * fs), 0.0);
        std::fill (track.begin () + onset, track.end (), f0);
        auto voice = vqeval::renderVoice (track, fs);
        uint32_t state = 11u;
        for (std::int64_t i = 0; i < onset; ++i)
        {
            state = state * 1664525u + 1013904223u;
            voice[static_cast<size_t> (i)] = 0.05f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        for (float x : voice)
            detector.push (x);
        std::int64_t firstValid = -1;
        for (std::int64_t t = 0; t < static_cast<std::int64_t> (0.3 * fs); ++t)
        {
            const auto r = detector.pitchAt (t);
            if (r.valid)
            {
                EXPECT_LT (std::abs (centsBetween (r.hz, f0)), 50.0) << f0 << " Hz at " << t;
                if (firstValid < 0)
                    firstValid = t;
            }
            else if (firstValid >= 0)
            {
                ADD_FAILURE () << f0 << " Hz: unvoiced at " << t << " inside the vowel";
                break;
            }
        }
        EXPECT_GE (firstValid, onset - static_cast<std::int64_t> (0.003 * fs)) << f0 << " Hz";
        EXPECT_LE (firstValid, onset + static_cast<std::int64_t> (0.004 * fs)) << f0 << " Hz";
    }
}

TEST (PitchDetector, DecayingTailOfAPhraseIsNotReadAsANewPitch)
{
    // A vowel released over 150 ms by 30 dB, then the pulses stop: the
    // formants ring on into the noise floor. Every voiced read, to the last,
    // stays within a semitone of the vowel's pitch.
    const double fs = 48000;
    for (const double f0 : { 110.0, 165.0, 220.0, 262.0, 330.0 })
    {
        std::vector<double> track (static_cast<size_t> (0.6 * fs), 0.0);
        std::fill (track.begin (), track.begin () + static_cast<long> (0.45 * fs), f0);
        auto voice = vqeval::renderVoice (track, fs);
        const auto releaseFrom = static_cast<size_t> (0.3 * fs), releaseTo = static_cast<size_t> (0.45 * fs);
        for (size_t i = releaseFrom; i < voice.size (); ++i)
        {
            const double x = std::min (1.0, static_cast<double> (i - releaseFrom) / static_cast<double> (releaseTo - releaseFrom));
            voice[i] *= static_cast<float> (std::max (0.03, 0.5 + 0.5 * std::cos (vqeval::kPi * x)));
        }
        // The noise floor of a recording, 66 dB below the vowel's peak.
        uint32_t state = 5u;
        for (float& v : voice)
        {
            state = state * 1664525u + 1013904223u;
            v += 0.00015f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        int unvoiced = 0;
        const auto hz = voicedEstimates (detector, voice, fs, 0.1, unvoiced);
        ASSERT_FALSE (hz.empty ());
        const double worst = worstCentsOff (hz, f0);
        EXPECT_LT (worst, 100.0) << f0 << " Hz";
    }
}

TEST (PitchDetector, AFadingNoteIsReadUntilItFallsThirtyDecibelsBelowTheVoice)
{
    // A note fading at 70 dB/s (too slow to count as a stop) sinks below the
    // voice's remembered level, which falls by 40 dB/s: 20 dB under it after
    // 0.67 s, 30 dB after 1 s. From 20 dB down a read must stay within a
    // semitone of the pitch last read above that; from 30 dB down nothing is
    // read. A steady note is read to 1 s; one gliding down by 4 semitones a
    // second leaves the semitone 1/4 s after the 20 dB mark.
    const double fs = 48000, steady = 0.3;
    struct Case
    {
        double glide, voicedUntil, unvoicedFrom; // semitones/s; seconds into the fade
    };
    for (const Case c : { Case { 0.0, 0.96, 1.04 }, Case { -4.0, 0.89, 0.945 } })
    {
        const auto length = static_cast<size_t> ((steady + 1.1) * fs);
        std::vector<double> track (length);
        for (size_t i = 0; i < length; ++i)
            track[i] = 220.0 * std::exp2 (c.glide / 12.0 * std::max (0.0, static_cast<double> (i) / fs - steady));
        auto voice = vqeval::renderVoice (track, fs);
        for (size_t i = static_cast<size_t> (steady * fs); i < length; ++i)
            voice[i] *= static_cast<float> (std::pow (10.0, -70.0 * (static_cast<double> (i) / fs - steady) / 20.0));
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        detector.setGateDb (-140.0);
        for (const float v : voice)
            detector.push (v);
        int lateUnvoiced = 0;
        for (std::int64_t e = 0; e < detector.entryCount; ++e)
        {
            const auto slot = static_cast<size_t> (e & (vq::PitchDetector::kHistorySize - 1));
            const double t = static_cast<double> (detector.historyTime[slot]) / fs - steady;
            const bool voiced = detector.historyVoiced[slot] != 0;
            if (t > 0.05 && t < c.voicedUntil)
            {
                EXPECT_TRUE (voiced) << c.glide << " st/s, at " << t << " s";
            }
            if (t > c.unvoicedFrom)
            {
                EXPECT_FALSE (voiced) << c.glide << " st/s, at " << t << " s";
                lateUnvoiced += voiced ? 0 : 1;
            }
        }
        EXPECT_GT (lateUnvoiced, 10) << c.glide << " st/s";
    }
}

TEST (PitchDetector, QuietNoteAfterALoudOneWaitsForTheLevelMemoryToFall)
{
    // A loud note, then at once a quieter one. Within 20 dB of the loud
    // note's level, or within a semitone of its pitch while less than 30 dB
    // below, the new note is read at once; otherwise it counts as the loud
    // note's tail until the remembered level, falling by 40 dB/s, is near
    // enough: 2 dB later (50 ms) for a note 22 dB down, 6 dB (150 ms) for 26.
    const double fs = 48000;
    struct Case
    {
        double dropDb, semitones, earliestMs, latestMs;
    };
    const Case cases[] { { 18.0, 2.0, 0.0, 15.0 }, { 22.0, 0.5, 0.0, 15.0 }, { 22.0, 2.0, 35.0, 55.0 },
        { 32.0, 0.5, 35.0, 60.0 }, { 26.0, 3.0, 135.0, 165.0 } };
    for (const auto& c : cases)
    {
        const auto length = static_cast<size_t> (0.6 * fs), change = static_cast<size_t> (0.3 * fs);
        const double newHz = 220.0 * std::exp2 (c.semitones / 12.0);
        auto x = vqeval::harmonicTone (220.0, fs, length, 6);
        const auto quiet = vqeval::harmonicTone (newHz, fs, length, 6, 0.3 * std::pow (10.0, -c.dropDb / 20.0));
        std::copy (quiet.begin () + static_cast<long> (change), quiet.end (), x.begin () + static_cast<long> (change));
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        for (const float v : x)
            detector.push (v);
        double firstRead = -1.0;
        for (std::int64_t e = 0; e < detector.entryCount && firstRead < 0.0; ++e)
        {
            const auto slot = static_cast<size_t> (e & (vq::PitchDetector::kHistorySize - 1));
            if (detector.historyVoiced[slot] != 0
                && std::abs (centsBetween (std::exp2 (static_cast<double> (detector.historyValue[slot])), newHz)) < 30.0)
                firstRead = 1000.0 * static_cast<double> (detector.historyTime[slot] - static_cast<std::int64_t> (change)) / fs;
        }
        EXPECT_GE (firstRead, c.earliestMs) << c.dropDb << " dB down, " << c.semitones << " semitones";
        EXPECT_LE (firstRead, c.latestMs) << c.dropDb << " dB down, " << c.semitones << " semitones";
    }
}

TEST (PitchDetector, AVowelThatStopsAbruptlyLeavesNoPitchInItsRinging)
{
    // The pulses stop within 10 ms and the formants ring on for a few
    // milliseconds more, periodic at their own common period: while the level
    // falls that fast, no read may wander off the vowel's pitch (the ringing
    // read 4 to 25 semitones away). Those frames are unvoiced entries in the
    // history, one per analysis like every other.
    const double fs = 48000;
    for (const double f0 : { 165.0, 220.0, 392.0, 456.0, 523.0, 880.0 })
    {
        std::vector<double> track (static_cast<size_t> (0.4 * fs), 0.0);
        std::fill (track.begin (), track.begin () + static_cast<long> (0.2 * fs), f0);
        const auto voice = vqeval::renderVoice (track, fs);
        expectEveryReadNear (voice, fs, f0, 150.0);
    }
}

TEST (PitchDetector, ABreathyVoiceIsReadAtItsPeriodNotAtAMultiple)
{
    // Breath noise through the formants stays correlated for milliseconds and
    // deepens some multiples of the period below the period's own dip. The
    // old lag choice read these vowels two, three or four periods long on
    // 25-73 % of the frames (all of them at 424 Hz); a frame left unvoiced is
    // fine where the run bridges it, a multiple is not.
    struct BreathCase
    {
        double fs, f0, breath;
    };
    for (const auto& c : { BreathCase { 48000, 164, 0.5 }, BreathCase { 96000, 212, 0.5 }, BreathCase { 48000, 280, 1.0 },
             BreathCase { 44100, 300, 1.0 }, BreathCase { 48000, 424, 1.0 } })
    {
        const auto voice = vqeval::renderVoice (std::vector<double> (static_cast<size_t> (0.5 * c.fs), c.f0), c.fs, 0.3, c.breath);
        vq::PitchDetector detector;
        detector.prepare (c.fs, 65536);
        int unvoiced = 0;
        const auto hz = voicedEstimates (detector, voice, c.fs, 0.1, unvoiced);
        int onNote = 0, multiples = 0;
        for (const double h : hz)
        {
            onNote += std::abs (centsBetween (h, c.f0)) <= 50.0 ? 1 : 0;
            multiples += centsBetween (h, c.f0) < -600.0 ? 1 : 0;
        }
        const auto entries = static_cast<double> (hz.size ()) + unvoiced;
        EXPECT_GE (onNote, 0.75 * entries) << c.f0 << " Hz at " << c.fs;
        EXPECT_LE (multiples, entries / 6.0) << c.f0 << " Hz at " << c.fs;
    }
}

TEST (PitchDetector, AVoiceWithWeakOddHarmonicsKeepsItsPeriodInNoise)
{
    // Odd harmonics (the fundamental too) 14 dB under the even ones, in white
    // noise: the curve dips at every half period, at the period and its
    // double clearly deeper. The period, not the half period, is the pitch.
    const double fs = 48000, f0 = 220.0;
    std::vector<float> x (static_cast<size_t> (0.5 * fs));
    uint32_t seed = 7u;
    for (size_t i = 0; i < x.size (); ++i)
    {
        double y = 0.0;
        for (int h = 1; h * f0 < 4000.0; ++h)
            y += (h % 2 == 1 ? 0.2 : 1.0) / h * std::sin (2.0 * vqeval::kPi * f0 * h * static_cast<double> (i) / fs);
        seed = seed * 1664525u + 1013904223u;
        x[i] = static_cast<float> (0.2 * y + 0.2 * (2.0 * (seed / 4294967296.0) - 1.0));
    }
    vq::PitchDetector detector;
    detector.prepare (fs, 65536);
    int unvoiced = 0;
    const auto hz = voicedEstimates (detector, x, fs, 0.1, unvoiced);
    int octaveUp = 0;
    for (const double h : hz)
        octaveUp += centsBetween (h, f0) > 600.0 ? 1 : 0;
    EXPECT_GT (hz.size (), 140u);
    EXPECT_LE (octaveUp, 8);
}

TEST (PitchDetector, AVowelWhoseOddHarmonicsFadeIsNotReadAnOctaveUp)
{
    // A vowel read clearly at its period, its odd harmonics well under the
    // even ones, then for 20 ms the odd ones fade further while the pitch
    // bends up and back (a vowel changing over a fast ornament). The frames
    // dip at the half period nearly as deep as at the period, and were read
    // an octave up (and more, the half period refined poorly): the target
    // jumped to a note an octave and a semitone away for 7.5 ms.
    struct FadeCase
    {
        double f0, fadeTo;
    };
    const double fs = 48000;
    for (const auto& c : { FadeCase { 175.0, 0.5 }, FadeCase { 175.0, 0.4 }, FadeCase { 131.0, 0.5 } })
    {
        const auto x = oddHarmonicVowel (
            c.f0, fs, [&c] (double t) { return 0.25 * (1.0 - (1.0 - c.fadeTo) * raisedCosine (t, 0.3, 0.02)); },
            [] (double t) { return std::exp2 (2.0 * raisedCosine (t, 0.3, 0.02) / 12.0); });
        SCOPED_TRACE (testing::Message () << c.f0 << " Hz, odd harmonics to " << c.fadeTo);
        expectVoicedAndNear (x, fs, c.f0, 250.0);
    }
}

TEST (PitchDetector, AVowelWhoseOddHarmonicsAllButVanishIsNotReadAnOctaveUp)
{
    // A vowel with weak odd harmonics, the fundamental among them, that for
    // 30-50 ms all but vanish (a choir's fundamental fading as its voices
    // beat). The frames then repeat clearly at the half period, yet still far
    // more exactly at the period: they were read an octave up, and the output
    // jumped an octave for as long.
    struct VanishCase
    {
        double f0, oddTo, seconds;
    };
    const double fs = 48000;
    for (const auto& c : { VanishCase { 247.0, 0.05, 0.05 }, VanishCase { 196.0, 0.02, 0.03 },
             VanishCase { 330.0, 0.05, 0.05 }, VanishCase { 131.0, 0.05, 0.05 } })
    {
        const auto x = oddHarmonicVowel (
            c.f0, fs, [&c] (double t) { return 0.3 + (c.oddTo - 0.3) * raisedCosine (t, 0.3, c.seconds); },
            [] (double t) { return 1.0 + 0.003 * std::sin (2.0 * vqeval::kPi * 5.0 * t); });
        SCOPED_TRACE (testing::Message () << c.f0 << " Hz, odd harmonics to " << c.oddTo);
        expectVoicedAndNear (x, fs, c.f0, 50.0);
    }
}

TEST (PitchDetector, AVoiceReadAtThreeTimesItsPeriodIsLetGoOfAsTheLayerFades)
{
    // A layered voice whose second layer sounds a twelfth below (a sampled
    // synth voice) is read at three times its period, clearly enough to
    // establish that read. As the layer fades over 80 ms the voice's own
    // period becomes the clear read, and must be taken as soon as it is: a
    // twelfth is another note, so holding the longer period kept the output
    // on a wrong note for up to 20 ms more.
    const double fs = 48000;
    for (const double f0 : { 262.0, 330.0, 440.0 })
    {
        std::vector<float> x (static_cast<size_t> (0.7 * fs));
        double phase = 0.0;
        for (size_t i = 0; i < x.size (); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            const double layer = 0.3 * std::clamp (1.0 - (t - 0.3) / 0.08, 0.0, 1.0);
            phase += 2.0 * vqeval::kPi * f0 / 3.0 / fs;
            double y = 0.0;
            for (int h = 1; h * f0 / 3.0 < 4000.0; ++h)
                y += (h % 3 == 0 ? 3.0 / h : layer / h) * std::sin (h * phase);
            x[i] = static_cast<float> (0.15 * y);
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        std::int64_t seen = 0;
        int layered = 0;
        double lastOff = 0.0;
        for (float v : x)
        {
            detector.push (v);
            for (; seen < detector.entryCount; ++seen)
            {
                const auto slot = static_cast<size_t> (seen & (vq::PitchDetector::kHistorySize - 1));
                const double t = static_cast<double> (detector.historyTime[slot]) / fs;
                if (t < 0.1 || detector.historyVoiced[slot] == 0)
                    continue;
                const double cents = 1200.0 * (static_cast<double> (detector.historyValue[slot]) - std::log2 (f0));
                if (t < 0.3 && std::abs (cents + 1902.0) < 100.0)
                    ++layered;
                if (t > 0.3 && std::abs (cents) > 100.0)
                    lastOff = t - 0.3;
            }
        }
        EXPECT_GT (layered, 60) << f0 << " Hz"; // the fixture does read the longer period
        EXPECT_LT (lastOff, 0.045) << f0 << " Hz";
    }
}

TEST (PitchDetector, BreathBetweenVowelsIsNotReadAsALeap)
{
    // A vowel, then an aspirated consonant (breath noise through the vowel's
    // formants, a little voicing left in it) and the vowel again, as in a
    // spoken or sung "a-ha". The breath rings at the first formant, 730 Hz,
    // with a weak dip; no read may leap there from the voice's pitch, and its
    // frames stay in the history as unvoiced entries.
    const double fs = 48000;
    for (const double f0 : { 98.0, 131.0, 175.0 })
    {
        const auto vowel = static_cast<size_t> (0.3 * fs), breath = static_cast<size_t> (0.06 * fs);
        std::vector<double> track (2 * vowel + breath, f0);
        auto voice = vqeval::renderVoice (track, fs);
        std::array<vqeval::Resonator, 2> formants { vqeval::Resonator (fs, 730.0, 60.0), vqeval::Resonator (fs, 1090.0, 110.0) };
        uint32_t state = 7u;
        for (size_t i = vowel; i < vowel + breath; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const double n = static_cast<double> (state >> 8) / 8388608.0 - 1.0;
            const double aspiration = formants[0].process (n) + 0.6 * formants[1].process (n);
            voice[i] = static_cast<float> (0.15 * voice[i] + 0.5 * aspiration);
        }
        expectEveryReadNear (voice, fs, f0, 100.0);
    }
}

TEST (PitchDetector, AWeakLowMurmurInsideAVowelIsNotReadAsALeapDown)
{
    // A 440 Hz vowel sinks for 30-40 ms into a low hum (a nasal murmur, or the
    // seam of two recorded pieces) with some noise, and comes back. The hum
    // dips only weakly; it was read as the voice leaping two octaves down for
    // 15 ms, and the correction aimed at a note far below the phrase.
    struct MurmurCase
    {
        double humHz, length, vowelLeft, noise;
    };
    const double fs = 48000, f0 = 440.0;
    for (const auto& c : { MurmurCase { 84.0, 0.04, 0.2, 0.1 }, MurmurCase { 120.0, 0.03, 0.3, 0.05 } })
    {
        const auto vowel = static_cast<size_t> (0.3 * fs), murmur = static_cast<size_t> (c.length * fs);
        auto voice = vqeval::renderVoice (std::vector<double> (2 * vowel + murmur, f0), fs);
        const auto hum = vqeval::harmonicTone (c.humHz, fs, voice.size (), 4, 1.0);
        uint32_t state = 7u;
        for (size_t i = vowel; i < vowel + murmur; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * vqeval::kPi * static_cast<double> (i - vowel) / static_cast<double> (murmur));
            state = state * 1664525u + 1013904223u;
            const double n = static_cast<double> (state >> 8) / 8388608.0 - 1.0;
            voice[i] = static_cast<float> ((1.0 - (1.0 - c.vowelLeft) * w) * voice[i] + w * (hum[i] + c.noise * n));
        }
        expectEveryReadNear (voice, fs, f0, 100.0);
    }
}

TEST (PitchDetector, OneLongOrShortCycleInsideAVowelIsNotReadAsAFall)
{
    // A held vowel in which one glottal cycle lasts a quarter to seven tenths
    // longer than the others, or a fifth to a quarter shorter (a jerk of the
    // folds, or the seam of two recorded pieces). The frames over a long
    // cycle repeat best, if loosely, at it; those over a short one repeat
    // clearly at it and the cycle beside it added up. Both were read as the
    // voice falling a major third to more than an octave for 10 ms, and the
    // correction aimed at a note below the phrase for as long. The voice goes
    // on at its pitch, the gap it leaves bridged.
    struct CycleCase
    {
        double f0, stretch; // the odd cycle's length in periods
    };
    const double fs = 48000;
    for (const auto& c : { CycleCase { 150.0, 1.25 }, CycleCase { 110.0, 1.3 }, CycleCase { 130.0, 1.4 },
             CycleCase { 150.0, 1.7 }, CycleCase { 150.0, 0.8 }, CycleCase { 220.0, 0.75 } })
    {
        const auto voice = vqeval::renderVoice (vqeval::oneOddCycle (c.f0, fs, 0.6, 0.3, c.stretch), fs);
        expectEveryReadNear (voice, fs, c.f0, 100.0);

        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        for (float x : voice)
            detector.push (x);
        for (double t = 0.2; t < 0.4; t += 0.001)
            EXPECT_TRUE (detector.voicedAt (static_cast<std::int64_t> (t * fs)))
                << c.f0 << " Hz, cycle of " << c.stretch << " periods, at " << t << " s";
    }
}

TEST (PitchDetector, AFewAlternatingCyclesInsideAVowelAreNotReadAsAFall)
{
    // A held vowel in which, for 15-20 ms, every other glottal cycle is weaker
    // or the cycles alternate long and short (a diphone join, a moment of a
    // rough voice). The frames over them repeat clearly at two cycles added
    // up and only loosely at one, and were read an octave or a twelfth low
    // for as long: the correction aimed at a note off the phrase. The voice
    // goes on at its pitch.
    struct SeamCase
    {
        double f0;
        bool alternateLength; // else alternate strength
        double depth; // strength lost, or each cycle's share longer or shorter
        double seconds;
    };
    const double fs = 48000;
    for (const auto& c : { SeamCase { 440.0, false, 0.7, 0.02 }, SeamCase { 330.0, false, 0.7, 0.02 },
             SeamCase { 196.0, false, 0.7, 0.02 }, SeamCase { 440.0, true, 0.1, 0.015 },
             SeamCase { 262.0, true, 0.2, 0.02 } })
    {
        const double start = 0.3;
        const auto inSeam = [&] (double t) { return t >= start && t < start + c.seconds; };
        std::vector<double> track (static_cast<size_t> (0.6 * fs), c.f0);
        std::vector<int> cycle (track.size ());
        double phase = 0.0;
        for (size_t i = 0; i < track.size (); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            cycle[i] = static_cast<int> (phase);
            if (c.alternateLength && inSeam (t))
                track[i] = c.f0 / (cycle[i] % 2 == 1 ? 1.0 + c.depth : 1.0 - c.depth);
            phase += track[i] / fs;
        }
        auto voice = vqeval::renderVoice (track, fs);
        if (! c.alternateLength)
            for (size_t i = 0; i < voice.size (); ++i)
                if (inSeam (static_cast<double> (i) / fs) && cycle[i] % 2 == 1)
                    voice[i] *= static_cast<float> (1.0 - c.depth);
        SCOPED_TRACE (testing::Message () << c.f0 << " Hz, " << (c.alternateLength ? "length" : "strength")
                                          << " alternating by " << c.depth);
        expectEveryReadNear (voice, fs, c.f0, 100.0);
    }
}

TEST (PitchDetector, AlternatingCyclesAfterARoughStretchAreNotReadAsAFall)
{
    // A held vowel turns rough for 20-30 ms at full level (noise in place of
    // the cycles: no read dips deep enough, more than a bridged gap), then
    // for 15 ms every other cycle is weaker, as when a rough voice steadies.
    // The frames over those repeat clearly at two cycles added up, and were
    // read an octave low as a new run: the correction aimed an octave below
    // the phrase. The voice goes on at its pitch.
    struct RoughCase
    {
        double f0, rough; // seconds of noise
    };
    const double fs = 48000;
    for (const auto& c : { RoughCase { 220.0, 0.022 }, RoughCase { 150.0, 0.03 }, RoughCase { 330.0, 0.025 } })
    {
        const double start = 0.3, seam = start + c.rough, end = seam + 0.015;
        std::vector<double> track (static_cast<size_t> (0.6 * fs), c.f0);
        auto voice = vqeval::renderVoice (track, fs);
        double phase = 0.0, level = 0.0;
        for (size_t i = 0; i < static_cast<size_t> (start * fs); ++i)
            level += static_cast<double> (voice[i]) * voice[i];
        level = std::sqrt (level / (start * fs));
        uint32_t state = 11u;
        for (size_t i = 0; i < voice.size (); ++i)
        {
            const double t = static_cast<double> (i) / fs;
            const int cycle = static_cast<int> (phase);
            phase += c.f0 / fs;
            if (t >= start && t < seam)
            {
                state = state * 1664525u + 1013904223u;
                voice[i] = static_cast<float> (1.7 * level * (static_cast<double> (state >> 8) / 8388608.0 - 1.0));
            }
            else if (t >= seam && t < end && cycle % 2 == 1)
                voice[i] *= 0.3f;
        }
        SCOPED_TRACE (testing::Message () << c.f0 << " Hz, " << c.rough * 1000.0 << " ms rough");
        expectEveryReadNear (voice, fs, c.f0, 100.0);
    }
}

TEST (PitchDetector, AVoiceThatFallsAnOctaveOrATwelfthInOneBreathIsReadOnTheNewNote)
{
    // The other side of the seam: a real fall, with no gap, to a note whose
    // frames repeat at the old period too. With the odd harmonics as strong
    // as the even ones the new note is read as soon as before; with them weak
    // (a fifth of the even ones, the fundamental among them) the frames repeat
    // well at the old period, and the new note is read at most 15 ms later.
    // After a breath (faint hiss for 20-35 ms) no seam is held: the new note
    // is read from its onset whatever its odd harmonics.
    struct FallCase
    {
        double f0, ratio, odd, within; // new note f0 / ratio, its odd harmonics at `odd`, read within `within` s
        double gap = 0.0; // seconds of faint hiss before the new note
    };
    const double fs = 48000;
    for (const auto& c : { FallCase { 440.0, 2.0, 1.0, 0.02 }, FallCase { 330.0, 3.0, 1.0, 0.025 },
             FallCase { 262.0, 2.0, 1.0, 0.02 }, FallCase { 440.0, 2.0, 0.2, 0.035 },
             FallCase { 262.0, 2.0, 0.3, 0.035 }, FallCase { 196.0, 2.0, 0.2, 0.035 },
             FallCase { 440.0, 2.0, 1.0, 0.015, 0.025 }, FallCase { 262.0, 2.0, 0.2, 0.015, 0.02 },
             FallCase { 330.0, 3.0, 0.3, 0.015, 0.035 } })
    {
        const double fall = 0.35;
        auto voice = oddHarmonicVowel (
            c.f0, fs, [&] (double t) { return t < fall ? 1.0 : c.odd; },
            [&] (double t) { return t < fall ? 1.0 : 1.0 / c.ratio; });
        uint32_t state = 5u;
        for (auto i = static_cast<size_t> ((fall - c.gap) * fs); i < static_cast<size_t> (fall * fs); ++i)
        {
            state = state * 1664525u + 1013904223u;
            voice[i] = 0.01f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        std::int64_t seen = 0;
        double lastOld = 0.0, firstNew = -1.0;
        for (float x : voice)
        {
            detector.push (x);
            for (; seen < detector.entryCount; ++seen)
            {
                const auto slot = static_cast<size_t> (seen & (vq::PitchDetector::kHistorySize - 1));
                const double t = static_cast<double> (detector.historyTime[slot]) / fs;
                if (t < fall || detector.historyVoiced[slot] == 0)
                    continue;
                const double cents = centsBetween (std::exp2 (static_cast<double> (detector.historyValue[slot])), c.f0 / c.ratio);
                if (std::abs (cents) < 50.0 && firstNew < 0.0)
                    firstNew = t;
                if (std::abs (cents) >= 50.0)
                    lastOld = t;
            }
        }
        SCOPED_TRACE (testing::Message () << c.f0 << " Hz falling by " << c.ratio << ", odd harmonics " << c.odd
                                          << ", after " << c.gap * 1000.0 << " ms of hiss");
        ASSERT_GE (firstNew, 0.0);
        EXPECT_LT (firstNew - fall, c.within);
        EXPECT_LT (lastOld - fall, c.within); // and nothing else after it
    }
}

TEST (PitchDetector, ALeapAcrossAConsonantIsReadFromTheNewVowelsOnset)
{
    // 110 Hz, 30 ms of hiss, then a vowel well over an octave higher or
    // lower: a clearly periodic vowel is read from its onset, however far it
    // leapt.
    const double fs = 48000;
    const auto first = static_cast<size_t> (0.3 * fs), gap = static_cast<size_t> (0.03 * fs);
    for (const double f0 : { 262.0, 392.0, 82.0 })
    {
        const double from = f0 < 100.0 ? 220.0 : 110.0;
        std::vector<double> track (first + gap + static_cast<size_t> (0.2 * fs), f0);
        std::fill (track.begin (), track.begin () + static_cast<long> (first), from);
        std::fill (track.begin () + static_cast<long> (first), track.begin () + static_cast<long> (first + gap), 0.0);
        auto voice = vqeval::renderVoice (track, fs);
        uint32_t state = 3u;
        for (size_t i = first; i < first + gap; ++i)
        {
            state = state * 1664525u + 1013904223u;
            voice[i] += 0.05f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        for (float x : voice)
            detector.push (x);
        const auto onset = static_cast<std::int64_t> (first + gap);
        std::int64_t firstValid = -1;
        for (std::int64_t t = onset - static_cast<std::int64_t> (0.005 * fs); t < onset + static_cast<std::int64_t> (0.1 * fs); ++t)
        {
            const auto r = detector.pitchAt (t);
            if (r.valid && std::abs (centsBetween (r.hz, f0)) < 50.0)
            {
                firstValid = t;
                break;
            }
        }
        ASSERT_GE (firstValid, 0) << f0 << " Hz never read";
        EXPECT_LE (firstValid, onset + static_cast<std::int64_t> (0.006 * fs)) << f0 << " Hz";
    }
}

TEST (PitchDetector, AWeakReadFarAboveTheVoiceIsTrustedOnceATenthOfASecondHasPassed)
{
    // 110 Hz, a pause, then a breathy voice well over an octave higher (white
    // noise of peak 0.4: some of its frames are only weakly periodic). Within
    // 100 ms of the low voice those weak frames are taken for a formant
    // ringing and left unvoiced; after a longer pause every frame is read, and
    // at its own pitch (at 300 Hz the continuity check, still holding on to
    // 110 Hz, would read it at 100 Hz). At exactly three times 110 Hz the new
    // voice's frames repeat at the old period too, so the old pitch was a
    // subharmonic of it: read at once.
    struct LeapCase
    {
        double highHz, pause;
        bool readAtOnce;
    };
    const double fs = 48000;
    for (const auto& c : { LeapCase { 350.0, 0.05, false }, LeapCase { 350.0, 0.3, true }, LeapCase { 300.0, 0.3, true },
             LeapCase { 330.0, 0.05, true } })
    {
        const auto first = static_cast<size_t> (0.3 * fs), gap = static_cast<size_t> (c.pause * fs);
        auto x = vqeval::harmonicTone (110.0, fs, first + gap + static_cast<size_t> (0.3 * fs));
        const auto high = vqeval::harmonicTone (c.highHz, fs, x.size ());
        uint32_t seed = 5u;
        for (size_t i = first; i < x.size (); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            x[i] = i < first + gap ? 0.0f : static_cast<float> (high[i] + 0.4 * (2.0 * (seed / 4294967296.0) - 1.0));
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        int unvoiced = 0;
        const auto hz = voicedEstimates (detector, x, fs, static_cast<double> (first + gap) / fs + 0.02, unvoiced);
        int near = 0;
        for (const double h : hz)
            near += std::abs (centsBetween (h, c.highHz)) < 50.0 ? 1 : 0;
        if (! c.readAtOnce)
        {
            EXPECT_GT (unvoiced, 5) << c.highHz << " Hz after " << c.pause << " s";
        }
        else
        {
            EXPECT_EQ (unvoiced, 0) << c.highHz << " Hz after " << c.pause << " s";
            EXPECT_GT (near, static_cast<int> (0.8 * static_cast<double> (hz.size ()))) << c.highHz << " Hz after " << c.pause << " s";
        }
    }
}

TEST (PitchDetector, SilenceAndLevelsBelowTheGateAreUnvoiced)
{
    const double fs = 48000;
    for (const double levelDb : { -200.0, -66.0, -54.0 })
    {
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        detector.setGateDb (-60.0);
        auto tone = vqeval::harmonicTone (220.0, fs, 12000, 6, 1.0);
        // harmonicTone's rms at level 1 is about -7 dB; scale to the wanted rms.
        double e = 0.0;
        for (float x : tone)
            e += static_cast<double> (x) * x;
        const double scale = std::pow (10.0, levelDb / 20.0) / std::sqrt (e / static_cast<double> (tone.size ()));
        for (float& x : tone)
            x = static_cast<float> (x * scale);
        int unvoiced = 0;
        const auto hz = voicedEstimates (detector, tone, fs, 0.0, unvoiced);
        if (levelDb < -60.0)
        {
            EXPECT_TRUE (hz.empty ()) << levelDb;
            EXPECT_GT (unvoiced, 60) << levelDb; // one entry per hop
        }
        else
        {
            EXPECT_EQ (unvoiced, 0) << levelDb;
        }
    }
}

TEST (PitchDetector, AVoiceOnceReadHoldsThroughNoiseNearTheThreshold)
{
    // At sensitivity 0 % a frame starts a voiced run only with a dip under
    // 0.08, but after a voiced frame a dip under 0.10 continues it. Under
    // white noise of peak 0.22 some of the voice's dips lie between the two:
    // the voice, once read, is read throughout (with one threshold for all
    // frames, a few of them drop out). At this 0 dB signal-to-noise ratio a
    // few frames are read an octave off; only the voicing is checked here.
    const double fs = 48000;
    auto x = vqeval::harmonicTone (220.0, fs, static_cast<size_t> (0.6 * fs));
    uint32_t seed = 5u;
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v += static_cast<float> (0.22 * (2.0 * (seed / 4294967296.0) - 1.0));
    }
    vq::PitchDetector detector;
    detector.prepare (fs, 65536);
    detector.sensitivity = 0.0;
    int unvoiced = 0;
    const auto hz = voicedEstimates (detector, x, fs, 0.1, unvoiced);
    EXPECT_GT (hz.size (), 150u);
    EXPECT_EQ (unvoiced, 0);
}

TEST (PitchDetector, AVoiceKeepsGoingWhileItsPeriodStillDipsButNoiseAloneIsNotHeld)
{
    // At sensitivity 0 %, a 110 Hz voice clean for 0.2 s, then under white
    // noise (peak 0.26) whose dips at the voice's period mostly lie above the
    // 0.10 that continues a run but under 0.125: once read, the voice stays
    // read at its pitch (with one continuation threshold, a fifth of the
    // frames drop out); at this signal-to-noise ratio single reads scatter by
    // up to half a semitone. Only a voice within 20 dB of its recent level is
    // held: voice and noise 21 dB down (the frames, noise included, about
    // 19 dB under the clean voice) still are; 26 dB down, as a phrase dying
    // away, the frames between the thresholds drop out until the level memory
    // has fallen. When the voice stops and the same noise goes on, the noise
    // is not held at the voice's period.
    struct Case
    {
        bool voiceGoesOn;
        double gainDb; // of voice and noise after 0.2 s
        double until; // seconds analysed; reads are counted from 0.25 s
        bool held;
    };
    const Case cases[] = {
        { true, 0.0, 0.6, true },
        { true, -21.0, 0.6, true },
        { true, -26.0, 0.35, false },
        { false, 0.0, 0.6, false },
    };
    const double fs = 48000;
    for (const auto& c : cases)
    {
        auto x = vqeval::harmonicTone (110.0, fs, static_cast<size_t> (c.until * fs));
        const double gain = std::pow (10.0, c.gainDb / 20.0);
        uint32_t seed = 5u;
        for (size_t i = static_cast<size_t> (0.2 * fs); i < x.size (); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double noise = 0.26 * (2.0 * (seed / 4294967296.0) - 1.0);
            x[i] = static_cast<float> (gain * ((c.voiceGoesOn ? x[i] : 0.0f) + noise));
        }
        vq::PitchDetector detector;
        detector.prepare (fs, 65536);
        detector.sensitivity = 0.0;
        int unvoiced = 0;
        const auto hz = voicedEstimates (detector, x, fs, 0.25, unvoiced);
        if (! c.voiceGoesOn)
        {
            EXPECT_TRUE (hz.empty ()) << hz.size () << " voiced entries in noise";
            continue;
        }
        ASSERT_FALSE (hz.empty ()) << c.gainDb << " dB";
        EXPECT_LT (worstCentsOff (hz, 110.0), 60.0) << c.gainDb << " dB";
        if (c.held)
            EXPECT_EQ (unvoiced, 0) << c.gainDb << " dB";
        else
            EXPECT_GT (unvoiced, 3) << c.gainDb << " dB";
    }
}

TEST (PitchDetector, AHeldVowelOverRumbleStaysVoicedAndInTune)
{
    // Rumble or hum under a held vowel (a handheld microphone, traffic, a
    // building's air conditioning), as loud as the voice or louder: it weighs
    // in every lag's difference, and the vowel was read unvoiced in 60 to 98 %
    // of the analyses of these cases, and off by more than 3 cents in the
    // rest. High-passed, it is read all along and in tune.
    struct RumbleCase
    {
        double fs, f0, rumbleHz, rumbleDb; // rumble peak against the voice's RMS
    };
    for (const auto& c : { RumbleCase { 48000, 110.0, 20.0, 0.0 }, RumbleCase { 48000, 82.0, 35.0, -6.0 },
             RumbleCase { 44100, 196.0, 20.0, 6.0 }, RumbleCase { 96000, 330.0, 25.0, 12.0 } })
    {
        auto voice = vqeval::renderVoice (std::vector<double> (static_cast<size_t> (0.6 * c.fs), c.f0), c.fs);
        double energy = 0.0;
        for (const float v : voice)
            energy += static_cast<double> (v) * v;
        const double peak = std::sqrt (2.0 * energy / static_cast<double> (voice.size ()));
        const double amplitude = peak * std::pow (10.0, c.rumbleDb / 20.0);
        const double step = 2.0 * vqeval::kPi * c.rumbleHz / c.fs;
        for (size_t i = 0; i < voice.size (); ++i)
            voice[i] += static_cast<float> (amplitude * std::sin (step * static_cast<double> (i)));
        SCOPED_TRACE (testing::Message () << c.f0 << " Hz voice at " << c.fs << " Hz, rumble " << c.rumbleHz << " Hz "
                                          << c.rumbleDb << " dB");
        expectVoicedAndNear (voice, c.fs, c.f0, 3.0);
    }
}

TEST (PitchDetector, RangeHighIsRaisedAboveRangeLow)
{
    // Range Low 400, Range High 300: the high limit becomes 450 Hz, so a
    // 440 Hz voice is still found.
    const double fs = 48000;
    vq::PitchDetector detector;
    detector.prepare (fs, 65536);
    detector.lowHz = 400.0;
    detector.highHz = 300.0;
    int unvoiced = 0;
    const auto hz = voicedEstimates (detector, vqeval::harmonicTone (440.0, fs, 9600), fs, 0.06, unvoiced);
    ASSERT_FALSE (hz.empty ());
    EXPECT_EQ (unvoiced, 0);
    EXPECT_NEAR (centsBetween (hz.back (), 440.0), 0.0, 1.0);

    // A 480 Hz voice lies above that limit (the shortest lag is 26 at the
    // decimated 12 kHz, 461.5 Hz): it is never read at its own pitch.
    vq::PitchDetector high;
    high.prepare (fs, 65536);
    high.lowHz = 400.0;
    high.highHz = 300.0;
    for (const double h : voicedEstimates (high, vqeval::harmonicTone (480.0, fs, 9600), fs, 0.06, unvoiced))
        EXPECT_GT (std::abs (centsBetween (h, 480.0)), 50.0);
}

TEST (PitchDetector, LagChoiceRules)
{
    // Curves built by hand (decimated rate 12 kHz: lag 30 = 400 Hz, lag 60 = 200 Hz).
    const double fsd = 12000.0;
    const double log2Of200 = std::log2 (200.0);
    struct ChoiceCase
    {
        const char* name;
        std::vector<std::pair<int, float>> uDips, sDips;
        double threshold;
        bool continuity;
        int expected;
    };
    const std::vector<ChoiceCase> cases {
        { "nothing below the threshold", { { 30, 0.45f } }, {}, 0.4, false, 0 },
        { "single dip", { { 30, 0.05f } }, { { 30, 0.1f } }, 0.4, false, 30 },
        { "first dip near the best wins", { { 30, 0.10f }, { 60, 0.08f } }, {}, 0.4, false, 30 },
        { "a much deeper later dip wins", { { 30, 0.30f }, { 60, 0.05f } }, {}, 0.4, false, 60 },
        { "first dip just within 1.3 best + 0.04", { { 30, 0.15f }, { 60, 0.09f } }, {}, 0.4, false, 30 },
        { "first dip just beyond 1.3 best + 0.04", { { 30, 0.16f }, { 60, 0.09f } }, {}, 0.4, false, 60 },
        { "a dip at the longest lag counts", { { 150, 0.05f } }, {}, 0.4, false, 150 },
        { "a flat-bottomed dip counts once, at its end", { { 30, 0.05f }, { 29, 0.05f } }, {}, 0.4, false, 30 },
        { "residual dip within 4 % of the double", { { 30, 0.20f }, { 62, 0.25f } }, { { 30, 0.8f }, { 62, 0.3f } },
            0.4, false, 62 },
        { "residual dip beyond 4 % of the double", { { 30, 0.20f }, { 63, 0.25f } }, { { 30, 0.8f }, { 63, 0.3f } },
            0.4, false, 30 },
        { "residual shows six times the first dip", { { 24, 0.20f }, { 144, 0.25f } }, { { 24, 0.8f }, { 144, 0.3f } },
            0.4, false, 144 },
        { "weak dip, residual shows the octave below", { { 30, 0.20f }, { 60, 0.25f } }, { { 30, 0.8f }, { 60, 0.3f } },
            0.4, false, 60 },
        { "strong dip is never replaced", { { 30, 0.12f }, { 60, 0.25f } }, { { 30, 0.8f }, { 60, 0.1f } }, 0.4, false,
            30 },
        { "a dip just above 0.12 is weak", { { 30, 0.14f }, { 60, 0.25f } }, { { 30, 0.8f }, { 60, 0.3f } }, 0.4, false,
            60 },
        { "octave check whose double is the longest lag", { { 75, 0.20f }, { 150, 0.25f } },
            { { 75, 0.8f }, { 150, 0.3f } }, 0.4, false, 150 },
        { "residual dip not below 0.5", { { 30, 0.20f }, { 60, 0.25f } }, { { 30, 0.9f }, { 60, 0.5f } }, 0.4, false,
            30 },
        { "residual dip not 0.25 better", { { 30, 0.20f }, { 60, 0.25f } }, { { 30, 0.6f }, { 60, 0.36f } }, 0.4, false,
            30 },
        { "multiple must pass the threshold", { { 30, 0.20f }, { 60, 0.25f } }, { { 30, 0.8f }, { 60, 0.3f } }, 0.22,
            false, 30 },
        { "continuity pulls back an octave jump", { { 30, 0.10f }, { 60, 0.14f } }, {}, 0.4, true, 60 },
        { "continuity needs a close enough dip", { { 30, 0.10f }, { 60, 0.21f } }, {}, 0.4, true, 30 },
        { "continuity off after a gap", { { 30, 0.10f }, { 60, 0.14f } }, {}, 0.4, false, 30 },
        { "continuity ignores small moves", { { 64, 0.05f }, { 60, 0.30f } }, {}, 0.4, true, 64 },
        { "continuity keeps a clear dip whose double is near the previous period", { { 30, 0.05f }, { 60, 0.07f } },
            {}, 0.4, true, 30 },
        { "continuity keeps a clear dip five times shorter than the previous period", { { 12, 0.03f }, { 60, 0.02f } },
            {}, 0.4, true, 12 },
        { "and one six times shorter", { { 10, 0.03f }, { 60, 0.02f } }, {}, 0.4, true, 10 },
        { "continuity keeps the previous period under a deeper dip at its double", { { 60, 0.18f }, { 120, 0.05f } },
            {}, 0.4, true, 60 },
        { "a double 4 % long still counts", { { 60, 0.18f }, { 125, 0.05f } }, {}, 0.4, true, 60 },
        { "a double over 4 % long does not", { { 60, 0.18f }, { 126, 0.05f } }, {}, 0.4, true, 126 },
        { "no residual check at seven times the first dip", { { 20, 0.20f }, { 140, 0.25f } },
            { { 20, 0.8f }, { 140, 0.3f } }, 0.4, false, 20 },
        { "a short lag's double is searched two lags either side", { { 12, 0.20f }, { 27, 0.25f } },
            { { 12, 0.8f }, { 27, 0.3f } }, 0.4, false, 12 },
        { "residual dip just 0.25 better", { { 30, 0.20f }, { 60, 0.25f } }, { { 30, 0.76f }, { 60, 0.48f } }, 0.4,
            false, 60 },
        { "the best residual multiple wins", { { 20, 0.20f }, { 40, 0.25f }, { 60, 0.25f } },
            { { 20, 0.9f }, { 40, 0.2f }, { 60, 0.4f } }, 0.4, false, 40 },
        { "continuity ignores a small move past a fair dip at the previous period", { { 60, 0.19f }, { 64, 0.10f } },
            {}, 0.4, true, 64 },
        { "continuity pulls back a jump of just over 0.4 octave", { { 44, 0.10f }, { 60, 0.19f } }, {}, 0.4, true,
            60 },
        { "continuity takes the dip nearest the previous pitch", { { 30, 0.10f }, { 60, 0.15f }, { 64, 0.15f } }, {},
            0.4, true, 60 },
        { "continuity needs a dip within 0.15 octave of the previous pitch", { { 30, 0.10f }, { 67, 0.14f } }, {},
            0.4, true, 30 },
        { "a subharmonic holds the previous period only under half the threshold", { { 60, 0.22f }, { 120, 0.05f } },
            {}, 0.4, true, 120 },
        { "a dip of 0.09 is not clear: continuity pulls back its double", { { 30, 0.09f }, { 60, 0.12f } }, {}, 0.4,
            true, 60 },
        { "dips at every multiple about as deep as the best: the shortest period",
            { { 43, 0.29f }, { 86, 0.21f }, { 129, 0.14f } }, {}, 0.4, false, 43 },
        { "a clean dip keeps its period over dips at its half periods",
            { { 30, 0.20f }, { 60, 0.02f }, { 90, 0.20f }, { 120, 0.02f }, { 150, 0.20f } }, {}, 0.4, false, 60 },
        { "a multiple without a dip: no shorter period", { { 30, 0.20f }, { 60, 0.10f }, { 120, 0.10f } }, {}, 0.4,
            false, 60 },
        { "continuity keeps a period whose every multiple dips as deep as the previous period",
            { { 30, 0.15f }, { 60, 0.09f }, { 90, 0.15f }, { 120, 0.12f }, { 150, 0.15f } }, {}, 0.4, true, 30 },
        { "a residual dip at three times the first, hardly deeper than at twice, is not taken",
            { { 26, 0.20f }, { 52, 0.20f }, { 78, 0.20f }, { 104, 0.20f }, { 130, 0.20f } },
            { { 26, 0.8f }, { 52, 0.55f }, { 78, 0.35f } }, 0.4, false, 26 },
        { "dips at every half period, the period's own clearly deeper: the period",
            { { 27, 0.27f }, { 55, 0.10f }, { 82, 0.29f }, { 109, 0.12f }, { 136, 0.31f } }, {}, 0.4, false, 55 },
        { "a comb is followed down from six periods",
            { { 20, 0.30f }, { 40, 0.30f }, { 60, 0.30f }, { 80, 0.30f }, { 100, 0.30f }, { 120, 0.10f }, { 140, 0.30f } },
            {}, 0.4, false, 20 },
        { "but not from seven",
            { { 20, 0.30f }, { 40, 0.30f }, { 60, 0.30f }, { 80, 0.30f }, { 100, 0.30f }, { 120, 0.30f }, { 140, 0.10f } },
            {}, 0.4, false, 140 },
        { "the residual near the first dip is searched a lag either side", { { 73, 0.23f }, { 146, 0.17f } },
            { { 74, 0.5f }, { 146, 0.3f } }, 0.4, false, 73 },

    };
    for (const auto& c : cases)
    {
        Curves curves (160);
        for (auto [lag, depth] : c.uDips)
            Curves::dip (curves.u, lag, depth);
        for (auto [lag, depth] : c.sDips)
            Curves::dip (curves.s, lag, depth);
        EXPECT_EQ (vq::PitchDetector::chooseLag (
                       curves.u.data (), curves.s.data (), 10, 150, c.threshold, fsd, c.continuity, log2Of200),
            c.expected)
            << c.name;
    }
}

TEST (PitchDetector, AVoicedEntryIsStampedAtTheCentreOfTheSpanItCompared)
{
    // A tone steps up two semitones. Frames across the step read a pitch in
    // between, weighted by how much of each note they compared; the read
    // passes half-way where the compared span is centred on the step, so
    // the voiced entries must pass it within a little over a millisecond of
    // the step (stamping them 20 % earlier in the span moves that by 1.8 to 3 ms).
    struct Case
    {
        double fs, hz;
    };
    for (const Case c : { Case { 44100.0, 110.0 }, Case { 48000.0, 110.0 }, Case { 48000.0, 220.0 },
             Case { 48000.0, 392.0 }, Case { 96000.0, 220.0 } })
    {
        const auto step = static_cast<size_t> (0.2 * c.fs);
        std::vector<float> x (static_cast<size_t> (0.3 * c.fs));
        double phase = 0.0;
        for (size_t i = 0; i < x.size (); ++i)
        {
            double y = 0.0;
            for (int h = 1; h <= 6; ++h)
                y += std::sin (h * phase + 0.3 * h) / h;
            x[i] = static_cast<float> (0.15 * y);
            phase += 2.0 * vqeval::kPi * c.hz * (i < step ? 1.0 : std::exp2 (2.0 / 12.0)) / c.fs;
        }
        vq::PitchDetector detector;
        detector.prepare (c.fs, 65536);
        for (const float v : x)
            detector.push (v);
        double previousTime = 0.0, previousCents = 0.0, crossing = -1.0;
        for (std::int64_t e = 0; e < detector.entryCount && crossing < 0.0; ++e)
        {
            const auto slot = static_cast<size_t> (e & (vq::PitchDetector::kHistorySize - 1));
            ASSERT_NE (detector.historyVoiced[slot], 0);
            const double time = static_cast<double> (detector.historyTime[slot]);
            const double cents = centsBetween (std::exp2 (static_cast<double> (detector.historyValue[slot])), c.hz);
            if (e > 0 && cents >= 100.0 && previousCents < 100.0)
                crossing = previousTime + (time - previousTime) * (100.0 - previousCents) / (cents - previousCents);
            previousTime = time;
            previousCents = cents;
        }
        EXPECT_NEAR (1000.0 * (crossing - static_cast<double> (step)) / c.fs, 0.0, 1.4) << c.fs << " Hz, " << c.hz;
    }
}

TEST (PitchDetector, EntryTimesStrictlyIncrease)
{
    vq::PitchDetector detector;
    detector.prepare (48000, 16384);
    detector.appendEntry (100, true, 8.0f);
    detector.appendEntry (100, true, 8.0f);
    detector.appendEntry (50, false, 0.0f);
    detector.appendEntry (400, true, 8.0f);
    EXPECT_EQ (detector.historyTime[0], 100);
    EXPECT_EQ (detector.historyTime[1], 101);
    EXPECT_EQ (detector.historyTime[2], 102);
    EXPECT_EQ (detector.historyTime[3], 400);
    EXPECT_EQ (detector.lastTime, 400);
}

TEST (PitchDetector, PitchAtTakesTheMedianOfVoicedNeighbours)
{
    // Entries every 100 samples; 'v' voiced at the given Hz, '-' unvoiced.
    struct AtCase
    {
        const char* name;
        std::vector<double> entries; // 0 = unvoiced
        std::int64_t t;
        bool valid;
        double hz;
    };
    const std::vector<AtCase> cases {
        { "no entries", {}, 0, false, 0 },
        { "median of five removes an outlier", { 200, 210, 400, 205, 199 }, 200, true, 205 },
        { "nearest entry, earlier wins the tie", { 0, 0, 300, 310, 0, 0 }, 250, true, 310 },
        { "later entry when nearer", { 0, 0, 0, 300, 310, 0 }, 251, true, 310 },
        { "two voiced entries give the higher", { 0, 0, 300, 310, 0, 0, 0 }, 300, true, 310 },
        { "a lone voiced entry is not pitch", { 0, 0, 300, 0, 0 }, 200, false, 0 },
        { "before every entry uses the oldest", { 220, 230, 0 }, -500, true, 230 },
        { "after every entry uses the newest", { 0, 220, 230 }, 5000, true, 230 },
        { "a short gap reads the earlier run near it", { 200, 200, 0, 0, 0, 210, 210 }, 250, true, 200 },
        { "a short gap reads the later run near it", { 200, 200, 0, 0, 0, 210, 210 }, 420, true, 210 },
        { "a gap of six entries is bridged", { 200, 200, 0, 0, 0, 0, 0, 0, 210, 210 }, 300, true, 200 },
        { "a gap of seven entries is not bridged", { 200, 200, 0, 0, 0, 0, 0, 0, 0, 210, 210 }, 500, false, 0 },
        { "a gap closed by a single newest entry holds", { 200, 200, 0, 0, 300 }, 250, true, 200 },
        { "an open gap at the newest entry holds", { 200, 200, 0, 0 }, 300, true, 200 },
        { "a lone voiced entry does not close a gap", { 200, 200, 0, 0, 300, 0, 0, 0 }, 300, false, 0 },
        { "a lone voiced entry does not open a bridge", { 0, 200, 0, 0, 210, 210 }, 250, false, 0 },
        { "a run reads back over its first frame", { 0, 0, 0, 0, 0, 210, 230, 220 }, 200, true, 220 },
        { "exactly a frame's reach (320 samples at 48 kHz)", { 0, 0, 0, 0, 0, 210, 230, 220 }, 180, true, 220 },
        { "but no farther", { 0, 0, 0, 0, 0, 210, 230, 220 }, 170, false, 0 },
        { "nor from a lone voiced entry", { 0, 0, 0, 0, 0, 210, 0, 0 }, 300, false, 0 },
        { "the nearer entry: the earlier", { 100, 100, 100, 400, 400, 400 }, 210, true, 100 },
        { "the nearer entry: the later", { 100, 100, 100, 400, 400, 400 }, 290, true, 400 },
        { "the newest entry when it is the nearest", { 150, 150, 1000, 100, 200, 300 }, 490, true, 200 },
        { "the newest entry after every entry", { 0, 0, 1000, 100, 200, 300 }, 5000, true, 200 },
        { "a gap far into the history reads the nearer run", { 0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 0, 0, 0, 0, 210, 210 },
            1100, true, 200 },
        { "late in a gap of six the later run", { 200, 200, 0, 0, 0, 0, 0, 0, 210, 210 }, 600, true, 210 },
        { "half-way across a gap the earlier run", { 200, 200, 0, 0, 0, 210, 210 }, 300, true, 200 },
        { "an open gap of seven entries is not held", { 200, 200, 0, 0, 0, 0, 0, 0, 0 }, 500, false, 0 },
        { "just before a run its first pitch", { 0, 0, 0, 0, 0, 210, 230, 220 }, 400, true, 220 },
        { "the first three of a run, not its second to fourth", { 0, 0, 0, 0, 0, 210, 230, 250, 270 }, 200, true, 230 },
        { "a run of two at the newest entry: the higher", { 0, 0, 0, 0, 0, 210, 230 }, 400, true, 230 },
        { "a run of two before unvoiced entries: the higher", { 0, 0, 0, 0, 0, 210, 230, 0 }, 400, true, 230 },
        { "nor from a voiced entry with a gap after it", { 0, 0, 0, 0, 0, 210, 0, 230, 230 }, 400, false, 0 },
        { "a gap reads its run's median, not a harmonic read at its end", { 200, 200, 600, 0, 0, 210, 210 }, 300, true,
            200 },
        { "nor one at the start of the run after it", { 200, 200, 0, 0, 0, 600, 210, 210 }, 390, true, 210 },
        { "nor one before a gap still open", { 200, 205, 600, 0, 0 }, 330, true, 205 },
    };
    for (const auto& c : cases)
    {
        vq::PitchDetector detector;
        detector.prepare (48000, 16384);
        for (size_t i = 0; i < c.entries.size (); ++i)
            detector.appendEntry (static_cast<std::int64_t> (100 * i), c.entries[i] > 0,
                c.entries[i] > 0 ? static_cast<float> (std::log2 (c.entries[i])) : 0.0f);
        const auto r = detector.pitchAt (c.t);
        EXPECT_EQ (r.valid, c.valid) << c.name;
        if (c.valid)
        {
            EXPECT_NEAR (r.hz, c.hz, 1e-3 * c.hz) << c.name;
        }
    }
}

TEST (PitchDetector, OnsetReachIsHalfTheFrameSpanAtEveryRate)
{
    // A voiced run that follows unvoiced entries reads back to half the input
    // span its first frame compared: D W / 2 samples (296 at 44.1 kHz, 640 at
    // 96 kHz), not one sample more.
    struct Case
    {
        double fs;
        std::int64_t reach;
    };
    for (const Case c : { Case { 44100.0, 296 }, Case { 96000.0, 640 } })
    {
        vq::PitchDetector detector;
        detector.prepare (c.fs, 16384);
        for (int i = 0; i < 14; ++i) // unvoiced every 100 samples, voiced from 1000 on
            detector.appendEntry (100 * i, i >= 10, i >= 10 ? static_cast<float> (std::log2 (220.0)) : 0.0f);
        EXPECT_TRUE (detector.pitchAt (1000 - c.reach).valid) << c.fs;
        EXPECT_FALSE (detector.pitchAt (1000 - c.reach - 1).valid) << c.fs;
    }
}

TEST (PitchDetector, PitchAtSearchesOnlyTheNewest1020Entries)
{
    vq::PitchDetector detector;
    detector.prepare (48000, 16384);
    // 1100 entries: the first 200 at 100 Hz, then 300 Hz.
    for (int i = 0; i < 1100; ++i)
        detector.appendEntry (10 * i, true, static_cast<float> (std::log2 (i < 200 ? 100.0 : 300.0)));
    const auto early = detector.pitchAt (0); // entry 80 is the oldest searched
    ASSERT_TRUE (early.valid);
    EXPECT_NEAR (early.hz, 100.0, 0.01);
    const auto later = detector.pitchAt (10 * 300);
    ASSERT_TRUE (later.valid);
    EXPECT_NEAR (later.hz, 300.0, 0.01);
}

TEST (PitchKernels, LagSumsMatchPlainSums)
{
    // Window lengths and lag counts that leave every kind of tail: odd
    // lengths, lag counts below, at and between the vector blocks, and the
    // detector's and mark search's real sizes.
    struct Size
    {
        int n, lags;
    };
    uint32_t state = 9u;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state >> 8) / 8388608.0 - 1.0;
    };
    for (const Size size : { Size { 1, 1 }, Size { 2, 3 }, Size { 7, 5 }, Size { 9, 16 }, Size { 17, 17 }, Size { 33, 40 },
             Size { 148, 140 }, Size { 150, 152 }, Size { 161, 121 }, Size { 640, 63 } })
    {
        const int padded = vq::pitchkernels::roundUpToBlock (size.lags);
        std::vector<double> a (static_cast<size_t> (size.n)), b (static_cast<size_t> (size.n + padded));
        for (double& v : a)
            v = noise ();
        for (double& v : b)
            v = noise ();
        std::vector<double> differences (static_cast<size_t> (padded)), products (static_cast<size_t> (padded));
        vq::pitchkernels::laggedSquaredDifferences (a.data (), b.data (), size.n, size.lags, differences.data ());
        vq::pitchkernels::laggedProducts (a.data (), b.data (), size.n, size.lags, products.data ());
        for (int l = 0; l < size.lags; ++l)
        {
            double d = 0.0, p = 0.0, scale = 0.0;
            for (int j = 0; j < size.n; ++j)
            {
                const double x = a[static_cast<size_t> (j)], y = b[static_cast<size_t> (j + l)];
                d += (x - y) * (x - y);
                p += x * y;
                scale += std::abs (x * y);
            }
            EXPECT_NEAR (differences[static_cast<size_t> (l)], d, 1e-12 * d) << size.n << " x " << size.lags << ", lag " << l;
            EXPECT_NEAR (products[static_cast<size_t> (l)], p, 1e-12 * scale) << size.n << " x " << size.lags << ", lag " << l;
        }
    }
}

TEST (PitchKernels, SumOfSquaresAndPredictionResidualMatchPlainSums)
{
    uint32_t state = 4u;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state >> 8) / 8388608.0 - 1.0;
    };
    std::vector<double> x (400);
    for (double& v : x)
        v = noise ();
    for (const int n : { 0, 1, 3, 15, 16, 17, 31, 33, 320 })
    {
        double plain = 0.0;
        for (int j = 0; j < n; ++j)
            plain += x[static_cast<size_t> (j)] * x[static_cast<size_t> (j)];
        EXPECT_NEAR (vq::pitchkernels::sumOfSquares (x.data (), n), plain, 1e-12 * plain) << n;
    }

    // e[j] = x[j + order] + sum over m of a[m] x[j + order - m].
    constexpr int order = vq::PitchDetector::kLpcOrder;
    std::array<double, order + 1> a {};
    a[0] = 1.0;
    for (int m = 1; m <= order; ++m)
        a[static_cast<size_t> (m)] = 0.9 * noise ();
    for (const int n : { 1, 5, 8, 13, 278 })
    {
        std::vector<double> e (static_cast<size_t> ((n + 7) / 8 * 8));
        vq::pitchkernels::predictionResidual (x.data (), a.data (), order, n, e.data ());
        for (int j = 0; j < n; ++j)
        {
            double plain = x[static_cast<size_t> (j + order)], scale = std::abs (plain);
            for (int m = 1; m <= order; ++m)
            {
                plain += a[static_cast<size_t> (m)] * x[static_cast<size_t> (j + order - m)];
                scale += std::abs (a[static_cast<size_t> (m)] * x[static_cast<size_t> (j + order - m)]);
            }
            EXPECT_NEAR (e[static_cast<size_t> (j)], plain, 1e-13 * scale) << n << ", sample " << j;
        }
    }
}

TEST (PitchKernels, CumulativeMeanNormalisation)
{
    // u[tau] = d[tau] tau / (d[1] + ... + d[tau]); 1 while that sum is still
    // (next to) zero, as over the leading lags of a silent frame.
    // The running sum passes 1e-20 at the third lag (1.1e-20).
    const std::vector<double> rising { 0.0, 1e-21, 1e-20, 2.0, 0.5, 3.0, 1e-3, 4.0, 2.5, 0.25, 1.0, 6.0, 0.0, 7.5, 1.5,
        2.0, 3.0, 0.75, 5.0 };
    for (const auto& sums : { rising, std::vector<double> (19, 0.0) })
    {
        const int tauMax = static_cast<int> (sums.size ());
        std::vector<double> work (static_cast<size_t> (vq::pitchkernels::roundUpToBlock (tauMax)));
        std::copy (sums.begin (), sums.end (), work.begin ());
        std::vector<float> d (static_cast<size_t> (tauMax + 1), -1.0f), u (static_cast<size_t> (tauMax + 1), -1.0f);
        vq::pitchkernels::cumulativeMeanNormalise (work.data (), tauMax, d.data (), u.data ());
        EXPECT_EQ (d[0], 0.0f);
        EXPECT_EQ (u[0], 1.0f);
        double running = 0.0;
        for (int tau = 1; tau <= tauMax; ++tau)
        {
            const auto dTau = static_cast<double> (static_cast<float> (sums[static_cast<size_t> (tau - 1)]));
            running += dTau;
            EXPECT_EQ (d[static_cast<size_t> (tau)], static_cast<float> (dTau)) << tau;
            const double expected = running > 1e-20 ? dTau * tau / running : 1.0;
            EXPECT_NEAR (u[static_cast<size_t> (tau)], expected, 1e-6 * expected) << tau;
        }
    }
}
