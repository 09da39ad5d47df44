/*
 * Turns a key and scale, or a custom note map, into a sorted list of pitch classes, snaps pitches
 * to it and holds the last note against small wavers. Build must come before snap, which on an
 * empty list returns the octave's start. The caller owns the note memory and clears hasNote after
 * a rebuild, as the held note may have left the list.
 */
#include "NoteQuantizer.h"

#include "ScaleTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
double wrap1200 (double x) noexcept
{
    double y = std::fmod (x, 1200.0);
    if (y < 0.0)
        y += 1200.0;
    // Adding 1200 to a tiny negative such as -1e-14 rounds to exactly 1200, outside the range.
    if (y >= 1199.999999999)
        y = 0.0;
    return y;
}

void NoteQuantizer::build (int key, int scale, const bool* noteOn, const float* cents) noexcept
{
    pitchClasses.reserve (12); // no-op after the first build
    pitchClasses.clear ();

    const int keyIndex = ((key % 12) + 12) % 12;
    const int scaleIndex = (scale >= 0 && scale < kNumScales) ? scale : 0;

    if (scaleIndex == kCustomScale)
    {
        // The switches name absolute notes, so the key does not apply.
        for (int i = 0; i < 12; ++i)
            if (noteOn[i])
                pitchClasses.push_back (wrap1200 (100.0 * i + cents[i]));
    }
    else
    {
        const auto& row = scaleTable ()[static_cast<size_t> (scaleIndex)];
        for (int d = 0; d < row.count; ++d)
        {
            // For example, 250 takes trim 3, while 1150 rounds to 12 and wraps to trim 0.
            const double base = wrap1200 (row.degrees[d] + 100.0 * keyIndex);
            // The trim belongs to the nearest equal-tempered class; a quarter
            // tone belongs to the class above.
            const int j = static_cast<int> (std::floor (base / 100.0 + 0.5)) % 12;
            pitchClasses.push_back (wrap1200 (base + cents[j]));
        }
    }

    // A custom map with every switch off allows all twelve trimmed semitones.
    if (pitchClasses.empty ())
        for (int i = 0; i < 12; ++i)
            pitchClasses.push_back (wrap1200 (100.0 * i + cents[i]));

    std::sort (pitchClasses.begin (), pitchClasses.end ());

    // Classes that trims pushed onto each other collapse onto the first one.
    size_t kept = 0;
    for (size_t i = 0; i < pitchClasses.size (); ++i)
        if (kept == 0 || pitchClasses[i] - pitchClasses[kept - 1] >= 1e-6)
            pitchClasses[kept++] = pitchClasses[i];
    pitchClasses.resize (kept);
}

double NoteQuantizer::snap (double cents) const noexcept
{
    const double base = std::floor (cents / 1200.0) * 1200.0;
    const double r = cents - base;
    double best = 1e18;
    double chosen = 0.0;
    for (const double a : pitchClasses)
    {
        // The octave copies let 7000 with classes {0, 700} reach 7200, 200 cents away, rather than
        // 6700.
        for (const double c : { a - 1200.0, a, a + 1200.0 })
        {
            const double dist = std::abs (r - c);
            if (dist < best)
            {
                best = dist;
                chosen = c;
            }
        }
    }
    return base + chosen;
}

double applyStickiness (
    double detectedCents, double target, double stickinessCents, bool& hasNote, double& currentNote) noexcept
{
    // With stickiness 10, held 6900 and target 7000, 6955 still holds (45 + 10 >= 55) and 6956
    // switches.
    if (hasNote && stickinessCents > 0.0 && target != currentNote
        && std::abs (detectedCents - target) + stickinessCents >= std::abs (detectedCents - currentNote))
        target = currentNote;
    currentNote = target;
    hasNote = true;
    return target;
}
} // namespace vq
