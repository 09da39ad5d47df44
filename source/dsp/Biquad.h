#pragma once

namespace vq
{
/** One second-order section in transposed direct form II, double precision.

    Coefficients are stored already divided by a0. A new section is the
    identity. The designs clamp the frequency to [10 Hz, 0.45 fs]. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Runs a single-precision sample through and rounds the result back. */
    float processFloat (float x) noexcept { return static_cast<float> (process (static_cast<double> (x))); }

    void clearState() noexcept { s1 = s2 = 0.0; }

    void setHighPass (double sampleRate, double freqHz) noexcept;
    void setLowPass (double sampleRate, double freqHz) noexcept;
    void setPeaking (double sampleRate, double freqHz, double gainDb, double q) noexcept;
    void setLowShelf (double sampleRate, double freqHz, double gainDb) noexcept;
    void setHighShelf (double sampleRate, double freqHz, double gainDb) noexcept;

private:
    void setNormalised (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept;
};
} // namespace vq
