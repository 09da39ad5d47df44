#include "OfflineRenderer.h"

#include "DemoPhrase.h"
#include "MidiFile.h"
#include "processor/DoublerMacros.h"
#include "processor/PresetFiles.h"
#include "processor/TavrinSorvelProcessor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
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

/** The path with every link resolved; for a file not yet written, its
    folder's resolved path and its name. */
std::string resolvedPath (const juce::File& file, int linksFollowed = 0)
{
    // A link to a file not yet written: where the link points.
    struct stat info {};
    if (linksFollowed < 16 && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode)
        && ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        char target[PATH_MAX];
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        if (length > 0)
        {
            target[length] = '\0';
            return resolvedPath (file.getParentDirectory().getChildFile (juce::String::fromUTF8 (target)), linksFollowed + 1);
        }
    }

    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return resolved;
    if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
        return std::string (resolved) + "/" + file.getFileName().toStdString();
    return file.getFullPathName().toStdString();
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

/** The plug-in's meters on a fixed time grid, whatever the block size.

    A second engine, fed the same input (the silence before the take
    included) and parameter values as the processor in blocks of exactly one
    grid step, so a meter reading exists for every step and the readings do
    not depend on how the render splits its blocks. The detected pitch of a row is
    read from the detector's history at the row's own time; the correction
    comes from the synthesis step made at that time (the corrector lays grains
    up to its longest period, fs / 80, ahead of its output); the gain
    reduction from the compressor when it works on that time's audio, a pitch
    latency after it came in. Stages after the compressor move no meter and
    are switched off here. */
class MeterProbe
{
public:
    MeterProbe (double rate, long long outputLength, bool forceTuning)
        : sampleRate (rate),
          step (std::max (1, static_cast<int> (std::lround (kPitchLogStepSeconds * rate)))),
          rows (outputLength),
          tuningForced (forceTuning),
          engine (std::make_unique<vq::Engine>()),
          pendingLeft (static_cast<size_t> (step)),
          pendingRight (static_cast<size_t> (step))
    {
        engine->prepare (rate, step);
        grainReach = static_cast<long long> (std::ceil (rate / 80.0)) + 1;
    }

    int latency() const noexcept { return engine->getReportedLatency(); }

    /** Takes input samples [start, start + n) of the take, negative before it. */
    void process (long long start, const float* left, const float* right, int n, const float* values, double tempoBpm,
                  std::vector<PitchFrame>& frames)
    {
        if (! started)
        {
            processed = start;
            started = true;
        }
        for (int i = 0; i < n; ++i)
        {
            if (pending == 0)
            {
                std::copy (values, values + vqp2::kNumParams, snapshot);
                snapshot[vqp2::kSatOn] = 0.0f;
                snapshot[vqp2::kDbl] = 0.0f;
                snapshot[vqp2::kDlOn] = 0.0f;
                snapshot[vqp2::kRvOn] = 0.0f;
                snapshot[vqp2::kLimOn] = 0.0f;
                if (tuningForced)
                    snapshot[vqp2::kTuneOn] = 1.0f;
                tempo = tempoBpm;
                // Steps end on the grid of rows, so a row's step starts at its time.
                stepLength = static_cast<int> ((floorDiv (processed, step) + 1) * step - processed);
            }
            pendingLeft[static_cast<size_t> (pending)] = left[i];
            pendingRight[static_cast<size_t> (pending)] = right[i];
            if (++pending == stepLength)
                runStep (frames);
        }
    }

    /** Runs what is left of the last step. */
    void finish (std::vector<PitchFrame>& frames)
    {
        if (pending > 0)
            runStep (frames);
    }

private:
    static long long floorDiv (long long a, long long b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    void runStep (std::vector<PitchFrame>& frames)
    {
        const bool tuning = snapshot[vqp2::kTuneOn] > 0.5f;
        const long long from = processed;
        if (from >= 0 && from < rows)
        {
            PitchFrame row;
            row.timeSeconds = static_cast<double> (from) / sampleRate;
            row.tuningOn = tuning;
            frames.push_back (row);
            rowSamples.push_back (from);
        }

        engine->process (pendingLeft.data(), pendingRight.data(), pending, snapshot, tempo);
        processed += pending;
        pending = 0;
        if (tuning)
        {
            pitchOrigin = processed - engine->pitch.detector.written();
            hasOrigin = true;
        }
        readMeters (frames);
    }

    void readMeters (std::vector<PitchFrame>& frames)
    {
        const long long pitchLatency = engine->getPitchLatency();
        const auto& pitch = engine->pitch;
        while (nextPitchRow < frames.size() && rowSamples[nextPitchRow] <= processed - 1 - pitchLatency + grainReach)
        {
            auto& row = frames[nextPitchRow];
            const long long t = rowSamples[nextPitchRow] - pitchOrigin;
            if (row.tuningOn && hasOrigin && t >= 0)
            {
                const auto reading = pitch.pitchAt (t);
                if (reading.valid)
                {
                    const double low = pitch.detector.lowHz;
                    const double high = std::max (pitch.detector.highHz, low + 50.0);
                    const double hz = std::clamp (reading.hz, 0.8 * low, 1.2 * high);
                    const double detected = 1200.0 * std::log2 (hz / pitch.referenceHz) + 6900.0;
                    const double correction = engine->pitchVoiced() ? engine->outputCents() - engine->detectedCents() : 0.0;
                    row.voiced = true;
                    row.detectedCents = static_cast<float> (detected);
                    row.outputCents = static_cast<float> (detected + correction);
                }
            }
            ++nextPitchRow;
        }
        while (nextLevelRow < frames.size() && rowSamples[nextLevelRow] <= processed - 1 - pitchLatency)
            frames[nextLevelRow++].gainReductionDb = engine->gainReductionDb();
    }

    double sampleRate;
    int step;
    long long rows;
    bool tuningForced;
    std::unique_ptr<vq::Engine> engine;
    std::vector<float> pendingLeft, pendingRight;
    int pending = 0;
    int stepLength = 1;
    bool started = false;
    float snapshot[vqp2::kNumParams] {};
    double tempo = 120.0;
    long long processed = 0;   // the take's sample position reached (negative before it)
    long long grainReach = 0;
    long long pitchOrigin = 0;
    bool hasOrigin = false;
    std::vector<long long> rowSamples;
    size_t nextPitchRow = 0, nextLevelRow = 0;
};

/** How long after its time a parameter change must reach the processor to
    act on the latency-compensated output at that time: the processor's delay
    from where the parameter acts to its output. The input gain acts on the
    input, which lines up with the output; the pitch path lays down a grain
    its longest period (fs / 80) ahead of the output, the pitch latency after
    reading its input; the effect stages work on the wet signal a pitch
    latency behind the input; mix and output gain act 24 samples later still;
    the limiter's settings at the very end. */
long long automationDelay (int paramIndex, const vq::Engine& layout)
{
    const long long pitchLatency = layout.getPitchLatency();
    const auto& def = vqp2::paramDef (paramIndex);
    const std::string group (def.group);
    if (paramIndex == vqp2::kInGain)
        return 0;
    if (paramIndex == vqp2::kLimOn || paramIndex == vqp2::kLimCeil)
        return layout.getReportedLatency();
    if (paramIndex == vqp2::kMix || paramIndex == vqp2::kOutGain)
        return pitchLatency + 24;
    if (paramIndex == vqp2::kTuneOn)
        return pitchLatency;   // switches the wet side between the corrector and the plain delay
    if (group == "AUTO-TUNE" || group == "NOTE MAP")
        return std::max<long long> (0, pitchLatency - static_cast<long long> (std::ceil (layout.getSampleRate() / 80.0)) - 1);
    return pitchLatency;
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

/** Whether a finished output file opens as stereo audio of this rate and length. */
bool readsBackAs (const juce::File& file, double sampleRate, long long samples)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // By content, not by name: an OUTPUT without a known extension is WAV.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
    return reader != nullptr && reader->numChannels == 2 && std::abs (reader->sampleRate - sampleRate) < 1.0e-3
           && reader->lengthInSamples == samples;
}

/** The Broadcast Wave fields of a take: its description, origin and time
    reference (the position on the timeline a DAW imports it at). The render
    is the same take, sample for sample in time at the same rate, so they
    carry over to a WAV output. Nothing else of the header does. */
juce::StringPairArray broadcastWaveFields (const juce::StringPairArray& input)
{
    static const char* const keys[] = { juce::WavAudioFormat::bwavDescription,     juce::WavAudioFormat::bwavOriginator,
                                        juce::WavAudioFormat::bwavOriginatorRef,   juce::WavAudioFormat::bwavOriginationDate,
                                        juce::WavAudioFormat::bwavOriginationTime, juce::WavAudioFormat::bwavTimeReference,
                                        juce::WavAudioFormat::bwavCodingHistory };
    juce::StringPairArray fields;
    for (const auto* key : keys)
        if (input.containsKey (key))
            fields.set (key, input[key]);
    return fields;
}

} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolvedPath (a) == resolvedPath (b);
}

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
                // A doubler mode is a macro over five more parameters, as in the editor.
                if (step.paramIndex == vqp2::kDblMode)
                {
                    vqp2::applyDoublerMode (processor.apvts, static_cast<int> (step.value));
                    break;
                }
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
        return Status::ioError ("cannot read " + quoted (input)
                                + ": it is a folder, not an audio file (--out-dir DIR renders every file in it)");
    if (! input.existsAsFile())
        return Status::ioError ("cannot read " + quoted (input) + ": no such file");
    if (! isRegularFile (input))
        return Status::ioError ("cannot read " + quoted (input) + ": it is a pipe or a device, not an audio file");

    const auto output = fileFromArgument (options.output);
    // WAV goes under any other name, but not under one that promises a format
    // it is not: a player or a DAW would refuse the file or misread it.
    if (output.hasFileExtension ("flac;mp3;ogg;oga;opus;m4a;aac;wma;wv;caf;w64"))
        return Status::usageError ("OUTPUT " + quoted (output) + " names a format tavrin-render does not write; "
                                   "name it .wav, or .aif/.aiff for AIFF");
    if (options.format == SampleFormat::float32 && wantsAiff (output))
        return Status::usageError ("--bits 32f writes WAV only; name OUTPUT .wav or choose --bits 16 or 24");

    // Every file of the run: the ones written first, then the ones only read.
    struct NamedFile
    {
        juce::File file;
        std::string what;
        bool written;
    };
    std::vector<NamedFile> files;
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
        files.push_back ({ target, what, true });
    }
    files.push_back ({ input, "INPUT", false });
    for (const auto& step : options.steps)
        if (step.kind == SettingStep::Kind::stateFile)
            files.push_back ({ fileFromArgument (step.path), "--state file", false });
    for (const auto& automation : options.automations)
        files.push_back ({ fileFromArgument (automation.path), "--automate file", false });
    if (! options.notesPath.empty())
        files.push_back ({ fileFromArgument (options.notesPath), "--notes file", false });

    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (files[i].written && isSameFile (files[i].file, files[j].file))
                return Status::usageError (files[i].what + " " + quoted (files[i].file) + " is also the " + files[j].what
                                           + "; refusing to write one file twice");
    return Status::success();
}

std::string interruptedMessage (const juce::File& output)
{
    return "interrupted; " + quoted (output) + " was not written";
}

std::vector<float> currentValues (TavrinSorvelProcessor& processor)
{
    std::vector<float> values (vqp2::kNumParams);
    for (int i = 0; i < vqp2::kNumParams; ++i)
        values[static_cast<size_t> (i)] = processor.apvts.getRawParameterValue (vqp2::paramDef (i).id)->load();
    return values;
}

Status loadAutomation (const Options& options, const float* settings, std::vector<AutomationLane>& lanes)
{
    lanes.clear();
    for (const auto& source : options.automations)
    {
        const auto file = fileFromArgument (source.path);
        const std::string name = "--automate " + std::string (vqp2::paramDef (source.paramIndex).id) + "=" + source.path;
        if (! file.existsAsFile() || ! isRegularFile (file))
            return Status::ioError (name + ": cannot read " + quoted (file) + ": no such file");
        AutomationLane lane;
        std::string error;
        if (! parseAutomation (file.loadFileAsString().toStdString(), source.paramIndex, lane, error))
            return Status::usageError (name + ": " + error);
        lanes.push_back (std::move (lane));
    }

    if (! options.notesPath.empty())
    {
        const auto file = fileFromArgument (options.notesPath);
        if (! file.existsAsFile() || ! isRegularFile (file))
            return Status::ioError ("--notes: cannot read " + quoted (file) + ": no such file");
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            return Status::ioError ("--notes: cannot read " + quoted (file));
        const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
        std::vector<MidiNote> notes;
        std::string error;
        if (! readMidiNotes ({ bytes, bytes + data.getSize() }, options.notesTrack, notes, error))
            return Status::ioError ("--notes " + quoted (file) + ": " + error);
        for (auto& lane : melodyLanes (notes, settings))
            lanes.push_back (std::move (lane));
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

Status renderFile (TavrinSorvelProcessor& processor, const Options& options, const RenderRequest& request,
                   RenderReport& report, const ProgressCallback& progress, const std::atomic<bool>* cancel)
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
    const auto tailLength = request.writeAudio ? static_cast<long long> (std::llround (options.tailSeconds * sampleRate)) : 0;
    const long long outputLength = inputLength + tailLength;

    report = {};
    report.sampleRate = sampleRate;
    report.inputChannels = static_cast<int> (reader->numChannels);
    report.inputSamples = inputLength;

    // The writer owns the stream once it exists; until then we do.
    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (request.writeAudio)
    {
        temp = std::make_unique<juce::TemporaryFile> (outputFile, juce::TemporaryFile::useHiddenFile);
        auto out = std::make_unique<juce::FileOutputStream> (temp->getFile());
        if (! out->openedOk())
            return Status::ioError ("cannot write " + quoted (outputFile) + ": "
                                    + out->getStatus().getErrorMessage().toStdString());

        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        const bool asAiff = wantsAiff (outputFile);
        juce::AudioFormat& format = asAiff ? static_cast<juce::AudioFormat&> (aiff) : wav;
        const auto metadata = asAiff ? juce::StringPairArray() : broadcastWaveFields (reader->metadataValues);
        writer.reset (format.createWriterFor (out.get(), sampleRate, 2, bitsOf (options.format), metadata, 0));
        if (writer == nullptr)
            return Status::ioError ("cannot write " + quoted (outputFile) + ": the format does not take "
                                    + std::to_string (static_cast<int> (sampleRate)) + " Hz at "
                                    + std::to_string (bitsOf (options.format)) + " bits");
        out.release();
    }

    RenderPlayHead playHead (options.tempoBpm, sampleRate);
    processor.setNonRealtime (true);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<MeterProbe> probe;
    if (request.logPitch)
        probe = std::make_unique<MeterProbe> (sampleRate, outputLength, ! request.writeAudio);

    const int latency = request.writeAudio ? processor.getLatencySamples() : probe->latency();
    report.latencySamples = latency;
    const long long feedLength = outputLength + latency;

    // Silence before the take: the gain ramps and fades that follow
    // prepareToPlay run out on it. Its length does not depend on the block
    // size (it is the longest block), so every block size meets the take with
    // the same processor state and the pitch path lays its grains at the same
    // places.
    const long long preRoll = kPreRollSamples;

    std::vector<long long> delays;
    if (! request.lanes.empty())
    {
        auto layout = std::make_unique<vq::Engine>();   // the engine's delays at this rate
        layout->prepare (sampleRate, blockSize);
        for (const auto& lane : request.lanes)
            delays.push_back (automationDelay (lane.paramIndex, *layout));
    }
    const AutomationTimeline timeline (request.lanes, sampleRate, delays);
    std::vector<float> applied (request.lanes.size(), std::numeric_limits<float>::quiet_NaN());
    const auto applyAutomation = [&] (long long sample)
    {
        for (size_t k = 0; k < request.lanes.size(); ++k)
        {
            const auto& lane = request.lanes[k];
            const float value = timeline.valueAt (k, sample);
            if (value == applied[k])
                continue;
            applied[k] = value;
            if (lane.paramIndex == vqp2::kDblMode)
            {
                vqp2::applyDoublerMode (processor.apvts, static_cast<int> (value));
                continue;
            }
            auto* p = processor.parameter (lane.paramIndex);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
    };
    const auto values = currentValues (processor);
    std::array<std::atomic<float>*, vqp2::kNumParams> raw {};
    for (int i = 0; i < vqp2::kNumParams; ++i)
        raw[static_cast<size_t> (i)] = processor.apvts.getRawParameterValue (vqp2::paramDef (i).id);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&started]
    { return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(); };

    Status status;
    for (long long hostBlock = -preRoll; hostBlock < feedLength && status.ok(); hostBlock += blockSize)
    {
        const long long hostEnd = std::min<long long> (hostBlock + blockSize, feedLength);
        for (long long start = hostBlock, end = hostEnd; start < hostEnd; start = end)
        {
            end = timeline.empty() ? hostEnd : timeline.nextSplit (start, hostEnd);
            applyAutomation (start);

            const int n = static_cast<int> (end - start);
            block.setSize (2, n, false, false, true);
            block.clear();
            const long long readFrom = std::max<long long> (start, 0), readTo = std::min (end, inputLength);
            if (readTo > readFrom)
            {
                if (! reader->read (&block, static_cast<int> (readFrom - start), static_cast<int> (readTo - readFrom),
                                    readFrom, true, true)
                    || watch->cameUpShort())
                {
                    status = Status::ioError ("cannot read " + quoted (inputFile) + ": the file is truncated");
                    break;
                }
            }

            if (probe != nullptr)
            {
                float snapshot[vqp2::kNumParams];
                for (size_t k = 0; k < vqp2::kNumParams; ++k)
                    snapshot[k] = raw[k]->load();
                probe->process (start, block.getReadPointer (0), block.getReadPointer (1), n, snapshot, options.tempoBpm,
                                report.frames);
            }

            if (! request.writeAudio)
                continue;

            playHead.setPosition (start);
            processor.processBlock (block, midi);

            // Block sample i is output sample start + i - latency.
            const long long outputStart = start - latency;
            const auto first = static_cast<int> (std::clamp<long long> (-outputStart, 0, n));
            const auto last = static_cast<int> (std::clamp<long long> (outputLength - outputStart, 0, n));
            for (int channel = 0; channel < 2; ++channel)
            {
                const float* samples = block.getReadPointer (channel);
                for (int i = first; i < last; ++i)
                {
                    const float magnitude = std::abs (samples[i]);
                    report.outputPeak = std::max (report.outputPeak, magnitude);
                    report.samplesAboveFullScale += magnitude > 1.0f ? 1 : 0;
                }
            }
            if (last > first && ! writer->writeFromAudioSampleBuffer (block, first, last - first))
            {
                status = Status::ioError ("cannot write " + quoted (outputFile) + " (disk full?)");
                break;
            }
            report.outputSamples += std::max (0, last - first);
        }
        if (! status.ok())
            break;

        if (cancel != nullptr && cancel->load())
        {
            status = Status::ioError (interruptedMessage (outputFile));
            break;
        }
        if (progress)
        {
            const double seconds = elapsed();
            const double done = static_cast<double> (hostEnd + preRoll);
            progress (done / static_cast<double> (feedLength + preRoll), seconds > 0.0 ? done / sampleRate / seconds : 0.0);
        }
    }

    if (probe != nullptr && status.ok())
        probe->finish (report.frames);
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    report.wallSeconds = elapsed();

    // The settings in force before the take, for what follows (the preset
    // written, the plot's subtitle); automation only moved them during it.
    for (size_t k = 0; k < request.lanes.size(); ++k)
    {
        auto* p = processor.parameter (request.lanes[k].paramIndex);
        p->setValueNotifyingHost (p->convertTo0to1 (values[static_cast<size_t> (request.lanes[k].paramIndex)]));
    }
    if (! status.ok())
        return status;   // `temp` deletes the partial file; the target is untouched
    if (! request.writeAudio)
        return Status::success();

    // The writer completes the header as it closes (the AIFF writer has no
    // flush of its own). A short file means the disk refused data the writer
    // believed written; a header that does not read back as what was written
    // means the disk refused its last write.
    writer.reset();
    const auto written = temp->getFile().getSize();
    const auto bytesOut = static_cast<juce::int64> (report.outputSamples) * 2 * (bitsOf (options.format) / 8);
    if (written < bytesOut || ! readsBackAs (temp->getFile(), sampleRate, report.outputSamples))
        return Status::ioError ("cannot write " + quoted (outputFile) + " (disk full?)");

    if (! temp->overwriteTargetFileWithTemporary())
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
