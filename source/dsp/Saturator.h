#pragma once

namespace vq
{
/** Placeholder stage: a fixed 24-sample delay until the real stage lands. */
class Saturator
{
public:
    static constexpr int kDelaySamples = 24;

    void prepare (double sampleRate) { (void) sampleRate; for (auto& r : ring) for (auto& s : r) s = 0.0f; pos = 0; }
    void setParams (const float* params) noexcept { (void) params; }
    void process (float* left, float* right, int numSamples) noexcept
    {
        float* ch[2] = { left, right };
        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                ring[c][pos] = ch[c][i];
                ch[c][i] = ring[c][(pos + 32 - kDelaySamples) % 32];
            }
            pos = (pos + 1) % 32;
        }
    }

private:
    float ring[2][32] {};
    int pos = 0;
};
} // namespace vq
