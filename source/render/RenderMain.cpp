// tavrin-render: runs a take through the Tavrin Sorvel 2 Pro processor without a host.
#include "DemoPhrase.h"
#include "OfflineRenderer.h"
#include "PitchPlot.h"
#include "RenderOptions.h"
#include "processor/PresetFiles.h"
#include "processor/Presets.h"
#include "processor/TavrinSorvelProcessor.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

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
        std::fprintf (stderr, "\r[%s] %3d%%  %6.1fx real time", bar.c_str(), static_cast<int> (fraction * 100.0 + 0.5), speed);
        std::fflush (stderr);
        shown = true;
    }

    ~ProgressBar()
    {
        if (shown)
            std::fputc ('\n', stderr);
    }

private:
    std::chrono::steady_clock::time_point lastDraw {};
    bool shown = false;
};

std::string plotSubtitle (TavrinSorvelProcessor& processor)
{
    const auto text = [&] (int index)
    {
        auto* p = processor.parameter (index);
        return p->getCurrentValueAsText().toStdString();
    };
    const auto value = [&] (int index)
    { return processor.parameter (index)->convertFrom0to1 (processor.parameter (index)->getValue()); };

    std::string s = "key " + text (vqp2::kKey) + " " + text (vqp2::kScale);
    if (value (vqp2::kTuneOn) < 0.5f)
        return s + "   tuning off";
    return s + "   retune " + render::formatNumber (value (vqp2::kRetune)) + " ms   correction "
         + render::formatNumber (value (vqp2::kTuneAmt)) + " %";
}

int run (const render::Options& options)
{
    using render::Status;

    if (options.mode == render::Mode::makeDemo)
    {
        const auto target = render::fileFromArgument (options.demoPath);
        return report (render::writeDemo (target, options.demoSampleRate));
    }

    if (auto status = render::checkFiles (options); ! status.ok())
        return report (status);

    TavrinSorvelProcessor processor;
    if (auto status = render::applySettings (processor, options.steps); ! status.ok())
        return report (status);

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    const bool showProgress = ! options.quiet && ::isatty (STDERR_FILENO) != 0;
    render::RenderReport result;
    Status status;
    {
        ProgressBar bar;
        render::ProgressCallback progress;
        if (showProgress)
            progress = [&bar] (double fraction, double speed) { bar.update (fraction, speed); };
        status = render::renderFile (processor, options, result, progress, &interrupted);
    }
    if (! status.ok())
        return report (status);

    if (! options.pitchCsv.empty())
        if (status = render::writePitchCsv (result.frames, render::fileFromArgument (options.pitchCsv)); ! status.ok())
            return report (status);

    if (! options.pitchPlot.empty())
    {
        render::PlotLabels labels;
        labels.title = render::fileFromArgument (options.input).getFileName().toStdString();
        labels.subtitle = plotSubtitle (processor);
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
        case render::Mode::listParams:  std::cout << render::parameterListing(); return 0;
        case render::Mode::listPresets: std::cout << render::presetListing (presetNames); return 0;
        case render::Mode::render:
        case render::Mode::makeDemo:    break;
    }

    // Fonts, images and the processor's parameter tree want JUCE's runtime; no display is needed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    return run (parsed.options);
}
