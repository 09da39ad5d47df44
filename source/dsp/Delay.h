#pragma once

namespace vq
{
/** Placeholder stage: passes audio through unchanged until the real stage lands. */
class Delay
{
public:
    void prepare (double sampleRate) { (void) sampleRate; }
    void setParams (const float* params, double tempoBpm) noexcept { (void) params; (void) tempoBpm; }
    void process (float* left, float* right, int numSamples) noexcept { (void) left; (void) right; (void) numSamples; }
};
} // namespace vq
