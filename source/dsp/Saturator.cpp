#include "Saturator.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vq
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** e^x for x in [-80, 0], within 2 ulp of std::exp, written so the compiler
    can vectorise loops around it: Cody-Waite reduction by ln 2, a degree-12
    Taylor polynomial on |r| <= 0.35 (truncation below 2e-16), and 2^n built
    directly in the exponent bits. */
inline double expNonPositive (double x) noexcept
{
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer in the low bits
    x = std::max (x, -80.0);
    const double shifted = x * log2e + shifter;
    const double n = shifted - shifter;
    const double r = (x - n * ln2Hi) - n * ln2Lo;

    double p = 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;

    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    bits = (bits + 1023) << 52; // the low mantissa bits hold n; n + 1023 is the biased exponent
    double scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

/** tanh from one exponential: (1 - e) / (1 + e) with e = exp (-2|x|). Its
    absolute error stays near 1e-16 everywhere, far below what the float
    output can resolve. */
inline double tanhFast (double x) noexcept
{
    const double e = expNonPositive (-2.0 * std::abs (x));
    const double t = (1.0 - e) / (1.0 + e);
    return x < 0.0 ? -t : t;
}
} // namespace

Saturator::Saturator() noexcept
{
    // Windowed-sinc half-band: cutoff at a quarter of the doubled rate.
    double sum = 0.0;
    for (int j = 0; j < kNumTaps; ++j)
    {
        const int m = j - kCentre;
        const double sinc = m == 0 ? 0.5 : std::sin (m * kPi / 2.0) / (m * kPi);
        const double phase = 2.0 * kPi * j / (kNumTaps - 1);
        const double blackman = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
        taps[j] = sinc * blackman;
        sum += taps[j];
    }
    for (auto& t : taps)
        t /= sum;
    for (int j = 0; j < kHistory; ++j)
        oddTaps[j] = taps[2 * j + 1];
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

// Built for AVX-512, AVX2 and baseline x86-64, picked once at load for the
// processor; the wider builds may fuse multiply-adds, which moves the double
// sums in their last bits only. Not under ThreadSanitizer: it instruments the
// clones' resolver, which the loader runs before the sanitizer is set up.
#if (defined(__GNUC__) && ! defined(__clang__)) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__)
__attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
void Saturator::processChunk (Channel& ch, float* x, int n, int processed, const float* fades, double k,
                              double norm) noexcept
{
    constexpr int H = kHistory;
    const double m = static_cast<double> (mix);
    const double centre = taps[kCentre];

    for (int i = 0; i < n; ++i)
        ch.dry[H + i] = x[i];

    // Interpolation: the on-grid phase is the input 12 samples back (times
    // 2 * centre tap), the mid-point phase a 24-tap FIR; both are shaped.
    double* in = ch.input + H;
    for (int i = 0; i < processed; ++i)
        in[i] = static_cast<double> (x[i]);
    double* a = ch.shapedA + H;
    double* b = ch.shapedB + H;
    for (int i = 0; i < processed; ++i)
    {
        double ub = 0.0;
        for (int j = 0; j < H; ++j)
            ub += oddTaps[j] * in[i - j];
        ub *= 2.0;
        const double ua = 2.0 * centre * in[i - kCentre / 2];
        a[i] = (1.0 - m) * ua + m * tanhFast (k * ua) * norm;
        b[i] = (1.0 - m) * ub + m * tanhFast (k * ub) * norm;
    }

    // Decimation at the on-grid phase: the centre tap on the on-grid value
    // 12 samples back, the odd taps on the 24 preceding mid-point values.
    for (int i = 0; i < processed; ++i)
    {
        double wet = centre * a[i - kCentre / 2];
        for (int j = 0; j < H; ++j)
            wet += oddTaps[j] * b[i - 1 - j];
        const auto d = static_cast<double> (ch.dry[i + H - kDelaySamples]);
        x[i] = static_cast<float> (d + (wet - d) * static_cast<double> (fades[i]));
    }
    for (int i = processed; i < n; ++i)
        x[i] = ch.dry[i + H - kDelaySamples];

    // Carry the newest history to the front for the next chunk.
    std::memmove (ch.dry, ch.dry + n, H * sizeof (float));
    if (processed > 0)
    {
        std::memmove (ch.input, ch.input + processed, H * sizeof (double));
        std::memmove (ch.shapedA, ch.shapedA + processed, H * sizeof (double));
        std::memmove (ch.shapedB, ch.shapedB + processed, H * sizeof (double));
    }
}

void Saturator::process (float* left, float* right, int numSamples) noexcept
{
    const bool active = enabled && drive > 0.0f;
    const double k = 1.0 + 9.0 * static_cast<double> (drive);
    const double norm = 1.0 / std::tanh (k);
    const float step = (active ? 1.0f : -1.0f) / static_cast<float> (kFadeSamples);

    float fades[kChunk];
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min (kChunk, numSamples - start);
        // A sample runs the oversampled path unless the stage is off and fully
        // faded out; the fade only falls while off, so those samples are a prefix.
        int processed = 0;
        for (int i = 0; i < n; ++i)
        {
            fade = std::clamp (fade + step, 0.0f, 1.0f);
            fades[i] = fade;
            if (active || fade > 0.0f)
                processed = i + 1;
        }
        processChunk (channels[0], left + start, n, processed, fades, k, norm);
        processChunk (channels[1], right + start, n, processed, fades, k, norm);
    }
}
} // namespace vq
