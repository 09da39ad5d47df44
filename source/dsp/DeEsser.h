#pragma once

namespace vq
{
/** Placeholder stage: passes audio through unchanged until the real stage lands. */
class DeEsser
{
public:
    void prepare (double sampleRate) { (void) sampleRate; }
    void setParams (const float* params) noexcept { (void) params; }
    void process (float* left, float* right, int numSamples) noexcept { (void) left; (void) right; (void) numSamples; }

};
} // namespace vq
