#pragma once

#include "FuzzCheck.h"

#include "processor/ParamTable.h"
#include "processor/TavrinSorvelProcessor.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); no header declares it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** What the fuzz targets that load state into a processor check afterwards. */
namespace fuzzcheck
{
/** Delivers what the processor posted to the message thread, as a host's
    message loop would between two state calls. Left undelivered, the posted
    messages would pile up, and every input would look like a leak to the
    fuzzer's leak check, which then scans the whole heap. */
inline void runMessageLoop()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Everything a state load may change: the raw parameter values the engine
    reads and the preset bookkeeping. Compared bit for bit, NaN included. */
struct Snapshot
{
    std::array<float, vqp2::kNumParams> params {};
    int presetIndex = 0;
    float presetAmount = 0.0f;

    bool operator== (const Snapshot& other) const
    {
        return std::memcmp (params.data(), other.params.data(), sizeof (params)) == 0
            && presetIndex == other.presetIndex
            && std::memcmp (&presetAmount, &other.presetAmount, sizeof (float)) == 0;
    }
};

/** The processor's parameter values, looked up by id once: the lookup costs
    more than everything else a snapshot does. */
struct RawValues
{
    std::array<std::atomic<float>*, vqp2::kNumParams> values {};

    explicit RawValues (TavrinSorvelProcessor& processor)
    {
        for (int i = 0; i < vqp2::kNumParams; ++i)
            values[static_cast<size_t> (i)] = processor.apvts.getRawParameterValue (vqp2::paramDef (i).id);
    }
};

inline Snapshot snapshot (const TavrinSorvelProcessor& processor, const RawValues& raw)
{
    Snapshot s;
    for (size_t i = 0; i < s.params.size(); ++i)
        s.params[i] = raw.values[i]->load();
    s.presetIndex = processor.presetIndex.load();
    s.presetAmount = processor.presetAmount.load();
    return s;
}

/** Prints the parameters in which two snapshots differ, for the report of a failed check. */
inline void printDifferences (const Snapshot& a, const Snapshot& b)
{
    for (int i = 0; i < vqp2::kNumParams; ++i)
        if (std::memcmp (&a.params[static_cast<size_t> (i)], &b.params[static_cast<size_t> (i)], sizeof (float)) != 0)
            std::fprintf (stderr, "  %s: %g then %g\n", vqp2::paramDef (i).id,
                static_cast<double> (a.params[static_cast<size_t> (i)]),
                static_cast<double> (b.params[static_cast<size_t> (i)]));
}

/** The ids the document's children carry, in any of their id attributes. */
inline std::set<juce::String> namedIds (const juce::XmlElement& document)
{
    std::set<juce::String> ids;
    for (auto* child : document.getChildIterator())
        for (int a = 0; a < child->getNumAttributes(); ++a)
            if (child->getAttributeName (a) == "id")
                ids.insert (child->getAttributeValue (a));
    return ids;
}

/** A validly loaded state: every value finite, in range and on its grid,
    every parameter the document does not name unchanged, a finite amount. */
inline void checkLoaded (const juce::XmlElement& document, const Snapshot& before, const Snapshot& after)
{
    FUZZ_CHECK (std::isfinite (after.presetAmount));
    const auto named = namedIds (document);

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        const float v = after.params[static_cast<size_t> (i)];
        FUZZ_CHECK (std::isfinite (v));
        FUZZ_CHECK (v >= d.min && v <= d.max);
        if (d.type != vqp2::kFloat)
            FUZZ_CHECK (v == std::round (v));
        else if (d.step > 0.0f)
        {
            const float steps = (v - d.min) / d.step;
            FUZZ_CHECK (std::abs (steps - std::round (steps)) < 1.0e-3f * std::max (1.0f, std::abs (steps)));
        }

        if (named.count (d.id) == 0)
            FUZZ_CHECK (std::memcmp (&v, &before.params[static_cast<size_t> (i)], sizeof (float)) == 0);
    }
}

/** A processor in a fixed starting state for the state-loading targets.
    Every input starts from that state, so a finding reproduces on its own;
    restoring it rebuilds the whole parameter tree, so it is only done after
    an input that loaded something (a refused input changes nothing, which
    the targets check). */
struct LoadHarness
{
    juce::ScopedJuceInitialiser_GUI runtime;
    TavrinSorvelProcessor processor;
    RawValues raw { processor };
    juce::ValueTree baselineTree;
    Snapshot baseline;
    bool loaded = false;

    /** Puts the processor in its starting state by `setUp` and remembers it. */
    template <typename SetUp>
    explicit LoadHarness (SetUp&& setUp)
    {
        setUp (processor);
        baselineTree = processor.apvts.copyState();
        baseline = current();
    }

    Snapshot current() const { return snapshot (processor, raw); }

    /** Back to the starting state if the last input loaded one, then checks it is there. */
    void reset()
    {
        if (loaded)
        {
            processor.apvts.replaceState (baselineTree.createCopy());
            processor.presetIndex = baseline.presetIndex;
            processor.presetAmount = baseline.presetAmount;
            loaded = false;
        }
        runMessageLoop();
        // Every attribute name a document uses stays in JUCE's global string
        // pool until its 30-second collection. Fuzzed documents invent
        // thousands of names a second, and each insertion and the collection
        // itself move the whole pool, so the rate would decay over a run.
        // Trimming it before every input keeps it at its starting size.
        juce::StringPool::getGlobalPool().garbageCollect();
        FUZZ_CHECK (current() == baseline);
    }
};
} // namespace fuzzcheck
