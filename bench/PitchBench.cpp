// Real-time factor of the pitch corrector on its own (detector, quantizer,
// shifter) on the sung phrase, with the settings read once per host block.
#include "BenchCommon.h"
#include "dsp/PitchCorrector.h"

namespace
{
void BM_PitchPath (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    const vqbench::Phrase phrase (sampleRate);

    auto params = vqbench::defaultSnapshot ();
    params[vqp2::kTuneAmt] = static_cast<float> (state.range (2));
    params[vqp2::kScale] = 1.0f;

    vq::PitchCorrector pitch;
    pitch.prepare (sampleRate);
    std::vector<float> out (static_cast<size_t> (block));
    size_t position = 0;
    for (auto _ : state)
    {
        pitch.setParams (params.data ());
        for (int i = 0; i < block; ++i)
        {
            out[static_cast<size_t> (i)] = pitch.processSample (phrase.left[position]);
            position = position + 1 < phrase.left.size () ? position + 1 : 0;
        }
        benchmark::DoNotOptimize (out.data ());
    }
    vqbench::reportThroughput (state, sampleRate, block);
}
} // namespace

// Arguments: sample rate, block size, "Correction" percent.
BENCHMARK (BM_PitchPath)->ArgsProduct ({ vqbench::kRates, vqbench::kBlocks, { 100 } });
BENCHMARK (BM_PitchPath)->Args ({ 48000, 512, 0 });
