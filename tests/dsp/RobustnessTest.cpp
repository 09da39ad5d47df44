// Sweeps the whole engine over sample rates, block sizes, inputs and random
// automation of every parameter: the output must stay finite, free of
// subnormals, and under the ceiling whenever the limiter is on.
#include "dsp/Engine.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

using namespace vqp2;

namespace
{
/** The processor runs the engine with denormals flushed to zero and treated as
    zero (flush-to-zero and denormals-are-zero); the sweep does the same, so
    it checks what a host receives. */
struct ScopedFlushDenormals
{
#if defined(__SSE__) || defined(__x86_64__)
    // The initialiser runs before the constructor body, so this holds the control word from before
    // the change, and the destructor puts it back on any way out of the scope. In 0x8040, bit 15
    // is flush-to-zero and bit 6 is denormals-are-zero. The register belongs to the thread, so the
    // guard covers only work done on the thread that created it.
    unsigned int previous = _mm_getcsr();
    ScopedFlushDenormals() { _mm_setcsr (previous | 0x8040); }
    ~ScopedFlushDenormals() { _mm_setcsr (previous); }
#endif
};

// dc holds at full scale and square jumps between -1 and 1; noise is the one input that differs
// between left and right.
enum class Input { silence, noise, phrase, dc, square };

const char* inputName (Input in)
{
    switch (in)
    {
        case Input::silence: return "silence";
        case Input::noise:   return "noise";
        case Input::phrase:  return "phrase";
        case Input::dc:      return "dc";
        case Input::square:  return "square";
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return "?";
}

/** A sung-like phrase: glottal-ish pulses with vibrato through two formants, with pauses. */
struct PhraseSource
{
    // fs has no default and must be given when the source is created, since next() divides by it.
    // The remaining members are running state, so one source has to serve a whole run to keep the
    // phrase continuous across blocks.
    double fs, t = 0.0, phase = 0.0, f1L = 0.0, f1S = 0.0, f2L = 0.0, f2S = 0.0;

    float next() noexcept
    {
        // Each entry lasts a quarter second and the list repeats every two seconds; 0.0 is a
        // pause. The short sweeps end within the first note, so only longer runs reach the pauses.
        const double notes[] = { 196.0, 220.0, 247.0, 262.0, 0.0, 294.0, 330.0, 0.0 };
        const double f0 = notes[static_cast<int> (t * 4.0) % 8];
        t += 1.0 / fs;
        // A pause returns before the phase and the resonators are touched. They stay frozen and
        // carry on from the same values at the next note, so the sound stops and restarts
        // abruptly.
        if (f0 <= 0.0)
            return 0.0f;
        // The phase counts in cycles and is wrapped to 0..1. The pitch swings by 1 percent at 5.5
        // Hz, and the pulse is a half sine over the first tenth of each cycle, with silence for
        // the rest.
        phase += f0 * (1.0 + 0.01 * std::sin (2.0 * M_PI * 5.5 * t)) / fs;
        phase -= std::floor (phase);
        const double pulse = phase < 0.1 ? std::sin (M_PI * phase / 0.1) : 0.0;
        // Two resonators (700 Hz and 1200 Hz) as crude formants.
        const auto resonate = [this] (double x, double freq, double& s1, double& s2) {
            // Two-pole resonator: s1 is the last output and s2 the one before, so s2 must be
            // updated first. The pole radius of 0.995 is below 1, which keeps it stable; being
            // fixed per sample, it makes the ringing shorter in time at higher rates.
            const double r = 0.995, w = 2.0 * M_PI * freq / fs;
            const double y = x + 2.0 * r * std::cos (w) * s1 - r * r * s2;
            s2 = s1;
            s1 = y;
            return y;
        };
        const double y = resonate (pulse, 700.0, f1L, f1S) * 0.02 + resonate (pulse, 1200.0, f2L, f2S) * 0.015;
        return static_cast<float> (std::clamp (y, -1.0, 1.0));
    }
};

float randomValue (std::mt19937& rng, int index)
{
    const auto& d = paramDef (index);
    std::uniform_real_distribution<float> uni (0.0f, 1.0f);
    const float r = uni (rng);
    // A fifth of the draws land on the minimum, a fifth on the maximum and the rest in between, so
    // extremes turn up far more often than in an even spread.
    float v = r < 0.2f ? d.min : r < 0.4f ? d.max : d.min + uni (rng) * (d.max - d.min);
    // Snaps to the parameter's grid, counted from its minimum: with minimum -12 and step 0.5, -3.3
    // is 17.4 steps up, becomes 17 and gives -3.5. The clamp is needed because rounding can step
    // past a maximum that is off the grid. The step must not be zero.
    v = d.min + std::round ((v - d.min) / d.step) * d.step;
    return std::clamp (v, d.min, d.max);
}

bool isSubnormal (float x) noexcept
{
    return x != 0.0f && std::abs (x) < FLT_MIN;
}

struct SweepResult
{
    // Empty means the run passed; otherwise it describes the first bad sample.
    std::string failure;
};

/** Runs `seconds` of audio; block size 0 means sizes varying at random from 1 to 2048. */
SweepResult sweep (double fs, int blockSize, Input input, unsigned seed, double seconds)
{
    const ScopedFlushDenormals flush;
    std::mt19937 rng (seed);
    vq::Engine engine;
    // The engine is prepared for the largest block it can be given, which in the random mode is
    // the upper end of the size distribution.
    const int maxBlock = blockSize > 0 ? blockSize : 2048;
    engine.prepare (fs, maxBlock);

    std::vector<float> params (kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        params[static_cast<size_t> (i)] = paramDef (i).def;

    PhraseSource phrase { fs };
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> sizes (1, 2048);
    std::uniform_int_distribution<int> whichParam (0, kNumParams - 1);
    std::vector<float> left (static_cast<size_t> (maxBlock)), right (static_cast<size_t> (maxBlock));

    const auto total = static_cast<long long> (seconds * fs);
    long long done = 0, sampleIndex = 0;
    int blockNumber = 0;
    while (done < total)
    {
        const int n = blockSize > 0 ? blockSize : sizes (rng);
        // Automation: a handful of parameters move every block, any of them to an extreme.
        for (int k = 0; k < 6; ++k)
        {
            // The same parameter can be drawn more than once in a block, in which case the last
            // value stands. Changes build up over the run, as params is not reset.
            const int p = whichParam (rng);
            params[static_cast<size_t> (p)] = randomValue (rng, p);
        }
        // Keep the pitch path and limiter mostly on so they get exercised.
        if (blockNumber % 50 == 0)
            params[kTuneOn] = params[kLimOn] = 1.0f;

        for (int i = 0; i < n; ++i, ++sampleIndex)
        {
            float x = 0.0f;
            switch (input)
            {
                case Input::silence: x = 0.0f; break;
                case Input::noise:   x = noise (rng); break;
                case Input::phrase:  x = phrase.next(); break;
                case Input::dc:      x = 1.0f; break;
                // The level flips every fs / 110 samples, truncated: 400 at 44.1 kHz, so a full
                // cycle takes 800. Counting with sampleIndex and not i keeps the wave continuous
                // across blocks.
                case Input::square:  x = (sampleIndex / static_cast<long long> (fs / 110.0)) % 2 ? 1.0f : -1.0f; break;
            }
            left[static_cast<size_t> (i)] = x;
            right[static_cast<size_t> (i)] = input == Input::noise ? noise (rng) : x;
        }

        engine.process (left.data(), right.data(), n, params.data(), 120.0);

        // The limit is taken from the values the engine reports after the block and not from
        // params. A ceiling of -1 dB becomes 0.8913, and the factor 1.0001 leaves room for float
        // rounding.
        const bool limiting = engine.workingParams()[kLimOn] > 0.5f;
        const float ceiling = std::pow (10.0f, engine.workingParams()[kLimCeil] / 20.0f) * 1.0001f;
        for (int i = 0; i < n; ++i)
        {
            for (float y : { left[static_cast<size_t> (i)], right[static_cast<size_t> (i)] })
            {
                if (! std::isfinite (y) || isSubnormal (y) || (limiting && std::abs (y) > ceiling))
                    return { "block " + std::to_string (blockNumber) + " sample " + std::to_string (i) + " value "
                             + std::to_string (y) };
            }
        }
        // Blocks are always whole, so a run may go past total by up to one block less a sample.
        done += n;
        ++blockNumber;
    }
    return {};
}
} // namespace

TEST (Robustness, RatesBlockSizesInputsAndRandomAutomation)
{
    // Short runs keep this quick in CI; `make soak` runs the same sweep for longer with many seeds.
    const char* soak = std::getenv ("TAVRIN_SOAK_SEEDS");
    // Text that is not a number makes atoi return 0, which is raised to one seed. Setting the
    // variable at all also selects the longer runs.
    const int seeds = soak != nullptr ? std::max (1, std::atoi (soak)) : 1;
    const double seconds = soak != nullptr ? 2.0 : 0.12;

    for (int seed = 0; seed < seeds; ++seed)
        for (double fs : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
            for (int block : { 1, 7, 64, 511, 2048, 0 })
                for (Input in : { Input::silence, Input::noise, Input::phrase, Input::dc, Input::square })
                {
                    // Built from the seed, block and input, so a failure can be repeated from its
                    // message. Block 64 with noise at seed 0 gives 1234 + 1984 + 1 = 3219. The
                    // rate is not part of it, so all rates share a seed.
                    const auto seedValue = static_cast<unsigned> (1234 + seed * 7919 + block * 31 + static_cast<int> (in));
                    const auto r = sweep (fs, block, in, seedValue, seconds);
                    EXPECT_TRUE (r.failure.empty()) << fs << " Hz, block " << block << ", " << inputName (in)
                                                    << ", seed " << seedValue << ": " << r.failure;
                }
}

TEST (Robustness, NonFiniteBurstsAreFollowedByNormalOutput)
{
    for (double fs : { 44100.0, 96000.0 })
    {
        vq::Engine engine;
        engine.prepare (fs, 256);
        std::vector<float> params (kNumParams);
        for (int i = 0; i < kNumParams; ++i)
            params[static_cast<size_t> (i)] = paramDef (i).def;
        // Raises the mix of stages such as the reverb, whose feedback would keep a NaN circulating
        // for good once it got in.
        params[kDbl] = 50.0f;
        params[kDlMix] = 40.0f;
        params[kRvMix] = 40.0f;
        params[kRetune] = 0.0f;

        PhraseSource phrase { fs };
        std::vector<float> l (256), r (256);
        double energyAfter = 0.0;
        const int blocks = static_cast<int> (fs * 1.5 / 256);
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < 256; ++i)
                l[i] = r[i] = phrase.next();
            // Four blocks get NaN on the left and infinities of alternating sign on the right, at
            // every third sample with normal input between. The output is checked during these
            // blocks too, not only afterwards.
            if (b >= 20 && b < 24)
                for (size_t i = 0; i < 256; i += 3)
                {
                    l[i] = std::numeric_limits<float>::quiet_NaN();
                    r[i] = (i % 2) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
                }
            engine.process (l.data(), r.data(), 256, params.data(), 120.0);
            for (size_t i = 0; i < 256; ++i)
            {
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << fs << " block " << b;
                // Counts only the second half of the run, long after the bad blocks. Silence would
                // pass the finite check, so this shows that sound has come back.
                if (b > blocks / 2)
                    energyAfter += l[i] * l[i];
            }
        }
        EXPECT_GT (energyAfter, 1.0) << fs;
    }
}
