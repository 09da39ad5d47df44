#include "Limiter.h"
#include "RingRead.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr double kSnapDistance = 1.0e-6;

} // namespace

int Limiter::lookAheadFor (double rate) noexcept
{
    return std::max (3, static_cast<int> (std::lround (0.0015 * rate)));
}

void Limiter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookAhead = lookAheadFor (sampleRate);
    const auto n = static_cast<std::uint64_t> (lookAhead);

    // The gain ring must still hold the sample leaving the N-long window when the
    // new one is written, hence N + 1.
    const std::uint64_t ringLength = nextPowerOfTwo (n + 1);
    ringMask = ringLength - 1;
    delayLeft.assign (ringLength, 0.0f);
    delayRight.assign (ringLength, 0.0f);
    gainRing.assign (ringLength, 1.0f);
    gainSum = static_cast<double> (lookAhead);

    // The queue holds at most N + 1 entries (a new one before the oldest expires).
    const std::uint64_t queueLength = nextPowerOfTwo (n + 2);
    queueMask = queueLength - 1;
    minValues.assign (queueLength, 1.0f);
    minStamps.assign (queueLength, 0);
    head = tail = 0;

    gain = 1.0;
    sampleCounter = 0;
    unityRun = lookAhead;
}

void Limiter::setParams (const float* params) noexcept
{
    enabled = params[vqp2::kLimOn] > 0.5f;
    ceilingDb = params[vqp2::kLimCeil];
}

bool Limiter::atRest() const noexcept
{
    // Unity gain held, every gain in the box average exactly 1, and the
    // sliding minimum a single entry of 1.
    return gain == 1.0 && unityRun >= lookAhead && tail - head == 1 && minValues[head & queueMask] == 1.0f;
}

void Limiter::processAtRest (float* left, float* right, int numSamples, float ceiling) noexcept
{
    // What the loop in process() does when every wanted gain is 1 and the
    // limiter is at rest: the gain stays exactly 1 and the sum of the box
    // average does not move, so the audio is only delayed by N - 1 samples and
    // scaled by the (constant) average. The delay runs in chunks short enough
    // that a chunk's writes never reach a cell it still has to read.
    const auto n = static_cast<std::uint64_t> (lookAhead);
    const auto average = static_cast<float> (gainSum * (1.0 / static_cast<double> (lookAhead)));
    const auto longestChunk = static_cast<int> (ringMask + 1 - (n - 1));

    for (int start = 0; start < numSamples;)
    {
        const int count = std::min (longestChunk, numSamples - start);
        const auto now = static_cast<std::uint64_t> (sampleCounter);
        float* l = left + start;
        float* r = right + start;
        forEachRingRun (ringMask, now, count, [&] (std::size_t cell, int offset, int run) {
            std::copy_n (l + offset, run, delayLeft.data() + cell);
            std::copy_n (r + offset, run, delayRight.data() + cell);
            std::fill_n (gainRing.data() + cell, run, 1.0f);
        });
        forEachRingRun (ringMask, now - (n - 1), count, [&] (std::size_t cell, int offset, int run) {
            const float* dl = delayLeft.data() + cell;
            const float* dr = delayRight.data() + cell;
            if (enabled)
                for (int i = 0; i < run; ++i)
                {
                    l[offset + i] = std::clamp (dl[i] * average, -ceiling, ceiling);
                    r[offset + i] = std::clamp (dr[i] * average, -ceiling, ceiling);
                }
            else
                for (int i = 0; i < run; ++i)
                {
                    l[offset + i] = dl[i] * average;
                    r[offset + i] = dr[i] * average;
                }
        });
        sampleCounter += count;
        start += count;
    }

    // The newest entry of the sliding minimum: 1, stamped with the last sample.
    minValues[head & queueMask] = 1.0f;
    minStamps[head & queueMask] = sampleCounter - 1;
    unityRun = std::min<std::int64_t> (unityRun + numSamples, std::int64_t { 1 } << 40);
}

void Limiter::process (float* left, float* right, int numSamples) noexcept
{
    const float ceiling = std::pow (10.0f, ceilingDb / 20.0f);

    if (atRest())
    {
        // NaN peaks want unity gain too, as in the loop below.
        bool anyOver = false;
        if (enabled)
            for (int i = 0; i < numSamples; ++i)
                anyOver |= std::max (std::abs (left[i]), std::abs (right[i])) > ceiling;
        if (! anyOver)
        {
            processAtRest (left, right, numSamples, ceiling);
            return;
        }
    }

    const double release = std::exp (-1.0 / (0.08 * sampleRate));
    const std::int64_t n = lookAhead;
    const double invN = 1.0 / static_cast<double> (lookAhead);

    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i];
        const float xr = right[i];

        float wanted = 1.0f;
        if (enabled)
        {
            const float peak = std::max (std::abs (xl), std::abs (xr));
            if (peak > ceiling)
                wanted = ceiling / peak;
        }

        // Sliding minimum of the wanted gains over the last N samples.
        while (tail != head && minValues[(tail - 1) & queueMask] >= wanted)
            --tail;
        minValues[tail & queueMask] = wanted;
        minStamps[tail & queueMask] = sampleCounter;
        ++tail;
        while (tail != head && minStamps[head & queueMask] <= sampleCounter - n)
            ++head;
        const double held = minValues[head & queueMask];

        // Instant attack, exponential release. The release runs in double precision
        // and snaps home within 1e-6: in single precision the step (1 - rel) * (1 - gain)
        // falls under half an ulp about 1e-4 below unity, the gain would stall there
        // and a limiter that once worked would never be transparent again.
        if (held < gain)
            gain = held;
        else
        {
            gain = held + (gain - held) * release;
            if (held - gain < kSnapDistance)
                gain = held;
        }
        const auto smoothed = static_cast<float> (gain);
        unityRun = smoothed == 1.0f ? std::min<std::int64_t> (unityRun + 1, std::int64_t { 1 } << 40) : 0;

        // Box average over the same N samples turns the held step into a ramp.
        const auto now = static_cast<std::uint64_t> (sampleCounter);
        gainSum += static_cast<double> (smoothed) - static_cast<double> (gainRing[(now - static_cast<std::uint64_t> (n)) & ringMask]);
        gainRing[now & ringMask] = smoothed;
        const auto average = static_cast<float> (gainSum * invN);

        delayLeft[now & ringMask] = xl;
        delayRight[now & ringMask] = xr;
        const std::uint64_t out = now - static_cast<std::uint64_t> (n - 1);
        float yl = delayLeft[out & ringMask] * average;
        float yr = delayRight[out & ringMask] * average;
        if (enabled)
        {
            yl = std::clamp (yl, -ceiling, ceiling);
            yr = std::clamp (yr, -ceiling, ceiling);
        }
        left[i] = yl;
        right[i] = yr;
        ++sampleCounter;
    }
}
} // namespace vq
