// Throughput of the doubler, delay and reverb stages on their own, every one
// doing real work (see vqbench::busyStageSnapshot): four doubler voices plus
// the octave voice, a tempo-synced ping-pong delay, the reverb.
#include "BenchCommon.h"
#include "dsp/Delay.h"
#include "dsp/Doubler.h"
#include "dsp/Reverb.h"

namespace
{
void BM_Doubler (benchmark::State& state)
{
    vqbench::runStage<vq::Doubler> (state, [] (vq::Doubler& d, const float* p) { d.setParams (p); });
}

// The doubler without its octave voice: the four modulated copies alone.
void BM_DoublerNoOctave (benchmark::State& state)
{
    vqbench::runStage<vq::Doubler> (state,
        [] (vq::Doubler& d, const float* p)
        {
            d.setParams (p);
            d.octaveMix = 0.0f;
        });
}

void BM_Delay (benchmark::State& state)
{
    vqbench::runStage<vq::Delay> (state, [] (vq::Delay& d, const float* p) { d.setParams (p, 120.0); });
}

void BM_Reverb (benchmark::State& state)
{
    vqbench::runStage<vq::Reverb> (state, [] (vq::Reverb& r, const float* p) { r.setParams (p); });
}
} // namespace

// Arguments: sample rate, block size.
BENCHMARK (BM_Doubler)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_DoublerNoOctave)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_Delay)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
BENCHMARK (BM_Reverb)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks });
