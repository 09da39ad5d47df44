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
    struct Case
    {
        const char* label;
        float thresholdDb, ratio, kneeDb, makeupDb, mixPercent;
        double inputDb, expectedGainDb;
    } cases[] = {
        { "hard knee, 12 dB over at 4:1", -20, 4, 0, 0, 100, -8, -9.0 },
        { "hard knee, below threshold", -20, 4, 0, 0, 100, -25, 0.0 },
        { "soft knee, at threshold", -20, 4, 6, 0, 100, -20, -0.5625 },
        { "soft knee, top edge meets the line", -20, 4, 6, 0, 100, -17, -2.25 },
        { "soft knee, bottom edge", -20, 4, 6, 0, 100, -23, 0.0 },
        { "ratio below 1 acts as 1", -40, 0.5f, 0, 0, 100, -6, 0.0 },
        { "negative knee acts as hard", -20, 2, -3, 0, 100, -10, -5.0 },
        { "makeup lifts everything", -20, 4, 0, 6, 100, -30, 6.0 },
        { "half mix blends dry and compressed", -20, 4, 0, 0, 50, -8, 20.0 * std::log10 (0.5 + 0.5 * std::pow (10.0, -9.0 / 20.0)) },
    };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor (c.thresholdDb, c.ratio, c.kneeDb, c.makeupDb, c.mixPercent);
        const float in = dbToGain (c.inputDb);
        const auto y = run (comp, std::vector<float> (48000, in));
        EXPECT_NEAR (tonetest::toDb (y.back() / in), c.expectedGainDb, 0.01) << c.label;
    }
}

TEST (CompressorTest, AttackAndReleaseAreOnePoleTimeConstantsInDecibels)
{
    // 30 dB over at 20:1 wants -28.5 dB; one time constant covers 1 - 1/e of a step.
    struct Case
    {
        float attackMs, releaseMs;
    } cases[] = { { 10.0f, 50.0f }, { 1.0f, 300.0f } };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor (-40.0f, 20.0f, 0.0f, 0.0f, 100.0f, c.attackMs, c.releaseMs);
        const auto attackSamples = static_cast<size_t> (std::lround (c.attackMs * 48.0f));
        const auto releaseSamples = static_cast<size_t> (std::lround (c.releaseMs * 48.0f));
        const double wanted = -28.5;

        run (comp, std::vector<float> (attackSamples, dbToGain (-10.0)));
        EXPECT_NEAR (comp.gainReductionDb, wanted * (1.0 - std::exp (-1.0)), 0.05) << "attack " << c.attackMs;

        run (comp, std::vector<float> (48000, dbToGain (-10.0)));
        run (comp, std::vector<float> (releaseSamples, 0.0f));
        EXPECT_NEAR (comp.gainReductionDb, wanted * std::exp (-1.0), 0.05) << "release " << c.releaseMs;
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

        // Disabled: a pure N - 1 sample delay, no clamp even far above the ceiling.
        auto params = tonetest::defaultParams();
        params[kLimOn] = 0.0f;
        lim.setParams (params.data());
        std::vector<float> x (300, 0.0f);
        x[5] = 2.0f;
        const auto y = run (lim, x);
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (y[i], i == static_cast<size_t> (5 + c.lookAhead - 1) ? 2.0f : 0.0f) << c.sampleRate << " Hz, sample " << i;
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

TEST (LimiterTest, DisabledAfterLimitingBecomesAnExactDelayAgain)
{
    vq::Limiter lim;
    lim.prepare (48000.0);
    run (lim, noise (4800, 3.0f, 9));

    lim.enabled = false;
    const auto x = noise (96000, 0.5f, 10);
    const auto y = run (lim, x);
    // 80 ms release from about -10 dB: transparent again well within 1.25 s.
    const size_t delay = 71;
    for (size_t i = 60000; i < y.size(); ++i)
        ASSERT_EQ (y[i], x[i - delay]) << "sample " << i;
}

// ---------------------------------------------------------------- de-esser

vq::DeEsser makeDeEsser (float thresholdDb, float amountPercent)
{
    auto params = tonetest::defaultParams();
    params[kDsThr] = thresholdDb;
    params[kDsAmt] = amountPercent;
    vq::DeEsser ds;
    ds.prepare (48000.0);
    ds.setParams (params.data());
    return ds;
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
        double expectedCutDb;
    } cases[] = { { 100.0f, 15.0 }, { 50.0f, 10.0 }, { 25.0f, 5.0 } };
    for (const auto& c : cases)
    {
        auto ds = makeDeEsser (static_cast<float> (envelopeDb - 20.0), c.amountPercent);
        const auto y = run (ds, x);
        const double cutDb = -tonetest::toDb (tonetest::amplitudeAt (y, 48000.0, kBellHz, 16000)
                                              / tonetest::amplitudeAt (x, 48000.0, kBellHz, 16000));
        EXPECT_NEAR (cutDb, c.expectedCutDb, 0.3) << "amount " << c.amountPercent;
    }
}

TEST (DeEsserTest, BellSitsAQuarterAboveTheSideChainFrequency)
{
    auto ds = makeDeEsser (-40.0f, 100.0f);
    run (ds, tonetest::sine (48000.0, 5000.0, 4800, 0.5));

    // Moving the side-chain moves the bell: 6 kHz puts it at 7.5 kHz.
    auto params = tonetest::defaultParams();
    params[kDsThr] = -40.0f;
    params[kDsAmt] = 100.0f;
    params[kDsFreq] = 6000.0f;
    ds.setParams (params.data());
    constexpr double bellHz = 7500.0;
    run (ds, tonetest::sine (48000.0, bellHz, 9600, 0.5));
    ASSERT_GT (ds.appliedReductionDb, 10.0f);

    auto bell = ds.cut[0];
    bell.clearState();
    auto gainAt = [&] (double hz) {
        auto f = bell;
        return tonetest::measureGainDb ([&] (float v) { return f.processFloat (v); }, 48000.0, hz);
    };
    const double centre = gainAt (bellHz);
    EXPECT_NEAR (centre, -ds.appliedReductionDb, 0.05);
    for (double hz : { 6000.0, 7000.0, 8000.0, 9500.0 })
        EXPECT_GT (gainAt (hz), centre + 0.2) << hz;
}

TEST (DeEsserTest, CutIsRedesignedOnlyEvery16SamplesOfABlock)
{
    auto warm = makeDeEsser (-40.0f, 100.0f);
    const auto x = tonetest::sine (48000.0, kBellHz, 400, 0.5);
    run (warm, std::vector<float> (x.begin(), x.begin() + 300));

    // From one state, blocks of 1..48 samples: the applied cut may only change
    // when the block reaches sample index 0, 16 or 32.
    std::vector<float> applied;
    for (size_t n = 1; n <= 48; ++n)
    {
        auto ds = warm;
        run (ds, std::vector<float> (x.begin() + 300, x.begin() + 300 + static_cast<long> (n)));
        applied.push_back (ds.appliedReductionDb);
    }
    for (size_t n = 2; n <= 48; ++n)
    {
        const bool boundary = (n - 1) % 16 == 0;
        if (boundary)
            EXPECT_NE (applied[n - 1], applied[n - 2]) << n;
        else
            EXPECT_EQ (applied[n - 1], applied[n - 2]) << n;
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
} // namespace

TEST (DeEsserTest, SideChainEnvelopeFallsWithA40MsTimeConstant)
{
    // Once the sibilance stops, the peak envelope is at 1/e of its level 40 ms later.
    auto ds = makeDeEsser (-30.0f, 50.0f);
    run (ds, tonetest::sine (48000.0, kBellHz, 24000, 0.5));
    const float settled = ds.envelope;
    ASSERT_GT (settled, 0.3f);
    run (ds, std::vector<float> (1920, 0.0f));
    EXPECT_NEAR (ds.envelope / settled, std::exp (-1.0f), 0.01f);
}

TEST (DeEsserTest, PrepareForgetsThePreviousSibilance)
{
    // After a new prepare (a new sample rate, say) nothing of the old cut remains.
    auto ds = makeDeEsser (-40.0f, 100.0f);
    run (ds, tonetest::sine (48000.0, kBellHz, 4800, 0.5));
    ASSERT_GT (ds.reductionDb, 1.0f);
    ds.prepare (48000.0);
    const auto quiet = tonetest::sine (48000.0, 1000.0, 480, 0.01);
    EXPECT_EQ (run (ds, quiet), quiet);
}
