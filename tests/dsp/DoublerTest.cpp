#include "dsp/Doubler.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 48000.0;

/** Runs the doubler over whole buffers in blocks of `block` samples. */
void run (vq::Doubler& d, std::vector<float>& l, std::vector<float>& r, int block = 256)
{
    const int n = static_cast<int> (l.size());
    for (int start = 0; start < n; start += block)
        d.process (l.data() + start, r.data() + start, std::min (block, n - start));
}

/** Amplitude of the component at `freq` over [from, from + len), len a whole number of cycles. */
double toneAmplitude (const std::vector<float>& x, size_t from, size_t len, double freq, double fs)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < len; ++i)
    {
        const double w = 2.0 * kPi * freq * static_cast<double> (i) / fs;
        re += x[from + i] * std::cos (w);
        im += x[from + i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (len);
}

/** One voice, no detune: a fixed delay line with a one-pole low-pass, panned by `width`. */
vq::Doubler haasDoubler (float amount, float delayMs, float width)
{
    vq::Doubler d;
    d.prepare (kFs);
    d.amount = amount;
    d.voices = 1;
    d.delayMs = delayMs;
    d.detuneCents = 0.0f;
    d.width = width;
    d.toneHz = 9000.0f;
    d.octaveMix = 0.0f;
    return d;
}
} // namespace

TEST (DoublerTest, AmountZeroLeavesInputBitExact)
{
    vq::Doubler d;
    d.prepare (kFs);
    std::vector<float> params (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        params[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    params[vqp2::kDbl] = 0.0f;
    params[vqp2::kDblVoices] = 4.0f;
    params[vqp2::kDblOct] = 100.0f;
    d.setParams (params.data());

    std::vector<float> l (3000), r (3000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = static_cast<float> (std::sin (0.013 * static_cast<double> (i))) * 0.7f + 1e-30f;
        r[i] = static_cast<float> (std::cos (0.029 * static_cast<double> (i))) * 0.3f;
    }
    const auto l0 = l, r0 = r;
    run (d, l, r, 100);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST (DoublerTest, SettingsArriveInTheStageUnits)
{
    // Percent controls become fractions, the voice count is rounded, the rest
    // keep their unit.
    struct Case
    {
        float dbl, voices, delayMs, detune, width, tone, octave;
        float amount;
        int expectedVoices;
        float widthFraction, octaveFraction;
    };
    const Case cases[] = {
        { 40.0f, 3.0f, 30.0f, 12.0f, 50.0f, 8000.0f, 20.0f, 0.4f, 3, 0.5f, 0.2f },
        { 100.0f, 2.6f, 5.0f, 0.0f, 100.0f, 20000.0f, 100.0f, 1.0f, 3, 1.0f, 1.0f },
        { 0.0f, 1.0f, 60.0f, 30.0f, 0.0f, 2000.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        std::vector<float> params (vqp2::kNumParams);
        for (int i = 0; i < vqp2::kNumParams; ++i)
            params[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
        params[vqp2::kDbl] = c.dbl;
        params[vqp2::kDblVoices] = c.voices;
        params[vqp2::kDblDelay] = c.delayMs;
        params[vqp2::kDblDetune] = c.detune;
        params[vqp2::kDblWidth] = c.width;
        params[vqp2::kDblTone] = c.tone;
        params[vqp2::kDblOct] = c.octave;
        vq::Doubler d;
        d.setParams (params.data());
        EXPECT_FLOAT_EQ (d.amount, c.amount);
        EXPECT_EQ (d.voices, c.expectedVoices);
        EXPECT_EQ (d.delayMs, c.delayMs);
        EXPECT_EQ (d.detuneCents, c.detune);
        EXPECT_FLOAT_EQ (d.width, c.widthFraction);
        EXPECT_EQ (d.toneHz, c.tone);
        EXPECT_FLOAT_EQ (d.octaveMix, c.octaveFraction);
    }
}

// With one voice and full width the copy sits hard left; its delay is exact with
// no detune, and held between 2 samples and the ring length minus 4 (16379 at 48 kHz).
TEST (DoublerTest, SingleVoiceAddsDelayedLowPassedMonoSumToLeftOnly)
{
    struct Case
    {
        float delayMs;
        int expectedDelay;
    };
    const Case cases[] = { { 18.0f, 864 }, { 5.0f, 240 }, { 0.0f, 2 }, { 1000.0f, 16379 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delayMs);
        const float amount = 0.8f;
        auto d = haasDoubler (amount, c.delayMs, 1.0f);
        std::vector<float> l (20000, 0.0f), r (20000, 0.0f);
        l[0] = 1.0f;
        r[0] = 0.5f; // mono sum 0.75
        auto rIn = r;
        run (d, l, r);

        EXPECT_EQ (r, rIn);
        EXPECT_EQ (l[0], 1.0f);
        for (int i = 1; i < c.expectedDelay; ++i)
            ASSERT_EQ (l[static_cast<size_t> (i)], 0.0f) << i;
        EXPECT_GT (l[static_cast<size_t> (c.expectedDelay)], 0.0f);

        // The one-pole has unity gain at DC: the echo's area is the mono sum times the voice gain.
        double area = 0.0;
        for (size_t i = static_cast<size_t> (c.expectedDelay); i < l.size(); ++i)
            area += l[i];
        EXPECT_NEAR (area, 0.75 * 1.4142 * 0.75 * amount, 1e-4);

        // A single decaying exponential whose pole sits at the tone frequency.
        const auto k = static_cast<size_t> (c.expectedDelay);
        EXPECT_NEAR (l[k + 1] / l[k], std::exp (-2.0 * kPi * 9000.0 / kFs), 1e-5);
        EXPECT_NEAR (l[k + 2] / l[k + 1], std::exp (-2.0 * kPi * 9000.0 / kFs), 1e-5);
    }
}

TEST (DoublerTest, MonoRingKeepsFillingWhileInactive)
{
    auto d = haasDoubler (0.0f, 18.0f, 1.0f);
    std::vector<float> l (3000, 0.0f), r (3000, 0.0f);
    l[100] = 1.0f;
    r[100] = 1.0f;
    d.process (l.data(), r.data(), 500);
    d.amount = 0.5f;
    d.process (l.data() + 500, r.data() + 500, 2500);

    // The impulse was heard while off; its echo arrives on time after switching on.
    for (size_t i = 101; i < 964; ++i)
        ASSERT_EQ (l[i], 0.0f) << i;
    double area = 0.0;
    for (size_t i = 964; i < l.size(); ++i)
        area += l[i];
    EXPECT_GT (l[964], 0.0f);
    EXPECT_NEAR (area, 1.4142 * 0.75 * 0.5, 1e-4);
}

TEST (DoublerTest, OctaveVoiceTurns200HzInto400Hz)
{
    vq::Doubler d = haasDoubler (1.0f, 20.0f, 0.0f);
    d.octaveMix = 1.0f;
    const size_t n = 24000;
    std::vector<float> l (n), r (n);
    for (size_t i = 0; i < n; ++i)
        l[i] = r[i] = static_cast<float> (0.5 * std::sin (2.0 * kPi * 200.0 * static_cast<double> (i) / kFs));
    const auto in = l;
    run (d, l, r);

    std::vector<float> added (n);
    for (size_t i = 0; i < n; ++i)
        added[i] = l[i] - in[i];

    // Measure after the rings are full, over 200 ms (a whole number of cycles of every probe).
    const size_t from = 4800, len = 9600;
    const double g = 0.75; // one voice at full amount
    const double octave = toneAmplitude (added, from, len, 400.0, kFs);
    EXPECT_NEAR (octave, g * 1.2 * 0.5, 0.05 * g * 1.2 * 0.5);
    // The delayed copy stays at the input frequency; nothing else of note appears.
    EXPECT_GT (toneAmplitude (added, from, len, 200.0, kFs), 0.3);
    for (double f : { 600.0, 800.0, 100.0, 300.0 })
        EXPECT_LT (toneAmplitude (added, from, len, f, kFs), 0.05 * octave) << f;
}

TEST (DoublerTest, DetuneModulatesTheEchoTimeWithinItsDepth)
{
    auto d = haasDoubler (1.0f, 18.0f, 1.0f);
    d.detuneCents = 30.0f;
    const size_t spacing = 12000, count = 14;
    std::vector<float> l (spacing * count, 0.0f), r (spacing * count, 0.0f);
    for (size_t k = 0; k < count; ++k)
        l[k * spacing] = r[k * spacing] = 1.0f;
    run (d, l, r);

    // Depth in ms of the delay modulation for 30 cents on voice 0 (0.37 Hz).
    const double depthMs = (std::pow (2.0, 30.0 / 1200.0) - 1.0) * 1000.0 / (2.0 * kPi * 0.37);
    double lowest = 1e9, highest = -1e9;
    for (size_t k = 0; k < count; ++k)
    {
        size_t peak = k * spacing + 1;
        for (size_t i = peak; i < (k + 1) * spacing; ++i)
            if (l[i] > l[peak])
                peak = i;
        const double offset = static_cast<double> (peak - k * spacing) - 864.0;
        lowest = std::min (lowest, offset);
        highest = std::max (highest, offset);
    }
    EXPECT_LE (highest, depthMs * 48.0 + 2.0);
    EXPECT_GE (lowest, -depthMs * 48.0 - 2.0);
    EXPECT_GT (highest - lowest, 0.5 * depthMs * 48.0);
}

TEST (DoublerTest, WidthZeroCentresEveryVoiceAndGainLawHoldsLevel)
{
    struct Case
    {
        int voices, heard;
        double gain;
    };
    // 0.75 for one voice, 0.474 for four: the summed voices stay about equally
    // loud. More than four voices are held at four.
    for (const Case c : { Case { 1, 1, 0.75 }, Case { 4, 4, 0.75 / std::sqrt (2.5) }, Case { 6, 4, 0.75 / std::sqrt (2.5) } })
    {
        SCOPED_TRACE (c.voices);
        auto d = haasDoubler (1.0f, 10.0f, 0.0f);
        d.voices = c.voices;
        std::vector<float> l (8000, 0.0f), r (8000, 0.0f);
        l[0] = r[0] = 1.0f;
        run (d, l, r);
        EXPECT_EQ (l, r);
        double area = 0.0;
        for (size_t i = 1; i < l.size(); ++i)
            area += l[i];
        // Centre pan is unity on each side: each voice adds its full area.
        EXPECT_NEAR (area, c.gain * c.heard, 1e-3);
    }
}

TEST (DoublerTest, BlockSizeDoesNotChangeTheOutput)
{
    const size_t n = 9000;
    std::vector<float> refL, refR;
    for (int block : { 4096, 1, 7, 64, 100 })
    {
        SCOPED_TRACE (block);
        auto d = haasDoubler (0.7f, 15.0f, 0.8f);
        d.voices = 4;
        d.detuneCents = 20.0f;
        d.octaveMix = 0.6f;
        std::vector<float> l (n), r (n);
        for (size_t i = 0; i < n; ++i)
        {
            l[i] = static_cast<float> (std::sin (0.031 * static_cast<double> (i)));
            r[i] = static_cast<float> (std::sin (0.017 * static_cast<double> (i)));
        }
        run (d, l, r, block);
        if (refL.empty())
        {
            refL = l;
            refR = r;
        }
        EXPECT_EQ (l, refL);
        EXPECT_EQ (r, refR);
    }
}

TEST (DoublerTest, ModulatedDelayNeverJumps)
{
    // A slow ramp through detuned voices: each voice's echo is ramp (t - d (t)),
    // so any jump of a modulated delay shows as a step in the output's slope.
    // Three seconds cover a full cycle of every voice's modulation and its wrap.
    for (int voices : { 1, 4 })
    {
        SCOPED_TRACE (voices);
        auto d = haasDoubler (1.0f, 22.0f, 0.0f);
        d.voices = voices;
        d.detuneCents = 30.0f;
        d.toneHz = 20000.0f;
        const size_t n = static_cast<size_t> (3.0 * kFs);
        const float slope = 1.0e-6f;
        std::vector<float> l (n), r (n);
        for (size_t i = 0; i < n; ++i)
            l[i] = r[i] = slope * static_cast<float> (i);
        const auto dry = l;
        run (d, l, r);

        double worstStep = 0.0, worstBend = 0.0;
        for (size_t i = 4000; i + 1 < n; ++i)
        {
            const double echoStep = (l[i + 1] - dry[i + 1]) - (l[i] - dry[i]);
            const double echoBend = echoStep - ((l[i] - dry[i]) - (l[i - 1] - dry[i - 1]));
            worstStep = std::max (worstStep, std::abs (echoStep));
            worstBend = std::max (worstBend, std::abs (echoBend));
        }
        // Smooth modulation changes the echoes' slope by a few percent at most (the
        // gain law keeps four voices below twice one voice's); a 1 ms jump would
        // step it by ~50 samples' worth of ramp in one sample. From one sample to
        // the next the slope bends only by rounding (under 0.2 of the ramp's
        // step); a delay that jumps by half a sample in one voice bends it more.
        EXPECT_LT (worstStep, 3.0 * slope);
        EXPECT_LT (worstBend, 0.3 * slope);
    }
}

TEST (DoublerTest, SwitchingOnMidBlockKeepsTheDelaySmooth)
{
    // On a ramp the added copy is the ramp read at the modulated delay, so its
    // second difference stays tiny unless the delay jumps. Switched on at an
    // odd position, the modulation must start where its phase says, not at
    // an arbitrary value corrected some samples later (switched on just past
    // a multiple of 64 samples, the longest way to the next one). Off long
    // enough for the copy to read the ramp from the first sample on.
    for (const size_t offAt : { size_t { 2048 }, size_t { 2049 }, size_t { 2100 }, size_t { 3001 } })
    {
        SCOPED_TRACE (offAt);
        vq::Doubler d;
        d.prepare (kFs);
        d.voices = 2; // hard left and hard right
        d.delayMs = 20.0f;
        d.detuneCents = 30.0f;
        d.width = 1.0f;
        d.toneHz = 20000.0f;
        const double slope = 1e-5;
        const size_t n = offAt + 2000;
        std::vector<float> l (n), r (n);
        for (size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<float> (slope * static_cast<double> (i));
        const auto dry = l;
        const auto dryR = r;
        d.amount = 0.0f;
        d.process (l.data(), r.data(), static_cast<int> (offAt));
        d.amount = 1.0f;
        d.process (l.data() + offAt, r.data() + offAt, static_cast<int> (n - offAt));

        // Past the tone filter's first few samples (it starts from 0 and
        // settles by a factor of 14 per sample). Rounding alone leaves under
        // 0.003 of the ramp's step; a delay that jumps by a tenth of a sample
        // leaves about 0.09.
        for (size_t i = offAt + 6; i < n; ++i)
        {
            const double left = (l[i] - dry[i]) - 2.0 * (l[i - 1] - dry[i - 1]) + (l[i - 2] - dry[i - 2]);
            const double right = (r[i] - dryR[i]) - 2.0 * (r[i - 1] - dryR[i - 1]) + (r[i - 2] - dryR[i - 2]);
            ASSERT_LT (std::fabs (left), slope * 0.02) << i;
            ASSERT_LT (std::fabs (right), slope * 0.02) << i;
        }
    }
}
