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
fuzzcheck::LoadHarness* harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new fuzzcheck::LoadHarness ([] (TavrinSorvelProcessor& processor) {
        processor.applyPreset (4, 0.8f);
        processor.parameter (vqp2::kScale)->setValueNotifyingHost (0.3f);
    });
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
    auto& processor = harness->processor;
    const auto before = harness->baseline;

    const bool loaded = presetfiles::loadPresetData (processor, data, size);
    const auto after = harness->current();
    harness->loaded = loaded || ! (after == before);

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
