// tavrin-render's command line into render::parseArguments. The input is the
// argument list with NUL bytes between the arguments. Whatever comes in, the
// parser returns either options the renderer can use as they are or one line
// of error. The same bytes also go to the two file readers of the command
// line's options, as an --automate file and as a --notes MIDI file, with the
// same promise.
#include "FuzzCheck.h"

#include "processor/ParamTable.h"
#include "processor/Presets.h"
#include "render/Automation.h"
#include "render/MidiFile.h"
#include "render/RenderOptions.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
bool within (double v, double lo, double hi)
{
    return v >= lo && v <= hi; // false for NaN
}

void checkOptions (const render::Options& o, size_t numPresets)
{
    FUZZ_CHECK (within (o.blockSize, 1, 65536));
    FUZZ_CHECK (within (o.tempoBpm, render::kMinTempoBpm, render::kMaxTempoBpm));
    FUZZ_CHECK (within (o.jobs, 0, 256) && o.notesTrack >= 0);
    for (const auto& a : o.automations)
        FUZZ_CHECK (a.paramIndex >= 0 && a.paramIndex < vqp2::kNumParams && ! a.path.empty());
    if (! o.outDir.empty() && o.mode == render::Mode::render)
        FUZZ_CHECK (! o.inputs.empty() && o.pitchCsv.empty() && o.pitchPlot.empty() && o.writePreset.empty());
    if (o.mode == render::Mode::detectKey)
    {
        // One INPUT, or several whose shared key is asked; never an empty name.
        FUZZ_CHECK (o.input.empty() != o.inputs.empty() && o.outDir.empty());
        for (const auto& input : o.inputs)
            FUZZ_CHECK (! input.empty());
        FUZZ_CHECK (o.inputs.size() != 1);
    }
    FUZZ_CHECK (within (o.tailSeconds, 0.0, 600.0));
    FUZZ_CHECK (within (o.plotWidth, 200, 8000) && within (o.plotHeight, 120, 8000));
    FUZZ_CHECK (within (o.demoSampleRate, 8000.0, 384000.0));
    if (o.mode == render::Mode::render && o.outDir.empty())
        FUZZ_CHECK (! o.input.empty() && ! o.output.empty());
    if (o.mode == render::Mode::makeDemo)
        FUZZ_CHECK (! o.demoPath.empty());

    for (const auto& step : o.steps)
    {
        switch (step.kind)
        {
            case render::SettingStep::Kind::preset:
                FUZZ_CHECK (step.presetIndex >= 0 && static_cast<size_t> (step.presetIndex) < numPresets);
                FUZZ_CHECK (within (step.amount, 0.0, 1.0));
                break;
            case render::SettingStep::Kind::stateFile:
                FUZZ_CHECK (! step.path.empty());
                break;
            case render::SettingStep::Kind::parameter:
            {
                FUZZ_CHECK (step.paramIndex >= 0 && step.paramIndex < vqp2::kNumParams);
                const auto& d = vqp2::paramDef (step.paramIndex);
                FUZZ_CHECK (within (step.value, d.min, d.max));
                if (d.type != vqp2::kFloat)
                    FUZZ_CHECK (step.value == std::round (step.value));
                break;
        }
        }
    }
}
/** A lane read from any text holds points in time order, inside the
    parameter's range, or the reader says which line is wrong. */
void checkAutomation (const std::string& text, int paramIndex)
{
    render::AutomationLane lane;
    std::string error;
    if (! render::parseAutomation (text, paramIndex, lane, error))
    {
        FUZZ_CHECK (! error.empty() && error.find_first_of ("\n\r") == std::string::npos);
        return;
    }
    const auto& d = vqp2::paramDef (paramIndex);
    FUZZ_CHECK (! lane.points.empty());
    for (size_t i = 0; i < lane.points.size(); ++i)
    {
        FUZZ_CHECK (within (lane.points[i].timeSeconds, 0.0, 1e308));
        FUZZ_CHECK (within (lane.points[i].value, d.min, d.max));
        if (i > 0)
            FUZZ_CHECK (lane.points[i].timeSeconds >= lane.points[i - 1].timeSeconds);
    }
    FUZZ_CHECK (within (lane.valueAt (lane.points.back().timeSeconds * 0.5), d.min, d.max));
}

/** Notes read from any bytes have a real note number and a start before their end. */
void checkMidi (const std::vector<std::uint8_t>& bytes)
{
    std::vector<render::MidiNote> notes;
    std::string error;
    if (! render::readMidiNotes (bytes, 0, notes, error))
    {
        FUZZ_CHECK (! error.empty() && error.find ('\n') == std::string::npos);
        return;
    }
    FUZZ_CHECK (! notes.empty());
    for (const auto& n : notes)
    {
        FUZZ_CHECK (within (n.note, 0, 127));
        FUZZ_CHECK (within (n.startSeconds, 0.0, 1e308) && n.endSeconds > n.startSeconds);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto presetNames = []
    {
        std::vector<std::string> names;
        for (const auto& preset : vqp2::presets())
            names.emplace_back (preset.name);
        return names;
    }();

    std::vector<std::string> args;
    const auto* text = reinterpret_cast<const char*> (data);
    for (size_t start = 0; start <= size && args.size() < 64;)
    {
        size_t end = start;
        while (end < size && text[end] != '\0')
            ++end;
        if (end > start || end < size)
            args.emplace_back (text + start, end - start);
        start = end + 1;
    }

    const auto result = render::parseArguments (args, presetNames);
    if (result.ok)
        checkOptions (result.options, presetNames.size());
    else
        FUZZ_CHECK (! result.error.empty() && result.error.find ('\n') == std::string::npos);

    checkAutomation (std::string (text, size), size > 0 ? data[0] % vqp2::kNumParams : 0);
    checkMidi (std::vector<std::uint8_t> (data, data + size));
    return 0;
}
