#include "dsp/Engine.h"
#include "../../tools/pitch_eval/SyntheticVoice.h"
#include "ToneTestSignals.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vqp2;

namespace
{
std::vector<float> defaults()
{
    std::vector<float> p (kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        p[static_cast<size_t> (i)] = paramDef (i).def;
    return p;
}

/** Every stage neutral and the limiter off: the engine is a pure delay. */
std::vector<float> transparent()
{
    auto p = defaults();
    p[kTuneOn] = 0.0f;
    p[kLimOn] = 0.0f;
    p[kHpFreq] = 20.0f;
    p[kDsOn] = 0.0f;
    p[kCpOn] = 0.0f;
    return p;
}

struct Run
{
    std::vector<float> left, right;
};

/** Processes `input` (same on both channels unless `rightInput` is given) in fixed blocks. */
Run process (vq::Engine& engine, const std::vector<float>& params, const std::vector<float>& input, int block,
             const std::vector<float>* rightInput = nullptr)
{
    Run out { input, rightInput ? *rightInput : input };
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (block))
    {
        const int n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (block)));
        engine.process (out.left.data() + start, out.right.data() + start, n, params.data(), 120.0);
    }
    return out;
}
} // namespace

TEST (Engine, LatencyAtCommonRates)
{
    struct Case { double rate; int pitch; int lookAhead; int reported; };
    for (auto c : { Case { 44100.0, 1819, 66, 1908 }, Case { 48000.0, 1969, 72, 2064 }, Case { 96000.0, 3873, 144, 4040 },
                    Case { 22050.0, 942, 33, 998 }, Case { 192000.0, 7713, 288, 8024 } })
    {
        vq::Engine engine;
        engine.prepare (c.rate, 512);
        EXPECT_EQ (engine.getPitchLatency(), c.pitch) << c.rate;
        EXPECT_EQ (engine.getLimiterLookAhead(), c.lookAhead) << c.rate;
        EXPECT_EQ (engine.getReportedLatency(), c.reported) << c.rate;
    }
}

TEST (Engine, ImpulseLeavesExactlyOneReportedLatencyLaterWhateverTheMix)
{
    for (float mix : { 0.0f, 100.0f })
    {
        vq::Engine engine;
        engine.prepare (48000.0, 256);
        auto p = transparent();
        p[kMix] = mix;
        std::vector<float> in (4096, 0.0f);
        in[10] = 0.5f;
        const auto out = process (engine, p, in, 256);
        const size_t expected = 10 + static_cast<size_t> (engine.getReportedLatency());
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const float want = i == expected ? 0.5f : 0.0f;
            ASSERT_NEAR (out.left[i], want, 1e-6f) << "mix " << mix << " sample " << i;
            ASSERT_NEAR (out.right[i], want, 1e-6f) << "mix " << mix << " sample " << i;
        }
    }
}

TEST (Engine, SidePassesWithTheSameDelayAsMid)
{
    vq::Engine engine;
    engine.prepare (48000.0, 128);
    auto p = transparent();
    std::vector<float> l (3000, 0.0f), r (3000, 0.0f);
    l[5] = 0.8f; // all left: mid 0.4, side 0.4
    const auto out = process (engine, p, l, 128, &r);
    const size_t at = 5 + static_cast<size_t> (engine.getReportedLatency());
    EXPECT_NEAR (out.left[at], 0.8f, 1e-6f);
    EXPECT_NEAR (out.right[at], 0.0f, 1e-6f);
}

TEST (Engine, FirstBlockRampsGainsLinearlyFromUnity)
{
    // Output gain -6 dB on the very first block: the ramp starts at unity, so the
    // last sample of the block carries the full target and the middle is linear.
    vq::Engine engine;
    engine.prepare (48000.0, 4096);
    auto p = transparent();
    p[kOutGain] = -6.0f;
    const int latency = engine.getReportedLatency();
    const int n = latency + 1000;
    std::vector<float> in (static_cast<size_t> (n), 0.25f);
    const auto out = process (engine, p, in, n);
    const float target = std::pow (10.0f, -6.0f / 20.0f);
    const float step = (target - 1.0f) / static_cast<float> (n);
    // The output gain acts before the limiter's look-ahead delay.
    const int afterGain = engine.getLimiterLookAhead() - 1;
    for (int i : { latency + 10, latency + 500, n - 1 })
        EXPECT_NEAR (out.left[static_cast<size_t> (i)], 0.25f * (1.0f + step * static_cast<float> (i - afterGain + 1)), 2e-5f)
            << i;
}

TEST (Engine, InputGainRampsAcrossTheFirstBlockWhateverItsLength)
{
    // An input gain of -12 dB from the start ramps from unity across the first
    // block, reaching the target on its last sample however short the block
    // is, and holds from then on. The input gain acts before the latency.
    for (const int first : { 2000, 1 })
    {
        vq::Engine engine;
        engine.prepare (48000.0, 2048);
        auto p = transparent();
        p[kInGain] = -12.0f;
        const auto latency = static_cast<size_t> (engine.getReportedLatency());
        std::vector<float> l (latency + 2500, 0.25f), r = l;
        for (size_t start = 0; start < l.size();)
        {
            const int n = start == 0 ? first : static_cast<int> (std::min<size_t> (256, l.size() - start));
            engine.process (l.data() + start, r.data() + start, n, p.data(), 120.0);
            start += static_cast<size_t> (n);
        }
        const float target = std::pow (10.0f, -12.0f / 20.0f);
        const float step = (target - 1.0f) / static_cast<float> (first);
        for (const int i : { 0, first / 2, first - 1 })
            EXPECT_NEAR (l[latency + static_cast<size_t> (i)], 0.25f * (1.0f + step * static_cast<float> (i + 1)), 2e-5f)
                << "first block " << first << ", sample " << i;
        EXPECT_NEAR (l[latency + static_cast<size_t> (first) + 100], 0.25f * target, 1e-6f) << "first block " << first;
    }
}

TEST (Engine, OneSampleBlocksCarryEachBlocksGainExactly)
{
    // In blocks of one sample the ramp has nowhere to go: each sample carries
    // the gain the glide has reached in its block, also while a 24 dB step glides.
    for (const int row : { kInGain, kOutGain })
    {
        vq::Engine engine;
        engine.prepare (48000.0, 1);
        auto p = transparent();
        const auto latency = static_cast<size_t> (engine.getReportedLatency());
        // The input gain acts before the whole latency, the output gain before the limiter's delay.
        const size_t delay = row == kInGain ? latency : static_cast<size_t> (engine.getLimiterLookAhead() - 1);
        const size_t stepAt = latency, n = latency + 1200;
        std::vector<float> l (n, 0.25f), r = l, reached (n);
        for (size_t i = 0; i < n; ++i)
        {
            p[static_cast<size_t> (row)] = i < stepAt ? 0.0f : -24.0f;
            engine.process (l.data() + i, r.data() + i, 1, p.data(), 120.0);
            reached[i] = engine.workingParams()[row];
        }
        for (size_t i = stepAt + delay; i < n; ++i)
            ASSERT_NEAR (l[i], 0.25f * std::pow (10.0f, reached[i - delay] / 20.0f), 1e-6f) << paramDef (row).id << " sample " << i;
    }
}

TEST (Engine, InputGainGlidesWithA25msTimeConstantBlockByBlock)
{
    vq::Engine engine;
    const double fs = 48000.0;
    const int block = 480; // 10 ms
    engine.prepare (fs, block);
    auto p = transparent();
    std::vector<float> buf (static_cast<size_t> (block), 0.0f);
    std::vector<float> bufR = buf;
    engine.process (buf.data(), bufR.data(), block, p.data(), 120.0); // primes at 0 dB
    EXPECT_EQ (engine.workingParams()[kInGain], 0.0f);

    p[kInGain] = -24.0f;
    const float k = 1.0f - std::exp (-static_cast<float> (block) / static_cast<float> (0.025 * fs));
    float expected = 0.0f;
    for (int b = 0; b < 10; ++b)
    {
        engine.process (buf.data(), bufR.data(), block, p.data(), 120.0);
        expected += (-24.0f - expected) * k;
        EXPECT_NEAR (engine.workingParams()[kInGain], expected, 1e-4f) << b;
    }
    // After 100 ms (four time constants) the glide has covered about 98 %.
    EXPECT_NEAR (engine.workingParams()[kInGain], -24.0f * (1.0f - std::exp (-4.0f)), 0.05f);
    // Switches and pitch settings are not glided.
    p[kRetune] = 200.0f;
    engine.process (buf.data(), bufR.data(), block, p.data(), 120.0);
    EXPECT_EQ (engine.workingParams()[kRetune], 200.0f);
}

TEST (Engine, ExactlyTheContinuousSettingsOutsideTheTuneSectionGlide)
{
    // Every row moved to another legal value in one block: the gliding rows
    // are still on their way, every switch, choice, pitch and note-map setting
    // has arrived.
    const std::set<std::string> gliding { "inGain", "outGain", "mix", "limCeil", "hpFreq", "lsFreq", "lsGain", "b1f",
        "b1g", "b1q", "b2f", "b2g", "b2q", "b3f", "b3g", "b3q", "hsFreq", "hsGain", "lpFreq", "dsFreq", "dsThr", "dsAmt",
        "cpThr", "cpRatio", "cpAtk", "cpRel", "cpKnee", "cpMake", "cpMix", "satDrive", "satMix", "dbl", "dblVoices",
        "dblDelay", "dblDetune", "dblWidth", "dblTone", "dblOct", "dlMix", "dlTime", "dlFb", "dlTone", "dlHp", "rvMix",
        "rvSize", "rvDamp", "rvPre", "rvWidth", "rvLow", "rvHigh" };
    vq::Engine engine;
    engine.prepare (48000.0, 480);
    auto p = defaults();
    std::vector<float> l (480, 0.0f), r (480, 0.0f);
    engine.process (l.data(), r.data(), 480, p.data(), 120.0);
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& d = paramDef (i);
        p[static_cast<size_t> (i)] = d.def == d.min ? d.max : d.min;
    }
    engine.process (l.data(), r.data(), 480, p.data(), 120.0);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (engine.workingParams()[i] != p[static_cast<size_t> (i)], gliding.count (paramDef (i).id) == 1)
            << paramDef (i).id;
}

TEST (Engine, FirstBlockAfterPrepareTakesTheSnapshotAsItIs)
{
    vq::Engine engine;
    engine.prepare (44100.0, 64);
    auto p = transparent();
    p[kInGain] = -12.0f;
    p[kRvSize] = 90.0f;
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    engine.process (l.data(), r.data(), 64, p.data(), 120.0);
    EXPECT_EQ (engine.workingParams()[kInGain], -12.0f);
    EXPECT_EQ (engine.workingParams()[kRvSize], 90.0f);
}

TEST (Engine, NonFiniteInputIsReplacedBySilenceAndNormalOutputFollows)
{
    // Every stage active: a NaN that reached any filter, ring or envelope would stay there.
    vq::Engine engine;
    engine.prepare (48000.0, 256);
    auto p = defaults();
    p[kB2g] = 4.0f;
    p[kSatDrive] = 50.0f;
    p[kDbl] = 60.0f;
    p[kDlMix] = 30.0f;
    p[kRvMix] = 30.0f;

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    std::vector<float> in (48000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * std::sin (2.0f * 3.14159265f * 220.0f * static_cast<float> (i) / 48000.0f);
    for (size_t i = 1000; i < 1300; ++i)
        in[i] = bad[i % 3];

    const auto out = process (engine, p, in, 256);
    double tailEnergy = 0.0;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
        if (i > 20000)
            tailEnergy += out.left[i] * out.left[i];
    }
    EXPECT_GT (tailEnergy, 100.0); // the tone comes through after the burst

    // Each bad sample counts as silence: through the transparent engine a
    // stream of nothing but bad samples comes out as exact zeros.
    vq::Engine plain;
    plain.prepare (48000.0, 256);
    std::vector<float> allBad (4096);
    for (size_t i = 0; i < allBad.size(); ++i)
        allBad[i] = bad[i % 3];
    const auto silent = process (plain, transparent(), allBad, 256);
    for (size_t i = 0; i < allBad.size(); ++i)
        ASSERT_TRUE (silent.left[i] == 0.0f && silent.right[i] == 0.0f) << i;
}

TEST (Engine, BlockSizeDoesNotChangeTheOutputOfTheFrame)
{
    // Constant parameters and unity gains: the glide and ramps are idle, so the
    // frame's result must not depend on how the host slices the stream, even
    // when a block is longer than the size the engine was prepared for.
    auto p = transparent();
    std::vector<float> in (6000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.2f * std::sin (0.01f * static_cast<float> (i)) + 0.1f * std::sin (0.173f * static_cast<float> (i));
    vq::Engine reference;
    reference.prepare (48000.0, 4096);
    const auto want = process (reference, p, in, 4096);
    for (int block : { 1, 7, 64, 6000 })
    {
        vq::Engine engine;
        engine.prepare (48000.0, 64);
        const auto got = process (engine, p, in, block);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (got.left[i], want.left[i]) << "block " << block << " sample " << i;
    }
}

TEST (Engine, PitchPathDoesNotDependOnHowTheHostSplitsBlocks)
{
    // A sawtooth at 220 Hz, then 330 Hz, hard-tuned: once in regular blocks of
    // 64, once in a repeating 64/56/8 pattern. The pitch path runs sample by
    // sample, so both must give the same output and the same meters. (The
    // de-esser is off: it redesigns its cut on sample indices counted from each
    // block's start, the one stage whose output follows the block split.)
    auto p = defaults();
    p[kRetune] = 0.0f;
    p[kHyst] = 0.0f;
    p[kLimOn] = 0.0f;
    p[kDsOn] = 0.0f;
    p[kCpOn] = 0.0f;
    p[kHpFreq] = 20.0f;
    const double fs = 48000.0;
    std::vector<float> in (static_cast<size_t> (fs * 1.2));
    double phase = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double f = i < in.size() / 2 ? 220.0 : 330.0;
        phase += f / fs;
        phase -= std::floor (phase);
        in[i] = static_cast<float> (0.3 * (2.0 * phase - 1.0));
    }

    const auto run = [&] (const std::vector<int>& pattern, std::vector<double>& detected) {
        vq::Engine engine;
        engine.prepare (fs, 512);
        ::Run out { in, in };
        size_t start = 0;
        for (size_t b = 0; start < in.size(); ++b)
        {
            const int n = static_cast<int> (std::min (in.size() - start, static_cast<size_t> (pattern[b % pattern.size()])));
            engine.process (out.left.data() + start, out.right.data() + start, n, p.data(), 120.0);
            start += static_cast<size_t> (n);
            // The detector's reading at a fixed grid of input times, which
            // both runs pass at the ends of their blocks.
            if (start % 1536 == 0)
                detected.push_back (engine.pitchVoiced() ? engine.detectedCents() : -1.0);
        }
        return out;
    };
    std::vector<double> regularCents, irregularCents;
    const auto regular = run ({ 64 }, regularCents);
    const auto irregular = run ({ 64, 56, 8 }, irregularCents);
    ASSERT_EQ (regularCents.size(), irregularCents.size());
    for (size_t i = 0; i < regularCents.size(); ++i)
        EXPECT_NEAR (irregularCents[i], regularCents[i], 1e-9) << "at " << (i + 1) * 1536;
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (irregular.left[i], regular.left[i]) << "sample " << i;
    // And the late note is read at its own pitch, not an octave below.
    const double want = 1200.0 * std::log2 (330.0 / 440.0) + 6900.0;
    EXPECT_NEAR (regularCents.back(), want, 10.0);
}

TEST (Engine, TuneOnRestartsThePitchPathWhileTheSideRunsOn)
{
    // Quiet noise under the pitch gate: the pitch path passes it as the plain
    // delayed mid. Switching "Tune On" on restarts that path, whose first
    // pitchLatency outputs are silence, also when it ran earlier (on, off,
    // then on again); the side goes on undisturbed, and after the gap the mid
    // is the delayed input again, sample for sample.
    vq::Engine engine;
    engine.prepare (48000.0, 256);
    auto p = transparent();
    p[kGateDb] = -30.0f;
    const int block = 256;
    const size_t switchAt = 40 * block, n = switchAt + 48 * block;
    std::vector<float> l (n), r (n);
    uint32_t seed = 3u;
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        l[i] = 0.04f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
        r[i] = 0.5f * l[i] + 0.01f * std::sin (0.01f * static_cast<float> (i));
    }
    ::Run out { l, r };
    for (size_t start = 0; start < n; start += block)
    {
        p[kTuneOn] = start < 16 * block || start >= switchAt ? 1.0f : 0.0f;
        engine.process (out.left.data() + start, out.right.data() + start, block, p.data(), 120.0);
    }

    const auto latency = static_cast<size_t> (engine.getReportedLatency());
    const auto pitchLatency = static_cast<size_t> (engine.getPitchLatency());
    const size_t gapStart = switchAt + latency - pitchLatency, gapEnd = switchAt + latency;
    for (size_t k = latency; k < n; ++k)
    {
        const float mid = 0.5f * (out.left[k] + out.right[k]);
        const float side = 0.5f * (out.left[k] - out.right[k]);
        const float midIn = 0.5f * (l[k - latency] + r[k - latency]);
        const float sideIn = 0.5f * (l[k - latency] - r[k - latency]);
        ASSERT_NEAR (side, sideIn, 1e-6f) << k;
        ASSERT_NEAR (mid, k >= gapStart && k < gapEnd ? 0.0f : midIn, 1e-6f) << k;
    }
}

TEST (Engine, EveryStageHearsItsControls)
{
    // One control per stage turned well away from neutral must change the
    // output: the frame hands each stage its settings every block. A row with
    // a base compares against the engine with only the base set, so that the
    // pitch path's own settings, not just its switch, must reach it.
    struct Case
    {
        const char* stage;
        std::vector<std::pair<int, float>> settings;
        std::vector<std::pair<int, float>> base {};
    };
    const Case cases[] = {
        { "pitch", { { kTuneOn, 1.0f }, { kTranspose, 5.0f } }, { { kTuneOn, 1.0f } } },
        { "equalizer", { { kB2g, 12.0f } } },
        { "de-esser", { { kDsOn, 1.0f }, { kDsThr, -50.0f }, { kDsAmt, 100.0f } } },
        { "compressor", { { kCpOn, 1.0f }, { kCpThr, -40.0f }, { kCpRatio, 10.0f } } },
        { "saturator", { { kSatDrive, 90.0f } } },
        { "doubler", { { kDbl, 80.0f } } },
        { "delay", { { kDlMix, 80.0f }, { kDlTime, 40.0f } } },
        { "reverb", { { kRvMix, 80.0f } } },
        { "limiter", { { kLimOn, 1.0f }, { kLimCeil, -12.0f } } },
    };
    // A 220 Hz voice with a sibilant 8 kHz component.
    std::vector<float> in (24000);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double t = static_cast<double> (i) / 48000.0;
        in[i] = static_cast<float> (0.4 * std::sin (2.0 * 3.14159265358979 * 220.0 * t)
                                    + 0.2 * std::sin (2.0 * 3.14159265358979 * 8000.0 * t));
    }
    const auto withSettings = [&] (const std::vector<std::pair<int, float>>& settings) {
        auto p = transparent();
        for (const auto& [index, value] : settings)
            p[static_cast<size_t> (index)] = value;
        vq::Engine engine;
        engine.prepare (48000.0, 512);
        return process (engine, p, in, 512);
    };
    const auto plain = withSettings ({});
    for (const auto& c : cases)
    {
        const auto reference = c.base.empty() ? plain : withSettings (c.base);
        const auto out = withSettings (c.settings);
        double difference = 0.0, level = 0.0;
        for (size_t i = 12000; i < in.size(); ++i)
        {
            difference += std::pow (out.left[i] - reference.left[i], 2.0) + std::pow (out.right[i] - reference.right[i], 2.0);
            level += std::pow (reference.left[i], 2.0) + std::pow (reference.right[i], 2.0);
        }
        EXPECT_GT (10.0 * std::log10 (difference / level), -30.0) << c.stage;
    }
}

TEST (Engine, SteadyGainsAreAppliedEvenlyBlockAfterBlock)
{
    // Only the very first block ramps from unity; after that a steady input or
    // output gain scales every sample alike, with no ramp at block starts.
    for (const int row : { kInGain, kOutGain })
    {
        vq::Engine engine;
        engine.prepare (48000.0, 256);
        auto p = transparent();
        p[static_cast<size_t> (row)] = -6.0f;
        const std::vector<float> in (256 * 24, 0.25f);
        const auto out = process (engine, p, in, 256);
        const float want = 0.25f * std::pow (10.0f, -6.0f / 20.0f);
        for (size_t i = static_cast<size_t> (engine.getReportedLatency()) + 256; i < in.size(); ++i)
            ASSERT_NEAR (out.left[i], want, 1e-6f) << paramDef (row).id << " sample " << i;
    }
}

TEST (Engine, PreparedAgainOrResetItSoundsLikeANewOne)
{
    // A host may prepare again at any time (a new sample rate, a restart) or
    // reset between blocks: nothing of what played before may leak into what
    // follows, down to the gain ramps that start from unity. Every stage busy,
    // then the same input and the same automation into the reused engine and
    // into a new one must give the same output, bit for bit. The octave voice
    // comes in between the doubler's rotation anchors.
    auto busy = defaults();
    busy[kInGain] = -4.0f;
    busy[kOutGain] = 3.0f;
    busy[kMix] = 70.0f; // the dry tap is heard too
    busy[kTranspose] = 3.0f;
    busy[kB2g] = 6.0f;
    busy[kCpThr] = -30.0f;
    busy[kSatDrive] = 40.0f;
    busy[kDbl] = 60.0f;
    busy[kDlMix] = 40.0f;
    busy[kRvMix] = 40.0f;
    auto withOctave = busy;
    withOctave[kDblOct] = 60.0f;

    std::vector<float> voice (9000);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<float> (0.4 * std::sin (0.03 * static_cast<double> (i)) + 0.2 * std::sin (1.1 * static_cast<double> (i)));
    const auto play = [&] (vq::Engine& engine) {
        std::vector<float> l = voice, r = voice;
        // The first block is longer than the latency, so its gain ramps are heard.
        for (size_t start = 0, block = 0, n = 2300; start < voice.size(); start += n, n = 100, ++block)
            engine.process (l.data() + start, r.data() + start, static_cast<int> (n), (block < 3 ? busy : withOctave).data(), 120.0);
        return l;
    };

    struct Case
    {
        const char* how;
        double firstRate;
        bool viaReset;
    };
    for (const auto c : { Case { "prepared again", 48000.0, false }, Case { "reset", 48000.0, true },
                          Case { "prepared again after another rate", 44100.0, false } })
    {
        vq::Engine reused;
        reused.prepare (c.firstRate, 512);
        play (reused);
        if (c.viaReset)
            reused.reset();
        else
            reused.prepare (48000.0, 512);
        vq::Engine fresh;
        fresh.prepare (48000.0, 512);
        // The pitch meters start over too: with tuning off they would go on
        // showing the last note.
        ASSERT_TRUE (reused.pitchVoiced() == fresh.pitchVoiced() && reused.detectedCents() == fresh.detectedCents()
                     && reused.outputCents() == fresh.outputCents())
            << c.how;
        EXPECT_EQ (play (reused), play (fresh)) << c.how;
    }
}

TEST (Engine, DryAndWetAreExactDelaysAtEveryRateAndBlockSize)
{
    // With every stage neutral, both the dry path (mix 0) and the wet path
    // (mix 100) give the input back exactly one reported latency later,
    // whatever the rate and the host's block size; the latency rings are
    // tightest at 44.1 kHz.
    struct Case
    {
        double rate;
        int block;
    };
    for (const auto c : { Case { 44100.0, 512 }, Case { 44100.0, 37 }, Case { 48000.0, 1 }, Case { 96000.0, 512 } })
        for (const float mix : { 0.0f, 100.0f })
        {
            vq::Engine engine;
            engine.prepare (c.rate, 512);
            auto p = transparent();
            p[kMix] = mix;
            const auto latency = static_cast<size_t> (engine.getReportedLatency());
            // Long enough that samples written across the rings' wrap reach the output.
            std::vector<float> l (3 * latency + 1000), r (3 * latency + 1000);
            uint32_t seed = 11u;
            for (size_t i = 0; i < l.size(); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                l[i] = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
                r[i] = 0.5f * l[i];
            }
            const auto out = process (engine, p, l, c.block, &r);
            for (size_t k = latency; k < l.size(); ++k)
            {
                ASSERT_NEAR (out.left[k], l[k - latency], 1e-6f) << c.rate << " Hz, block " << c.block << ", mix " << mix << ", sample " << k;
                ASSERT_NEAR (out.right[k], r[k - latency], 1e-6f) << c.rate << " Hz, block " << c.block << ", mix " << mix << ", sample " << k;
            }
        }
}

TEST (Engine, EachOnSwitchTakesItsStageOutOfTheSound)
{
    // A stage set to act, with its switch off, leaves the sound as if it were
    // neutral: the output is the transparent engine's, the delay kept.
    struct Case
    {
        const char* stage;
        int onSwitch;
        std::vector<std::pair<int, float>> settings;
    };
    const Case cases[] = {
        { "pitch", kTuneOn, { { kTranspose, 5.0f } } },
        { "equalizer", kEqOn, { { kB2g, 12.0f }, { kHpFreq, 300.0f } } },
        { "de-esser", kDsOn, { { kDsThr, -50.0f }, { kDsAmt, 100.0f } } },
        { "compressor", kCpOn, { { kCpThr, -40.0f }, { kCpRatio, 10.0f } } },
        { "saturator", kSatOn, { { kSatDrive, 90.0f } } },
        { "delay", kDlOn, { { kDlMix, 80.0f }, { kDlTime, 40.0f } } },
        { "reverb", kRvOn, { { kRvMix, 80.0f } } },
        { "limiter", kLimOn, { { kLimCeil, -12.0f } } },
    };
    std::vector<float> in (16000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (0.4 * std::sin (0.0288 * static_cast<double> (i)) + 0.2 * std::sin (1.05 * static_cast<double> (i)));
    vq::Engine plain;
    plain.prepare (48000.0, 512);
    const auto reference = process (plain, transparent(), in, 512);
    for (const auto& c : cases)
    {
        auto p = transparent();
        for (const auto& [index, value] : c.settings)
            p[static_cast<size_t> (index)] = value;
        p[static_cast<size_t> (c.onSwitch)] = 0.0f;
        vq::Engine engine;
        engine.prepare (48000.0, 512);
        const auto out = process (engine, p, in, 512);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], reference.left[i], 1e-6f) << c.stage << " sample " << i;
            ASSERT_NEAR (out.right[i], reference.right[i], 1e-6f) << c.stage << " sample " << i;
        }
    }
}

TEST (Engine, AVoiceOnOneChannelIsCorrectedOnBoth)
{
    // One microphone on one input of a stereo pair (the other input silent or
    // at its noise floor): hard-tuned, the voice comes out on both channels at
    // the note, with nothing left at its own pitch. Taken as mid plus side,
    // half of it would pass uncorrected on the live channel.
    constexpr double fs = 48000.0;
    const double noteHz = 220.0, sungHz = noteHz * std::exp2 (40.0 / 1200.0);
    const auto voice = vqeval::harmonicTone (sungHz, fs, static_cast<size_t> (1.6 * fs));
    std::vector<float> floorNoise (voice.size());
    uint32_t seed = 7u;
    for (auto& x : floorNoise)
    {
        seed = seed * 1664525u + 1013904223u;
        x = 1.0e-5f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f); // about -100 dBFS
    }
    const std::vector<float> silence (voice.size(), 0.0f);
    struct Case { const char* name; const std::vector<float>* left; const std::vector<float>* right; };
    for (const auto& c : { Case { "right silent", &voice, &silence }, Case { "right at its noise floor", &voice, &floorNoise },
                           Case { "left silent", &silence, &voice } })
    {
        SCOPED_TRACE (c.name);
        vq::Engine engine;
        engine.prepare (fs, 512);
        auto p = transparent();
        p[kTuneOn] = 1.0f;
        p[kRetune] = 0.0f;
        const auto out = process (engine, p, *c.left, 512, c.right);
        const int from = static_cast<int> (0.6 * fs);
        for (size_t i = static_cast<size_t> (from); i < out.left.size(); ++i)
            ASSERT_NEAR (out.left[i], out.right[i], 1e-4f) << i;
        const double atNote = tonetest::amplitudeAt (out.left, fs, noteHz, from);
        const double atSung = tonetest::amplitudeAt (out.left, fs, sungHz, from);
        EXPECT_GT (atNote, 0.1);
        EXPECT_LT (tonetest::toDb (atSung / atNote), -30.0);
    }
}

TEST (Engine, OneSidedInputIsSpreadThroughPausesAndStereoInputIsLeftAsItIs)
{
    // Transparent chain: the output is the input, delayed. A voice on the left
    // alone is spread to the right within 30 ms and stays spread through a
    // pause, from the first sample of the next phrase; once the right channel
    // carries its own sound (6 dB down) the input passes as it is again.
    constexpr double fs = 48000.0;
    const size_t phrase = static_cast<size_t> (0.3 * fs), pause = static_cast<size_t> (0.2 * fs);
    const auto tone = vqeval::harmonicTone (200.0, fs, phrase);
    std::vector<float> l, r;
    const auto append = [&] (float leftGain, float rightGain, bool sound) {
        for (size_t i = 0; i < (sound ? phrase : pause); ++i)
        {
            const float x = sound ? tone[i] : 0.0f;
            l.push_back (leftGain * x);
            r.push_back (rightGain * (i % 7 == 0 ? -x : x));
        }
    };
    append (1.0f, 0.0f, true);  // 1: left alone
    append (1.0f, 0.0f, false); // 2: pause
    append (1.0f, 0.0f, true);  // 3: left alone again
    append (1.0f, 0.5f, true);  // 4: both channels, each its own
    vq::Engine engine;
    engine.prepare (fs, 256);
    const auto out = process (engine, transparent(), l, 256, &r);
    const auto latency = static_cast<size_t> (engine.getReportedLatency());
    const size_t settle = static_cast<size_t> (0.03 * fs);
    const size_t fourth = 2 * phrase + pause;
    for (size_t k = latency; k < out.left.size(); ++k)
    {
        const size_t i = k - latency;
        const bool spread = i < fourth;
        if (i >= fourth && i < fourth + settle)
            continue; // the spread fades out
        ASSERT_NEAR (out.left[k], l[i], 1e-6f) << i;
        if (i < settle)
            continue; // deciding, then fading in
        ASSERT_NEAR (out.right[k], spread ? l[i] : r[i], 1e-6f) << i;
    }
}
