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

/** "A3" for 5700 cents, "C4" for 6000: nearest note with octave, sharps only. */
std::string noteNameWithOctave (int midiNote);
} // namespace render
