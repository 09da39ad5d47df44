#include "PitchDetector.h"
#include "RingRead.h"

#include "PitchKernels.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** Sum of a[j] * b[j] over n samples, in double. */
double dotProduct (const float* a, const float* b, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int j = 0;
    for (; j + 3 < n; j += 4)
    {
        s0 += static_cast<double> (a[j]) * static_cast<double> (b[j]);
        s1 += static_cast<double> (a[j + 1]) * static_cast<double> (b[j + 1]);
        s2 += static_cast<double> (a[j + 2]) * static_cast<double> (b[j + 2]);
        s3 += static_cast<double> (a[j + 3]) * static_cast<double> (b[j + 3]);
    }
    for (; j < n; ++j)
        s0 += static_cast<double> (a[j]) * static_cast<double> (b[j]);
    return (s0 + s1) + (s2 + s3);
}

/** YIN difference d[1..tauMax] of x over `window` samples and its cumulative
    mean normalisation u (u[0] = 1). `x` is zero-padded as the lag kernels need. */
void differenceAndNormalise (const double* x, int window, int tauMax, double* sums, float* d, float* u) noexcept
{
    pitchkernels::laggedSquaredDifferences (x, x + 1, window, tauMax, sums);
    pitchkernels::cumulativeMeanNormalise (sums, tauMax, d, u);
}

/** m when `lag` is m = 2 to 6 times `base`, within 4 %; otherwise 0. */
int multipleOf (int lag, int base) noexcept
{
    const int m = (lag + base / 2) / base;
    return m >= 2 && m <= 6 && std::abs (lag - m * base) <= std::max (1, static_cast<int> (0.04 * lag)) ? m : 0;
}

bool isMultipleOf (int lag, int base) noexcept
{
    return multipleOf (lag, base) != 0;
}

} // namespace

DetectorConstants DetectorConstants::forRate (double fs) noexcept
{
    DetectorConstants c;
    c.decimation = std::max (1, static_cast<int> (std::floor (fs / 11000.0)));
    c.decimatedRate = fs / c.decimation;
    c.firHalf = 4 * c.decimation;
    const int longest = static_cast<int> (std::ceil (c.decimatedRate / 80.0));
    c.tauMax = longest + 2;
    c.minLag0 = std::max (2, static_cast<int> (std::floor (c.decimatedRate / 1200.0)));
    c.window = longest + 10;
    c.frameLength = c.tauMax + c.window;
    c.hop = std::max (static_cast<int> (std::lround (0.0025 * fs)), c.decimation);
    return c;
}

void PitchDetector::prepare (double fs, int minInputRing)
{
    sampleRate = fs;
    k = DetectorConstants::forRate (fs);
    reach = k.decimation * k.window / 2;
    leapGuardHops = static_cast<int> (std::lround (0.1 * sampleRate / k.hop));

    // Hamming-windowed sinc at 0.17 of the decimated rate, unity gain at DC.
    const int M = k.firHalf;
    const double wc = 2.0 * kPi * 0.17 * k.decimatedRate / fs;
    std::vector<double> h (static_cast<size_t> (2 * M + 1));
    double sum = 0.0;
    for (int i = 0; i <= 2 * M; ++i)
    {
        const int n = i - M;
        const double sinc = n == 0 ? wc / kPi : std::sin (wc * n) / (kPi * n);
        h[static_cast<size_t> (i)] = sinc * (0.54 + 0.46 * std::cos (kPi * n / M));
        sum += h[static_cast<size_t> (i)];
    }
    fir.resize (h.size ());
    for (size_t i = 0; i < h.size (); ++i)
        fir[i] = static_cast<float> (h[i] / sum);

    const int N = k.frameLength;
    lpcWindow.resize (static_cast<size_t> (N));
    for (int j = 0; j < N; ++j)
        lpcWindow[static_cast<size_t> (j)] = 0.5 - 0.5 * std::cos (2.0 * kPi * (j + 0.5) / N);
    for (int lag = 0; lag <= kLpcOrder; ++lag)
    {
        const double x = 2.0 * kPi * 40.0 * lag / k.decimatedRate;
        lagWindow[static_cast<size_t> (lag)] = std::exp (-0.5 * x * x);
    }

    const auto ringLength = static_cast<int> (nextPowerOfTwo (static_cast<std::uint64_t> (std::max (1, minInputRing))));
    inputRing.assign (static_cast<size_t> (ringLength), 0.0f);
    filteredInput.assign (static_cast<size_t> (ringLength), 0.0f);
    rumbleCut.setHighPass (fs, kRumbleCutHz);
    decimatedCut.setHighPass (k.decimatedRate, kRumbleCutHz);
    rumbleBand.setLowPass (k.decimatedRate / kRumbleStride, kRumbleBandHz);
    rumbleHoldHops = static_cast<int> (0.25 * fs / k.hop);
    rumbleSettle = static_cast<std::int64_t> (0.03 * fs);
    inputMask = ringLength - 1;
    decimatedRing.assign (kDecimatedSize, 0.0f);
    filteredRing.assign (kDecimatedSize, 0.0f);
    rumbleRing.assign (kRumbleSize, 0.0f);

    const auto lagBuffer = static_cast<size_t> (k.tauMax + 4);
    frame.assign (static_cast<size_t> (N + 4), 0.0f);
    residual.assign (static_cast<size_t> (N + 4), 0.0f);
    diff.assign (lagBuffer, 0.0f);
    norm.assign (lagBuffer, 0.0f);
    residualDiff.assign (lagBuffer, 0.0f);
    residualNorm.assign (lagBuffer, 0.0f);
    // Double copies for the lag kernels, zero-padded past their data.
    const auto padded = static_cast<size_t> (N + 2 * pitchkernels::kLagBlock);
    slideMargin = k.window / 4;
    frameWide.assign (static_cast<size_t> (slideMargin) + padded, 0.0);
    residualWide.assign (padded, 0.0);
    weighted.assign (padded, 0.0);
    lagSums.assign (static_cast<size_t> (pitchkernels::roundUpToBlock (k.tauMax) + pitchkernels::kLagBlock), 0.0);
    keptSums.assign (static_cast<size_t> (pitchkernels::roundUpToBlock (k.tauMax)), 0.0);
    edgeSums.assign (static_cast<size_t> (2 * pitchkernels::roundUpToBlock (k.tauMax)), 0.0);
    // The full-rate refinement reads D*W samples plus its longest lag.
    segment.assign (static_cast<size_t> (k.decimation * (k.window + k.tauMax + 2) + 80 + pitchkernels::kLagBlock), 0.0);

    reset ();
}

void PitchDetector::reset () noexcept
{
    std::fill (inputRing.begin (), inputRing.end (), 0.0f);
    std::fill (filteredInput.begin (), filteredInput.end (), 0.0f);
    std::fill (decimatedRing.begin (), decimatedRing.end (), 0.0f);
    std::fill (filteredRing.begin (), filteredRing.end (), 0.0f);
    std::fill (rumbleRing.begin (), rumbleRing.end (), 0.0f);
    for (auto* filter : { &rumbleCut, &decimatedCut, &rumbleBand })
        filter->clearState ();
    rumbleFiltered = false;
    meanCount = 0;
    rumbleHopsLeft = 0;
    filteredFrom = 0;
    filteredWritten = 0;
    filteredDecimated = 0;
    writeCount = 0;
    nextDecimation = k.firHalf + 1;
    nextAnalysis = k.hop;
    decimatedCount = 0;
    entryCount = 0;
    lastTime = -1;
    previousVoiced = false;
    previousLog2 = 0.0;
    unvoicedRun = 99;
    voicedLevel = 0.0;
    levelPitchLog2 = 0.0;
    previousRms = 0.0;
    steadyPitchLog2 = 0.0;
    periodEstablished = false;
    harmonicHolds = 0;
    seamHolds = 0;
    settledHops = 0;
    quietSinceVoice = true;
    searchHint = 0;
    keptFirst = -1;
    slidHops = 0;
}

void PitchDetector::decimate () noexcept
{
    // Centred on input time writeCount - 1 - firHalf, a multiple of D.
    const int taps = 2 * k.firHalf + 1;
    const std::int64_t start = writeCount - taps;
    const float* x = inputRing.data ();
    double acc = 0.0;
    if (start >= 0 && (start & inputMask) + taps <= inputMask + 1)
        acc = dotProduct (fir.data (), x + (start & inputMask), taps);
    else
        for (int i = 0; i < taps; ++i)
            acc += static_cast<double> (fir[static_cast<size_t> (i)]) * x[(start + i) & inputMask];
    decimatedRing[static_cast<size_t> (decimatedCount & (kDecimatedSize - 1))] = static_cast<float> (acc);
    ++decimatedCount;
}

int PitchDetector::chooseLag (const float* u, LagCurve residualCurve, int minLag, int maxLag, double threshold,
    double decimatedRate, bool continuity, double previousLog2Hz) noexcept
{
    struct Candidate
    {
        int lag;
        double dip;
    };
    std::array<Candidate, kMaxCandidates> candidates;
    int count = 0;
    for (int tau = std::max (minLag, 2); tau <= maxLag && count < kMaxCandidates; ++tau)
    {
        const double prev = u[tau - 1], here = u[tau], next = u[tau + 1];
        if (prev >= here && next > here && here < threshold)
        {
            const double q = prev - 2.0 * here + next;
            const double dip = q > 1e-12 ? here - 0.125 * (prev - next) * (prev - next) / q : here;
            candidates[static_cast<size_t> (count++)] = { tau, dip };
        }
    }
    if (count == 0)
        return 0;

    double best = candidates[0].dip;
    for (int i = 1; i < count; ++i)
        best = std::min (best, candidates[static_cast<size_t> (i)].dip);
    int first = candidates[0].lag;
    for (int i = 0; i < count; ++i)
    {
        if (candidates[static_cast<size_t> (i)].dip <= 1.3 * best + 0.04)
        {
            first = candidates[static_cast<size_t> (i)].lag;
            break;
        }
    }

    // Breath noise rings through the formants and stays correlated over a few
    // milliseconds, so it fills some multiples of the period more than others
    // and the near-best dip can land on two, three or four periods. A shorter
    // candidate whose every multiple in range is a dip about as deep as the
    // chosen one is the period: the voice repeats at it all along. Where the
    // chosen dip is clean the band is narrow, and a weak dip at half the period
    // (a voice with weak odd harmonics) does not qualify; nor does it where
    // the reference's own multiples, two or more, all dip clearly deeper than
    // the half periods between them, as such a voice's do in noise.
    const auto repeatsAllAlong = [&] (int base, int reference) noexcept {
        const double band = kCombSlope * u[reference] + kCombFloor;
        const int perReference = (reference + base / 2) / base;
        double shallowestOwn = 0.0, deepestBetween = 1.0e9;
        int own = 0;
        for (int j = 1; j * base <= maxLag; ++j)
        {
            const int centre = j * base, tolerance = j / 2 + 1;
            int dip = -1;
            for (int c = 0; c < count && dip < 0; ++c)
            {
                const int lag = candidates[static_cast<size_t> (c)].lag;
                if (std::abs (lag - centre) <= tolerance && u[lag] <= band)
                    dip = lag;
            }
            if (dip < 0)
                return false;
            if (j % perReference == 0)
            {
                shallowestOwn = std::max (shallowestOwn, static_cast<double> (u[dip]));
                ++own;
            }
            else
            {
                deepestBetween = std::min (deepestBetween, static_cast<double> (u[dip]));
            }
        }
        return own < 2 || shallowestOwn + kAlternation >= deepestBetween;
    };
    for (int i = 0; i < count && candidates[static_cast<size_t> (i)].lag < first; ++i)
    {
        const int base = candidates[static_cast<size_t> (i)].lag;
        if (isMultipleOf (first, base) && repeatsAllAlong (base, first))
        {
            first = base;
            break;
        }
    }

    // A weak first dip may be a harmonic: the residual, whose spectrum is
    // flat, shows the true period as a clearly deeper dip at a multiple. A
    // strong first dip stands, and then the residual curve is never needed.
    int choice = first;
    const bool weak = u[first] > kWeakDip;
    if (weak && 2 * first <= maxLag)
    {
        const float* s = residualCurve.get();
        // Each multiple, and the first dip itself, is searched within 4 % (at
        // least two lags) either side: the residual's dip may sit a lag off the
        // curve's. A multiple must be clearly deeper than the residual near the
        // first dip and near every shorter multiple: breath noise left in the
        // residual dips at each multiple of the true period, deepest at any one
        // of them by chance.
        double deepestShorter = s[first];
        for (int m = 1; m <= 6; ++m)
        {
            const int centre = m * first;
            if (centre > maxLag)
                break;
            const int halfWidth = std::max (2, static_cast<int> (0.04 * m * first));
            const int from = std::max (centre - halfWidth, minLag);
            const int to = std::min (centre + halfWidth, maxLag);
            int bestLag = -1;
            double deepest = s[from];
            for (int tau = from; tau <= to; ++tau)
            {
                deepest = std::min (deepest, static_cast<double> (s[tau]));
                if (u[tau] < threshold && (bestLag < 0 || s[tau] < s[bestLag]))
                    bestLag = tau;
            }
            if (m > 1 && bestLag >= 0 && s[bestLag] < 0.5 && s[bestLag] + 0.25 < deepestShorter)
                choice = bestLag;
            deepestShorter = std::min (deepestShorter, deepest);
        }
    }

    if (continuity && std::abs (std::log2 (decimatedRate / choice) - previousLog2Hz) > 0.4)
    {
        const double limit = 1.5 * u[choice] + 0.05;
        // When the choice is a multiple of a lag near the previous period, the
        // choice reads the voice octaves (or a twelfth) low: a good dip near
        // the previous period is then enough.
        const double subharmonicLimit = std::max (limit, 0.5 * threshold);
        double nearest = 0.15;
        int replacement = 0;
        for (int i = 0; i < count; ++i)
        {
            const int lag = candidates[static_cast<size_t> (i)].lag;
            if (u[lag] > (isMultipleOf (choice, lag) ? subharmonicLimit : limit))
                continue;
            const double distance = std::abs (std::log2 (decimatedRate / lag) - previousLog2Hz);
            if (distance < nearest)
            {
                nearest = distance;
                replacement = lag;
            }
        }
        // Never trade a clear dip, or one whose every multiple dips about as
        // deep as the dip near the previous period, for one at its multiple: a
        // sound this periodic at the choice has that pitch, and the previous
        // period was a subharmonic read (at a rough onset, in breath noise, or
        // where the last note and the next overlap at their common period)
        // that must not hold.
        const bool clear = u[choice] < kClearDip;
        if (replacement > 0
            && ! (isMultipleOf (replacement, choice) && (clear || repeatsAllAlong (choice, replacement))))
            choice = replacement;
    }
    return choice;
}

double PitchDetector::voiceLag () const noexcept
{
    return k.decimatedRate / std::exp2 (previousLog2);
}

bool PitchDetector::voiceWasReadLow (int lag) const noexcept
{
    // The voice's period a whole number of times the read's, and the frame
    // periodic there at least as clearly as at the read: the voice's pitch was
    // read octaves (or a twelfth) low, and the read is the voice.
    const int voiceLag = static_cast<int> (std::lround (this->voiceLag ()));
    if (voiceLag >= k.tauMax || ! isMultipleOf (voiceLag, lag))
        return false;
    const int tolerance = std::max (1, static_cast<int> (0.04 * voiceLag));
    float deepest = norm[static_cast<size_t> (lag)];
    for (int tau = voiceLag - tolerance; tau <= std::min (voiceLag + tolerance, k.tauMax - 1); ++tau)
        if (norm[static_cast<size_t> (tau)] <= deepest)
            return true;
    return false;
}

int PitchDetector::voiceUnderHarmonic (int lag, int minLag, int maxLag) const noexcept
{
    const int multiple = multipleOf (static_cast<int> (std::lround (voiceLag ())), lag);
    if (multiple == 0)
        return 0;
    const double read = norm[static_cast<size_t> (lag)];
    if (read >= kClearDip)
        return dipNearVoice (minLag, maxLag, read, 0.04);
    // A clear read is held only at half the voice's period, and only where
    // the frame repeats clearly more exactly at the period: a new note an
    // octave up soon repeats about as exactly at both, and a near-perfect
    // read is taken as it is. At a third or less the read is another note
    // (a twelfth up): were the voice's period a subharmonic, holding it
    // would put the output on a wrong note, where an octave keeps the note.
    if (read < kFaintDip || multiple != 2)
        return 0;
    return dipNearVoice (minLag, maxLag, read / kClearerAtPeriod, 0.04);
}

bool PitchDetector::dipsLessAtFractions (int lag, int minLag) const noexcept
{
    const float own = norm[static_cast<size_t> (lag)];
    for (int m = 2; m <= 3; ++m)
    {
        const int centre = (lag + m / 2) / m;
        const int tolerance = std::max (1, static_cast<int> (0.04 * centre));
        for (int tau = std::max (centre - tolerance, minLag); tau <= centre + tolerance; ++tau)
            if (norm[static_cast<size_t> (tau)] < own + kFractionMargin)
                return false;
    }
    return true;
}

int PitchDetector::dipNearVoice (int minLag, int maxLag, double limit, double share) const noexcept
{
    const double period = voiceLag ();
    const int tolerance = std::max (1, static_cast<int> (share * period));
    const int centre = static_cast<int> (std::lround (period));
    int best = 0;
    for (int tau = std::max (centre - tolerance, minLag); tau <= std::min (centre + tolerance, maxLag); ++tau)
    {
        const float here = norm[static_cast<size_t> (tau)];
        if (norm[static_cast<size_t> (tau - 1)] >= here && norm[static_cast<size_t> (tau + 1)] > here && here < limit
            && (best == 0 || here < norm[static_cast<size_t> (best)]))
            best = tau;
    }
    return best;
}

void PitchDetector::analyse () noexcept
{
    const int N = k.frameLength;
    const int W = k.window;
    const int tauMax = k.tauMax;
    const int D = k.decimation;
    const double fsd = k.decimatedRate;

    const std::int64_t first = decimatedCount - N;
    const auto copyFrame = [this, first, N] (const float* ring) noexcept {
        double* wide = frameWide.data () + slideMargin;
        for (int j = -slideMargin; j < 0; ++j)
            wide[j] = ring[static_cast<size_t> ((first + j) & (kDecimatedSize - 1))];
        for (int j = 0; j < N; ++j)
        {
            const float v = ring[static_cast<size_t> ((first + j) & (kDecimatedSize - 1))];
            frame[static_cast<size_t> (j)] = v;
            wide[j] = v;
        }
    };
    copyFrame (decimatedRing.data ());
    const std::int64_t frameStart = first * D;
    const double frameCentre = static_cast<double> (frameStart) + N * D / 2.0;
    double rms = std::sqrt (dotProduct (frame.data (), frame.data (), W) / W);

    const bool gated = rms < 1e-9 || rms < gateLevel;
    const double share = followRumble (first, rms, ! gated);
    rumbleFiltered = rumbleNear () && frameStart >= filteredFrom && share > (rumbleFiltered ? 0.5 : 1.0) * kRumbleShare;
    if (rumbleFiltered)
    {
        // High-passed, the frame's level is the voice's without the rumble;
        // it is never taken above the frame's own, which the filter's
        // ringing after a sudden change could make it.
        copyFrame (filteredRing.data ());
        rms = std::min (rms, std::sqrt (dotProduct (frame.data (), frame.data (), W) / W));
    }
    const bool falling = rms < kFallingPerHop * previousRms;
    previousRms = rms;
    // Falls through silence; snapped to 0 long before it could go subnormal.
    voicedLevel = voicedLevel < 1e-12 ? 0.0 : voicedLevel * kLevelFallPerHop;
    quietSinceVoice = quietSinceVoice || gated || rms < 0.1 * voicedLevel;
    if (gated)
    {
        appendUnvoiced (frameCentre);
        return;
    }

    frameDifference (first);

    const double hiEff = std::max (highHz, lowHz + 50.0);
    const int minLag = std::max (static_cast<int> (std::floor (fsd / std::max (100.0, hiEff))), k.minLag0);
    const int maxLag = std::min (static_cast<int> (std::ceil (fsd / std::max (80.0, lowHz))), tauMax - 1);
    const double baseThreshold = std::clamp (sensitivity, 0.0, 1.0) * 0.32 + 0.08;
    const double threshold = previousVoiced ? 1.25 * baseThreshold : baseThreshold;

    // The residual curve for the octave check, made only when chooseLag asks.
    auto residualCurve = [this, N, W, tauMax] () noexcept -> const float* {
        // Order-10 linear prediction on the Hann-weighted frame, with a 40 Hz
        // Gaussian lag window and a little white-noise correction. The zero
        // padding of `weighted` ends every lag's sum at the frame's end.
        for (int j = 0; j < N; ++j)
            weighted[static_cast<size_t> (j)] = frameWide[static_cast<size_t> (slideMargin + j)] * lpcWindow[static_cast<size_t> (j)];
        pitchkernels::laggedProducts (weighted.data (), weighted.data (), N, kLpcOrder + 1, lagSums.data ());
        std::array<double, kLpcOrder + 1> r {};
        for (int lag = 0; lag <= kLpcOrder; ++lag)
            r[static_cast<size_t> (lag)] = lagSums[static_cast<size_t> (lag)] * lagWindow[static_cast<size_t> (lag)];
        r[0] = r[0] * 1.0001 + 1e-12;

        std::array<double, kLpcOrder + 1> a {};
        a[0] = 1.0;
        double err = r[0];
        for (int i = 1; i <= kLpcOrder; ++i)
        {
            double acc = r[static_cast<size_t> (i)];
            for (int j = 1; j < i; ++j)
                acc += a[static_cast<size_t> (j)] * r[static_cast<size_t> (i - j)];
            const double ki = -acc / err;
            const auto old = a;
            for (int j = 1; j < i; ++j)
                a[static_cast<size_t> (j)] = old[static_cast<size_t> (j)] + ki * old[static_cast<size_t> (i - j)];
            a[static_cast<size_t> (i)] = ki;
            err *= 1.0 - ki * ki;
            if (err < 1e-20)
                break;
        }

        // Prediction residual of the unwindowed frame; each sample sums its terms
        // in order of k, the loop over j is the vectorisable one.
        const int residualLength = N - kLpcOrder;
        double* e = residualWide.data ();
        pitchkernels::predictionResidual (frameWide.data () + slideMargin, a.data (), kLpcOrder, residualLength, e);
        for (int j = 0; j < residualLength; ++j)
            e[j] = static_cast<float> (e[j]); // the residual frame is kept in single precision
        std::fill (residualWide.begin () + residualLength, residualWide.end (), 0.0);
        differenceAndNormalise (e, W - kLpcOrder, tauMax, lagSums.data (), residualDiff.data (), residualNorm.data ());
        return residualNorm.data ();
    };

    const bool continuity = unvoicedRun <= 2;
    // A voice stays settled across a gap a bridge spans, or one up to
    // kSeamGapHops long that kept the voice's level (a rough stretch, not a
    // breath or a consonant).
    if (unvoicedRun > kBridgedEntries && (quietSinceVoice || unvoicedRun > kSeamGapHops))
        settledHops = 0;
    if (! continuity)
        periodEstablished = false; // a new run establishes its own period
    int lag
        = chooseLag (norm.data (), LagCurve (residualCurve), minLag, maxLag, threshold, fsd, continuity, previousLog2);
    // A voice just read, still within 20 dB of its level, keeps going where
    // only its own period dips, less deeply than a new read needs: a voiced
    // consonant or a vowel turning breathy is still the note, and dropping it
    // would fade the correction to the dry voice and back.
    if (lag <= 0 && previousVoiced && rms >= 0.1 * voicedLevel)
    {
        // Within 2 % (a third of a semitone, at least one lag): in 2.5 ms a
        // voice moves less, and a wider search would pick dips of the noise.
        lag = dipNearVoice (minLag, maxLag, kHoldFactor * baseThreshold, 0.02);
    }
    // A voice read clearly at its period, in frames that dipped far less at
    // its half and third, was not read low. A frame that now reads a whole
    // fraction of that period while it dips deeper at the period (where the
    // read itself is clear: half the period, and a dip at the period of at
    // most two thirds of the read's) reads a harmonic of the voice (a formant
    // over the second harmonic as the vowel moves, the fundamental of a choir
    // fading as its voices beat): the voice goes on at its period.
    const int harmonicLag = continuity && periodEstablished && harmonicHolds < kHarmonicHoldHops && lag > 0
        ? voiceUnderHarmonic (lag, minLag, maxLag)
        : 0;
    harmonicHolds = harmonicLag > 0 ? harmonicHolds + 1 : 0;
    if (harmonicLag > 0)
        lag = harmonicLag;
    if (lag <= 0)
    {
        appendUnvoiced (frameCentre);
        return;
    }

    // The period at full rate around a chosen lag: parabolic interpolation of
    // the difference, then the refinement.
    const auto refinedPeriod = [this, frameStart, D] (int chosen) noexcept {
        const double dm = diff[static_cast<size_t> (chosen - 1)], d0 = diff[static_cast<size_t> (chosen)],
                     dp = diff[static_cast<size_t> (chosen + 1)];
        const double q = dm - 2.0 * d0 + dp;
        const double delta = q > 1e-20 ? std::clamp ((dm - dp) * 0.5 / q, -1.0, 1.0) : 0.0;
        return refinePeriod (frameStart, (chosen + delta) * D);
    };
    double period = refinedPeriod (lag);

    double log2Hz = std::log2 (sampleRate / period);
    // Within a tenth of a second of voiced sound, a weakly periodic frame most
    // of an octave or more above the voice, or at a multiple of its period, is
    // not a leap the voice made: it is a formant ringing in breath noise or in
    // a consonant, or a subharmonic of the voice in it. Unless the frame
    // repeats at the voice's period too: then the voice was read low. Inside
    // a run (and the gaps it bridges) a read a minor third or more below is
    // no leap either unless it is clear, and, away from a whole multiple of
    // the voice's period, all but exact: a hum under the vowel, a seam, one
    // long or short glottal cycle, which makes the frames over it repeat at
    // the cycles around it added up; a new note after a consonant longer than
    // a bridged gap may start low and weak.
    const double periodRatio = std::exp2 (previousLog2 - log2Hz);
    const bool atMultiple = std::abs (periodRatio - std::round (periodRatio)) < 0.04 * periodRatio;
    const bool leapUp = log2Hz - previousLog2 > kLeapOctaves;
    const bool leapDownInRun = unvoicedRun <= kBridgedEntries && previousLog2 - log2Hz > kLeapDownOctaves;
    const bool subharmonic = periodRatio > 1.75 && atMultiple;
    const double readDip = norm[static_cast<size_t> (lag)];
    const double fallDip = atMultiple ? kClearDip : kEstablishingDip;
    if (unvoicedRun <= leapGuardHops
        && (((leapUp || subharmonic) && readDip > kWeakDip) || (leapDownInRun && readDip > fallDip))
        && ! voiceWasReadLow (lag))
    {
        appendUnvoiced (frameCentre);
        return;
    }
    // A clear read at two or more times the period of a voice that has held
    // its pitch for 40 ms (settledHops: inside its run, or across a rough
    // stretch at its level), in a frame that still dips at the period as deep
    // as a held voice may, is a seam: a few cycles that
    // alternate in length or strength (a diphone join, a moment of a rough
    // voice) make the frames over them repeat at the sum of two or three
    // cycles; so do the first cycles after a rough stretch at full level too
    // long to bridge, as the voice steadies. The voice goes on at its period
    // for the first kSeamHoldHops of such reads; reads that go on longer are
    // a fall. A voice that falls an octave or a twelfth mostly leaves the
    // frames far from periodic at its old period, its odd harmonics (or those
    // off every third) out of step there; one whose odd harmonics are weak is
    // read that much later.
    const bool seam = subharmonic && settledHops >= kSeamSettledHops;
    seamHolds = seam ? seamHolds + 1 : 0;
    const int seamLag = seam && seamHolds <= kSeamHoldHops && rms >= 0.1 * voicedLevel
        ? dipNearVoice (minLag, maxLag, kHoldFactor * baseThreshold, 0.02)
        : 0;
    if (seamLag > 0)
    {
        lag = seamLag;
        period = refinedPeriod (lag);
        log2Hz = std::log2 (sampleRate / period);
    }
    // While the level falls fast (a release, a stop), a read more than a
    // semitone from the pitch last read at a steady level is the formants
    // ringing out, not the voice: a new note's onset rises.
    if (falling && unvoicedRun <= leapGuardHops && std::abs (log2Hz - steadyPitchLog2) > 1.0 / 12.0)
    {
        appendUnvoiced (frameCentre);
        return;
    }
    if (! falling)
        steadyPitchLog2 = log2Hz;
    // The decaying tail of a phrase: 20 dB and more below the voice's recent
    // level, a read more than a semitone away from the last pitch read at full
    // level is a formant ringing on or the noise floor, not a new note; 30 dB
    // below, where the release has all but ended, no read is trusted.
    const bool decayed = rms < 0.1 * voicedLevel;
    if (decayed && (rms < 0.0316 * voicedLevel || std::abs (log2Hz - levelPitchLog2) > 1.0 / 12.0))
    {
        appendUnvoiced (frameCentre);
        return;
    }
    if (!decayed)
        levelPitchLog2 = log2Hz;
    const bool keptPitch = std::abs (log2Hz - previousLog2) <= 1.0 / 12.0; // within a semitone
    if (harmonicLag == 0)
    {
        if (norm[static_cast<size_t> (lag)] < kEstablishingDip && dipsLessAtFractions (lag, minLag))
            periodEstablished = true;
        else if (! keptPitch)
            periodEstablished = false;
    }
    settledHops = keptPitch ? std::min (settledHops + 1, kSeamSettledHops) : 0;
    voicedLevel = std::max (voicedLevel, rms);
    appendEntry (static_cast<std::int64_t> (static_cast<double> (frameStart) + (D * W + period) / 2.0), true,
        static_cast<float> (log2Hz));
    previousVoiced = true;
    previousLog2 = log2Hz;
    unvoicedRun = 0;
    quietSinceVoice = false;
}

double PitchDetector::followRumble (std::int64_t first, double rms, bool audible) noexcept
{
    for (; (meanCount + 1) * kRumbleStride <= decimatedCount; ++meanCount)
    {
        double sum = 0.0;
        for (int j = 0; j < kRumbleStride; ++j)
            sum += decimatedRing[static_cast<size_t> ((meanCount * kRumbleStride + j) & (kDecimatedSize - 1))];
        rumbleRing[static_cast<size_t> (meanCount & (kRumbleSize - 1))]
            = static_cast<float> (rumbleBand.process (sum / kRumbleStride));
    }

    // The band's mean square over the means within the frame, against the
    // frame's (over its window).
    double rumble = 0.0;
    const std::int64_t firstMean = (first + kRumbleStride - 1) / kRumbleStride;
    for (std::int64_t i = firstMean; i < meanCount; ++i)
    {
        const float v = rumbleRing[static_cast<size_t> (i & (kRumbleSize - 1))];
        rumble += static_cast<double> (v) * v;
    }
    const auto means = static_cast<double> (std::max<std::int64_t> (meanCount - firstMean, 1));
    const double share = rumble / (means * rms * rms + 1e-30);

    if (audible && share > 0.25 * kRumbleShare)
    {
        if (! rumbleNear ())
        {
            rumbleCut.clearState ();
            decimatedCut.clearState ();
            filteredWritten = writeCount;
            filteredDecimated = decimatedCount;
            filteredFrom = writeCount + rumbleSettle;
        }
        rumbleHopsLeft = rumbleHoldHops;
    }
    else if (rumbleNear ())
        --rumbleHopsLeft;

    if (rumbleNear ())
    {
        decimatedCut.follow (
            decimatedRing.data (), filteredRing.data (), kDecimatedSize - 1, filteredDecimated, decimatedCount);
        rumbleCut.follow (inputRing.data (), filteredInput.data (), inputMask, filteredWritten, writeCount);
    }
    return share;
}

double PitchDetector::refinePeriod (std::int64_t frameStart, double coarse) noexcept
{
    const int D = k.decimation;
    const int span = D * k.window;
    const int rounded = static_cast<int> (std::lround (coarse));
    const int firstLag = std::max (rounded - D, 4);
    const int lastIndex = std::min (rounded + D - firstLag + 4, 63);
    const int lagBase = firstLag - 2;

    // One masked copy so the correlations run over contiguous memory.
    const int length
        = std::min (span + lagBase + pitchkernels::roundUpToBlock (lastIndex + 1), static_cast<int> (segment.size ()));
    const std::int64_t start = frameStart & inputMask;
    const float* ring = rumbleFiltered ? filteredInput.data () : inputRing.data ();
    if (start + length <= inputMask + 1)
    {
        const float* from = ring + start;
        for (int j = 0; j < length; ++j)
            segment[static_cast<size_t> (j)] = from[j];
    }
    else
    {
        for (int j = 0; j < length; ++j)
            segment[static_cast<size_t> (j)] = ring[static_cast<size_t> ((frameStart + j) & inputMask)];
    }
    const double* x = segment.data ();

    const double e0 = pitchkernels::sumOfSquares (x, span);
    double eLag = pitchkernels::sumOfSquares (x + lagBase, span);
    pitchkernels::laggedProducts (x, x + lagBase, span, lastIndex + 1, lagSums.data ());
    std::array<double, 64> rho {};
    int bestIndex = 0;
    for (int i = 0; i <= lastIndex; ++i)
    {
        const int lag = lagBase + i;
        if (i > 0)
        {
            // Sliding energy of the lagged window.
            const double leaving = x[lag - 1], entering = x[lag - 1 + span];
            eLag += entering * entering - leaving * leaving;
        }
        rho[static_cast<size_t> (i)] = lagSums[static_cast<size_t> (i)] / std::sqrt (std::max (eLag, 0.0) * e0 + 1e-20);
        if (rho[static_cast<size_t> (i)] > rho[static_cast<size_t> (bestIndex)])
            bestIndex = i;
    }
    if (bestIndex == 0 || bestIndex == lastIndex)
        return coarse;
    const double before = rho[static_cast<size_t> (bestIndex - 1)], peak = rho[static_cast<size_t> (bestIndex)],
                 after = rho[static_cast<size_t> (bestIndex + 1)];
    const double q = before - 2.0 * peak + after;
    const double delta = q < -1e-20 ? std::clamp ((before - after) * 0.5 / q, -1.0, 1.0) : 0.0;
    const double refined = lagBase + bestIndex + delta;
    return std::abs (refined - coarse) <= D + 1.5 ? refined : coarse;
}

void PitchDetector::frameDifference (std::int64_t first) noexcept
{
    const int W = k.window;
    const int tauMax = k.tauMax;
    const std::int64_t shift = first - keptFirst;
    const bool slide = keptFirst >= 0 && shift > 0 && shift <= slideMargin && slidHops < kResumHops
                       && keptFiltered == rumbleFiltered;
    const double* frameData = frameWide.data () + slideMargin;
    double* kept = keptSums.data ();
    if (slide)
    {
        // The window moved on by s samples: the terms of its first s samples
        // (the margin before the frame holds them) leave every lag's sum and
        // those of the s after its old end enter. Each term is exact in
        // double (a difference of two floats, squared), so only the
        // additions round.
        const int s = static_cast<int> (shift);
        double* leaving = edgeSums.data ();
        double* entering = leaving + pitchkernels::roundUpToBlock (tauMax);
        const double* x = frameData - s; // the kept frame's first sample
        pitchkernels::laggedSquaredDifferences (x, x + 1, s, tauMax, leaving);
        pitchkernels::laggedSquaredDifferences (x + W, x + W + 1, s, tauMax, entering);
        for (int l = 0; l < tauMax; ++l)
            kept[l] = std::max (kept[l] - leaving[l] + entering[l], 0.0);
        ++slidHops;
    }
    else
    {
        pitchkernels::laggedSquaredDifferences (frameData, frameData + 1, W, tauMax, kept);
        slidHops = 0;
    }
    keptFirst = first;
    keptFiltered = rumbleFiltered;
    std::copy (kept, kept + tauMax, lagSums.begin ());
    pitchkernels::cumulativeMeanNormalise (lagSums.data (), tauMax, diff.data (), norm.data ());
}

void PitchDetector::appendUnvoiced (double frameCentre) noexcept
{
    appendEntry (static_cast<std::int64_t> (frameCentre), false, 0.0f);
    previousVoiced = false;
    unvoicedRun = std::min (unvoicedRun + 1, 1 << 30);
}

void PitchDetector::appendEntry (std::int64_t time, bool voiced, float log2Hz) noexcept
{
    if (time <= lastTime)
        time = lastTime + 1;
    const auto slot = historySlot (entryCount);
    historyTime[slot] = time;
    historyVoiced[slot] = voiced ? 1 : 0;
    historyValue[slot] = voiced ? log2Hz : 0.0f;
    ++entryCount;
    lastTime = time;
}

PitchDetector::LogReading PitchDetector::readingAt (std::int64_t t, bool withValue) const noexcept
{
    const std::int64_t count = entryCount;
    if (count == 0)
        return {};
    const auto at = historySlot;
    const std::int64_t lo = std::max<std::int64_t> (0, count - 1020);
    // The last entry at or before t (lo when there is none), searched from
    // the entry found last time; entry times strictly increase.
    std::int64_t i = std::clamp (searchHint, lo, count - 1);
    if (historyTime[at (i)] > t)
        while (i > lo && historyTime[at (i)] > t)
            --i;
    else
        while (i + 1 <= count - 1 && historyTime[at (i + 1)] <= t)
            ++i;
    searchHint = i;
    if (i + 1 <= count - 1 && (historyTime[at (i + 1)] - t) < (t - historyTime[at (i)]))
        ++i;

    int voicedNear = 0;
    for (std::int64_t j = i - 1; j <= i + 1; ++j)
        if (j >= lo && j <= count - 1 && historyVoiced[at (j)] != 0)
            ++voicedNear;
    if (voicedNear < 2)
    {
        const auto bridged = bridgeGap (i, lo, t);
        return bridged.valid ? bridged : runOnset (i, lo, t);
    }
    if (! withValue)
        return { true, 0.0 };

    std::array<float, 5> values {};
    int n = 0;
    for (std::int64_t j = i - 2; j <= i + 2; ++j)
        if (j >= lo && j <= count - 1 && historyVoiced[at (j)] != 0)
            values[static_cast<size_t> (n++)] = historyValue[at (j)];
    for (int a = 1; a < n; ++a) // insertion sort of at most five values
        for (int b = a; b > 0 && values[static_cast<size_t> (b - 1)] > values[static_cast<size_t> (b)]; --b)
            std::swap (values[static_cast<size_t> (b - 1)], values[static_cast<size_t> (b)]);
    return { true, static_cast<double> (values[static_cast<size_t> (n / 2)]) };
}

PitchDetector::LogReading PitchDetector::bridgeGap (std::int64_t i, std::int64_t lo, std::int64_t t) const noexcept
{
    const auto at = historySlot;
    const std::int64_t newest = entryCount - 1;
    if (historyVoiced[at (i)] != 0)
        return {}; // a lone voiced entry
    // The run before the gap: at least two voiced entries.
    std::int64_t before = i - 1;
    while (before > lo && i - before <= kBridgedEntries && historyVoiced[at (before)] == 0)
        --before;
    if (before <= lo || historyVoiced[at (before)] == 0 || historyVoiced[at (before - 1)] == 0)
        return {};
    std::int64_t after = i + 1;
    while (after <= newest && after - before - 1 <= kBridgedEntries && historyVoiced[at (after)] == 0)
        ++after;
    if (after - before - 1 > kBridgedEntries)
        return {};
    // A gap still open at the newest entry holds the pitch before it; the
    // first analyses after the gap decide, once they are in. The pitch at a
    // run's edge is the median of its three entries there: the frame that
    // last read a voice breaking up may have read it at a harmonic.
    if (after >= newest)
        return { true, runEdgePitch (before, -1, lo) };
    if (historyVoiced[at (after + 1)] == 0)
        return {}; // a lone voiced entry after the gap does not close it
    return { true,
        t - historyTime[at (before)] <= historyTime[at (after)] - t ? runEdgePitch (before, -1, lo)
                                                                    : runEdgePitch (after, 1, lo) };
}

double PitchDetector::runEdgePitch (std::int64_t edge, int step, std::int64_t lo) const noexcept
{
    std::array<float, 3> values {};
    int n = 0;
    for (std::int64_t j = edge; n < 3 && j >= lo && j < entryCount && historyVoiced[historySlot (j)] != 0; j += step)
        values[static_cast<size_t> (n++)] = historyValue[historySlot (j)];
    std::sort (values.begin (), values.begin () + n);
    // Of two, the higher, as the median of the neighbours takes it.
    return static_cast<double> (values[static_cast<size_t> (n / 2)]);
}

PitchDetector::LogReading PitchDetector::runOnset (std::int64_t i, std::int64_t lo, std::int64_t t) const noexcept
{
    const auto at = historySlot;
    const std::int64_t newest = entryCount - 1;
    // Only an onset out of unvoiced sound: the entry nearest t and the one
    // before it unvoiced (a voiced one there is a gap's business).
    if (historyVoiced[at (i)] != 0 || (i - 1 >= lo && historyVoiced[at (i - 1)] != 0))
        return {};
    std::int64_t first = i + 1;
    while (first <= newest && historyVoiced[at (first)] == 0 && historyTime[at (first)] - t <= reach)
        ++first;
    if (first + 1 > newest || historyVoiced[at (first)] == 0 || historyVoiced[at (first + 1)] == 0
        || historyTime[at (first)] - t > reach)
        return {};
    return { true, runEdgePitch (first, 1, lo) };
}
} // namespace vq
