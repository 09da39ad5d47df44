#include "DemoPhrase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kLength = 6.2;
constexpr double kGlide = 0.08;        // legato transition, centred on the note boundary
constexpr double kScoopCents = -60.0;  // phrase starts slide up into the first note
constexpr double kScoopTime = 0.09;

struct Vowel
{
    double formantHz[4];
};

// Four formants of sung vowels; bandwidths are shared.
constexpr Vowel kVowelA { { 730.0, 1090.0, 2440.0, 3400.0 } };
constexpr Vowel kVowelO { { 570.0, 840.0, 2410.0, 3300.0 } };
constexpr Vowel kVowelE { { 530.0, 1840.0, 2480.0, 3500.0 } };
constexpr double kBandwidthHz[4] = { 80.0, 100.0, 150.0, 200.0 };
const Vowel* const kNoteVowels[] = { &kVowelA, &kVowelO, &kVowelE, &kVowelA, &kVowelA, &kVowelO, &kVowelE, &kVowelA };

bool legato (const DemoNote& a, const DemoNote& b)
{
    return std::abs (a.startSeconds + a.lengthSeconds - b.startSeconds) < 1e-9;
}

/** Sung pitch in cents at time t: note, legato glides, scoops, vibrato and a slow drift. */
double pitchCentsAt (double t, int& noteIndex)
{
    const auto& notes = demoNotes();
    const int count = static_cast<int> (notes.size());

    int i = 0;
    while (i + 1 < count && t >= notes[static_cast<size_t> (i + 1)].startSeconds)
        ++i;
    noteIndex = i;

    const auto& n = notes[static_cast<size_t> (i)];
    const auto target = [&] (int k) { return notes[static_cast<size_t> (k)].midiNote * 100.0 + notes[static_cast<size_t> (k)].centsOff; };
    const auto step = [] (double d) { return 0.5 + 0.5 * std::sin (kPi * std::clamp (d / kGlide, -0.5, 0.5)); };

    double cents = target (i);
    const double age = t - n.startSeconds;
    const double end = n.startSeconds + n.lengthSeconds;

    if (i > 0 && legato (notes[static_cast<size_t> (i - 1)], n) && age < 0.5 * kGlide)
        cents = target (i - 1) + (target (i) - target (i - 1)) * step (age);
    else if (i + 1 < count && legato (n, notes[static_cast<size_t> (i + 1)]) && end - t < 0.5 * kGlide)
        cents = target (i) + (target (i + 1) - target (i)) * step (t - end);

    if ((i == 0 || ! legato (notes[static_cast<size_t> (i - 1)], n)) && age < kScoopTime)
        cents += kScoopCents * 0.5 * (1.0 + std::cos (kPi * std::max (0.0, age) / kScoopTime));

    if (n.vibrato)
    {
        const double depth = 30.0 * std::clamp ((age - 0.25) / 0.3, 0.0, 1.0);
        cents += depth * std::sin (2.0 * kPi * 5.5 * age);
    }

    cents += 2.0 * std::sin (2.0 * kPi * 0.37 * t + 1.1) + 1.5 * std::sin (2.0 * kPi * 0.83 * t + 0.4);
    return cents;
}

/** Loudness of the voice at time t: breath phrases with soft attacks and releases, a swell per note. */
double amplitudeAt (double t, int noteIndex)
{
    const auto& notes = demoNotes();
    const auto& n = notes[static_cast<size_t> (noteIndex)];

    // The phrase this note belongs to: back and forward through legato neighbours.
    int first = noteIndex, last = noteIndex;
    while (first > 0 && legato (notes[static_cast<size_t> (first - 1)], notes[static_cast<size_t> (first)]))
        --first;
    while (last + 1 < static_cast<int> (notes.size())
           && legato (notes[static_cast<size_t> (last)], notes[static_cast<size_t> (last + 1)]))
        ++last;
    const double start = notes[static_cast<size_t> (first)].startSeconds;
    const double end = notes[static_cast<size_t> (last)].startSeconds + notes[static_cast<size_t> (last)].lengthSeconds;

    if (t < start || t >= end)
        return 0.0;

    const auto ramp = [] (double x) { return 0.5 - 0.5 * std::cos (kPi * std::clamp (x, 0.0, 1.0)); };
    double a = ramp ((t - start) / 0.05) * ramp ((end - t) / 0.15);
    const double age = t - n.startSeconds;
    a *= 0.8 + 0.2 * std::sin (kPi * std::clamp (age / n.lengthSeconds, 0.0, 1.0));
    if (n.vibrato)
        a *= 1.0 + 0.04 * std::sin (2.0 * kPi * 5.5 * age) * std::clamp ((age - 0.25) / 0.3, 0.0, 1.0);
    return a;
}

/** Klatt's two-pole resonator: unity gain at DC, peak at the formant. */
struct Resonator
{
    double a = 1.0, b = 0.0, c = 0.0, y1 = 0.0, y2 = 0.0;

    void set (double freqHz, double bandwidthHz, double sampleRate)
    {
        const double r = std::exp (-kPi * bandwidthHz / sampleRate);
        c = -r * r;
        b = 2.0 * r * std::cos (2.0 * kPi * freqHz / sampleRate);
        a = 1.0 - b - c;
    }

    double process (double x)
    {
        const double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};
} // namespace

const std::vector<DemoNote>& demoNotes()
{
    // Two breaths in A natural minor; only the first A and the long E are sung in tune.
    static const std::vector<DemoNote> notes {
        { 57, 0.0f, 0.30, 0.55, false },   // A3
        { 60, 30.0f, 0.85, 0.50, false },  // C4, sharp
        { 62, -25.0f, 1.35, 0.45, false }, // D4, flat
        { 64, 0.0f, 1.80, 1.00, true },    // E4, held with vibrato
        { 62, 40.0f, 3.15, 0.45, false },  // D4, sharp
        { 60, -35.0f, 3.60, 0.45, false }, // C4, flat
        { 59, 20.0f, 4.05, 0.45, false },  // B3, sharp
        { 57, -30.0f, 4.50, 1.30, true },  // A3, flat, held with vibrato
    };
    return notes;
}

double demoLengthSeconds()
{
    return kLength;
}

std::vector<float> makeDemoPhrase (double sampleRate)
{
    const auto numSamples = static_cast<size_t> (std::llround (kLength * sampleRate));
    std::vector<float> out (numSamples, 0.0f);

    const double harmonicLimitHz = std::min (8000.0, 0.45 * sampleRate);
    const double formantSmoothing = 1.0 - std::exp (-1.0 / (0.03 * sampleRate));
    constexpr int kCoefficientInterval = 16;

    Resonator formants[4];
    double formantHz[4];
    for (int f = 0; f < 4; ++f)
        formantHz[f] = kNoteVowels[0]->formantHz[f];

    // Harmonic weights fall 7 dB per octave: k^-1.2.
    std::vector<double> weights (1 + static_cast<size_t> (harmonicLimitHz / 60.0));
    for (size_t k = 1; k < weights.size(); ++k)
        weights[k] = std::pow (static_cast<double> (k), -1.2);

    double phase = 0.0;           // glottal cycle, 0..1
    std::uint32_t noiseState = 0x2545F491u;
    double peak = 0.0;

    for (size_t s = 0; s < numSamples; ++s)
    {
        const double t = static_cast<double> (s) / sampleRate;
        int noteIndex = 0;
        const double cents = pitchCentsAt (t, noteIndex);
        const double f0 = 440.0 * std::pow (2.0, (cents - 6900.0) / 1200.0);
        const double amplitude = amplitudeAt (t, noteIndex);

        const Vowel& vowel = *kNoteVowels[static_cast<size_t> (noteIndex) % std::size (kNoteVowels)];
        for (int f = 0; f < 4; ++f)
            formantHz[f] += (vowel.formantHz[f] - formantHz[f]) * formantSmoothing;
        if (s % kCoefficientInterval == 0)
            for (int f = 0; f < 4; ++f)
                formants[f].set (formantHz[f], kBandwidthHz[f], sampleRate);

        // Band-limited glottal pulse train: cosine harmonics, faded out towards
        // the limit so no harmonic switches on or off abruptly.
        double source = 0.0;
        if (amplitude > 0.0)
        {
            const double cosTheta = std::cos (2.0 * kPi * phase);
            double previous = 1.0, current = cosTheta;
            for (size_t k = 1; k < weights.size() && static_cast<double> (k) * f0 < harmonicLimitHz; ++k)
            {
                const double fade = std::clamp ((harmonicLimitHz - static_cast<double> (k) * f0) / 2000.0, 0.0, 1.0);
                source += current * fade * weights[k];
                const double next = 2.0 * cosTheta * current - previous;
                previous = current;
                current = next;
            }

            // Breath noise, strongest while the glottis is open.
            noiseState = noiseState * 1664525u + 1013904223u;
            const double noise = static_cast<double> (noiseState >> 8) / 8388608.0 - 1.0;
            source += 0.3 * noise * (0.5 + 0.5 * cosTheta);
            source *= amplitude;
        }

        phase += f0 / sampleRate;
        phase -= std::floor (phase);

        double y = source;
        for (auto& r : formants)
            y = r.process (y);

        out[s] = static_cast<float> (y);
        peak = std::max (peak, std::abs (y));
    }

    if (peak > 0.0)
    {
        const auto gain = static_cast<float> (0.5 / peak);
        for (auto& v : out)
            v *= gain;
    }
    return out;
}
} // namespace render
