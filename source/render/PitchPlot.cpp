/*
 * Turns a list of pitch frames into a piano-roll image and saves it as PNG. The vertical range is
 * taken from the voiced frames first, because the row height, the label density and the
 * cents-to-pixel mapping all derive from it. Drawing then runs from back to front: note rows, time
 * ticks, the two curves, titles and legend, and finally a notice when no frame is voiced. Pitches
 * are in cents with 100 per MIDI note, so dividing by 100 gives the row.
 */
#include "PitchPlot.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace render
{
namespace
{
// The plug-in's palette, so a plot looks like it came from the same place.
const juce::Colour kBackground (0xFF050202);
const juce::Colour kPlotArea (0xFF150808);
const juce::Colour kSharpRow (0xFF0D0505);
const juce::Colour kGridLine (0xFF3A2020);
const juce::Colour kOctaveLine (0xFF7A3A32);
const juce::Colour kText (0xFFF2DCD6);
const juce::Colour kDimText (0xFFA58078);
const juce::Colour kDetected (0xFFA58078);
const juce::Colour kCorrected (0xFFFF5A4E);

bool isSharp (int midiNote)
{
    // The second modulo keeps the result in 0 to 11 for negative notes, which a widened range
    // around very low pitches can reach: -1 % 12 is -1 in C++, and this makes it 11.
    const int pc = ((midiNote % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

/** A tick spacing of 1, 2 or 5 times a power of ten giving about `wanted` ticks. */
double niceStep (double span, int wanted)
{
    // `span` must be above zero, or the logarithm below has no finite value; timeTicks ensures
    // that.
    const double raw = span / std::max (1, wanted);
    const double power = std::pow (10.0, std::floor (std::log10 (raw)));
    // Takes the first candidate not below the raw spacing, so rounding goes up and the ticks get
    // sparser, not denser. For 7 s and 8 wanted, raw is 0.875 and power 0.1; 0.1, 0.2 and 0.5 are
    // too small, so the step is 1 s.
    for (const double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

/** Lowest and highest MIDI note shown, from the voiced frames. */
void noteRange (const std::vector<PitchFrame>& frames, int& lowNote, int& highNote)
{
    std::vector<float> pitches;
    // Both curves count towards the range, so a strong correction stays in view too. Each value is
    // tested by itself: a frame with one unusable value still contributes the other.
    for (const auto& f : frames)
        if (f.voiced)
            for (const float c : { f.detectedCents, f.outputCents })
                if (std::isfinite (c) && c > 0.0f && c < 13000.0f)
                    pitches.push_back (c);

    if (pitches.empty())
    {
        lowNote = 57;   // an octave around A3 when there is nothing to show
        highNote = 69;
        return;
    }

    // The 2nd and 98th percentiles keep a stray octave error from squashing the grid.
    std::sort (pitches.begin(), pitches.end());
    // The index is truncated, so it stays within the list for q up to 1. With 100 pitches, 0.02
    // picks index 1 and 0.98 picks index 97.
    const auto at = [&] (double q) { return pitches[static_cast<size_t> (q * static_cast<double> (pitches.size() - 1))]; };
    // Rounding outwards plus one extra note leaves a margin around the voice.
    lowNote = static_cast<int> (std::floor (at (0.02) / 100.0f)) - 1;
    highNote = static_cast<int> (std::ceil (at (0.98) / 100.0f)) + 1;

    if (highNote - lowNote < 12)
    {
        // An odd remainder goes to the top. A steady 5700 cents gives 56 to 58, so grow is 10 and
        // the range becomes 51 to 63.
        const int grow = 12 - (highNote - lowNote);
        lowNote -= grow / 2;
        highNote += grow - grow / 2;
    }
    if (highNote - lowNote > 48)
    {
        // Centres on the median, so the capped range stays where the voice is and the extremes
        // fall outside the grid.
        const int middle = static_cast<int> (std::lround (at (0.5) / 100.0f));
        lowNote = middle - 24;
        highNote = middle + 24;
    }
}
} // namespace

std::string plotNotice (const std::vector<PitchFrame>& frames)
{
    if (std::any_of (frames.begin(), frames.end(), [] (const PitchFrame& f) { return f.voiced; }))
        return {};
    // This also holds for an empty list, so a plot without frames carries this message.
    if (std::none_of (frames.begin(), frames.end(), [] (const PitchFrame& f) { return f.tuningOn; }))
        return "tuning off: the pitch detector did not run";
    return "no voiced pitch detected";
}

std::vector<TimeTick> timeTicks (double durationSeconds, int width)
{
    // The floor keeps niceStep's logarithm finite for a zero or negative duration.
    const double duration = std::max (durationSeconds, 1e-3);
    const double step = niceStep (duration, std::max (2, width / 140));
    // As many decimals as the step needs: 0.05 s steps read 0.05, 0.10, 0.15.
    const int decimals = std::max (0, static_cast<int> (std::ceil (-std::log10 (step) - 1e-9)));
    std::vector<TimeTick> ticks;
    // Multiplying by k avoids the drift of repeated addition, and the tolerance keeps a tick that
    // falls exactly on the end despite rounding.
    for (int k = 0; k * step <= duration + 1e-9; ++k)
    {
        char label[32];
        std::snprintf (label, sizeof (label), "%.*f s", decimals, k * step);
        ticks.push_back ({ k * step, label });
    }
    return ticks;
}

std::string noteNameWithOctave (int midiNote)
{
    const int pc = ((midiNote % 12) + 12) % 12;
    // Subtracting the pitch class first makes the division exact, also below zero. Note 69 has
    // class 9, so 60 / 12 - 1 gives octave 4.
    const int octave = (midiNote - pc) / 12 - 1;
    return std::string (vqp2::kNoteNames[pc]) + std::to_string (octave);
}

juce::Image drawPitchPlot (const std::vector<PitchFrame>& frames, const PlotLabels& labels, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);

    // Margins, fonts and line widths are sized for a height of 600 pixels and grow with it; the
    // clamp keeps text legible on small images and bounded on tall ones.
    const float scale = std::clamp (static_cast<float> (height) / 600.0f, 0.6f, 3.0f);
    const auto area = juce::Rectangle<float> (static_cast<float> (width), static_cast<float> (height))
                          .withTrimmedLeft (64.0f * scale)
                          .withTrimmedRight (18.0f * scale)
                          .withTrimmedTop (56.0f * scale)
                          .withTrimmedBottom (40.0f * scale);

    int lowNote = 0, highNote = 0;
    noteRange (frames, lowNote, highNote);

    // Without a given duration the last frame's time sets the axis; the floor below keeps xOf from
    // dividing by zero.
    double duration = labels.durationSeconds;
    if (duration <= 0.0 && ! frames.empty())
        duration = frames.back().timeSeconds;
    duration = std::max (duration, 1e-3);

    const auto xOf = [&] (double seconds)
    { return area.getX() + static_cast<float> (seconds / duration) * area.getWidth(); };
    // Each note owns a row reaching 50 cents either side of it, hence the half note below lowNote
    // and the extra row in the divisor. For notes 57 to 69 the grid spans 5650 to 6950 cents, and
    // 6300 lands in the middle.
    const auto yOf = [&] (double cents)
    {
        return area.getBottom()
             - static_cast<float> ((cents - (lowNote - 0.5) * 100.0) / ((highNote - lowNote + 1) * 100.0))
                   * area.getHeight();
    };
    const float rowHeight = area.getHeight() / static_cast<float> (highNote - lowNote + 1);

    // Piano-roll rows: black keys darker, a line between rows, a bright line under each C.
    g.setColour (kPlotArea);
    g.fillRect (area);
    const juce::Font labelFont (juce::jmax (9.0f, juce::jmin (14.0f * scale, rowHeight * 0.9f)));
    g.setFont (labelFont);
    for (int note = lowNote; note <= highNote; ++note)
    {
        const float top = yOf (note * 100.0 + 50.0);
        if (isSharp (note))
        {
            g.setColour (kSharpRow);
            g.fillRect (area.getX(), top, area.getWidth(), rowHeight);
        }
        const bool octave = ((note % 12) + 12) % 12 == 0;
        g.setColour (octave ? kOctaveLine : kGridLine);
        g.drawHorizontalLine (juce::roundToInt (yOf (note * 100.0 - 50.0)), area.getX(), area.getRight());

        // Labels thin out as rows shrink: every note from 10 pixels, naturals from 5, and below
        // that just the Cs, so names don't pile up.
        const bool labelled = rowHeight >= 10.0f || (rowHeight >= 5.0f && ! isSharp (note)) || octave;
        if (labelled)
        {
            g.setColour (isSharp (note) ? kDimText : kText);
            g.drawText (noteNameWithOctave (note), juce::Rectangle<float> (0.0f, top, area.getX() - 8.0f * scale, rowHeight),
                        juce::Justification::centredRight, false);
        }
    }

    // Time axis.
    g.setFont (juce::Font (13.0f * scale));
    for (const auto& tick : timeTicks (duration, width))
    {
        const float x = xOf (tick.seconds);
        g.setColour (kGridLine);
        g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());
        g.setColour (kDimText);
        g.drawText (tick.label,
                    juce::Rectangle<float> (x - 40.0f * scale, area.getBottom() + 4.0f * scale, 80.0f * scale, 20.0f * scale),
                    juce::Justification::centredTop, false);
    }

    // Pitch curves, broken wherever the voice is unvoiced or frames are missing.
    const double frameStep = frames.size() > 1 ? frames[1].timeSeconds - frames[0].timeSeconds : 0.0;
    const auto curve = [&] (bool corrected)
    {
        juce::Path path;
        bool drawing = false;
        double lastTime = 0.0;
        for (const auto& f : frames)
        {
            const double cents = corrected ? f.outputCents : f.detectedCents;
            const bool usable = f.voiced && std::isfinite (cents);
            // A gap of more than one and a half frame steps ends the line. The step comes from the
            // first two frames, so even spacing is assumed: at 10 ms, one missing frame leaves 20
            // ms and breaks the curve.
            if (! usable || (drawing && f.timeSeconds - lastTime > 1.5 * frameStep + 1e-9))
                drawing = false;
            if (! usable)
                continue;
            const juce::Point<float> p (xOf (f.timeSeconds), yOf (cents));
            if (drawing)
                path.lineTo (p);
            else
                path.startNewSubPath (p);
            drawing = true;
            // Advances on usable frames alone, so gaps are measured from the last point drawn.
            lastTime = f.timeSeconds;
        }
        return path;
    };

    g.saveState();
    // Pitches outside the percentile range or the four-octave cap would otherwise run across the
    // labels and title. The clip is undone before the text is drawn, since that lies outside the
    // grid.
    g.reduceClipRegion (area.toNearestInt());
    g.setColour (kDetected);
    g.strokePath (curve (false), juce::PathStrokeType (1.6f * scale, juce::PathStrokeType::curved));
    // Stroked second, so the corrected curve stays visible where both coincide.
    g.setColour (kCorrected);
    g.strokePath (curve (true), juce::PathStrokeType (2.6f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.restoreState();

    // Title, subtitle and legend.
    g.setColour (kText);
    g.setFont (juce::Font (20.0f * scale, juce::Font::bold));
    g.drawText (labels.title, juce::Rectangle<float> (area.getX(), 6.0f * scale, area.getWidth() * 0.6f, 24.0f * scale),
                juce::Justification::centredLeft, true);
    g.setColour (kDimText);
    g.setFont (juce::Font (14.0f * scale));
    g.drawText (labels.subtitle, juce::Rectangle<float> (area.getX(), 30.0f * scale, area.getWidth() * 0.6f, 20.0f * scale),
                juce::Justification::centredLeft, true);

    // Lays out one entry leftwards from `right` and returns the right edge for the next. At scale
    // 1 and right 1000, the text starts at 870, the swatch covers 836 to 864, and the next entry
    // ends at 826.
    const auto legendItem = [&] (float right, juce::Colour colour, float thickness, const juce::String& text)
    {
        const float y = 22.0f * scale;
        const float textWidth = 130.0f * scale;
        g.setColour (colour);
        g.fillRect (right - textWidth - 34.0f * scale, y - thickness * 0.5f, 28.0f * scale, thickness);
        g.setColour (kText);
        g.drawText (text, juce::Rectangle<float> (right - textWidth, y - 10.0f * scale, textWidth, 20.0f * scale),
                    juce::Justification::centredLeft, false);
        return right - textWidth - 44.0f * scale;
    };
    float right = area.getRight();
    right = legendItem (right, kCorrected, 3.0f * scale, "corrected pitch");
    legendItem (right, kDetected, 2.0f * scale, "detected pitch");

    if (const auto notice = plotNotice (frames); ! notice.empty())
    {
        g.setColour (kDimText);
        g.setFont (juce::Font (18.0f * scale));
        g.drawText (notice, area, juce::Justification::centred, false);
    }
    return image;
}

Status writePitchPlot (const std::vector<PitchFrame>& frames, const PlotLabels& labels, int width, int height,
                       const juce::File& target)
{
    // The image is complete in memory before the target is touched; the callback below just
    // encodes it and passes on whether that worked.
    const auto image = drawPitchPlot (frames, labels, width, height);
    return writeAtomically (target, [&] (juce::OutputStream& out)
    {
        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    });
}
} // namespace render
