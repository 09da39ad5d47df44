#pragma once

// Shared pieces of the engine benchmarks: the test phrase, the parameter
// snapshots and the throughput counters. Every benchmark takes (sample rate,
// block size) as its first two arguments and reports samples per second of
// CPU time (per channel pair) and the real-time factor.

#include "../tools/pitch_eval/SyntheticVoice.h"
#include "processor/ParamTable.h"
#include "processor/Presets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqbench
{
/** Sample rates and block sizes every benchmark runs at. */
inline const std::vector<int64_t> kRates { 44100, 48000, 96000 };
inline const std::vector<int64_t> kBlocks { 32, 512 };

/** Four seconds of a sung phrase with vibrato, a rest, breath noise and an
    "s"-like noise burst, so the pitch path, the de-esser and the dynamics all
    see work; the right channel is a slightly quieter copy. */
struct Phrase
{
    std::vector<float> left, right;

    explicit Phrase (double sampleRate)
    {
        const std::vector<vqeval::Note> melody { { 5730, 0.6, 5.5, 25 }, { 6170, 0.6, 5.5, 25 },
            { 6530, 0.6, 5.5, 25, 0.05, true, 0.2 }, { 6860, 0.8, 5.5, 30 }, { 6530, 0.6, 5.0, 20 },
            { 6170, 0.6, 5.5, 25 } };
        left = vqeval::renderVoice (vqeval::pitchTrack (melody, sampleRate), sampleRate, 0.5, 0.3);
        // A sibilant burst every second: high-passed noise, a fifth of a second long.
        std::uint32_t noise = 987654321u;
        float previous = 0.0f;
        for (size_t i = 0; i < left.size (); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float white = static_cast<float> (noise >> 8) / 8388608.0f - 1.0f;
            const float hissy = white - previous;
            previous = white;
            const auto inSecond = static_cast<double> (i % static_cast<size_t> (sampleRate)) / sampleRate;
            if (inSecond > 0.7 && inSecond < 0.9)
                left[i] += 0.15f * hissy;
        }
        right.resize (left.size ());
        for (size_t i = 0; i < left.size (); ++i)
            right[i] = 0.9f * left[i];
    }

    /** Copies the next `block` samples (looping) into the two buffers. */
    void next (float* l, float* r, int block, size_t& position) const noexcept
    {
        for (int i = 0; i < block; ++i)
        {
            l[i] = left[position];
            r[i] = right[position];
            position = position + 1 < left.size () ? position + 1 : 0;
        }
    }
};

/** Every row at its default value. */
inline std::vector<float> defaultSnapshot ()
{
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).def;
    return p;
}

/** Every row at its neutral value: no stage changes the sound. */
inline std::vector<float> neutralSnapshot ()
{
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).neutral;
    return p;
}

/** The snapshot a factory preset leaves at `amount`, blended the way the
    processor applies it: unlocked rows go from neutral toward the preset's
    value (or the row's default), switches and choices take their target from
    an amount of one half; locked rows keep their default. */
inline std::vector<float> presetSnapshot (int index, float amount)
{
    auto p = defaultSnapshot ();
    const auto& preset = vqp2::presets ()[static_cast<size_t> (index)];
    const float a = std::clamp (amount, 0.0f, 1.0f);
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        if (d.presetLocked != 0)
            continue;
        float target = d.def;
        for (const auto& [row, value] : preset.values)
            if (row == i)
                target = value;
        p[static_cast<size_t> (i)]
            = d.type == vqp2::kFloat ? d.neutral + (target - d.neutral) * a : (amount >= 0.5f ? target : d.neutral);
    }
    return p;
}

/** Index of "5 - TAVRIN PRO MAX" in the factory list. */
constexpr int kProMax = 5;

/** Sets the samples-per-second and real-time-factor counters. */
inline void reportThroughput (benchmark::State& state, double sampleRate, int block)
{
    const double samples = static_cast<double> (state.iterations ()) * block;
    state.counters["samples_per_s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["realtime_x"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace vqbench

namespace vqbench
{
/** The settings every stage benchmark uses: "5 - TAVRIN PRO MAX" at full
    amount with the octave voice at 60 % (so every stage, the doubler's octave
    shifter included, does work) and the limiter ceiling low enough to act on
    every phrase peak. */
inline std::vector<float> busyStageSnapshot ()
{
    auto p = presetSnapshot (kProMax, 1.0f);
    p[vqp2::kDblOct] = 60.0f;
    p[vqp2::kLimCeil] = -6.0f;
    return p;
}

/** Feeds the phrase through one stage in blocks of state.range (1) samples at
    state.range (0) Hz; `setParams` copies the snapshot into the stage. */
template <typename Stage, typename SetParams> void runStage (benchmark::State& state, SetParams setParams)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    const Phrase phrase (sampleRate);
    const auto params = busyStageSnapshot ();

    Stage stage;
    stage.prepare (sampleRate);
    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
    size_t position = 0;
    for (auto _ : state)
    {
        phrase.next (left.data (), right.data (), block, position);
        setParams (stage, params.data ());
        stage.process (left.data (), right.data (), block);
        benchmark::DoNotOptimize (left.data ());
        benchmark::DoNotOptimize (right.data ());
        benchmark::ClobberMemory ();
    }
    reportThroughput (state, sampleRate, block);
}
} // namespace vqbench
