#include "PitchCorrector.h"
#include "RingRead.h"

#include "../processor/ParamTable.h"
#include "PitchKernels.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** Four-point Catmull-Rom interpolation between x[1] and x[2], at u in [0, 1). */
inline float catmullRom (const float* x, float u) noexcept
{
    const float u2 = u * u, u3 = u2 * u;
    return (-0.5f * u + u2 - 0.5f * u3) * x[0] + (1.0f - 2.5f * u2 + 1.5f * u3) * x[1]
        + (0.5f * u + 2.0f * u2 - 1.5f * u3) * x[2] + (-0.5f * u2 + 0.5f * u3) * x[3];
}

/** w[n] = 0.5 (1 + cos (start + n step)) for n < count. Four rotations run
    side by side (each by four steps), which keeps the loop from waiting on
    one long dependency chain; in double precision their drift stays far below
    float resolution over a grain. */
void fillHann (float* w, int count, double start, double step) noexcept
{
    double c[4], s[4];
    for (int k = 0; k < 4; ++k)
    {
        c[k] = std::cos (start + k * step);
        s[k] = std::sin (start + k * step);
    }
    const double rc = std::cos (4.0 * step), rs = std::sin (4.0 * step);
    int n = 0;
    for (; n + 3 < count; n += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            w[n + k] = static_cast<float> (0.5 * (1.0 + c[k]));
            const double nc = c[k] * rc - s[k] * rs;
            s[k] = s[k] * rc + c[k] * rs;
            c[k] = nc;
        }
    }
    for (int k = 0; n < count; ++n, ++k)
        w[n] = static_cast<float> (0.5 * (1.0 + c[k]));
}
} // namespace

void PitchCorrector::prepare (double fs)
{
    sampleRate = fs;
    const auto k = DetectorConstants::forRate (fs);
    const int longestPeriod = static_cast<int> (std::ceil (fs / 80.0));
    maxHalf = longestPeriod + 1;
    hop = k.hop;

    // A: the analysis of the frame that covers an output time lands before the
    // synthesis needs it. B: a grain and its mark search never read the future.
    const int D = k.decimation;
    const int latencyA = 3 * k.hop + longestPeriod + 4 * D + D * (k.tauMax + k.window / 2) + 65;
    const int latencyB
        = static_cast<int> (0.1 * fs / 80.0) + static_cast<int> (0.5 * fs / 80.0) + 2 * longestPeriod + 66;
    pitchLatency = std::max (latencyA, latencyB);
    fadeStep = static_cast<float> (1.0 / (0.002 * fs));

    detector.prepare (fs, 4 * pitchLatency + 8192);

    const auto accLength = static_cast<int> (nextPowerOfTwo (static_cast<std::uint64_t> (4 * maxHalf + 64)));
    numerator.assign (static_cast<size_t> (accLength), 0.0f);
    windowSum.assign (static_cast<size_t> (accLength), 0.0f);
    accMask = accLength - 1;

    // The mark search compares 2H + 1 samples, H at most half the longest
    // period the range allows (down to 40 Hz to leave room), over +-60 offsets.
    const int maxSearchHalf = static_cast<int> (std::ceil (fs / 80.0)) + 8;
    reference.assign (static_cast<size_t> (2 * maxSearchHalf + 1), 0.0);
    search.assign (static_cast<size_t> (2 * maxSearchHalf + 1 + pitchkernels::roundUpToBlock (121)), 0.0);
    crossSums.assign (static_cast<size_t> (pitchkernels::roundUpToBlock (121)), 0.0);
    grainWindow.assign (static_cast<size_t> (2 * maxHalf + 4), 0.0f);
    grainContent.assign (grainWindow.size (), 0.0f);
    grainSource.assign (grainWindow.size (), 0.0f);

    amount = 1.0;
    retuneMs = 15.0;
    humanize = 0.0;
    stickinessCents = 10.0;
    transposeSemis = 0.0;
    fineCents = 0.0;
    referenceHz = 440.0;
    detector.lowHz = 80.0;
    detector.highHz = 1000.0;
    detector.sensitivity = 0.75;
    detector.setGateDb (-80.0);
    key = 0;
    scale = 0;
    noteOn.fill (true);
    noteCents.fill (0.0f);
    rebuildQuantizer ();

    reset ();
}

void PitchCorrector::rebuildQuantizer () noexcept
{
    quantizer.build (key, scale, noteOn.data (), noteCents.data ());
    hasNote = false;
}

void PitchCorrector::setParams (const float* p) noexcept
{
    using namespace vqp2;
    amount = p[kTuneAmt] / 100.0;
    retuneMs = p[kRetune];
    humanize = p[kHumanize] / 100.0;
    stickinessCents = p[kHyst];
    transposeSemis = p[kTranspose];
    fineCents = p[kFine];
    referenceHz = p[kRefA];
    detector.lowHz = p[kRangeLow];
    detector.highHz = p[kRangeHigh];
    detector.sensitivity = p[kSens] / 100.0;
    detector.setGateDb (p[kGateDb]);

    const int newKey = static_cast<int> (p[kKey]);
    const int newScale = static_cast<int> (p[kScale]);
    bool changed = newKey != key || newScale != scale;
    for (int i = 0; i < 12; ++i)
    {
        const bool on = p[kNOn0 + i] > 0.5f;
        const float cents = p[kNCt0 + i];
        changed = changed || on != noteOn[static_cast<size_t> (i)] || cents != noteCents[static_cast<size_t> (i)];
        noteOn[static_cast<size_t> (i)] = on;
        noteCents[static_cast<size_t> (i)] = cents;
    }
    key = newKey;
    scale = newScale;
    if (changed)
        rebuildQuantizer ();
}

void PitchCorrector::reset () noexcept
{
    detector.reset ();
    std::fill (numerator.begin (), numerator.end (), 0.0f);
    std::fill (windowSum.begin (), windowSum.end (), 0.0f);
    hasNote = false;
    currentNote = 0.0;
    nextEpoch = 0.0;
    lastMark = 0.0;
    shiftCents = 0.0;
    voicedTime = 0.0;
    lastStep = 0.0;
    hasMark = false;
    runStarted = false;
    voicedMix = 0.0f;
    voicedTarget = 0.0f;
    detectedCents = 0.0;
    outputCents = 0.0;
    pitchVoiced = false;
}

float PitchCorrector::processSample (float mid) noexcept
{
    detector.push (mid);
    const std::int64_t out = detector.written () - 1 - pitchLatency;
    if (out < 0)
        return 0.0f;

    while (static_cast<double> (out + maxHalf) >= nextEpoch)
        synthesisStep (nextEpoch, out);

    const float dry = detector.input (out);
    if (out % 16 == 0)
        voicedTarget = detector.voicedAt (out) ? 1.0f : 0.0f;
    voicedMix += (voicedTarget - voicedMix) * fadeStep;
    // Fading out, the mix would otherwise sink into the subnormal range (about
    // 1e-43 after 9,500 unvoiced samples) wherever denormals are not flushed.
    if (voicedMix < 1.0e-6f)
        voicedMix = 0.0f;

    const auto cell = static_cast<size_t> (out & accMask);
    const float den = windowSum[cell];
    const float synth = den > 1e-4f ? numerator[cell] / den : dry;
    numerator[cell] = 0.0f;
    windowSum[cell] = 0.0f;
    return dry + (synth - dry) * voicedMix;
}

void PitchCorrector::synthesisStep (double epoch, std::int64_t out) noexcept
{
    const auto reading = pitchAt (static_cast<std::int64_t> (epoch));
    if (!reading.valid)
    {
        nextEpoch = epoch + hop;
        hasMark = false;
        runStarted = false;
        pitchVoiced = false;
        return;
    }

    const double lowHz = detector.lowHz;
    const double highHz = std::max (detector.highHz, lowHz + 50.0);
    const double f = std::clamp (reading.hz, 0.8 * lowHz, 1.2 * highHz);
    const double period = sampleRate / f;
    const double detected = 1200.0 * std::log2 (f / referenceHz) + 6900.0;

    if (!runStarted)
    {
        runStarted = true;
        hasNote = false;
        shiftCents = kRunPending;
        voicedTime = 0.0;
        lastStep = period;
    }

    const double target = applyStickiness (detected, quantizer.snap (detected), stickinessCents, hasNote, currentNote);
    const double desired = target + 100.0 * transposeSemis + fineCents - detected;

    const double timeConstant = 0.001 * retuneMs * (1.0 + 3.0 * humanize * std::min (voicedTime / 0.35, 1.0));
    double shift;
    if (shiftCents > 1e8)
        shift = timeConstant < 0.005 ? desired : 0.0;
    else if (timeConstant <= 0.0001)
        shift = desired;
    else
        shift = shiftCents + (desired - shiftCents) * (1.0 - std::exp (-(lastStep / sampleRate) / timeConstant));
    shiftCents = shift;

    const double applied = amount * shift;
    const double ratio = std::clamp (std::exp2 (applied / 1200.0), 0.5, 2.0);
    const double outPeriod = std::clamp (period / ratio, sampleRate / 1500.0, sampleRate / 80.0);

    const double mark = findMark (epoch, period);

    // Hann grain of half-width G centred on the epoch, read around the mark.
    // The window sum (denominator) always uses G = max (Q, P), which overlaps
    // consecutive grains by half and sums to about one. For shifts down by more
    // than a whole tone the grain's content gets a narrower window of
    // half-width 1.125 P: with G = Q a grain would carry several source periods
    // and, normalised by the window sum, the output would keep the source
    // pitch (an octave down it reproduces the input exactly). The narrower
    // content window leaves the gaps between pitch pulses that make the lower
    // pitch. Below 1.125 P (about 204 cents down) both windows are the same;
    // the quantizer asks for more only when the allowed notes lie far apart
    // (a custom note map with few notes on: up to 600 cents down), and
    // transpose and fine tune add to that.
    const double maxHalfWidth = static_cast<double> (maxHalf);
    const double half = std::min (std::max ({ outPeriod, period, 16.0 }), maxHalfWidth);
    const double contentHalf
        = std::min (std::max ({ std::min (outPeriod, 1.125 * period), period, 16.0 }), maxHalfWidth);
    const auto epochFloor = static_cast<std::int64_t> (std::floor (epoch));
    const double frac = epoch - static_cast<double> (epochFloor);

    // Output times u = floor (epoch) + i with |i - frac| < half and u not yet
    // consumed by the output.
    const auto firstIndex = [frac] (double h) { return static_cast<int> (std::floor (frac - h)) + 1; };
    const auto lastIndex = [frac] (double h) { return static_cast<int> (std::ceil (frac + h)) - 1; };
    const int iFirst = static_cast<int> (std::max<std::int64_t> (firstIndex (half), out - epochFloor));
    const int iLast = lastIndex (half);
    if (iFirst <= iLast)
    {
        const int count = iLast - iFirst + 1;
        float* sumWindow = grainWindow.data ();
        float* contentWindow = grainWindow.data ();
        fillHann (sumWindow, count, (iFirst - frac) * kPi / half, kPi / half);
        if (contentHalf < half)
        {
            contentWindow = grainContent.data ();
            const int cFirst = std::max (firstIndex (contentHalf), iFirst);
            const int cLast = lastIndex (contentHalf);
            std::fill (contentWindow, contentWindow + count, 0.0f);
            if (cFirst <= cLast)
                fillHann (contentWindow + (cFirst - iFirst), cLast - cFirst + 1, (cFirst - frac) * kPi / contentHalf,
                    kPi / contentHalf);
        }

        // The grain's content, output position i read at source position
        // mark + (i - frac) * step. For the small shifts of tuning the step is
        // the shift's ratio (resampledShare): the content then repeats at the
        // output period, each harmonic of the voice lands where the output's
        // harmonic is, and overlapping grains add in phase. At step 1 (the
        // content at the source period, as for larger shifts, which keep the
        // formants) each output harmonic mixes two neighbouring harmonics of
        // the voice, which add or cancel by their phases.
        const double share = resampledShare (applied);
        const double step = share > 0.0 ? std::pow (period / outPeriod, share) : 1.0;
        const double startPos = mark + (iFirst - frac) * step;
        const auto first = static_cast<std::int64_t> (std::floor (startPos)) - 1;
        // Samples from `first` the grain may read: up to two past the last
        // position, and one more for a run's fraction rounding below 0.
        const auto span = static_cast<std::int64_t> (std::floor (startPos + (count - 1) * step)) + 4 - first;
        const double offset = startPos - static_cast<double> (first); // at least 1
        const float* ring = detector.inputData ();
        const std::int64_t ringMask = detector.inputMaskValue ();
        const std::int64_t srcFirst = first & ringMask;
        float* value = grainSource.data ();
        if (srcFirst + span <= ringMask + 1)
        {
            // Contiguous in the input ring (the usual case). The step lies
            // within 3 % of one sample, so the source index moves on by one per
            // output sample for runs of 30 samples and more (at step 1 the whole
            // grain), while the fraction drifts by step - 1: each run is a
            // vectorisable loop.
            const float* x = ring + srcFirst;
            const double drift = step - 1.0;
            for (int n = 0; n < count;)
            {
                const double pos = offset + n * step;
                const auto i = static_cast<int> (pos);
                const double u0 = pos - i;
                const double room = drift == 0.0
                    ? count - n
                    : std::min (drift > 0.0 ? (1.0 - u0) / drift : u0 / -drift + 1.0, static_cast<double> (count - n));
                const int run = std::max (static_cast<int> (room), 1);
                const float* src = x + i - 1;
                float* dst = value + n;
                const auto uStart = static_cast<float> (u0), uStep = static_cast<float> (drift);
                for (int m = 0; m < run; ++m)
                    dst[m] = catmullRom (src + m, uStart + static_cast<float> (m) * uStep);
                n += run;
            }
        }
        else
        {
            for (int n = 0; n < count; ++n)
            {
                const double pos = offset + n * step;
                const auto i = static_cast<int> (pos);
                const std::array<float, 4> x { ring[(first + i - 1) & ringMask], ring[(first + i) & ringMask],
                    ring[(first + i + 1) & ringMask], ring[(first + i + 2) & ringMask] };
                value[n] = catmullRom (x.data (), static_cast<float> (pos - i));
            }
        }
        forEachRingRun (static_cast<std::uint64_t> (accMask), static_cast<std::uint64_t> (epochFloor + iFirst), count,
            [&] (std::size_t cell, int from, int run)
            {
                float* num = numerator.data () + cell;
                float* den = windowSum.data () + cell;
                for (int n = 0; n < run; ++n)
                {
                    num[n] += contentWindow[from + n] * value[from + n];
                    den[n] += sumWindow[from + n];
                }
            });
    }
    finishStep (epoch, mark, outPeriod, detected, applied);
}

double PitchCorrector::resampledShare (double appliedCents) noexcept
{
    // All of a shift up to kResampledCents, none from twice that, and a share
    // falling linearly between: the formants move with the share (3 % at 50
    // cents), and larger shifts keep them where the voice has them.
    const double magnitude = std::abs (appliedCents);
    if (magnitude >= 2.0 * kResampledCents)
        return 0.0;
    return magnitude <= kResampledCents ? 1.0 : 2.0 - magnitude / kResampledCents;
}

void PitchCorrector::finishStep (double epoch, double mark, double outPeriod, double detected, double applied) noexcept
{
    lastMark = mark;
    hasMark = true;
    nextEpoch = epoch + outPeriod;
    lastStep = outPeriod;
    voicedTime += outPeriod / sampleRate;
    detectedCents = detected;
    outputCents = detected + applied;
    pitchVoiced = true;
}

double PitchCorrector::findMark (double epoch, double period) noexcept
{
    if (!hasMark)
        return epoch;

    const double periods = std::max (0.0, std::floor ((epoch - lastMark) / period + 0.5));
    double mark = lastMark;
    if (periods > 0.0)
    {
        // Align the next mark with the waveform under the previous one by
        // normalised cross-correlation around the predicted position.
        const double predicted = lastMark + periods * period;
        const auto centre = static_cast<std::int64_t> (std::floor (lastMark + 0.5));
        const auto predictedRounded = static_cast<std::int64_t> (std::floor (predicted + 0.5));
        const int maxH = (static_cast<int> (reference.size ()) - 1) / 2;
        const int H = std::min (std::max (8, static_cast<int> (0.5 * period)), maxH);
        const int S = std::min (60, std::max (2, static_cast<int> (0.08 * period)));
        const int width = 2 * H + 1;

        const int offsets = 2 * S + 1;
        const int searchLength = width - 1 + pitchkernels::roundUpToBlock (offsets);
        for (int j = 0; j < width; ++j)
            reference[static_cast<size_t> (j)] = detector.input (centre - H + j);
        for (int j = 0; j < searchLength; ++j)
            search[static_cast<size_t> (j)] = detector.input (predictedRounded - S - H + j);

        const double* ref = reference.data ();
        const double* x = search.data ();
        const double refEnergy = pitchkernels::sumOfSquares (ref, width);
        double energy = pitchkernels::sumOfSquares (x, width);
        pitchkernels::laggedProducts (ref, x, width, offsets, crossSums.data ());

        std::array<double, 121> rho {};
        int best = 0;
        for (int i = 0; i < offsets; ++i)
        {
            if (i > 0)
            {
                // Sliding energy of the candidate window.
                const double leaving = x[i - 1], entering = x[i - 1 + width];
                energy += entering * entering - leaving * leaving;
            }
            rho[static_cast<size_t> (i)]
                = crossSums[static_cast<size_t> (i)] / std::sqrt (std::max (energy, 0.0) * refEnergy + 1e-20);
            if (rho[static_cast<size_t> (i)] > rho[static_cast<size_t> (best)])
                best = i;
        }
        double delta = 0.0;
        if (best > 0 && best < 2 * S)
        {
            const double before = rho[static_cast<size_t> (best - 1)], peak = rho[static_cast<size_t> (best)],
                         after = rho[static_cast<size_t> (best + 1)];
            const double q = before - 2.0 * peak + after;
            if (q < -1e-20)
                delta = std::clamp ((before - after) * 0.5 / q, -0.5, 0.5);
        }
        mark = static_cast<double> (predictedRounded + (best - S)) + delta + (lastMark - static_cast<double> (centre));
    }
    if (std::abs (mark - epoch) > 1.5 * period)
        mark = epoch;
    return mark;
}

} // namespace vq
