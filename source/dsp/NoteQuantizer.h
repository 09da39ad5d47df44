#pragma once

#include <vector>

namespace vq
{
/** Brings x into [0, 1200) cents; values a hair below 1200 count as 0 so that a
    class never sits at both ends of the octave. */
double wrap1200 (double x) noexcept;

/** The set of allowed pitch classes and the rule that snaps a pitch to it.

    `pitchClasses` is always strictly ascending, within [0, 1200), with
    neighbours at least 1e-6 cents apart, and never empty after a build. It is
    rebuilt in place: after the first build its capacity (12) is reused, so a
    rebuild on the audio thread does not allocate. */
class NoteQuantizer
{
public:
    /** Rebuilds the set. `key` 0 = C ... 11 = B (wrapped), `scale` indexes
        scaleTable() (out of range: chromatic); `noteOn` and `cents` hold 12
        entries indexed by absolute pitch class (C = 0). The switches matter only
        for the custom note map; the trims apply to every scale. */
    void build (int key, int scale, const bool* noteOn, const float* cents) noexcept;

    /** Nearest allowed note to `cents` (MIDI scale: A4 = 6900), in any octave.
        Ties go to the lower class inside the octave and to the class above
        across the top of the octave. */
    double snap (double cents) const noexcept;

    std::vector<double> pitchClasses;
};

/** Note stickiness: keeps `currentNote` unless `target` is closer to the
    detected pitch by more than `stickinessCents`. Updates the note memory and
    returns the note to aim at. */
double applyStickiness (
    double detectedCents, double target, double stickinessCents, bool& hasNote, double& currentNote) noexcept;
} // namespace vq
