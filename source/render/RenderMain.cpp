// tavrin-render: runs a take through the Tavrin Sorvel 2 Pro processor without a host.
#include "DemoPhrase.h"
#include "KeyDetector.h"
#include "OfflineRenderer.h"
#include "PitchPlot.h"
#include "RenderOptions.h"
#include "processor/PresetFiles.h"
#include "processor/Presets.h"
#include "processor/TavrinSorvelProcessor.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> interrupted { false };

extern "C" void onInterrupt (int)
{
    interrupted.store (true);
}

int report (const render::Status& status)
{
    if (! status.ok())
        std::cerr << "tavrin-render: error: " << status.message << std::endl;
    return status.exitCode;
}

/** One carriage-return-refreshed line: bar, per cent, speed. At most ten updates a second. */
class ProgressBar
{
public:
    explicit ProgressBar (std::string what = {}) : label (std::move (what)) {}

    void update (double fraction, double speed)
    {
        const auto now = std::chrono::steady_clock::now();
        if (fraction < 1.0 && now - lastDraw < std::chrono::milliseconds (100))
            return;
        lastDraw = now;

        constexpr int kWidth = 32;
        const int filled = juce::jlimit (0, kWidth, static_cast<int> (fraction * kWidth + 0.5));
        std::string bar (static_cast<size_t> (filled), '#');
        bar.append (static_cast<size_t> (kWidth - filled), '-');
        std::fprintf (stderr, "\r%s[%s] %3d%%  %6.1fx real time", label.c_str(), bar.c_str(),
                      static_cast<int> (fraction * 100.0 + 0.5), speed);
        std::fflush (stderr);
        shown = true;
    }

    ~ProgressBar()
    {
        if (shown)
            std::fputc ('\n', stderr);
    }

private:
    std::string label;
    std::chrono::steady_clock::time_point lastDraw {};
    bool shown = false;
};

std::string plotSubtitle (TavrinSorvelProcessor& processor, const render::KeyEstimate* detected,
                          const std::string& melody)
{
    const auto text = [&] (int index)
    {
        auto* p = processor.parameter (index);
        return p->getCurrentValueAsText().toStdString();
    };
    const auto value = [&] (int index)
    { return processor.parameter (index)->convertFrom0to1 (processor.parameter (index)->getValue()); };

    std::string s = "key " + text (vqp2::kKey) + " " + text (vqp2::kScale);
    if (detected != nullptr && detected->found)
    {
        char confidence[32];
        std::snprintf (confidence, sizeof (confidence), "%.2f", detected->confidence);
        s += std::string (" (detected, confidence ") + confidence + ")";
    }
    if (! melody.empty())
        s += "   melody " + melody;
    if (value (vqp2::kTuneOn) < 0.5f)
        return s + "   tuning off";
    return s + "   retune " + render::formatNumber (value (vqp2::kRetune)) + " ms   correction "
         + render::formatNumber (value (vqp2::kTuneAmt)) + " %";
}

/** A progress bar only for a person watching: not with --quiet, not into a file or pipe. */
bool showsProgress (const render::Options& options)
{
    return ! options.quiet && ::isatty (STDERR_FILENO) != 0;
}

/** Settings, state files and automation, checked once before any work of
    several files, so that a mistake in them is one error, not one per file. */
render::Status checkSettings (const render::Options& options)
{
    TavrinSorvelProcessor processor;
    if (auto status = render::applySettings (processor, options.steps); ! status.ok())
        return status;
    std::vector<render::AutomationLane> lanes;
    return render::loadAutomation (options, render::currentValues (processor).data(), lanes);
}

/** What a render does before it finds the key of its take: the file checks
    (no such file, a folder, a pipe that would never end), the settings, and
    the automation alone (a melody's note map returns between notes to the key
    in force, which the key detection may still change). */
render::Status prepareTake (TavrinSorvelProcessor& processor, const render::Options& options,
                            std::vector<render::AutomationLane>& lanes)
{
    if (auto status = render::checkFiles (options); ! status.ok())
        return status;
    if (auto status = render::applySettings (processor, options.steps); ! status.ok())
        return status;
    render::Options automationOnly = options;
    automationOnly.notesPath.clear();
    return render::loadAutomation (automationOnly, render::currentValues (processor).data(), lanes);
}

/** Runs the take once through the pitch path alone and appends its detected
    pitch, one value per pitch-log step (NaN where unvoiced), to `cents`. */
render::Status appendDetectedPitch (TavrinSorvelProcessor& processor, const render::Options& options,
                                    const std::vector<render::AutomationLane>& lanes, bool showProgress,
                                    std::vector<double>& cents, const std::string& label = "finding the key ")
{
    render::RenderRequest request;
    request.writeAudio = false;
    request.logPitch = true;
    request.lanes = lanes;
    render::RenderReport analysis;
    {
        ProgressBar bar (label);
        render::ProgressCallback progress;
        if (showProgress)
            progress = [&bar] (double fraction, double speed) { bar.update (fraction, speed); };
        if (auto status = render::renderFile (processor, options, request, analysis, progress, &interrupted); ! status.ok())
            return status;
    }

    cents.reserve (cents.size() + analysis.frames.size());
    for (const auto& f : analysis.frames)
        cents.push_back (f.voiced ? static_cast<double> (f.detectedCents) : std::nan (""));
    return render::Status::success();
}

/** Runs the take once through the pitch path alone and names its key. */
render::Status detectKey (TavrinSorvelProcessor& processor, const render::Options& options,
                          const std::vector<render::AutomationLane>& lanes, bool showProgress,
                          render::KeyEstimate& estimate)
{
    std::vector<double> cents;
    if (auto status = appendDetectedPitch (processor, options, lanes, showProgress, cents); ! status.ok())
        return status;
    estimate = render::estimateKey (cents, render::kPitchLogStepSeconds);
    std::cout << render::keyLine (estimate) << std::endl;
    return render::Status::success();
}

/** The key of several takes of one song: the held voice of all of them
    together, none joined to the next take's. `heard` counts the takes read;
    `unread` keeps why the first one that could not be read failed. */
render::KeyEstimate findSharedKey (const render::Options& options, const std::vector<juce::File>& inputs, bool showProgress,
                                   size_t& heard, render::Status& unread)
{
    std::vector<double> cents;
    heard = 0;
    for (size_t i = 0; i < inputs.size() && ! interrupted.load(); ++i)
    {
        const auto label = "finding the key " + std::to_string (i + 1) + "/" + std::to_string (inputs.size()) + " ";
        TavrinSorvelProcessor processor;
        render::Options take = options;
        take.input = inputs[i].getFullPathName().toStdString();
        std::vector<render::AutomationLane> lanes;
        auto status = prepareTake (processor, take, lanes);
        if (status.ok())
            status = appendDetectedPitch (processor, take, lanes, showProgress, cents, label);
        if (status.ok())
            ++heard;
        else if (unread.ok())
            unread = status;
        cents.push_back (std::nan (""));   // no held note runs from one take into the next
    }
    return render::estimateKey (cents, render::kPitchLogStepSeconds);
}

/** "key: C Major (confidence 0.67) for all 6 files", or why none was found. */
std::string sharedKeyLine (const render::KeyEstimate& estimate, size_t heard, size_t total, bool rendering = true)
{
    if (estimate.found)
        return render::keyLine (estimate) + " for all " + std::to_string (total) + " files"
             + (heard == total ? std::string() : ", found from the " + std::to_string (heard) + " that could be read");
    const auto files = heard == total ? "the " + std::to_string (total) + " files"
                                      : std::to_string (heard) + " of the " + std::to_string (total) + " files; "
                                            + std::to_string (total - heard) + " could not be read";
    return "key: not found (too little held voice in " + files + ")" + (rendering ? "; the key and scale in force stay" : "");
}

/** A file a folder INPUT stands for: WAV or AIFF by its extension, not
    hidden (and so none of our own temporary files). */
bool isTake (const juce::File& file)
{
    return ! file.getFileName().startsWithChar ('.') && file.hasFileExtension ("wav;wave;aif;aiff;aifc"); // any case
}

/** The takes directly in `folder`, in natural name order: take2 before take10. */

std::vector<std::string> audioFilesIn (const juce::File& folder, const std::string& path)
{
    juce::Array<juce::File> found;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (isTake (file))
            found.add (file);
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    const auto prefix = path.empty() || path.back() == '/' ? path : path + "/";
    std::vector<std::string> names;
    for (const auto& file : found)
        names.push_back (prefix + file.getFileName().toStdString());
    return names;
}

/** How many audio files the subfolders of `folder` hold, at any depth:
    takes a folder INPUT leaves out. Hidden folders and links to folders are
    not entered. */
size_t audioFilesBelow (const juce::File& folder, int depth = 0)
{
    size_t count = 0;
    if (depth >= 16)
        return count;
    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false, "*"))
        if (! sub.getFileName().startsWithChar ('.') && ! sub.isSymbolicLink())
        {
            for (const auto& file : sub.findChildFiles (juce::File::findFiles, false, "*"))
                count += isTake (file) ? 1u : 0u;
            count += audioFilesBelow (sub, depth + 1);
        }
    return count;
}

/** A batch's INPUTs, or the takes --detect-key reads, with each folder
    replaced by the audio files in it (not those in its subfolders, which are
    counted in a notice). A folder with none stops the run before any work. */
render::Status expandFolders (render::Options& options)
{
    const bool detect = options.mode == render::Mode::detectKey;
    if (options.outDir.empty() && ! detect)
        return render::Status::success();
    auto given = options.inputs;
    if (detect && given.empty())
        given = { options.input };

    // A folder rendered into itself with a --suffix holds, from an earlier
    // run, files named as this run's outputs: they are what it will replace,
    // not takes (run again, the batch would refuse to write over its inputs).
    const auto suffix = juce::String::fromUTF8 (options.suffix.c_str());
    const auto outDir = options.outDir.empty() ? juce::File() : render::fileFromArgument (options.outDir);
    std::vector<std::string> inputs;
    for (const auto& path : given)
    {
        const auto file = render::fileFromArgument (path);
        if (! file.isDirectory())
        {
            inputs.push_back (path);
            continue;
        }
        auto files = audioFilesIn (file, path);
        const auto below = audioFilesBelow (file);
        const auto belowText = std::to_string (below) + " audio file" + (below == 1 ? "" : "s");
        const std::string hint = "give a subfolder as an INPUT to render its takes";
        if (files.empty())
            return render::Status::ioError ("no WAV or AIFF files in the folder '" + path + "'"
                                            + (below > 0 ? " (its subfolders hold " + belowText + "; " + hint + ")" : std::string()));
        if (below > 0)
            std::cerr << "tavrin-render: leaving out " << belowText << " in subfolders of '" << path << "' (" << hint << ")\n";
        if (suffix.isNotEmpty() && outDir != juce::File() && render::isSameFile (file, outDir))
        {
            const auto before = files.size();
            files.erase (std::remove_if (files.begin(), files.end(),
                                         [&suffix] (const std::string& f) {
                                             return render::fileFromArgument (f).getFileNameWithoutExtension().endsWith (suffix);
                                         }),
                         files.end());
            if (files.size() != before)
                std::cerr << "tavrin-render: leaving out " << (before - files.size()) << " file"
                          << (before - files.size() == 1 ? "" : "s") << " in '" << path << "' named as this run's outputs (*"
                          << options.suffix << ")\n";
            if (files.empty())
                return render::Status::ioError ("no WAV or AIFF files in the folder '" + path + "' but earlier outputs (*"
                                                + options.suffix + ")");
        }
        inputs.insert (inputs.end(), files.begin(), files.end());
    }

    if (detect && inputs.size() == 1)
    {
        options.input = inputs[0];
        options.inputs.clear();
    }
    else
    {
        options.input.clear();
        options.inputs = inputs;
    }
    return render::Status::success();
}

/** --detect-key with several INPUTs: the one key they share, nothing rendered. */
int detectSharedKey (const render::Options& options)
{
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);
    std::vector<juce::File> inputs;
    for (const auto& path : options.inputs)
        inputs.push_back (render::fileFromArgument (path));
    if (auto status = checkSettings (options); ! status.ok())
        return report (status);
    size_t heard = 0;
    render::Status unread;
    const auto estimate = findSharedKey (options, inputs, showsProgress (options), heard, unread);
    if (interrupted.load())
        return report (render::Status::ioError ("interrupted"));
    std::cout << sharedKeyLine (estimate, heard, inputs.size(), false) << std::endl;
    return report (unread);
}

int run (const render::Options& options)
{
    using render::Status;

    if (options.mode == render::Mode::makeDemo)
    {
        const auto target = render::fileFromArgument (options.demoPath);
        return report (render::writeDemo (target, options.demoSampleRate));
    }

    TavrinSorvelProcessor processor;
    std::vector<render::AutomationLane> lanes;
    if (auto status = prepareTake (processor, options, lanes); ! status.ok())
        return report (status);

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    const bool showProgress = showsProgress (options);

    render::KeyEstimate estimate;
    if (options.mode == render::Mode::detectKey || options.keyAuto)
    {
        if (auto status = detectKey (processor, options, lanes, showProgress, estimate); ! status.ok())
            return report (status);
        if (options.mode == render::Mode::detectKey)
            return 0;
        if (estimate.found)
        {
            for (const auto& [index, value] : { std::pair<int, int> { vqp2::kKey, estimate.key }, { vqp2::kScale, estimate.scale } })
            {
                auto* p = processor.parameter (index);
                p->setValueNotifyingHost (p->convertTo0to1 (static_cast<float> (value)));
            }
        }
    }
    if (auto status = render::loadAutomation (options, render::currentValues (processor).data(), lanes); ! status.ok())
        return report (status);

    render::RenderRequest request;
    request.logPitch = ! options.pitchCsv.empty() || ! options.pitchPlot.empty();
    request.lanes = lanes;
    render::RenderReport result;
    Status status;
    {
        ProgressBar bar;
        render::ProgressCallback progress;
        if (showProgress)
            progress = [&bar] (double fraction, double speed) { bar.update (fraction, speed); };
        status = render::renderFile (processor, options, request, result, progress, &interrupted);
    }
    if (! status.ok())
        return report (status);

    // The strip is stereo: a take of more channels (a field recorder's
    // polyphonic file) gives it its first two, and the render says so.
    if (result.inputChannels > 2)
        std::fprintf (stderr, "tavrin-render: warning: the input has %d channels; only the first two were rendered\n",
                      result.inputChannels);

    // A 16- or 24-bit file holds nothing above full scale; the writer clips.
    // The render still succeeds (the file is what was asked for), but says so.
    if (options.format != render::SampleFormat::float32 && result.samplesAboveFullScale > 0)
        std::fprintf (stderr,
                      "tavrin-render: warning: %lld samples clipped at full scale (the output peaks at %+.1f dBFS): "
                      "switch the limiter on, lower the output or write --bits 32f\n",
                      result.samplesAboveFullScale, 20.0 * std::log10 (static_cast<double> (result.outputPeak)));

    if (! options.pitchCsv.empty())
        if (status = render::writePitchCsv (result.frames, render::fileFromArgument (options.pitchCsv)); ! status.ok())
            return report (status);

    if (! options.pitchPlot.empty())
    {
        render::PlotLabels labels;
        labels.title = render::fileFromArgument (options.input).getFileName().toStdString();
        const auto melody = options.notesPath.empty() ? std::string()
                                                      : render::fileFromArgument (options.notesPath).getFileName().toStdString();
        labels.subtitle = plotSubtitle (processor, options.keyAuto ? &estimate : nullptr, melody);
        labels.durationSeconds = static_cast<double> (result.outputSamples) / result.sampleRate;
        status = render::writePitchPlot (result.frames, labels, options.plotWidth, options.plotHeight,
                                         render::fileFromArgument (options.pitchPlot));
        if (! status.ok())
            return report (status);
    }

    if (! options.writePreset.empty()
        && ! presetfiles::savePreset (processor, render::fileFromArgument (options.writePreset)))
        return report (Status::ioError ("cannot write the preset file '" + options.writePreset + "'"));

    if (showProgress)
    {
        const double seconds = static_cast<double> (result.outputSamples) / result.sampleRate;
        std::fprintf (stderr, "wrote %s: %.2f s at %.0f Hz, %d samples of latency removed, %.1fx real time\n",
                      options.output.c_str(), seconds, result.sampleRate, result.latencySamples,
                      result.wallSeconds > 0.0 ? seconds / result.wallSeconds : 0.0);
    }
    return 0;
}

struct ChildResult
{
    int exitCode = -1;   // -1: did not start or did not exit normally
    int signal = 0;      // the signal that ended it, if one did
};

/** The renders a batch has running. A Ctrl-C in a terminal reaches them
    with the batch (they share its process group), but a signal sent to the
    batch's process alone (a supervisor's SIGTERM, a `kill PID`) does not:
    stop() passes it on, to the renders running and to any started after. */
class RunningChildren
{
public:
    void add (pid_t pid)
    {
        std::lock_guard<std::mutex> guard (lock);
        pids.push_back (pid);
        if (stopping)
            ::kill (pid, SIGTERM);
    }

    /** Called once the child has exited and before it is reaped, so its pid
        cannot have been given to another process while it is listed. */
    void remove (pid_t pid)
    {
        std::lock_guard<std::mutex> guard (lock);
        pids.erase (std::remove (pids.begin(), pids.end(), pid), pids.end());
    }

    void stop()
    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        for (const auto pid : pids)
            ::kill (pid, SIGTERM);
    }

private:
    std::mutex lock;
    std::vector<pid_t> pids;
    bool stopping = false;
};

/** Runs `command` (program path first) with stdout and stderr collected into
    `output`, and reports how it ended. juce::ChildProcess reports a child
    killed by a signal as exit status 0, which would count a crash as done.
    The child is listed in `running` while it runs. */
ChildResult runChild (const std::vector<std::string>& command, std::string& output, RunningChildren& running)
{
    ChildResult result;
    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& arg : command)
        argv.push_back (const_cast<char*> (arg.c_str()));
    argv.push_back (nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    if (spawned != 0)
    {
        ::close (pipeEnds[0]);
        return result;
    }
    running.add (pid);

    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (pipeEnds[0], buffer, sizeof (buffer));
        if (got > 0)
            output.append (buffer, static_cast<size_t> (got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close (pipeEnds[0]);

    // Waits for the exit without reaping, so that the pid stays the child's
    // until it is off the list.
    siginfo_t exited {};
    while (::waitid (P_PID, static_cast<id_t> (pid), &exited, WEXITED | WNOWAIT) < 0 && errno == EINTR)
        ;
    running.remove (pid);
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return result;
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
    return result;
}

/** A batch: every input rendered by a child tavrin-render with the same
    render arguments, several at a time. A child that fails or crashes costs
    only its own file. */
int runBatch (const render::Options& options)
{
    using render::Status;
    const auto outDir = render::fileFromArgument (options.outDir);
    if (outDir.exists() && ! outDir.isDirectory())
        return report (Status::ioError ("--out-dir " + options.outDir + ": it is a file, not a folder"));

    std::vector<juce::File> inputs, outputs, plots;
    for (const auto& path : options.inputs)
    {
        const auto input = render::fileFromArgument (path);
        inputs.push_back (input);
        outputs.push_back (outDir.getChildFile (input.getFileNameWithoutExtension() + juce::String::fromUTF8 (options.suffix.c_str())
                                                + input.getFileExtension()));
        if (options.plots)
            plots.push_back (outputs.back().withFileExtension ("png"));
    }
    for (const auto* written : { &outputs, &plots })
    {
        for (size_t i = 0; i < written->size(); ++i)
        {
            const auto& file = (*written)[i];
            for (size_t j = 0; j < inputs.size(); ++j)
                if (render::isSameFile (file, inputs[j]))
                    return report (Status::usageError ("the output of '" + options.inputs[i] + "' would be INPUT '"
                                                       + options.inputs[j] + "'; choose another --out-dir or a --suffix"));
            for (size_t j = i + 1; j < written->size(); ++j)
                if (render::isSameFile (file, (*written)[j]))
                    return report (Status::usageError ("'" + options.inputs[i] + "' and '" + options.inputs[j]
                                                       + "' would both be written to '"
                                                       + file.getFullPathName().toStdString() + "'"));
        }
    }

    if (auto status = checkSettings (options); ! status.ok())
        return report (status);

    // Made only now, so that a run refused above leaves nothing behind.
    if (! outDir.isDirectory())
        if (const auto made = outDir.createDirectory(); made.failed())
            return report (Status::ioError ("cannot make the folder --out-dir " + options.outDir + ": "
                                            + made.getErrorMessage().toStdString()));

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    const auto total = inputs.size();

    // Each render finds its own key, or the takes of one song share one key,
    // which every render gets as settings after the others.
    std::vector<std::string> keySettings;
    if (options.keyAuto && ! options.keyShared)
        keySettings = { "--key", "auto" };
    if (options.keyShared)
    {
        size_t heard = 0;
        render::Status unread;
        const auto estimate = findSharedKey (options, inputs, showsProgress (options), heard, unread);
        if (interrupted.load())
            return report (Status::ioError ("interrupted while finding the key; no file was rendered"));
        // A file that could not be read is left out of the key; its own render reports it.
        std::cout << sharedKeyLine (estimate, heard, total) << std::endl;
        if (estimate.found)
            keySettings = { "--set", "key=" + std::to_string (estimate.key), "--set", "scale=" + std::to_string (estimate.scale) };
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const int cores = static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    const int jobs = std::min (static_cast<int> (inputs.size()), options.jobs > 0 ? options.jobs : cores);

    std::mutex lock;
    size_t next = 0, failed = 0, finished = 0;
    RunningChildren running;
    std::atomic<int> working { jobs };
    const auto worker = [&]
    {
        struct Done
        {
            std::atomic<int>& count;
            ~Done() { --count; }
        } done { working };

        for (;;)
        {
            size_t index = 0;
            {
                std::lock_guard<std::mutex> guard (lock);
                if (next >= total || interrupted.load())
                    return;
                index = next++;
            }

            std::vector<std::string> command { self };
            command.insert (command.end(), options.renderArguments.begin(), options.renderArguments.end());
            command.insert (command.end(), keySettings.begin(), keySettings.end());
            if (options.plots)
                command.insert (command.end(), { "--pitch-plot", plots[index].getFullPathName().toStdString() });
            command.insert (command.end(), { "--quiet", "--", inputs[index].getFullPathName().toStdString(),
                                             outputs[index].getFullPathName().toStdString() });

            const auto started = std::chrono::steady_clock::now();
            std::string text;
            const auto result = runChild (command, text, running);
            const juce::String output = juce::String::fromUTF8 (text.c_str());
            const int exitCode = result.exitCode;
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

            juce::StringArray lines;
            lines.addLines (output.trim());
            lines.removeEmptyStrings();
            juce::String key, error;
            juce::StringArray warnings;
            for (const auto& line : lines)
            {
                if (line.startsWith ("key: "))
                    key = line;
                else if (line.startsWith ("tavrin-render: warning: "))
                    warnings.add (line.fromFirstOccurrenceOf ("tavrin-render: ", false, false));
                else if (line.startsWith ("tavrin-render: "))
                    error = line.fromFirstOccurrenceOf ("tavrin-render: ", false, false).replace ("error: ", "", false);
            }

            std::lock_guard<std::mutex> guard (lock);
            ++finished;
            const auto counter = "[" + std::to_string (finished) + "/" + std::to_string (total) + "] ";
            if (exitCode == 0)
            {
                std::cout << counter << options.inputs[index] << " -> " << outputs[index].getFullPathName() << ": done in "
                          << render::formatNumber (std::round (seconds * 10.0) / 10.0) << " s"
                          << (key.isEmpty() ? "" : ", " + key.toStdString())
                          << (warnings.isEmpty() ? "" : "; " + warnings.joinIntoString ("; ").toStdString()) << std::endl;
            }
            else
            {
                ++failed;
                if (result.signal != 0)
                {
                    // Stopped by the interrupt passed on before it could take it.
                    error = result.signal == SIGTERM && interrupted.load()
                                ? juce::String (render::interruptedMessage (outputs[index]))
                                : "the renderer crashed (" + juce::String (::strsignal (result.signal)) + ")";
                    // A killed render cannot remove its temporary file; its parent does.
                    const auto& target = outputs[index];
                    for (const auto& temp : target.getParentDirectory().findChildFiles (
                             juce::File::findFiles, false,
                             "." + target.getFileNameWithoutExtension() + "_temp*" + target.getFileExtension()))
                        temp.deleteFile();
                }
                else if (error.isEmpty())
                    error = exitCode < 0 ? "could not run the renderer" : "the renderer stopped (exit status " + juce::String (exitCode) + ")";
                std::cout << counter << options.inputs[index] << ": failed: " << error.toStdString() << std::endl;
            }
        }
    };

    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j)
        threads.emplace_back (worker);
    // The signal handler only raises a flag; passing the interrupt on to the
    // renders is done here.
    for (bool passedOn = false; working.load() > 0;)
    {
        if (! passedOn && interrupted.load())
        {
            running.stop();
            passedOn = true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    for (auto& t : threads)
        t.join();

    if (interrupted.load())
        return report (Status::ioError ("interrupted; " + std::to_string (total - (finished - failed)) + " of "
                                        + std::to_string (total) + " files were not rendered"));
    if (failed > 0)
        return report (Status::ioError (std::to_string (failed) + " of " + std::to_string (total) + " files failed"));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> args (argv + 1, argv + argc);

    std::vector<std::string> presetNames;
    for (const auto& preset : vqp2::presets())
        presetNames.emplace_back (preset.name);

    const auto parsed = render::parseArguments (args, presetNames);
    if (! parsed.ok)
    {
        std::cerr << "tavrin-render: " << parsed.error << std::endl;
        return 2;
    }

    switch (parsed.options.mode)
    {
        case render::Mode::help:        std::cout << render::usageText(); return 0;
        case render::Mode::version:     std::cout << "tavrin-render " JucePlugin_VersionString " (Tavrin Sorvel 2 Pro)\n"; return 0;
        case render::Mode::listParams:  std::cout << render::parameterListing(); return 0;
        case render::Mode::listPresets: std::cout << render::presetListing (presetNames); return 0;
        case render::Mode::render:
        case render::Mode::makeDemo:
        case render::Mode::detectKey:   break;
    }

    // Fonts, images and the processor's parameter tree want JUCE's runtime; no display is needed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    auto options = parsed.options;
    if (auto status = expandFolders (options); ! status.ok())
        return report (status);
    if (! options.outDir.empty())
        return runBatch (options);
    if (options.mode == render::Mode::detectKey && ! options.inputs.empty())
        return detectSharedKey (options);
    return run (options);
}
