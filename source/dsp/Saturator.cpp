#include "Saturator.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
}

Saturator::Saturator() noexcept
{
    // Windowed-sinc half-band: cutoff at a quarter of the doubled rate.
    constexpr int centre = kNumTaps / 2;
    double sum = 0.0;
    for (int j = 0; j < kNumTaps; ++j)
    {
        const int m = j - centre;
        const double sinc = m == 0 ? 0.5 : std::sin (m * kPi / 2.0) / (m * kPi);
        const double phase = 2.0 * kPi * j / (kNumTaps - 1);
        const double blackman = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
        taps[j] = sinc * blackman;
        sum += taps[j];
    }
    for (auto& t : taps)
        t /= sum;
}

void Saturator::prepare (double)
{
    for (auto& ch : channels)
        ch = Channel {};
    fade = 0.0f;
}

void Saturator::setParams (const float* params) noexcept
{
    enabled = params[vqp2::kSatOn] > 0.5f;
    drive = params[vqp2::kSatDrive] * 0.01f;
    mix = params[vqp2::kSatMix] * 0.01f;
}

double Saturator::decimate (const Channel& ch) const noexcept
{
    // Only the even output phase is needed: one output per input sample.
    double acc = 0.0;
    for (std::uint64_t j = 0; j < kNumTaps; ++j)
        acc += taps[j] * ch.upsampled[(ch.upsampledPos - j) & kUpsampledMask];
    return acc;
}

float Saturator::processSample (Channel& ch, float x, bool active, double k, double norm) noexcept
{
    ch.dryRing[ch.dryPos & kDryMask] = x;
    const float dry = ch.dryRing[(ch.dryPos - kDelaySamples) & kDryMask];
    ++ch.dryPos;

    if (! active && fade <= 0.0f)
        return dry;

    ++ch.historyPos;
    ch.history[ch.historyPos & kHistoryMask] = static_cast<double> (x);

    // Zero-stuffed 2x interpolation split into its two polyphase branches; the
    // factor 2 restores the energy lost to the stuffed zeros.
    double ua = 0.0, ub = 0.0;
    constexpr std::uint64_t branchLength = kNumTaps / 2; // 24 odd taps, 25 even taps
    for (std::uint64_t j = 0; j < branchLength; ++j)
    {
        const double h = ch.history[(ch.historyPos - j) & kHistoryMask];
        ua += taps[2 * j] * h;
        ub += taps[2 * j + 1] * h;
    }
    ua += taps[kNumTaps - 1] * ch.history[(ch.historyPos - branchLength) & kHistoryMask];
    ua *= 2.0;
    ub *= 2.0;

    const double m = static_cast<double> (mix);
    const double va = (1.0 - m) * ua + m * std::tanh (k * ua) * norm;
    const double vb = (1.0 - m) * ub + m * std::tanh (k * ub) * norm;

    ++ch.upsampledPos;
    ch.upsampled[ch.upsampledPos & kUpsampledMask] = va;
    const double wet = decimate (ch);
    ++ch.upsampledPos;
    ch.upsampled[ch.upsampledPos & kUpsampledMask] = vb;

    const double d = static_cast<double> (dry);
    return static_cast<float> (d + (wet - d) * static_cast<double> (fade));
}

void Saturator::process (float* left, float* right, int numSamples) noexcept
{
    const bool active = enabled && drive > 0.0f;
    const double k = 1.0 + 9.0 * static_cast<double> (drive);
    const double norm = 1.0 / std::tanh (k);
    const float step = (active ? 1.0f : -1.0f) / static_cast<float> (kFadeSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        fade = std::clamp (fade + step, 0.0f, 1.0f);
        left[i] = processSample (channels[0], left[i], active, k, norm);
        right[i] = processSample (channels[1], right[i], active, k, norm);
    }
}
} // namespace vq
