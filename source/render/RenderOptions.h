#pragma once

#include <string>
#include <vector>

/** The command line of tavrin-render, parsed into plain data.

    Nothing here prints, exits or touches a file: the parser returns either
    complete options or one error line, so it can be tested in-process and the
    command decides what to do with the result. It needs only the parameter
    table; the factory preset names are handed in by the caller. */
namespace render
{
enum class Mode
{
    render,      // INPUT OUTPUT through the processor
    help,
    listParams,
    listPresets,
    makeDemo     // write the synthetic demo phrase and stop
};

enum class SampleFormat
{
    int16,
    int24,
    float32
};

/** One settings step, applied to the processor in command-line order. */
struct SettingStep
{
    enum class Kind
    {
        preset,     // processor.applyPreset (presetIndex, amount)
        stateFile,  // presetfiles::loadPreset (path)
        parameter   // parameter paramIndex := value, in its own unit
    };

    Kind kind = Kind::parameter;
    int presetIndex = 0;
    float amount = 1.0f;
    std::string path;
    int paramIndex = 0;
    float value = 0.0f;
};

struct Options
{
    Mode mode = Mode::render;
    std::string input, output;
    int blockSize = 512;
    double tempoBpm = 120.0;
    double tailSeconds = 0.0;
    SampleFormat format = SampleFormat::int24;
    std::vector<SettingStep> steps;
    std::string writePreset;
    std::string pitchCsv;
    std::string pitchPlot;
    int plotWidth = 1600;
    int plotHeight = 600;
    bool quiet = false;
    std::string demoPath;
    double demoSampleRate = 48000.0;
};

struct ParseResult
{
    bool ok = false;
    Options options;
    std::string error;   // one line, without the program name, when !ok
};

/** Parses the arguments after the program name. `presetNames` are the factory
    presets in index order (for --preset by name and its range check). */
ParseResult parseArguments (const std::vector<std::string>& args, const std::vector<std::string>& presetNames);

/** Parses `text` as a value of table row `index` in the row's own unit: a
    number (optionally followed by the unit, "-3dB", "15 ms"), for switches
    0/1/on/off/true/false, for lists an index or an entry's name. The result
    must lie in the row's range. On failure `error` names the id and its range. */
bool parseParamValue (int index, const std::string& text, float& value, std::string& error);

/** "--set" argument "ID=VALUE" → row index and value; errors as above. */
bool parseSetting (const std::string& assignment, int& index, float& value, std::string& error);

/** The row's range in words, e.g. "0 to 500 ms" or "one of C, C#, ... (0 to 11)". */
std::string describeRange (int index);

/** The table for --list-params: id, name, range, default and unit of all 99 rows. */
std::string parameterListing();

/** The table for --list-presets. */
std::string presetListing (const std::vector<std::string>& presetNames);

/** The --help text. */
std::string usageText();

/** Short number text: 500, 0.1, -0.3 (no trailing zeros). */
std::string formatNumber (double value);
} // namespace render
