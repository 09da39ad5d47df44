#pragma once

#include <cmath>
#include <vector>

namespace vq
{
/** Placeholder pitch path: a plain delay of the pitch path's latency until the
    detector, quantizer and shifter land. The latency is already final. */
class PitchCorrector
{
public:
    void prepare (double sampleRate)
    {
        const int D = std::max (1, (int) std::floor (sampleRate / 11000.0));
        const double fsd = sampleRate / D;
        const int tauMax = (int) std::ceil (fsd / 80.0) + 2;
        const int W = (int) std::ceil (fsd / 80.0) + 10;
        const int hop = std::max ((int) std::lround (0.0025 * sampleRate), D);
        const int ceilP = (int) std::ceil (sampleRate / 80.0);
        const int A = 3 * hop + ceilP + 4 * D + D * (tauMax + W / 2) + 65;
        const int B = (int) (0.1 * sampleRate / 80.0) + (int) (0.5 * sampleRate / 80.0) + 2 * ceilP + 66;
        pitchLatency = std::max (A, B);
        int len = 1;
        while (len < pitchLatency + 1) len <<= 1;
        ring.assign ((size_t) len, 0.0f);
        mask = len - 1;
        reset();
    }
    int latency() const noexcept { return pitchLatency; }
    void setParams (const float* params) noexcept { (void) params; }
    void reset() noexcept
    {
        std::fill (ring.begin(), ring.end(), 0.0f);
        counter = 0;
        detectedCents = outputCents = 0.0;
        pitchVoiced = false;
    }
    float processSample (float mid) noexcept
    {
        ring[(size_t) (counter & mask)] = mid;
        ++counter;
        const long long o = counter - 1 - pitchLatency;
        return o < 0 ? 0.0f : ring[(size_t) (o & mask)];
    }

    double detectedCents = 0.0, outputCents = 0.0;
    bool pitchVoiced = false;

private:
    int pitchLatency = 1969;
    std::vector<float> ring;
    long long counter = 0, mask = 0;
};
} // namespace vq
