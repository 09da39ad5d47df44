/*
 * Checks the synthetic demo phrase against its own note list, and the pitch plot's axis labels and
 * empty-plot message. Pitch is measured from the rendered samples, so the phrase and its list
 * cannot drift apart unnoticed. The plot tests need no audio: they call the label and notice
 * functions with plain numbers and frames.
 */
#include "render/DemoPhrase.h"
#include "render/PitchPlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Fundamental of a steady stretch, by autocorrelation searched within a
    semitone and a half of `expectedHz`, refined by a parabola through the peak. */
double measureF0 (const std::vector<float>& x, size_t start, size_t length, double sampleRate, double expectedHz)
{
    // Period in samples: 440 Hz at 44100 Hz gives 100.2, so lags 92 to 110 are searched.
    const double nominal = sampleRate / expectedHz;
    const int lo = static_cast<int> (nominal * 0.92), hi = static_cast<int> (nominal * 1.09) + 1;
    std::vector<double> r (static_cast<size_t> (hi + 2), 0.0);
    // One lag more on each side gives the parabola both neighbours even when the best lag is lo or
    // hi.
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
    {
        double num = 0.0, e1 = 0.0, e2 = 0.0;
        for (size_t i = start; i < start + length; ++i)
        {
            // Reads up to hi + 1 samples past the stretch, so the signal must go on that far after
            // start + length.
            const double a = x[i], b = x[i + static_cast<size_t> (lag)];
            num += a * b;
            e1 += a * a;
            e2 += b * b;
        }
        // Dividing by the energy of both windows keeps a swell or fade from favouring one lag; the
        // tiny term avoids 0/0 in silence.
        r[static_cast<size_t> (lag)] = num / std::sqrt (e1 * e2 + 1e-30);
    }
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (r[static_cast<size_t> (lag)] > r[static_cast<size_t> (best)])
            best = lag;
    const double a = r[static_cast<size_t> (best - 1)], b = r[static_cast<size_t> (best)], c = r[static_cast<size_t> (best + 1)];
    // Vertex of the parabola: 0.90, 1.00, 0.96 gives +0.21 lag. Whole lags alone are too coarse,
    // as one step near lag 100 is about 17 cents and the test allows 6.
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return sampleRate / (best + offset);
}
} // namespace

TEST (DemoPhrase, EveryNoteSoundsAtItsIntendedPitch)
{
    for (const double rate : { 44100.0 })
    {
        const auto x = render::makeDemoPhrase (rate);
        for (const auto& note : render::demoNotes())
        {
            // After the glide or scoop, before any vibrato sets in.
            const auto start = static_cast<size_t> ((note.startSeconds + 0.1) * rate);
            const auto length = static_cast<size_t> (0.12 * rate);
            // MIDI note times 100 plus the offset: note 60 sung 30 cents sharp is 6030, about
            // 266.2 Hz on the next line.
            const double intended = note.midiNote * 100.0 + note.centsOff;
            const double expectedHz = 440.0 * std::pow (2.0, (intended - 6900.0) / 1200.0);
            const double measuredCents = 6900.0 + 1200.0 * std::log2 (measureF0 (x, start, length, rate, expectedHz) / 440.0);
            // The phrase drifts by a few cents on purpose, like a singer.
            EXPECT_NEAR (measuredCents, intended, 6.0) << "note " << note.midiNote << " at " << note.startSeconds << " s, " << rate << " Hz";
        }
    }
}

TEST (DemoPhrase, DeterministicLevelAndShape)
{
    constexpr double rate = 22050.0;
    const auto a = render::makeDemoPhrase (rate);
    const auto b = render::makeDemoPhrase (rate);
    // Guards the sample-by-sample comparison and the index arithmetic in rms below.
    ASSERT_EQ (a.size(), static_cast<size_t> (std::llround (render::demoLengthSeconds() * rate)));
    EXPECT_TRUE (a == b);

    float peak = 0.0f;
    for (const float v : a)
        peak = std::max (peak, std::abs (v));
    EXPECT_NEAR (peak, 0.5f, 1e-6f);

    // Silent before the first note and in the breath between the two phrases, sung in between.
    const auto rms = [&] (double from, double to)
    {
        double sum = 0.0;
        const auto i0 = static_cast<size_t> (from * rate), i1 = static_cast<size_t> (to * rate);
        for (size_t i = i0; i < i1; ++i)
            sum += static_cast<double> (a[i]) * a[i];
        return std::sqrt (sum / static_cast<double> (i1 - i0));
    };
    // The lead-in must be below -120 dBFS, while the breath between the phrases may keep a residue
    // up to -60 dBFS.
    EXPECT_LT (rms (0.0, 0.28), 1e-6);
    EXPECT_LT (rms (2.95, 3.1), 1e-3);
    EXPECT_GT (rms (0.5, 2.5), 0.05);
    EXPECT_GT (rms (3.3, 5.5), 0.05);
}

TEST (PitchPlot, TimeLabelsAreDistinctForShortAndLongTakes)
{
    for (const double seconds : { 0.08, 0.3, 0.75, 1.0, 6.2, 95.0, 3600.0 })
        for (const int width : { 200, 800, 1600, 8000 })
        {
            const auto ticks = render::timeTicks (seconds, width);
            ASSERT_GE (ticks.size(), 2u) << seconds << " s, " << width << " px";
            for (size_t i = 1; i < ticks.size(); ++i)
            {
                // Neighbouring labels turn equal when the text has too few decimals for the tick
                // step, as 0.05 s steps would with one decimal.
                EXPECT_NE (ticks[i].label, ticks[i - 1].label) << seconds << " s, " << width << " px";
                EXPECT_GT (ticks[i].seconds, ticks[i - 1].seconds);
            }
            EXPECT_LE (ticks.back().seconds, seconds + 1e-9);
        }
    const auto ticks = render::timeTicks (0.3, 1600);
    EXPECT_EQ (ticks[1].label, "0.05 s");
}

TEST (PitchPlot, AnEmptyPlotSaysWhetherTheDetectorRan)
{
    // Leaves voiced at its default, so this frame stands for a detector that ran and found
    // nothing.
    render::PitchFrame silent;
    silent.tuningOn = true;
    render::PitchFrame off;
    off.tuningOn = false;
    render::PitchFrame voiced;
    voiced.voiced = true;
    EXPECT_EQ (render::plotNotice ({ silent, silent }), "no voiced pitch detected");
    EXPECT_EQ (render::plotNotice ({ off, off }), "tuning off: the pitch detector did not run");
    // One frame with tuning on is enough to say that the detector ran.
    EXPECT_EQ (render::plotNotice ({ off, silent }), "no voiced pitch detected");
    EXPECT_EQ (render::plotNotice ({ off, voiced }), "");
}
