#pragma once

// Measurement helpers for the stage tests: steady sines in, the amplitude of
// one frequency out, found by a least-squares fit of a sine and a cosine (exact
// for a pure tone whatever the window length).

#include "processor/ParamTable.h"

#include <cmath>
#include <vector>

namespace tonetest
{
constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine (double sampleRate, double hz, int numSamples, double amplitude = 0.5)
{
    std::vector<float> x (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * kPi * hz * i / sampleRate));
    return x;
}

/** Amplitude of the `hz` component of y over [start, y.size()). */
inline double amplitudeAt (const std::vector<float>& y, double sampleRate, double hz, int start)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t i = static_cast<size_t> (start); i < y.size(); ++i)
    {
        const double w = 2.0 * kPi * hz * static_cast<double> (i) / sampleRate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y[i] * s;
        yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** Gain in dB of a mono sample processor for a steady sine, after it has settled. */
template <typename ProcessSample>
double measureGainDb (ProcessSample&& processSample, double sampleRate, double hz)
{
    const int settle = static_cast<int> (0.3 * sampleRate);
    const int measure = static_cast<int> (0.2 * sampleRate);
    auto x = sine (sampleRate, hz, settle + measure);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = processSample (x[i]);
    return toDb (amplitudeAt (y, sampleRate, hz, settle) / amplitudeAt (x, sampleRate, hz, settle));
}

/** The default value of every parameter, in table order. */
inline std::vector<float> defaultParams()
{
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    return p;
}
} // namespace tonetest
