#pragma once

#include <cstdint>

namespace vq
{
/** Spreads a voice that arrives on one channel only over both.

    The engine corrects the mid signal and lets the side pass, which keeps a
    stereo voice's width. A single microphone on one input of a stereo pair
    (the first input of an audio interface in the Standalone, a mono track
    that a host with strict I/O feeds to the first input only) has
    side = mid: half of it would pass uncorrected, the corrected and the
    dry voice sounding together on one side. Such an input is taken as the
    live channel on both.

    One-sided means, in 20 consecutive milliseconds of sound (5 ms windows
    at least -60 dBFS on the louder channel), the other channel 40 dB or more
    below it: an unused input carries no more than its noise floor. Balanced
    means 20 consecutive milliseconds within 20 dB, and ends the spreading.
    A quieter window breaks a run and changes nothing else, so the state
    holds through pauses. The change is a 10 ms crossfade of the quiet
    channel towards the live one. A stereo voice, both channels carrying it,
    is left exactly as it is. */
class OneSidedInput
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Measures `n` sample pairs and, where one channel is silent, replaces
        it, in place. */
    void process (float* l, float* r, int n) noexcept;

private:
    enum class Side : std::uint8_t { none, left, right };

    void endWindow() noexcept;

    static constexpr int kWindowsToDecide = 4;

    int windowLength = 240;
    int windowFill = 0;
    double sumL = 0.0, sumR = 0.0;
    int oneSidedWindows = 0, balancedWindows = 0;
    Side lastOneSided = Side::none;
    Side wanted = Side::none; // the side the decisions ask for
    Side live = Side::none;   // the side being spread now
    float amount = 0.0f; // how far the quiet channel has moved towards the live one
    float step = 1.0f / 480.0f;
};
} // namespace vq
