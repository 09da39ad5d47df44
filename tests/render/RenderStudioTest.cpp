// tavrin-render as a studio tool, run as a child process: a render that meets
// the processor in its steady state, a pitch log that lines up with the take,
// automation, a target melody, key detection, batches, and files that must
// never overwrite one another.
#include "processor/DoublerMacros.h"
#include "render/OfflineRenderer.h"
#include "RunRender.h"
#include "TestAudio.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

/** A voice-like tone: every harmonic of `hzAt (t)` below 4 kHz at 1/k, phase
    kept continuous through pitch changes; silent where hzAt gives 0. */
juce::AudioBuffer<float> voice (double seconds, double rate, const std::function<double (double)>& hzAt)
{
    juce::AudioBuffer<float> b (1, static_cast<int> (seconds * rate));
    double phase = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double hz = hzAt (i / rate);
        float value = 0.0f;
        if (hz > 0.0)
        {
            phase += 2.0 * kPi * hz / rate;
            double s = 0.0;
            for (int k = 1; k * hz < 4000.0; ++k)
                s += std::sin (k * phase) / k;
            value = static_cast<float> (0.25 * s);
        }
        b.setSample (0, i, value);
    }
    return b;
}

juce::AudioBuffer<float> sine (double seconds, double rate, double hz, float amplitude)
{
    juce::AudioBuffer<float> b (1, static_cast<int> (seconds * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, amplitude * static_cast<float> (std::sin (2.0 * kPi * hz * i / rate)));
    return b;
}

struct CsvRow
{
    double time;
    double detected, output;
    bool voiced;
};

std::vector<CsvRow> readCsv (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    std::vector<CsvRow> rows;
    for (int i = 1; i < lines.size(); ++i)
    {
        juce::StringArray cells;
        cells.addTokens (lines[i], ",", "");
        if (cells.size() == 5)
            rows.push_back ({ cells[0].getDoubleValue(), cells[1].getDoubleValue(), cells[2].getDoubleValue(), cells[3] == "1" });
    }
    return rows;
}

/** An independent pitch tracker for the tests: the normalised autocorrelation
    of `length` samples from `start`, its first peak above 0.9 of the best one
    between 70 and 1000 Hz, refined by a parabola. Returns cents on the MIDI scale. */
double trackCents (const juce::AudioBuffer<float>& b, int start, int length, double rate)
{
    const float* x = b.getReadPointer (0);
    const int minLag = static_cast<int> (rate / 1000.0), maxLag = static_cast<int> (rate / 70.0);
    std::vector<double> r (static_cast<size_t> (maxLag + 2), 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double a = x[start + i], c = x[start + i + lag];
            xy += a * c;
            xx += a * a;
            yy += c * c;
        }
        r[static_cast<size_t> (lag)] = xy / std::sqrt (xx * yy + 1e-20);
    }
    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[static_cast<size_t> (lag)]);
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto at = [&] (int k) { return r[static_cast<size_t> (k)]; };
        if (at (lag) >= 0.9 * best && at (lag) >= at (lag - 1) && at (lag) >= at (lag + 1))
        {
            const double q = at (lag - 1) - 2.0 * at (lag) + at (lag + 1);
            const double period = lag + (q < 0.0 ? 0.5 * (at (lag - 1) - at (lag + 1)) / q : 0.0);
            return 1200.0 * std::log2 (rate / period / 440.0) + 6900.0;
        }
    }
    return 0.0;
}

struct WrittenNote
{
    int note;
    double startSeconds, lengthSeconds;
};

/** A format-0 standard MIDI file at the default 120 BPM, 480 ticks a quarter
    (960 ticks a second), with notes that do not overlap, in time order. */
juce::MemoryBlock melodyFile (const std::vector<WrittenNote>& notes)
{
    std::vector<std::uint8_t> track;
    int lastTick = 0;
    const auto event = [&] (double seconds, std::initializer_list<std::uint8_t> message)
    {
        const int tick = static_cast<int> (std::lround (seconds * 960.0));
        int delta = tick - lastTick;
        lastTick = tick;
        std::uint8_t bytes[4];
        int n = 0;
        bytes[n++] = static_cast<std::uint8_t> (delta & 0x7f);
        while ((delta >>= 7) > 0)
            bytes[n++] = static_cast<std::uint8_t> (0x80 | (delta & 0x7f));
        while (n > 0)
            track.push_back (bytes[--n]);
        track.insert (track.end(), message);
    };
    for (const auto& n : notes)
    {
        event (n.startSeconds, { 0x90, static_cast<std::uint8_t> (n.note), 100 });
        event (n.startSeconds + n.lengthSeconds, { 0x80, static_cast<std::uint8_t> (n.note), 0 });
    }
    event (notes.empty() ? 0.0 : notes.back().startSeconds + notes.back().lengthSeconds, { 0xff, 0x2f, 0x00 });

    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (480);
    out.write ("MTrk", 4);
    out.writeIntBigEndian (static_cast<int> (track.size()));
    out.write (track.data(), track.size());
    return out.getMemoryBlock();
}

class RenderStudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("tavrin_studio_test_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "");
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& b, double rate)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (writeAudio (file, b, rate, 32));
        return file;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::File dir;
};
} // namespace

TEST_F (RenderStudio, TheFirstSamplesSoundLikeTheSteadyState)
{
    // The dry path alone, and the wet one through compressor, saturator,
    // doubler, delay and reverb. The equalizer's low cut and the pitch path
    // answer a tone's abrupt onset as they would in any host, so they are left
    // out here: what is measured is the gain ramps and fades after prepare.
    struct Case
    {
        double rate;
        const char* block;
        juce::StringArray settings;
    };
    const juce::StringArray dry { "--set", "mix=0" }, wet { "--set", "eqOn=0", "--set", "tuneOn=0" };
    const Case cases[] = {
        { 48000.0, "64", dry },  { 48000.0, "512", dry }, { 48000.0, "4096", dry }, { 44100.0, "100", dry },
        { 48000.0, "64", wet },  { 48000.0, "4096", wet }, { 44100.0, "100", wet },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + c.block + ", " + c.settings.joinIntoString (" "));
        // 250 Hz: 10 ms hold whole half periods at both rates.
        const auto input = write ("tone.wav", sine (0.5, c.rate, 250.0, 0.35f), c.rate);
        juce::StringArray args { "--set", "inGain=-12", "--block", c.block, "--bits", "32f" };
        args.addArray (c.settings);
        args.addArray ({ input.getFullPathName(), path ("out.wav") });
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readAudio (dir.getChildFile ("out.wav"));
        const int tenMs = static_cast<int> (0.01 * c.rate);
        const double later = levelDb (out.buffer, static_cast<int> (0.2 * c.rate), 10 * tenMs);
        EXPECT_NEAR (levelDb (out.buffer, 0, tenMs), later, 0.1);
        EXPECT_NEAR (later, 20.0 * std::log10 (0.35 / std::sqrt (2.0)) - 12.0, 0.5);
    }
}

TEST_F (RenderStudio, ThePitchLogLinesUpWithTheTakeAtEveryBlockSize)
{
    // A3 for half a second, a glide up a fifth over 0.4 s, then E4.
    const double rate = 48000.0;
    const auto truthCents = [] (double t) { return 5700.0 + 701.955 * std::clamp ((t - 0.5) / 0.4, 0.0, 1.0); };
    const auto input = write ("glide.wav", voice (1.4, rate, [&] (double t) { return 440.0 * std::exp2 ((truthCents (t) - 6900.0) / 1200.0); }), rate);

    std::vector<std::vector<CsvRow>> logs;
    for (const char* block : { "64", "4096" })
    {
        SCOPED_TRACE (block);
        const auto csv = path (juce::String ("p") + block + ".csv");
        const auto run = runRender ({ "--block", block, "--pitch-csv", csv, input.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rows = readCsv (csv);
        ASSERT_EQ (rows.size(), 560u);   // 1.4 s in rows of 2.5 ms
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_NEAR (rows[i].time, static_cast<double> (i) * render::kPitchLogStepSeconds, 1e-6);

        // Along the glide (1755 cents a second) a row's detected pitch is the
        // pitch sung at the row's time: the mean offset within 5 ms.
        const double centsPerSecond = 701.955 / 0.4;
        double offsetSum = 0.0;
        int count = 0;
        for (const auto& row : rows)
            if (row.voiced && row.time > 0.55 && row.time < 0.85)
            {
                offsetSum += (row.detected - truthCents (row.time)) / centsPerSecond;
                ++count;
            }
        ASSERT_GT (count, 100);
        EXPECT_NEAR (offsetSum / count, 0.0, 0.005);
        for (const auto& row : rows)
        {
            if (row.time > 0.1 && (row.time < 0.45 || row.time > 0.95) && row.time < 1.3)
            {
                EXPECT_NEAR (row.detected, truthCents (row.time), 10.0) << row.time;
            }
        }
        logs.push_back (rows);
    }
    for (size_t i = 0; i < logs[0].size(); ++i)
        EXPECT_NEAR (logs[0][i].detected, logs[1][i].detected, 0.01) << logs[0][i].time;
}

TEST_F (RenderStudio, AutomationActsAtTheWrittenTimesAtEveryBlockSize)
{
    const double rate = 48000.0;
    const auto input = write ("tone.wav", sine (4.0, rate, 250.0, 0.35f), rate);
    // A ramp from 0 to -12 dB between 1 and 3 s, then a step up to -6 dB at 3.5 s.
    ASSERT_TRUE (dir.getChildFile ("gain.csv").replaceWithText ("time_s,value\n1,0\n3,-12 dB\n3.5,-12\n3.5,-6\n"));

    std::vector<Audio> outputs;
    for (const char* block : { "64", "4096" })
    {
        SCOPED_TRACE (block);
        const auto run = runRender ({ "--set", "mix=0", "--set", "limOn=0", "--automate", "outGain=" + path ("gain.csv"),
                                      "--block", block, "--bits", "32f", input.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        outputs.push_back (readAudio (dir.getChildFile ("out.wav")));
        const auto& b = outputs.back().buffer;

        const int window = 960;   // 20 ms, five periods
        const double unity = levelDb (b, static_cast<int> (0.5 * rate), window);
        const auto gainAt = [&] (double t) { return levelDb (b, static_cast<int> (t * rate) - window / 2, window) - unity; };
        // The parameter glides (25 ms) behind the ramp: 6 dB/s lags by about 0.15 dB.
        for (const double t : { 1.5, 2.0, 2.5 })
            EXPECT_NEAR (gainAt (t), -6.0 * (t - 1.0), 0.25) << t;
        EXPECT_NEAR (gainAt (3.3), -12.0, 0.1);
        // The step starts at its time, not a latency before it.
        EXPECT_NEAR (levelDb (b, static_cast<int> (3.48 * rate), window) - unity, -12.0, 0.05);
        EXPECT_NEAR (gainAt (3.7), -6.0, 0.1);
    }
    float worst = 0.0f;
    for (int i = 0; i < outputs[0].buffer.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (outputs[0].buffer.getSample (0, i) - outputs[1].buffer.getSample (0, i)));
    EXPECT_LT (worst, 1e-3f);

    // A malformed row stops the run with its line number, before any output.
    ASSERT_TRUE (dir.getChildFile ("bad.csv").replaceWithText ("0,0\n1,-3\n2,loud\n"));
    const auto run = runRender ({ "--automate", "outGain=" + path ("bad.csv"), input.getFullPathName(), path ("bad.wav") });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("bad.csv: line 3: 'loud': not a number")) << run.output;
    EXPECT_FALSE (dir.getChildFile ("bad.wav").exists());
}

TEST_F (RenderStudio, AMelodyFileLandsTheVoiceOnItsNotes)
{
    // Sung: A3, B3 and D4, 0.6 s each with a breath between. Written: C4, G#3 and E4.
    const double rate = 48000.0;
    const double sungCents[] = { 5700.0, 5900.0, 6200.0 };
    const int written[] = { 60, 56, 64 };
    const auto noteStart = [] (int n) { return 0.2 + 0.7 * n; };
    const auto input = write ("take.wav",
                              voice (2.4, rate, [&] (double t)
                                     {
                                         for (int n = 0; n < 3; ++n)
                                             if (t >= noteStart (n) && t < noteStart (n) + 0.6)
                                                 return 440.0 * std::exp2 ((sungCents[n] - 6900.0) / 1200.0);
                                         return 0.0;
                                     }),
                              rate);
    std::vector<WrittenNote> melody;
    for (int n = 0; n < 3; ++n)
        melody.push_back ({ written[n], noteStart (n), 0.6 });
    const auto midi = melodyFile (melody);
    ASSERT_TRUE (dir.getChildFile ("melody.mid").replaceWithData (midi.getData(), midi.getSize()));

    const auto run = runRender ({ "--notes", path ("melody.mid"), "--set", "retune=5", "--set", "scale=Major", "--bits", "32f",
                                  "--write-preset", path ("after"), input.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto in = readAudio (input);
    const auto out = readAudio (dir.getChildFile ("out.wav"));
    for (int n = 0; n < 3; ++n)
    {
        const int from = static_cast<int> ((noteStart (n) + 0.25) * rate);
        EXPECT_NEAR (trackCents (in.buffer, from, 2400, rate), sungCents[n], 5.0) << n;
        EXPECT_NEAR (trackCents (out.buffer, from, 2400, rate), 100.0 * written[n], 15.0) << n;
    }
    // Between and after the notes the settings in force apply again.
    EXPECT_DOUBLE_EQ (presetValues (dir.getChildFile ("after.vqpreset")).at ("scale"), 1.0);

    // A file that is not MIDI is an I/O error that writes nothing.
    const auto bad = runRender ({ "--notes", input.getFullPathName(), input.getFullPathName(), path ("bad.wav") });
    EXPECT_EQ (bad.exitCode, 1);
    EXPECT_TRUE (bad.output.contains ("not a standard MIDI file")) << bad.output;
    EXPECT_FALSE (dir.getChildFile ("bad.wav").exists());
}

TEST_F (RenderStudio, KeyDetectionNamesTheDemoKeyEvenWhenQuiet)
{
    ASSERT_EQ (runRender ({ "--make-demo", path ("demo.wav") }).exitCode, 0);
    const auto keyLine = juce::String ("key: A Minor (Natural) (confidence ");

    auto run = runRender ({ "--detect-key", "--quiet", path ("demo.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.trim().startsWith (keyLine)) << run.output;
    EXPECT_TRUE (run.output.trim().endsWith (")")) << run.output;
    // Its notes (A to E) fit G major as well; the profiles tell A minor clearly.
    EXPECT_GT (run.output.fromFirstOccurrenceOf (keyLine, false, false).getDoubleValue(), 0.9) << run.output;
    EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);   // nothing rendered

    run = runRender ({ "--key", "auto", "--quiet", "--set", "retune=0", "--write-preset", path ("auto"), "--pitch-csv",
                       path ("p.csv"), path ("demo.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.trim().startsWith (keyLine)) << run.output;
    const auto values = presetValues (dir.getChildFile ("auto.vqpreset"));
    EXPECT_DOUBLE_EQ (values.at ("key"), 9.0);
    EXPECT_DOUBLE_EQ (values.at ("scale"), 2.0);

    // Rendered in that key: the C4 sung 30 cents sharp from 0.85 s lands on C4.
    int onC = 0;
    for (const auto& row : readCsv (path ("p.csv")))
        if (row.voiced && row.time > 0.95 && row.time < 1.25)
        {
            ++onC;
            EXPECT_NEAR (row.output, 6000.0, 2.0) << row.time;
        }
    EXPECT_GT (onC, 50);
}

TEST_F (RenderStudio, ADoublerModeSetOnTheCommandLineBringsItsMacro)
{
    const auto input = write ("in.wav", voice (0.3, 48000.0, [] (double) { return 220.0; }), 48000.0);
    for (int mode = 0; mode < vqp2::kNumDoublerModes; ++mode)
    {
        SCOPED_TRACE (mode);
        const auto run = runRender ({ "--set", "dblMode=" + juce::String (mode), "--write-preset", path ("m"),
                                      input.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto values = presetValues (dir.getChildFile ("m.vqpreset"));
        const auto& macro = vqp2::doublerMacro (mode);
        EXPECT_DOUBLE_EQ (values.at ("dblMode"), mode);
        EXPECT_DOUBLE_EQ (values.at ("dblVoices"), macro.voices);
        EXPECT_DOUBLE_EQ (values.at ("dblDelay"), macro.delayMs);
        EXPECT_DOUBLE_EQ (values.at ("dblDetune"), macro.detuneCents);
        EXPECT_DOUBLE_EQ (values.at ("dblWidth"), macro.widthPercent);
        EXPECT_DOUBLE_EQ (values.at ("dblOct"), macro.octavePercent);
        EXPECT_DOUBLE_EQ (values.at ("dbl"), 35.0);   // the doubler is off by default; a mode makes it heard
    }

    // A setting after the mode wins, as in command-line order everywhere.
    const auto run = runRender ({ "--set", "dblMode=Stack 3", "--set", "dblVoices=4", "--write-preset", path ("n"),
                                  input.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_DOUBLE_EQ (presetValues (dir.getChildFile ("n.vqpreset")).at ("dblVoices"), 4.0);

    // And it is heard: a mono voice gains a side signal.
    const auto out = readAudio (dir.getChildFile ("out.wav"));
    double side = 0.0;
    for (int i = 0; i < out.buffer.getNumSamples(); ++i)
        side += std::abs (out.buffer.getSample (0, i) - out.buffer.getSample (1, i));
    EXPECT_GT (side / out.buffer.getNumSamples(), 1e-3);
}

TEST_F (RenderStudio, NoTwoFilesOfARunAreOneFile)
{
    const auto input = write ("in.wav", sine (0.2, 48000.0, 250.0, 0.3f), 48000.0);
    const juce::String ramp ("0,0\n");
    ASSERT_TRUE (dir.getChildFile ("ramp.csv").replaceWithText (ramp, false, false, "\n"));
    ASSERT_EQ (runRender ({ "--write-preset", path ("state"), input.getFullPathName(), path ("x.wav") }).exitCode, 0);
    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        { { "--pitch-csv", path ("out.wav"), path ("out.wav") }, "OUTPUT" },
        { { "--pitch-plot", path ("p.png"), "--pitch-csv", path ("./p.png"), path ("out.wav") }, "--pitch-plot file" },
        { { "--write-preset", path ("out"), path ("out.vqpreset") }, "--write-preset file" },
        { { "--state", path ("state.vqpreset"), path ("state.vqpreset") }, "--state file" },
        { { "--automate", "outGain=" + path ("ramp.csv"), path ("ramp.csv") }, "--automate file" },
        // A link not yet pointing at anything written still names the file it will write.
        { { "--pitch-plot", path ("link.png"), path ("target.wav") }, "--pitch-plot file" },
    };
    ASSERT_TRUE (dir.getChildFile ("target.wav").createSymbolicLink (dir.getChildFile ("link.png"), true));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mentions);
        juce::StringArray args (c.args);
        args.insert (args.size() - 1, input.getFullPathName());
        const auto before = dir.findChildFiles (juce::File::findFiles, false, "*").size();
        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("refusing to write one file twice")) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*").size(), before);
    }
    EXPECT_EQ (presetValues (dir.getChildFile ("state.vqpreset")).size(), 99u);
    EXPECT_EQ (dir.getChildFile ("ramp.csv").loadFileAsString(), ramp);
}

TEST_F (RenderStudio, ABatchRendersEveryGoodFileAndReportsTheBrokenOne)
{
    const double rate = 48000.0;
    write ("a.wav", voice (0.4, rate, [] (double) { return 220.0; }), rate);
    write ("c.wav", voice (0.3, rate, [] (double) { return 330.0; }), rate);
    juce::MemoryBlock whole;
    dir.getChildFile ("c.wav").loadFileAsData (whole);
    ASSERT_TRUE (dir.getChildFile ("b.wav").replaceWithData (whole.getData(), whole.getSize() / 2));
    ASSERT_TRUE (dir.getChildFile ("out").createDirectory());

    const juce::StringArray settings { "--set", "retune=0", "--set", "key=A", "--block", "256" };
    auto args = settings;
    args.addArray ({ "--out-dir", path ("out"), "--suffix", "_tuned", "-j", "2", path ("a.wav"), path ("b.wav"), path ("c.wav") });
    const auto run = runRender (args);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    juce::StringArray lines;
    lines.addLines (run.output.trim());
    int perFile = 0;
    for (const auto& line : lines)
        if (line.startsWith ("["))
            ++perFile;
    EXPECT_EQ (perFile, 3) << run.output;
    EXPECT_TRUE (run.output.contains ("b.wav: failed: cannot read")) << run.output;
    EXPECT_TRUE (run.output.contains ("truncated")) << run.output;
    EXPECT_FALSE (dir.getChildFile ("out/b_tuned.wav").exists());

    // Each output is the file a single render writes.
    for (const char* name : { "a", "c" })
    {
        SCOPED_TRACE (name);
        auto single = settings;
        single.addArray ({ path (juce::String (name) + ".wav"), path (juce::String (name) + "_single.wav") });
        ASSERT_EQ (runRender (single).exitCode, 0);
        juce::MemoryBlock batchBytes, singleBytes;
        ASSERT_TRUE (dir.getChildFile ("out/" + juce::String (name) + "_tuned.wav").loadFileAsData (batchBytes));
        ASSERT_TRUE (dir.getChildFile (juce::String (name) + "_single.wav").loadFileAsData (singleBytes));
        EXPECT_TRUE (batchBytes == singleBytes);
    }

    // Two inputs that would write one output are refused before any work.
    ASSERT_TRUE (dir.getChildFile ("other").createDirectory());
    ASSERT_TRUE (dir.getChildFile ("a.wav").copyFileTo (dir.getChildFile ("other/a.wav")));
    ASSERT_TRUE (dir.getChildFile ("fresh").createDirectory());
    const auto clash = runRender ({ "--out-dir", path ("fresh"), path ("a.wav"), path ("other/a.wav") });
    EXPECT_EQ (clash.exitCode, 2) << clash.output;
    EXPECT_TRUE (clash.output.contains ("would both be written to")) << clash.output;
    EXPECT_EQ (dir.getChildFile ("fresh").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // An output that would replace an input is refused too.
    const auto self = runRender ({ "--out-dir", dir.getFullPathName(), path ("a.wav") });
    EXPECT_EQ (self.exitCode, 2) << self.output;
    EXPECT_TRUE (self.output.contains ("would be INPUT")) << self.output;
}

TEST_F (RenderStudio, AFolderOfTakesRendersIntoAFolderMadeForThem)
{
    const double rate = 48000.0;
    ASSERT_TRUE (dir.getChildFile ("takes").createDirectory());
    write ("takes/take10.wav", voice (0.3, rate, [] (double) { return 220.0; }), rate);
    write ("takes/take2.wav", voice (0.3, rate, [] (double) { return 247.0; }), rate);
    write ("takes/.take3.wav", voice (0.3, rate, [] (double) { return 262.0; }), rate); // hidden: left out
    ASSERT_TRUE (dir.getChildFile ("takes/lyrics.txt").replaceWithText ("la la la"));
    ASSERT_TRUE (dir.getChildFile ("takes/old").createDirectory()); // subfolders are not entered
    write ("takes/old/take1.wav", voice (0.3, rate, [] (double) { return 262.0; }), rate);

    // A refused run makes no folder: a bad setting, two takes that would write one file.
    const auto refused = runRender ({ "--set", "nosuch=1", "--out-dir", path ("never"), path ("takes") });
    EXPECT_EQ (refused.exitCode, 2) << refused.output;
    const auto clash = runRender ({ "--out-dir", path ("never"), path ("takes"), path ("takes/old/../take2.wav") });
    EXPECT_EQ (clash.exitCode, 2) << clash.output;
    EXPECT_TRUE (clash.output.contains ("would both be written to")) << clash.output;
    EXPECT_FALSE (dir.getChildFile ("never").exists());

    const auto run = runRender ({ "--set", "retune=0", "-j", "1", "--out-dir", path ("tuned/today"), path ("takes") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = dir.getChildFile ("tuned/today");
    EXPECT_TRUE (out.getChildFile ("take2.wav").existsAsFile());
    EXPECT_TRUE (out.getChildFile ("take10.wav").existsAsFile());
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    EXPECT_TRUE (run.output.contains ("[1/2] " + path ("takes") + "/take2.wav -> ")) << run.output;
    EXPECT_TRUE (run.output.contains ("[2/2] " + path ("takes") + "/take10.wav -> ")) << run.output;
    // ... and says what it left out below the folder.
    EXPECT_TRUE (run.output.contains ("leaving out 1 audio file in subfolders of '" + path ("takes") + "'")) << run.output;

    // The key of a folder of takes is the one they share.
    const auto key = runRender ({ "--detect-key", path ("takes") });
    EXPECT_EQ (key.exitCode, 0) << key.output;
    EXPECT_TRUE (key.output.contains ("for all 2 files")) << key.output;

    // Nothing to render, or a file where the folder should be: errors before any work.
    ASSERT_TRUE (dir.getChildFile ("empty").createDirectory());
    const auto empty = runRender ({ "--out-dir", path ("tuned"), path ("empty") });
    EXPECT_EQ (empty.exitCode, 1) << empty.output;
    EXPECT_TRUE (empty.output.contains ("no WAV or AIFF files in the folder")) << empty.output;
    EXPECT_FALSE (empty.output.contains ("subfolders")) << empty.output;
    // A folder whose takes all lie in its subfolders says so.
    ASSERT_TRUE (dir.getChildFile ("song/verse").createDirectory()); // and its parent
    write ("song/verse/take1.wav", voice (0.3, rate, [] (double) { return 220.0; }), rate);
    write ("song/verse/take2.wav", voice (0.3, rate, [] (double) { return 247.0; }), rate);
    const auto nested = runRender ({ "--out-dir", path ("tuned"), path ("song") });
    EXPECT_EQ (nested.exitCode, 1) << nested.output;
    EXPECT_TRUE (nested.output.contains ("its subfolders hold 2 audio files")) << nested.output;
    const auto onFile = runRender ({ "--out-dir", path ("takes/lyrics.txt"), path ("takes") });
    EXPECT_EQ (onFile.exitCode, 1) << onFile.output;
    EXPECT_TRUE (onFile.output.contains ("it is a file, not a folder")) << onFile.output;
}

TEST_F (RenderStudio, PlotsGoBesideEachOutputOfABatch)
{
    const double rate = 48000.0;
    ASSERT_TRUE (dir.getChildFile ("takes").createDirectory());
    write ("takes/verse.wav", voice (0.3, rate, [] (double) { return 220.0; }), rate);
    ASSERT_TRUE (writeAudio (dir.getChildFile ("takes/chorus.aiff"), voice (0.3, rate, [] (double) { return 247.0; }),
                             rate, 24));

    const auto run = runRender ({ "--plots", "--plot-size", "640x240", "--suffix", "_tuned", "--out-dir", path ("tuned"),
                                  path ("takes") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (const char* name : { "verse_tuned.png", "chorus_tuned.png" })
    {
        SCOPED_TRACE (name);
        const auto png = juce::ImageFileFormat::loadFrom (dir.getChildFile ("tuned").getChildFile (name));
        ASSERT_TRUE (png.isValid());
        EXPECT_EQ (png.getWidth(), 640);
        EXPECT_EQ (png.getHeight(), 240);
    }
    EXPECT_TRUE (dir.getChildFile ("tuned/verse_tuned.wav").existsAsFile());

    // Two takes whose plots would be one file are refused before any work;
    // a single render names its plot itself.
    ASSERT_TRUE (writeAudio (dir.getChildFile ("takes/verse.aiff"), voice (0.3, rate, [] (double) { return 262.0; }),
                             rate, 24));
    const auto clash = runRender ({ "--plots", "--out-dir", path ("again"), path ("takes") });
    EXPECT_EQ (clash.exitCode, 2) << clash.output;
    EXPECT_TRUE (clash.output.contains ("would both be written to") && clash.output.contains ("verse.png"))
        << clash.output;
    EXPECT_FALSE (dir.getChildFile ("again").exists());
    const auto single = runRender ({ "--plots", path ("takes/verse.wav"), path ("out.wav") });
    EXPECT_EQ (single.exitCode, 2) << single.output;
    EXPECT_TRUE (single.output.contains ("--pitch-plot FILE.png")) << single.output;
}

TEST_F (RenderStudio, AFolderRenderedIntoItselfWithASuffixRendersAgainOverItsOwnOutputs)
{
    const double rate = 48000.0;
    ASSERT_TRUE (dir.getChildFile ("takes").createDirectory());
    write ("takes/take1.wav", voice (0.3, rate, [] (double) { return 220.0; }), rate);
    write ("takes/take2.wav", voice (0.3, rate, [] (double) { return 247.0; }), rate);
    const auto takes = dir.getChildFile ("takes");
    const juce::StringArray args { "-j", "1", "--out-dir", path ("takes"), "--suffix", "_tuned", path ("takes") };

    // Run twice, as after a change of settings: the second run replaces the
    // first one's outputs instead of taking them for takes.
    for (int round = 1; round <= 2; ++round)
    {
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << "round " << round << ": " << run.output;
        EXPECT_EQ (run.output.contains ("leaving out 2 files"), round == 2) << run.output;
        EXPECT_TRUE (run.output.contains ("[2/2]")) << run.output;
        EXPECT_EQ (takes.getNumberOfChildFiles (juce::File::findFiles, "*"), 4) << "round " << round;
        EXPECT_TRUE (takes.getChildFile ("take1_tuned.wav").existsAsFile());
        EXPECT_FALSE (takes.getChildFile ("take1_tuned_tuned.wav").exists());
    }

    // Without a suffix the outputs would be the takes themselves.
    const auto over = runRender ({ "--out-dir", path ("takes"), path ("takes") });
    EXPECT_EQ (over.exitCode, 2) << over.output;
    EXPECT_TRUE (over.output.contains ("choose another --out-dir or a --suffix")) << over.output;

    // A folder with nothing but earlier outputs has no takes.
    ASSERT_TRUE (dir.getChildFile ("done").createDirectory());
    ASSERT_TRUE (takes.getChildFile ("take1_tuned.wav").copyFileTo (dir.getChildFile ("done/take1_tuned.wav")));
    const auto none = runRender ({ "--out-dir", path ("done"), "--suffix", "_tuned", path ("done") });
    EXPECT_EQ (none.exitCode, 1) << none.output;
    EXPECT_TRUE (none.output.contains ("but earlier outputs")) << none.output;
}

TEST_F (RenderStudio, AnInterruptSentToTheBatchAloneStopsTheRenderItIsRunning)
{
    // A supervisor's SIGTERM (or a `kill PID`) reaches the batch's process,
    // not the renders it runs: the batch passes it on instead of waiting for
    // them to finish.
    const double rate = 48000.0;
    ASSERT_TRUE (dir.getChildFile ("takes").createDirectory());
    write ("takes/a_long.wav", sine (60.0, rate, 220.0, 0.3f), rate);
    write ("takes/b_next.wav", sine (1.0, rate, 247.0, 0.3f), rate);
    const auto out = dir.getChildFile ("tuned");
    ASSERT_TRUE (out.createDirectory());
    const auto log = dir.getChildFile ("batch.log");

    const std::string exe = TAVRIN_RENDER_EXE, outDir = path ("tuned").toStdString(), takes = path ("takes").toStdString(),
                      logPath = log.getFullPathName().toStdString();
    std::vector<std::string> args { exe, "--preset", "Hardtune", "-j", "1", "--out-dir", outDir, takes };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    ASSERT_EQ (::posix_spawn (&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);

    // The first take's render is under way once its temporary file exists.
    const auto rendering = [&] { return out.findChildFiles (juce::File::findFiles, false, ".a_long_temp*").size() > 0; };
    for (int i = 0; i < 6000 && ! rendering(); ++i)
        juce::Thread::sleep (10);
    const bool started = rendering();
    ::kill (pid, SIGTERM);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (started) << log.loadFileAsString();

    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.contains ("a_long.wav: failed: interrupted")) << text;
    EXPECT_TRUE (text.contains ("interrupted; 2 of 2 files were not rendered")) << text;
    // Neither the render it stopped nor the one it did not start left a file.
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << text;
}

TEST_F (RenderStudio, TakesOfOneSongShareTheKeyFoundFromAllOfThem)
{
    // Two takes of a C major song, each in tune but short of notes: the first
    // leans on G, B and D and alone reads as G major; the second on F, A and C
    // with a passing note sung between B flat and B, and alone reads as F
    // major, which takes that note to B flat. Together they hold every note of
    // C major, which takes it to B.
    const double rate = 48000.0;
    const auto take = [rate] (std::vector<std::pair<double, double>> notes) {
        double total = 0.0;
        for (const auto& note : notes)
            total += note.second + 0.05;
        return voice (total, rate, [notes] (double t) {
            for (const auto& [cents, seconds] : notes)
            {
                if (t < seconds)
                    return 440.0 * std::exp2 ((cents - 6900.0) / 1200.0);
                t -= seconds;
                if (t < 0.05)
                    return 0.0;
                t -= 0.05;
            }
            return 0.0;
        });
    };
    write ("verse.wav", take ({ { 6700, 0.8 }, { 7100, 0.4 }, { 7400, 0.6 }, { 6900, 0.3 }, { 6400, 0.3 }, { 6700, 0.6 } }), rate);
    write ("bridge.wav", take ({ { 6500, 0.8 }, { 6900, 0.4 }, { 7200, 0.6 }, { 7030, 0.3 }, { 6700, 0.3 }, { 6500, 0.6 } }), rate);
    const double passingNote = 0.8 + 0.4 + 0.6 + 3 * 0.05;   // where it starts in the bridge

    for (const auto& [name, alone] : { std::pair<const char*, const char*> { "verse", "key: G Major" }, { "bridge", "key: F Major" } })
    {
        const auto run = runRender ({ "--detect-key", path (juce::String (name) + ".wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.trim().startsWith (alone)) << name << ": " << run.output;
    }

    ASSERT_TRUE (dir.getChildFile ("out").createDirectory());
    const auto run = runRender ({ "--set", "retune=0", "--key", "auto", "--key", "shared", "--out-dir", path ("out"),
                                  path ("verse.wav"), path ("bridge.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::StringArray lines;
    lines.addLines (run.output.trim());
    ASSERT_EQ (lines.size(), 3) << run.output;   // the key once, then one line per file
    EXPECT_TRUE (lines[0].startsWith ("key: C Major (confidence ") || lines[0].startsWith ("key: A Minor (Natural) (confidence "))
        << run.output;
    EXPECT_TRUE (lines[0].endsWith (") for all 2 files")) << run.output;
    EXPECT_FALSE (lines[1].contains ("key")) << run.output;
    EXPECT_FALSE (lines[2].contains ("key")) << run.output;

    // --detect-key with both names the same key and renders nothing.
    const auto asked = runRender ({ "--detect-key", path ("verse.wav"), path ("bridge.wav") });
    ASSERT_EQ (asked.exitCode, 0) << asked.output;
    EXPECT_EQ (asked.output.trim(), lines[0]);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);

    // Both takes were rendered in it: the passing note lands on B, not on B flat.
    const auto out = readAudio (dir.getChildFile ("out/bridge.wav"));
    EXPECT_NEAR (trackCents (out.buffer, static_cast<int> ((passingNote + 0.1) * rate), 2400, rate), 7100.0, 15.0);

    // A take on its own with --key shared finds its own key, as --key auto does.
    const auto single = runRender ({ "--key", "shared", "--quiet", path ("bridge.wav"), path ("bridge_alone.wav") });
    ASSERT_EQ (single.exitCode, 0) << single.output;
    EXPECT_TRUE (single.output.trim().startsWith ("key: F Major")) << single.output;
}

TEST_F (RenderStudio, RendersAreTheSameAtEveryBlockSize)
{
    // The silence before the take is the same for every block size, so the
    // pitch path lays its grains at the same places and nothing else in the
    // chain depends on where blocks start.
    const double rate = 48000.0;
    const auto input = write ("take.wav", voice (0.8, rate, [] (double t) { return t < 0.1 ? 0.0 : 210.0 + 40.0 * t; }), rate);
    std::vector<Audio> outputs;
    for (const char* block : { "64", "512", "4096" })
    {
        const auto run = runRender ({ "--preset", "Hardtune", "--set", "inGain=-6", "--block", block, "--bits", "32f",
                                      input.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        outputs.push_back (readAudio (dir.getChildFile ("out.wav")));
    }
    for (size_t k = 1; k < outputs.size(); ++k)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < outputs[0].buffer.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (outputs[0].buffer.getSample (ch, i) - outputs[k].buffer.getSample (ch, i)));
        EXPECT_LT (worst, 1e-6f) << k;
    }
}
