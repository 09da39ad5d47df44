// Preset file contents into presetfiles::loadPresetData, the loader behind
// the editor's LOAD button and tavrin-render --state. Same invariant as the
// state target: the state afterwards is the one before or a validly loaded one.
#include "StateCheck.h"

#include "processor/ParamTable.h"
#include "processor/PresetFiles.h"
#include "processor/StateDocument.h"
#include "processor/TavrinSorvelProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI runtime;
    TavrinSorvelProcessor processor;
    juce::ValueTree baselineTree;
    fuzzcheck::Snapshot baseline;

    Harness()
    {
        processor.applyPreset (4, 0.8f);
        processor.parameter (vqp2::kScale)->setValueNotifyingHost (0.3f);
        baselineTree = processor.apvts.copyState();
        baseline = fuzzcheck::snapshot (processor);
    }

    void reset()
    {
        processor.apvts.replaceState (baselineTree.createCopy());
        processor.presetIndex = baseline.presetIndex;
        processor.presetAmount = baseline.presetAmount;
    }
};

Harness* harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" void tavrinFuzzCleanup()
{
    delete harness;
    harness = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    harness->reset();
    fuzzcheck::runMessageLoop();
    auto& processor = harness->processor;
    const auto before = fuzzcheck::snapshot (processor);
    FUZZ_CHECK (before == harness->baseline);

    const bool loaded = presetfiles::loadPresetData (processor, data, size);
    const auto after = fuzzcheck::snapshot (processor);

    const auto document = statedoc::parseFileData (data, size);
    const bool isState = document != nullptr && document->getTagName().equalsIgnoreCase ("STATE");
    FUZZ_CHECK (loaded == isState);
    if (! loaded)
        FUZZ_CHECK (after == before);
    else
        fuzzcheck::checkLoaded (*document, before, after);
    fuzzcheck::runMessageLoop();
    return 0;
}
