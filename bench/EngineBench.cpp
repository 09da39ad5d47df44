// Real-time factor of the engine: seconds of audio processed per second of CPU.
#include "dsp/Engine.h"
#include "processor/ParamTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> defaultSnapshot()
{
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    return p;
}

/** Runs the engine on a sung-like test tone; `configure` adjusts the snapshot. */
template <typename Configure>
void runEngine (benchmark::State& state, Configure configure)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    auto params = defaultSnapshot();
    configure (params);

    vq::Engine engine;
    engine.prepare (sampleRate, block);
    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
    double phase = 0.0;
    const double inc = 2.0 * 3.14159265358979 * 220.0 / sampleRate;

    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            const float x = static_cast<float> (0.3 * std::sin (phase) + 0.1 * std::sin (3.0 * phase));
            phase += inc;
            left[static_cast<size_t> (i)] = x;
            right[static_cast<size_t> (i)] = x * 0.9f;
        }
        engine.process (left.data(), right.data(), block, params.data(), 120.0);
        benchmark::DoNotOptimize (left.data());
    }
    const double samples = static_cast<double> (state.iterations()) * block;
    state.counters["samples_per_s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["realtime_x"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

void BM_EngineDefaults (benchmark::State& state)
{
    runEngine (state, [] (std::vector<float>&) {});
}

// Every tone and dynamics stage doing work: EQ bands, de-esser, compressor, saturation.
void BM_EngineToneAndDynamics (benchmark::State& state)
{
    runEngine (state, [] (std::vector<float>& p) {
        using namespace vqp2;
        p[kLsGain] = 3.0f;
        p[kB1g] = -2.0f;
        p[kB2g] = 2.5f;
        p[kB3g] = 3.0f;
        p[kHsGain] = 2.0f;
        p[kLpFreq] = 16000.0f;
        p[kDsAmt] = 60.0f;
        p[kCpThr] = -24.0f;
        p[kSatDrive] = 40.0f;
    });
}
} // namespace

BENCHMARK (BM_EngineDefaults)->Args ({ 48000, 512 })->Args ({ 48000, 32 })->Args ({ 44100, 512 })->Args ({ 96000, 512 });
BENCHMARK (BM_EngineToneAndDynamics)->Args ({ 48000, 512 })->Args ({ 48000, 32 });

BENCHMARK_MAIN();
