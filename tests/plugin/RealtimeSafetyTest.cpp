// Counts heap traffic and mutex use on the audio thread. The counters are armed
// only around processBlock, so the rest of the test binary is unaffected.
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <pthread.h>

// glibc's own entry points let the replacements below reach the real allocator without dlsym,
// which may itself allocate and so call back into them. This ties the test to glibc.
extern "C" void* __libc_malloc (size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
std::atomic<bool> armed { false };
std::atomic<int> heapCalls { 0 };
std::atomic<int> lockCalls { 0 };
// Set per thread, so allocations by other threads during the armed window are not counted.
thread_local bool onWatchedThread = false;

// Touches only atomics and a thread flag: anything that allocated here would re-enter malloc
// without end.
void noteHeap() noexcept
{
    if (armed.load (std::memory_order_relaxed) && onWatchedThread)
        heapCalls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// A definition in the executable takes the place of the C library's for the whole process, so
// operator new, which calls malloc, is counted as well.
extern "C" void* malloc (size_t n)
{
    noteHeap();
    return __libc_malloc (n);
}
extern "C" void free (void* p)
{
    if (p != nullptr)
        noteHeap();
    __libc_free (p);
}
extern "C" void* calloc (size_t a, size_t b)
{
    noteHeap();
    return __libc_calloc (a, b);
}
extern "C" void* realloc (void* p, size_t n)
{
    noteHeap();
    return __libc_realloc (p, n);
}
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the definition after this one, the library's own; a plain lookup by name
    // could return this function and recurse. A try-lock goes through another function and is not
    // counted.
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (armed.load (std::memory_order_relaxed) && onWatchedThread)
        lockCalls.fetch_add (1, std::memory_order_relaxed);
    return real (m);
}

namespace
{
// Arms the counters for its own scope. The thread is marked before arming and unmarked after
// disarming. Watches must not nest, as the inner one's end would disarm the outer.
struct Watch
{
    Watch()
    {
        onWatchedThread = true;
        armed = true;
    }
    ~Watch()
    {
        armed = false;
        onWatchedThread = false;
    }
};

struct RealtimeFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    // Carried across blocks and calls, so the tone stays continuous when the block size changes.
    double phase = 0.0;

    void set (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** Runs a few blocks of a sung-like tone with the counters armed (through
        the host's bypass when `bypassed`); returns heap + lock calls. */
    int runBlocks (int numBlocks, int blockSize, bool bypassed = false)
    {
        int events = 0;
        for (int b = 0; b < numBlocks; ++b)
        {
            // The last argument keeps the existing storage when the size shrinks; a resize happens
            // before the counters are armed in either case.
            buffer.setSize (2, blockSize, false, false, true);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = static_cast<float> (0.4 * std::sin (phase) + 0.2 * std::sin (2.0 * phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 196.0 / 48000.0;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, 0.8f * x);
            }
            heapCalls = 0;
            lockCalls = 0;
            {
                // The inner scope ends the watch before the counts are read, and the gtest checks,
                // which may allocate, run only after that.
                Watch watch;
                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
            }
            events += heapCalls.load() + lockCalls.load();
        }
        return events;
    }
};
} // namespace

TEST_F (RealtimeFixture, TheCountersSeeHeapTraffic)
{
    // Guards the test itself: an allocation inside the armed window must be seen.
    heapCalls = 0;
    {
        Watch watch;
        // Called through volatile pointers so the optimiser cannot elide the pair.
        static void* (*volatile allocate) (size_t) = std::malloc;
        static void (*volatile release) (void*) = std::free;
        release (allocate (64));
    }
    // One malloc and one free make two.
    EXPECT_GE (heapCalls.load(), 2);

    lockCalls = 0;
    std::mutex mutex;
    {
        Watch watch;
        const std::lock_guard<std::mutex> lock (mutex);
    }
    EXPECT_EQ (lockCalls.load(), 1);
}

TEST_F (RealtimeFixture, ProcessBlockNeverAllocatesOrLocks)
{
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (runBlocks (20, 512), 0) << "defaults";

    for (int preset = 0; preset < 6; ++preset)
    {
        // Presets and parameters are changed while unarmed; the counts cover the blocks that must
        // take up the change.
        processor.applyPreset (preset, 1.0f);
        EXPECT_EQ (runBlocks (8, 512), 0) << "preset " << preset;
    }

    set ("dbl", 80.0f);
    set ("dblVoices", 4.0f);
    set ("dblOct", 60.0f);
    set ("dlMix", 40.0f);
    set ("rvMix", 40.0f);
    set ("retune", 0.0f);
    for (int scale = 0; scale < 26; ++scale)
    {
        set ("scale", static_cast<float> (scale));
        set ("key", static_cast<float> (scale % 12));
        // Runs from -13 to 12 over the 26 scales, while the key goes through all twelve roots.
        set ("nCt3", static_cast<float> (scale - 13));
        EXPECT_EQ (runBlocks (3, 512), 0) << "scale " << scale;
    }
    for (int mode = 0; mode < 5; ++mode)
    {
        set ("dblMode", static_cast<float> (mode));
        EXPECT_EQ (runBlocks (2, 512), 0) << "doubler mode " << mode;
    }

    // Every switch off and on again, and a custom note map with notes toggled.
    set ("scale", 25.0f);
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        if (vqp2::paramDef (i).type != vqp2::kBool)
            continue;
        set (vqp2::paramDef (i).id, 0.0f);
        EXPECT_EQ (runBlocks (2, 512), 0) << vqp2::paramDef (i).id << " off";
        set (vqp2::paramDef (i).id, 1.0f);
        EXPECT_EQ (runBlocks (2, 512), 0) << vqp2::paramDef (i).id << " on";
    }

    // Shorter blocks than prepared are fine too.
    EXPECT_EQ (runBlocks (10, 33), 0) << "short blocks";
}

TEST_F (RealtimeFixture, AResetFromTheHostNeitherAllocatesNorLocks)
{
    processor.prepareToPlay (48000.0, 512);
    set ("rvMix", 40.0f);
    set ("dlMix", 40.0f);
    set ("dbl", 60.0f);
    EXPECT_EQ (runBlocks (20, 512), 0) << "before";

    // The call itself is made unarmed; the counts cover the first blocks after it, which start
    // again from a cleared state.
    processor.reset();
    EXPECT_EQ (runBlocks (2, 512), 0) << "after reset()";

    processor.setNonRealtime (true);
    EXPECT_EQ (runBlocks (2, 512), 0) << "after the switch to offline";
}

TEST_F (RealtimeFixture, TheHostsBypassNeitherAllocatesNorLocks)
{
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (runBlocks (10, 512), 0) << "before";
    // The first bypassed block crossfades and the first one after the bypass fades back, so both
    // transitions fall inside counted blocks.
    EXPECT_EQ (runBlocks (10, 512, true), 0) << "bypassed";
    EXPECT_EQ (runBlocks (10, 512), 0) << "after";
    EXPECT_EQ (runBlocks (4, 100, true), 0) << "bypassed in short blocks";
}
