// Block size must not change the result of the block-invariant stages: the same
// settings and signal processed in blocks of 1, 7, 64 or 4096 samples give the
// same output bit for bit. (The de-esser is excluded on purpose: its cut is
// redesigned on sample indices counted from each block start.)
#include "ToneTestSignals.h"
#include "dsp/Compressor.h"
#include "dsp/Equalizer.h"
#include "dsp/Limiter.h"
#include "dsp/Saturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace vqp2;

std::vector<float> busyParams()
{
    auto p = tonetest::defaultParams();
    p[kLsGain] = 4.0f;
    p[kB1g] = -3.0f;
    p[kB2g] = 5.0f;
    p[kB3g] = 2.0f;
    p[kHsGain] = -4.0f;
    p[kLpFreq] = 12000.0f;
    p[kCpThr] = -30.0f;
    p[kCpRatio] = 6.0f;
    p[kSatDrive] = 60.0f;
    p[kSatMix] = 70.0f;
    p[kLimCeil] = -6.0f;
    return p;
}

template <typename Stage>
std::pair<std::vector<float>, std::vector<float>> runInBlocks (int blockSize)
{
    const auto params = busyParams();
    Stage stage;
    stage.prepare (44100.0);
    auto left = tonetest::sine (44100.0, 330.0, 6000, 1.2);
    auto right = tonetest::sine (44100.0, 5100.0, 6000, 0.7);
    for (size_t start = 0; start < left.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = std::min (blockSize, static_cast<int> (left.size() - start));
        stage.setParams (params.data());
        stage.process (left.data() + start, right.data() + start, n);
    }
    return { left, right };
}

template <typename Stage>
void expectBlockSizeInvariant (const char* name)
{
    const auto reference = runInBlocks<Stage> (4096);
    for (int blockSize : { 1, 7, 64 })
    {
        const auto out = runInBlocks<Stage> (blockSize);
        EXPECT_EQ (out.first, reference.first) << name << ", blocks of " << blockSize;
        EXPECT_EQ (out.second, reference.second) << name << ", blocks of " << blockSize;
    }
}

TEST (StageBlockTest, OutputDoesNotDependOnBlockSize)
{
    expectBlockSizeInvariant<vq::Equalizer> ("equalizer");
    expectBlockSizeInvariant<vq::Saturator> ("saturator");
    expectBlockSizeInvariant<vq::Compressor> ("compressor");
    expectBlockSizeInvariant<vq::Limiter> ("limiter");
}
} // namespace
