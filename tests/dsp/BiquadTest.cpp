// Each filter design measured with steady sines against its intended gain in
// the pass band, at the corner and in the stop band.
#include "ToneTestSignals.h"
#include "dsp/Biquad.h"

#include <gtest/gtest.h>

namespace
{
enum class Design
{
    highPass,
    lowPass,
    peaking,
    lowShelf,
    highShelf
};

struct DesignCase
{
    const char* label;
    Design design;
    double sampleRate, freqHz, gainDb, q;
    double probeHz, minDb, maxDb;
};

vq::Biquad make (const DesignCase& c)
{
    vq::Biquad b;
    switch (c.design)
    {
        case Design::highPass: b.setHighPass (c.sampleRate, c.freqHz); break;
        case Design::lowPass: b.setLowPass (c.sampleRate, c.freqHz); break;
        case Design::peaking: b.setPeaking (c.sampleRate, c.freqHz, c.gainDb, c.q); break;
        case Design::lowShelf: b.setLowShelf (c.sampleRate, c.freqHz, c.gainDb); break;
        case Design::highShelf: b.setHighShelf (c.sampleRate, c.freqHz, c.gainDb); break;
    }
    return b;
}

// A second-order cut is 3.01 dB down at its corner and falls 40 dB per decade.
const DesignCase kCases[] = {
    { "high-pass pass band", Design::highPass, 48000, 1000, 0, 0, 10000, -0.1, 0.1 },
    { "high-pass corner", Design::highPass, 48000, 1000, 0, 0, 1000, -3.11, -2.91 },
    { "high-pass decade below", Design::highPass, 48000, 1000, 0, 0, 100, -40.5, -39.5 },
    { "low-pass pass band", Design::lowPass, 48000, 1000, 0, 0, 100, -0.1, 0.1 },
    { "low-pass corner", Design::lowPass, 48000, 1000, 0, 0, 1000, -3.11, -2.91 },
    { "low-pass decade above", Design::lowPass, 48000, 1000, 0, 0, 10000, -60.0, -40.0 },
    { "bell boost centre", Design::peaking, 48000, 1000, 6, 1, 1000, 5.95, 6.05 },
    { "bell boost far below", Design::peaking, 48000, 1000, 6, 1, 50, -0.1, 0.1 },
    { "bell boost far above", Design::peaking, 48000, 1000, 6, 1, 20000, -0.1, 0.1 },
    // Q is the centre over the bandwidth between the half-gain points (on the
    // prewarped axis): at Q 1 the upper one sits at 1.618 times 1 kHz, 1614.3 Hz.
    { "bell boost band edge is half the gain", Design::peaking, 48000, 1000, 6, 1, 1614.3, 2.95, 3.05 },
    { "narrow bell cut centre", Design::peaking, 44100, 3000, -12, 4, 3000, -12.05, -11.95 },
    { "narrow bell cut octave above", Design::peaking, 44100, 3000, -12, 4, 6000, -1.0, 0.0 },
    { "low shelf plateau", Design::lowShelf, 48000, 200, 9, 0, 20, 8.8, 9.05 },
    { "low shelf corner is half the gain", Design::lowShelf, 48000, 200, 9, 0, 200, 4.4, 4.6 },
    { "low shelf above", Design::lowShelf, 48000, 200, 9, 0, 5000, -0.05, 0.05 },
    // Shelf slope 1: an octave past the corner 0.61 dB of a 9 dB shelf and
    // 0.34 dB of a 6 dB one are left.
    { "low shelf octave above the corner", Design::lowShelf, 48000, 200, 9, 0, 400, 0.56, 0.66 },
    { "high shelf below", Design::highShelf, 48000, 5000, -6, 0, 500, -0.05, 0.05 },
    { "high shelf corner is half the gain", Design::highShelf, 48000, 5000, -6, 0, 5000, -3.1, -2.9 },
    { "high shelf octave below the corner", Design::highShelf, 48000, 5000, -6, 0, 2500, -0.39, -0.29 },
    { "high shelf plateau", Design::highShelf, 96000, 5000, -6, 0, 40000, -6.05, -5.7 },
    // Frequencies are held inside [10 Hz, 0.45 fs] before the design.
    { "low-pass below 10 Hz is designed at 10 Hz", Design::lowPass, 8000, 1, 0, 0, 10, -3.11, -2.91 },
    { "high-pass above 0.45 fs is designed at 0.45 fs", Design::highPass, 48000, 30000, 0, 0, 21600, -3.11, -2.91 },
};

TEST (BiquadTest, DesignsMeetTheirGainsAtPassBandCornerAndStopBand)
{
    for (const auto& c : kCases)
    {
        auto filter = make (c);
        const double db = tonetest::measureGainDb ([&] (float x) { return filter.processFloat (x); },
                                                   c.sampleRate,
                                                   c.probeHz);
        EXPECT_GE (db, c.minDb) << c.label;
        EXPECT_LE (db, c.maxDb) << c.label;
    }
}

TEST (BiquadTest, NewSectionPassesSamplesUnchanged)
{
    vq::Biquad b;
    for (float x : { 0.0f, 1.0f, -0.3f, 1.0e-30f, 12345.678f })
        EXPECT_EQ (b.processFloat (x), x);
}

TEST (BiquadTest, RedesignKeepsTheStateAndClearStateForgetsIt)
{
    // A redesign mid-signal must not click: the state carries over.
    vq::Biquad a, b;
    a.setLowPass (48000, 500);
    b.setLowPass (48000, 500);
    for (int i = 0; i < 100; ++i)
    {
        a.processFloat (1.0f);
        b.processFloat (1.0f);
    }
    b.setLowPass (48000, 500);
    EXPECT_EQ (a.processFloat (1.0f), b.processFloat (1.0f));

    b.clearState();
    EXPECT_NE (a.processFloat (1.0f), b.processFloat (1.0f));
}
} // namespace
