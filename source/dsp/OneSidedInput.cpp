/*
 * Measures the energy of both channels over fixed windows and, once enough windows in a row agree,
 * crossfades the quiet channel towards the loud one in place. process cuts each block at window
 * ends, and endWindow turns the finished sums into a decision that steers the next run's fade. The
 * sums are taken before a run is overwritten, so the spreading never feeds its own measurement.
 */
#include "OneSidedInput.h"

#include <algorithm>
#include <cmath>

namespace vq
{
namespace
{
constexpr double kSoundMeanSquare = 1.0e-6; // -60 dBFS
constexpr double kOneSidedRatio = 1.0e-4;   // 40 dB
constexpr double kBalancedRatio = 1.0e-2;   // 20 dB
} // namespace

void OneSidedInput::prepare (double sampleRate) noexcept
{
    // At 48 kHz this gives 240 samples; the floor of 1 keeps every run in process non-empty, so
    // its loop advances.
    windowLength = std::max (1, static_cast<int> (std::lround (0.005 * sampleRate)));
    step = static_cast<float> (1.0 / std::max (1.0, 0.01 * sampleRate));
    reset();
}

void OneSidedInput::reset() noexcept
{
    windowFill = 0;
    sumL = sumR = 0.0;
    oneSidedWindows = balancedWindows = 0;
    lastOneSided = wanted = live = Side::none;
    amount = 0.0f;
}

void OneSidedInput::process (float* l, float* r, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        const int run = std::min (n - i, windowLength - windowFill);
        float* a = l + i;
        float* b = r + i;
        // Eight running sums per channel, so that the loop runs on vectors.
        float lanesL[8] {}, lanesR[8] {};
        int done = 0;
        for (; done + 8 <= run; done += 8)
            for (int k = 0; k < 8; ++k)
            {
                lanesL[k] += a[done + k] * a[done + k];
                lanesR[k] += b[done + k] * b[done + k];
            }
        for (; done < run; ++done)
        {
            lanesL[0] += a[done] * a[done];
            lanesR[0] += b[done] * b[done];
        }
        for (int k = 0; k < 8; ++k)
        {
            sumL += lanesL[k];
            sumR += lanesR[k];
        }

        // The quiet channel moves towards the live one by `amount`, which
        // heads for 1 while the decisions ask for the side being spread.
        float* from = live == Side::left ? a : b;
        float* to = live == Side::left ? b : a;
        // When the wanted side changes from left to right, live stays left and the target drops to
        // 0 until the old fade has run out.
        const float target = wanted == live && live != Side::none ? 1.0f : 0.0f;
        if (live != Side::none && (amount > 0.0f || target > 0.0f))
        {
            if (amount == target)
                for (int j = 0; j < run; ++j)
                    to[j] += amount * (from[j] - to[j]);
            else
                for (int j = 0; j < run; ++j)
                {
                    // The clamps land exactly on 0 or 1, which the equality tests here and in
                    // endWindow depend on.
                    amount = amount < target ? std::min (target, amount + step) : std::max (target, amount - step);
                    to[j] += amount * (from[j] - to[j]);
                }
        }

        windowFill += run;
        i += run;
        if (windowFill == windowLength)
            endWindow();
    }
}

void OneSidedInput::endWindow() noexcept
{
    const double loud = std::max (sumL, sumR), quiet = std::min (sumL, sumR);
    // Digital silence fails this test, so two zero sums never reach the ratio tests below.
    const bool sound = loud >= kSoundMeanSquare * windowLength;
    const Side louder = sumL >= sumR ? Side::left : Side::right;
    windowFill = 0;
    sumL = sumR = 0.0;
    if (! sound)
    {
        oneSidedWindows = balancedWindows = 0;
        return;
    }

    if (quiet <= kOneSidedRatio * loud)
    {
        // A change of louder side restarts the count at 1, so four windows must agree on the same
        // channel.
        oneSidedWindows = louder == lastOneSided ? oneSidedWindows + 1 : 1;
        lastOneSided = louder;
        balancedWindows = 0;
        if (oneSidedWindows >= kWindowsToDecide)
            wanted = louder;
    }
    else
    {
        oneSidedWindows = 0;
        // Between 20 and 40 dB apart both counts fall to zero and the last decision stands.
        balancedWindows = quiet >= kBalancedRatio * loud ? balancedWindows + 1 : 0;
        if (balancedWindows >= kWindowsToDecide)
            wanted = Side::none;
    }

    // A change of side passes through the input as it is: fade out, switch, fade in.
    if (wanted != live && amount == 0.0f)
        live = wanted;
}
} // namespace vq
