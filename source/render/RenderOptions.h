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
    version,
    listParams,
    listPresets,
    makeDemo,    // write the synthetic demo phrase and stop
    detectKey    // print the key of INPUT and render nothing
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

/** "--automate ID=FILE": parameter paramIndex follows the curve in `path`. */
struct AutomationSource
{
    int paramIndex = 0;
    std::string path;
};

struct Options
{
    Mode mode = Mode::render;
    std::string input, output;   // a single render (also the one INPUT of --detect-key)
    std::vector<std::string> inputs;   // a batch: every INPUT, written into outDir
    std::string outDir;
    std::string suffix;
    int jobs = 0;   // 0: one per core
    std::vector<AutomationSource> automations;
    bool keyAuto = false;
    bool keyShared = false;   // with keyAuto: a batch's files share one key, found from all of them
    std::string notesPath;
    int notesTrack = 0;   // 0: the first track with notes; else the track's number from 1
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
    bool plots = false;   // with outDir: a pitch plot beside each output
    std::string demoPath;
    double demoSampleRate = 48000.0;

    /** The arguments that shape one render (settings, processing, sample format),
        in their order; a batch hands them to every file's render. */
    std::vector<std::string> renderArguments;
};

struct ParseResult
{
    bool ok = false;
    Options options;
    std::string error;   // one line, without the program name, when !ok
};

/** The tempos --tempo takes: those the delay's tempo sync follows. */
inline constexpr double kMinTempoBpm = 20.0;
inline constexpr double kMaxTempoBpm = 400.0;

/** Parses the arguments after the program name. `presetNames` are the factory
    presets in index order (for --preset by name and its range check). */
ParseResult parseArguments (const std::vector<std::string>& args, const std::vector<std::string>& presetNames);

/** Parses `text` as a value of table row `index` in the row's own unit: a
    number (optionally followed by the unit, "-3dB", "15 ms"), for switches
    0/1/on/off/true/false, for lists an index or an entry's name. The result
    must lie in the row's range. On failure `error` names the id and its range. */
bool parseParamValue (int index, const std::string& text, float& value, std::string& error);

/** The same without the "--set ID=VALUE: " prefix on the error, for values
    read from elsewhere (automation files). */
bool parseValueInUnit (int index, const std::string& text, float& value, std::string& error);

/** "--set" argument "ID=VALUE" → row index and value; errors as above. */
bool parseSetting (const std::string& assignment, int& index, float& value, std::string& error);

/** "--key NAME": "A", "Bb", "F#m", "A minor", "A Minor (Natural)" (as --key
    auto prints it) become a key setting and, when a scale is named, a scale
    setting, appended to `steps`. */
bool parseKeyName (const std::string& text, std::vector<SettingStep>& steps, std::string& error);

/** The row's range in words, e.g. "0 to 500 ms" or "one of C, C#, ... (0 to 11)". */
std::string describeRange (int index);

/** The table for --list-params: id, name, range, default and unit of all 99 rows. */
std::string parameterListing();

/** The table for --list-presets. */
std::string presetListing (const std::vector<std::string>& presetNames);

/** The --help text. */
std::string usageText();

/** Errors quote what they complain about; text holding a line break or a
    terminal control code must not turn the one error line into several or
    into commands to the terminal, so those are written as escapes. */
std::string oneLine (const std::string& text);

/** Short number text: 500, 0.1, -0.3 (no trailing zeros). */
std::string formatNumber (double value);

/** `s` without the `blanks` at either end. */
std::string trimmed (const std::string& s, const char* blanks = " \t");
} // namespace render
