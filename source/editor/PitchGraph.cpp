/*
 * Collects pitch entries into a ring of timed points and draws them as two scrolling curves over a
 * semitone grid. PitchHistory::pull() feeds add(), which advances a clock by each block's
 * duration; that clock, not wall time, is the time axis, so the curves stand still when no blocks
 * arrive. PitchGraph::follow() picks the note range from those points and paint() draws with
 * whatever range was last picked. Neither pull() nor follow() requests a repaint, so the caller
 * has to act on what they return.
 */
#include "PitchGraph.h"

#include "Palette.h"
#include "TunerReadout.h"

#include <cmath>

//==============================================================================
bool PitchHistory::pull (const PitchTrace& trace) noexcept
{
    // One call takes at most 512 entries, the size of scratch, which is a member so that no call
    // has to allocate.
    const int n = trace.read (cursor, scratch.data(), (int) scratch.size());
    for (int i = 0; i < n; ++i)
        add (scratch[(size_t) i]);
    return n > 0;
}

void PitchHistory::add (const PitchTrace::Entry& e) noexcept
{
    // A NaN, infinite, zero or negative duration counts as no time. Otherwise one NaN would stay
    // in the clock for good, and a negative value would break the newest-to-oldest time order that
    // curve() and follow() rely on to stop early.
    const double seconds = std::isfinite (e.seconds) && e.seconds > 0.0f ? (double) e.seconds : 0.0;
    clock += seconds;
    // If either pitch is not finite the point is stored as voiceless, and both readers skip
    // voiceless points before they look at the cents. lastVoiced is set before any merging, so a
    // voiced block counts even if a later block turns its point voiceless.
    const bool finite = std::isfinite (e.detectedCents) && std::isfinite (e.outputCents);
    if (e.voiced && finite)
        lastVoiced = clock;

    // A point still shorter than the minimum takes the newer values.
    if (count > 0 && pendingSeconds < kMinPointSeconds)
    {
        // head is the next slot to write, so the newest point sits one behind it. The mask wraps
        // the index (0 - 1 becomes 2047), which works because kCapacity is a power of two.
        auto& last = points[(size_t) ((head - 1) & (kCapacity - 1))];
        last.endSeconds = clock;
        last.detectedCents = e.detectedCents;
        last.outputCents = e.outputCents;
        last.voiced = e.voiced && finite;
        // With 1.5 ms blocks the sum goes 1.5, 3.0, 4.5 ms, and the fourth block opens a new
        // point. Finished points thus span at least 4 ms, and 2048 of them cover about 8 s, twice
        // the window drawn.
        pendingSeconds += seconds;
        return;
    }

    auto& p = points[(size_t) (head & (kCapacity - 1))];
    p.endSeconds = clock;
    p.detectedCents = e.detectedCents;
    p.outputCents = e.outputCents;
    p.voiced = e.voiced && finite;
    head = (head + 1) & (kCapacity - 1);
    // Once the ring is full the count stays at kCapacity and each new point replaces the oldest.
    count = juce::jmin (count + 1, kCapacity);
    pendingSeconds = seconds;
}

//==============================================================================
namespace
{
constexpr juce::uint32 kScreen = 0xFF110505u;
constexpr juce::uint32 kFrame = 0xFF3C1612u;
constexpr juce::uint32 kLine = 0xFF2C110Fu;
constexpr juce::uint32 kLineC = 0xFF4E1D19u;
constexpr juce::uint32 kSecondLine = 0xFF1E0B09u;
constexpr juce::uint32 kNoteText = 0xFF9A7670u;
constexpr juce::uint32 kVoice = 0xFFC49A94u;
constexpr juce::uint32 kCorrected = 0xFFFF7466u;
constexpr float kMinTextPx = 9.0f;
constexpr float kMaxTextPx = 11.0f;
constexpr float kPixelsPerPoint = 2.0f;

/** Builds one curve from the newest point back to the left edge; voiceless
    stretches break it. Points closer than `kPixelsPerPoint` to the last one
    taken are skipped: the stroke's cost grows with the points, and a voice
    does not change pitch visibly within two pixels of the time axis. */
juce::Path curve (const PitchHistory& h, juce::Rectangle<float> plot, float lowNote, float span, bool corrected)
{
    juce::Path path;
    const double now = h.now();
    bool inSegment = false;
    float lastX = 0.0f;
    for (int i = 0; i < h.size(); ++i)
    {
        const auto& p = h.fromNewest (i);
        // The newest point ends at now() and lands on the right edge; one that is 1 s old lies a
        // quarter of the width to its left. The subtraction stays in double so that a long-running
        // clock does not cost precision.
        const float x = plot.getRight() - (float) ((now - p.endSeconds) / PitchGraph::kWindowSeconds) * plot.getWidth();
        if (! p.voiced)
        {
            inSegment = false;
            if (x < plot.getX())
                break;
            continue;
        }
        const float note = 0.01f * (corrected ? p.outputCents : p.detectedCents);
        const float y = plot.getBottom() - (note - lowNote) / span * plot.getHeight();
        // A pitch outside the range is held 4 px beyond the plot. That is more than half the
        // widest stroke (4.5 / 2 = 2.25 px), so paint()'s clip hides it completely.
        const float yc = juce::jlimit (plot.getY() - 4.0f, plot.getBottom() + 4.0f, y);
        if (! inSegment)
        {
            path.startNewSubPath (x, yc);
            inSegment = true;
            lastX = x;
        }
        else if (lastX - x >= kPixelsPerPoint || x < plot.getX())
        {
            // The first point past the left edge is taken even when it is within two pixels, so
            // the line reaches the edge before the loop ends.
            path.lineTo (x, yc);
            lastX = x;
        }
        if (x < plot.getX())
            break;
    }
    return path;
}
} // namespace

PitchGraph::PitchGraph (const PitchHistory& h) : history (h)
{
    setInterceptsMouseClicks (false, false);
    // Opaque promises that paint() covers the whole area, which is why its fillAll comes before
    // the early return.
    setOpaque (true);
}

// Uses the full component height, not the plot's: 130 px gives 10 semitones, 60 px gives 5 and 200
// px gives 12. lowestNote() depends on this, so a resize widens or narrows the range around the
// same centre.
float PitchGraph::span() const noexcept
{
    // About 13 px per semitone, at least five and at most an octave shown.
    return (float) juce::jlimit (5, 12, juce::roundToInt ((float) getHeight() / 13.0f));
}

bool PitchGraph::follow() noexcept
{
    // The range of the voice over the window decides; with no voice the grid stays.
    const double now = history.now();
    float lowest = 1.0e9f, highest = -1.0e9f, newest = 0.0f;
    bool any = false;
    for (int i = 0; i < history.size(); ++i)
    {
        const auto& p = history.fromNewest (i);
        if (now - p.endSeconds > kWindowSeconds)
            break;
        if (! p.voiced)
            continue;
        const float note = 0.01f * p.detectedCents;
        // The scan runs from newest to oldest, so the first voiced point met is the newest note.
        if (! any)
            newest = note;
        any = true;
        lowest = juce::jmin (lowest, note);
        highest = juce::jmax (highest, note);
    }
    if (! any)
        return false;

    const float s = span();
    const float margin = juce::jmin (1.0f, 0.2f * s);
    // The margin comes to one semitone for all spans from 5 to 12. With centre 60 and span 10 the
    // view is 55 to 65 and stays put while the voice keeps within 56 to 64. A voice covering 58 to
    // 65 leaves that zone but fits in 8 semitones, so the centre becomes round(61.5) = 62.
    if (lowest >= lowestNote() + margin && highest <= lowestNote() + s - margin)
        return false;

    // Centre the whole stretch when it fits, else follow the newest note.
    const float target = std::round (highest - lowest <= s - 2.0f * margin ? 0.5f * (lowest + highest) : newest);
    // A voice ranging too widely to fit fails the test above on each call; this stops it from
    // reporting a move while the newest note still rounds to the same centre.
    if (target == centreNote)
        return false;
    centreNote = target;
    return true;
}

void PitchGraph::paint (juce::Graphics& g)
{
    using juce::Colour;
    const auto area = getLocalBounds().toFloat();
    g.fillAll (Colour (kScreen));

    const float text = juce::jlimit (kMinTextPx, kMaxTextPx, 0.11f * area.getHeight());
    const float noteColumn = 2.4f * text;
    auto plot = area.reduced (3.0f);
    // The legend is cut off before the note column, so it spans the full width and the plot begins
    // below it.
    const auto legend = plot.removeFromTop (text + 2.0f);
    plot.removeFromLeft (noteColumn);
    if (plot.getWidth() <= 1.0f || plot.getHeight() <= 1.0f)
        return;

    const float s = span();
    const float low = lowestNote();

    // One vertical line per second of history.
    g.setColour (Colour (kSecondLine));
    for (int sec = 1; sec < (int) kWindowSeconds; ++sec)
        g.fillRect (plot.getRight() - (float) sec / (float) kWindowSeconds * plot.getWidth(), plot.getY(), 1.0f,
                    plot.getHeight());

    // Semitone lines; names on every line that has room, C always.
    const float rowPx = plot.getHeight() / s;
    g.setFont (juce::Font (text));
    // An odd span puts the lower edge between notes: centre 60 and span 5 give 57.5 to 62.5, so
    // lines run from 58 to 62.
    for (int n = (int) std::ceil (low); (float) n <= low + s; ++n)
    {
        const float y = plot.getBottom() - ((float) n - low) / s * plot.getHeight();
        const bool isC = ((n % 12) + 12) % 12 == 0;
        g.setColour (Colour (isC ? kLineC : kLine));
        g.fillRect (plot.getX(), std::floor (y), plot.getWidth(), 1.0f);
        // Not into the legend, not past the bottom.
        const bool room = y - 0.5f * text >= plot.getY() - 1.0f && y + 0.5f * text <= plot.getBottom() + 1.0f;
        // At a height of 130 px the text is 11 px and a row 11.1 px. A name needs 12 px, so not
        // every line gets one, but two rows give 22.2 px and the even notes are named.
        if (room && (isC || rowPx >= text + 1.0f || (n % 2 == 0 && 2.0f * rowPx >= text + 1.0f)))
        {
            float unused = 0.0f;
            g.setColour (Colour (kNoteText));
            g.drawText (tuner::noteName ((float) n * 100.0f, unused),
                        juce::Rectangle<float> (area.getX() + 2.0f, y - 0.5f * text - 1.0f, noteColumn - 3.0f, text + 2.0f),
                        juce::Justification::centredRight, false);
        }
    }

    g.setColour (Colour (kVoice));
    g.drawText ("VOICE", legend.withTrimmedLeft (noteColumn), juce::Justification::centredLeft, true);
    g.setColour (Colour (kCorrected));
    g.drawText ("CORRECTED", legend, juce::Justification::centredRight, true);

    {
        // The clip ends with this block, so the frame drawn afterwards is not cut off at the plot.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plot.toNearestInt());
        const auto voice = curve (history, plot, low, s, false);
        g.setColour (Colour (kVoice).withAlpha (0.8f));
        g.strokePath (voice, juce::PathStrokeType (1.2f));

        const auto corrected = curve (history, plot, low, s, true);
        // The same path is stroked twice, first wide and faint, then narrow and solid on top,
        // which gives the corrected line a glow.
        g.setColour (Colour (ui::withAlpha (kCorrected, 0x40)));
        g.strokePath (corrected, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (Colour (kCorrected));
        g.strokePath (corrected, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (Colour (kFrame));
    g.drawRect (getLocalBounds(), 1);
}
