#pragma once

#include "processor/PitchTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

/** The last few seconds of detected and corrected pitch, as the editor's
    timer collects them from the processor's `PitchTrace`. Blocks shorter than
    `kMinPointSeconds` are merged into one point (the latest values win), so a
    host running tiny blocks does not shorten the window. Message thread only. */
class PitchHistory
{
public:
    struct Point
    {
        double endSeconds = 0.0; // time at the end of the point's blocks
        float detectedCents = 0.0f;
        float outputCents = 0.0f;
        bool voiced = false;
    };

    static constexpr int kCapacity = 2048;
    static constexpr double kMinPointSeconds = 0.004;

    /** Starts reading at what the processor writes next, so an editor opened
        late does not show stale pitch. */
    void startAt (const PitchTrace& trace) noexcept { cursor = trace.writeCount(); }

    /** Copies what the audio thread published since the last call. Returns true
        when anything arrived (even unvoiced blocks: time moves on). */
    bool pull (const PitchTrace& trace) noexcept;

    /** Appends one block, as `pull` does for each entry. */
    void add (const PitchTrace::Entry& e) noexcept;

    int size() const noexcept { return count; }
    /** Point `i` counted back from the newest (0 = newest). */
    const Point& fromNewest (int i) const noexcept { return points[(size_t) ((head - 1 - i) & (kCapacity - 1))]; }
    double now() const noexcept { return clock; }
    /** End time of the newest voiced point; far in the past before any. */
    double lastVoicedSeconds() const noexcept { return lastVoiced; }

private:
    std::array<Point, kCapacity> points {};
    int head = 0, count = 0;
    double clock = 0.0, pendingSeconds = 0.0, lastVoiced = -1.0e9;
    std::uint64_t cursor = 0;
    std::array<PitchTrace::Entry, 512> scratch {};
};

/** Scrolling pitch curves on a note grid: the voice as it was sung ("VOICE")
    and as corrected ("CORRECTED"), newest at the right edge, `kWindowSeconds`
    across. The grid shows semitones with note names; it re-centres on the
    voice only when the curve leaves the middle of the view, so the lines do
    not wander with every wobble. Reads a `PitchHistory` it does not own. */
class PitchGraph : public juce::Component
{
public:
    explicit PitchGraph (const PitchHistory& history);

    void paint (juce::Graphics&) override;

    /** Moves the note range to follow the voice; returns true when it moved. */
    bool follow() noexcept;

    /** Lowest semitone (MIDI note) and count shown; for tests. */
    float lowestNote() const noexcept { return centreNote - 0.5f * span(); }
    float span() const noexcept;

    static constexpr double kWindowSeconds = 4.0;

private:
    const PitchHistory& history;
    float centreNote = 60.0f; // C4 until a voice arrives
};
