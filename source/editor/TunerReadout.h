#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pitch readouts: note naming on the MIDI cents scale (6900 = A4), the
    one-line text of the header and the tuner box of the artwork view. Pure
    drawing of values the editor's timer copies from the processor's meters. */
namespace tuner
{
/** Nearest note of `cents` as name + octave ("A4", "C#-1"); writes the
    deviation from that note (in [-50, 50)) to `deviation`. */
juce::String noteName (float cents, float& deviation);

/** The header's line: "A4   -12 c   ->  A4" (whole cents, so it does not
    flicker through decimals at the timer's rate), or "--" without a pitch. */
juce::String headerText (bool pitchValid, const juce::String& detectedNote, float cents,
                         const juce::String& targetNote);

/** Position of the cents meter's highlight in segments 0..24. */
float meterPosition (float cents) noexcept;

/** Colour of meter segment `i`; sets `glow` when the segment is one of the lit pair. */
juce::uint32 segmentColour (int segment, bool pitchValid, float cents, bool& glow) noexcept;

/** The tuner box in the artwork's 1380-wide design coordinates, drawn at
    `scale` pixels per design unit: its small labels never go below
    `kMinTextPx` on screen. */
void drawTunerBox (juce::Graphics&, bool pitchValid, float cents, const juce::String& detectedNote,
                   const juce::String& targetNote, float scale = 1.0f);

/** Smallest text height in pixels the readouts draw. */
inline constexpr float kMinTextPx = 8.0f;

/** Tuner box area to repaint, in design coordinates. */
inline constexpr int kRepaintX = 934, kRepaintY = 58, kRepaintW = 336, kRepaintH = 86;
} // namespace tuner
