// The optimised stages against the straightforward implementations in
// ReferenceStages.h, on a sung phrase cut into uneven blocks, with switches
// flipped mid-phrase so fades, frozen rings and resumptions are covered.
//
// Tolerance: 2e-6 absolute on signals peaking near 1, i.e. a few units in the
// last place of a float. The optimised code may reorder double-precision sums
// and replace per-sample sines by rotations (differences near 1e-15), which
// can move a float result by one rounding step; a changed formula would show
// up orders of magnitude above that.
#include "../../tools/pitch_eval/SyntheticVoice.h"
#include "ReferenceStages.h"
#include "dsp/Compressor.h"
#include "dsp/Doubler.h"
#include "dsp/Limiter.h"
#include "dsp/Reverb.h"
#include "dsp/Saturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
constexpr double kTolerance = 2e-6;

struct Stereo
{
    std::vector<float> left, right;
};

/** Two seconds of a sung phrase with breath, a rest and a hiss burst; the
    right channel is a quieter, slightly different copy. Peaks near 0.9. */
Stereo phrase (double sampleRate)
{
    const std::vector<vqeval::Note> melody { { 5730, 0.4, 5.5, 30 }, { 6170, 0.4, 5.5, 25, 0.05, true, 0.15 },
        { 6860, 0.5, 5.0, 30 }, { 6530, 0.5, 5.5, 20 } };
    Stereo s;
    s.left = vqeval::renderVoice (vqeval::pitchTrack (melody, sampleRate), sampleRate, 0.8, 0.3);
    s.right.resize (s.left.size ());
    std::uint32_t noise = 4242u;
    for (size_t i = 0; i < s.left.size (); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float hiss = (i > s.left.size () / 2 && i < s.left.size () / 2 + 4000)
            ? 0.1f * (static_cast<float> (noise >> 8) / 8388608.0f - 1.0f)
            : 0.0f;
        s.left[i] += hiss;
        s.right[i] = 0.85f * s.left[i] - 0.5f * hiss;
    }
    return s;
}

/** Runs `process (left, right, n, sampleIndex)` over the signal in blocks
    cycling through uneven sizes (1 to 700 samples). */
void runInBlocks (Stereo& s, const std::function<void (float*, float*, int, size_t)>& process)
{
    static constexpr int sizes[] = { 512, 37, 1, 700, 64, 129, 32, 3 };
    size_t start = 0;
    for (int k = 0; start < s.left.size (); ++k)
    {
        const int n = static_cast<int> (std::min<size_t> (sizes[k % 8], s.left.size () - start));
        process (s.left.data () + start, s.right.data () + start, n, start);
        start += static_cast<size_t> (n);
    }
}

double maxDifference (const Stereo& a, const Stereo& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.left.size (); ++i)
        worst = std::max ({ worst, std::abs (static_cast<double> (a.left[i]) - b.left[i]),
            std::abs (static_cast<double> (a.right[i]) - b.right[i]) });
    return worst;
}

double peak (const Stereo& s)
{
    double p = 0.0;
    for (size_t i = 0; i < s.left.size (); ++i)
        p = std::max ({ p, std::abs (static_cast<double> (s.left[i])), std::abs (static_cast<double> (s.right[i])) });
    return p;
}

/** Settings of one stage at sample index `at` of the run; the same function
    drives the optimised stage and its reference. */
template <typename Stage> using Schedule = std::function<void (Stage&, size_t at)>;

/** Renders the phrase through the optimised stage and its reference with the
    same schedule and checks that they agree; returns the optimised output. */
template <typename Optimised, typename Reference>
Stereo compareStage (double sampleRate, const std::function<void (Optimised&, size_t)>& setOptimised,
    const std::function<void (Reference&, size_t)>& setReference)
{
    const Stereo input = phrase (sampleRate);
    Stereo fast = input, slow = input;

    Optimised optimised;
    optimised.prepare (sampleRate);
    runInBlocks (fast,
        [&] (float* l, float* r, int n, size_t at)
        {
            setOptimised (optimised, at);
            optimised.process (l, r, n);
        });

    Reference reference;
    reference.prepare (sampleRate);
    runInBlocks (slow,
        [&] (float* l, float* r, int n, size_t at)
        {
            setReference (reference, at);
            reference.process (l, r, n);
        });

    EXPECT_GT (maxDifference (fast, input), 1e-3) << "the stage did nothing";
    EXPECT_LE (maxDifference (fast, slow), kTolerance) << "at " << sampleRate << " Hz, peak " << peak (slow);
    return fast;
}
} // namespace

TEST (OptimisationReferenceTest, SaturatorMatchesTheReferenceThroughFadesAndDrives)
{
    // Drive and mix change along the phrase; the stage is switched off for a
    // stretch long enough to fade out fully and freeze its rings, then back on.
    const auto settings = [] (auto& s, size_t at)
    {
        const size_t second = 48000;
        s.enabled = !(at > second / 2 && at < second);
        s.drive = at < second / 4 ? 0.22f : (at < 3 * second / 2 ? 1.0f : 0.05f);
        s.mix = at < second ? 0.7f : 1.0f;
    };
    struct Ref : refstage::Saturator
    {
        void prepare (double) { }
    };
    for (double rate : { 44100.0, 96000.0 })
        compareStage<vq::Saturator, Ref> (rate, settings, settings);
}

TEST (OptimisationReferenceTest, DoublerMatchesTheReferenceForEveryVoiceCount)
{
    struct Case
    {
        int voices;
        float octaveMix;
        float detuneCents;
        double rate;
    };
    const Case cases[] = {
        { 4, 0.6f, 12.0f, 48000.0 },
        { 1, 0.0f, 30.0f, 44100.0 },
        { 2, 0.6f, 0.0f, 48000.0 },
        { 3, 1.0f, 10.0f, 96000.0 },
        { 4, 0.0f, 12.0f, 44100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.voices);
        const auto settings = [c] (auto& d, size_t at)
        {
            // Off for a stretch in the middle, the octave voice dropping out and back.
            d.amount = (at > 30000 && at < 40000) ? 0.0f : 0.38f;
            d.voices = c.voices;
            d.delayMs = at < 50000 ? 24.0f : 11.0f;
            d.detuneCents = c.detuneCents;
            d.width = 1.0f;
            d.toneHz = 10000.0f;
            d.octaveMix = (at > 60000 && at < 70000) ? 0.0f : c.octaveMix;
        };
        compareStage<vq::Doubler, refstage::Doubler> (c.rate, settings, settings);
    }
}

TEST (OptimisationReferenceTest, ReverbMatchesTheReferenceThroughFreezeAndResume)
{
    const auto settings = [] (auto& rv, size_t at)
    {
        rv.enabled = !(at > 40000 && at < 50000);
        rv.mix = 0.2f;
        rv.size = at < 60000 ? 0.62f : 1.0f;
        rv.damping = 0.55f;
        rv.preDelayMs = at < 20000 ? 28.0f : 0.0f;
        rv.width = at < 70000 ? 1.0f : 0.3f;
        rv.lowCutHz = 220.0f;
        rv.highCutHz = 11000.0f;
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        compareStage<vq::Reverb, refstage::Reverb> (rate, settings, settings);
}

TEST (OptimisationReferenceTest, LimiterMatchesTheReferenceInAndOutOfRest)
{
    // Long stretches under the ceiling (the limiter at rest), two stretches of
    // hard limiting, and a stretch switched off that ends while the delay
    // still holds audio above the ceiling.
    const auto settings = [] (auto& lim, size_t at)
    {
        lim.enabled = !(at > 52000 && at < 70000);
        lim.ceilingDb = (at > 20000 && at < 30000) || at > 80000 ? -9.0f : -0.1f;
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto out = compareStage<vq::Limiter, refstage::Limiter> (rate, settings, settings);
        EXPECT_LE (peak (out), 1.0) << "at " << rate << " Hz";
    }
}

TEST (OptimisationReferenceTest, CompressorMatchesTheReferenceAtRatioOneAndAbove)
{
    // Ratio 1 with make-up and mix (a constant gain), compression, then
    // ratio 1 again with a fast release so the gain returns to exactly 0 dB,
    // and a stretch switched off.
    const auto settings = [] (auto& c, size_t at)
    {
        c.enabled = !(at > 90000 && at < 94000);
        c.ratio = at > 25000 && at < 45000 ? 4.0f : 1.0f;
        c.thresholdDb = -30.0f;
        c.releaseMs = at < 45000 ? 120.0f : 5.0f;
        c.makeupDb = at < 60000 ? 3.0f : 0.0f;
        c.mix = at < 70000 ? 0.7f : 1.0f;
    };
    for (double rate : { 44100.0, 48000.0 })
        compareStage<vq::Compressor, refstage::Compressor> (rate, settings, settings);
}
