#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

/** The pitch history the audio thread publishes for the editor's live graph:
    one entry per processed block (detected pitch, corrected pitch, whether a
    voice was detected, and how long the block lasted).

    A fixed ring of 1024 slots with a single writer. Writing never waits,
    allocates or fails: the newest entry overwrites the oldest. Each reader
    keeps its own cursor (the count of entries it has seen), so any number of
    editors may read without disturbing the writer or one another. Every field
    is an atomic, so a slot being overwritten while a slow reader copies it is
    not a data race; the reader checks how far the writer has started after
    copying and drops any entry that may have been overwritten meanwhile. */
class PitchTrace
{
public:
    struct Entry
    {
        float detectedCents = 0.0f; // MIDI note × 100
        float outputCents = 0.0f;
        float seconds = 0.0f; // length of the block
        bool voiced = false;
    };

    static constexpr std::uint64_t kCapacity = 1024; // a power of two
    static constexpr std::uint64_t kMask = kCapacity - 1;

    /** Audio thread: appends one block's values. */
    void push (float detectedCents, float outputCents, bool voiced, float seconds) noexcept
    {
        const std::uint64_t w = written.load (std::memory_order_relaxed);
        // Announce the slot before touching it (the writer's half of a seqlock):
        // a reader that sees any of the new values then also sees this count.
        started.store (w + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        Slot& s = slots[w & kMask];
        s.detected.store (detectedCents, std::memory_order_relaxed);
        s.output.store (outputCents, std::memory_order_relaxed);
        s.seconds.store (seconds, std::memory_order_relaxed);
        s.voiced.store (voiced, std::memory_order_relaxed);
        written.store (w + 1, std::memory_order_release);
    }

    /** Count of entries written so far; a new reader starts its cursor here. */
    std::uint64_t writeCount() const noexcept { return written.load (std::memory_order_acquire); }

    /** Reader: copies the entries after `cursor` into `out` (at most `maxEntries`,
        the newest ones when more are waiting) and advances `cursor` past
        everything written so far. Returns how many were copied; entries that
        were overwritten before they could be read are skipped. */
    int read (std::uint64_t& cursor, Entry* out, int maxEntries) const noexcept
    {
        if (maxEntries <= 0)
            return 0;
        const std::uint64_t end = written.load (std::memory_order_acquire);
        std::uint64_t begin = cursor;
        if (begin > end) // a cursor from elsewhere: start afresh
            begin = end;
        const std::uint64_t limit = std::min<std::uint64_t> (kCapacity / 2, static_cast<std::uint64_t> (maxEntries));
        if (end - begin > limit)
            begin = end - limit;

        int n = 0;
        for (std::uint64_t i = begin; i < end; ++i)
        {
            const Slot& s = slots[i & kMask];
            Entry& e = out[n++];
            e.detectedCents = s.detected.load (std::memory_order_relaxed);
            e.outputCents = s.output.load (std::memory_order_relaxed);
            e.seconds = s.seconds.load (std::memory_order_relaxed);
            e.voiced = s.voiced.load (std::memory_order_relaxed);
        }

        // Slots the writer reached again while we copied may hold newer values;
        // drop the oldest copies that could have been overwritten. Entry i is
        // overwritten by entry i + capacity, announced as started = i + capacity + 1.
        std::atomic_thread_fence (std::memory_order_acquire);
        const std::uint64_t after = started.load (std::memory_order_relaxed);
        const std::uint64_t firstSafe = after > kCapacity ? after - kCapacity : 0;
        int skip = 0;
        if (firstSafe > begin)
            skip = static_cast<int> (std::min<std::uint64_t> (firstSafe - begin, static_cast<std::uint64_t> (n)));
        if (skip > 0)
            for (int i = skip; i < n; ++i)
                out[i - skip] = out[i];

        cursor = end;
        return n - skip;
    }

private:
    struct Slot
    {
        std::atomic<float> detected { 0.0f };
        std::atomic<float> output { 0.0f };
        std::atomic<float> seconds { 0.0f };
        std::atomic<bool> voiced { false };
    };

    std::array<Slot, kCapacity> slots {};
    std::atomic<std::uint64_t> started { 0 }; // entries begun
    std::atomic<std::uint64_t> written { 0 }; // entries complete
};
