#include "DeEsser.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr float kSwitchOutDb = 0.05f;
constexpr int kRedesignInterval = 16;
constexpr float kReductionSmoothing = 0.02f;
constexpr double kBellOverSidechain = 1.25;
constexpr double kBellQ = 0.9;
} // namespace

void DeEsser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    reductionDb = 0.0f;
    appliedReductionDb = 0.0f;
    // The cut bells go back to the identity of a new section, not only to a
    // clear state: a cut that starts between two redesigns must not run on
    // the design (and sample rate) of what played before.
    for (int c = 0; c < 2; ++c)
    {
        sidechain[c].clearState();
        cut[c] = Biquad {};
    }
    sidechainDirty = true;
}

void DeEsser::setParams (const float* params) noexcept
{
    enabled = params[vqp2::kDsOn] > 0.5f;
    const float newFrequency = params[vqp2::kDsFreq];
    if (newFrequency != frequency)
    {
        frequency = newFrequency;
        sidechainDirty = true;
    }
    thresholdDb = params[vqp2::kDsThr];
    amount = params[vqp2::kDsAmt] * 0.01f;
}

bool DeEsser::isCutting() const noexcept
{
    return reductionDb > kSwitchOutDb || appliedReductionDb > kSwitchOutDb;
}

void DeEsser::process (float* left, float* right, int numSamples) noexcept
{
    if (! enabled || ! (amount > 0.0f))
        return;

    if (sidechainDirty)
    {
        // The Biquad designs hold the frequency inside 10 Hz .. 0.45 fs.
        for (auto& s : sidechain)
            s.setHighPass (sampleRate, frequency);
        sidechainDirty = false;
    }

    const float fs = static_cast<float> (sampleRate);
    const float attack = std::exp (-1.0f / (0.001f * fs));
    const float release = std::exp (-1.0f / (0.04f * fs));
    const double bellHz = std::clamp (kBellOverSidechain * frequency, 10.0, 0.45 * sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        // Detect on the unprocessed input; this also advances the side-chain state.
        const float sl = sidechain[0].processFloat (left[i]);
        const float sr = sidechain[1].processFloat (right[i]);
        const float peak = std::max (std::abs (sl), std::abs (sr));

        const float c = peak > envelope ? attack : release;
        envelope = c * envelope + (1.0f - c) * peak;
        if (std::abs (envelope) < 1e-20f)
            envelope = 0.0f;

        const float levelDb = 20.0f * std::log10 (std::max (1e-9f, envelope));
        const float over = levelDb - thresholdDb;
        const float target = over > 0.0f ? std::min (over * amount, kMaxCutDb) : 0.0f;
        reductionDb += (target - reductionDb) * kReductionSmoothing;

        if (i % kRedesignInterval == 0 && isCutting())
        {
            for (auto& f : cut)
                f.setPeaking (sampleRate, bellHz, -static_cast<double> (reductionDb), kBellQ);
            appliedReductionDb = reductionDb;
        }
        // Checked again after a redesign: a last tiny redesign may switch the bells out.
        if (isCutting())
        {
            left[i] = cut[0].processFloat (left[i]);
            right[i] = cut[1].processFloat (right[i]);
        }
    }
}
} // namespace vq
