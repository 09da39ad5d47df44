#pragma once

// A small sung-voice synthesiser for measuring the pitch path: Rosenberg
// glottal pulses at a continuously varying fundamental, differentiated (lip
// radiation) and shaped by parallel formant resonators. Header-only so the
// tests and the evaluation tool share it. Not used by the plug-in.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vqeval
{
constexpr double kPi = 3.14159265358979323846;

/** One note of a melody: pitch in cents on the MIDI scale (A4 = 6900 at 440 Hz),
    duration, vibrato, and the glide into the next note. */
struct Note
{
    double cents;
    double seconds;
    double vibratoHz = 5.5;
    double vibratoCents = 0.0;
    double glideSeconds = 0.05; // legato glide into the next note (0: jump)
    bool restAfter = false; // silence of `restSeconds` after the note
    double restSeconds = 0.15;
};

/** Fundamental-frequency track (Hz, 0 = unvoiced) of a melody, one value per sample. */
inline std::vector<double> pitchTrack (const std::vector<Note>& notes, double sampleRate, double refHz = 440.0)
{
    std::vector<double> f0;
    double vibratoPhase = 0.0;
    for (size_t n = 0; n < notes.size (); ++n)
    {
        const Note& note = notes[n];
        const bool glideOut = n + 1 < notes.size () && !note.restAfter && note.glideSeconds > 0.0;
        const auto length = static_cast<int64_t> (note.seconds * sampleRate);
        const auto glideLength = glideOut ? static_cast<int64_t> (note.glideSeconds * sampleRate) : 0;
        for (int64_t i = 0; i < length; ++i)
        {
            double cents = note.cents;
            if (i >= length - glideLength)
            {
                // Raised-cosine glide towards the next note's centre.
                const double x = static_cast<double> (i - (length - glideLength)) / static_cast<double> (glideLength);
                cents += (notes[n + 1].cents - note.cents) * 0.5 * (1.0 - std::cos (kPi * x));
            }
            cents += note.vibratoCents * std::sin (vibratoPhase);
            vibratoPhase += 2.0 * kPi * note.vibratoHz / sampleRate;
            f0.push_back (refHz * std::exp2 ((cents - 6900.0) / 1200.0));
        }
        if (note.restAfter)
        {
            f0.insert (f0.end (), static_cast<size_t> (note.restSeconds * sampleRate), 0.0);
            vibratoPhase = 0.0;
        }
    }
    return f0;
}

/** Two-pole resonator normalised to unit peak gain. */
struct Resonator
{
    double a1 = 0.0, a2 = 0.0, gain = 1.0, y1 = 0.0, y2 = 0.0;

    Resonator (double sampleRate, double freq, double bandwidth)
    {
        const double r = std::exp (-kPi * bandwidth / sampleRate);
        a1 = -2.0 * r * std::cos (2.0 * kPi * freq / sampleRate);
        a2 = r * r;
        gain = (1.0 - r) * std::sqrt (1.0 - 2.0 * r * std::cos (4.0 * kPi * freq / sampleRate) + r * r);
    }
    double process (double x)
    {
        const double y = gain * x - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** Renders a voice following `f0` (Hz per sample, 0 = silence). Vowel /a/
    formants; the pulse starts and stops with short fades so onsets are soft.
    `breath` adds white noise at that fraction of the level at 48 kHz, as far
    under the harmonics at any rate (deterministic). */
inline std::vector<float> renderVoice (
    const std::vector<double>& f0, double sampleRate, double level = 0.3, double breath = 0.0)
{
    std::array<Resonator, 4> formants { Resonator (sampleRate, 730.0, 90.0), Resonator (sampleRate, 1090.0, 110.0),
        Resonator (sampleRate, 2440.0, 160.0), Resonator (sampleRate, 3400.0, 250.0) };
    const std::array<double, 4> formantGain { 1.0, 0.6, 0.25, 0.12 };
    std::vector<float> out (f0.size ());
    double phase = 0.0, previousFlow = 0.0, envelope = 0.0;
    uint32_t noise = 12345u;
    // The pulse's derivative per sample shrinks as the rate rises while white
    // noise spreads over a wider band: scaled so, the noise sits as far under
    // the voice's harmonics at every rate as at 48 kHz.
    const double noiseLevel = breath * 0.05 * std::sqrt (48000.0 / sampleRate);
    const double envelopeStep = 1.0 / (0.01 * sampleRate);
    for (size_t i = 0; i < f0.size (); ++i)
    {
        const bool voiced = f0[i] > 0.0;
        envelope = voiced ? std::min (1.0, envelope + envelopeStep) : std::max (0.0, envelope - envelopeStep);
        // Rosenberg pulse: opening 40 % of the period, closing 16 %, closed otherwise.
        double flow = 0.0;
        if (phase < 0.4)
            flow = 0.5 * (1.0 - std::cos (kPi * phase / 0.4));
        else if (phase < 0.56)
            flow = std::cos (kPi * (phase - 0.4) / 0.32);
        double excitation = (flow - previousFlow) * envelope;
        previousFlow = flow;
        if (breath > 0.0)
        {
            noise = noise * 1664525u + 1013904223u;
            excitation += noiseLevel * (static_cast<double> (noise >> 8) / 8388608.0 - 1.0) * envelope;
        }
        double y = 0.0;
        for (size_t k = 0; k < formants.size (); ++k)
            y += formantGain[k] * formants[k].process (excitation);
        out[i] = static_cast<float> (y);
        if (voiced)
            phase += f0[i] / sampleRate;
        phase -= std::floor (phase);
    }
    // Normalise the voiced part to the requested peak.
    float peak = 1e-12f;
    for (float v : out)
        peak = std::max (peak, std::abs (v));
    for (float& v : out)
        v *= static_cast<float> (level / peak);
    return out;
}

/** The pitch track (Hz per sample, for renderVoice) of a vowel held at f0
    for `seconds` in which one glottal cycle lasts `length` periods: 0.7 of
    the way through the first cycle after `at` seconds, in the pulse's closed
    part, its phase stands still (a long cycle) or jumps ahead (a short one,
    down to 0.7 periods) by the cycle's difference from the period. */
inline std::vector<double> oneOddCycle (double f0, double sampleRate, double seconds, double at, double length)
{
    std::vector<double> pitch (static_cast<size_t> (seconds * sampleRate), f0);
    const auto odd = static_cast<size_t> ((std::ceil (at * f0) + 0.7) * sampleRate / f0);
    if (length > 1.0)
        for (size_t i = odd; i < odd + static_cast<size_t> ((length - 1.0) * sampleRate / f0); ++i)
            pitch[i] = 1.0e-9;
    else
        pitch[odd] = (1.0 - length) * sampleRate;
    return pitch;
}

/** Plain harmonic tone (equal-amplitude harmonics below 0.45 fs, 1/k rolloff)
    at a fixed frequency, for detector accuracy checks. */
inline std::vector<float> harmonicTone (
    double freq, double sampleRate, size_t length, int harmonics = 8, double level = 0.3)
{
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
    {
        double y = 0.0;
        for (int k = 1; k <= harmonics && k * freq < 0.45 * sampleRate; ++k)
            y += std::sin (2.0 * kPi * k * freq * static_cast<double> (i) / sampleRate + 0.3 * k) / k;
        out[i] = static_cast<float> (level * 0.5 * y);
    }
    return out;
}
} // namespace vqeval
