// Real-time factor of the doubler, delay and reverb stages on their own:
// seconds of audio processed per second of CPU.
#include "dsp/Delay.h"
#include "dsp/Doubler.h"
#include "dsp/Reverb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
/** Feeds a sung-like test tone through `stage` in blocks of state.range(1) samples. */
template <typename Stage>
void runStage (benchmark::State& state, Stage& stage)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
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
        stage.process (left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    const double samples = static_cast<double> (state.iterations()) * block;
    state.counters["samples_per_s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["realtime_x"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

// The heaviest doubler setting: four modulated voices plus the octave shifter.
void BM_DoublerFourVoicesOctave (benchmark::State& state)
{
    vq::Doubler doubler;
    doubler.prepare (static_cast<double> (state.range (0)));
    doubler.amount = 0.6f;
    doubler.voices = 4;
    doubler.delayMs = 22.0f;
    doubler.detuneCents = 12.0f;
    doubler.width = 1.0f;
    doubler.toneHz = 9000.0f;
    doubler.octaveMix = 0.5f;
    runStage (state, doubler);
}

void BM_DelayPingPong (benchmark::State& state)
{
    vq::Delay delay;
    delay.prepare (static_cast<double> (state.range (0)));
    delay.enabled = true;
    delay.mix = 0.3f;
    delay.timeMs = 375.0f;
    delay.feedback = 0.45f;
    delay.pingPong = true;
    runStage (state, delay);
}

void BM_Reverb (benchmark::State& state)
{
    vq::Reverb reverb;
    reverb.prepare (static_cast<double> (state.range (0)));
    reverb.enabled = true;
    reverb.mix = 0.25f;
    reverb.size = 0.7f;
    runStage (state, reverb);
}
} // namespace

BENCHMARK (BM_DoublerFourVoicesOctave)->Args ({ 48000, 512 });
BENCHMARK (BM_DelayPingPong)->Args ({ 48000, 512 });
BENCHMARK (BM_Reverb)->Args ({ 48000, 512 });
