// End to end: the built tavrin-render run as a child process on small generated files.
#include "render/OfflineRenderer.h"
#include "RunRender.h"
#include "TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
/** A test signal with something to line up in each channel: a sine, clicks and decaying noise. */
juce::AudioBuffer<float> makeSignal (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    // The fixed seed gives the same noise on each call, so a failing comparison can be reproduced
    // exactly.
    juce::Random random (42);
    for (int i = 0; i < numSamples; ++i)
    {
        const float t = static_cast<float> (i / sampleRate);
        // Sine and click together stay below 0.4 + 0.5 = 0.9, so an integer file holds the signal
        // without clipping. Sample 0 carries a click and so does each 997th after it; a shift of a
        // single sample therefore shows up as an error of about 0.5. As 997 is prime, the clicks
        // fall at changing places within the blocks.
        b.setSample (0, i, 0.4f * std::sin (2.0f * juce::MathConstants<float>::pi * 330.0f * t) + (i % 997 == 0 ? 0.5f : 0.0f));
        // Channels after the second are not filled here, and AudioBuffer's constructor leaves its
        // samples undefined. A caller that asks for more has to write them itself, as the
        // four-channel test does.
        if (channels > 1)
            b.setSample (1, i, (random.nextFloat() - 0.5f) * std::exp (-3.0f * t));
    }
    return b;
}

// GoogleTest builds a new fixture object for each test, so no test sees files that another one
// wrote.
class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile only picks a free name and creates nothing, hence the
        // createDirectory below. The random suffix keeps test processes running side by side out
        // of each other's folders. If the assertion fails, GoogleTest skips the test body.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (
            "tavrin_render_test_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), "");
        ASSERT_TRUE (dir.createDirectory());
    }

    // This runs after a failed test as well. Symbolic links are deleted as links and not followed,
    // which is the default of deleteRecursively.
    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    // Writes the test signal to the test's folder. The defaults give 0.25 * 48000 = 12000 stereo
    // frames. The check is an EXPECT because GoogleTest's ASSERT macros return without a value and
    // cannot be used in a function that returns a File.
    juce::File makeInput (const char* name, int channels = 2, double rate = 48000.0, double seconds = 0.25, int bits = 32)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (writeAudio (file, makeSignal (channels, static_cast<int> (seconds * rate), rate), rate, bits));
        return file;
    }

    // Keeps JUCE's message system up while a test runs. Members are destroyed in reverse order, so
    // it outlives `dir`.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::File dir;
};
} // namespace

// With mix at 0 and the limiter off the chain should pass the input unchanged apart from its
// delay. Output that matches sample for sample, at the same length, shows that the delay was cut
// from the start and made up for at the end.
TEST_F (RenderCommand, LatencyIsCompensatedSoDryOutputEqualsInput)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int bits;
        const char* block;
        const char* output;
        const char* outputBits;
    };
    // The block sizes also cover a short last block: 0.2 s at 22050 Hz is 4410 samples, one block
    // of 4096 and 314 left over; at 44100 Hz it is 8820, 88 blocks of 100 and 20 left over.
    const Case cases[] = {
        { "stereo48k.wav", 2, 48000.0, 32, "512", "out.wav", "32f" },
        { "mono44k.aiff", 1, 44100.0, 24, "100", "out.wav", "32f" },
        { "stereo22k.wav", 2, 22050.0, 24, "4096", "out.wav", "32f" },
        { "mono48k.wav", 1, 48000.0, 24, "512", "out.aif", "24" },
        { "stereo96k.aiff", 2, 96000.0, 16, "256", "out.aiff", "16" },
        { "mono32k.wav", 1, 32000.0, 24, "512", "out", "24" },   // no extension: WAV
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = makeInput (c.name, c.channels, c.rate, 0.2, c.bits);
        // The reference is the input file read back, not the generated signal, so the rounding
        // done when the input was written at 16 or 24 bits does not count as an error of the
        // render.
        const auto in = readAudio (input);
        const auto run = runRender ({ "--set", "mix=0", "--set", "limOn=0", "--bits", c.outputBits, "--block", c.block,
                                      input.getFullPathName(), path (c.output) });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // The file is opened under exactly the name passed, so the case without an extension also
        // shows that none is appended.
        const auto out = readAudio (dir.getChildFile (c.output));
        EXPECT_EQ (out.sampleRate, c.rate);
        ASSERT_EQ (out.buffer.getNumChannels(), 2);
        ASSERT_EQ (out.buffer.getNumSamples(), in.buffer.getNumSamples());
        float worst = 0.0f;
        // The output is stereo even for a mono take. For mono, std::min (ch, 0) compares both
        // output channels with the one input channel.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.buffer.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (out.buffer.getSample (ch, i)
                                                   - in.buffer.getSample (std::min (ch, c.channels - 1), i)));
        // Within float rounding, or one step of the integer format (the
        // framework scales by 2^(bits-1) reading and 2^(bits-1) - 1 writing).
        const float step = juce::String (c.outputBits) == "32f" ? 0.0f : std::ldexp (1.0f, 1 - std::atoi (c.outputBits));
        // For 24 bits the step is 2^-23, about 1.2e-7, and for 16 bits 2^-15, about 3.1e-5. A
        // float output gets the rounding allowance of 1e-6 alone.
        EXPECT_LT (worst, 1e-6f + step);
    }
}

TEST_F (RenderCommand, TailAddsTheEffectsRingOut)
{
    const auto input = makeInput ("in.wav", 2, 48000.0, 0.2);
    const auto run = runRender ({ "--set", "rvMix=60", "--set", "rvSize=90", "--tail", "0.5", "--bits", "16",
                                  input.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = readAudio (dir.getChildFile ("out.wav"));
    // 0.2 s of input is 9600 samples and the 0.5 s tail adds 24000. The level below is measured
    // from sample 12000 to 16800, 50 to 150 ms after the input has ended, where only ringing
    // effects can give more than 1e-3 (-60 dBFS).
    ASSERT_EQ (out.buffer.getNumSamples(), 9600 + 24000);
    // The input stops at 0.2 s; the reverb goes on sounding after it.
    EXPECT_GT (out.buffer.getRMSLevel (0, 9600 + 2400, 4800), 1e-3f);
}

TEST_F (RenderCommand, AnIntegerOutputThatClipsSaysSo)
{
    // A hot float take (peaks near +11 dBFS) through a dry strip with the limiter off.
    auto hot = makeSignal (2, 9600, 48000.0);
    // Peaks just under 0.9 become nearly 3.6, and 20 * log10 (3.6) is about 11 dB above full
    // scale. The input has to be a 32-bit float file, since an integer one would clip before the
    // render reads it.
    hot.applyGain (4.0f);
    const auto input = dir.getChildFile ("hot.wav");
    ASSERT_TRUE (writeAudio (input, hot, 48000.0, 32));

    const struct
    {
        const char* limiter;
        const char* bits;
        bool warns;
    } cases[] = {
        { "0", "24", true },
        { "0", "16", true },
        { "0", "32f", false }, // a float file keeps what is above full scale
        { "1", "24", false },  // the limiter keeps the output under its ceiling
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("limOn=") + c.limiter + " --bits " + c.bits);
        // All rounds write to the same out.wav, so from the second on the render replaces an
        // existing output, which is not an error.
        const auto run = runRender ({ "--set", "mix=0", "--set", juce::String ("limOn=") + c.limiter, "--bits", c.bits,
                                      input.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // Comparing with `warns` tests both directions: the float and the limited render must stay
        // silent about clipping.
        EXPECT_EQ (run.output.contains ("warning:") && run.output.contains ("clipped"), c.warns) << run.output;
        if (c.warns)
        {
            EXPECT_TRUE (run.output.contains ("dBFS")) << run.output;
        }
    }

    // In a batch the warning joins the take's line.
    ASSERT_TRUE (dir.getChildFile ("takes").createDirectory());
    ASSERT_TRUE (input.copyFileTo (dir.getChildFile ("takes/hot.wav")));
    ASSERT_TRUE (writeAudio (dir.getChildFile ("takes/quiet.wav"), makeSignal (2, 9600, 48000.0), 48000.0, 24));
    // No --bits is given here, so the expected warning also depends on the default output being an
    // integer format; the float case above gives none.
    const auto batch = runRender ({ "--set", "limOn=0", "--set", "mix=0", "--out-dir", path ("tuned"), path ("takes") });
    ASSERT_EQ (batch.exitCode, 0) << batch.output;
    // A line counts only if it holds both the finish message and the warning, so a warning printed
    // on a line of its own would not be found. A count of one that names hot.wav also clears
    // quiet.wav.
    juce::StringArray lines;
    lines.addLines (batch.output);
    juce::StringArray warned;
    for (const auto& line : lines)
        if (line.contains ("done in") && line.contains ("warning:"))
            warned.add (line);
    ASSERT_EQ (warned.size(), 1) << batch.output;
    EXPECT_TRUE (warned[0].contains ("hot.wav")) << batch.output;
}

TEST_F (RenderCommand, ATakeOfMoreThanTwoChannelsRendersTheFirstTwoAndSaysSo)
{
    // Four channels, the last two loud and unlike the first two.
    auto four = makeSignal (4, 9600, 48000.0);
    // Channel 2 flips between 0.9 and -0.9 and channel 3 is constant. If either were mixed into
    // the output or took the place of one of the first two, the difference would be far above the
    // tolerance below.
    for (int i = 0; i < four.getNumSamples(); ++i)
    {
        four.setSample (2, i, i % 2 == 0 ? 0.9f : -0.9f);
        four.setSample (3, i, 0.8f);
    }
    const auto input = dir.getChildFile ("poly.wav");
    ASSERT_TRUE (writeAudio (input, four, 48000.0, 32));

    const auto run = runRender ({ "--set", "mix=0", "--set", "limOn=0", input.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning:") && run.output.contains ("4 channels")) << run.output;
    const auto out = readAudio (dir.getChildFile ("out.wav"));
    // This and the length check are assertions because the loop below reads both channels over the
    // whole length.
    ASSERT_EQ (out.buffer.getNumChannels(), 2);
    ASSERT_EQ (out.buffer.getNumSamples(), four.getNumSamples());
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < four.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.buffer.getSample (ch, i) - four.getSample (ch, i)));
    // The run gives no --bits, so this bound also tests the default resolution: a 16-bit step of
    // 3.1e-5 would be too coarse, a 24-bit step of 1.2e-7 fits.
    EXPECT_LT (worst, 1e-6f);

    // The counter-check: two channels with peaks below full scale bring no warning of either kind.
    const auto stereo = runRender ({ "--set", "mix=0", makeInput ("stereo.wav").getFullPathName(), path ("out2.wav") });
    ASSERT_EQ (stereo.exitCode, 0) << stereo.output;
    EXPECT_FALSE (stereo.output.contains ("warning:")) << stereo.output;

    // In a batch every warning of a take joins its line: here both.
    four.applyGain (4.0f);
    ASSERT_TRUE (dir.getChildFile ("takes").createDirectory());
    ASSERT_TRUE (writeAudio (dir.getChildFile ("takes/hot_poly.wav"), four, 48000.0, 32));
    const auto batch = runRender ({ "--set", "limOn=0", "--set", "mix=0", "--out-dir", path ("tuned"), path ("takes") });
    ASSERT_EQ (batch.exitCode, 0) << batch.output;
    juce::StringArray lines;
    lines.addLines (batch.output);
    // The folder holds a single take, so one line must carry the finish message and both warnings.
    int joined = 0;
    for (const auto& line : lines)
        if (line.contains ("done in") && line.contains ("4 channels") && line.contains ("clipped"))
            ++joined;
    EXPECT_EQ (joined, 1) << batch.output;
}

TEST_F (RenderCommand, ABroadcastWaveTakeKeepsItsTimeReferenceSoItImportsAtItsPlace)
{
    using Wav = juce::WavAudioFormat;
    // The time reference counts samples since midnight: 172812345 at 48 kHz is one hour (172800000
    // samples) plus 12345 samples, about 0.26 s.
    const auto bext = Wav::createBWAVMetadata ("Lead vocal, take 7", "Ardour", "REF-0042",
                                               juce::Time (2026, 11, 17, 10, 11, 12), 172812345,
                                               "A=PCM,F=48000,W=24,M=mono\r\n");
    const auto take = dir.getChildFile ("take7.wav");
    ASSERT_TRUE (writeAudio (take, makeSignal (1, 9600, 48000.0), 48000.0, 24, bext));
    const auto plain = makeInput ("plain.wav", 1, 48000.0, 0.2, 24);

    // The output name selects the input: names starting with "take7" render the take with the
    // metadata, the other one the plain file. Only the WAV made from the take should carry the
    // fields.
    for (const char* name : { "take7_tuned.wav", "take7_tuned.aif", "plain_tuned.wav" })
    {
        SCOPED_TRACE (name);
        const bool fromTake = juce::String (name).startsWith ("take7");
        const auto run = runRender ({ "--preset", "Hardtune", "-q", (fromTake ? take : plain).getFullPathName(), path (name) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto fields = readMetadata (dir.getChildFile (name));
        if (fromTake && juce::String (name).endsWith (".wav"))
        {
            // The expected values come from `bext` itself, so the way JUCE formats date and time
            // does not matter. A lost field reads as an empty string and fails the comparison.
            for (const char* key : { Wav::bwavTimeReference, Wav::bwavDescription, Wav::bwavOriginator, Wav::bwavOriginatorRef,
                                     Wav::bwavOriginationDate, Wav::bwavOriginationTime, Wav::bwavCodingHistory })
                EXPECT_EQ (fields[key], bext[key]) << key;
        }
        else
        {
            // No Broadcast Wave fields where the take had none, nor in AIFF (which has no place for them).
            EXPECT_FALSE (fields.containsKey (Wav::bwavTimeReference));
        }
    }
}

TEST_F (RenderCommand, BadSettingsAreUsageErrorsThatWriteNothing)
{
    const auto input = makeInput ("in.wav");
    struct Case
    {
        juce::StringArray args;
        const char* output;
        const char* mentions;
    };
    const Case cases[] = {
        { { "--set", "retune=600" }, "out.wav", "retune (Retune Speed) takes 0 to 500 ms" },
        { { "--set", "nope=1" }, "out.wav", "unknown parameter 'nope'" },
        { { "--preset", "Nope" }, "out.wav", "unknown preset 'Nope'" },
        { { "--bits", "32f" }, "out.aiff", "writes WAV only" },
        { { "--preset", "Hardtune" }, "out.flac", "names a format tavrin-render does not write" },
        { { "--preset", "Hardtune" }, "out.MP3", "names a format tavrin-render does not write" },
    };
    for (const auto& c : cases)
    {
        // A copy, since the cases are const. The two file names go last, after the options.
        auto args = c.args;
        args.add (input.getFullPathName());
        args.add (path (c.output));
        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << "one line: " << run.output;
    }
    // Counted once after all cases: in.wav alone is left, so none of the refused runs produced an
    // output.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST_F (RenderCommand, PresetByNameLeavesKeyAndScaleAlone)
{
    const auto input = makeInput ("in.wav");
    // The key is set before the preset, so a preset that carried its own key would overwrite it.
    // The file is asked for as "p" and read as p.vqpreset, which also tests that the extension is
    // added.
    const auto run = runRender ({ "--set", "key=D", "--preset", "Hardtune", "--write-preset", path ("p"),
                                  input.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto values = presetValues (dir.getChildFile ("p.vqpreset"));
    ASSERT_FALSE (values.empty());
    EXPECT_DOUBLE_EQ (values.at ("retune"), 0.0);
    EXPECT_DOUBLE_EQ (values.at ("dlTime"), 320.0);
    // Keys count semitones up from C, so D is 2.
    EXPECT_DOUBLE_EQ (values.at ("key"), 2.0);
    auto xml = juce::XmlDocument::parse (dir.getChildFile ("p.vqpreset"));
    // The file records the preset's index as well, the same 2 that --list-presets prints for
    // Hardtune.
    EXPECT_EQ (xml->getIntAttribute ("presetIndex"), 2);
}

TEST_F (RenderCommand, StateAndWritePresetRoundTripInCommandLineOrder)
{
    const auto input = makeInput ("in.wav");
    // One setting of each kind: a plain number, a choice given by its name, a switch and a
    // negative fraction.
    auto run = runRender ({ "--set", "retune=42", "--set", "scale=Minor (Natural)", "--set", "dlSync=1", "--set",
                            "b2g=-4.5", "--write-preset", path ("a.vqpreset"), input.getFullPathName(), path ("1.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    run = runRender ({ "--state", path ("a.vqpreset"), "--write-preset", path ("b.vqpreset"), input.getFullPathName(),
                       path ("2.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto a = presetValues (dir.getChildFile ("a.vqpreset"));
    // The file holds all parameters, not just the four that were set. This count has to be updated
    // when a parameter is added or removed.
    EXPECT_EQ (a.size(), 99u);
    EXPECT_DOUBLE_EQ (a.at ("retune"), 42.0);
    EXPECT_DOUBLE_EQ (a.at ("scale"), 2.0);
    EXPECT_DOUBLE_EQ (a.at ("b2g"), -4.5);
    // The second run has no --set, so its values can only come from a.vqpreset or from the
    // defaults. Comparing the whole map finds a parameter that is lost or changed on the way
    // through the file.
    EXPECT_EQ (presetValues (dir.getChildFile ("b.vqpreset")), a);

    // A --set after --state wins; one before it is overwritten by the file.
    run = runRender ({ "--set", "b2g=3", "--state", path ("a.vqpreset"), "--set", "retune=7", "--write-preset",
                       path ("c.vqpreset"), input.getFullPathName(), path ("3.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto c = presetValues (dir.getChildFile ("c.vqpreset"));
    // Retune is 42 in the file and 7 in the later --set, so 7 stays. For b2g the earlier 3 gives
    // way to the file's -4.5.
    EXPECT_DOUBLE_EQ (c.at ("retune"), 7.0);
    EXPECT_DOUBLE_EQ (c.at ("b2g"), -4.5);

    // Something that is not a preset file is an I/O error.
    run = runRender ({ "--state", input.getFullPathName(), input.getFullPathName(), path ("4.wav") });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("not a Tavrin Sorvel preset file")) << run.output;
    EXPECT_FALSE (dir.getChildFile ("4.wav").exists());
}

TEST_F (RenderCommand, RefusesToOverwriteTheInput)
{
    const auto input = makeInput ("in.wav");
    juce::MemoryBlock before;
    input.loadFileAsData (before);
    ASSERT_TRUE (input.createSymbolicLink (dir.getChildFile ("link.wav"), true));

    // Three names for one file: the plain path, one with "./" in it and a symbolic link. Comparing
    // the path strings would catch only the first. Joining the second by hand keeps the "./",
    // which getChildFile would resolve.
    for (const auto& output : { input.getFullPathName(), dir.getFullPathName() + "/./in.wav", path ("link.wav") })
    {
        const auto run = runRender ({ input.getFullPathName(), output });
        EXPECT_EQ (run.exitCode, 2) << output;
        EXPECT_TRUE (run.output.contains ("is the INPUT file")) << run.output;
    }
    juce::MemoryBlock after;
    input.loadFileAsData (after);
    EXPECT_TRUE (before == after);
}

TEST_F (RenderCommand, FailedRenderLeavesExistingOutputAndNoTemporaryFiles)
{
    const auto good = makeInput ("good.wav", 2, 48000.0, 0.5, 24);
    juce::MemoryBlock whole;
    good.loadFileAsData (whole);

    const auto truncated = dir.getChildFile ("truncated.wav");
    // The header comes first and survives the cut, so it still promises the full 0.5 s while only
    // about half of the sample data follows.
    truncated.replaceWithData (whole.getData(), whole.getSize() / 2);
    const auto empty = dir.getChildFile ("empty.wav");
    empty.create();
    const auto text = dir.getChildFile ("notes.wav");
    text.replaceWithText ("these are not samples\n");
    const auto headerOnly = dir.getChildFile ("header.wav");
    // A well-formed file with zero frames, which differs from the empty file above in having a
    // valid header.
    ASSERT_TRUE (writeAudio (headerOnly, juce::AudioBuffer<float> (2, 0), 48000.0, 24));

    const auto output = dir.getChildFile ("precious.wav");
    const juce::String keep ("an earlier render that must survive");

    struct Case
    {
        juce::File input;
        const char* mentions;
    };
    // Exit code 1 is for files that cannot be read or written, 2 for faults in the command line.
    // notes.wav has the right extension, so only its content can give it away.
    const Case cases[] = {
        { truncated, "truncated" },
        { empty, "empty" },
        { text, "not a WAV or AIFF" },
        { headerOnly, "no audio samples" },
        { dir.getChildFile ("missing.wav"), "no such file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getFileName());
        // Restored for each case, so that a render that damages the output is caught in its own
        // round. The pitch log is requested too, because it must not be left behind by a failed
        // render either.
        ASSERT_TRUE (output.replaceWithText (keep));
        const auto run = runRender ({ "--pitch-csv", path ("p.csv"), c.input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        EXPECT_EQ (output.loadFileAsString(), keep);
        EXPECT_FALSE (dir.getChildFile ("p.csv").exists());
    }

    // A missing output folder is an I/O error too, and nothing appears anywhere.
    const auto run = runRender ({ good.getFullPathName(), path ("no/such/folder/out.wav") });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("does not exist")) << run.output;

    // Hidden files are listed too, so a leftover temporary file would appear in the names whatever
    // it is called. The list also shows that neither p.csv nor the folder "no" was created.
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (" "), "empty.wav good.wav header.wav notes.wav precious.wav truncated.wav");
}

TEST_F (RenderCommand, DemoPitchCsvAndPlot)
{
    auto run = runRender ({ "--make-demo", path ("demo.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    run = runRender ({ "--set", "retune=0", "--set", "key=A", "--set", "scale=Minor (Natural)", "--pitch-csv",
                       path ("p.csv"), "--pitch-plot", path ("p.png"), "--quiet", path ("demo.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray lines;
    lines.addLines (dir.getChildFile ("p.csv").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 100);
    EXPECT_EQ (lines[0], render::kPitchCsvHeader);

    // One row per log step, not per block.
    const double stepSeconds = render::kPitchLogStepSeconds;
    // A negative value means that no row has been read yet: the first row has no predecessor, so
    // only its sign is checked.
    double previous = -1.0;
    int voicedOnC = 0;
    for (int i = 1; i < lines.size(); ++i)
    {
        juce::StringArray cells;
        cells.addTokens (lines[i], ",", "");
        // An assertion, because the checks below index cells up to 4.
        ASSERT_EQ (cells.size(), 5) << lines[i];
        const double time = cells[0].getDoubleValue();
        EXPECT_GE (time, 0.0);
        if (previous >= 0.0)
        {
            EXPECT_NEAR (time - previous, stepSeconds, 1e-5);
        }
        previous = time;
        EXPECT_TRUE (cells[3] == "0" || cells[3] == "1") << lines[i];
        EXPECT_LE (cells[4].getDoubleValue(), 0.0);

        // The demo sings C4 30 cents sharp from 0.85 s; hard tuning to A minor puts it on C4.
        if (cells[3] == "1" && time > 0.95 && time < 1.25)
        {
            // The window opens 0.1 s after the note begins, leaving the detector and the tuning
            // time to settle. On the MIDI cent scale C4 is 60 * 100 = 6000, so the voice is
            // detected near 6030 and leaves at 6000, with a much narrower tolerance on the output.
            ++voicedOnC;
            EXPECT_NEAR (cells[1].getDoubleValue(), 6030.0, 15.0) << lines[i];
            EXPECT_NEAR (cells[2].getDoubleValue(), 6000.0, 2.0) << lines[i];
        }
    }
    // `previous` now holds the time of the last row, so this bounds the length of the log.
    EXPECT_LT (previous, 6.2);
    // Without this count the pitch checks would pass unnoticed if no voiced row fell into the
    // window.
    EXPECT_GT (voicedOnC, 20);

    const auto png = juce::ImageFileFormat::loadFrom (dir.getChildFile ("p.png"));
    ASSERT_TRUE (png.isValid());
    // No --plot-size was given, so this is the default size.
    EXPECT_EQ (png.getWidth(), 1600);
    EXPECT_EQ (png.getHeight(), 600);
}

TEST_F (RenderCommand, PlotHasTheRequestedSize)
{
    const auto input = makeInput ("in.wav", 1, 44100.0, 0.3);
    const auto run = runRender ({ "--pitch-plot", path ("small.png"), "--plot-size", "640x240", input.getFullPathName(),
                                  path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock data;
    dir.getChildFile ("small.png").loadFileAsData (data);
    // Guards the comparison of the eight signature bytes below against a missing or very short
    // file.
    ASSERT_GT (data.getSize(), 8u);
    EXPECT_EQ (std::memcmp (data.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
    const auto png = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    // An image that could not be decoded has width and height 0, so these two checks cover that as
    // well.
    EXPECT_EQ (png.getWidth(), 640);
    EXPECT_EQ (png.getHeight(), 240);
}

TEST_F (RenderCommand, ListsAndHelpGoToStdoutAndSucceed)
{
    auto run = runRender ({ "--list-params" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("rvHigh")) << run.output;
    run = runRender ({ "--list-presets" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("2  2 - Hardtune")) << run.output;
    run = runRender ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("--pitch-plot")) << run.output;
    run = runRender ({ "--version" });
    EXPECT_EQ (run.exitCode, 0);
    // The whole text is compared, so no other line may be printed. The version comes from the
    // build's own macro and needs no edit here when it changes.
    EXPECT_EQ (run.output, "tavrin-render " JucePlugin_VersionString " (Tavrin Sorvel 2 Pro)\n");
    // The file does not exist, yet the code is 2 and not the 1 of an unreadable input: the missing
    // OUTPUT is noticed first.
    run = runRender ({ "only-one-file.wav" });
    EXPECT_EQ (run.exitCode, 2);
}
