#include "OfflineRenderer.h"

#include "DemoPhrase.h"
#include "processor/PresetFiles.h"
#include "processor/TavrinSorvelProcessor.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace render
{
namespace
{
std::string quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().toStdString() + "'";
}

/** A file stream that remembers whether a read came up short. JUCE's readers
    fill missing data with silence, which would turn a truncated file into a
    quietly wrong render.

    While the reader reads the header, the stream also shields it from two
    headers that crash JUCE's WAV reader:
    - chunks of XML metadata (axml, iXML), which it hands to its XML parser,
      one that recurses without limit and reads past the end of invalid text.
      A render needs none of it. The reader reads every chunk type as one
      4-byte read, so those reads are renamed to "JUNK", a chunk it skips;
    - a "fmt " chunk with a sample rate of -1 and more than 64 bits per
      sample, from which it divides the byte rate by the sample rate
      (INT_MIN / -1 traps). The rate is the first 4-byte read after the
      chunk's length (4 bytes), format and channel count (2 bytes each); a
      negative one reads as 0, which the reader then refuses. */
class CheckedFileInputStream : public juce::InputStream
{
public:
    explicit CheckedFileInputStream (const juce::File& file) : inner (file) {}

    bool openedOk() const { return inner.openedOk(); }
    bool cameUpShort() const noexcept { return shortRead; }
    void clearShortRead() noexcept { shortRead = false; }
    void shieldHeader (bool shouldShield) noexcept { shielding = shouldShield; }

    juce::int64 getTotalLength() override { return inner.getTotalLength(); }
    bool isExhausted() override { return inner.isExhausted(); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool setPosition (juce::int64 pos) override { return inner.setPosition (pos); }

    int read (void* dest, int numBytes) override
    {
        const int got = inner.read (dest, numBytes);
        if (got < numBytes)
            shortRead = true;
        if (shielding)
            shieldHeaderRead (static_cast<char*> (dest), got);
        return got;
    }

private:
    void shieldHeaderRead (char* bytes, int size) noexcept
    {
        static constexpr int fmtReadSizes[] = { 4, 2, 2, 4 };   // length, format, channels, rate
        if (fmtStage > 0)
        {
            if (size != fmtReadSizes[fmtStage - 1])
                fmtStage = 0;
            else if (fmtStage < 4)
                ++fmtStage;
            else
            {
                if (static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes)) < 0)
                    std::memset (bytes, 0, 4);
                fmtStage = 0;
            }
        }

        if (size == 4)
        {
            if (std::memcmp (bytes, "axml", 4) == 0 || std::memcmp (bytes, "iXML", 4) == 0)
                std::memcpy (bytes, "JUNK", 4);
            else if (std::memcmp (bytes, "fmt ", 4) == 0)
                fmtStage = 1;
        }
    }

    juce::FileInputStream inner;
    bool shortRead = false;
    bool shielding = false;
    int fmtStage = 0;
};

/** The host side of the play head: a steady tempo and the running sample position. */
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double bpm, double rate) : tempoBpm (bpm), sampleRate (rate) {}

    void setPosition (juce::int64 samples) noexcept { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempoBpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        info.setTimeInSamples (position);
        info.setTimeInSeconds (static_cast<double> (position) / sampleRate);
        info.setPpqPosition (static_cast<double> (position) / sampleRate * tempoBpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }

private:
    double tempoBpm, sampleRate;
    juce::int64 position = 0;
};

/** A plain file: a FIFO would block the first read until someone writes to it. */
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** True when both names lead to one file on disk (links and "./" included). */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status checkWritableTarget (const juce::File& target, const juce::File& input, const char* what)
{
    if (isSameFile (target, input))
        return Status::usageError (std::string (what) + " " + quoted (target)
                                   + " is the INPUT file; refusing to overwrite it");
    if (target.isDirectory())
        return Status::ioError ("cannot write " + std::string (what) + " " + quoted (target) + ": it is a folder");
    if (! target.getParentDirectory().isDirectory())
        return Status::ioError ("cannot write " + std::string (what) + " " + quoted (target) + ": folder "
                                + quoted (target.getParentDirectory()) + " does not exist");
    return Status::success();
}

/** What the renderer takes from a reader's header: a sample rate the engine
    can be prepared at (a damaged header may claim anything up to 2^31 Hz, and
    the engine sizes its delay lines by the rate), a sample width the readers
    decode (they leave other widths as silence), and a frame small enough for
    JUCE's readers, which step through the data in frames of at most 5760
    bytes and never advance past a larger one. */
Status checkInputFormat (const juce::AudioFormatReader& reader, const juce::File& input)
{
    const double rate = reader.sampleRate;
    if (! (rate >= kMinInputRate && rate <= kMaxInputRate))
        return Status::ioError ("cannot read " + quoted (input) + ": its header gives a sample rate of "
                                + formatNumber (rate) + " Hz; the renderer takes " + formatNumber (kMinInputRate)
                                + " to " + formatNumber (kMaxInputRate) + " Hz");

    const auto bits = reader.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Status::ioError ("cannot read " + quoted (input) + ": samples of " + std::to_string (bits)
                                + " bits are not supported (8, 16, 24 or 32)");

    if (reader.numChannels > kMaxInputChannels)
        return Status::ioError ("cannot read " + quoted (input) + ": its header gives "
                                + std::to_string (reader.numChannels) + " channels; the renderer takes at most "
                                + std::to_string (kMaxInputChannels));
    return Status::success();
}

bool wantsAiff (const juce::File& output)
{
    return output.hasFileExtension ("aif;aiff;aifc");
}

int bitsOf (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int16: return 16;
        case SampleFormat::float32: return 32;
        case SampleFormat::int24: break;
    }
    return 24;
}
} // namespace

juce::File fileFromArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

Status applySettings (TavrinSorvelProcessor& processor, const std::vector<SettingStep>& steps)
{
    for (const auto& step : steps)
    {
        switch (step.kind)
        {
            case SettingStep::Kind::preset:
                processor.applyPreset (step.presetIndex, step.amount);
                break;

            case SettingStep::Kind::stateFile:
            {
                const auto file = fileFromArgument (step.path);
                if (! file.existsAsFile())
                    return Status::ioError ("--state: cannot read " + quoted (file) + ": no such file");
                if (! isRegularFile (file))
                    return Status::ioError ("--state: cannot read " + quoted (file) + ": it is a pipe or a device");
                if (! presetfiles::loadPreset (processor, file))
                    return Status::ioError ("--state: " + quoted (file) + " is not a Tavrin Sorvel preset file");
                break;
            }

            case SettingStep::Kind::parameter:
            {
                auto* p = processor.parameter (step.paramIndex);
                p->setValueNotifyingHost (p->convertTo0to1 (step.value));
                break;
            }
        }
    }
    return Status::success();
}

Status checkFiles (const Options& options)
{
    const auto input = fileFromArgument (options.input);
    if (input.isDirectory())
        return Status::ioError ("cannot read " + quoted (input) + ": it is a folder, not an audio file");
    if (! input.existsAsFile())
        return Status::ioError ("cannot read " + quoted (input) + ": no such file");
    if (! isRegularFile (input))
        return Status::ioError ("cannot read " + quoted (input) + ": it is a pipe or a device, not an audio file");

    const auto output = fileFromArgument (options.output);
    if (options.format == SampleFormat::float32 && wantsAiff (output))
        return Status::usageError ("--bits 32f writes WAV only; name OUTPUT .wav or choose --bits 16 or 24");

    const std::pair<const std::string*, const char*> targets[] = {
        { &options.output, "OUTPUT" },
        { &options.pitchCsv, "--pitch-csv file" },
        { &options.pitchPlot, "--pitch-plot file" },
        { &options.writePreset, "--write-preset file" },
    };
    for (const auto& [path, what] : targets)
    {
        if (path->empty())
            continue;
        auto target = fileFromArgument (*path);
        if (path == &options.writePreset)
            target = presetfiles::withPresetExtension (target);
        const auto status = checkWritableTarget (target, input, what);
        if (! status.ok())
            return status;
    }
    return Status::success();
}

Status writeAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temp.getFile());
        if (! stream.openedOk())
            return Status::ioError ("cannot write " + quoted (target) + ": "
                                    + stream.getStatus().getErrorMessage().toStdString());
        if (! write (stream))
            return Status::ioError ("cannot write " + quoted (target));
        stream.flush();
        if (stream.getStatus().failed())
            return Status::ioError ("cannot write " + quoted (target) + ": "
                                    + stream.getStatus().getErrorMessage().toStdString());
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return Status::ioError ("cannot move the finished file into place at " + quoted (target));
    return Status::success();
}

Status renderFile (TavrinSorvelProcessor& processor, const Options& options, RenderReport& report,
                   const ProgressCallback& progress, const std::atomic<bool>* cancel)
{
    const auto inputFile = fileFromArgument (options.input);
    const auto outputFile = fileFromArgument (options.output);

    const auto fileSize = inputFile.getSize();
    if (fileSize == 0)
        return Status::ioError ("cannot read " + quoted (inputFile) + ": the file is empty");

    auto stream = std::make_unique<CheckedFileInputStream> (inputFile);
    if (! stream->openedOk())
        return Status::ioError ("cannot open " + quoted (inputFile));
    auto* watch = stream.get();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    watch->shieldHeader (true);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || reader->numChannels < 1)
        return Status::ioError ("cannot read " + quoted (inputFile) + ": not a WAV or AIFF audio file, or its header is damaged");
    watch->shieldHeader (false);

    if (const auto status = checkInputFormat (*reader, inputFile); ! status.ok())
        return status;
    if (reader->lengthInSamples <= 0)
        return Status::ioError ("cannot read " + quoted (inputFile) + ": it holds no audio samples");

    const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels) * reader->bitsPerSample / 8;
    if (bytesPerFrame > 0 && reader->lengthInSamples * bytesPerFrame > fileSize)
        return Status::ioError ("cannot read " + quoted (inputFile) + ": the file is truncated (its header promises "
                                + std::to_string (reader->lengthInSamples) + " samples)");
    watch->clearShortRead();

    const double sampleRate = reader->sampleRate;
    const int blockSize = options.blockSize;
    const auto inputLength = static_cast<long long> (reader->lengthInSamples);
    const auto tailLength = static_cast<long long> (std::llround (options.tailSeconds * sampleRate));
    const long long outputLength = inputLength + tailLength;

    report = {};
    report.sampleRate = sampleRate;
    report.inputChannels = static_cast<int> (reader->numChannels);
    report.inputSamples = inputLength;

    // The writer owns the stream once it exists; until then we do.
    juce::TemporaryFile temp (outputFile, juce::TemporaryFile::useHiddenFile);
    auto out = std::make_unique<juce::FileOutputStream> (temp.getFile());
    if (! out->openedOk())
        return Status::ioError ("cannot write " + quoted (outputFile) + ": "
                                + out->getStatus().getErrorMessage().toStdString());

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat& format = wantsAiff (outputFile) ? static_cast<juce::AudioFormat&> (aiff) : wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), sampleRate, 2, bitsOf (options.format), {}, 0));
    if (writer == nullptr)
        return Status::ioError ("cannot write " + quoted (outputFile) + ": the format does not take "
                                + std::to_string (static_cast<int> (sampleRate)) + " Hz at "
                                + std::to_string (bitsOf (options.format)) + " bits");
    out.release();

    RenderPlayHead playHead (options.tempoBpm, sampleRate);
    processor.setNonRealtime (true);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int latency = processor.getLatencySamples();
    report.latencySamples = latency;
    const long long feedLength = outputLength + latency;

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&started]
    { return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(); };

    Status status;
    for (long long position = 0; position < feedLength; position += blockSize)
    {
        const int n = static_cast<int> (std::min<long long> (blockSize, feedLength - position));
        block.setSize (2, n, false, false, true);
        block.clear();

        if (position < inputLength)
        {
            const int fromFile = static_cast<int> (std::min<long long> (n, inputLength - position));
            if (! reader->read (&block, 0, fromFile, position, true, true) || watch->cameUpShort())
            {
                status = Status::ioError ("cannot read " + quoted (inputFile) + ": the file is truncated");
                break;
            }
        }

        playHead.setPosition (position);
        processor.processBlock (block, midi);

        // Block samples i map to output samples position + i - latency.
        const long long outputStart = position - latency;
        if (outputStart >= 0 && outputStart < outputLength)
        {
            PitchFrame frame;
            frame.timeSeconds = static_cast<double> (outputStart) / sampleRate;
            frame.detectedCents = processor.meterDetectedCents.load();
            frame.outputCents = processor.meterOutputCents.load();
            frame.voiced = processor.meterPitchValid.load();
            frame.gainReductionDb = processor.meterGrDb.load();
            report.frames.push_back (frame);
        }

        const auto first = static_cast<int> (std::clamp<long long> (-outputStart, 0, n));
        const auto last = static_cast<int> (std::clamp<long long> (outputLength - outputStart, 0, n));
        if (last > first && ! writer->writeFromAudioSampleBuffer (block, first, last - first))
        {
            status = Status::ioError ("cannot write " + quoted (outputFile) + " (disk full?)");
            break;
        }
        report.outputSamples += std::max (0, last - first);

        if (cancel != nullptr && cancel->load())
        {
            status = Status::ioError ("interrupted; " + quoted (outputFile) + " was not written");
            break;
        }
        if (progress)
        {
            const double seconds = elapsed();
            const double done = static_cast<double> (position + n);
            progress (done / static_cast<double> (feedLength),
                      seconds > 0.0 ? done / sampleRate / seconds : 0.0);
        }
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    report.wallSeconds = elapsed();

    if (! status.ok())
        return status;   // `temp` deletes the partial file; the target is untouched

    if (! writer->flush())
        return Status::ioError ("cannot write " + quoted (outputFile) + " (disk full?)");
    writer.reset();

    // A short file means the disk refused data the writer believed written.
    const auto written = temp.getFile().getSize();
    const auto bytesOut = static_cast<juce::int64> (report.outputSamples) * 2 * (bitsOf (options.format) / 8);
    if (written < bytesOut)
        return Status::ioError ("cannot write " + quoted (outputFile) + " (disk full?)");

    if (! temp.overwriteTargetFileWithTemporary())
        return Status::ioError ("cannot move the finished file into place at " + quoted (outputFile));
    return Status::success();
}

Status writePitchCsv (const std::vector<PitchFrame>& frames, const juce::File& target)
{
    return writeAtomically (target, [&] (juce::OutputStream& out)
    {
        bool ok = out.writeText (juce::String (kPitchCsvHeader) + "\n", false, false, nullptr);
        char line[160];
        for (const auto& f : frames)
        {
            std::snprintf (line, sizeof (line), "%.6f,%.2f,%.2f,%d,%.2f\n", f.timeSeconds,
                           static_cast<double> (f.detectedCents), static_cast<double> (f.outputCents),
                           f.voiced ? 1 : 0, static_cast<double> (f.gainReductionDb));
            ok = ok && out.write (line, std::strlen (line));
        }
        return ok;
    });
}

Status writeDemo (const juce::File& target, double sampleRate)
{
    if (! target.getParentDirectory().isDirectory())
        return Status::ioError ("cannot write " + quoted (target) + ": folder "
                                + quoted (target.getParentDirectory()) + " does not exist");

    const auto samples = makeDemoPhrase (sampleRate);
    return writeAtomically (target, [&] (juce::OutputStream& out)
    {
        juce::WavAudioFormat wav;
        // The writer must not delete the stream: writeAtomically owns it.
        struct NonOwning : juce::OutputStream
        {
            explicit NonOwning (juce::OutputStream& s) : inner (s) {}
            void flush() override { inner.flush(); }
            bool setPosition (juce::int64 p) override { return inner.setPosition (p); }
            juce::int64 getPosition() override { return inner.getPosition(); }
            bool write (const void* d, size_t n) override { return inner.write (d, n); }
            juce::OutputStream& inner;
        };
        auto view = std::make_unique<NonOwning> (out);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (view.get(), sampleRate, 1, 24, {}, 0));
        if (writer == nullptr)
            return false;
        view.release();
        const float* channels[] = { samples.data() };
        return writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size())) && writer->flush();
    });
}
} // namespace render
