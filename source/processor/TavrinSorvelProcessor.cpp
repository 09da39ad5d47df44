/*
 * Turns the parameter table into the plug-in's parameter tree and runs stereo audio through the
 * engine with a bypass of equal delay. The constructor caches one pointer per table row, which the
 * audio path then reads without looking up ids. prepareToPlay prepares the engine and sizes a ring
 * from its latency; both block callbacks then enter process, which takes any pending reset, feeds
 * the ring and the engine, and fades between them when bypass changes. In the Standalone, a
 * deleted processor leaves its undo steps and settings in a static slot that the next one empties.
 */
#include "TavrinSorvelProcessor.h"

#include "../editor/TavrinSorvelEditor.h"
#include "StandaloneAutosave.h"
#include "../dsp/RingRead.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
/** What the Standalone's processor left when it was deleted: its undo steps
    and, as the step a reset takes, its settings. Only the message thread
    makes and deletes the Standalone's processor. */
struct LeftByStandalone
{
    std::vector<TavrinSorvelProcessor::SettingsSnapshot> undoSteps;
    TavrinSorvelProcessor::SettingsSnapshot settings;
};

std::optional<LeftByStandalone>& leftByStandalone()
{
    static std::optional<LeftByStandalone> left;
    return left;
}
} // namespace

TavrinSorvelProcessor::TavrinSorvelProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "STATE", createLayout())
{
    // Rows and array slots share one index, so slot k belongs to table row k everywhere. A missing
    // parameter is caught here by the assertion in debug builds; later reads dereference the
    // pointer unchecked.
    for (int k = 0; k < vqp2::kNumParams; ++k)
    {
        const juce::String id (vqp2::paramDef (k).id);
        rawParams[static_cast<size_t> (k)] = apvts.getRawParameterValue (id);
        params[static_cast<size_t> (k)] = apvts.getParameter (id);
        jassert (rawParams[static_cast<size_t> (k)] != nullptr);
    }
    if (wrapperType == wrapperType_Standalone)
    {
        autosave = std::make_unique<StandaloneAutosave> (*this);
        // A processor made while the application runs replaces one it
        // deleted ("Reset to default state"): the settings it had are the
        // newest undo step.
        if (auto& left = leftByStandalone(); left.has_value())
        {
            // Older steps go in first so that the settings end up last, as the newest. If the list
            // was already full, addUndoStep drops the oldest. Emptying the slot afterwards keeps a
            // later processor from taking the same steps again.
            undoSteps = std::move (left->undoSteps);
            addUndoStep (std::move (left->settings));
            left.reset();
        }
    }
}

TavrinSorvelProcessor::~TavrinSorvelProcessor()
{
    // Done in the destructor body, while the parameters that settingsNow reads still exist.
    if (wrapperType == wrapperType_Standalone)
        leftByStandalone() = LeftByStandalone { std::move (undoSteps), settingsNow (selectorTextShown) };
}

void TavrinSorvelProcessor::addUndoStep (SettingsSnapshot step)
{
    // The list may exceed its limit by one for a moment; dropping the front entry restores it.
    undoSteps.push_back (std::move (step));
    if (undoSteps.size() > kMaxUndoSteps)
        undoSteps.erase (undoSteps.begin());
}

std::array<float, vqp2::kNumParams> TavrinSorvelProcessor::parameterValues() const
{
    // Each value is loaded separately, so a change made during the loop may show in some rows and
    // not in others.
    std::array<float, vqp2::kNumParams> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rawParams[i]->load();
    return values;
}

TavrinSorvelProcessor::SettingsSnapshot TavrinSorvelProcessor::settingsNow (const juce::String& selectorText) const
{
    SettingsSnapshot s;
    s.values = parameterValues();
    s.presetIndex = presetIndex.load();
    s.presetAmount = presetAmount.load();
    s.selectorText = selectorText;
    return s;
}

juce::AudioProcessorValueTreeState::ParameterLayout TavrinSorvelProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int index = 0; index < vqp2::kNumParams; ++index)
    {
        const auto& d = vqp2::paramDef (index);
        const juce::ParameterID id { d.id, 1 };

        if (d.type == vqp2::kChoice)
        {
            juce::StringArray names;
            for (const auto& n : vqp2::choiceNames (index))
                names.add (n);
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, d.name, names, static_cast<int> (d.def)));
        }
        else if (d.type == vqp2::kBool)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (id, d.name, d.def > 0.5f));
        }
        else
        {
            juce::NormalisableRange<float> range (d.min, d.max, d.step, 1.0f, false);
            // The range maps a proportion p to p^skew, so this solves p^skew = 0.5 for the centre
            // value. With min 0, max 100 and centre 25, ln 0.5 / ln 0.25 gives 0.5, and 0.25^0.5
            // is 0.5. A centre on or outside the limits would give no usable logarithm, so such a
            // row stays linear.
            if (d.skewCentre > d.min && d.skewCentre < d.max)
                range.skew = -0.6931472f / std::log ((d.skewCentre - d.min) / (d.max - d.min));

            layout.add (std::make_unique<juce::AudioParameterFloat> (
                id, d.name, range, d.def, juce::AudioParameterFloatAttributes().withLabel (d.unit)));
        }
    }
    return layout;
}

void TavrinSorvelProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
    setLatencySamples (engine.getReportedLatency());

    // Twice the latency: a chunk of up to one latency is written in full
    // before the chunk one latency back is read.
    const auto ringLength = static_cast<int> (vq::nextPowerOfTwo (static_cast<std::uint64_t> (2 * engine.getReportedLatency())));
    bypassDelay.setSize (2, ringLength);
    bypassDelay.clear();
    // A power-of-two length lets a running position become a cell by masking: a latency of 1000
    // needs 2000 cells, gets 2048, and the mask is 2047.
    bypassMask = ringLength - 1;
    bypassWritten = 0;
    bypassScratch.setSize (2, std::max (1, samplesPerBlock));
    lastBlockBypassed = false;
}

bool TavrinSorvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TavrinSorvelProcessor::reset()
{
    // Only raises a flag; the engine and the ring are cleared at the start of the next processed
    // block, so never in the middle of one.
    resetPending.store (true);
}

void TavrinSorvelProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Tested before the base class stores the new mode, because afterwards the change to offline
    // rendering could no longer be seen. Repeated calls with the same mode request nothing.
    if (isNonRealtime && ! this->isNonRealtime())
        resetPending.store (true);
    AudioProcessor::setNonRealtime (isNonRealtime);
}

void TavrinSorvelProcessor::takePendingReset() noexcept
{
    // Reading and clearing in one step keeps a request that arrives during the reset for the next
    // block. The write position may stay as it is, since a ring of zeros reads the same from
    // anywhere.
    if (resetPending.exchange (false))
    {
        engine.reset();
        bypassDelay.clear();
    }
}

void TavrinSorvelProcessor::runEngine (float* left, float* right, int numSamples)
{
    // One copy per block, so the engine sees constant values throughout it.
    float snapshot[vqp2::kNumParams];
    for (size_t k = 0; k < vqp2::kNumParams; ++k)
        snapshot[k] = rawParams[k]->load (std::memory_order_relaxed);

    // Stands when the host offers no play head, position or tempo.
    double tempo = 120.0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                tempo = *bpm;

    engine.process (left, right, numSamples, snapshot, tempo);

    meterGrDb.store (engine.gainReductionDb());
    meterDetectedCents.store (static_cast<float> (engine.detectedCents()));
    meterOutputCents.store (static_cast<float> (engine.outputCents()));
    meterPitchValid.store (engine.pitchVoiced());

    const double rate = engine.getSampleRate();
    pitchTrace.push (static_cast<float> (engine.detectedCents()), static_cast<float> (engine.outputCents()),
                     engine.pitchVoiced(), rate > 0.0 ? static_cast<float> (numSamples / rate) : 0.0f);
}

void TavrinSorvelProcessor::delayInput (const float* left, const float* right, float* delayedLeft, float* delayedRight,
                                        int numSamples) noexcept
{
    float* ring[2] = { bypassDelay.getWritePointer (0), bypassDelay.getWritePointer (1) };
    const float* in[2] = { left, right };
    float* out[2] = { delayedLeft, delayedRight };
    const auto mask = static_cast<std::uint64_t> (bypassMask);
    // At least 1, because a latency of 0 would make every chunk empty and the loop endless.
    const int latency = std::max (1, getLatencySamples());
    for (int start = 0; start < numSamples;)
    {
        // With a latency of 1000, a block of 2500 runs as 1000, 1000 and 500. No chunk outruns the
        // delay, so its reads never reach cells not yet written.
        const int count = std::min (latency, numSamples - start);
        // Unsigned, so that going back one latency from position 0 wraps and the mask still finds
        // the right cell, which holds silence after preparation.
        const auto now = static_cast<std::uint64_t> (bypassWritten);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* from = in[ch] + start;
            vq::forEachRingRun (mask, now, count, [&] (size_t cell, int offset, int run) {
                // A NaN or infinity is stored as silence, so the bypassed output never repeats it.
                for (int i = 0; i < run; ++i)
                    ring[ch][cell + static_cast<size_t> (i)] = std::isfinite (from[offset + i]) ? from[offset + i] : 0.0f;
            });
            // Read after the write: `out` may be the input itself.
            if (out[ch] != nullptr)
                vq::forEachRingRun (mask, now - static_cast<std::uint64_t> (latency), count, [&] (size_t cell, int offset, int run) {
                    std::copy_n (ring[ch] + cell, run, out[ch] + start + offset);
                });
        }
        bypassWritten += count;
        start += count;
    }
}

namespace
{
/** Over the block, `to` takes over from `from` in `mix`, linearly. */
void crossfade (const float* from, const float* to, float* mix, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Four samples give 0.25, 0.5, 0.75 and 1, so the block ends exactly on `to` and the next
        // continues without a step. `mix` may be either input, as each sample is read before it is
        // written.
        const float t = static_cast<float> (i + 1) / static_cast<float> (numSamples);
        mix[i] = from[i] + t * (to[i] - from[i]);
    }
}
} // namespace

void TavrinSorvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void TavrinSorvelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TavrinSorvelProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    // Comes after the early return, so an empty block leaves the request pending.
    takePendingReset();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const bool switching = bypassed != lastBlockBypassed;
    lastBlockBypassed = bypassed;
    if (! bypassed && ! switching)
    {
        // The delay only listens: the engine's output is the block's.
        delayInput (left, right, nullptr, nullptr, numSamples);
        // Must follow delayInput: the engine overwrites the input in place.
        runEngine (left, right, numSamples);
        return;
    }

    // Allocates only when the host sends a longer block than it prepared.
    bypassScratch.setSize (2, std::max (numSamples, bypassScratch.getNumSamples()), true, false, true);
    // Fetched after setSize, which may move the memory.
    float* otherLeft = bypassScratch.getWritePointer (0);
    float* otherRight = bypassScratch.getWritePointer (1);
    if (bypassed)
    {
        // The engine runs on a copy; the block gets the delayed input, which
        // takes over from the engine's output in the block that enters the bypass.
        std::copy (left, left + numSamples, otherLeft);
        std::copy (right, right + numSamples, otherRight);
        // Running on while bypassed keeps the engine's state and the meters current, so leaving
        // the bypass needs no warm-up.
        runEngine (otherLeft, otherRight, numSamples);
        delayInput (left, right, left, right, numSamples);
    }
    else
    {
        // Leaving the bypass: the engine's output takes over from the delayed input.
        delayInput (left, right, otherLeft, otherRight, numSamples);
        runEngine (left, right, numSamples);
    }
    // In both branches the scratch buffer holds the outgoing signal and the block the incoming
    // one.
    if (switching)
    {
        crossfade (otherLeft, left, left, numSamples);
        crossfade (otherRight, right, right, numSamples);
    }
}

juce::AudioProcessorEditor* TavrinSorvelProcessor::createEditor()
{
    return new TavrinSorvelEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavrinSorvelProcessor();
}
