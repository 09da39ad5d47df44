#include "dsp/Biquad.h"
#include "dsp/Delay.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 48000.0;

void run (vq::Delay& d, std::vector<float>& l, std::vector<float>& r, size_t from = 0, size_t to = 0,
          int block = 512)
{
    if (to == 0)
        to = l.size();
    for (size_t start = from; start < to; start += static_cast<size_t> (block))
        d.process (l.data() + start, r.data() + start, static_cast<int> (std::min<size_t> (block, to - start)));
}

std::vector<float> defaultSnapshot()
{
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    return p;
}

/** Echo-only delay (no feedback, no ping-pong), full mix, filters wide open. */
vq::Delay plainDelay (double fs, float timeMs, float feedback = 0.0f)
{
    vq::Delay d;
    d.prepare (fs);
    d.enabled = true;
    d.mix = 1.0f;
    d.timeMs = timeMs;
    d.feedback = feedback;
    d.toneHz = 16000.0f;
    d.lowCutHz = 20.0f;
    d.pingPong = false;
    return d;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += static_cast<double> (x[i]) * x[i];
    return std::sqrt (s / static_cast<double> (to - from));
}
} // namespace

TEST (DelayTest, TempoSyncAndTimeLimitsPlaceTheEcho)
{
    struct Case
    {
        double fs;
        bool sync;
        int division;
        float timeMs;
        double bpm;
        double expectedSamples;
    };
    const Case cases[] = {
        { kFs, true, 0, 350.0f, 120.0, 48000.0 },  // 1/2 at 120 bpm: 1000 ms
        { kFs, true, 1, 350.0f, 120.0, 24000.0 },  // 1/4: 500 ms
        { kFs, true, 2, 350.0f, 120.0, 36000.0 },  // 1/4 dotted: 750 ms
        { kFs, true, 3, 350.0f, 120.0, 12000.0 },  // 1/8: 250 ms
        { kFs, true, 4, 350.0f, 120.0, 18000.0 },  // 1/8 dotted: 375 ms
        { kFs, true, 7, 350.0f, 120.0, 4000.0 },   // 1/16 triplet: 83.33 ms
        { kFs, true, 5, 350.0f, 120.0, 8000.0 },   // 1/8 triplet: 166.67 ms
        { kFs, true, 0, 350.0f, 20.0, 96000.0 },   // 1/2 at 20 bpm would be 6 s: capped at 2000 ms
        { kFs, true, 6, 350.0f, 5.0, 36000.0 },    // tempo held at 20 bpm: 1/16 = 750 ms
        { kFs, true, 1, 350.0f, 1000.0, 7200.0 },  // tempo held at 400 bpm: 1/4 = 150 ms
        { kFs, true, 9, 350.0f, 120.0, 4000.0 },   // division index held at the last entry
        { kFs, true, -1, 350.0f, 120.0, 48000.0 }, // and at the first
        { kFs, false, 1, 20.0f, 120.0, 960.0 },    // free time, 20 ms
        { 44100.0, false, 1, 350.0f, 60.0, 15435.0 },
        { 100.0, false, 1, 20.0f, 120.0, 8.0 },    // 2 samples is held at 8
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, sync " << c.sync << ", div " << c.division << ", "
                                         << c.bpm << " bpm");
        vq::Delay d;
        d.prepare (c.fs);
        auto p = defaultSnapshot();
        p[vqp2::kDlOn] = 1.0f;
        p[vqp2::kDlMix] = 100.0f;
        p[vqp2::kDlFb] = 0.0f;
        p[vqp2::kDlPing] = 0.0f;
        p[vqp2::kDlSync] = c.sync ? 1.0f : 0.0f;
        p[vqp2::kDlDiv] = static_cast<float> (c.division);
        p[vqp2::kDlTime] = c.timeMs;
        d.setParams (p.data(), c.bpm);

        const auto n = static_cast<size_t> (c.expectedSamples) + 600;
        std::vector<float> l (n, 0.0f), r (n, 0.0f);
        l[0] = 1.0f;
        r[0] = 1.0f;
        run (d, l, r);

        // The echo time is reached at once in the first block: the echo's centre of mass.
        double mass = 0.0, moment = 0.0;
        for (size_t i = 1; i < n; ++i)
        {
            mass += std::fabs (l[i]);
            moment += std::fabs (l[i]) * static_cast<double> (i);
        }
        EXPECT_NEAR (mass, 1.0, 1e-5);
        EXPECT_NEAR (moment / mass, c.expectedSamples, 0.01);
    }
}

TEST (DelayTest, FeedbackZeroGivesExactlyOneUnfilteredEcho)
{
    for (const auto& [toneHz, lowCutHz] : { std::pair { 16000.0f, 20.0f }, std::pair { 500.0f, 1000.0f } })
    {
        auto d = plainDelay (kFs, 20.0f);
        d.mix = 0.6f;
        d.toneHz = toneHz;
        d.lowCutHz = lowCutHz;
        std::vector<float> l (4000, 0.0f), r (4000, 0.0f);
        l[0] = 1.0f;
        r[0] = -0.5f;
        run (d, l, r);
        for (size_t i = 1; i < l.size(); ++i)
        {
            ASSERT_EQ (l[i], i == 960 ? 0.6f : 0.0f) << i;
            ASSERT_EQ (r[i], i == 960 ? -0.3f : 0.0f) << i;
        }
    }
}

TEST (DelayTest, RepeatsScaleByFeedback)
{
    // A 1 kHz burst sits in the pass band of both feedback filters, so each repeat
    // is the previous one times the feedback, in the same polarity. A feedback
    // above 0.95 is held there.
    struct Case
    {
        float feedback, effective;
    };
    for (const auto& c : { Case { 0.6f, 0.6f }, Case { 3.0f, 0.95f } })
    {
        SCOPED_TRACE (c.feedback);
        const float mix = 0.5f;
        auto d = plainDelay (kFs, 100.0f, c.feedback);
        d.mix = mix;
        const size_t T = 4800, burst = 2400, n = 5 * T + burst;
        std::vector<float> l (n, 0.0f), r (n, 0.0f);
        for (size_t i = 0; i < burst; ++i)
            l[i] = r[i] = static_cast<float> (0.5 * std::sin (2.0 * kPi * 1000.0 * static_cast<double> (i) / kFs));
        const auto in = l;
        run (d, l, r);

        // The signed gain of a repeat: its projection onto the burst.
        const auto gainAt = [&] (const std::vector<float>& y, size_t at)
        {
            double yx = 0.0, xx = 0.0;
            for (size_t i = 200; i < burst - 200; ++i)
            {
                yx += static_cast<double> (y[at + i]) * in[i];
                xx += static_cast<double> (in[i]) * in[i];
            }
            return yx / xx;
        };
        for (int k = 1; k <= 4; ++k)
        {
            const size_t at = static_cast<size_t> (k) * T;
            const double expected = mix * std::pow (c.effective, k - 1);
            EXPECT_NEAR (gainAt (l, at), expected, 0.01 * expected) << k;
            EXPECT_NEAR (gainAt (r, at), expected, 0.01 * expected) << k;
            // Silence between the repeats.
            EXPECT_LT (rms (l, at + burst + 200, at + T - 200), 1e-2 * expected * rms (in, 200, burst - 200)) << k;
        }
    }
}

TEST (DelayTest, PingPongAlternatesAndFiltersEachRepeat)
{
    vq::Delay d;
    d.prepare (kFs);
    d.enabled = true;
    d.mix = 0.8f;
    d.timeMs = 10.0f;
    d.feedback = 0.5f;
    d.toneHz = 3000.0f;
    d.lowCutHz = 300.0f;
    d.pingPong = true;
    const size_t T = 480;
    std::vector<float> l (4 * T, 0.0f), r (4 * T, 0.0f);
    l[0] = 1.0f; // left only: the mono sum is 0.5
    run (d, l, r, 0, 0, 100);

    // The feedback filters, designed the same way, applied to a 0.5 impulse.
    vq::Biquad lp, hp;
    lp.setLowPass (kFs, 3000.0);
    hp.setHighPass (kFs, 300.0);
    std::vector<float> once (T), twice (T);
    for (size_t i = 0; i < T; ++i)
        once[i] = hp.processFloat (lp.processFloat (i == 0 ? 0.5f : 0.0f));
    lp.clearState();
    hp.clearState();
    for (size_t i = 0; i < T; ++i)
        twice[i] = hp.processFloat (lp.processFloat (once[i]));

    for (size_t i = 1; i < T; ++i)
    {
        ASSERT_EQ (l[i], 0.0f);
        ASSERT_EQ (r[i], 0.0f);
    }
    // First echo: left, unfiltered, half the impulse times mix; the right stays silent.
    EXPECT_EQ (l[T], 0.4f);
    for (size_t i = T + 1; i < 2 * T; ++i)
        ASSERT_EQ (l[i], 0.0f) << i;
    for (size_t i = T; i < 2 * T; ++i)
        ASSERT_EQ (r[i], 0.0f) << i;
    // Second echo: right, filtered once and scaled by the feedback.
    for (size_t i = 0; i < T; ++i)
    {
        ASSERT_NEAR (r[2 * T + i], 0.8f * 0.5f * once[i], 1e-6) << i;
        ASSERT_NEAR (l[2 * T + i], 0.0f, 1e-6) << i;
    }
    // Third echo: back on the left, filtered twice.
    for (size_t i = 0; i < T; ++i)
        ASSERT_NEAR (l[3 * T + i], 0.8f * 0.25f * twice[i], 1e-6) << i;
}

TEST (DelayTest, OffOrMixZeroFeedsSilenceIntoTheLines)
{
    struct Case
    {
        bool muteWithMix;
        size_t offLength;
        bool echoExpected;
    };
    // Delay 960 samples. Three seconds of noise first, longer than the longest
    // line the stage uses (two seconds and more), so that every cell of the
    // lines holds old sound; then a second of silence for the feedback
    // filters to settle, an impulse at t0, and off from t0 + 100 for
    // offLength samples. Only the silence written while off keeps the old
    // sound from coming back as echoes.
    const Case cases[] = { { false, 300, true }, { true, 300, true }, { false, 2000, false }, { true, 2000, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.muteWithMix << ", off " << c.offLength);
        auto d = plainDelay (kFs, 20.0f, 0.0f);
        const size_t warm = static_cast<size_t> (3.0 * kFs), t0 = warm + static_cast<size_t> (kFs), n = t0 + 6000;
        std::vector<float> l (n, 0.0f), r (n, 0.0f);
        uint32_t seed = 7u;
        for (size_t i = 0; i < warm; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            l[i] = r[i] = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
        }
        run (d, l, r, 0, t0);
        d.feedback = 0.5f;
        l[t0] = r[t0] = 1.0f;
        run (d, l, r, t0, t0 + 100);
        if (c.muteWithMix)
            d.mix = 0.0f;
        else
            d.enabled = false;
        run (d, l, r, t0 + 100, t0 + 100 + c.offLength);
        for (size_t i = t0 + 100; i < t0 + 100 + c.offLength; ++i)
            ASSERT_EQ (l[i], 0.0f) << i;
        d.mix = 1.0f;
        d.enabled = true;
        run (d, l, r, t0 + 100 + c.offLength, n);

        if (c.echoExpected)
        {
            EXPECT_EQ (l[t0 + 960], 1.0f);
            EXPECT_GT (std::fabs (l[t0 + 1920]), 0.1f);
            // What the lines took in while off was silence.
            for (size_t i = t0 + 100 + 960; i < t0 + 100 + c.offLength + 960; ++i)
            {
                ASSERT_EQ (l[i], 0.0f) << i;
                ASSERT_EQ (r[i], 0.0f) << i;
            }
        }
        else
        {
            EXPECT_EQ (rms (l, t0 + 100 + c.offLength, n), 0.0);
            EXPECT_EQ (rms (r, t0 + 100 + c.offLength, n), 0.0);
        }
    }
}

TEST (DelayTest, TimeChangeGlidesWithA2000SampleTimeConstant)
{
    // The input is a ramp, so the echo value tells the read position: delay = n - echo / slope.
    const double slope = 1e-4;
    auto d = plainDelay (kFs, 100.0f);
    const size_t change = 10240, n = change + 6000;
    std::vector<float> l (n), r (n);
    for (size_t i = 0; i < n; ++i)
        l[i] = r[i] = static_cast<float> (slope * static_cast<double> (i));
    const auto in = l;
    run (d, l, r, 0, change);
    d.timeMs = 200.0f;
    run (d, l, r, change, n);

    const auto delayAt = [&] (size_t i) { return static_cast<double> (i) - (l[i] - in[i]) / slope; };
    EXPECT_NEAR (delayAt (change - 1), 4800.0, 0.05);
    for (size_t m : { size_t { 1 }, size_t { 500 }, size_t { 2000 }, size_t { 5000 } })
    {
        const double expected = 9600.0 - 4800.0 * std::pow (1.0 - 0.0005, static_cast<double> (m));
        EXPECT_NEAR (delayAt (change + m - 1), expected, 0.05) << m;
    }
}

TEST (DelayTest, LineInputsAreClampedSoFeedbackCannotRunAway)
{
    auto d = plainDelay (kFs, 10.0f, 0.95f);
    d.mix = 0.5f;
    std::vector<float> l (48000, 0.0f), r (48000, 0.0f);
    l[0] = 100.0f;
    run (d, l, r, 0, 1000);
    EXPECT_EQ (l[480], 4.0f); // the line held 8, not 100

    // Loud sustained input with the highest feedback: the echo never exceeds mix times 8.
    for (size_t i = 1000; i < l.size(); ++i)
        l[i] = r[i] = 50.0f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    const auto in = l;
    run (d, l, r, 1000, l.size());
    for (size_t i = 1000; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i]));
        ASSERT_LE (std::fabs (l[i] - in[i]), 4.0f + 1e-4f) << i;
    }
}

TEST (DelayTest, BlockSizeDoesNotChangeTheOutput)
{
    const size_t n = 12000;
    std::vector<float> refL, refR;
    for (int block : { 4096, 1, 7, 64 })
    {
        SCOPED_TRACE (block);
        vq::Delay d;
        d.prepare (kFs);
        d.enabled = true;
        d.mix = 0.7f;
        d.timeMs = 37.3f;
        d.feedback = 0.6f;
        d.pingPong = true;
        std::vector<float> l (n), r (n);
        for (size_t i = 0; i < n; ++i)
        {
            l[i] = i < 3000 ? static_cast<float> (std::sin (0.031 * static_cast<double> (i))) : 0.0f;
            r[i] = i < 3000 ? static_cast<float> (std::sin (0.017 * static_cast<double> (i))) : 0.0f;
        }
        run (d, l, r, 0, 6000, block);
        d.timeMs = 61.0f; // a glide in progress across block boundaries
        run (d, l, r, 6000, n, block);
        if (refL.empty())
        {
            refL = l;
            refR = r;
        }
        EXPECT_EQ (l, refL);
        EXPECT_EQ (r, refR);
    }
}

TEST (DelayTest, SettingsArriveInTheStageUnits)
{
    struct Case
    {
        float on, mix, feedback, toneHz, lowCutHz, ping;
    };
    for (const auto& c : { Case { 1.0f, 60.0f, 45.0f, 2500.0f, 300.0f, 0.0f }, Case { 0.0f, 100.0f, 95.0f, 16000.0f, 20.0f, 1.0f } })
    {
        vq::Delay d;
        d.prepare (kFs);
        auto p = defaultSnapshot();
        p[vqp2::kDlOn] = c.on;
        p[vqp2::kDlMix] = c.mix;
        p[vqp2::kDlFb] = c.feedback;
        p[vqp2::kDlTone] = c.toneHz;
        p[vqp2::kDlHp] = c.lowCutHz;
        p[vqp2::kDlPing] = c.ping;
        d.setParams (p.data(), 120.0);
        EXPECT_EQ (d.enabled, c.on > 0.5f);
        EXPECT_FLOAT_EQ (d.mix, c.mix / 100.0f);
        EXPECT_FLOAT_EQ (d.feedback, c.feedback / 100.0f);
        EXPECT_EQ (d.toneHz, c.toneHz);
        EXPECT_EQ (d.lowCutHz, c.lowCutHz);
        EXPECT_EQ (d.pingPong, c.ping > 0.5f);
    }
}

TEST (DelayTest, FilterChangeMidStreamReshapesTheNextRepeats)
{
    // The filters are redesigned when the tone or low cut is changed between
    // blocks: a 4 kHz burst after the tone falls to 1 kHz, or a 250 Hz burst
    // after the low cut rises to 1 kHz, comes back from the first filtered
    // repeat about 24 dB down on top of the feedback.
    struct Case
    {
        const char* label;
        float toneHz, lowCutHz, probeHz;
    };
    const Case cases[] = { { "tone", 1000.0f, 20.0f, 4000.0 }, { "low cut", 16000.0f, 1000.0f, 250.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const float fb = 0.8f;
        auto d = plainDelay (kFs, 50.0f, fb);
        const size_t T = 2400, burst = 1200, start = 4800, n = start + 3 * T;
        std::vector<float> l (n, 0.0f), r (n, 0.0f);
        run (d, l, r, 0, start); // designed wide open
        d.toneHz = c.toneHz;
        d.lowCutHz = c.lowCutHz;
        for (size_t i = 0; i < burst; ++i)
            l[start + i] = static_cast<float> (0.5 * std::sin (2.0 * kPi * c.probeHz * static_cast<double> (i) / kFs));
        run (d, l, r, start, n);

        const double first = rms (l, start + T + 200, start + T + burst - 200);
        const double second = rms (l, start + 2 * T + 200, start + 2 * T + burst - 200);
        EXPECT_NEAR (first, 0.5 / std::sqrt (2.0), 0.005); // the first echo is never filtered
        EXPECT_GT (second / first, 0.03 * fb);
        EXPECT_LT (second / first, 0.09 * fb);
    }
}

TEST (DelayTest, PreparedAgainItSoundsLikeANewDelay)
{
    // A delay that has been playing (lines, filter states and the glided time
    // all busy) and is prepared again gives exactly what a new one gives: the
    // echo time reached at once, the filters made for the new rate and holding
    // no old sound.
    const auto configure = [] (vq::Delay& d, float timeMs)
    {
        d.enabled = true;
        d.mix = 0.7f;
        d.timeMs = timeMs;
        d.feedback = 0.5f;
        d.toneHz = 3000.0f;
        d.lowCutHz = 300.0f;
        d.pingPong = false;
    };
    const auto noise = [] (std::vector<float>& l, std::vector<float>& r, uint32_t seed)
    {
        for (size_t i = 0; i < l.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            l[i] = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
            r[i] = 0.5f * l[(i * 7) % l.size()];
        }
    };
    for (double fs : { 48000.0, 96000.0, 44100.0 })
    {
        SCOPED_TRACE (fs);
        vq::Delay used;
        used.prepare (48000.0);
        configure (used, 300.0f);
        std::vector<float> l (24000), r (24000);
        noise (l, r, 3u);
        run (used, l, r);
        used.prepare (fs);
        configure (used, 120.0f);

        vq::Delay fresh;
        fresh.prepare (fs);
        configure (fresh, 120.0f);

        const auto n = static_cast<size_t> (0.4 * fs);
        std::vector<float> usedL (n), usedR (n);
        noise (usedL, usedR, 11u);
        std::fill (usedL.begin() + 2000, usedL.end(), 0.0f);
        std::fill (usedR.begin() + 2000, usedR.end(), 0.0f);
        auto freshL = usedL, freshR = usedR;
        run (used, usedL, usedR);
        run (fresh, freshL, freshR);
        EXPECT_EQ (usedL, freshL);
        EXPECT_EQ (usedR, freshR);
    }
}
