#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ProcessorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
};

float normalisedAtMid (juce::RangedAudioParameter* p)
{
    return p->convertFrom0to1 (0.5f);
}
} // namespace

TEST_F (ProcessorFixture, FactsReportedToTheHost)
{
    EXPECT_EQ (processor.getName(), "Tavrin Sorvel 2 Pro");
    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    juce::AudioProcessor::BusesLayout stereo, mono;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (stereo));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (mono));
}

TEST_F (ProcessorFixture, HostSeesTheTableInOrderWithoutGroups)
{
    const auto& hostParams = processor.getParameters();
    ASSERT_EQ (hostParams.size(), vqp2::kNumParams);
    EXPECT_EQ (processor.getParameterTree().getSubgroups (false).size(), 0);
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (hostParams[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), d.id);
        EXPECT_EQ (p->getName (100), d.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), d.def, 1e-5f * (1.0f + std::abs (d.def))) << d.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, d.min) << d.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, d.max) << d.id;
    }
}

TEST_F (ProcessorFixture, SkewsPutTheCentreAtMidTravel)
{
    struct Case { const char* id; float mid; };
    for (auto c : { Case { "retune", 60.0f }, Case { "lpFreq", 12000.0f }, Case { "inGain", 0.0f },
                    Case { "cpRatio", 4.0f }, Case { "hpFreq", 80.0f }, Case { "b1q", 1.5f } })
    {
        auto* p = processor.apvts.getParameter (c.id);
        EXPECT_NEAR (normalisedAtMid (p), c.mid, std::abs (c.mid) * 0.002f + 0.05f) << c.id;
    }
    EXPECT_NEAR (processor.apvts.getParameterRange ("retune").skew, 0.3269f, 1e-4f);
    EXPECT_NEAR (processor.apvts.getParameterRange ("lpFreq").skew, 1.0899f, 1e-4f);
    EXPECT_EQ (processor.apvts.getParameterRange ("transpose").skew, 1.0f);
}

TEST_F (ProcessorFixture, HostTextAndLabels)
{
    auto* ceil = processor.apvts.getParameter ("limCeil");
    EXPECT_EQ (ceil->getCurrentValueAsText(), "-0.3");
    EXPECT_EQ (ceil->getLabel(), "dB");
    EXPECT_EQ (processor.apvts.getParameter ("mix")->getCurrentValueAsText(), "100");
    EXPECT_EQ (processor.apvts.getParameter ("mix")->getLabel(), "%");
    EXPECT_EQ (processor.apvts.getParameter ("cpRatio")->getLabel(), ":1");
    EXPECT_EQ (processor.apvts.getParameter ("dlDiv")->getCurrentValueAsText(), "1/8");
    EXPECT_EQ (processor.apvts.getParameter ("dblMode")->getCurrentValueAsText(), "Double Wide");
    EXPECT_EQ (processor.apvts.getParameter ("scale")->getCurrentValueAsText(), "Chromatic");
    auto* atk = processor.apvts.getParameter ("cpAtk");
    EXPECT_FLOAT_EQ (atk->convertFrom0to1 (atk->convertTo0to1 (0.14f)), 0.1f);
}

TEST_F (ProcessorFixture, LatencyFollowsTheSampleRate)
{
    for (auto [rate, latency] : { std::pair { 44100.0, 1908 }, std::pair { 48000.0, 2064 }, std::pair { 96000.0, 3873 + 144 + 23 } })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
    }
}

TEST_F (ProcessorFixture, DryImpulseLeavesExactlyOneLatencyLater)
{
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.0f);
    processor.apvts.getParameter ("limOn")->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (48000.0, 256);
    const int latency = processor.getLatencySamples();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int found = -1;
    for (int block = 0; block < 12 && found < 0; ++block)
    {
        buffer.clear();
        if (block == 0)
        {
            buffer.setSample (0, 0, 0.5f);
            buffer.setSample (1, 0, 0.5f);
        }
        processor.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            if (std::abs (buffer.getSample (0, i)) > 1e-6f)
            {
                found = block * 256 + i;
                EXPECT_NEAR (buffer.getSample (0, i), 0.5f, 1e-6f);
                EXPECT_NEAR (buffer.getSample (1, i), 0.5f, 1e-6f);
                break;
            }
    }
    EXPECT_EQ (found, latency);
}

TEST_F (ProcessorFixture, DegenerateBuffersAreLeftUntouched)
{
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    mono.setSample (0, 3, 0.25f);
    processor.processBlock (mono, midi);
    EXPECT_EQ (mono.getSample (0, 3), 0.25f);

    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.meterGrDb.load(), 0.0f);
    EXPECT_FALSE (processor.meterPitchValid.load());
}

TEST_F (ProcessorFixture, BlockLongerThanPreparedIsProcessedWhole)
{
    // Some hosts exceed the size they announced; the engine grows its block
    // buffers then, and the result must be the same as in prepared-size blocks.
    auto render = [this] (int prepared, int block) {
        processor.prepareToPlay (48000.0, prepared);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int start = 0; start < 8192; start += block)
        {
            juce::AudioBuffer<float> buffer (2, block);
            for (int i = 0; i < block; ++i)
            {
                const float x = 0.3f * std::sin (0.05f * static_cast<float> (start + i));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, 0.5f * x);
            }
            processor.processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    };
    const auto expected = render (4096, 4096);
    const auto grown = render (64, 4096);
    ASSERT_EQ (grown.size(), expected.size());
    for (size_t i = 0; i < grown.size(); ++i)
        ASSERT_EQ (grown[i], expected[i]) << i;
}
