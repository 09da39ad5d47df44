#pragma once

#include <string>
#include <vector>

/** Finds the key and scale of a sung take from its detected pitch.

    Every held stretch of voice adds its duration to the pitch class it sits
    on (glides between notes count for nothing), so long notes weigh more than
    passing ones. The 24 major and natural minor keys are scored against the
    Krumhansl-Kessler key profiles, which tell a minor key from its relative
    major by the weight of tonic and fifth. Another of the scale list's scales
    (harmonic minor, blues, a maqam with its quarter tones ...) is named only
    when a clear share of the voice lies outside the best major or minor scale
    and that scale holds at least three quarters of it. The confidence falls
    as the voice strays off the named scale. A singer who is off pitch by the
    same amount on every note is heard relative to their own tuning. */
namespace render
{
struct KeyEstimate
{
    bool found = false;
    int key = 0;            // 0 = C ... 11 = B, as the "key" parameter
    int scale = 1;          // index into vq::scaleTable(), as the "scale" parameter
    double confidence = 0.0;   // 0..1: the winner's share among the keys, by the profiles or the notes held; less for few notes or a voice off the scale
    double heldSeconds = 0.0;  // voice that took part in the decision
};

/** `cents` holds one detected pitch per frame of `frameSeconds` on the MIDI
    cent scale (6900 = A4), NaN where the voice was not voiced. */
KeyEstimate estimateKey (const std::vector<double>& cents, double frameSeconds);

/** "key: A Minor (Natural) (confidence 0.83)", or a line saying none was found. */
std::string keyLine (const KeyEstimate& estimate);
} // namespace render
