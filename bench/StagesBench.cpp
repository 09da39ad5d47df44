// Throughput of the tone and dynamics stages one by one, every stage doing
// real work (see vqbench::busyStageSnapshot).
#include "BenchCommon.h"
#include "dsp/Compressor.h"
#include "dsp/DeEsser.h"
#include "dsp/Equalizer.h"
#include "dsp/Limiter.h"
#include "dsp/Saturator.h"

namespace
{
// Stage needs a default constructor, prepare (sampleRate), a setParams that takes the snapshot
// alone, and process on two channels; a stage whose setParams also wants a tempo needs its own
// lambda.
template <typename Stage> void runToneStage (benchmark::State& state)
{
    // Runs before every block inside the timed loop, so the cost of setParams weighs more at 32
    // samples than at 512.
    vqbench::runStage<Stage> (state, [] (Stage& stage, const float* p) { stage.setParams (p); });
}

void BM_Equalizer (benchmark::State& state)
{
    runToneStage<vq::Equalizer> (state);
}
void BM_DeEsser (benchmark::State& state)
{
    runToneStage<vq::DeEsser> (state);
}
void BM_Compressor (benchmark::State& state)
{
    runToneStage<vq::Compressor> (state);
}
void BM_Saturator (benchmark::State& state)
{
    runToneStage<vq::Saturator> (state);
}
// Fed the raw phrase, not the output of the stages above.
void BM_Limiter (benchmark::State& state)
{
    runToneStage<vq::Limiter> (state);
}
} // namespace

// Arguments: sample rate, block size.
BENCHMARK (BM_Equalizer)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
// Rates must come first, as runStage reads range (0) as the rate; 3 rates x 2 blocks give 6 runs.
BENCHMARK (BM_DeEsser)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_Compressor)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_Saturator)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_Limiter)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
