// Host state chunks into TavrinSorvelProcessor::setStateInformation.
//
// Every input starts from the same state (a factory preset blended in part
// way, so nothing sits at its default), which keeps a finding reproducible on
// its own. Afterwards the state must be either exactly the one before or a
// validly loaded one; anything else aborts, which the fuzzer reports.
#include "StateCheck.h"

#include "processor/ParamTable.h"
#include "processor/StateDocument.h"
#include "processor/TavrinSorvelProcessor.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace
{
fuzzcheck::LoadHarness* harness = nullptr;

/** The document a chunk carries, read with the same container rules as the processor. */
std::unique_ptr<juce::XmlElement> documentOf (const uint8_t* data, size_t size)
{
    if (size <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return nullptr;
    const auto length = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (data + 4));
    const auto textBytes = std::min<int64_t> (static_cast<int64_t> (size) - 8, length);
    if (textBytes <= 0)
        return nullptr;
    return statedoc::parse (reinterpret_cast<const char*> (data + 8), static_cast<size_t> (textBytes));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new fuzzcheck::LoadHarness ([] (TavrinSorvelProcessor& processor) {
        processor.applyPreset (2, 0.6f);
        processor.parameter (vqp2::kKey)->setValueNotifyingHost (0.5f);
        processor.presetAmount = 0.6f;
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
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    harness->reset();
    auto& processor = harness->processor;
    const auto before = harness->baseline;

    processor.setStateInformation (data, static_cast<int> (size));
    const auto after = harness->current();

    const auto document = documentOf (data, size);
    const bool isState = document != nullptr && document->getTagName().equalsIgnoreCase ("STATE");
    harness->loaded = isState || ! (after == before);
    if (! isState)
    {
        FUZZ_CHECK (after == before);
        fuzzcheck::runMessageLoop();
        return 0;
    }
    fuzzcheck::checkLoaded (*document, before, after);

    // What was loaded must save and load again to the same values.
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    const auto reloaded = harness->current();
    if (reloaded.params != after.params)
        fuzzcheck::printDifferences (after, reloaded);
    FUZZ_CHECK (reloaded.params == after.params);
    fuzzcheck::runMessageLoop();
    return 0;
}
