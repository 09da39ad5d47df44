/*
 * Turns filter settings into the five stored coefficients of a second-order section. Each design
 * takes the cosine and sine of its clamped frequency from designAngle, forms six raw coefficients
 * and passes them to setNormalised. The filter memory s1 and s2 is not touched, so a section can
 * be redesigned while audio runs through it.
 */
#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// The cut filters use Q = 1/1.4142 (four decimals); the shelves use sqrt(2) exactly.
constexpr double kCutQDivisor = 1.4142;

struct Trig
{
    double c, sn;
};

Trig designAngle (double sampleRate, double freqHz) noexcept
{
    // The upper limit is applied last and wins if the two cross. At 48 kHz a request for 30000 Hz
    // becomes 21600 Hz, which keeps the angle below pi and the sine positive.
    const double f = std::min (0.45 * sampleRate, std::max (10.0, freqHz));
    const double w = 2.0 * kPi * f / sampleRate;
    return { std::cos (w), std::sin (w) };
}
} // namespace

void Biquad::setNormalised (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
{
    b0 = nb0 / na0;
    b1 = nb1 / na0;
    b2 = nb2 / na0;
    a1 = na1 / na0;
    a2 = na2 / na0;
}

void Biquad::setHighPass (double sampleRate, double freqHz) noexcept
{
    const auto [c, sn] = designAngle (sampleRate, freqHz);
    const double alpha = sn / kCutQDivisor;
    setNormalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setLowPass (double sampleRate, double freqHz) noexcept
{
    const auto [c, sn] = designAngle (sampleRate, freqHz);
    const double alpha = sn / kCutQDivisor;
    setNormalised ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setPeaking (double sampleRate, double freqHz, double gainDb, double q) noexcept
{
    const auto [c, sn] = designAngle (sampleRate, freqHz);
    // Dividing by 40 makes A the square root of the linear gain, since the gain at the centre is A
    // squared: -12 dB gives A near 0.5 and a gain near 0.25. At 0 dB numerator and denominator are
    // equal and the response is flat.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = sn / (2.0 * q);
    setNormalised (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

void Biquad::setLowShelf (double sampleRate, double freqHz, double gainDb) noexcept
{
    const auto [c, sn] = designAngle (sampleRate, freqHz);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = sn * std::sqrt (2.0) * std::sqrt (A);
    setNormalised (A * ((A + 1.0) - (A - 1.0) * c + beta),
                   2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                   A * ((A + 1.0) - (A - 1.0) * c - beta),
                   (A + 1.0) + (A - 1.0) * c + beta,
                   -2.0 * ((A - 1.0) + (A + 1.0) * c),
                   (A + 1.0) + (A - 1.0) * c - beta);
}

void Biquad::setHighShelf (double sampleRate, double freqHz, double gainDb) noexcept
{
    const auto [c, sn] = designAngle (sampleRate, freqHz);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = sn * std::sqrt (2.0) * std::sqrt (A);
    // Mirrors the low shelf: the gain is 1 at DC and A squared at half the sample rate.
    setNormalised (A * ((A + 1.0) + (A - 1.0) * c + beta),
                   -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                   A * ((A + 1.0) + (A - 1.0) * c - beta),
                   (A + 1.0) - (A - 1.0) * c + beta,
                   2.0 * ((A - 1.0) - (A + 1.0) * c),
                   (A + 1.0) - (A - 1.0) * c - beta);
}
} // namespace vq
