/*
 * Compares the equalizer sample by sample with standalone biquads, measures its gain at probe
 * frequencies and reads its section coefficients. Tests take the shared default parameters,
 * overwrite rows where needed, then call prepare, setParams and process, which works in place on
 * two channels. The filters carry state between samples, so blocks go in order and a reference
 * biquad must see exactly the samples its band sees.
 */
#include "ToneTestSignals.h"
#include "dsp/Equalizer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using namespace vqp2;

// The same seed gives the same samples, so exact comparisons are repeatable.
std::vector<float> noise (int n, unsigned seed = 1)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, 0 to 16777215. Subtracting 8388608 centres them and
        // the division scales them to -0.5 up to just under 0.5; integers of this size fit a float
        // exactly.
        v = static_cast<float> (static_cast<int> (seed >> 8) - (1 << 23)) / static_cast<float> (1 << 24);
    }
    return x;
}

/** Runs one block with the same signal on both channels; returns the left output. */
std::vector<float> run (vq::Equalizer& eq, std::vector<float> x)
{
    // Copied before processing, since process overwrites both buffers; they stay equal only if
    // both channels match in coefficients and state.
    auto r = x;
    eq.process (x.data(), r.data(), static_cast<int> (x.size()));
    EXPECT_EQ (x, r) << "both channels share one design";
    return x;
}

TEST (EqualizerTest, NeutralOrDisabledPassesBitForBit)
{
    // The equalizer stays on here, but 20 Hz and 20 kHz lie beyond the points where the cuts
    // switch off, 20.5 Hz and 19990 Hz.
    auto flat = tonetest::defaultParams();
    flat[kHpFreq] = 20.0f;
    flat[kLpFreq] = 20000.0f;

    // These bands would clearly change the noise, so only the master switch can explain an
    // untouched output.
    auto off = tonetest::defaultParams();
    off[kEqOn] = 0.0f;
    off[kHpFreq] = 300.0f;
    off[kB2g] = 12.0f;
    off[kHsGain] = -9.0f;
    off[kLpFreq] = 4000.0f;

    for (const auto& params : { flat, off })
    {
        vq::Equalizer eq;
        eq.prepare (48000.0);
        eq.setParams (params.data());
        const auto x = noise (2048);
        EXPECT_EQ (run (eq, x), x);
    }
}

TEST (EqualizerTest, DefaultsRunOnlyThe80HzLowCut)
{
    vq::Equalizer eq;
    eq.prepare (44100.0);
    eq.setParams (tonetest::defaultParams().data());

    // One biquad, fed each sample once and in order, gives the expected output. The float
    // comparison has no tolerance, so a second active section would show as a mismatch.
    vq::Biquad lowCut;
    lowCut.setHighPass (44100.0, 80.0);
    const auto x = noise (4096, 7);
    const auto y = run (eq, x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], lowCut.processFloat (x[i])) << "sample " << i;
}

// The settings are pairs of parameter row and value laid over the defaults; the gain at probeHz
// must lie within minDb and maxDb, bounds included.
struct BandCase
{
    const char* label;
    std::vector<std::pair<int, float>> settings;
    double probeHz, minDb, maxDb;
};

TEST (EqualizerTest, EachParameterShapesItsOwnBand)
{
    // Shelves reach half their gain (in dB) at the corner, cuts -3 dB, bells the full gain.
    const BandCase cases[] = {
        { "low cut corner", { { kHpFreq, 300.0f } }, 300, -3.11, -2.91 },
        { "low shelf corner", { { kLsFreq, 200.0f }, { kLsGain, 10.0f } }, 200, 4.8, 5.2 },
        { "bell 1 centre", { { kB1f, 500.0f }, { kB1g, 9.0f } }, 500, 8.9, 9.1 },
        { "bell 1 narrow Q spares the octave", { { kB1f, 500.0f }, { kB1g, 9.0f }, { kB1q, 8.0f } }, 1000, 0.0, 0.5 },
        { "bell 1 wide Q covers the octave", { { kB1f, 500.0f }, { kB1g, 9.0f }, { kB1q, 0.3f } }, 1000, 5.0, 9.0 },
        { "bell 2 centre", { { kB2f, 2000.0f }, { kB2g, -9.0f } }, 2000, -9.1, -8.9 },
        { "bell 3 centre", { { kB3f, 6000.0f }, { kB3g, 6.0f }, { kB3q, 3.0f } }, 6000, 5.9, 6.1 },
        { "high shelf corner", { { kHsFreq, 8000.0f }, { kHsGain, -10.0f } }, 8000, -5.2, -4.8 },
        { "high cut corner", { { kLpFreq, 5000.0f } }, 5000, -3.11, -2.91 },
        { "high cut below its switch-off point still cuts", { { kLpFreq, 19980.0f } }, 19980, -3.11, -2.91 },
        { "high cut at its switch-off point is off", { { kLpFreq, 19990.0f } }, 19990, -0.01, 0.01 },
        { "low cut above its switch-off point still cuts", { { kHpFreq, 25.0f } }, 25, -3.11, -2.91 },
        { "low cut at its switch-off point is off", { { kHpFreq, 20.5f } }, 20.5, -0.01, 0.01 },
        // A gain of a single dB acts as fully as any other.
        { "low shelf +1 dB", { { kLsFreq, 400.0f }, { kLsGain, 1.0f } }, 30, 0.9, 1.02 },
        { "bell 2 +1 dB", { { kB2f, 2000.0f }, { kB2g, 1.0f } }, 2000, 0.98, 1.02 },
        { "high shelf +1 dB", { { kHsFreq, 3000.0f }, { kHsGain, 1.0f } }, 20000, 0.9, 1.02 },
    };
    for (const auto& c : cases)
    {
        auto params = tonetest::defaultParams();
        // The default 80 Hz low cut would bend the low-frequency readings, so it is switched off
        // first; cases that test it set the row again below.
        params[kHpFreq] = 20.0f;
        for (const auto& [row, value] : c.settings)
            params[static_cast<size_t> (row)] = value;

        vq::Equalizer eq;
        eq.prepare (48000.0);
        eq.setParams (params.data());
        // Feeding one sample per call makes the reading depend on state surviving between calls. A
        // cut at its corner gives 20 log10(1/sqrt(2)) = -3.01 dB, inside the window of -3.11 to
        // -2.91.
        const double db = tonetest::measureGainDb (
            [&] (float x) {
                float l = x, r = x;
                eq.process (&l, &r, 1);
                return l;
            },
            48000.0,
            c.probeHz);
        EXPECT_GE (db, c.minDb) << c.label;
        EXPECT_LE (db, c.maxDb) << c.label;
    }
}

// 0.45 times 32000 is 14400, while 16000 is exactly half the sample rate. The probe at 14400 Hz
// should read half of the 12 dB gain, which is 6 dB.
TEST (EqualizerTest, HighShelfAbove045FsIsDesignedAt045Fs)
{
    // At 32 kHz a 16 kHz shelf corner is out of reach; it lands on 14.4 kHz.
    auto params = tonetest::defaultParams();
    params[kHpFreq] = 20.0f;
    params[kHsFreq] = 16000.0f;
    params[kHsGain] = 12.0f;
    vq::Equalizer eq;
    eq.prepare (32000.0);
    eq.setParams (params.data());
    const double db = tonetest::measureGainDb (
        [&] (float x) {
            float l = x, r = x;
            eq.process (&l, &r, 1);
            return l;
        },
        32000.0,
        14400.0);
    EXPECT_NEAR (db, 6.0, 0.2);
}

TEST (EqualizerTest, PausedBandKeepsItsStateAndResumesFromIt)
{
    // A band parked at exactly 0 dB, or the whole EQ switched off, must neither
    // touch the audio nor advance the band's state: after the pause the band
    // carries on from where it stopped, as if the pause had been cut out.
    struct PauseCase
    {
        const char* label;
        std::vector<std::pair<int, float>> settings;
        int pausedGainRow; // -1: the EQ is switched off instead
        // Must design the same filter as the settings, or the reference no longer describes the
        // band under test.
        void (*design) (vq::Biquad&);
    };
    const auto bell = [] (vq::Biquad& b) { b.setPeaking (48000.0, 1000.0, 8.0, 1.0); };
    const PauseCase cases[] = {
        { "bell 1 at 0 dB", { { kB1f, 1000.0f }, { kB1g, 8.0f }, { kB1q, 1.0f } }, kB1g, bell },
        { "bell 2 at 0 dB", { { kB2f, 1000.0f }, { kB2g, 8.0f }, { kB2q, 1.0f } }, kB2g, bell },
        { "low shelf at 0 dB", { { kLsFreq, 300.0f }, { kLsGain, 8.0f } }, kLsGain,
          [] (vq::Biquad& b) { b.setLowShelf (48000.0, 300.0, 8.0); } },
        { "high shelf at 0 dB", { { kHsFreq, 3000.0f }, { kHsGain, -8.0f } }, kHsGain,
          [] (vq::Biquad& b) { b.setHighShelf (48000.0, 3000.0, -8.0); } },
        { "EQ off", { { kB2f, 1000.0f }, { kB2g, 8.0f }, { kB2q, 1.0f } }, -1, bell },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto params = tonetest::defaultParams();
        params[kHpFreq] = 20.0f;
        for (const auto& [row, value] : c.settings)
            params[static_cast<size_t> (row)] = value;

        vq::Equalizer eq;
        eq.prepare (48000.0);
        vq::Biquad reference;
        c.design (reference);

        const auto x = noise (3 * 256, 3);
        const std::vector<float> block1 (x.begin(), x.begin() + 256);
        const std::vector<float> block2 (x.begin() + 256, x.begin() + 512);
        const std::vector<float> block3 (x.begin() + 512, x.end());

        eq.setParams (params.data());
        const auto y1 = run (eq, block1);

        auto paused = params;
        // Row -1 becomes kEqOn, so one assignment of zero covers both a flat gain and the master
        // switch.
        paused[static_cast<size_t> (c.pausedGainRow < 0 ? kEqOn : c.pausedGainRow)] = 0.0f;
        eq.setParams (paused.data());
        EXPECT_EQ (run (eq, block2), block2);

        eq.setParams (params.data());
        const auto y3 = run (eq, block3);

        // This loop also advances the reference through block1. It then goes straight to block3,
        // so y3 matches only if the paused band neither filtered block2 nor cleared its state.
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ (y1[i], reference.processFloat (block1[i]));
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ (y3[i], reference.processFloat (block3[i])) << "sample " << i;
    }
}
} // namespace

TEST (EqualizerTest, EveryBlockLeavesTheCoefficientsOfItsOwnSettings)
{
    // Settings change from block to block, one band at a time and back again,
    // and the sample rate changes once: after every block each section holds
    // exactly the coefficients a freshly prepared equalizer designs for the
    // same settings and rate.
    auto base = tonetest::defaultParams();
    base[kLsGain] = 3.0f;
    base[kB2g] = -4.0f;
    base[kHsGain] = 2.0f;
    base[kLpFreq] = 9000.0f;
    // Bell 1 moves by only two hertz, from 300 to 298: compared byte by byte,
    // the old settings first differ from the new ones by exactly one.
    const std::pair<int, float> changes[] = { { kHpFreq, 120.0f }, { kLsFreq, 200.0f }, { kB1f, 298.0f }, { kB1g, 5.0f },
        { kB2q, 3.0f }, { kB3f, 6000.0f }, { kHsFreq, 8000.0f }, { kLpFreq, 12000.0f }, { kB2g, -4.0f } };

    vq::Equalizer eq;
    eq.prepare (48000.0);
    std::vector<float> left (64, 0.1f), right (64, -0.1f);
    auto p = base;
    // Nine changes give 18 steps: 0 to 8 apply them cumulatively, 9 to 17 restore the base values
    // in the same order. The kB2g entry equals its base, so steps 8 and 17 cover a block with
    // unchanged settings.
    for (int step = 0; step < 2 * static_cast<int> (std::size (changes)); ++step)
    {
        const auto& [row, value] = changes[static_cast<size_t> (step) % std::size (changes)];
        p[static_cast<size_t> (row)] = step < static_cast<int> (std::size (changes)) ? value : base[static_cast<size_t> (row)];
        const double rate = step < 10 ? 48000.0 : 44100.0;
        // Written to the member without another prepare, so the equalizer has to pick up the new
        // rate by itself. This happens once, at step 10, together with the return of kLsFreq to
        // its base value.
        if (rate != eq.sampleRate)
            eq.sampleRate = rate;
        eq.setParams (p.data());
        eq.process (left.data(), right.data(), 64);

        vq::Equalizer fresh;
        fresh.prepare (rate);
        fresh.setParams (p.data());
        std::vector<float> l (64, 0.1f), r (64, -0.1f);
        fresh.process (l.data(), r.data(), 64);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < vq::Equalizer::kNumSections; ++s)
            {
                const auto& got = eq.sections[c][s];
                const auto& want = fresh.sections[c][s];
                // Only coefficients are compared; filter states may differ, because eq has run
                // through earlier blocks and fresh has not.
                EXPECT_TRUE (got.b0 == want.b0 && got.b1 == want.b1 && got.b2 == want.b2 && got.a1 == want.a1
                             && got.a2 == want.a2)
                    << "step " << step << ", channel " << c << ", section " << s;
            }
    }
}
