#pragma once

#include "Biquad.h"

namespace vq
{
/** Seven-band vocal equalizer: low cut, low shelf, three bells, high shelf, high cut.

    The sections are redesigned from the band settings whenever `dirty` is set
    (the frame sets it every block), each only if its own settings changed;
    section states survive a redesign. A band
    at exactly 0 dB (or a cut at its end stop) is skipped and its state frozen,
    so neutral settings pass the signal bit for bit. Both channels share one
    design. While disabled nothing at all changes, neither audio nor state. */
class Equalizer
{
public:
    enum Section
    {
        kLowCut = 0,
        kLowShelf,
        kBell1,
        kBell2,
        kBell3,
        kHighShelf,
        kHighCut,
        kNumSections
    };

    /** Stores the rate, zeroes every section state and requests a redesign. */
    void prepare (double newSampleRate);

    /** Copies rows eqOn..lpFreq of the working parameters and marks the design dirty. */
    void setParams (const float* params) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    bool enabled = true;
    float lowCutHz = 80.0f;
    float lowShelfHz = 150.0f, lowShelfDb = 0.0f;
    float bellHz[3] { 300.0f, 1500.0f, 4000.0f };
    float bellDb[3] { 0.0f, 0.0f, 0.0f };
    float bellQ[3] { 1.2f, 1.0f, 1.0f };
    float highShelfHz = 10000.0f, highShelfDb = 0.0f;
    float highCutHz = 20000.0f;

    bool dirty = true;
    bool lowCutActive = true, highCutActive = false;
    Biquad sections[2][kNumSections];

private:
    void redesign() noexcept;
    /** True (and remembers them) when section `s` was last designed from other settings. */
    bool settingsChanged (int s, float a, float b = 0.0f, float c = 0.0f) noexcept;

    // The settings each section was last designed from; a redesign from the
    // same settings would give the same coefficients, so it is skipped.
    float designedFrom[kNumSections][3] {};
    bool designValid[kNumSections] {};
    double designedRate = 0.0;
};
} // namespace vq
