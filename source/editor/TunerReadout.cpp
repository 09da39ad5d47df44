/*
 * Turns pitch values in cents into note text, meter colours and the drawn tuner box. For the box,
 * drawTunerBox asks segmentColour about one bar at a time, and segmentColour measures that bar's
 * distance from meterPosition. The two text functions stand apart from this path, and nothing is
 * remembered between calls.
 */
#include "TunerReadout.h"

#include "processor/ParamTable.h"

#include <cmath>

namespace tuner
{
juce::String noteName (float cents, float& deviation)
{
    // A meter that is not a number (or absurdly far off) must not reach the int conversion.
    if (! std::isfinite (cents))
        cents = 0.0f;
    cents = juce::jlimit (-1.0e7f, 1.0e7f, cents);
    // Rounds to the nearest semitone with halves going up: 6888 gives 69 and a deviation of -12,
    // while 6950 gives 70 and -50.
    const int n = (int) std::floor (cents / 100.0f + 0.5f);
    deviation = cents - 100.0f * (float) n;
    // C++ remainders keep the sign, so -1 % 12 is -1; adding 12 makes it 11, a valid index.
    const int pitchClass = ((n % 12) + 12) % 12;
    const int octave = n / 12 - 1;
    return juce::String (vqp2::kNoteNames[pitchClass]) + juce::String (octave);
}

juce::String headerText (bool pitchValid, const juce::String& detectedNote, float cents,
                         const juce::String& targetNote)
{
    if (! pitchValid)
        return "--";
    // The clamp comes before the cast because converting an out-of-range float to int is
    // undefined.
    const int whole = std::isfinite (cents) ? (int) std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, cents)) : 0;
    return detectedNote + "   " + juce::String (whole) + " c   ->  " + targetNote;
}

float meterPosition (float cents) noexcept
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also lands on
    // segment 0.
    if (! (cents >= -50.0f))
        return 0.0f;
    // Maps -50..50 cents to 0..24, so 0 cents gives 12 and anything above 50 stays at 24.
    return (juce::jmin (cents, 50.0f) + 50.0f) / 100.0f * 24.0f;
}

juce::uint32 segmentColour (int segment, bool pitchValid, float cents, bool& glow) noexcept
{
    glow = false;
    if (! pitchValid)
        return 0xFF4E1512u;
    const float d = std::abs ((float) segment - meterPosition (cents));
    // A position of 12.5 lights segments 12 and 13 and half-lights 11 and 14; exactly 12 lights
    // 11, 12 and 13.
    if (d <= 1.0f)
    {
        glow = true;
        return 0xFFFF6C60u;
    }
    return d <= 2.0f ? 0xFFA83028u : 0xFF4E1512u;
}

void drawTunerBox (juce::Graphics& g, bool pitchValid, float cents, const juce::String& detectedNote,
                   const juce::String& targetNote, float scale)
{
    // Font heights in design units, raised where the scale would make them illegible.
    const float minHeight = scale > 0.0f ? kMinTextPx / scale : 0.0f;
    // At scale 0.5 the minimum is 16 design units, so an 11.5 label grows to 16; at scale 1 it
    // keeps 11.5.
    const auto small = [minHeight] (float h) { return juce::Font (juce::jmax (h, minHeight)); };
    using juce::Colour;
    using juce::Justification;
    const Colour label (0xFFE8D6D0u);

    g.setColour (Colour (0xFF1A0B0Au));
    g.fillRoundedRectangle (940.0f, 65.0f, 321.0f, 73.0f, 6.0f);

    g.setColour (label);
    g.setFont (small (11.5f));
    g.drawText ("TUNER", juce::Rectangle<int> (954, 70, 60, 14), Justification::centredLeft, true);

    for (int i = 0; i < 25; ++i)
    {
        const float x = 956.0f + (float) i * 258.0f / 24.0f;
        // Bars grow from 13 to 50 units and share a base at y = 118.
        const float h = 13.0f + (float) i * 37.0f / 24.0f;
        bool glow = false;
        const auto colour = segmentColour (i, pitchValid, cents, glow);
        if (glow)
        {
            // Painted before the bar so the halo stays behind it.
            g.setColour (Colour (0x4CFF5A4Eu));
            g.fillRoundedRectangle (x - 5.0f, 118.0f - h - 3.0f, 10.0f, h + 6.0f, 3.0f);
        }
        g.setColour (Colour (colour));
        g.fillRoundedRectangle (x - 2.6f, 118.0f - h, 5.2f, h, 1.6f);
    }

    g.setColour (label);
    g.fillRect (1087.0f, 68.0f, 1.2f, 52.0f);
    g.setFont (small (11.0f));
    g.drawText ("-50", juce::Rectangle<int> (954, 122, 40, 14), Justification::centredLeft, true);
    g.drawText ("0", juce::Rectangle<int> (1068, 122, 40, 14), Justification::centred, true);
    g.drawText ("+50", juce::Rectangle<int> (1180, 122, 40, 14), Justification::centredRight, true);

    g.setColour (Colour (pitchValid ? 0xFFFF6C60u : 0xFF6A2420u));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    const juce::String number = pitchValid ? juce::String ((int) std::nearbyint (cents)) : juce::String ("--");
    g.drawText (number, juce::Rectangle<int> (1219, 86, 40, 26), Justification::centred, true);

    g.setColour (Colour (0xFFD8C2BCu));
    g.setFont (small (10.0f));
    g.drawText ("cents", juce::Rectangle<int> (1219, 114, 40, 12), Justification::centred, true);

    if (pitchValid)
    {
        g.setColour (Colour (0xFFF6E4DEu));
        g.setFont (juce::Font (14.5f, juce::Font::bold));
        g.drawText (detectedNote + "  ->  " + targetNote, juce::Rectangle<int> (1000, 69, 110, 17),
                    Justification::centredLeft, true);
    }
}
} // namespace tuner
