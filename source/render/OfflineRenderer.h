#pragma once

#include "Automation.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class TavrinSorvelProcessor;

/** Running a file through the real processor, away from any host.

    The renderer plays the host: it prepares the processor at the file's rate,
    calls processBlock in fixed-size blocks with a play head reporting the
    chosen tempo, and removes the processor's latency so output sample k lines
    up with input sample k. Every file it writes goes to a temporary sibling
    first and is renamed over the target only when complete, so a failed or
    interrupted run leaves existing files as they were. */
namespace render
{
/** Exit status and one line of explanation; 0 means success. */
struct Status
{
    int exitCode = 0;
    std::string message;

    bool ok() const noexcept { return exitCode == 0; }
    static Status success() { return {}; }
    static Status ioError (std::string text) { return { 1, std::move (text) }; }
    static Status usageError (std::string text) { return { 2, std::move (text) }; }
};

/** The processor's meters at one moment of the take, stamped with the time
    of the audio they describe (input and output share one time line). */
struct PitchFrame
{
    double timeSeconds = 0.0;
    float detectedCents = 0.0f;
    float outputCents = 0.0f;
    bool voiced = false;
    float gainReductionDb = 0.0f;
    bool tuningOn = true;   // false: the pitch path was off, nothing was detected
};

/** The processor runs on this much silence before the take: at least one
    block of any size --block takes and the saturator's fade. */
inline constexpr long long kPreRollSamples = 65536;

/** The pitch log has one row per this much time, whatever the block size. */
inline constexpr double kPitchLogStepSeconds = 0.0025;

/** What one run through the processor produces. */
struct RenderRequest
{
    bool writeAudio = true;   // false: only log the pitch (an analysis pass)
    bool logPitch = false;    // fill RenderReport::frames, one per kPitchLogStepSeconds
    std::vector<AutomationLane> lanes;
};

struct RenderReport
{
    double sampleRate = 0.0;
    int inputChannels = 0;
    long long inputSamples = 0;
    long long outputSamples = 0;
    int latencySamples = 0;
    float outputPeak = 0.0f;           // largest |sample| written, 1 = full scale
    long long samplesAboveFullScale = 0; // what a 16- or 24-bit file clips
    double wallSeconds = 0.0;
    std::vector<PitchFrame> frames;
};

/** Called now and then with the fraction done and the speed as a multiple of real time. */
using ProgressCallback = std::function<void (double fraction, double speed)>;

/** A path from the command line, relative to the working directory. */
juce::File fileFromArgument (const std::string& path);

/** Applies presets, state files and parameter settings in order. */
Status applySettings (TavrinSorvelProcessor& processor, const std::vector<SettingStep>& steps);

/** Checks everything that can be checked before any processing: the input is
    readable, every output folder exists, and no file written is another file
    of the run (INPUT, OUTPUT, --state, --automate, --notes, --pitch-csv,
    --pitch-plot, --write-preset), also through links. */
Status checkFiles (const Options& options);

/** True when both names lead to one file, existing or about to be written
    (links and "./" included). */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Reads the --automate files and the --notes melody into lanes; `settings`
    are the 99 values in force before the take starts. */
Status loadAutomation (const Options& options, const float* settings, std::vector<AutomationLane>& lanes);

/** Renders options.input to options.output through `processor` (settings
    already applied), first running it on silence for at least one block and
    the saturator's fade, so that the take meets a processor in its steady
    state. `cancel`, when set during the run, stops it cleanly. */
Status renderFile (TavrinSorvelProcessor& processor, const Options& options, const RenderRequest& request,
                   RenderReport& report, const ProgressCallback& progress, const std::atomic<bool>* cancel);

/** The 99 values the processor's parameters hold now, in their own units. */
std::vector<float> currentValues (TavrinSorvelProcessor& processor);

/** What an interrupted render of `output` says: "interrupted; 'PATH' was not written". */
std::string interruptedMessage (const juce::File& output);

/** Writes the meters as CSV: time_s,detected_cents,output_cents,voiced,gain_reduction_db. */
Status writePitchCsv (const std::vector<PitchFrame>& frames, const juce::File& target);

/** Writes the demo phrase as a mono 24-bit WAV. */
Status writeDemo (const juce::File& target, double sampleRate);

/** Replaces `target` with what `write` puts into a temporary sibling, only if
    `write` returns true and everything reached the disk. */
Status writeAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

/** Input files must have a sample rate in this range (the same as --demo-rate's)
    and at most this many channels; only the first two are rendered. */
inline constexpr double kMinInputRate = 8000.0;
inline constexpr double kMaxInputRate = 384000.0;
inline constexpr unsigned int kMaxInputChannels = 256;

/** The CSV header line, without a line break. */
inline constexpr const char* kPitchCsvHeader = "time_s,detected_cents,output_cents,voiced,gain_reduction_db";
} // namespace render
