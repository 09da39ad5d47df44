#pragma once

#include "OfflineRenderer.h"

#include <juce_graphics/juce_graphics.h>

/** The picture of a take a singer can read: detected pitch and corrected pitch
    over time on a piano-roll note grid with note names, drawn only where the
    voice was voiced. The vertical range follows the voiced notes (at least an
    octave, at most four). */
namespace render
{
struct PlotLabels
{
    std::string title;      // e.g. the input file name
    std::string subtitle;   // e.g. key, scale and retune speed
    double durationSeconds = 0.0;
};

juce::Image drawPitchPlot (const std::vector<PitchFrame>& frames, const PlotLabels& labels, int width, int height);

/** Draws the plot and writes it as PNG, atomically. */
Status writePitchPlot (const std::vector<PitchFrame>& frames, const PlotLabels& labels, int width, int height,
                       const juce::File& target);

/** What the plot says across an empty grid: nothing when some voice was
    detected, else whether the detector ran at all (with tuning off it does not). */
std::string plotNotice (const std::vector<PitchFrame>& frames);

/** One mark of the time axis. */
struct TimeTick
{
    double seconds;
    std::string label;   // "0.25 s"
};

/** The time axis of a plot `width` pixels wide: steps of 1, 2 or 5 times a
    power of ten, about one per 140 pixels, labelled with as many decimals as
    the step needs. */
std::vector<TimeTick> timeTicks (double durationSeconds, int width);

/** "A3" for 5700 cents, "C4" for 6000: nearest note with octave, sharps only. */
std::string noteNameWithOctave (int midiNote);
} // namespace render
