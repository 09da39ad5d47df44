// tavrin-lv2-host: renders a WAV file through an LV2 plug-in loaded from its
// bundle by lilv, as a DAW's offline export would: freewheeling, fixed block
// length, parameter changes as patch:Set before the first block. The output
// is the plug-in's raw stream: the input followed by `latency` samples of
// silence, so nothing the plug-in holds back is lost; the latency read from
// the plug-in's latency port is printed for the caller to align by.

#include "Lv2Host.h"
#include "WavFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int usage()
{
    std::fprintf (stderr,
                  "usage: tavrin-lv2-host --bundle DIR --uri URI [--block N] [--set ID=VALUE]... INPUT.wav OUTPUT.wav\n"
                  "       tavrin-lv2-host --bundle DIR --uri URI --list\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle, uri, input, output;
    int block = 512;
    bool list = false;
    std::vector<std::pair<std::string, float>> sets;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--bundle" && hasValue)
            bundle = argv[++i];
        else if (arg == "--uri" && hasValue)
            uri = argv[++i];
        else if (arg == "--block" && hasValue)
            block = std::atoi (argv[++i]);
        else if (arg == "--set" && hasValue)
        {
            const std::string assignment = argv[++i];
            const auto eq = assignment.find ('=');
            if (eq == std::string::npos)
                return usage();
            sets.emplace_back (assignment.substr (0, eq), std::strtof (assignment.c_str() + eq + 1, nullptr));
        }
        else if (arg == "--list")
            list = true;
        else if (! arg.empty() && arg[0] != '-' && input.empty())
            input = arg;
        else if (! arg.empty() && arg[0] != '-' && output.empty())
            output = arg;
        else
            return usage();
    }
    if (bundle.empty() || uri.empty() || block < 1 || (! list && output.empty()))
        return usage();

    lv2host::Lv2Host host (bundle, uri);
    if (! host.loadError().empty())
    {
        std::fprintf (stderr, "tavrin-lv2-host: %s\n", host.loadError().c_str());
        return 1;
    }
    std::printf ("host: lilv %s\nplugin: %s\n", lv2host::lilvVersion(), host.pluginName().c_str());

    if (list)
    {
        for (const auto& p : host.parameters())
            std::printf ("%s\t%s\t%g\t%g\t%g\n", p.uri.c_str(), p.label.c_str(), p.minimum, p.maximum, p.defaultValue);
        return 0;
    }

    wav::Audio in;
    std::string error;
    if (! wav::read (input, in, error))
    {
        std::fprintf (stderr, "tavrin-lv2-host: %s\n", error.c_str());
        return 1;
    }
    if (in.channels.size() == 1)
        in.channels.push_back (in.channels[0]);

    if (! host.instantiate (in.sampleRate, block, block))
    {
        std::fprintf (stderr, "tavrin-lv2-host: %s\n", host.loadError().c_str());
        return 1;
    }
    host.setFreeWheeling (true);

    for (const auto& [id, value] : sets)
    {
        const auto* param = host.findParameter (id);
        if (param == nullptr)
        {
            std::fprintf (stderr, "tavrin-lv2-host: the plug-in declares no parameter '%s'\n", id.c_str());
            return 1;
        }
        if ((param->hasMinimum && value < param->minimum) || (param->hasMaximum && value > param->maximum))
        {
            std::fprintf (stderr, "tavrin-lv2-host: %s=%g is outside [%g, %g]\n", id.c_str(), value, param->minimum,
                          param->maximum);
            return 1;
        }
        host.setParameter (*param, value);
    }

    // The latency port holds its value only after a run, so the length of
    // the render is settled inside the loop; the queued patch:Set messages go
    // out with the first block.
    std::vector<float> scratchL (static_cast<size_t> (block)), scratchR (static_cast<size_t> (block));
    const size_t inputLength = in.length();
    wav::Audio out;
    out.sampleRate = in.sampleRate;
    out.channels.assign (2, {});

    int latency = -1;
    std::vector<float> inL (static_cast<size_t> (block)), inR (static_cast<size_t> (block));
    for (size_t position = 0;; position += static_cast<size_t> (block))
    {
        if (latency >= 0 && position >= inputLength + static_cast<size_t> (latency))
            break;
        std::fill (inL.begin(), inL.end(), 0.0f);
        std::fill (inR.begin(), inR.end(), 0.0f);
        for (size_t i = 0; i < inL.size() && position + i < inputLength; ++i)
        {
            inL[i] = in.channels[0][position + i];
            inR[i] = in.channels[1][position + i];
        }
        host.run (inL.data(), inR.data(), scratchL.data(), scratchR.data(), block);
        latency = host.latency();
        if (latency < 0)
        {
            std::fprintf (stderr, "tavrin-lv2-host: the plug-in has no latency port\n");
            return 1;
        }
        out.channels[0].insert (out.channels[0].end(), scratchL.begin(), scratchL.end());
        out.channels[1].insert (out.channels[1].end(), scratchR.begin(), scratchR.end());
    }
    const size_t total = inputLength + static_cast<size_t> (latency);
    out.channels[0].resize (total);
    out.channels[1].resize (total);

    if (! wav::writeFloat (output, out))
    {
        std::fprintf (stderr, "tavrin-lv2-host: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf ("latency: %d\nrendered: %zu frames at %g Hz\n", latency, total, in.sampleRate);
    return 0;
}
