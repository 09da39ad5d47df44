// The processor driven the way a host drives it from several threads at once:
// an audio thread runs blocks of changing sizes, the message thread applies
// presets, moves parameters, loads preset files and reads the meters, and a
// host thread saves and restores the state. In the TSan build (make
// test-tsan) this is the data-race check; in every build the audio must stay
// finite and the state must end up valid.
#include "processor/PresetFiles.h"
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// Fills a throwaway processor with the preset and returns its state by value, so the processor
// under test is untouched while the chunk is made. A JUCE initialiser must already exist, since
// this constructs a whole processor.
juce::MemoryBlock stateWithPreset (int preset, float amount)
{
    TavrinSorvelProcessor other;
    other.applyPreset (preset, amount);
    juce::MemoryBlock chunk;
    other.getStateInformation (chunk);
    return chunk;
}

std::string presetFileWithPreset (int preset, float amount)
{
    TavrinSorvelProcessor other;
    other.applyPreset (preset, amount);
    juce::MemoryOutputStream text;
    other.stateToXml()->writeTo (text);
    return text.toString().toStdString();
}
} // namespace

TEST (Concurrency, StateAndParameterChangesWhileTheAudioThreadProcesses)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
    constexpr double kRate = 48000.0;
    constexpr int kMaxBlock = 256;
    processor.setRateAndBufferSizeDetails (kRate, kMaxBlock);
    processor.prepareToPlay (kRate, kMaxBlock);

    // The chunks and the preset text are finished before either thread starts and are read-only
    // from then on, so the threads can share them without a lock.
    const auto hardtune = stateWithPreset (2, 1.0f);
    const auto darkTrap = stateWithPreset (3, 0.6f);
    const auto presetText = presetFileWithPreset (5, 0.9f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 }, hostRounds { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, kMaxBlock);
            juce::MidiBuffer midi;
            // No size exceeds kMaxBlock, the limit given to prepareToPlay. The modulus 7 below
            // must stay equal to the number of entries here.
            const int sizes[] = { 256, 64, 1, 17, 256, 128, 3 };
            double phase = 0.0;
            for (int n = 0; ! stop.load(); ++n)
            {
                const int size = sizes[n % 7];
                // The last argument avoids reallocating: the buffer already holds 256 samples per
                // channel, so shrinking to 1 and growing again reuses that memory. Old content is
                // not kept, because the sine below overwrites every sample.
                buffer.setSize (2, size, false, false, true);
                for (int i = 0; i < size; ++i)
                {
                    const auto s = static_cast<float> (0.3 * std::sin (phase));
                    // The phase carries over from block to block, so the 220 Hz sine has no jump
                    // at a boundary, whatever the block size.
                    phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / kRate;
                    buffer.setSample (0, i, s);
                    buffer.setSample (1, i, 0.5f * s);
                }
                processor.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < size; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            nonFinite.fetch_add (1);
                blocks.fetch_add (1);
            }
        });

    std::thread host (
        [&]
        {
            juce::MemoryBlock saved;
            for (int n = 0; ! stop.load(); ++n)
            {
                // Rounds 0 and 1 load the two prepared chunks and round 2 loads what round 1
                // saved, so a state also makes the full trip. The reference may point at saved
                // itself: it is read in full before getStateInformation refills it.
                const auto& chunk = n % 3 == 0 ? hardtune : n % 3 == 1 ? darkTrap : saved;
                if (chunk.getSize() > 0)
                    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                processor.getStateInformation (saved);
                hostRounds.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    // The message thread: what the editor and its file dialogs do.
    juce::Random random (7);
    float meterSum = 0.0f;
    // Bounds the loop if a thread makes too little progress; the count checks after the joins then
    // fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    int rounds = 0;
    for (; (blocks.load() < 300 || rounds < 300 || hostRounds.load() < 50)
         && std::chrono::steady_clock::now() < deadline;
         ++rounds)
    {
        // The preset case runs on multiples of 4, so rounds % 6 gives presets 0, 4, 2 in turn.
        switch (rounds % 4)
        {
            case 0:
                processor.applyPreset (rounds % 6, random.nextFloat());
                break;
            case 1:
                // nextInt stays below kNumParams and nextFloat stays within 0 to 1, so each pick
                // is a valid index with a normalised value.
                for (int k = 0; k < 8; ++k)
                    processor.parameter (random.nextInt (vqp2::kNumParams))->setValueNotifyingHost (random.nextFloat());
                break;
            case 2:
                presetfiles::loadPresetData (processor, presetText.data(), presetText.size());
                break;
            case 3:
                // One infinite or NaN reading keeps the sum non-finite through all later
                // additions, so a single check at the end covers every round.
                meterSum += processor.meterGrDb.load() + processor.meterDetectedCents.load()
                    + processor.meterOutputCents.load() + (processor.meterPitchValid.load() ? 1.0f : 0.0f);
                juce::ignoreUnused (processor.stateToXml());
                break;
        }
        std::this_thread::yield();
    }

    // Both loops poll this flag, so it must be set before the joins. The joins come before the
    // checks, which then read final counts.
    stop = true;
    audio.join();
    host.join();

    EXPECT_GE (blocks.load(), 300);
    EXPECT_GE (rounds, 300);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_TRUE (std::isfinite (meterSum));

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        // The final values depend on thread timing, so just the range is checked, in real units. A
        // NaN fails too, since both comparisons are false for it.
        const auto& d = vqp2::paramDef (i);
        const float v = processor.apvts.getRawParameterValue (d.id)->load();
        EXPECT_TRUE (v >= d.min && v <= d.max) << d.id << " = " << v;
    }
}
