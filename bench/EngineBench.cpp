// Real-time factor of the whole engine on a sung phrase: the full chain with
// every stage active, the factory preset as it stands, the pitch path alone
// and the defaults.
#include "BenchCommon.h"
#include "dsp/Engine.h"

namespace
{
void runEngine (benchmark::State& state, const std::vector<float>& params)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    const vqbench::Phrase phrase (sampleRate);

    vq::Engine engine;
    engine.prepare (sampleRate, block);
    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
    size_t position = 0;
    for (auto _ : state)
    {
        phrase.next (left.data (), right.data (), block, position);
        engine.process (left.data (), right.data (), block, params.data (), 120.0);
        benchmark::DoNotOptimize (left.data ());
        benchmark::DoNotOptimize (right.data ());
        benchmark::ClobberMemory ();
    }
    vqbench::reportThroughput (state, sampleRate, block);
}

// "5 - TAVRIN PRO MAX" at amount 1 plus the octave voice at 60 %: every stage
// of the chain does work.
void BM_EngineFullChain (benchmark::State& state)
{
    auto p = vqbench::presetSnapshot (vqbench::kProMax, 1.0f);
    p[vqp2::kDblOct] = 60.0f;
    runEngine (state, p);
}

// The same preset exactly as the processor applies it (no octave voice).
void BM_EngineProMax (benchmark::State& state)
{
    runEngine (state, vqbench::presetSnapshot (vqbench::kProMax, 1.0f));
}

// "Tune On" with full correction; every other row at its neutral value.
void BM_EnginePitchOnly (benchmark::State& state)
{
    auto p = vqbench::neutralSnapshot ();
    p[vqp2::kTuneOn] = 1.0f;
    p[vqp2::kTuneAmt] = 100.0f;
    runEngine (state, p);
}

void BM_EngineDefaults (benchmark::State& state)
{
    runEngine (state, vqbench::defaultSnapshot ());
}
} // namespace

// Arguments: sample rate, block size.
BENCHMARK (BM_EngineFullChain)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_EngineProMax)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_EnginePitchOnly)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_EngineDefaults)->ArgsProduct ({ { 48000 }, vqbench::kBlocks });

BENCHMARK_MAIN ();
