// Renders the pitch path on a synthetic sung voice and writes WAV files for an
// independent pitch tracker (see evaluate.py in this folder).
//
//   pitch_eval hard   <dir> [rate] [--engine] [--stickiness C]
//                                              melody 20-45 cents off C major, vibrato,
//                                              corrected to C major, Retune Speed 0
//   pitch_eval bypass <dir> [rate] [--engine]  steady vowel and a vibrato phrase at
//                                              Correction 0 %; prints the null-test level
//   pitch_eval tune <in.wav> <out.wav> [--amount P] [--stickiness C] [--engine] [--csv file]
//                                              hard-tunes a 16-bit mono WAV to C major
//                                              (Retune Speed 0, Humanize 0, Stickiness C
//                                              cents, default 0, Correction P %, default
//                                              100); --csv writes
//                                              the detected and corrected pitch per hop
//   pitch_eval ideal <in.wav> <plan.csv> <out.wav>
//                                              the ideal hard-tune of a take (see ideal ()
//                                              below): a reference for the judge, not ours
//   pitch_eval cycles                          the detector alone on held vowels with one
//                                              glottal cycle longer or shorter than the
//                                              others, and with jitter (see cycles ())
//
// Output files are aligned with the input: the path's latency is removed.
#include "DetectorReads.h"
#include "SyntheticVoice.h"
#include "dsp/Engine.h"
#include "dsp/PitchCorrector.h"
#include "processor/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds a 44-byte header by hand and then the samples. If the file can't be opened, the message
// on stderr is the sole sign; callers get no status back.
void writeWav (const std::string& path, const std::vector<float>& samples, int sampleRate)
{
    FILE* f = std::fopen (path.c_str (), "wb");
    if (f == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", path.c_str ());
        return;
    }
    // Values go out in the host's byte order, which agrees with WAV's little-endian fields on a
    // little-endian machine.
    const auto put32 = [f] (uint32_t v) { std::fwrite (&v, 4, 1, f); };
    const auto put16 = [f] (uint16_t v) { std::fwrite (&v, 2, 1, f); };
    const auto dataBytes = static_cast<uint32_t> (samples.size () * 2);
    std::fwrite ("RIFF", 1, 4, f);
    // The RIFF size counts what follows its own field: 4 bytes of WAVE, 24 for the fmt chunk and 8
    // for the data header make 36, plus the samples. 48000 samples give dataBytes 96000 and a size
    // of 96036.
    put32 (36 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    put32 (16);
    put16 (1); // PCM
    put16 (1); // mono
    put32 (static_cast<uint32_t> (sampleRate));
    // Bytes per second: one channel of 2 bytes, so 96000 at 48 kHz. The next two fields, 2 bytes
    // per frame and 16 bits, must change along with it.
    put32 (static_cast<uint32_t> (sampleRate * 2));
    put16 (2);
    put16 (16);
    std::fwrite ("data", 1, 4, f);
    put32 (dataBytes);
    for (float s : samples)
    {
        // Clamping comes before scaling so the rounded value fits int16_t: 1.5 becomes 32767 and
        // -1.5 becomes -32767. The cast to uint16_t keeps the bit pattern for put16.
        const double v = std::max (-1.0, std::min (1.0, static_cast<double> (s)));
        put16 (static_cast<uint16_t> (static_cast<int16_t> (std::lround (v * 32767.0))));
    }
    std::fclose (f);
}

/** Reads a 16-bit PCM mono WAV; returns false when it is not one. */
bool readWav (const std::string& path, std::vector<float>& samples, int& sampleRate)
{
    FILE* f = std::fopen (path.c_str (), "rb");
    if (f == nullptr)
        return false;
    char id[4];
    uint32_t size = 0;
    bool ok = std::fread (id, 1, 4, f) == 4 && std::memcmp (id, "RIFF", 4) == 0 && std::fread (&size, 4, 1, f) == 1
        && std::fread (id, 1, 4, f) == 4 && std::memcmp (id, "WAVE", 4) == 0;
    int channels = 0, bits = 0;
    samples.clear ();
    // Walks the chunks until data is found or a chunk header can't be read whole. A file that ends
    // without a data chunk leaves samples empty, which the final return turns into false.
    while (ok && std::fread (id, 1, 4, f) == 4 && std::fread (&size, 4, 1, f) == 1)
    {
        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            // The whole chunk is read, not just the 16 bytes needed, so a longer fmt chunk leaves
            // the file position at the next chunk header.
            std::vector<unsigned char> fmt (size);
            ok = std::fread (fmt.data (), 1, size, f) == size && size >= 16;
            if (ok)
            {
                // Fields are assembled byte by byte, low byte first, whatever the host order: rate
                // bytes 80 BB 00 00 (hex) give 48000.
                channels = fmt[2] | (fmt[3] << 8);
                sampleRate = static_cast<int> (fmt[4] | (fmt[5] << 8) | (fmt[6] << 16) | (fmt[7] << 24));
                bits = fmt[14] | (fmt[15] << 8);
            }
        }
        else if (std::memcmp (id, "data", 4) == 0)
        {
            // channels and bits start at 0, so a data chunk that comes before fmt is refused here.
            ok = channels == 1 && bits == 16;
            std::vector<int16_t> pcm (size / 2);
            if (ok)
                ok = std::fread (pcm.data (), 2, pcm.size (), f) == pcm.size ();
            // Dividing by 32768 maps -32768 to exactly -1.0. writeWav scales by 32767, so a
            // full-scale 32767 passed through unchanged is written as 32766.
            for (int16_t v : pcm)
                samples.push_back (static_cast<float> (v) / 32768.0f);
            break;
        }
        else
            std::fseek (f, static_cast<long> (size + (size & 1)), SEEK_CUR);
    }
    std::fclose (f);
    return ok && !samples.empty ();
}

/** readWav for a take named on the command line: says what went wrong. */
bool readTake (const char* path, std::vector<float>& samples, int& sampleRate)
{
    if (readWav (path, samples, sampleRate))
        return true;
    std::fprintf (stderr, "cannot read %s (16-bit PCM mono WAV expected)\n", path);
    return false;
}

// Starting point for both run and tune: table neutrals, with kTuneOn and kMix then forced to 1 and
// 100. Callers overwrite just the entries their test depends on.
std::vector<float> neutralParams ()
{
    std::vector<float> p (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        p[static_cast<size_t> (i)] = vqp2::paramDef (i).neutral;
    p[vqp2::kTuneOn] = 1.0f;
    p[vqp2::kMix] = 100.0f;
    return p;
}

/** Runs `input` through the pitch path alone (or the whole engine, mono in
    both channels) and returns the output with the latency removed. */
std::vector<float> process (const std::vector<float>& input, double rate, const std::vector<float>& params,
    bool useEngine, int& latencyOut, FILE* csv = nullptr)
{
    const int block = 512;
    const size_t n = input.size ();
    std::vector<float> out;
    if (useEngine)
    {
        vq::Engine engine;
        engine.prepare (rate, block);
        latencyOut = engine.getReportedLatency ();
        std::vector<float> left (input), right (input);
        // Zeros appended for the length of the latency push the end of the voice out of the
        // engine. The right channel is grown to match because both are processed in place with the
        // same offsets.
        left.resize (n + static_cast<size_t> (latencyOut), 0.0f);
        right.resize (left.size (), 0.0f);
        for (size_t start = 0; start < left.size (); start += block)
        {
            // The last block may be short: 49000 samples make 95 blocks of 512 and one of 360.
            const int count = static_cast<int> (std::min<size_t> (block, left.size () - start));
            engine.process (left.data () + start, right.data () + start, count, params.data (), 120.0);
        }
        // Dropping the first latencyOut samples leaves exactly n, so output index i lines up with
        // input index i. The left channel alone is returned.
        out.assign (left.begin () + latencyOut, left.end ());
    }
    else
    {
        vq::PitchCorrector pitch;
        pitch.prepare (rate);
        latencyOut = pitch.latency ();
        const size_t total = n + static_cast<size_t> (latencyOut);
        std::vector<float> full (total);
        for (size_t start = 0; start < total; start += block)
        {
            pitch.setParams (params.data ());
            const size_t end = std::min (total, start + block);
            for (size_t i = start; i < end; ++i)
            {
                // Past the end of the input, silence is fed in to flush the delayed tail, as the
                // padding does in the engine branch.
                full[i] = pitch.processSample (i < n ? input[i] : 0.0f);
                // One row per hop of output time: what the synthesis read there
                // and the pitch it laid down.
                const auto outTime = static_cast<std::int64_t> (i) - latencyOut;
                // outTime is the input position that full[i] corresponds to, negative while the
                // latency fills. With a latency of 1000 and a hop of 128, rows would fall at i =
                // 1000, 1128 and so on. The signed cast matters, since an unsigned subtraction
                // would wrap.
                if (csv != nullptr && outTime >= 0 && outTime % pitch.detector.constants ().hop == 0)
                {
                    const auto reading = pitch.pitchAt (outTime);
                    // Cents use the same scale as the notes: 440 Hz gives 6900 and 880 Hz gives
                    // 8100. Unvoiced readings print 0.0 and skip the logarithm. The field order
                    // must match the header line written in tune.
                    std::fprintf (csv, "%.4f,%d,%.1f,%d,%.1f\n", static_cast<double> (outTime) / rate,
                        reading.valid ? 1 : 0, reading.valid ? 1200.0 * std::log2 (reading.hz / 440.0) + 6900.0 : 0.0,
                        pitch.pitchVoiced ? 1 : 0, pitch.pitchVoiced ? pitch.outputCents : 0.0);
                }
            }
        }
        out.assign (full.begin () + latencyOut, full.end ());
    }
    return out;
}

std::vector<vqeval::Note> hardMelody ()
{
    // Every note 20-45 cents away from a C-major note, 5-6 Hz vibrato.
    using vqeval::Note;
    // Each entry is a scale note plus an offset, then seconds, vibrato rate and vibrato depth; the
    // glide keeps its default of 0.05 s. The first note is centred on 5235 and swings between 5215
    // and 5255, so its peaks pass 5250, the midpoint between E (5200) and F (5300).
    std::vector<Note> m {
        { 5200 + 35, 0.9, 5.2, 20 },
        { 5500 - 25, 0.8, 5.8, 25 },
        { 5700 + 40, 0.8, 5.5, 20 },
        { 6000 - 30, 0.9, 5.0, 25 },
        { 6200 + 45, 0.8, 6.0, 20 },
        { 6500 + 30, 0.7, 5.5, 20 },
        { 6900 - 40, 0.9, 5.6, 20 },
        { 7100 - 35, 0.8, 5.3, 25 },
        { 7200 + 25, 0.8, 5.9, 25 },
        { 7600 - 30, 0.8, 5.4, 20 },
        { 7900 + 20, 0.7, 5.7, 20 },
        { 6200 - 45, 1.0, 5.5, 20 },
        { 4800 + 30, 1.0, 5.2, 20 },
        { 4500 - 25, 1.0, 5.5, 20 },
        { 5300 + 40, 0.8, 5.8, 20 },
    };
    // These indices refer to positions in the list above, so reordering notes moves the rests. A
    // rest also suppresses the glide out of its note and restarts the vibrato phase.
    m[4].restAfter = true; // an onset after silence
    m[11].restAfter = true;
    m[14].restAfter = true;
    return m;
}

int run (const std::string& mode, const std::string& dir, double rate, bool useEngine, double breath, float stickiness)
{
    const int fs = static_cast<int> (rate);
    auto params = neutralParams ();
    if (stickiness >= 0.0f)
        params[vqp2::kHyst] = stickiness;
    std::vector<double> f0;
    if (mode == "hard")
    {
        params[vqp2::kTuneAmt] = 100.0f;
        params[vqp2::kRetune] = 0.0f;
        params[vqp2::kScale] = 1.0f; // Major
        params[vqp2::kKey] = 0.0f; // C
        f0 = vqeval::pitchTrack (hardMelody (), rate);
    }
    else if (mode == "bypass")
    {
        params[vqp2::kTuneAmt] = 0.0f;
        std::vector<vqeval::Note> phrase { { 5500 + 17, 1.5, 5.5, 0.0 }, { 6400 - 20, 1.5, 5.5, 40.0 } };
        phrase[0].restAfter = true;
        f0 = vqeval::pitchTrack (phrase, rate);
    }
    else
    {
        std::fprintf (stderr, "unknown mode %s\n", mode.c_str ());
        return 1;
    }
    f0.insert (f0.begin (), static_cast<size_t> (0.2 * rate), 0.0);
    f0.insert (f0.end (), static_cast<size_t> (0.3 * rate), 0.0);
    const auto input = vqeval::renderVoice (f0, rate, 0.3, breath);

    int latency = 0;
    const auto output = process (input, rate, params, useEngine, latency);
    writeWav (dir + "/input.wav", input, fs);
    writeWav (dir + "/output.wav", output, fs);

    if (FILE* truth = std::fopen ((dir + "/truth.csv").c_str (), "w"))
    {
        for (size_t ms = 0;; ++ms)
        {
            const auto i = static_cast<size_t> (std::llround (static_cast<double> (ms) * rate / 1000.0));
            if (i >= f0.size ())
                break;
            std::fprintf (truth, "%.4f,%.4f\n", static_cast<double> (ms) / 1000.0, f0[i]);
        }
        std::fclose (truth);
    }

    if (mode == "bypass")
    {
        // Null test on the steady vowel (first note, skipping its onset).
        const auto from = static_cast<size_t> (0.5 * rate), to = static_cast<size_t> (1.6 * rate);
        double e = 0.0, d = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            e += static_cast<double> (input[i]) * input[i];
            d += static_cast<double> (output[i] - input[i]) * (output[i] - input[i]);
        }
        std::printf (
            "null test on the steady vowel: difference %.1f dB below the input\n", -10.0 * std::log10 (d / e + 1e-30));
    }
    std::printf ("latency %d samples, %zu samples written to %s\n", latency, output.size (), dir.c_str ());
    return 0;
}
} // namespace

int tune (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: pitch_eval tune <in.wav> <out.wav> [--amount P] [--stickiness C] [--engine] [--csv file]\n");
        return 1;
    }
    std::vector<float> input;
    int fs = 0;
    if (!readTake (argv[2], input, fs))
        return 1;
    auto params = neutralParams ();
    params[vqp2::kTuneAmt] = 100.0f;
    params[vqp2::kRetune] = 0.0f;
    params[vqp2::kHumanize] = 0.0f;
    params[vqp2::kHyst] = 0.0f;
    params[vqp2::kScale] = 1.0f; // Major
    params[vqp2::kKey] = 0.0f; // C
    bool useEngine = false;
    FILE* csv = nullptr;
    for (int i = 4; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--engine") == 0)
            useEngine = true;
        else if (std::strcmp (argv[i], "--amount") == 0 && i + 1 < argc)
            params[vqp2::kTuneAmt] = static_cast<float> (std::atof (argv[++i]));
        else if (std::strcmp (argv[i], "--stickiness") == 0 && i + 1 < argc)
            params[vqp2::kHyst] = static_cast<float> (std::atof (argv[++i]));
        else if (std::strcmp (argv[i], "--csv") == 0 && i + 1 < argc)
        {
            csv = std::fopen (argv[++i], "w");
            if (csv != nullptr)
                std::fprintf (csv, "time,detected_voiced,detected_cents,output_voiced,output_cents\n");
        }
    }
    int latency = 0;
    const auto output = process (input, fs, params, useEngine && csv == nullptr, latency, csv);
    if (csv != nullptr)
        std::fclose (csv);
    writeWav (argv[3], output, fs);
    return 0;
}

/** The ideal hard-tune of a take, a reference for what a judge can score on
    it: over every note the take holds, a voice exactly on that note whose
    every period is the take's own period at that moment. Its pitch is exact
    by construction and it keeps the voice's timbre as the timbre changes,
    period by period, as a corrector that re-synthesises the voice must;
    between the notes it is silent.

    Each line of the plan is one frame of the tracker that made the take's
    truth: "sample,note,hz" (the frame's centre in samples, the note meant
    there in cents, 0 for none, and the take's frequency there), in time
    order. A run of lines with one note becomes one held note. Where each
    period of the held note starts, one period of the take is read there (at
    the take's frequency, interpolated between the lines) and turned to line
    up with the period before; the output period morphs from the one before
    to it. A held note fades in and out over one line's spacing, so that two
    notes in a row crossfade. */
int ideal (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: pitch_eval ideal <in.wav> <plan.csv> <out.wav>\n");
        return 1;
    }
    std::vector<float> input;
    int fs = 0;
    if (!readTake (argv[2], input, fs))
        return 1;
    struct Row
    {
        double sample, note, hz;
    };
    std::vector<Row> plan;
    if (FILE* f = std::fopen (argv[3], "r"))
    {
        Row r {};
        while (std::fscanf (f, "%lf,%lf,%lf", &r.sample, &r.note, &r.hz) == 3)
            plan.push_back (r);
        std::fclose (f);
    }
    if (plan.size () < 2)
    {
        std::fprintf (stderr, "cannot read a plan of two or more lines from %s\n", argv[3]);
        return 1;
    }

    const auto n = static_cast<std::ptrdiff_t> (input.size ());
    const double spacing = plan[1].sample - plan[0].sample;
    const auto at = [&] (double pos)
    {
        const auto i = static_cast<std::ptrdiff_t> (std::floor (pos));
        if (i < 0 || i + 1 >= n)
            return 0.0;
        const double frac = pos - static_cast<double> (i);
        return (1.0 - frac) * input[static_cast<size_t> (i)] + frac * input[static_cast<size_t> (i + 1)];
    };
    constexpr int kPoints = 512; // one period, resampled
    std::vector<double> read (kPoints), period (kPoints + 1), before (kPoints + 1);
    std::vector<float> output (input.size (), 0.0f);

    for (size_t first = 0; first < plan.size ();)
    {
        size_t last = first;
        while (last + 1 < plan.size () && plan[last + 1].note == plan[first].note)
            ++last;
        const double note = plan[first].note;
        if (note > 0.0)
        {
            const double hz = 440.0 * std::exp2 ((note - 6900.0) / 1200.0);
            const double notePeriod = fs / hz;
            const double a = plan[first].sample - spacing, b = plan[last].sample + spacing;
            // The take's frequency at sample s, unless the tracker strayed from the note there.
            size_t row = first;
            const auto takeHzAt = [&] (double s)
            {
                while (row + 1 <= last && plan[row + 1].sample <= s)
                    ++row;
                double f = plan[row].hz;
                if (row + 1 <= last && s > plan[row].sample && plan[row + 1].hz > 0.0 && f > 0.0)
                    f += (plan[row + 1].hz - f) * (s - plan[row].sample) / spacing;
                return f > 0.0 && std::abs (1200.0 * std::log2 (f / hz)) < 100.0 ? f : hz;
            };
            bool first_period = true;
            for (double s = std::max (a, 0.0); s < std::min (b, static_cast<double> (n)); s += notePeriod)
            {
                const double takePeriod = fs / takeHzAt (s);
                for (int m = 0; m < kPoints; ++m)
                    read[static_cast<size_t> (m)] = at (s + m * takePeriod / kPoints);
                int shift = 0;
                if (!first_period)
                {
                    double best = -1e300;
                    for (int r = 0; r < kPoints; ++r)
                    {
                        double c = 0.0;
                        for (int m = 0; m < kPoints; ++m)
                            c += before[static_cast<size_t> (m)] * read[static_cast<size_t> ((m + r) % kPoints)];
                        if (c > best)
                        {
                            best = c;
                            shift = r;
                        }
                    }
                }
                for (int m = 0; m < kPoints; ++m)
                    period[static_cast<size_t> (m)] = read[static_cast<size_t> ((m + shift) % kPoints)];
                period[kPoints] = period[0];
                if (first_period)
                    before = period;
                first_period = false;

                const auto from = static_cast<std::ptrdiff_t> (std::ceil (s));
                const auto to = std::min (n, static_cast<std::ptrdiff_t> (std::ceil (s + notePeriod)));
                for (auto k = from; k < to; ++k)
                {
                    const double phase = (static_cast<double> (k) - s) / notePeriod;
                    const double pos = std::min (phase * kPoints, kPoints - 1e-9);
                    const auto i = static_cast<size_t> (pos);
                    const double frac = pos - static_cast<double> (i);
                    const double was = before[i] + frac * (before[i + 1] - before[i]);
                    const double now = period[i] + frac * (period[i + 1] - period[i]);
                    const double fade = std::clamp (
                        std::min (static_cast<double> (k) - a, b - static_cast<double> (k)) / spacing, 0.0, 1.0);
                    output[static_cast<size_t> (k)] += static_cast<float> (fade * ((1.0 - phase) * was + phase * now));
                }
                before = period;
            }
        }
        first = last + 1;
    }
    writeWav (argv[4], output, fs);
    return 0;
}

namespace
{
/** Voiced reads of a fresh detector over `voice` after 0.1 s (cents off f0),
    and the milliseconds in [from, to) s where its history reads no pitch. */
struct CycleReads
{
    std::vector<double> centsOff;
    int unvoicedMs = 0;
};

CycleReads readVowel (const std::vector<float>& voice, double fs, double f0, double from, double to)
{
    vq::PitchDetector detector;
    detector.prepare (fs, 65536);
    CycleReads r;
    int unvoicedEntries = 0;
    for (double hz : vqeval::voicedEstimates (detector, voice, fs, 0.1, unvoicedEntries))
        r.centsOff.push_back (1200.0 * std::log2 (hz / f0));
    for (double t = from; t < to; t += 0.001)
        r.unvoicedMs += detector.voicedAt (static_cast<std::int64_t> (t * fs)) ? 0 : 1;
    return r;
}

/** Two measurements of the detector where a voice is irregular, no corrector
    involved. One odd cycle: a held vowel (0.6 s, nine pitches from 90 to
    300 Hz) whose one cycle after 0.3, 0.33 or 0.36 s lasts 0.72 to 0.85
    periods (the pulse's phase jumps ahead in the closed part of the cycle) or
    1.25 to 2.5 (it stands still there); a case fails when a voiced read is
    over 100 cents off the vowel or the history leaves the vowel unvoiced
    between 0.2 and 0.5 s (a gap it does not bridge). Jitter: a 1 s vowel
    whose every cycle's length is random (uniform, RMS 1 to 8 % of the
    period), eleven pitches from 90 to 440 Hz, four seeds; the share of reads
    over 300 cents off and the milliseconds without a pitch. */
int cycles ()
{
    const double fs = 48000.0;
    const std::vector<double> pitches { 90, 110, 130, 150, 171, 196, 220, 250, 300 };
    std::printf ("one odd cycle in a held vowel: failing cases (reads over 100 c off / vowel left unvoiced)\n");
    for (const auto& [name, lengths] : { std::pair<const char*, std::vector<double>> { "short (0.72-0.85 periods)", { 0.72, 0.75, 0.8, 0.85 } },
             std::pair<const char*, std::vector<double>> { "long (1.25-2.5 periods)", { 1.25, 1.3, 1.4, 1.5, 1.6, 1.7, 1.75, 1.8, 2.2, 2.5 } } })
    {
        int cases = 0, failing = 0, off = 0, unbridged = 0;
        for (double f0 : pitches)
            for (double length : lengths)
                for (double at : { 0.3, 0.33, 0.36 })
                {
                    const auto r = readVowel (
                        vqeval::renderVoice (vqeval::oneOddCycle (f0, fs, 0.6, at, length), fs), fs, f0, 0.2, 0.5);
                    ++cases;
                    const bool wrong = std::any_of (r.centsOff.begin (), r.centsOff.end (), [] (double c) { return std::abs (c) > 100.0; });
                    off += wrong ? 1 : 0;
                    unbridged += r.unvoicedMs > 0 ? 1 : 0;
                    failing += wrong || r.unvoicedMs > 0 ? 1 : 0;
                }
        std::printf ("  %-26s %3d of %3d fail: %3d read off, %3d unvoiced\n", name, failing, cases, off, unbridged);
    }
    std::printf ("jitter (every cycle's length random): reads over 300 c off, ms without a pitch\n");
    for (double jitter : { 0.01, 0.02, 0.03, 0.05, 0.08 })
    {
        int reads = 0, wrong = 0, unvoicedMs = 0;
        for (double f0 : { 90.0, 110.0, 130.0, 150.0, 171.0, 196.0, 220.0, 250.0, 300.0, 350.0, 440.0 })
            for (uint32_t seed : { 1u, 2u, 3u, 4u })
            {
                std::vector<double> pitch (static_cast<size_t> (fs), f0);
                uint32_t state = seed * 7919u;
                for (double t = 0.0; t < fs;)
                {
                    state = state * 1664525u + 1013904223u;
                    // Uniform over +-1.7 jitter: an RMS of about `jitter`.
                    const double length = 1.0 + jitter * 1.7 * (2.0 * (state >> 8) / 16777216.0 - 1.0);
                    const auto end = std::min (pitch.size (), static_cast<size_t> (t + length * fs / f0));
                    for (auto i = static_cast<size_t> (t); i < end; ++i)
                        pitch[i] = f0 / length;
                    t += length * fs / f0;
                }
                const auto r = readVowel (vqeval::renderVoice (pitch, fs), fs, f0, 0.15, 0.9);
                reads += static_cast<int> (r.centsOff.size ());
                wrong += static_cast<int> (std::count_if (r.centsOff.begin (), r.centsOff.end (), [] (double c) { return std::abs (c) > 300.0; }));
                unvoicedMs += r.unvoicedMs;
            }
        std::printf ("  RMS %2.0f %%: %5.2f %% of %d reads off, %4d ms of %d without a pitch\n", 100.0 * jitter,
            100.0 * wrong / std::max (reads, 1), reads, unvoicedMs, 44 * 750);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "cycles") == 0)
        return cycles ();
    if (argc >= 2 && std::strcmp (argv[1], "tune") == 0)
        return tune (argc, argv);
    if (argc >= 2 && std::strcmp (argv[1], "ideal") == 0)
        return ideal (argc, argv);
    if (argc < 3)
    {
        std::fprintf (stderr,
            "usage: pitch_eval hard|bypass <dir> [rate] [--engine] [--breath B] [--stickiness C] | tune <in.wav> <out.wav> ...\n"
            "       | ideal <in.wav> <plan.csv> <out.wav> | cycles\n");
        return 1;
    }
    double rate = 48000.0;
    bool useEngine = false;
    double breath = 0.02; // a trace of breath noise; 0.5 is a breathy voice
    float stickiness = -1.0f; // the parameter's neutral value
    for (int i = 3; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--engine") == 0)
            useEngine = true;
        else if (std::strcmp (argv[i], "--breath") == 0 && i + 1 < argc)
            breath = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--stickiness") == 0 && i + 1 < argc)
            stickiness = static_cast<float> (std::atof (argv[++i]));
        else
            rate = std::atof (argv[i]);
    }
    return run (argv[1], argv[2], rate, useEngine, breath, stickiness);
}
