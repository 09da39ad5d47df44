// Throughput of the tone and dynamics stages one by one: samples per second
// (per channel pair) at 48 kHz in 512-sample blocks, every stage doing real work.
#include "dsp/Compressor.h"
#include "dsp/DeEsser.h"
#include "dsp/Equalizer.h"
#include "dsp/Limiter.h"
#include "dsp/Saturator.h"
#include "processor/ParamTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

std::vector<float> workingParams()
{
    using namespace vqp2;
    std::vector<float> p (kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        p[static_cast<size_t> (i)] = paramDef (i).def;
    // Every EQ band active, de-esser and compressor well over threshold,
    // saturation driven, limiter ceiling low enough to work on every peak.
    p[kLsGain] = 3.0f;
    p[kB1g] = -2.0f;
    p[kB2g] = 2.5f;
    p[kB3g] = 3.0f;
    p[kHsGain] = 2.0f;
    p[kLpFreq] = 16000.0f;
    p[kDsThr] = -45.0f;
    p[kDsAmt] = 80.0f;
    p[kCpThr] = -30.0f;
    p[kSatDrive] = 60.0f;
    p[kLimCeil] = -6.0f;
    return p;
}

/** A voice-like tone with a sibilant band on top, 0.8 peak; one second of it. */
std::vector<float> voiceLike (double gain)
{
    std::vector<float> x (static_cast<size_t> (kSampleRate));
    const double inc = 2.0 * 3.14159265358979 * 220.0 / kSampleRate;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double phase = inc * static_cast<double> (i);
        x[i] = static_cast<float> (gain * (0.5 * std::sin (phase) + 0.2 * std::sin (3.0 * phase)
                                           + 0.1 * std::sin (36.0 * phase)));
    }
    return x;
}

template <typename Stage>
void runStage (benchmark::State& state)
{
    const auto params = workingParams();
    const auto sourceLeft = voiceLike (1.0), sourceRight = voiceLike (0.9);
    Stage stage;
    stage.prepare (kSampleRate);
    std::vector<float> left (kBlock), right (kBlock);
    size_t offset = 0;

    for (auto _ : state)
    {
        // Fresh input every block (a copy costs little next to any stage).
        if (offset + kBlock > sourceLeft.size())
            offset = 0;
        std::copy_n (sourceLeft.begin() + static_cast<long> (offset), kBlock, left.begin());
        std::copy_n (sourceRight.begin() + static_cast<long> (offset), kBlock, right.begin());
        offset += kBlock;

        stage.setParams (params.data());
        stage.process (left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    state.counters["samples_per_s"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}

void BM_Equalizer (benchmark::State& state) { runStage<vq::Equalizer> (state); }
void BM_DeEsser (benchmark::State& state) { runStage<vq::DeEsser> (state); }
void BM_Compressor (benchmark::State& state) { runStage<vq::Compressor> (state); }
void BM_Saturator (benchmark::State& state) { runStage<vq::Saturator> (state); }
void BM_Limiter (benchmark::State& state) { runStage<vq::Limiter> (state); }
} // namespace

BENCHMARK (BM_Equalizer);
BENCHMARK (BM_DeEsser);
BENCHMARK (BM_Compressor);
BENCHMARK (BM_Saturator);
BENCHMARK (BM_Limiter);
