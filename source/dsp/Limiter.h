#pragma once

#include <cmath>
#include <vector>

namespace vq
{
/** Placeholder stage: the look-ahead delay alone until the real stage lands. */
class Limiter
{
public:
    void prepare (double sampleRate)
    {
        lookAhead = std::max (3, (int) std::lround (0.0015 * sampleRate));
        for (auto& r : ring) r.assign (256, 0.0f);
        pos = 0;
    }
    void setParams (const float* params) noexcept { (void) params; }
    void process (float* left, float* right, int numSamples) noexcept
    {
        float* ch[2] = { left, right };
        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                ring[c][pos & 255] = ch[c][i];
                ch[c][i] = ring[c][(pos - (lookAhead - 1)) & 255];
            }
            ++pos;
        }
    }

    int lookAhead = 72;

private:
    std::vector<float> ring[2];
    long long pos = 0;
};
} // namespace vq
