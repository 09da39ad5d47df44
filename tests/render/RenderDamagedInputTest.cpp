// tavrin-render on damaged and unusual inputs, run as a child process: a
// header that lies, a format the readers cannot decode, a pipe instead of a
// file. Each must end in one clear error line, exit status 1 and no output
// (an existing OUTPUT stays as it was), never in a crash or a hang.
#include "render/OfflineRenderer.h"
#include "RunRender.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <sys/stat.h>

namespace
{
// Appends the low `bytes` bytes of v, least significant first, as RIFF stores its numbers: putLe
// (b, 16, 4) adds 10 00 00 00. Higher bytes are dropped, so a 2-byte field such as the channel
// count can hold 65535 at most.
void putLe (juce::MemoryBlock& b, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = static_cast<char> ((v >> (8 * i)) & 0xff);
        b.append (&byte, 1);
    }
}

/** A WAV file written by hand, so every header field can be made to lie. */
struct WavSpec
{
    // The defaults make a valid file, 50 ms of 16-bit stereo, so a test sets just the field it
    // wants to be wrong. 2400 frames of 4 bytes give 9600 bytes of data.
    juce::uint32 channels = 2, sampleRate = 48000, bits = 16;
    juce::uint32 frames = 2400;
    // 64 bits wide so that -1 can mean "not set" while every 32-bit value, 0x80000000 and above
    // included, can still be written.
    juce::int64 dataSizeField = -1; // -1: the true size
    juce::int64 byteRateField = -1; // -1: the true rate
    std::string extraChunk; // type and contents of a chunk before "data"
    // Unless empty, this needs four characters, because makeWav copies exactly four bytes from it.
    std::string extraChunkType;
};

juce::MemoryBlock makeWav (const WavSpec& wav)
{
    // Multiplying before dividing matters for odd widths: 2 channels of 12 bits give 24 / 8 = 3
    // bytes, where dividing first would give 2. Zero channels give 0, which leaves the data chunk
    // empty.
    const juce::uint32 bytesPerFrame = wav.channels * wav.bits / 8;
    juce::MemoryBlock data;
    for (juce::uint32 i = 0; i < wav.frames * bytesPerFrame; ++i)
    {
        // The mask keeps each byte in 0 to 63 (0, 37, 10, 47, ...), so a 16-bit sample lies
        // between 0 and 0x3f3f. It must not be silence: the test of the edge rates expects a
        // rendered level above zero.
        const auto byte = static_cast<char> ((i * 37) & 0x3f); // quiet noise
        data.append (&byte, 1);
    }

    juce::MemoryBlock body;
    body.append ("WAVE", 4);
    body.append ("fmt ", 4);
    putLe (body, 16, 4);
    putLe (body, 1, 2); // PCM
    putLe (body, wav.channels, 2);
    putLe (body, wav.sampleRate, 4);
    // The product is unsigned and may wrap: 2000000000 Hz times 4 bytes is stored as 3705032704.
    putLe (body,
        wav.byteRateField >= 0 ? static_cast<juce::uint32> (wav.byteRateField) : wav.sampleRate * bytesPerFrame, 4);
    putLe (body, bytesPerFrame, 2);
    putLe (body, wav.bits, 2);
    if (! wav.extraChunkType.empty())
    {
        body.append (wav.extraChunkType.data(), 4);
        putLe (body, static_cast<juce::uint32> (wav.extraChunk.size()), 4);
        body.append (wav.extraChunk.data(), wav.extraChunk.size());
        // RIFF chunks start at even offsets, so odd contents get one padding byte that the size
        // field does not count. Without it a reader would look for "data" one byte too late.
        if (wav.extraChunk.size() % 2 != 0)
            body.append ("", 1);
    }
    body.append ("data", 4);
    putLe (body,
        wav.dataSizeField >= 0 ? static_cast<juce::uint32> (wav.dataSizeField)
                                : static_cast<juce::uint32> (data.getSize()),
        4);
    body.append (data.getData(), data.getSize());

    // The body is built first so that the outer RIFF size is true even when an inner field lies.
    // The default spec gives a body of 9636 bytes and a file of 9644.
    juce::MemoryBlock file;
    file.append ("RIFF", 4);
    putLe (file, static_cast<juce::uint32> (body.getSize()), 4);
    file.append (body.getData(), body.getSize());
    return file;
}

/** An AIFF file whose COMM chunk claims `rateExponent` (biased, 80-bit float) with mantissa 1.0. */
juce::MemoryBlock makeAiffWithRateExponent (int rateExponent)
{
    // The fields below add up to the 18 bytes of a plain COMM chunk: 2 + 4 + 2, then a 10-byte
    // sample rate. AIFF numbers are big-endian, hence putBe in place of putLe.
    juce::MemoryBlock comm;
    const auto putBe = [] (juce::MemoryBlock& b, juce::uint32 v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
        {
            const auto byte = static_cast<char> ((v >> (8 * i)) & 0xff);
            b.append (&byte, 1);
        }
    };
    putBe (comm, 2, 2); // channels
    putBe (comm, 1000, 4); // frames
    putBe (comm, 16, 2); // bits
    putBe (comm, static_cast<juce::uint32> (rateExponent), 2);
    // The 80-bit format stores its leading 1 bit explicitly, so this mantissa is exactly 1.0 and
    // the rate is 2^(rateExponent - 16383). An exponent of 16383 + 28 claims 268435456 Hz.
    putBe (comm, 0x80000000u, 4);
    putBe (comm, 0, 4);

    // Two zero words, offset and block size, come before the samples. The 4000 sample bytes match
    // the 1000 frames of 2 x 16 bits in COMM, so the rate is the only odd thing about the file.
    juce::MemoryBlock ssnd;
    putBe (ssnd, 0, 4);
    putBe (ssnd, 0, 4);
    for (int i = 0; i < 1000 * 4; ++i)
        ssnd.append ("\x01", 1);

    juce::MemoryBlock form;
    form.append ("AIFF", 4);
    form.append ("COMM", 4);
    putBe (form, static_cast<juce::uint32> (comm.getSize()), 4);
    form.append (comm.getData(), comm.getSize());
    form.append ("SSND", 4);
    putBe (form, static_cast<juce::uint32> (ssnd.getSize()), 4);
    form.append (ssnd.getData(), ssnd.getSize());

    juce::MemoryBlock file;
    file.append ("FORM", 4);
    putBe (file, static_cast<juce::uint32> (form.getSize()), 4);
    file.append (form.getData(), form.getSize());
    return file;
}

// Gives each test its own empty directory and a running JUCE, so that whatever a child process
// leaves behind can be found by listing the directory.
class RenderDamagedInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile (
                      "tavrin_damaged_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                      "");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    // Uses EXPECT because ASSERT needs a function returning void; after a failed write the test
    // goes on with the returned path.
    juce::File write (const char* name, const juce::MemoryBlock& bytes) const
    {
        const auto f = dir.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    // Opening a FIFO for reading blocks until someone opens it for writing. Nobody does here, so a
    // child that opened this one in the ordinary way would hang.
    juce::File makeFifo (const char* name) const
    {
        const auto f = dir.getChildFile (name);
        EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    }

    juce::StringArray namesInDir() const
    {
        juce::StringArray names;
        // Two passes, so that dot files such as a forgotten temporary are listed too. The first
        // skips hidden files, which keeps them from being counted twice.
        for (const auto& f :
            dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            names.add (f.getFileName());
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Declared before dir, so it is constructed first and destroyed last.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::File dir;
};
} // namespace

// Runs the child once per bad file and checks the exit status, the message, the untouched output
// and the directory, in that order.
TEST_F (RenderDamagedInput, LyingOrUnusableHeadersEndInOneClearErrorAndNoOutput)
{
    const auto good = makeWav ({});
    WavSpec dataTooLong;
    dataTooLong.dataSizeField = 0x7ffffff0;
    WavSpec zeroChannels;
    zeroChannels.channels = 0;
    WavSpec rateZero;
    rateZero.sampleRate = 0;
    WavSpec rateHuge;
    rateHuge.sampleRate = 2000000000u;
    WavSpec rateLow;
    rateLow.sampleRate = 1000;
    WavSpec odd;
    odd.bits = 12;
    WavSpec trap; // JUCE's reader would divide INT_MIN by -1
    // As signed 32-bit numbers this rate is -1 and the byte rate below is INT_MIN, whose quotient
    // of 2^31 does not fit in an int.
    trap.sampleRate = 0xffffffffu;
    trap.bits = 72;
    trap.byteRateField = 0x80000000u;
    WavSpec manyChannels; // frames of 2000 x 4 bytes: JUCE's reader would never advance
    manyChannels.channels = 2000;
    manyChannels.bits = 32;
    manyChannels.frames = 4;

    // `mentions` is the part of the error line that tells the causes apart. The first case keeps
    // 30 bytes, which ends the file 10 bytes into the 16 of the "fmt " chunk.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* mentions;
    } cases[] = {
        { "header cut short", juce::MemoryBlock (good.getData(), 30), "not a WAV or AIFF" },
        { "data size beyond the file", makeWav (dataTooLong), "truncated" },
        { "zero channels", makeWav (zeroChannels), "not a WAV or AIFF" },
        { "zero sample rate", makeWav (rateZero), "not a WAV or AIFF" },
        { "sample rate -1 and 72 bits", makeWav (trap), "not a WAV or AIFF" },
        { "two gigahertz", makeWav (rateHuge), "sample rate of 2000000000 Hz" },
        { "AIFF at 2^28 Hz", makeAiffWithRateExponent (16383 + 28), "sample rate of 268435456 Hz" },
        { "1 kHz", makeWav (rateLow), "sample rate of 1000 Hz" },
        { "12-bit samples", makeWav (odd), "12 bits are not supported" },
        { "2000 channels", makeWav (manyChannels), "2000 channels" },
    };

    const auto output = dir.getChildFile ("precious.wav");
    const juce::String keep ("an earlier render that must survive");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The name picks the extension: a case that starts with 'A' is written as .aiff, so a new
        // WAV case must not begin with that letter.
        const auto input = write (c.name[0] == 'A' ? "input.aiff" : "input.wav", c.bytes);
        // Written afresh each round, so a case that damages it does not make the next ones fail as
        // well.
        ASSERT_TRUE (output.replaceWithText (keep));

        // Asking for a pitch CSV adds a second possible output, which must not appear either; the
        // directory listing below would show it.
        const auto run = runRender ({ "--pitch-csv", dir.getChildFile ("p.csv").getFullPathName(),
            input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        // trim() takes off the final line break, so one that remains means a second line of
        // output.
        EXPECT_TRUE (run.output.trim().containsChar ('\n') == false) << run.output;
        EXPECT_EQ (output.loadFileAsString(), keep);
        // Removed before the listing, so that the earlier render is the one name allowed to
        // remain.
        input.deleteFile();
        EXPECT_EQ (namesInDir().joinIntoString (" "), "precious.wav");
    }
}

TEST_F (RenderDamagedInput, FoldersAndPipesAreRefusedWithoutBlocking)
{
    const auto good = write ("good.wav", makeWav ({}));
    const auto fifo = makeFifo ("pipe.wav");
    const auto statePipe = makeFifo ("pipe.vqpreset");
    const auto out = dir.getChildFile ("out.wav").getFullPathName();
    const auto batch = dir.getChildFile ("batch");
    ASSERT_TRUE (batch.createDirectory());

    // The takes that share a key have a good file ahead of the pipe, so the refusal must also come
    // when the first input is fine. /dev/zero has no end, so reading it to the end would never
    // finish.
    const struct
    {
        const char* name;
        juce::StringArray args;
        const char* mentions;
    } cases[] = {
        { "folder as INPUT", { dir.getFullPathName(), out }, "it is a folder" },
        { "pipe as INPUT", { fifo.getFullPathName(), out }, "a pipe or a device" },
        { "device as INPUT", { "/dev/zero", out }, "a pipe or a device" },
        { "pipe as --state", { "--state", statePipe.getFullPathName(), good.getFullPathName(), out },
            "a pipe or a device" },
        // Finding the key the takes share reads every take before any render.
        { "pipe among takes sharing a key",
            { "--key", "shared", "--out-dir", batch.getFullPathName(), good.getFullPathName(), fifo.getFullPathName() },
            "a pipe or a device" },
        { "pipe among takes whose key is asked", { "--detect-key", good.getFullPathName(), fifo.getFullPathName() },
            "a pipe or a device" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRender (c.args);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        // Only the first four cases name this file as their output; there it shows that the
        // refusal came before anything was written.
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

// Unlike the damaged headers, these files hold sound audio and must render: the chunk is to be
// passed over, not refused.
TEST_F (RenderDamagedInput, XmlMetadataChunksAreNeverParsed)
{
    // JUCE's WAV reader would feed these to its XML parser: the first overflows
    // its stack, the second makes it read past the end of the text.
    std::string deep;
    // 200000 tags that are never closed make 600000 bytes of text, nested one level deeper with
    // each tag.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    // The last byte of the second text, 0xf7, has the form of a UTF-8 lead byte that announces
    // more bytes than follow. The text is 15 bytes long, so makeWav also pads it.
    const std::pair<const char*, std::string> chunks[] = {
        { "iXML", deep },
        { "axml", "<BWFXML><ASWG>\xf7" },
    };

    for (const auto& [type, contents] : chunks)
    {
        SCOPED_TRACE (type);
        WavSpec wav;
        wav.extraChunkType = type;
        wav.extraChunk = contents;
        const auto input = write ("meta.wav", makeWav (wav));
        const auto output = dir.getChildFile ("out.wav");

        const auto run = runRender ({ input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (output.existsAsFile());
        output.deleteFile();
    }
}

TEST_F (RenderDamagedInput, TheRatesAtTheEdgesOfTheRangeRender)
{
    for (const juce::uint32 rate : { 8000u, 384000u })
    {
        SCOPED_TRACE (rate);
        WavSpec wav;
        wav.sampleRate = rate;
        // A fiftieth of a second at either rate: 160 frames at 8000 Hz and 7680 at 384000 Hz.
        wav.frames = rate / 50;
        const auto input = write ("edge.wav", makeWav (wav));
        const auto output = dir.getChildFile ("edge_out.wav");

        // Float output can carry NaN and infinity into the file, which integer samples cannot, so
        // the finite check below depends on 32f.
        const auto run = runRender ({ "--bits", "32f", input.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, static_cast<double> (rate));
        juce::AudioBuffer<float> rendered (2, static_cast<int> (reader->lengthInSamples));
        reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
        // Gathered into one flag so that a bad render gives one failure instead of thousands.
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                finite = finite && std::isfinite (rendered.getSample (ch, i));
        EXPECT_TRUE (finite);
        // Silence would pass the finite check, so some level is required too.
        EXPECT_GT (rendered.getMagnitude (0, rendered.getNumSamples()), 0.0f);
        output.deleteFile();
    }
}
