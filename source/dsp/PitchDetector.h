#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Biquad.h"

namespace vq
{
/** A pitch read from the history: `hz` is meaningful only when `valid`. */
struct PitchReading
{
    bool valid = false;
    double hz = 0.0;
};

/** A curve over lags that is either at hand or made on first use: the
    residual curve of the octave check costs as much as the rest of an
    analysis and is only read when the first dip is weak. */
class LagCurve
{
public:
    LagCurve (const float* ready) noexcept : curve (ready) {}

    /** `make` (kept by reference) returns the curve when first asked for it. */
    template <typename Make>
    explicit LagCurve (Make& make) noexcept
        : context (&make), produce ([] (void* c) noexcept -> const float* { return (*static_cast<Make*> (c)) (); })
    {
    }

    const float* get() noexcept
    {
        if (curve == nullptr)
            curve = produce (context);
        return curve;
    }

private:
    const float* curve = nullptr;
    void* context = nullptr;
    const float* (*produce) (void*) noexcept = nullptr;
};

/** Two equal second-order sections in series: a fourth-order filter whose
    corner is 6 dB down (at 50 Hz the analysis high-pass, at 30 Hz the low-pass
    that measures rumble). */
struct FilterPair
{
    std::array<Biquad, 2> sections;

    void setHighPass (double sampleRate, double hz) noexcept
    {
        for (auto& section : sections)
            section.setHighPass (sampleRate, hz);
    }
    void setLowPass (double sampleRate, double hz) noexcept
    {
        for (auto& section : sections)
            section.setLowPass (sampleRate, hz);
    }
    void clearState () noexcept
    {
        for (auto& section : sections)
            section.clearState ();
    }
    double process (double x) noexcept { return sections[1].process (sections[0].process (x)); }

    /** Runs `from` (a ring with `mask`) into `to` from sample `done` up to
        `until`, and moves `done` there. */
    void follow (const float* from, float* to, std::int64_t mask, std::int64_t& done, std::int64_t until) noexcept
    {
        for (; done < until; ++done)
        {
            const auto cell = static_cast<std::size_t> (done & mask);
            to[cell] = static_cast<float> (process (from[cell]));
        }
    }
};

/** Analysis constants of the detector, all derived from the sample rate. */
struct DetectorConstants
{
    int decimation = 4; // D
    double decimatedRate = 12000; // fs / D
    int firHalf = 16; // the decimation FIR has 2 * firHalf + 1 taps
    int tauMax = 152; // longest lag of the difference functions (decimated samples)
    int minLag0 = 10; // shortest lag ever searched
    int window = 160; // W: samples summed per lag
    int frameLength = 312; // tauMax + W
    int hop = 120; // input samples between analyses

    static DetectorConstants forRate (double sampleRate) noexcept;
};

/** The analysis half of the pitch path: decimates the voice, every hop runs a
    YIN estimate on the decimated frame with an octave check on its
    linear-prediction residual and a continuity check, refines the period at the
    full rate, and appends one entry to a pitch history.

    Rumble, hum or a drifting offset under the voice (below 30 Hz, or near it
    and strong) weighs in every lag's difference as much as the voice and
    leaves a held vowel unvoiced or mistuned. A frame with a clear share of
    its energy down there (kRumbleShare) is analysed, from the decimated frame
    to the full-rate refinement, through a fourth-order high-pass at 50 Hz,
    below the lowest pitch looked for; a frame without is analysed as it is,
    so a clean voice is read exactly as without the filter.

    Times are input-sample counts since the last reset. History entry times
    strictly increase. The input ring is shared with the shifter, which reads it
    through input(). Only prepare() allocates. */
class PitchDetector
{
public:
    static constexpr int kHistorySize = 1024;
    static constexpr int kMaxCandidates = 96;
    static constexpr int kLpcOrder = 10;
    static constexpr double kRumbleCutHz = 50.0; // corner of each section of the analysis high-pass
    static constexpr double kRumbleBandHz = 30.0; // corner of each section of the low-pass that measures rumble
    /** A frame is analysed high-passed once the rumble band holds this share
        of its energy (-17 dB), and again as it is once the share falls below
        half of it. A voice at 80 Hz puts 0.04 % of its energy there. */
    static constexpr double kRumbleShare = 0.02;

    /** Computes the constants, designs the decimation filter and sizes the
        buffers; the input ring gets at least `minInputRing` samples. */
    void prepare (double sampleRate, int minInputRing);
    void reset () noexcept;

    /** Pushes one full-rate sample; decimates and, on hop boundaries, analyses. */
    void push (float x) noexcept
    {
        inputRing[static_cast<std::size_t> (writeCount & inputMask)] = x;
        ++writeCount;
        // Decimated sample j is centred on input time j * D; it needs firHalf
        // samples after its centre. Counters replace divisions per sample.
        if (writeCount == nextDecimation)
        {
            nextDecimation += k.decimation;
            decimate ();
        }
        if (writeCount == nextAnalysis)
        {
            nextAnalysis += k.hop;
            if (decimatedCount >= k.frameLength)
                analyse ();
        }
    }

    float input (std::int64_t t) const noexcept { return inputRing[static_cast<std::size_t> (t & inputMask)]; }
    const float* inputData () const noexcept { return inputRing.data (); }
    std::int64_t inputMaskValue () const noexcept { return inputMask; }
    std::int64_t written () const noexcept { return writeCount; }

    /** Median of the voiced history entries around time t; where fewer than
        two of the three entries nearest t are voiced, a gap of at most
        kBridgedEntries unvoiced entries between two voiced runs (of two
        entries or more) still reads the pitch of the nearer run, and so does
        a gap that is that short so far and reaches the newest entry (the
        pitch before it). Before the first entry of a voiced run (of two
        entries or more) that follows unvoiced ones, within onsetReach()
        samples of it, the run's first pitch (median of its first three
        entries): the frame that read the run voiced was periodic from
        about that far before its entry's time. Otherwise invalid. */
    PitchReading pitchAt (std::int64_t t) const noexcept
    {
        const auto r = readingAt (t, true);
        return r.valid ? PitchReading { true, std::exp2 (r.log2Hz) } : PitchReading {};
    }
    /** Whether pitchAt (t) is valid. */
    bool voicedAt (std::int64_t t) const noexcept { return readingAt (t, false).valid; }

    /** How far before a voiced run's first entry its pitch is read: half the
        span of input the difference function compares at lag 0. */
    std::int64_t onsetReach () const noexcept { return reach; }

    /** Unvoiced analyses a voiced run may lose without ending (hops). */
    static constexpr int kBridgedEntries = 6;

    /** A dip of the normalised difference above this is weak: the frame is
        only loosely periodic at that lag. */
    static constexpr double kWeakDip = 0.12;

    /** A shorter lag is the period when each of its multiples dips to within
        kCombSlope * u + kCombFloor of the chosen lag's dip u. */
    static constexpr double kCombSlope = 3.0;
    static constexpr double kCombFloor = 0.02;
    /** ... unless two or more multiples of the chosen lag all dip this much
        deeper than every multiple of the shorter lag between them. */
    static constexpr double kAlternation = 0.1;

    /** A voice that has just been read keeps going while the frame dips at
        its period under this many times the acceptance threshold: a quarter
        more than the 1.25 times that continues a run at any lag (a voiced
        consonant, a vowel turning breathy). 0.5 at the default sensitivity. */
    static constexpr double kHoldFactor = 1.5625;

    /** Within 100 ms of the voice, a weak read this many octaves or more
        above its pitch (or at a multiple of its period) is taken as unvoiced. */
    static constexpr double kLeapOctaves = 0.9;
    /** ... and so is one this far below it (300 cents) within kBridgedEntries
        of a voiced entry, unless it is clear (under kClearDip) at a whole
        multiple of the voice's period, or all but exact (under
        kEstablishingDip) anywhere else: no voice falls a minor third in one
        hop, while one long or short glottal cycle makes the frames over it
        repeat, loosely or even clearly, at a lag a quarter to three quarters
        longer than the period, or at the sum of two cycles. */
    static constexpr double kLeapDownOctaves = 0.25;

    /** A frame's RMS under this share of the previous frame's is falling
        (half a decibel per hop, 200 dB/s: a release, not a phrase dying away). */
    static constexpr double kFallingPerHop = 0.944;

    /** A dip under this is clear: the frame repeats at that lag with little
        else in it. */
    static constexpr double kClearDip = 0.08;

    /** A read dipping under kEstablishingDip establishes the voice's period
        when the frame dips at least kFractionMargin less deeply everywhere
        within 4 % of its half and third. What ends it is a read more than a
        semitone away that does not establish its own, or three unvoiced
        hops; not a read of the same period whose half or third dips too (the
        voice's odd harmonics fading is what the hold is for). */
    static constexpr double kEstablishingDip = 0.03;
    static constexpr double kFractionMargin = 0.1;

    /** Hops (40 ms at 2.5 ms) an established voice is held under a harmonic
        read before the read is trusted as a leap. */
    static constexpr int kHarmonicHoldHops = 16;

    /** Hops (15 ms) the voice is held under a clear read at a multiple of its
        period inside a run before the read is trusted as a fall, once it has
        kept its pitch for kSeamSettledHops (40 ms). */
    static constexpr int kSeamHoldHops = 6;
    static constexpr int kSeamSettledHops = 16;
    /** The seam is held across a gap longer than a bridged one too, up to
        this many hops (40 ms), where no frame in it fell 20 dB under the
        voice's level: a voice turned rough for a moment, not a breath. */
    static constexpr int kSeamGapHops = 16;

    /** A clear harmonic read (dip under kClearDip) holds the voice only at
        half its period, and only where the frame's dip at the period is at
        most 1 / kClearerAtPeriod of the read's; a read dipping under
        kFaintDip never does. */
    static constexpr double kFaintDip = 0.025;
    static constexpr double kClearerAtPeriod = 1.5;

    const DetectorConstants& constants () const noexcept { return k; }
    /** The last analysed frame (decimated; high-passed when rumble was) and,
        unless its level was under the gate, its normalised difference
        u[0..tauMax]: what the lag was chosen from. */
    const std::vector<float>& lastFrame () const noexcept { return frame; }
    const std::vector<float>& lastNormalisedDifference () const noexcept { return norm; }

    /** Appends one entry, keeping entry times strictly increasing. */
    void appendEntry (std::int64_t time, bool voiced, float log2Hz) noexcept;

    /** Lag picking from the two normalised difference curves (index = lag):
        candidates below `threshold`, the first near-best dip (or the shortest
        candidate whose every multiple dips about as deep), the octave check
        against the residual curve `s`, then the continuity check when
        `continuity` is set. Returns 0 when nothing qualifies. */
    static int chooseLag (const float* u, LagCurve s, int minLag, int maxLag, double threshold,
        double decimatedRate, bool continuity, double previousLog2) noexcept;

    // Settings, converted by the pitch path once per block.
    double lowHz = 80.0;
    double highHz = 1000.0; // already raised to at least lowHz + 50
    double sensitivity = 0.75;
    /** The gate in dB, kept as the level a frame's RMS must reach. */
    void setGateDb (double db) noexcept { gateLevel = std::pow (10.0, db / 20.0); }

    // History ring, indexed by entry number & (kHistorySize - 1).
    std::array<float, kHistorySize> historyValue {};
    std::array<std::int64_t, kHistorySize> historyTime {};
    std::array<std::uint8_t, kHistorySize> historyVoiced {};
    std::int64_t entryCount = 0;
    std::int64_t lastTime = -1;

    // Tracking state.
    bool previousVoiced = false;
    double previousLog2 = 0.0;
    int unvoicedRun = 99;
    double voicedLevel = 0.0; // RMS of the recent voiced frames, falling by kLevelFallPerHop
    double levelPitchLog2 = 0.0; // the last pitch read within 20 dB of voicedLevel
    double previousRms = 0.0; // RMS of the last analysed frame, voiced or not
    double steadyPitchLog2 = 0.0; // the last pitch read while the level was not falling fast
    bool periodEstablished = false; // the voice's period was read clearly, not at a fraction of it
    int harmonicHolds = 0; // consecutive hops the voice was held under a harmonic read
    int seamHolds = 0; // consecutive hops read at a multiple of the voice's period inside its run
    // Voiced hops (counted up to kSeamSettledHops) since the pitch last moved
    // a semitone or a gap ran longer than a bridged one (a rough gap, up to
    // kSeamGapHops, does not end the count).
    int settledHops = 0;
    // Whether a frame since the last voiced entry was gated or 20 dB or more
    // under the voice's level.
    bool quietSinceVoice = true;

    /** 0.1 dB per hop (40 dB/s): the level a phrase's tail is measured against. */
    static constexpr double kLevelFallPerHop = 0.98855309465693886;

private:
    /** The history ring's cell of entry number `entry`. */
    static size_t historySlot (std::int64_t entry) noexcept { return static_cast<size_t> (entry & (kHistorySize - 1)); }

    void decimate () noexcept;
    void analyse () noexcept;
    double refinePeriod (std::int64_t frameStart, double coarsePeriod) noexcept;
    /** Brings the rumble band up to date and returns the rumble share of the
        frame starting at decimated sample `first`, whose level is `rms`; an
        audible frame (above the gate) with a quarter of kRumbleShare starts
        or prolongs the high-passed copies. */
    double followRumble (std::int64_t first, double rms, bool audible) noexcept;
    bool rumbleNear () const noexcept { return rumbleHopsLeft > 0; }
    /** The difference function of the frame starting at decimated sample
        `first` (in frameWide, after its margin) into diff, and its
        normalisation into norm. */
    void frameDifference (std::int64_t first) noexcept;
    void appendUnvoiced (double frameCentre) noexcept;
    /** The period of the pitch last read, in decimated samples. */
    double voiceLag () const noexcept;
    /** Whether the voice's period is a whole multiple of `lag` and the frame
        dips there at least as deep as at `lag`. */
    bool voiceWasReadLow (int lag) const noexcept;
    /** The deepest dip under `limit` within `share` of the voice's last period
        (at least one lag), else 0. */
    int dipNearVoice (int minLag, int maxLag, double limit, double share) const noexcept;
    /** When the voice's period is a whole multiple of `lag`, the deepest dip
        within 4 % of that period that is deeper than at `lag`, else 0. */
    int voiceUnderHarmonic (int lag, int minLag, int maxLag) const noexcept;
    /** Whether the frame dips at least kFractionMargin less deeply than at
        `lag` everywhere (from minLag up) within 4 % of lag / 2 and lag / 3. */
    bool dipsLessAtFractions (int lag, int minLag) const noexcept;
    /** pitchAt's reading, in log2 Hz; without `withValue` the median of a
        voiced stretch is not taken (its log2Hz is then 0). */
    struct LogReading
    {
        bool valid = false;
        double log2Hz = 0.0;
    };
    LogReading readingAt (std::int64_t t, bool withValue) const noexcept;
    LogReading bridgeGap (std::int64_t nearest, std::int64_t oldest, std::int64_t t) const noexcept;
    LogReading runOnset (std::int64_t nearest, std::int64_t oldest, std::int64_t t) const noexcept;
    /** log2 Hz at a voiced run's edge: the median of its entries from `edge`
        on, in steps of `step` (-1 back to its end, 1 on from its start), as
        far as three and the run reach (of two, the higher). */
    double runEdgePitch (std::int64_t edge, int step, std::int64_t oldest) const noexcept;
    // The entry readingAt last found: the shifter asks for times that mostly
    // move forward by a few entries, so the search starts there.
    mutable std::int64_t searchHint = 0;

    double gateLevel = 1.0e-4; // -80 dB
    double sampleRate = 48000.0;
    DetectorConstants k;
    std::int64_t reach = 320;
    int leapGuardHops = 40; // hops in 100 ms
    std::vector<float> fir;
    std::vector<double> lpcWindow; // Hann over the frame
    std::array<double, kLpcOrder + 1> lagWindow {};

    std::vector<float> inputRing;
    // The high-passed copies of the input are kept, at each analysis, only
    // while rumble is near: from a frame with a quarter of kRumbleShare in the
    // rumble band until a quarter of a second after the last one. They are
    // trusted from filteredFrom on, once the filters have settled.
    std::vector<float> filteredInput; // the input through rumbleCut, same length and mask
    FilterPair rumbleCut;
    int rumbleHopsLeft = 0; // rumble is near while this is above 0
    int rumbleHoldHops = 0; // a quarter of a second
    std::int64_t rumbleSettle = 0; // samples the filters take to settle, 30 ms
    std::int64_t filteredFrom = 0;
    std::int64_t filteredWritten = 0; // input samples filteredInput holds
    std::int64_t filteredDecimated = 0; // decimated samples filteredRing holds
    std::int64_t inputMask = 0;
    std::int64_t writeCount = 0;
    std::int64_t nextDecimation = 0; // write count at which the next decimated sample is due
    std::int64_t nextAnalysis = 0; // next multiple of hop

    static constexpr int kDecimatedSize = 4096;
    std::vector<float> decimatedRing;
    std::vector<float> filteredRing; // decimatedRing through decimatedCut
    FilterPair decimatedCut;
    bool rumbleFiltered = false; // the last frame was analysed high-passed

    // The rumble band is measured on means of kRumbleStride decimated samples
    // (their first null, at 1.5 kHz from 48 kHz, keeps the voice from folding
    // down into the band); mean i covers decimated samples [i * 8, i * 8 + 8).
    static constexpr int kRumbleStride = 8;
    static constexpr int kRumbleSize = kDecimatedSize / kRumbleStride;
    std::vector<float> rumbleRing; // the means through rumbleBand
    FilterPair rumbleBand;
    std::int64_t meanCount = 0; // means rumbleRing holds
    std::int64_t decimatedCount = 0;

    std::vector<float> frame, diff, norm, residual, residualDiff, residualNorm;
    // Double copies of frame and residual, zero-padded; frameWide starts
    // slideMargin samples before the frame, with the samples the window of
    // the frame a hop before covered and this one has left.
    std::vector<double> frameWide, residualWide;
    int slideMargin = 40; // a quarter window: the longest step a difference function is carried over
    std::vector<double> weighted; // frame times the Hann window, for the prediction
    std::vector<double> lagSums; // output of the lag kernels

    // The difference function of the last analysed frame, unnormalised (lag
    // l + 1 at l), and where it was taken: the next frame, a hop later, adds
    // the terms entering its window and takes away those leaving, a
    // fraction of the work of summing the whole window again.
    std::vector<double> keptSums, edgeSums;
    std::int64_t keptFirst = -1; // decimated index of the kept frame's first sample; -1: none
    // The kept frame was taken from filteredRing. Two high-passed frames in a
    // row come from one run of the filters: a new run starts only while
    // rumble is not near, and its frames are trusted only once it has settled.
    bool keptFiltered = false;
    int slidHops = 0; // hops since the kept sums were last summed whole
    /** Hops a difference function is carried forward before it is summed
        whole again, which bounds the rounding the additions gather. */
    static constexpr int kResumHops = 16;
    std::vector<double> segment; // contiguous copy of the input for the period refinement
};
} // namespace vq
