#pragma once

#include "NoteQuantizer.h"
#include "PitchDetector.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vq
{
/** The pitch path: detector, note quantizer, correction smoothing and a PSOLA
    shifter.

    Takes the mid signal one sample at a time and returns, for each sample, the
    corrected mid of the sample latency() samples earlier. Grains are Hann
    windows cut around pitch marks of the input and laid down at the corrected
    period, normalised by the window sum; for the small shifts of tuning their
    content is resampled to the corrected period (kResampledCents), so that
    overlapping grains agree at every harmonic. Where the history reads
    unvoiced the output fades within about 2 ms to the plain delayed input.
    The first latency() outputs after a reset are 0. Only prepare() allocates. */
class PitchCorrector
{
public:
    void prepare (double sampleRate);
    int latency () const noexcept { return pitchLatency; }

    /** Copies the pitch settings from the engine's working parameters; rebuilds
        the quantizer when key, scale, a note switch or a trim changed. */
    void setParams (const float* params) noexcept;

    /** Clears all signal state (rising edge of "Tune On"); settings stay. */
    void reset () noexcept;

    float processSample (float mid) noexcept;

    /** The pitch around input time t, read from the detector's history. */
    PitchReading pitchAt (std::int64_t t) const noexcept { return detector.pitchAt (t); }

    /** Rebuilds the quantizer from key, scale, noteOn and noteCents and clears
        the note memory. */
    void rebuildQuantizer () noexcept;

    // Settings (the detector's range, sensitivity and gate live in `detector`).
    double amount = 1.0; // 0..1, scales the whole correction
    double retuneMs = 15.0;
    double humanize = 0.0; // 0..1
    double stickinessCents = 10.0;
    double transposeSemis = 0.0;
    double fineCents = 0.0;
    double referenceHz = 440.0;
    int key = 0;
    int scale = 0;
    std::array<bool, 12> noteOn { true, true, true, true, true, true, true, true, true, true, true, true };
    std::array<float, 12> noteCents {};

    PitchDetector detector;
    NoteQuantizer quantizer;

    // Meters: written at every voiced synthesis step (pitchVoiced also at
    // unvoiced ones); cents on the MIDI note scale.
    double detectedCents = 0.0, outputCents = 0.0;
    bool pitchVoiced = false;

    // Corrector state, public for inspection by tests.
    bool hasNote = false;
    double currentNote = 0.0;
    double shiftCents = 0.0; // smoothed correction; kRunPending before a run's first step
    double voicedTime = 0.0; // seconds laid down since the voiced run began
    float voicedMix = 0.0f;

    static constexpr double kRunPending = 1e9;

    /** A shift of up to this many cents reads the grains' content at the
        output period (resampled by the shift's ratio); from there the share
        falls, to none at twice as far, where the content is read at the
        source period and the formants stay put. */
    static constexpr double kResampledCents = 50.0;

private:
    void synthesisStep (double epoch, std::int64_t outputTime) noexcept;
    double findMark (double epoch, double period) noexcept;
    /** The share of a shift of `appliedCents` by which a grain's content is
        resampled (read at the output period rather than the source's). */
    static double resampledShare (double appliedCents) noexcept;
    void finishStep (double epoch, double mark, double outPeriod, double detected, double applied) noexcept;

    double sampleRate = 48000.0;
    int pitchLatency = 1969;
    int maxHalf = 601;
    int hop = 120;
    float fadeStep = 0.0104167f;

    std::vector<float> numerator, windowSum;
    std::int64_t accMask = 0;
    std::vector<double> reference, search, crossSums; // contiguous copies and sums for the mark search
    std::vector<float> grainWindow, grainContent; // window values of the current grain
    std::vector<float> grainSource; // its content, read from the input ring

    double nextEpoch = 0.0;
    double lastMark = 0.0;
    double lastStep = 0.0;
    bool hasMark = false;
    bool runStarted = false;
    float voicedTarget = 0.0f;
};
} // namespace vq
