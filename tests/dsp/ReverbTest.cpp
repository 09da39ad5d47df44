/*
 * Drives vq::Reverb with impulses, noise bursts and sines, and checks the output against known
 * sample positions, energy limits or a second reverb with matching settings. makeReverb supplies a
 * prepared, full-width reverb at mix 1 with both cuts wide open, and a test then changes the
 * fields it is about. run sends the buffers through in place, block by block, so a test that still
 * needs the input must copy it beforehand. The reverb keeps its delay lines between calls, which
 * lets a test stop a tail and pick it up again by calling run on a later range.
 */
#include "dsp/Reverb.h"
#include "ToneTestSignals.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Leaving `to` at 0 means the whole length of l. The last block is cut to what remains: 6000
// samples in blocks of 4096 go through as 4096 and then 1904. The block size must be above zero,
// or start would never advance, and r must reach as far as l does.
void run (vq::Reverb& rv, std::vector<float>& l, std::vector<float>& r, size_t from = 0, size_t to = 0,
          int block = 512)
{
    if (to == 0)
        to = l.size();
    for (size_t start = from; start < to; start += static_cast<size_t> (block))
        rv.process (l.data() + start, r.data() + start, static_cast<int> (std::min<size_t> (block, to - start)));
}

// The fields are written directly, without the unit conversion of setParams, so mix, size, damping
// and width are fractions here and not percentages.
vq::Reverb makeReverb (double fs, float preDelayMs = 0.0f)
{
    vq::Reverb rv;
    rv.prepare (fs);
    rv.enabled = true;
    rv.mix = 1.0f;
    rv.size = 0.55f;
    rv.damping = 0.5f;
    rv.preDelayMs = preDelayMs;
    rv.width = 1.0f;
    rv.lowCutHz = 20.0f;
    rv.highCutHz = 20000.0f;
    return rv;
}

// Sums the squares over the half-open range [from, to). The sum is kept in double so that faint
// tail samples are not rounded away beside a larger total.
double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += static_cast<double> (x[i]) * x[i];
    return s;
}

// Compares with exact zero, so even the faintest arrival counts. A silent channel gives x.size(),
// which cannot pass for an expected arrival because the buffers searched run 200 samples past the
// later one.
size_t firstNonZero (const std::vector<float>& x, size_t from)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

/** A short deterministic noise burst in both channels, then silence. */
void fillBurst (std::vector<float>& l, std::vector<float>& r, size_t length)
{
    // A linear congruential generator that relies on unsigned wrap-around at 32 bits. Dropping the
    // low 8 bits leaves 24, which a float holds exactly, and the scaling maps them to -0.25 up to
    // just under 0.25. The first step gives seed 87628868, shifted 342300, so a sample of about
    // -0.24.
    uint32_t seed = 12345;
    for (size_t i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        l[i] = r[i] = (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
}
} // namespace

TEST (ReverbTest, DelayLengthsFollowTheSampleRate)
{
    struct Case
    {
        double fs;
        // spread is what the right channel adds to each left comb and allpass length; the two
        // diffusers have no separate right-hand values.
        int combsLeft[8], spread, allpassesLeft[4], diffusers[2], preDelayRing;
    };
    // Lengths scale from the 44.1 kHz row and are truncated, not rounded: 1277 * 48000 / 44100 =
    // 1389.9 gives 1389. The pre-delay ring is a power of two that holds at least a quarter
    // second: 12000 samples at 48 kHz need 16384, 24000 at 96 kHz need 32768.
    const Case cases[] = {
        { 44100.0, { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }, 23, { 556, 441, 341, 225 }, { 142, 107 }, 16384 },
        { 48000.0, { 1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760 }, 25, { 605, 480, 371, 244 }, { 154, 116 }, 16384 },
        { 96000.0, { 2429, 2586, 2779, 2951, 3095, 3245, 3389, 3520 }, 50, { 1210, 960, 742, 489 }, { 309, 232 }, 32768 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        vq::Reverb rv;
        rv.prepare (c.fs);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (rv.combLength (0, i), c.combsLeft[i]) << i;
            EXPECT_EQ (rv.combLength (1, i), c.combsLeft[i] + c.spread) << i;
        }
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (rv.allpassLength (0, i), c.allpassesLeft[i]) << i;
            EXPECT_EQ (rv.allpassLength (1, i), c.allpassesLeft[i] + c.spread) << i;
        }
        EXPECT_EQ (rv.diffuserLength (0), c.diffusers[0]);
        EXPECT_EQ (rv.diffuserLength (1), c.diffusers[1]);
        EXPECT_EQ (rv.preDelayRingLength(), c.preDelayRing);
    }
}

// Nothing reaches the output before the pre-delay and the shortest comb have passed;
// with full width each channel hears only its own combs, the right ones 23 (25) samples longer.
TEST (ReverbTest, FirstArrivalAfterPreDelayAndShortestComb)
{
    struct Case
    {
        double fs;
        float preDelayMs;
        // Sample index of the first wet sound in each channel. 200 ms at 48 kHz is 9600 samples,
        // which simply adds to the comb length.
        size_t left, right;
    };
    const Case cases[] = {
        { 44100.0, 0.0f, 1116, 1139 },
        { 48000.0, 0.0f, 1214, 1239 },
        { 48000.0, 200.0f, 9600 + 1214, 9600 + 1239 },
        { 48000.0, 1000.0f, 16381 + 1214, 16381 + 1239 }, // held at the ring mask minus 2
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, " << c.preDelayMs << " ms");
        auto rv = makeReverb (c.fs, c.preDelayMs);
        std::vector<float> l (c.right + 200, 0.0f), r (c.right + 200, 0.0f);
        l[0] = 1.0f;
        r[0] = 1.0f;
        run (rv, l, r);
        // The search starts at 1 because index 0 is where the impulse itself went in.
        EXPECT_EQ (firstNonZero (l, 1), c.left);
        EXPECT_EQ (firstNonZero (r, 1), c.right);
    }
}

TEST (ReverbTest, WidthZeroGivesTheSameReverbOnBothSides)
{
    auto rv = makeReverb (48000.0);
    rv.width = 0.0f;
    std::vector<float> l (12000, 0.0f), r (12000, 0.0f);
    l[0] = 1.0f; // left only
    run (rv, l, r);
    // Two silent channels would also be equal, so the right side must first be shown to carry
    // sound, which can only have come from the left input.
    EXPECT_GT (energy (r, 1, r.size()), 1e-6);
    for (size_t i = 1; i < l.size(); ++i)
        ASSERT_EQ (l[i], r[i]) << i;
}

TEST (ReverbTest, WidthSetsTheCrossFeed)
{
    // The left and right tails are different signals; width 0.5 mixes 3/4 of a
    // channel's own tail with 1/4 of the other's.
    auto own = makeReverb (48000.0);
    auto half = makeReverb (48000.0);
    // Consistent with weights of (1 + width) / 2 for the own tail and (1 - width) / 2 for the
    // other: 0.75 and 0.25 here, 1 and 0 at full width, a half each at width 0. The full-width
    // reverb therefore delivers the two unmixed tails needed to predict this one.
    half.width = 0.5f;
    std::vector<float> l1 (8000, 0.0f), r1 (8000, 0.0f);
    l1[0] = r1[0] = 1.0f;
    auto l2 = l1, r2 = r1;
    run (own, l1, r1);
    run (half, l2, r2);
    for (size_t i = 1; i < l1.size(); ++i)
    {
        ASSERT_NEAR (l2[i], 0.75f * l1[i] + 0.25f * r1[i], 1e-6f) << i;
        ASSERT_NEAR (r2[i], 0.75f * r1[i] + 0.25f * l1[i], 1e-6f) << i;
    }
}

TEST (ReverbTest, TailDecaysBlockAfterBlockAndStaysFinite)
{
    struct Case
    {
        float size, damping;
    };
    // Energy of the final block of the case before. The smallest room has to stay directly ahead
    // of the undamped largest one in the list, since that is the pair compared below.
    double previousTail = 0.0;
    for (const Case c : { Case { 0.0f, 0.5f }, Case { 1.0f, 0.0f }, Case { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << "size " << c.size << ", damping " << c.damping);
        auto rv = makeReverb (44100.0, 20.0f);
        rv.size = c.size;
        rv.damping = c.damping;
        // Blocks of 0.37 s: long enough to average out the beating between the combs.
        const size_t block = 16384, blocks = 12, n = block * blocks;
        std::vector<float> l (n, 0.0f), r (n, 0.0f);
        // The burst lasts 0.1 s and so ends inside block 0. That block is left out of the
        // comparison, which starts from block 1, where only the tail is left.
        fillBurst (l, r, 4410);
        run (rv, l, r);

        for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
        double last = energy (l, block, 2 * block) + energy (r, block, 2 * block);
        EXPECT_GT (last, 0.0);
        // Each block must be strictly quieter than the one before, so a tail that fell to exact
        // zero early would fail as well: nothing is less than zero energy.
        for (size_t b = 2; b < blocks; ++b)
        {
            const double e = energy (l, b * block, (b + 1) * block) + energy (r, b * block, (b + 1) * block);
            EXPECT_LT (e, last) << b;
            last = e;
        }
        if (c.size == 1.0f && c.damping == 0.0f)
        {
            // The largest room rings far longer than the smallest.
            EXPECT_GT (last, 1e6 * previousTail);
        }
        previousTail = last;
    }
}

TEST (ReverbTest, OffOrMixZeroFreezesTheTail)
{
    // The burst is longer than the pre-delay line (a quarter second and more),
    // so every cell of it holds sound when the pause begins: only the silence
    // written while off keeps that sound out of the resumed tail.
    for (const bool muteWithMix : { false, true })
    {
        SCOPED_TRACE (muteWithMix);
        // The reference runs 31000 samples without a break. The other reverb runs 20000, pauses
        // for 3000 and runs 11000 more, so both have processed the same amount when they are
        // compared.
        const size_t burst = 18000, stop = 20000, pause = 3000, n = 34000;
        auto reference = makeReverb (48000.0, 20.0f);
        auto frozen = makeReverb (48000.0, 20.0f);

        std::vector<float> refL (n, 0.0f), refR (n, 0.0f);
        fillBurst (refL, refR, burst);
        // The copies must be taken before the reference runs, because run overwrites the burst
        // with the output.
        auto l = refL, r = refR;
        run (reference, refL, refR, 0, n - pause);

        run (frozen, l, r, 0, stop);
        if (muteWithMix)
            frozen.mix = 0.0f;
        else
            frozen.enabled = false;
        // While off the output is the input (silence here), untouched.
        run (frozen, l, r, stop, stop + pause);
        for (size_t i = stop; i < stop + pause; ++i)
            ASSERT_EQ (l[i], 0.0f) << i;
        // Restoring both fields covers either way of muting; the one that was not touched just
        // gets its old value again.
        frozen.mix = 1.0f;
        frozen.enabled = true;
        run (frozen, l, r, stop + pause, n);

        // The tail resumes exactly where it stopped.
        for (size_t i = stop + pause; i < n; ++i)
        {
            // Sample 23000 after the pause is matched with sample 20000 of the reference. Exact
            // equality rules out a fade on resuming and any movement of the delay lines or filters
            // during the pause.
            ASSERT_EQ (l[i], refL[i - pause]) << i;
            ASSERT_EQ (r[i], refR[i - pause]) << i;
        }
    }
}

TEST (ReverbTest, LowAndHighCutShapeTheTail)
{
    struct Case
    {
        float toneHz, lowCutHz, highCutHz;
        bool expectCut;
    };
    const Case cases[] = {
        { 60.0f, 1000.0f, 20000.0f, true },
        { 60.0f, 20.0f, 20000.0f, false },
        { 12000.0f, 20.0f, 1000.0f, true },
        { 12000.0f, 20.0f, 20000.0f, false },
    };
    // Wet energy for each tone with the filter open and with it cutting. The cut is judged against
    // the open result for the same tone, so the reverb's own gain at that frequency drops out.
    double open60 = 0.0, open12k = 0.0, cut60 = 0.0, cut12k = 0.0;
    for (const auto& c : cases)
    {
        auto rv = makeReverb (48000.0);
        // These settings go through setParams, so the mix is given as a percentage. Parameters not
        // set here keep their table defaults.
        auto params = tonetest::defaultParams();
        params[vqp2::kRvMix] = 100.0f;
        params[vqp2::kRvPre] = 0.0f;
        params[vqp2::kRvLow] = c.lowCutHz;
        params[vqp2::kRvHigh] = c.highCutHz;
        rv.setParams (params.data());

        const size_t n = 24000;
        std::vector<float> l (n), r (n);
        for (size_t i = 0; i < n; ++i)
            l[i] = r[i] = static_cast<float> (0.5 * std::sin (2.0 * kPi * c.toneHz * static_cast<double> (i) / 48000.0));
        // The dry signal is still in the output at full mix, so the input is kept and subtracted
        // to leave the reverb alone.
        const auto in = l;
        run (rv, l, r);
        // Only the second half is measured, a quarter second in, when the start of the tone has
        // died down. The nested choice below then stores the result in the variable for this tone
        // and filter setting.
        double e = 0.0;
        for (size_t i = n / 2; i < n; ++i)
            e += (l[i] - in[i]) * (l[i] - in[i]);
        (c.toneHz < 100.0f ? (c.expectCut ? cut60 : open60) : (c.expectCut ? cut12k : open12k)) = e;
    }
    // Four octaves below a second-order low cut (and three and a half above the
    // high cut): far more than 30 dB down.
    EXPECT_LT (cut60, 1e-3 * open60);
    EXPECT_LT (cut12k, 1e-3 * open12k);
    EXPECT_GT (open60, 0.0);
    EXPECT_GT (open12k, 0.0);
}

TEST (ReverbTest, BlockSizeDoesNotChangeTheOutput)
{
    const size_t n = 6000;
    std::vector<float> refL, refR;
    // The first size becomes the reference and the others must match it bit for bit. Size 7 also
    // leaves a final block of a single sample, as 857 blocks cover 5999 of the 6000.
    for (int block : { 4096, 1, 7, 64 })
    {
        SCOPED_TRACE (block);
        auto rv = makeReverb (48000.0, 10.0f);
        rv.width = 0.6f;
        std::vector<float> l (n, 0.0f), r (n, 0.0f);
        fillBurst (l, r, 1000);
        run (rv, l, r, 0, n, block);
        if (refL.empty())
        {
            refL = l;
            refR = r;
        }
        EXPECT_EQ (l, refL);
        EXPECT_EQ (r, refR);
    }
}

TEST (ReverbTest, TableSettingsArriveInTheirOwnUnits)
{
    // Percentages become fractions, the pre-delay stays in milliseconds and
    // the cuts in hertz: a reverb set through the parameter table sounds like
    // one given the same settings directly, switched on or off.
    struct Case
    {
        float on, mix, size, damping, preDelay, width, lowCut, highCut;
    };
    // The two cases differ only in the switch. The second shows that the switch itself arrives,
    // since a reverb left on would add a tail to the untouched input of the other.
    for (const Case c : { Case { 1.0f, 40.0f, 80.0f, 30.0f, 15.0f, 60.0f, 150.0f, 9000.0f },
                          Case { 0.0f, 40.0f, 80.0f, 30.0f, 15.0f, 60.0f, 150.0f, 9000.0f } })
    {
        SCOPED_TRACE (c.on);
        auto params = tonetest::defaultParams();
        params[vqp2::kRvOn] = c.on;
        params[vqp2::kRvMix] = c.mix;
        params[vqp2::kRvSize] = c.size;
        params[vqp2::kRvDamp] = c.damping;
        params[vqp2::kRvPre] = c.preDelay;
        params[vqp2::kRvWidth] = c.width;
        params[vqp2::kRvLow] = c.lowCut;
        params[vqp2::kRvHigh] = c.highCut;
        vq::Reverb viaTable;
        viaTable.prepare (48000.0);
        viaTable.setParams (params.data());

        auto direct = makeReverb (48000.0, c.preDelay);
        // The conversions are spelled out here by hand, so 40 in the table has to act like a mix
        // of 0.4, while 15 ms and 150 Hz pass unchanged.
        direct.enabled = c.on > 0.0f;
        direct.mix = c.mix / 100.0f;
        direct.size = c.size / 100.0f;
        direct.damping = c.damping / 100.0f;
        direct.width = c.width / 100.0f;
        direct.lowCutHz = c.lowCut;
        direct.highCutHz = c.highCut;

        std::vector<float> l (8000, 0.0f), r (8000, 0.0f);
        fillBurst (l, r, 1000);
        auto l2 = l, r2 = r;
        run (viaTable, l, r);
        run (direct, l2, r2);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], l2[i], 1e-6f) << i;
            ASSERT_NEAR (r[i], r2[i], 1e-6f) << i;
        }
    }
}
