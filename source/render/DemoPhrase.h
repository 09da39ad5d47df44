#pragma once

#include <vector>

/** The project's own demo take: a synthetic sung phrase, generated on demand
    so no recording has to ship.

    A harmonic voice (a band-limited glottal pulse train through four formant
    resonators, vowels changing per note) sings eight notes in A natural minor
    in two breaths, with legato glides, vibrato on the long notes and six notes
    deliberately 20 to 45 cents off their pitch. The output depends only on the
    sample rate: the same rate always gives the same samples. */
namespace render
{
struct DemoNote
{
    int midiNote;          // 57 = A3
    float centsOff;        // how far the singer misses the note
    double startSeconds;
    double lengthSeconds;
    bool vibrato;
};

/** The notes of the phrase in time order. */
const std::vector<DemoNote>& demoNotes();

/** Key and scale the phrase is written in, as list entries of `key` and `scale`. */
inline constexpr const char* kDemoKeyName = "A";
inline constexpr const char* kDemoScaleName = "Minor (Natural)";

/** Length of the phrase, silence at both ends included. */
double demoLengthSeconds();

/** The phrase as mono samples at `sampleRate`, peaking at -6 dBFS. */
std::vector<float> makeDemoPhrase (double sampleRate);
} // namespace render
