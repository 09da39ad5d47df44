// De-esser, compressor and limiter: steady-state figures, time constants,
// look-ahead timing, ceilings and exact bypass behaviour.
#include "ToneTestSignals.h"
#include "dsp/Compressor.h"
#include "dsp/DeEsser.h"
#include "dsp/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace vqp2;

/** One block, the same signal on both channels; returns the left output. */
template <typename Stage>
std::vector<float> run (Stage& stage, std::vector<float> x)
{
    auto r = x;
    stage.process (x.data(), r.data(), static_cast<int> (x.size()));
    return x;
}

/** The same signal on both channels, processed in blocks of `blockSize`; returns the left output. */
template <typename Stage>
std::vector<float> runInBlocks (Stage& stage, std::vector<float> x, size_t blockSize)
{
    auto r = x;
    for (size_t start = 0; start < x.size(); start += blockSize)
    {
        const auto n = static_cast<int> (std::min (blockSize, x.size() - start));
        stage.process (x.data() + start, r.data() + start, n);
    }
    return x;
}

float dbToGain (double db) { return static_cast<float> (std::pow (10.0, db / 20.0)); }

std::vector<float> noise (int n, float amplitude, unsigned seed)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float> (seed >> 8) / static_cast<float> (1 << 23) - 1.0f);
    }
    return x;
}

// ---------------------------------------------------------------- compressor

vq::Compressor makeCompressor (float thresholdDb, float ratio, float kneeDb, float makeupDb = 0.0f, float mixPercent = 100.0f,
                               float attackMs = 8.0f, float releaseMs = 120.0f)
{
    auto params = tonetest::defaultParams();
    params[kCpThr] = thresholdDb;
    params[kCpRatio] = ratio;
    params[kCpKnee] = kneeDb;
    params[kCpMake] = makeupDb;
    params[kCpMix] = mixPercent;
    params[kCpAtk] = attackMs;
    params[kCpRel] = releaseMs;
    vq::Compressor comp;
    comp.prepare (48000.0);
    comp.setParams (params.data());
    return comp;
}

TEST (CompressorTest, KneeAndRatioFromTheControlsShapeTheStaticCurve)
{
    // The static curve as the controls set it: a hard knee bends at the
    // threshold; a soft knee of K dB starts K/2 below it, gives slope * K / 8
    // at the threshold and joins the straight line K/2 above it.
    struct Case
    {
        float ratio, kneeDb, overDb;
        double expectedDb;
    };
    const Case cases[] = {
        { 4.0f, 0.0f, 8.0f, -6.0 },   { 4.0f, 0.0f, -0.1f, 0.0 },   { 4.0f, 12.0f, 0.0f, -1.125 },
        { 4.0f, 12.0f, -6.0f, 0.0 },  { 2.0f, 12.0f, 12.0f, -6.0 }, { 1.0f, 12.0f, 20.0f, 0.0 },
        { 4.0f, -3.0f, 4.0f, -3.0 }, // a negative knee acts as a hard one
        { 5.0f, 20.0f, -8.5f, -0.045 }, // just inside the bottom edge of the knee
    };
    for (const auto& c : cases)
    {
        const auto comp = makeCompressor (-20.0f, c.ratio, c.kneeDb);
        EXPECT_NEAR (comp.computeGainDb (c.overDb), c.expectedDb, 1e-5)
            << "ratio " << c.ratio << ", knee " << c.kneeDb << ", over " << c.overDb;
    }
}

TEST (CompressorTest, SteadyLevelSettlesOnTheStaticCurve)
{
    // The meter shows the gain computer's value, before makeup and mix.
    struct Case
    {
        const char* label;
        float thresholdDb, ratio, kneeDb, makeupDb, mixPercent;
        double inputDb, expectedGainDb, expectedMeterDb;
    } cases[] = {
        { "hard knee, 12 dB over at 4:1", -20, 4, 0, 0, 100, -8, -9.0, -9.0 },
        { "hard knee, below threshold", -20, 4, 0, 0, 100, -25, 0.0, 0.0 },
        { "soft knee, at threshold", -20, 4, 6, 0, 100, -20, -0.5625, -0.5625 },
        { "soft knee, top edge meets the line", -20, 4, 6, 0, 100, -17, -2.25, -2.25 },
        { "soft knee, bottom edge", -20, 4, 6, 0, 100, -23, 0.0, 0.0 },
        { "ratio 1.2 already compresses", -20, 1.2f, 0, 0, 100, -8, -2.0, -2.0 },
        { "ratio below 1 acts as 1", -40, 0.5f, 0, 0, 100, -6, 0.0, 0.0 },
        { "ratio 1 with makeup", -40, 1, 0, 3, 100, -6, 3.0, 0.0 },
        { "negative knee acts as hard", -20, 2, -3, 0, 100, -10, -5.0, -5.0 },
        { "makeup lifts everything", -20, 4, 0, 6, 100, -30, 6.0, 0.0 },
        { "half mix blends dry and compressed", -20, 4, 0, 0, 50, -8, 20.0 * std::log10 (0.5 + 0.5 * std::pow (10.0, -9.0 / 20.0)), -9.0 },
    };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor (c.thresholdDb, c.ratio, c.kneeDb, c.makeupDb, c.mixPercent);
        const float in = dbToGain (c.inputDb);
        const auto y = run (comp, std::vector<float> (48000, in));
        EXPECT_NEAR (tonetest::toDb (y.back() / in), c.expectedGainDb, 0.01) << c.label;
        EXPECT_NEAR (comp.gainReductionDb, c.expectedMeterDb, 0.01) << c.label;
    }
}

TEST (CompressorTest, AttackAndReleaseAreOnePoleTimeConstantsInDecibels)
{
    // 30 dB over at 20:1 wants -28.5 dB; after n samples a one-pole of tau
    // samples has covered 1 - exp (-n / tau) of a step. Times under 0.05 ms
    // (attack) and 1 ms (release) act as those.
    struct Case
    {
        float attackMs, releaseMs;
        double actingAttackMs, actingReleaseMs;
    } cases[] = { { 10.0f, 50.0f, 10.0, 50.0 }, { 1.0f, 300.0f, 1.0, 300.0 }, { 0.01f, 0.5f, 0.05, 1.0 } };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor (-40.0f, 20.0f, 0.0f, 0.0f, 100.0f, c.attackMs, c.releaseMs);
        const double attackTau = c.actingAttackMs * 48.0, releaseTau = c.actingReleaseMs * 48.0;
        const auto attackSamples = static_cast<size_t> (std::lround (attackTau));
        const auto releaseSamples = static_cast<size_t> (std::lround (releaseTau));
        const double wanted = -28.5;

        run (comp, std::vector<float> (attackSamples, dbToGain (-10.0)));
        EXPECT_NEAR (comp.gainReductionDb, wanted * (1.0 - std::exp (-static_cast<double> (attackSamples) / attackTau)), 0.05)
            << "attack " << c.attackMs;

        run (comp, std::vector<float> (48000, dbToGain (-10.0)));
        run (comp, std::vector<float> (releaseSamples, 0.0f));
        EXPECT_NEAR (comp.gainReductionDb, wanted * std::exp (-static_cast<double> (releaseSamples) / releaseTau), 0.05)
            << "release " << c.releaseMs;
    }
}

TEST (CompressorTest, MixZeroLeavesAudioButMetersAndOffFreezesTheState)
{
    auto comp = makeCompressor (-20.0f, 4.0f, 0.0f, 0.0f, 0.0f);
    const auto x = noise (4800, 0.5f, 11);
    EXPECT_EQ (run (comp, x), x);
    EXPECT_LT (comp.gainReductionDb, -3.0f);

    const float held = comp.gainDb;
    auto params = tonetest::defaultParams();
    params[kCpOn] = 0.0f;
    comp.setParams (params.data());
    EXPECT_EQ (run (comp, x), x);
    EXPECT_EQ (comp.gainReductionDb, 0.0f);
    EXPECT_EQ (comp.gainDb, held);
}

TEST (CompressorTest, ANonFiniteSampleDoesNotPoisonTheGain)
{
    auto comp = makeCompressor (-20.0f, 4.0f, 6.0f);
    std::vector<float> x (480, 0.5f);
    x[10] = std::numeric_limits<float>::quiet_NaN();
    run (comp, x);
    EXPECT_TRUE (std::isfinite (comp.gainDb));
    const auto y = run (comp, std::vector<float> (48000, dbToGain (-8.0)));
    EXPECT_TRUE (std::isfinite (y.back()));
}

// ---------------------------------------------------------------- limiter

TEST (LimiterTest, LookAheadAndDelayFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int lookAhead;
    } cases[] = { { 44100, 66 }, { 48000, 72 }, { 96000, 144 }, { 2334, 4 }, { 2000, 3 }, { 1000, 3 } };
    for (const auto& c : cases)
    {
        vq::Limiter lim;
        lim.prepare (c.sampleRate);
        EXPECT_EQ (lim.lookAhead, c.lookAhead) << c.sampleRate;

        // Disabled: a pure N - 1 sample delay, no clamp even far above the
        // ceiling, also across blocks shorter and longer than the delay.
        auto params = tonetest::defaultParams();
        params[kLimOn] = 0.0f;
        lim.setParams (params.data());
        std::vector<float> x (300, 0.0f);
        x[5] = 2.0f;
        x[250] = -3.0f;
        const auto y = runInBlocks (lim, x, 7);
        for (size_t i = 0; i < y.size(); ++i)
        {
            const auto lateBy = static_cast<size_t> (c.lookAhead - 1);
            ASSERT_EQ (y[i], i >= lateBy ? x[i - lateBy] : 0.0f) << c.sampleRate << " Hz, sample " << i;
        }
    }
}

TEST (LimiterTest, GainHoldsForExactlyTheLookAheadAfterACrest)
{
    // A crest, then a loud level falling for longer than the look-ahead: the
    // gain drops at once to what the crest needs, holds while the crest is in
    // the window, and starts to release the sample after it has left.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        vq::Limiter lim;
        lim.prepare (rate);
        const int n = lim.lookAhead;
        const int length = 2 * n + 50;
        std::vector<double> gains;
        for (int i = 0; i < length; ++i)
        {
            float l = 4.0f - 2.0f * static_cast<float> (i) / static_cast<float> (length);
            float r = l;
            lim.process (&l, &r, 1);
            gains.push_back (lim.gain);
        }
        EXPECT_NEAR (gains[0], dbToGain (-0.3) / 4.0, 1e-6) << rate;
        for (int i = 1; i < n; ++i)
            ASSERT_EQ (gains[static_cast<size_t> (i)], gains[0]) << rate << " Hz, sample " << i;
        EXPECT_GT (gains[static_cast<size_t> (n)], gains[0]) << rate;
    }
}

TEST (LimiterTest, IsolatedPeakMeetsTheCeilingAfterALinearRamp)
{
    vq::Limiter lim;
    lim.prepare (48000.0);
    const float ceiling = dbToGain (-0.3);
    constexpr size_t peakAt = 200;
    std::vector<float> x (1000, 0.5f);
    x[peakAt] = 1.0f;
    const auto y = run (lim, x);

    const size_t late = 71;
    EXPECT_LE (y[peakAt + late], ceiling);
    EXPECT_NEAR (y[peakAt + late], ceiling, 1e-5);
    EXPECT_EQ (y[peakAt - 1], 0.5f) << "untouched before the ramp";

    // The held gain is box-averaged over the look-ahead: a straight line from 1
    // down to the needed gain, reached exactly when the peak leaves the delay.
    const double needed = ceiling / 1.0;
    for (size_t j = 0; j < late; ++j)
    {
        const double expectedGain = 1.0 - (1.0 - needed) * static_cast<double> (j + 1) / 72.0;
        ASSERT_NEAR (y[peakAt + j] / 0.5, expectedGain, 1e-5) << "ramp step " << j;
    }
}

TEST (LimiterTest, CeilingIsNeverExceeded)
{
    for (double ceilingDb : { 0.0, -0.3, -6.0, -12.0 })
    {
        vq::Limiter lim;
        lim.prepare (44100.0);
        auto params = tonetest::defaultParams();
        params[kLimCeil] = static_cast<float> (ceilingDb);
        lim.setParams (params.data());
        // Noise with sudden bursts up to +12 dBFS and single-sample spikes.
        auto x = noise (20000, 0.3f, 5);
        for (size_t i = 3000; i < 6000; ++i)
            x[i] *= 13.0f;
        for (size_t i = 9000; i < 20000; i += 777)
            x[i] = i % 2 ? 4.0f : -4.0f;
        const auto y = run (lim, x);
        float peak = 0.0f;
        for (float v : y)
            peak = std::max (peak, std::abs (v));
        EXPECT_LE (peak, dbToGain (ceilingDb)) << ceilingDb;
        EXPECT_GT (peak, 0.9f * dbToGain (ceilingDb)) << ceilingDb;
    }
}

TEST (LimiterTest, ReleaseHasAn80MsTimeConstant)
{
    vq::Limiter lim;
    lim.prepare (48000.0);
    std::vector<float> x (20000, 0.5f);
    x[100] = 2.0f;
    const auto y = run (lim, x);
    const double deficitA = 1.0 - y[2000] / 0.5;
    const double deficitB = 1.0 - y[2000 + 3840] / 0.5;
    EXPECT_GT (deficitA, 0.1);
    EXPECT_NEAR (deficitB / deficitA, std::exp (-1.0), 0.01);
}

TEST (LimiterTest, AfterLimitingBecomesAnExactDelayAgainOnOrOff)
{
    // 80 ms release from about -10 dB: transparent again well within 1.25 s,
    // whatever the block size, switched on (audio under the ceiling) or off.
    const size_t delay = 71;
    const auto x = noise (96000, 0.5f, 10);
    for (bool enabled : { true, false })
        for (size_t blockSize : { size_t { 1 }, size_t { 64 }, x.size() })
        {
            vq::Limiter lim;
            lim.prepare (48000.0);
            run (lim, noise (4800, 3.0f, 9));

            lim.enabled = enabled;
            const auto y = runInBlocks (lim, x, blockSize);
            for (size_t i = 60000; i < y.size(); ++i)
                ASSERT_EQ (y[i], x[i - delay]) << (enabled ? "on" : "off") << ", blocks of " << blockSize << ", sample " << i;
        }
}

// ---------------------------------------------------------------- de-esser

std::vector<float> deEsserParams (float thresholdDb, float amountPercent, float frequency = 7000.0f)
{
    auto params = tonetest::defaultParams();
    params[kDsThr] = thresholdDb;
    params[kDsAmt] = amountPercent;
    params[kDsFreq] = frequency;
    return params;
}

vq::DeEsser makeDeEsser (float thresholdDb, float amountPercent, double sampleRate = 48000.0, float frequency = 7000.0f)
{
    vq::DeEsser ds;
    ds.prepare (sampleRate);
    ds.setParams (deEsserParams (thresholdDb, amountPercent, frequency).data());
    return ds;
}

/** A tone at half the sample rate: +a, -a, ... The side-chain high-pass
    passes it at exactly unity gain, so its peak is a steady a. */
std::vector<float> nyquistTone (int n, float amplitude)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i % 2 == 0 ? amplitude : -amplitude;
    return x;
}

/** A cosine: starts at its peak, unlike tonetest::sine. */
std::vector<float> cosine (double sampleRate, double hz, int n, double amplitude)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (amplitude * std::cos (2.0 * tonetest::kPi * hz * static_cast<double> (i) / sampleRate));
    return x;
}

constexpr double kBellHz = 8750.0; // a quarter above the default 7 kHz side-chain

TEST (DeEsserTest, CutIsAmountTimesOvershootCappedAt15Db)
{
    const auto x = tonetest::sine (48000.0, kBellHz, 24000, 0.5);

    // The side-chain envelope of this tone, whatever the threshold.
    auto probe = makeDeEsser (0.0f, 1.0f);
    run (probe, x);
    const double envelopeDb = tonetest::toDb (probe.envelope);

    struct Case
    {
        float amountPercent;
        double overDb, expectedCutDb;
    } cases[] = {
        { 100.0f, 20.0, 15.0 }, { 50.0f, 20.0, 10.0 }, { 25.0f, 20.0, 5.0 },
        { 100.0f, 0.8, 0.8 },  // less than a decibel over still cuts
        { 1.0f, 5.6, 0.056 },  // just above the 0.05 dB at which the cut switches in
        { 1.0f, 4.4, 0.0 },    // just below it: the audio passes bit for bit
    };
    for (const auto& c : cases)
    {
        auto ds = makeDeEsser (static_cast<float> (envelopeDb - c.overDb), c.amountPercent);
        const auto y = run (ds, x);
        const double cutDb = -tonetest::toDb (tonetest::amplitudeAt (y, 48000.0, kBellHz, 16000)
                                              / tonetest::amplitudeAt (x, 48000.0, kBellHz, 16000));
        EXPECT_NEAR (cutDb, c.expectedCutDb, 0.005) << "amount " << c.amountPercent << ", over " << c.overDb;
        if (c.expectedCutDb == 0.0)
        {
            EXPECT_EQ (y, x) << "amount " << c.amountPercent << ", over " << c.overDb;
        }
    }
}

TEST (DeEsserTest, BellSitsAQuarterAboveTheSideChainFrequency)
{
    auto ds = makeDeEsser (-40.0f, 100.0f);
    run (ds, tonetest::sine (48000.0, 5000.0, 4800, 0.5));

    // Moving the side-chain moves the bell: 6 kHz puts it at 7.5 kHz.
    ds.setParams (deEsserParams (-40.0f, 100.0f, 6000.0f).data());
    constexpr double bellHz = 7500.0;
    run (ds, tonetest::sine (48000.0, bellHz, 9600, 0.5));
    ASSERT_GT (ds.appliedReductionDb, 10.0f);

    auto bell = ds.cut[0];
    bell.clearState();
    vq::Biquad reference; // the peaking design there, Q 0.9, at the applied cut
    reference.setPeaking (48000.0, bellHz, -static_cast<double> (ds.appliedReductionDb), 0.9);
    auto gainAt = [] (vq::Biquad f, double hz) {
        return tonetest::measureGainDb ([&] (float v) { return f.processFloat (v); }, 48000.0, hz);
    };
    EXPECT_NEAR (gainAt (bell, bellHz), -ds.appliedReductionDb, 0.05);
    for (double hz : { 4000.0, 6000.0, 7000.0, 8000.0, 9500.0, 12000.0 })
        EXPECT_NEAR (gainAt (bell, hz), gainAt (reference, hz), 0.01) << hz;
}

TEST (DeEsserTest, CutIsRedesignedOnlyEvery16SamplesOfABlock)
{
    auto warm = makeDeEsser (-40.0f, 100.0f);
    const auto x = tonetest::sine (48000.0, kBellHz, 400, 0.5);
    run (warm, std::vector<float> (x.begin(), x.begin() + 300));

    // From one state, blocks of 1..48 samples: the applied cut may only change
    // when the block reaches sample index 0, 16 or 32.
    std::vector<float> applied { warm.appliedReductionDb };
    for (size_t n = 1; n <= 48; ++n)
    {
        auto ds = warm;
        run (ds, std::vector<float> (x.begin() + 300, x.begin() + 300 + static_cast<long> (n)));
        applied.push_back (ds.appliedReductionDb);
    }
    for (size_t n = 1; n <= 48; ++n)
    {
        const bool boundary = (n - 1) % 16 == 0;
        if (boundary)
            EXPECT_NE (applied[n], applied[n - 1]) << n;
        else
            EXPECT_EQ (applied[n], applied[n - 1]) << n;
    }
}

TEST (DeEsserTest, SwitchesItselfOutAfterTheSibilanceEnds)
{
    auto ds = makeDeEsser (-30.0f, 100.0f);
    run (ds, tonetest::sine (48000.0, kBellHz, 4800, 0.5));
    ASSERT_GT (ds.reductionDb, 10.0f);

    const auto quiet = noise (48000, 1e-3f, 21); // -60 dBFS: well under the threshold
    const auto y = run (ds, quiet);
    EXPECT_NE (std::vector<float> (y.begin(), y.begin() + 100), std::vector<float> (quiet.begin(), quiet.begin() + 100))
        << "still cutting while the envelope releases";
    for (size_t i = 24000; i < y.size(); ++i)
        ASSERT_EQ (y[i], quiet[i]) << "sample " << i;
}

TEST (DeEsserTest, LeavesAudioAndStateAloneWhenIdle)
{
    struct Case
    {
        const char* label;
        float on, amountPercent, thresholdDb;
        double toneHz;
    } cases[] = {
        { "switched off", 0.0f, 100.0f, -50.0f, kBellHz },
        { "amount 0", 1.0f, 0.0f, -50.0f, kBellHz },
        { "loud low tone is rejected by the side-chain", 1.0f, 100.0f, -30.0f, 200.0 },
    };
    for (const auto& c : cases)
    {
        auto params = tonetest::defaultParams();
        params[kDsOn] = c.on;
        params[kDsAmt] = c.amountPercent;
        params[kDsThr] = c.thresholdDb;
        vq::DeEsser ds;
        ds.prepare (48000.0);
        ds.setParams (params.data());
        const auto x = tonetest::sine (48000.0, c.toneHz, 4800, 0.9);
        EXPECT_EQ (run (ds, x), x) << c.label;
        EXPECT_EQ (ds.appliedReductionDb, 0.0f) << c.label;
    }
}

TEST (DeEsserTest, OffOrAmountZeroMidCutFreezesEverythingUntilBackOn)
{
    // Paused in the middle of a cut, the stage passes audio bit for bit and,
    // back on, carries on exactly where it stopped.
    const auto x = tonetest::sine (48000.0, kBellHz, 9600, 0.5);
    const std::vector<float> before (x.begin(), x.begin() + 4800), after (x.begin() + 4800, x.end());
    auto warm = makeDeEsser (-40.0f, 100.0f);
    run (warm, before);
    ASSERT_GT (warm.reductionDb, 10.0f);
    auto uninterrupted = warm;
    const auto expected = run (uninterrupted, after);

    struct Case
    {
        const char* label;
        float on, amountPercent;
    } cases[] = { { "switched off", 0.0f, 100.0f }, { "amount 0", 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        auto ds = warm;
        auto params = deEsserParams (-40.0f, c.amountPercent);
        params[kDsOn] = c.on;
        ds.setParams (params.data());
        const auto pausedInput = noise (4800, 0.5f, 3);
        EXPECT_EQ (run (ds, pausedInput), pausedInput) << c.label;
        EXPECT_EQ (ds.envelope, warm.envelope) << c.label;
        EXPECT_EQ (ds.reductionDb, warm.reductionDb) << c.label;
        EXPECT_EQ (ds.appliedReductionDb, warm.appliedReductionDb) << c.label;

        ds.setParams (deEsserParams (-40.0f, 100.0f).data());
        EXPECT_EQ (run (ds, after), expected) << c.label;
    }
}

TEST (DeEsserTest, OneLinkedDetectorCutsBothChannelsAlike)
{
    // Sibilance in one channel and the same at half level in the other: the
    // louder one drives the cut and both get the same filter, so the quieter
    // channel comes out at exactly half the louder one.
    const auto x = tonetest::sine (48000.0, kBellHz, 4800, 0.5);
    struct Case
    {
        float leftGain, rightGain;
    } cases[] = { { 1.0f, 0.5f }, { 0.5f, 1.0f } };
    for (const auto& c : cases)
    {
        auto ds = makeDeEsser (-30.0f, 100.0f);
        std::vector<float> left (x), right (x);
        for (size_t i = 0; i < x.size(); ++i)
        {
            left[i] *= c.leftGain;
            right[i] *= c.rightGain;
        }
        ds.process (left.data(), right.data(), static_cast<int> (x.size()));
        const auto& loud = c.leftGain > c.rightGain ? left : right;
        const auto& quiet = c.leftGain > c.rightGain ? right : left;
        EXPECT_LT (tonetest::amplitudeAt (loud, 48000.0, kBellHz, 2400), 0.5 * dbToGain (-10.0)) << c.leftGain;
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (quiet[i], 0.5f * loud[i]) << "left " << c.leftGain << ", sample " << i;
    }
}

TEST (DeEsserTest, SideChainEnvelopeRisesIn1MsAndFallsIn40MsAtEveryRate)
{
    // The peak envelope of a steady side-chain signal is a one-pole step
    // response: 1 - 1/e of the way up 1 ms after it starts, 1/e of its level
    // 40 ms after it stops.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto ds = makeDeEsser (-30.0f, 50.0f, rate);
        const int rise = static_cast<int> (std::lround (0.001 * rate));
        run (ds, nyquistTone (rise, 0.5f));
        EXPECT_NEAR (ds.envelope / 0.5, 1.0 - std::exp (-rise / (0.001 * rate)), 0.01) << rate;

        run (ds, nyquistTone (static_cast<int> (0.5 * rate), 0.5f));
        const float settled = ds.envelope;
        ASSERT_GT (settled, 0.49f) << rate;
        const int fall = static_cast<int> (std::lround (0.04 * rate));
        run (ds, std::vector<float> (static_cast<size_t> (fall), 0.0f));
        EXPECT_NEAR (ds.envelope / settled, std::exp (-fall / (0.04 * rate)), 0.01) << rate;
    }
}

TEST (DeEsserTest, CutMovesTwoPercentOfTheWayPerSample)
{
    // With the side-chain settled, a threshold step asks for 10 dB more cut at
    // once; the cut follows as a one-pole, 1 - 0.98^50 of the way after 50 samples.
    auto ds = makeDeEsser (0.0f, 100.0f);
    run (ds, nyquistTone (24000, 0.5f)); // -6 dB: under the 0 dB threshold
    ASSERT_EQ (ds.reductionDb, 0.0f);
    ds.setParams (deEsserParams (static_cast<float> (tonetest::toDb (ds.envelope) - 10.0), 100.0f).data());
    run (ds, nyquistTone (50, 0.5f));
    EXPECT_NEAR (ds.reductionDb, 10.0 * (1.0 - std::pow (0.98, 50)), 0.02);
}

TEST (DeEsserTest, ANewFrequencyRedesignsTheSideChain)
{
    // A stage that ran at 7 kHz and is then set to f detects a tone at f just
    // as a new stage set to f does.
    for (float hz : { 3000.0f, 12000.0f })
    {
        auto used = makeDeEsser (-30.0f, 50.0f);
        run (used, tonetest::sine (48000.0, 5000.0, 4800, 0.5));
        used.setParams (deEsserParams (-30.0f, 50.0f, hz).data());
        auto fresh = makeDeEsser (-30.0f, 50.0f, 48000.0, hz);
        const auto x = tonetest::sine (48000.0, hz, 12000, 0.5);
        run (used, x);
        run (fresh, x);
        EXPECT_NEAR (used.envelope, fresh.envelope, 0.005 * fresh.envelope) << hz;
    }
}

TEST (DeEsserTest, PrepareForgetsThePreviousSibilance)
{
    // After a new prepare (a new sample rate, say) nothing of the old cut,
    // envelope or side-chain design remains: a used stage works exactly as a
    // new one, and a quiet tone passes untouched.
    struct Case
    {
        double before, after;
    } cases[] = { { 48000.0, 48000.0 }, { 96000.0, 48000.0 }, { 44100.0, 96000.0 } };
    for (const auto& c : cases)
    {
        auto used = makeDeEsser (-50.0f, 100.0f, c.before);
        run (used, tonetest::sine (c.before, kBellHz, 4800, 0.5));
        ASSERT_GT (used.appliedReductionDb, 1.0f);
        used.prepare (c.after);

        auto quietCheck = used;
        const auto quiet = tonetest::sine (c.after, 1000.0, 480, 0.01);
        EXPECT_EQ (run (quietCheck, quiet), quiet) << c.before << " -> " << c.after;

        // Starting at its peak, the tone asks for a small cut from the first sample on.
        used.setParams (deEsserParams (-50.0f, 50.0f).data());
        auto fresh = makeDeEsser (-50.0f, 50.0f, c.after);
        const auto x = cosine (c.after, kBellHz, 2400, 0.5);
        EXPECT_EQ (run (used, x), run (fresh, x)) << c.before << " -> " << c.after;
    }
}
} // namespace
