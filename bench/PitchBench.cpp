// Real-time factor of the pitch path alone (detector, quantizer, shifter) on a
// synthetic sung voice, processed in host-sized blocks.
#include "../tools/pitch_eval/SyntheticVoice.h"
#include "dsp/PitchCorrector.h"
#include "processor/ParamTable.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_PitchPath (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    const double amount = static_cast<double> (state.range (2));

    std::vector<float> params (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        params[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    params[vqp2::kTuneAmt] = static_cast<float> (amount);
    params[vqp2::kScale] = 1.0f;

    // Two seconds of a vibrato melody, looped.
    std::vector<vqeval::Note> melody { { 5730, 0.5, 5.5, 25 }, { 6170, 0.5, 5.5, 25 }, { 6530, 0.5, 5.5, 25 },
        { 6860, 0.5, 5.5, 25 } };
    const auto voice = vqeval::renderVoice (vqeval::pitchTrack (melody, sampleRate), sampleRate);

    vq::PitchCorrector pitch;
    pitch.prepare (sampleRate);
    std::vector<float> out (static_cast<size_t> (block));
    size_t position = 0;
    for (auto _ : state)
    {
        pitch.setParams (params.data ());
        for (int i = 0; i < block; ++i)
        {
            out[static_cast<size_t> (i)] = pitch.processSample (voice[position]);
            position = position + 1 < voice.size () ? position + 1 : 0;
        }
        benchmark::DoNotOptimize (out.data ());
    }
    const double samples = static_cast<double> (state.iterations ()) * block;
    state.counters["realtime_x"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

// Arguments: sample rate, block size, "Correction" percent.
BENCHMARK (BM_PitchPath)
    ->Args ({ 48000, 512, 100 })
    ->Args ({ 48000, 512, 0 })
    ->Args ({ 44100, 512, 100 })
    ->Args ({ 96000, 512, 100 });
