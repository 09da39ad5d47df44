// "Sensitivity" and "Pitch Gate" as the pitch path sees them: which input
// counts as pitched, judged by the share of voiced readings in the history.
#include "dsp/PitchCorrector.h"
#include "../../tools/pitch_eval/SyntheticVoice.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kFs = 48000.0;

/** Share of the readings from 0.2 s on that the history calls voiced. */
double voicedShare (const std::vector<float>& input, float sensitivity, float gateDb)
{
    vq::PitchCorrector pitch;
    pitch.prepare (kFs);
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    p[vqp2::kSens] = sensitivity;
    p[vqp2::kGateDb] = gateDb;
    pitch.setParams (p.data());

    int voiced = 0, readings = 0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        pitch.processSample (input[i]);
        if (i >= static_cast<size_t> (0.2 * kFs) && i % 120 == 0)
        {
            ++readings;
            voiced += pitch.pitchAt (static_cast<std::int64_t> (i) - 2000).valid ? 1 : 0;
        }
    }
    return static_cast<double> (voiced) / readings;
}

/** A 220 Hz voice (peak about 0.3) with uniform white noise of the given peak added. */
std::vector<float> noisyVoice (double noisePeak)
{
    auto x = vqeval::harmonicTone (220.0, kFs, static_cast<size_t> (kFs));
    uint32_t seed = 5u;
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v += static_cast<float> (noisePeak * (2.0 * (seed / 4294967296.0) - 1.0));
    }
    return x;
}
} // namespace

TEST (DetectionSettings, SensitivitySetsHowMuchNoiseAVoiceMayCarry)
{
    // Sensitivity 0 % accepts only the clearest periodicity, 100 % also a
    // voice under heavy breath noise; in between the line moves steadily.
    struct Case
    {
        double noisePeak;
        float sensitivity;
        bool voiced;
    };
    const Case cases[] = {
        { 0.2, 0.0f, true },   // a clean voice passes even at 0 %
        { 0.35, 0.0f, false },
        { 0.35, 30.0f, true },
        { 0.45, 0.0f, false },
        { 0.45, 65.0f, true },
        { 0.6, 30.0f, false },
        { 0.6, 100.0f, true },
        { 1.5, 100.0f, false }, // noise with a trace of a voice never passes
    };
    for (const auto& c : cases)
    {
        const double share = voicedShare (noisyVoice (c.noisePeak), c.sensitivity, -80.0f);
        if (c.voiced)
            EXPECT_GT (share, 0.9) << "noise " << c.noisePeak << ", sensitivity " << c.sensitivity;
        else
            EXPECT_LT (share, 0.1) << "noise " << c.noisePeak << ", sensitivity " << c.sensitivity;
    }
}

TEST (DetectionSettings, PitchGateIsTheLevelBelowWhichNothingIsPitched)
{
    // A clean voice 1 dB (RMS) above the gate is pitched throughout, 1 dB below never.
    for (const float gateDb : { -60.0f, -40.0f, -30.0f })
        for (const double offsetDb : { -1.0, 1.0 })
        {
            auto x = vqeval::harmonicTone (220.0, kFs, static_cast<size_t> (0.6 * kFs));
            double sum = 0.0;
            for (const float v : x)
                sum += static_cast<double> (v) * v;
            const double gain = std::pow (10.0, (gateDb + offsetDb) / 20.0) / std::sqrt (sum / static_cast<double> (x.size()));
            for (float& v : x)
                v = static_cast<float> (v * gain);
            const double share = voicedShare (x, 75.0f, gateDb);
            if (offsetDb > 0.0)
                EXPECT_EQ (share, 1.0) << "gate " << gateDb << ", offset " << offsetDb;
            else
                EXPECT_EQ (share, 0.0) << "gate " << gateDb << ", offset " << offsetDb;
        }
}
