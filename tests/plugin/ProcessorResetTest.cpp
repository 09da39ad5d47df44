// A host's reset (AudioProcessor::reset, VST3 setProcessing(false)) and the
// switch to offline processing at the start of a bounce: the next block must
// sound exactly like the first block of a freshly prepared processor.
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

/** A sung-like tone with a steady vowel: the pitch path locks on it, the
    reverb and delay build tails. */
float voice (long long n)
{
    const double t = static_cast<double> (n) / kRate;
    const double f = 220.0 * (1.0 + 0.01 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.0 * t));
    const double phase = 2.0 * juce::MathConstants<double>::pi * f * t;
    return static_cast<float> (0.3 * std::sin (phase) + 0.15 * std::sin (2.0 * phase) + 0.08 * std::sin (3.0 * phase));
}

struct Rig
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
    juce::MidiBuffer midi;

    Rig()
    {
        for (auto [id, value] : { std::pair { "rvMix", 40.0f }, std::pair { "dlMix", 35.0f }, std::pair { "dbl", 50.0f },
                                  std::pair { "retune", 0.0f }, std::pair { "key", 9.0f }, std::pair { "scale", 2.0f } })
        {
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
        processor.prepareToPlay (kRate, kBlock);
    }

    /** Runs `blocks` blocks of `source` (sample index from `start`); returns the left channel. */
    std::vector<float> run (int blocks, long long start, const std::function<float (long long)>& source)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const float x = source (start + b * kBlock + i);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, 0.7f * x);
            }
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        }
        return out;
    }
};

const auto silence = [] (long long) { return 0.0f; };

/** One second of singing, then `resetHow` on the processor, then `blocks` more. */
std::vector<float> afterSinging (const std::function<void (TavrinSorvelProcessor&)>& resetHow, int blocks,
                                 const std::function<float (long long)>& source)
{
    Rig rig;
    rig.run (100, 0, voice);
    resetHow (rig.processor);
    return rig.run (blocks, 0, source);
}
} // namespace

TEST (ProcessorReset, TheNextBlockSoundsLikeAFreshProcessor)
{
    Rig fresh;
    const auto expected = fresh.run (40, 0, voice);

    struct Case
    {
        const char* how;
        std::function<void (TavrinSorvelProcessor&)> act;
    };
    const Case cases[] = {
        { "reset()", [] (TavrinSorvelProcessor& p) { p.reset(); } },
        { "offline switch", [] (TavrinSorvelProcessor& p) { p.setNonRealtime (true); } },
    };
    for (const auto& c : cases)
    {
        const auto got = afterSinging (c.act, 40, voice);
        ASSERT_EQ (got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], expected[i]) << c.how << ", sample " << i;
    }
}

TEST (ProcessorReset, WithoutAResetTheTailsGoOn)
{
    // Guards the test above: the singing leaves tails that a reset must cut.
    const auto carried = afterSinging ([] (TavrinSorvelProcessor&) {}, 40, silence);
    float peak = 0.0f;
    for (float x : carried)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 1e-3f);

    const auto cut = afterSinging ([] (TavrinSorvelProcessor& p) { p.reset(); }, 40, silence);
    for (size_t i = 0; i < cut.size(); ++i)
        ASSERT_EQ (cut[i], 0.0f) << i;
}

TEST (ProcessorReset, StayingOfflineOrGoingBackOnlineKeepsTheState)
{
    // Only the switch into offline processing starts afresh; a host that
    // reports the same mode every block (the LV2 wrapper does) must not reset
    // every block.
    auto reference = afterSinging ([] (TavrinSorvelProcessor&) {}, 20, silence);
    Rig rig;
    rig.processor.setNonRealtime (true);
    rig.run (100, 0, voice);
    rig.processor.setNonRealtime (true);
    rig.processor.setNonRealtime (false);
    const auto got = rig.run (20, 0, silence);
    ASSERT_EQ (got.size(), reference.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ (got[i], reference[i]) << i;
}
