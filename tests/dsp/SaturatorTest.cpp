/*
 * Checks vq::Saturator as an exact 24-sample delay when idle, as a crossfade while switching, and
 * as an oversampled tanh shaper when active. makeSaturator prepares a stage and sets it through
 * the parameter table, and run passes a signal through it and hands back the left channel. The
 * rings and the fade live in the stage, so a second run on the same object continues where the
 * first stopped. Tests that want the processed signal alone set fade to 1 before running.
 */
#include "ToneTestSignals.h"
#include "dsp/Saturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace vqp2;

// x is taken by value, so the caller's input survives for the comparison. Both channels get the
// same signal and only the left result is returned.
std::vector<float> run (vq::Saturator& sat, std::vector<float> x)
{
    auto r = x;
    sat.process (x.data(), r.data(), static_cast<int> (x.size()));
    return x;
}

// Climbs from -0.4 to 0.596 in steps of 0.001 and then starts over. No value repeats within 997
// samples, so a delay that is off by even one sample shows up.
std::vector<float> ramp (int n)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = 0.001f * static_cast<float> (i % 997) - 0.4f;
    return x;
}

void expectDelayed24 (const std::vector<float>& in, const std::vector<float>& out, const std::vector<float>& before)
{
    // `before` holds the input that preceded this block.
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The size checks come before each subtraction because the indices are unsigned. With 1000
        // earlier samples, output 3 should be before[979]; with none, the first 24 outputs should
        // be zero.
        const float expected = i >= 24 ? in[i - 24] : (before.size() + i >= 24 ? before[before.size() + i - 24] : 0.0f);
        ASSERT_EQ (out[i], expected) << "sample " << i;
    }
}

vq::Saturator makeSaturator (float satOn, float drivePercent, float mixPercent)
{
    auto params = tonetest::defaultParams();
    params[kSatOn] = satOn;
    params[kSatDrive] = drivePercent;
    params[kSatMix] = mixPercent;
    vq::Saturator sat;
    sat.prepare (48000.0);
    sat.setParams (params.data());
    return sat;
}

TEST (SaturatorTest, IdleStageIsAnExact24SampleDelay)
{
    struct Case
    {
        const char* label;
        float on, drive;
    } cases[] = { { "on, drive 0", 1.0f, 0.0f }, { "off, drive 80", 0.0f, 80.0f } };
    for (const auto& c : cases)
    {
        auto sat = makeSaturator (c.on, c.drive, 100.0f);
        const auto x = ramp (1000);
        SCOPED_TRACE (c.label);
        expectDelayed24 (x, run (sat, x), {});
    }
}

TEST (SaturatorTest, FadeInTakes256SamplesAndFadeOutReturnsToThePlainDelay)
{
    auto fading = makeSaturator (1.0f, 70.0f, 100.0f);
    auto full = makeSaturator (1.0f, 70.0f, 100.0f);
    full.fade = 1.0f; // same rings, already faded in: its output is the processed signal alone

    const auto x = tonetest::sine (48000.0, 440.0, 600, 0.8);
    const auto y = run (fading, x);
    const auto wet = run (full, x);
    for (size_t i = 0; i < 300; ++i)
    {
        const double dry = i >= 24 ? x[i - 24] : 0.0;
        // The wet share rises by 1/256 per sample: sample 127 is an even blend, and sample 255 is
        // the first fully wet one, which is why it must equal the processed signal exactly.
        const double weight = std::min (1.0, static_cast<double> (i + 1) / 256.0);
        ASSERT_NEAR (y[i], dry + (wet[i] - dry) * weight, 1e-6) << "sample " << i;
    }
    EXPECT_EQ (y[255], wet[255]);

    // Switched off: after 256 samples of fade-out the plain delay is back, bit for bit.
    auto params = tonetest::defaultParams();
    params[kSatOn] = 0.0f;
    fading.setParams (params.data());
    const auto tail = tonetest::sine (48000.0, 440.0, 600, 0.8);
    const auto out = run (fading, tail);
    const std::vector<float> afterFade (out.begin() + 256, out.end());
    // Output 256 is input 232 once the 24-sample delay is taken off, and the last 24 inputs are
    // still in the ring. Both ranges come to 344 samples.
    const std::vector<float> source (tail.begin() + 232, tail.end() - 24);
    ASSERT_EQ (afterFade.size(), source.size());
    EXPECT_EQ (afterFade, source);
    EXPECT_NE (out[200], tail[176]) << "still fading out";
}

TEST (SaturatorTest, OversamplingPathIsTransparentAtMixZero)
{
    // Mix 0 leaves the upsampled signal unshaped: interpolator and decimator must
    // give back the input, aligned with the 24-sample dry delay.
    for (double hz : { 200.0, 1000.0, 10000.0 })
    {
        auto sat = makeSaturator (1.0f, 50.0f, 0.0f);
        // Without this the fade-in would blend in the plain delay and hide errors of the
        // oversampled path.
        sat.fade = 1.0f;
        const auto x = tonetest::sine (48000.0, hz, 4000, 0.9);
        const auto y = run (sat, x);
        double err = 0.0, ref = 0.0;
        // The first 200 samples are skipped so that the filters' start-up does not count.
        for (size_t i = 200; i < y.size(); ++i)
        {
            err += (y[i] - x[i - 24]) * (y[i] - x[i - 24]);
            ref += x[i - 24] * x[i - 24];
        }
        EXPECT_LT (tonetest::toDb (std::sqrt (err / ref)), -50.0) << hz << " Hz";
    }
}

TEST (SaturatorTest, SteadyLevelsFollowTheNormalisedTanhCurve)
{
    // The curve is tanh(g * x) / tanh(g), with g at 10 for full drive and 2.8 for 20 percent,
    // which fits 1 + 9 * drive. Input 0.3 at 20 percent gives 0.84 inside the tanh. At half mix,
    // half the input is added to half the shaped value.
    struct Case
    {
        float drivePercent, mixPercent, input;
        double expected;
    } cases[] = {
        { 100.0f, 100.0f, 0.1f, std::tanh (1.0) / std::tanh (10.0) },
        { 100.0f, 100.0f, 1.0f, 1.0 }, // full scale stays at full scale
        { 100.0f, 100.0f, -0.5f, -std::tanh (5.0) / std::tanh (10.0) },
        { 20.0f, 100.0f, 0.3f, std::tanh (0.84) / std::tanh (2.8) },
        { 100.0f, 50.0f, 0.1f, 0.05 + 0.5 * std::tanh (1.0) / std::tanh (10.0) },
        { 100.0f, 100.0f, 50.0f, 1.0 }, // far over full scale, still only full scale
    };
    for (const auto& c : cases)
    {
        auto sat = makeSaturator (1.0f, c.drivePercent, c.mixPercent);
        // A constant input of 400 samples outlasts the 256-sample fade, so the last sample shows
        // the settled level.
        const auto y = run (sat, std::vector<float> (400, c.input));
        EXPECT_NEAR (y.back(), c.expected, 2e-4) << "drive " << c.drivePercent << " mix " << c.mixPercent
                                                 << " input " << c.input;
    }
}

TEST (SaturatorTest, FullDriveSineStaysNearFullScaleAndGainsOddHarmonics)
{
    auto sat = makeSaturator (1.0f, 100.0f, 100.0f);
    sat.fade = 1.0f;
    const auto x = tonetest::sine (48000.0, 500.0, 9600, 1.0);
    const auto y = run (sat, x);
    float peak = 0.0f;
    for (size_t i = 100; i < y.size(); ++i)
        peak = std::max (peak, std::abs (y[i]));
    // The curve itself stops at 1; the upper bound lies slightly higher because band-limiting
    // filters can overshoot on the steep flanks.
    EXPECT_GT (peak, 0.95f);
    EXPECT_LT (peak, 1.1f);

    const double fundamental = tonetest::amplitudeAt (y, 48000.0, 500.0, 100);
    // Heavy clipping brings the sine close to a square wave, whose third harmonic is a third of
    // the fundamental, so 0.2 leaves a margin.
    EXPECT_GT (tonetest::amplitudeAt (y, 48000.0, 1500.0, 100) / fundamental, 0.2);
    EXPECT_LT (tonetest::amplitudeAt (y, 48000.0, 1000.0, 100) / fundamental, 1e-3) << "symmetric curve: no even harmonics";
}
} // namespace
