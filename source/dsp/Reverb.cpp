/*
 * Mixes a mono reverb tail into a stereo buffer in place. Buffers and indices are laid out by
 * prepare, which has to run before process does anything, while setParams only stores scaled
 * settings that process turns into coefficients at the start of a block. Each block is then cut
 * into short segments in which no line wraps, and a segment passes through pre-delay, diffusers,
 * combs, allpasses and cut filters one whole stage at a time. Line indices, comb filter stores and
 * the ring position persist between calls.
 */
#include "Reverb.h"
#include "RingRead.h"

#include "../processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
// Delay tunings in samples at 44.1 kHz.
constexpr int ct[Reverb::kNumCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allpassTunings[Reverb::kNumAllpasses] = { 556, 441, 341, 225 };
constexpr int diffuserTunings[Reverb::kNumDiffusers] = { 142, 107 };
constexpr int kStereoSpread = 23;

// Feedback paths decay towards denormal floats, which are slow on many processors, so values this
// small are cut to zero before they are stored again.
float flushTiny (float x) noexcept
{
    return std::fabs (x) < 1e-20f ? 0.0f : x;
}

// One subtraction is enough because callers keep n within the space left before the end; landing
// exactly on the end gives 0. The index therefore stays below length, which the segment sizing in
// process relies on.
std::size_t advance (std::size_t index, int n, std::size_t length) noexcept
{
    index += static_cast<std::size_t> (n);
    return index >= length ? index - length : index;
}

// Upper bound on a segment, and the size of the stack buffers in process.
constexpr int kSegment = 64;

// Truncates, so 1116 at 48 kHz (scale about 1.0884) becomes 1214, or 1239 with the right channel's
// spread of 25. The floor of 2 keeps a line from being empty at very low rates.
size_t scaledLength (int tuning, double scale, int extra) noexcept
{
    const int length = static_cast<int> (tuning * scale) + extra;
    return static_cast<size_t> (length < 3 ? 2 : length);
}

void resetLine (std::vector<float>& buffer, size_t length)
{
    buffer.assign (length, 0.0f);
}
} // namespace

// Each sample is read into x before out is written, which is what makes in-place calls work.
void Reverb::Allpass::processSegment (const float* in, float* out, int n) noexcept
{
    // The caller keeps n within the line's end, so no read meets a value written here.
    float* line = buffer.data() + index;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float delayed = line[i];
        line[i] = flushTiny (x + delayed * 0.5f);
        out[i] = delayed - x;
    }
    index = advance (index, n, buffer.size());
}

void Reverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double scale = sampleRate / 44100.0;
    const int spread = static_cast<int> (kStereoSpread * scale);

    for (int c = 0; c < 2; ++c)
    {
        const int extra = c == 0 ? 0 : spread;
        for (int i = 0; i < kNumCombs; ++i)
        {
            auto& comb = combs[c][i];
            resetLine (comb.buffer, scaledLength (ct[i], scale, extra));
            comb.index = 0;
            comb.filterStore = 0.0f;
        }
        for (int i = 0; i < kNumAllpasses; ++i)
        {
            resetLine (allpasses[c][i].buffer, scaledLength (allpassTunings[i], scale, extra));
            allpasses[c][i].index = 0;
        }
        lowCut[c].clearState();
        highCut[c].clearState();
    }
    for (int i = 0; i < kNumDiffusers; ++i)
    {
        resetLine (diffusers[i].buffer, scaledLength (diffuserTunings[i], scale, 0));
        diffusers[i].index = 0;
    }

    // A quarter second rounded up to a power of two: 12000 samples at 48 kHz give 16384 and a mask
    // of 16383. The minimum of 4 keeps mask - 2 in process from wrapping below zero.
    const auto length = static_cast<size_t> (
        std::max<std::uint64_t> (nextPowerOfTwo (static_cast<std::uint64_t> (std::ceil (0.25 * sampleRate))), 4));
    preDelayRing.assign (length, 0.0f);
    mask = static_cast<uint64_t> (length - 1);
    writePos = 0;
    // The filter coefficients depend on the sample rate, so they must be redesigned even if the
    // cutoffs are unchanged.
    filtersDirty = true;
}

void Reverb::setParams (const float* params) noexcept
{
    enabled = params[vqp2::kRvOn] > 0.5f;
    mix = params[vqp2::kRvMix] * 0.01f;
    size = params[vqp2::kRvSize] * 0.01f;
    damping = params[vqp2::kRvDamp] * 0.01f;
    preDelayMs = params[vqp2::kRvPre];
    width = params[vqp2::kRvWidth] * 0.01f;
    const float newLow = params[vqp2::kRvLow];
    const float newHigh = params[vqp2::kRvHigh];
    // Only raises the flag; the redesign waits for the next block that produces reverb.
    if (newLow != lowCutHz || newHigh != highCutHz)
        filtersDirty = true;
    lowCutHz = newLow;
    highCutHz = newHigh;
}

void Reverb::process (float* left, float* right, int numSamples) noexcept
{
    if (preDelayRing.empty())
        return;

    // Written as a negated comparison so that a NaN mix also counts as off.
    if (! enabled || ! (mix > 0.0f))
    {
        // The tail freezes; only the pre-delay keeps moving, filled with silence.
        forEachRingRun (mask, writePos, numSamples, [this] (std::size_t cell, int, int run) {
            std::fill_n (preDelayRing.data() + cell, run, 0.0f);
        });
        writePos += static_cast<uint64_t> (numSamples);
        return;
    }

    if (filtersDirty || lowCutHz != designedLowCutHz || highCutHz != designedHighCutHz)
    {
        for (int c = 0; c < 2; ++c)
        {
            lowCut[c].setHighPass (sampleRate, lowCutHz);
            highCut[c].setLowPass (sampleRate, highCutHz);
        }
        designedLowCutHz = lowCutHz;
        designedHighCutHz = highCutHz;
        filtersDirty = false;
    }

    // Feedback spans 0.7 to 0.98 and damp 0.05 to 0.9; the clamps hold these ranges even if the
    // public fields were set out of range.
    const float roomFeedback = 0.28f * std::clamp (size, 0.0f, 1.0f) + 0.7f;
    const float damp = 0.85f * std::clamp (damping, 0.0f, 1.0f) + 0.05f;
    // Negative delays become 0 before the unsigned cast, and the upper limit keeps the read inside
    // the ring. For example, 20 ms at 48 kHz is 960 samples.
    const long preRounded = std::max (0L, std::lround (preDelayMs * 0.001 * sampleRate));
    const uint64_t preSamples = std::min (static_cast<uint64_t> (preRounded), mask - 2);
    // The two weights always add up to 1: width 1 gives 1 and 0, keeping the channels apart, and
    // width 0 gives 0.5 each, the same wet signal on both sides.
    const float wet1 = 0.5f * width + 0.5f;
    const float wet2 = 0.5f * (1.0f - width);
    const float gain = 3.0f * mix;

    // Segments in which no delay line wraps: inside one, every line reads
    // values written at least one line length ago, so each stage can run over
    // the whole segment before the next (the same arithmetic in the same order
    // as sample by sample), on plain pointers with no index checks.
    float x[kSegment], sum[2][kSegment];
    for (int start = 0; start < numSamples;)
    {
        // Every index is below its line's length, so room is at least 1 and the loop advances.
        // Right after prepare at 44.1 kHz, a long block starts with segments of 64, 43 (the 107
        // line ends) and 35 (the 142 line ends).
        std::size_t room = static_cast<std::size_t> (std::min (kSegment, numSamples - start));
        for (const auto& d : diffusers)
            room = std::min (room, d.buffer.size() - d.index);
        for (int c = 0; c < 2; ++c)
        {
            for (const auto& comb : combs[c])
                room = std::min (room, comb.buffer.size() - comb.index);
            for (const auto& a : allpasses[c])
                room = std::min (room, a.buffer.size() - a.index);
        }
        const int n = static_cast<int> (room);
        const float* inL = left + start;
        const float* inR = right + start;

        // Written before it is read, so a pre-delay of 0 passes the input at once.
        for (int i = 0; i < n; ++i)
        {
            const uint64_t p = writePos + static_cast<uint64_t> (i);
            preDelayRing[static_cast<size_t> (p & mask)] = (inL[i] + inR[i]) * 0.015f;
            // While p is still smaller than preSamples the unsigned difference wraps, but the mask
            // still yields the right cell, which holds the zero from prepare.
            x[i] = preDelayRing[static_cast<size_t> ((p - preSamples) & mask)];
        }
        for (auto& d : diffusers)
            d.processSegment (x, x, n);

        for (int c = 0; c < 2; ++c)
        {
            float* lines[kNumCombs];
            float stores[kNumCombs];
            for (int k = 0; k < kNumCombs; ++k)
            {
                // Pointers and filter states are held in locals for the segment; the states and
                // advanced indices must be written back after the loop.
                lines[k] = combs[c][k].buffer.data() + combs[c][k].index;
                stores[k] = combs[c][k].filterStore;
            }
            for (int i = 0; i < n; ++i)
            {
                float acc = 0.0f;
                for (int k = 0; k < kNumCombs; ++k)
                {
                    // The comb's output is the undamped delayed value; damping only shapes what is
                    // fed back.
                    const float out = lines[k][i];
                    stores[k] = flushTiny (out * (1.0f - damp) + stores[k] * damp);
                    lines[k][i] = flushTiny (x[i] + stores[k] * roomFeedback);
                    acc += out;
                }
                sum[c][i] = acc;
            }
            for (int k = 0; k < kNumCombs; ++k)
            {
                combs[c][k].filterStore = stores[k];
                combs[c][k].index = advance (combs[c][k].index, n, combs[c][k].buffer.size());
            }
            for (auto& a : allpasses[c])
                a.processSegment (sum[c], sum[c], n);
        }

        float* outL = left + start;
        float* outR = right + start;
        for (int i = 0; i < n; ++i)
        {
            // Both filtered values are needed before either output is written, since each side
            // mixes both. The filters carry state, so each runs exactly once per sample.
            const float y0 = highCut[0].processFloat (lowCut[0].processFloat (sum[0][i]));
            const float y1 = highCut[1].processFloat (lowCut[1].processFloat (sum[1][i]));
            outL[i] = inL[i] + gain * (wet1 * y0 + wet2 * y1);
            outR[i] = inR[i] + gain * (wet1 * y1 + wet2 * y0);
        }
        writePos += static_cast<uint64_t> (n);
        start += n;
    }
}
} // namespace vq
