/*
 * Drives the processor as a host would and checks what comes back: reported facts, the parameter
 * list, latency, meters and the audio itself. Plain values go in through the parameter tree as
 * normalised numbers, prepareToPlay sets the rate and block size, and synthetic blocks then pass
 * through processBlock, which overwrites them in place. Timing checks read the latency only after
 * prepareToPlay, since it depends on the rate, and count sample positions from it. Each test has
 * its own processor, so settings made in one do not reach the next.
 */
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
struct ProcessorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
};

// The result is in the parameter's own unit, not 0 to 1: position 0.5 goes through the range's
// skew and step, so cpRatio gives about 4.
float normalisedAtMid (juce::RangedAudioParameter* p)
{
    return p->convertFrom0to1 (0.5f);
}

/** Sets a parameter to a value in its own unit, as a host would. */
void set (TavrinSorvelProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    // The setter takes 0 to 1, so the value is first converted through the parameter's own range
    // and skew: 4 for cpRatio goes in as about 0.5.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** A play head that reports a position, with or without a tempo. */
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        // An empty bpm is passed on as a missing tempo while the position itself is still
        // reported, which is a different case from having no play head.
        info.setBpm (bpm);
        return info;
    }
};

/** A sung-like tone: 220 Hz * ratio with six harmonics, peak about 0.6, in both channels. */
void fillVoice (juce::AudioBuffer<float>& buffer, int start, double hz)
{
    // The phase comes from the absolute index start + i, so blocks with consecutive starts join
    // without a jump. Time is counted at 48 kHz; at another prepared rate the tone would not sound
    // at hz.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        double y = 0.0;
        for (int k = 1; k <= 6; ++k)
            y += std::sin (2.0 * juce::MathConstants<double>::pi * k * hz * (start + i) / 48000.0 + 0.3 * k) / k;
        buffer.setSample (0, i, static_cast<float> (0.3 * y));
        buffer.setSample (1, i, static_cast<float> (0.3 * y));
    }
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

    // Both layouts have one input and one output bus, as the processor does, so only the channel
    // set decides the answer. A wrong bus count would be refused whatever the channels.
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
        // The default makes a round trip through a normalised float, whose error grows with the
        // value, so the tolerance does too: 1e-5 at 0, about 0.12 at 12000.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), d.def, 1e-5f * (1.0f + std::abs (d.def))) << d.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, d.min) << d.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, d.max) << d.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().interval, d.step) << d.id;
        if (d.type == vqp2::kFloat)
        {
            EXPECT_EQ (p->getLabel(), d.unit) << d.id;
            // Mid-travel lands on the skew centre, or half-way when there is
            // none, to within half a step (the host's value snaps to the step).
            const float centre = d.skewCentre != 0.0f ? d.skewCentre : 0.5f * (d.min + d.max);
            // A skewCentre of 0 means none, and the middle of the range is expected instead: -24
            // to 24 dB gives 0. The second term allows a thousandth of the range, here 0.048 dB,
            // for float error.
            EXPECT_NEAR (normalisedAtMid (p), centre, 0.5f * d.step + 1e-3f * (d.max - d.min)) << d.id;
        }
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
    // The skew is ln 0.5 / ln p, where p is how far along the range the centre lies. 0.3269
    // matches p = 0.12, a centre low in the range; 1.0899 matches p of about 0.53, just past the
    // middle. Without a skew centre it stays exactly 1.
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
    // The range snaps to its step: 0.14 lies between 0.1 and 0.2 and comes back as 0.1.
    EXPECT_FLOAT_EQ (atk->convertFrom0to1 (atk->convertTo0to1 (0.14f)), 0.1f);
}

TEST_F (ProcessorFixture, LatencyFollowsTheSampleRate)
{
    // The three are close in time, about 43.3, 43.0 and 42.1 ms, but do not scale exactly with the
    // rate: doubling the 48 kHz count would give 4128, not 4040. Preparing the same processor
    // again must replace the old figure.
    for (auto [rate, latency] : { std::pair { 44100.0, 1908 }, std::pair { 48000.0, 2064 }, std::pair { 96000.0, 3873 + 144 + 23 } })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
    }
}

TEST_F (ProcessorFixture, DryImpulseLeavesExactlyOneLatencyLater)
{
    // Both go in as normalised 0, the bottom of the range: fully dry, and the limiter off so that
    // it cannot change the impulse's level.
    processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.0f);
    processor.apvts.getParameter ("limOn")->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (48000.0, 256);
    const int latency = processor.getLatencySamples();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int found = -1;
    // Twelve blocks are 3072 samples, enough to pass the 2064 of latency at 48 kHz, where the
    // impulse lands in block 8 at sample 16. If nothing comes out, found stays -1 and the last
    // check fails.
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

TEST_F (ProcessorFixture, MetersShowTheVoiceAndTheCompressionAfterABlock)
{
    // A voice 47 cents above A3 into a compressor set well below its level:
    // after half a second the readout shows the sung pitch, the note it is
    // pulled to and the gain reduction.
    set (processor, "cpThr", -30.0f);
    set (processor, "cpRatio", 4.0f);
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    // Cents count from MIDI note 0, 100 to a semitone, so A3 (note 57) is 5700 and this tone,
    // about 226 Hz, is 5747. That is still nearer to A than to A#, which makes 5700 the target.
    const double hz = 220.0 * std::exp2 (47.0 / 1200.0);
    for (int start = 0; start < 24000; start += 512)
    {
        fillVoice (buffer, start, hz);
        processor.processBlock (buffer, midi);
    }
    EXPECT_TRUE (processor.meterPitchValid.load());
    EXPECT_NEAR (processor.meterDetectedCents.load(), 5747.0f, 5.0f);
    EXPECT_NEAR (processor.meterOutputCents.load(), 5700.0f, 2.0f);
    // At ratio 4, three quarters of the excess over the threshold is removed. A peak of 0.6 is
    // about -4.4 dB, 25.6 dB over -30, which would mean some 19 dB of reduction; the wide band
    // leaves room for how the level is detected.
    EXPECT_LT (processor.meterGrDb.load(), -6.0f);
    EXPECT_GT (processor.meterGrDb.load(), -30.0f);
}

TEST_F (ProcessorFixture, DegenerateBuffersAreLeftUntouched)
{
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> voice (2, 512);
    for (int start = 0; start < 24000; start += 512)
    {
        fillVoice (voice, start, 230.0);
        processor.processBlock (voice, midi);
    }
    ASSERT_TRUE (processor.meterPitchValid.load());
    const float gr = processor.meterGrDb.load(), detected = processor.meterDetectedCents.load(),
                output = processor.meterOutputCents.load();
    // The readings must differ from an idle meter's, or the comparisons at the end would also pass
    // if the degenerate blocks had cleared them.
    ASSERT_LT (gr, 0.0f);

    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    mono.setSample (0, 3, 0.25f);
    processor.processBlock (mono, midi);
    EXPECT_EQ (mono.getSample (0, 3), 0.25f);

    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);

    // Neither reached the engine, so the meters still show the last real block.
    EXPECT_EQ (processor.meterGrDb.load(), gr);
    EXPECT_EQ (processor.meterDetectedCents.load(), detected);
    EXPECT_EQ (processor.meterOutputCents.load(), output);
    EXPECT_TRUE (processor.meterPitchValid.load());
}

TEST_F (ProcessorFixture, HostTempoSetsTheSyncedDelayAnd120WithoutOne)
{
    // A quarter-note echo of an impulse: 500 ms at 120 BPM, the tempo used
    // when the host has no play head or its play head reports no tempo.
    struct Case
    {
        const char* name;
        bool withPlayHead;
        double bpm; // 0: the play head reports no tempo
        int echoSamples;
    };
    // A quarter note lasts 60 / bpm seconds, so at 48 kHz 150 BPM gives 0.4 s or 19200 samples,
    // and 90 BPM gives 32000.
    const Case cases[] = {
        { "no play head", false, 0.0, 24000 },
        { "play head without tempo", true, 0.0, 24000 },
        { "150 BPM", true, 150.0, 19200 },
        { "90 BPM", true, 90.0, 32000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TavrinSorvelProcessor fresh;
        for (auto [id, value] : { std::pair { "tuneOn", 0.0f }, { "limOn", 0.0f }, { "cpOn", 0.0f }, { "dsOn", 0.0f },
                                  { "dlMix", 100.0f }, { "dlSync", 1.0f }, { "dlDiv", 1.0f }, { "dlFb", 0.0f } })
            set (fresh, id, value);
        FixedPlayHead head;
        if (c.bpm > 0.0)
            head.bpm = c.bpm;
        fresh.setPlayHead (c.withPlayHead ? &head : nullptr);
        fresh.prepareToPlay (48000.0, 512);
        const int latency = fresh.getLatencySamples();

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        std::vector<float> out;
        // Runs 36000 samples past the latency, beyond the longest echo expected, 32000.
        for (int block = 0; static_cast<int> (out.size()) < latency + 36000; ++block)
        {
            buffer.clear();
            if (block == 0)
                buffer.setSample (0, 0, 0.5f);
            fresh.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        // The search starts 1000 samples after the latency to skip the direct impulse, which would
        // otherwise compete with the echo for the loudest sample.
        int loudest = latency + 1000;
        for (int i = loudest; i < static_cast<int> (out.size()); ++i)
            if (std::abs (out[static_cast<size_t> (i)]) > std::abs (out[static_cast<size_t> (loudest)]))
                loudest = i;
        EXPECT_NEAR (loudest - latency, c.echoSamples, 3);
    }
}

TEST_F (ProcessorFixture, BlockLongerThanPreparedIsProcessedWhole)
{
    // Some hosts exceed the size they announced; the engine grows its block
    // buffers then, and the result must be the same as in prepared-size blocks.
    auto render = [this] (int prepared, int block) {
        // Both renders use the same processor, so preparing must also clear what the first one
        // left behind; any remaining tail or filter state would break the exact comparison below.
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

TEST_F (ProcessorFixture, BypassDelaysTheInputByTheLatencyAndCrossfadesEitherWay)
{
    // A host's bypass keeps the plug-in's latency (the host still compensates
    // it); the engine runs on underneath, so that after the bypass the output
    // is the one a processor never bypassed gives. The first block either
    // way crossfades linearly between the two.
    constexpr int block = 256, blocks = 40, bypassFrom = 12, bypassTo = 26;
    TavrinSorvelProcessor reference;
    for (auto* p : { &processor, &reference })
        p->prepareToPlay (48000.0, block);
    const int latency = processor.getLatencySamples();

    std::vector<float> input (static_cast<size_t> (block * blocks));
    juce::AudioBuffer<float> voice (2, block);
    for (int b = 0; b < blocks; ++b)
    {
        // The tone is 40 cents sharp so that the pitch correction has work to do and the processed
        // signal differs from the delayed input; otherwise bypass and processing would be hard to
        // tell apart.
        fillVoice (voice, b * block, 220.0 * std::exp2 (40.0 / 1200.0));
        for (int i = 0; i < block; ++i)
            input[static_cast<size_t> (b * block + i)] = b < 3 ? 0.0f : voice.getSample (0, i);
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> ours (2, block), theirs (2, block);
    for (int b = 0; b < blocks; ++b)
    {
        for (auto* buffer : { &ours, &theirs })
            for (int ch = 0; ch < 2; ++ch)
                buffer->copyFrom (ch, 0, input.data() + b * block, block);
        const bool bypassed = b >= bypassFrom && b < bypassTo;
        if (bypassed)
            processor.processBlockBypassed (ours, midi);
        else
            processor.processBlock (ours, midi);
        reference.processBlock (theirs, midi);

        for (int i = 0; i < block; ++i)
        {
            const int n = b * block + i;
            const float delayed = n >= latency ? input[static_cast<size_t> (n - latency)] : 0.0f;
            const float processed = theirs.getSample (0, i);
            // The ramp runs from 1/256 to exactly 1, so the last sample of the fade is already the
            // new signal and the next block carries on without a step.
            const float t = static_cast<float> (i + 1) / block;
            float want = processed;
            if (b == bypassFrom)
                want = processed + t * (delayed - processed);
            else if (b == bypassTo)
                want = delayed + t * (processed - delayed);
            else if (bypassed)
                want = delayed;
            // Both channels get the same input, and want is built from the left channel of theirs,
            // so this also requires left and right to stay equal at the default settings.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (ours.getSample (ch, i), want, 1e-5f) << "block " << b << " sample " << i << " channel " << ch;
        }
    }
}
