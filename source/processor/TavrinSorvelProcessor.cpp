/*
 * Connects the host to the audio engine. The parameters are built from the row table, and the row
 * index is the shared key: the constructor caches each row's live value under it, and processBlock
 * copies those values into a snapshot for the engine. Reset requests only raise a flag that the
 * next block consumes, and each processed block ends by publishing meter and pitch trace data.
 */
#include "TavrinSorvelProcessor.h"

#include "../editor/TavrinSorvelEditor.h"
#include "StandaloneAutosave.h"

#include <cmath>

TavrinSorvelProcessor::TavrinSorvelProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "STATE", createLayout())
{
    for (int k = 0; k < vqp2::kNumParams; ++k)
    {
        const juce::String id (vqp2::paramDef (k).id);
        // Looked up once here so that the audio thread needs no search by id. processBlock
        // dereferences these pointers unchecked, so every table row must have its parameter in
        // createLayout.
        rawParams[static_cast<size_t> (k)] = apvts.getRawParameterValue (id);
        params[static_cast<size_t> (k)] = apvts.getParameter (id);
        jassert (rawParams[static_cast<size_t> (k)] != nullptr);
    }
    if (wrapperType == wrapperType_Standalone)
        autosave = std::make_unique<StandaloneAutosave> (*this);
}

TavrinSorvelProcessor::~TavrinSorvelProcessor() = default;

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
            // Puts skewCentre at the middle of the control: skew is ln(0.5) / ln(centre's fraction
            // of the range). For 0 to 100 with centre 25 that is -0.693 / -1.386 = 0.5. A centre
            // on or outside a limit leaves the range linear and keeps the logarithm and division
            // valid.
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
}

bool TavrinSorvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TavrinSorvelProcessor::reset()
{
    resetPending.store (true);
}

void TavrinSorvelProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Compared before the base class stores the new mode; afterwards the switch to offline
    // rendering could not be detected. Repeated calls with true request no further reset.
    if (isNonRealtime && ! this->isNonRealtime())
        resetPending.store (true);
    AudioProcessor::setNonRealtime (isNonRealtime);
}

void TavrinSorvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    // Placed after the early return, so an empty block leaves the request pending. A request that
    // arrives during engine.reset() sets the flag again and is served by the next block.
    if (resetPending.exchange (false))
        engine.reset();

    // One value per row for the whole block; a change made during it is heard from the next.
    // Relaxed loads suffice because the rows are read independently.
    float snapshot[vqp2::kNumParams];
    for (size_t k = 0; k < vqp2::kNumParams; ++k)
        snapshot[k] = rawParams[k]->load (std::memory_order_relaxed);

    // Stays at 120 when the host has no play head, position or tempo to offer.
    double tempo = 120.0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                tempo = *bpm;

    engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples, snapshot, tempo);

    meterGrDb.store (engine.gainReductionDb());
    meterDetectedCents.store (static_cast<float> (engine.detectedCents()));
    meterOutputCents.store (static_cast<float> (engine.outputCents()));
    meterPitchValid.store (engine.pitchVoiced());

    const double rate = engine.getSampleRate();
    // The last argument is the block's duration in seconds: 480 samples at 48000 Hz give 0.01. A
    // rate of zero gives 0 instead of a division by zero.
    pitchTrace.push (static_cast<float> (engine.detectedCents()), static_cast<float> (engine.outputCents()),
                     engine.pitchVoiced(), rate > 0.0 ? static_cast<float> (numSamples / rate) : 0.0f);
}

juce::AudioProcessorEditor* TavrinSorvelProcessor::createEditor()
{
    return new TavrinSorvelEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavrinSorvelProcessor();
}
