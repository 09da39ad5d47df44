/*
 * Checks how command-line text turns into render settings, without rendering or opening any file.
 * Whole command lines go through parse(), which adds a fixed preset list and returns a result with
 * ok, error and options; single ID=VALUE texts go straight to render::parseSetting. Settings whose
 * order matters land in options.steps, while automations, batch inputs and modes have fields of
 * their own. Most tests are tables with one row per input, and the error tables look for fragments
 * of the message, so wording around a fragment may change freely. The last test holds the help
 * text to the same options.
 */
#include "processor/ParamTable.h"
#include "render/RenderOptions.h"

#include <gtest/gtest.h>

namespace
{
// A preset's position here is the index the tests expect, and it equals the number in its name: "2
// - Hardtune" is index 2. Reordering breaks the lookups, and a seventh entry would make the
// "unknown preset '6'" case fail.
const std::vector<std::string> kPresetNames { "Init (Clean)",     "1 - Crisp Studio", "2 - Hardtune",
                                              "3 - Dark Trap",    "4 - Tavrin Pro",   "5 - TAVRIN PRO MAX" };

render::ParseResult parse (std::vector<std::string> args)
{
    return render::parseArguments (args, kPresetNames);
}
} // namespace

// Values are stored in the parameter's base unit, so "0.5 s" becomes 500 ms and "0.1kHz" becomes
// 100 Hz. A choice may be given by name or number and is stored as its position: A is 9, counting
// semitones up from C.
TEST (RenderOptions, SetValuesInTheirOwnUnits)
{
    struct Case
    {
        const char* assignment;
        int index;
        float value;
    };
    const Case cases[] = {
        { "retune=0", vqp2::kRetune, 0.0f },
        { "retune=15ms", vqp2::kRetune, 15.0f },
        { "retune=0.5 s", vqp2::kRetune, 500.0f },
        { "inGain=-3dB", vqp2::kInGain, -3.0f },
        { "inGain = -3 dB", vqp2::kInGain, -3.0f },
        { "hpFreq=0.1kHz", vqp2::kHpFreq, 100.0f },
        { "fine=+50 cents", vqp2::kFine, 50.0f },
        { "transpose=-12st", vqp2::kTranspose, -12.0f },
        { "cpRatio=4:1", vqp2::kCpRatio, 4.0f },
        { "limOn=off", vqp2::kLimOn, 0.0f },
        { "limOn=1", vqp2::kLimOn, 1.0f },
        { "key=A", vqp2::kKey, 9.0f },
        { "key=Bb", vqp2::kKey, 10.0f },
        { "key=9", vqp2::kKey, 9.0f },
        { "scale=Minor (Natural)", vqp2::kScale, 2.0f },
        { "scale=minor (natural)", vqp2::kScale, 2.0f },
        { "scale=Custom", vqp2::kScale, 25.0f },
        { "scale=minor", vqp2::kScale, 2.0f },        // the name without its bracketed part
        { "scale=Maqam Rast", vqp2::kScale, 20.0f },
        { "scale=harmonic", vqp2::kScale, 3.0f },     // a prefix of one name only
        { "dlDiv=1/8 dotted", vqp2::kDlDiv, 4.0f },
        { "dblMode=Octave Up", vqp2::kDblMode, 4.0f },
    };
    for (const auto& c : cases)
    {
        // Starting values that no row expects, so a parser that reports success without writing
        // its results is caught.
        int index = -1;
        float value = -999.0f;
        std::string error;
        ASSERT_TRUE (render::parseSetting (c.assignment, index, value, error)) << c.assignment << ": " << error;
        EXPECT_EQ (index, c.index) << c.assignment;
        EXPECT_FLOAT_EQ (value, c.value) << c.assignment;
    }
}

// Each message must name the parameter or quote the bad text, and where a range or a list of
// choices applies it must show that as well.
TEST (RenderOptions, SetErrorsNameTheIdAndItsRange)
{
    struct Case
    {
        const char* assignment;
        std::vector<const char*> mentions;
    };
    // The C library's strtof accepts both "nan" and "0x10", so these rows hold the parser to plain
    // decimal numbers. IDs are case-sensitive, unlike choice names: "Retune" fails, though with a
    // hint.
    const Case cases[] = {
        { "retune=600", { "retune", "out of range", "0 to 500 ms" } },
        { "retune=-0.1", { "retune", "0 to 500 ms" } },
        { "inGain=25", { "inGain", "-24 to 24 dB" } },
        { "retune=abc", { "retune", "not a number" } },
        { "retune=nan", { "retune", "not a number" } },
        { "retune=0x10", { "retune", "not a number" } },
        { "inGain=3 volts", { "inGain", "unknown unit 'volts'" } },
        { "limOn=2", { "limOn", "0 or 1" } },
        { "key=H", { "key (Key)", "C, C#, D" } },
        { "scale=26", { "scale", "0 to 25" } },
        { "scale=Maqam", { "scale" } },   // ambiguous prefix: three maqams
        { "scale=blues", { "scale", "Blues (Minor)" } }, // Blues (Minor) or Blues (Major)
        { "retune=", { "retune", "no value" } },
        { "retun=1", { "unknown parameter 'retun'" } },
        { "Retune=1", { "did you mean 'retune'" } },
        { "retune", { "expected ID=VALUE" } },
    };
    for (const auto& c : cases)
    {
        int index = -1;
        float value = 0.0f;
        std::string error;
        EXPECT_FALSE (render::parseSetting (c.assignment, index, value, error)) << c.assignment;
        // A message has to fit on one line, because the renderer reports an error as a single
        // line.
        EXPECT_EQ (error.find ('\n'), std::string::npos) << error;
        for (const char* m : c.mentions)
            EXPECT_NE (error.find (m), std::string::npos) << c.assignment << " → " << error << " (expected '" << m << "')";
    }
}

TEST (RenderOptions, SettingsKeepCommandLineOrderAndPresetsResolveByName)
{
    // Covers both "--set X" and "--set=X"; in "--set=key=D" just the first '=' ends the option
    // name. The 0.5 must reach Hardtune although a state file and a key setting stand between the
    // two.
    const auto r = parse ({ "--set", "retune=5", "--preset", "Hardtune", "--state", "a.vqpreset", "--set=key=D",
                            "--amount", "0.5", "--preset", "4", "in.wav", "out.wav" });
    ASSERT_TRUE (r.ok) << r.error;
    const auto& steps = r.options.steps;
    // Two settings, two presets and one state file make five; --amount alters a preset's step and
    // adds none of its own.
    ASSERT_EQ (steps.size(), 5u);
    using Kind = render::SettingStep::Kind;
    EXPECT_EQ (steps[0].kind, Kind::parameter);
    EXPECT_EQ (steps[0].paramIndex, vqp2::kRetune);
    EXPECT_EQ (steps[1].kind, Kind::preset);
    EXPECT_EQ (steps[1].presetIndex, 2);
    EXPECT_FLOAT_EQ (steps[1].amount, 0.5f);
    EXPECT_EQ (steps[2].kind, Kind::stateFile);
    EXPECT_EQ (steps[2].path, "a.vqpreset");
    EXPECT_EQ (steps[3].paramIndex, vqp2::kKey);
    // D is two semitones above C, so the stored value is 2.
    EXPECT_FLOAT_EQ (steps[3].value, 2.0f);
    EXPECT_EQ (steps[4].presetIndex, 4);
    EXPECT_EQ (r.options.input, "in.wav");
    EXPECT_EQ (r.options.output, "out.wav");

    // A preset is found by its full name, by the name without its number, or by the number alone,
    // in any case. Without --amount it applies in full, at 1.0.
    for (const char* name : { "2 - Hardtune", "2 - HARDTUNE", "hardtune", "2" })
    {
        const auto p = parse ({ "--preset", name, "a", "b" });
        ASSERT_TRUE (p.ok) << name << ": " << p.error;
        EXPECT_EQ (p.options.steps[0].presetIndex, 2) << name;
        EXPECT_FLOAT_EQ (p.options.steps[0].amount, 1.0f);
    }
}

// Only two file names are given first, so each value read from the options is a default. Scripts
// that leave an option out rely on these, so changing one changes their output.
TEST (RenderOptions, DefaultsAndOtherModes)
{
    const auto r = parse ({ "in.aiff", "out.wav" });
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.options.mode, render::Mode::render);
    EXPECT_EQ (r.options.blockSize, 512);
    EXPECT_EQ (r.options.tempoBpm, 120.0);
    EXPECT_EQ (r.options.format, render::SampleFormat::int24);
    EXPECT_EQ (r.options.plotWidth, 1600);
    EXPECT_EQ (r.options.plotHeight, 600);
    EXPECT_EQ (r.options.tailSeconds, 0.0);

    // These modes need no INPUT and OUTPUT pair. --help counts even after a file name, and -V wins
    // over a complete render command that follows it.
    EXPECT_EQ (parse ({ "--list-params" }).options.mode, render::Mode::listParams);
    EXPECT_EQ (parse ({ "--list-presets" }).options.mode, render::Mode::listPresets);
    EXPECT_EQ (parse ({ "a", "--help" }).options.mode, render::Mode::help);
    EXPECT_EQ (parse ({ "--version" }).options.mode, render::Mode::version);
    EXPECT_EQ (parse ({ "-V", "--preset", "2", "a", "b" }).options.mode, render::Mode::version);
    EXPECT_EQ (parse ({ "--make-demo", "d.wav" }).options.mode, render::Mode::makeDemo);

    // Each value differs from its default above, so an option that is accepted but ignored fails
    // here.
    const auto o = parse ({ "--bits", "32f", "--block", "100", "--tempo", "93.5", "--tail", "2", "--plot-size",
                            "800x300", "-q", "a", "b" });
    ASSERT_TRUE (o.ok) << o.error;
    EXPECT_EQ (o.options.format, render::SampleFormat::float32);
    EXPECT_EQ (o.options.blockSize, 100);
    EXPECT_EQ (o.options.tempoBpm, 93.5);
    EXPECT_EQ (o.options.tailSeconds, 2.0);
    EXPECT_EQ (o.options.plotWidth, 800);
    EXPECT_EQ (o.options.plotHeight, 300);
    EXPECT_TRUE (o.options.quiet);
}

// The rows cover missing and surplus file names, values out of range, unknown names and options
// that need another one. A failed parse must report ok as false and also say why.
TEST (RenderOptions, UsageErrors)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Presets run from 0 to 5, so "6" is the first number past the end. "--quiet=yes" is refused
    // since a plain switch would otherwise drop the value unseen.
    const Case cases[] = {
        { {}, "needs INPUT and OUTPUT" },
        { { "in.wav" }, "needs INPUT and OUTPUT" },
        { { "a", "b", "c" }, "too many file names: 'c'" },
        { { "--bits", "8", "a", "b" }, "choose 16, 24 or 32f" },
        { { "--bits" }, "--bits needs" },
        { { "--amount", "1.5", "--preset", "1", "a", "b" }, "--amount needs a number from 0 to 1" },
        { { "--amount", "0.5", "a", "b" }, "give --preset too" },
        { { "--preset", "Nope", "a", "b" }, "unknown preset 'Nope'" },
        { { "--preset", "6", "a", "b" }, "unknown preset '6'" },
        { { "--block", "0", "a", "b" }, "--block" },
        { { "--block", "2.5", "a", "b" }, "--block" },
        { { "--tempo", "0", "a", "b" }, "--tempo" },
        { { "--tail", "-1", "a", "b" }, "--tail" },
        { { "--plot-size", "10x10", "a", "b" }, "--plot-size" },
        { { "--frobnicate", "a", "b" }, "unknown option '--frobnicate'" },
        { { "--quiet=yes", "a", "b" }, "takes no value" },
        { { "--make-demo", "d.wav", "extra" }, "takes no INPUT" },
        { { "--set", "retune=999", "a", "b" }, "0 to 500 ms" },
        // Quoted arguments cannot break the one error line or reach the terminal raw.
        { { "--set-\n-s", "a", "b" }, "unknown option '--set-\\n-s'" },
        { { "--preset", "\x1b[2J\r", "a", "b" }, "unknown preset '\\x1b[2J\\r'" },
    };
    for (const auto& c : cases)
    {
        const auto r = parse (c.args);
        EXPECT_FALSE (r.ok) << c.mentions;
        EXPECT_NE (r.error.find (c.mentions), std::string::npos) << r.error << " (expected '" << c.mentions << "')";
        // Control characters from a quoted argument have to come out as visible escapes: an escape
        // byte in a preset name is shown as the four characters \x1b.
        EXPECT_EQ (r.error.find_first_of ("\n\r\x1b"), std::string::npos) << r.error;
    }
}

// Walks the parameter table itself, so a newly added parameter is checked without touching this
// test.
TEST (RenderOptions, ParameterListingShowsEveryRow)
{
    const auto listing = render::parameterListing();
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        // The spaces on both sides make the ID match as a whole word; a bare "key" could also be
        // found inside a longer word.
        EXPECT_NE (listing.find (std::string (" ") + d.id + " "), std::string::npos) << d.id;
        EXPECT_NE (listing.find (d.name), std::string::npos) << d.name;
    }
    EXPECT_NE (listing.find ("0 .. 500 step 0.1"), std::string::npos);   // retune's range
    EXPECT_NE (listing.find ("25 Custom (Note Map)"), std::string::npos); // a choice list is spelled out
    EXPECT_NE (listing.find ("3 (1/8)"), std::string::npos);              // dlDiv's default by name
}

// Three parses share one result variable, and each replaces the last completely. They cover a
// single render, key detection with one and with two takes, and a batch.
TEST (RenderOptions, StudioOptions)
{
    auto r = parse ({ "--automate", "outGain=ramp.csv", "--automate=retune=r.csv", "--key", "AUTO", "--notes", "m.mid",
                      "--notes-track", "3", "--set", "mix=50", "-q", "in.wav", "out.wav" });
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.options.automations.size(), 2u);
    // Automations keep their command-line order in a list apart from steps. The two rows use both
    // spellings, "--automate X" and "--automate=X".
    EXPECT_EQ (r.options.automations[0].paramIndex, vqp2::kOutGain);
    EXPECT_EQ (r.options.automations[0].path, "ramp.csv");
    EXPECT_EQ (r.options.automations[1].paramIndex, vqp2::kRetune);
    // "AUTO" in capitals counts the same as "auto".
    EXPECT_TRUE (r.options.keyAuto);
    EXPECT_EQ (r.options.notesPath, "m.mid");
    EXPECT_EQ (r.options.notesTrack, 3);

    r = parse ({ "--detect-key", "take.wav" });
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.options.mode, render::Mode::detectKey);
    EXPECT_EQ (r.options.input, "take.wav");
    r = parse ({ "--detect-key", "verse.wav", "chorus.wav" });   // the key they share
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.options.inputs, (std::vector<std::string> { "verse.wav", "chorus.wav" }));

    // A batch: every input, and the arguments each file's render repeats (not
    // the batch's own, not --quiet, not the file names), in their order.
    // A shared key is the batch's own work: the last --key decides, and
    // neither it nor an earlier "--key auto" reaches the renders.
    r = parse ({ "--key", "auto", "--set", "retune=0", "--out-dir", "tuned", "-j", "2", "a.wav", "--suffix", "_t",
                 "--block=256", "b.wav", "--key=Shared", "--quiet", "--", "-c.wav" });
    ASSERT_TRUE (r.ok) << r.error;
    // Asking for a shared key sets both flags, so code that tests keyAuto alone also sees a shared
    // key as one to be detected.
    EXPECT_TRUE (r.options.keyAuto);
    EXPECT_TRUE (r.options.keyShared);
    EXPECT_EQ (r.options.outDir, "tuned");
    EXPECT_EQ (r.options.suffix, "_t");
    EXPECT_EQ (r.options.jobs, 2);
    // Everything after "--" is a file name, which is how "-c.wav" gets in despite its dash. Inputs
    // may also stand between options, as a.wav and b.wav do.
    EXPECT_EQ (r.options.inputs, (std::vector<std::string> { "a.wav", "b.wav", "-c.wav" }));
    // Arguments are passed on as they were typed: "--set" and its value stay two strings,
    // "--block=256" stays one.
    EXPECT_EQ (r.options.renderArguments, (std::vector<std::string> { "--set", "retune=0", "--block=256" }));
}

// A trailing "m" means natural minor and a missing scale leaves that setting alone. In "bb" the
// first letter is the note and the second the flat, giving 10.
TEST (RenderOptions, AKeyNamedOnTheCommandLineSetsKeyAndScale)
{
    const struct
    {
        const char* name;
        float key;
        float scale; // -1: the scale is left as it is
    } cases[] = {
        { "A", 9, -1 },       { "bb", 10, -1 },     { "A minor", 9, 2 },
        { "F#m", 6, 2 },      { "Ebm", 3, 2 },      { "D Dorian", 2, 5 },
        { "C major", 0, 1 },  { "A Minor (Natural)", 9, 2 }, // as --key auto prints it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The earlier "--set key=C" becomes step 0, so the steps made by --key begin at index 1
        // and are applied after it, which lets the named key win.
        const auto r = parse ({ "--key", "auto", "--set", "key=C", "--key", c.name, "in.wav", "out.wav" });
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_FALSE (r.options.keyAuto); // the last --key decides
        // A key alone adds one step, a key with a scale adds two: "A" gives 2 in all, "A minor"
        // gives 3.
        ASSERT_EQ (r.options.steps.size(), c.scale < 0 ? 2u : 3u);
        EXPECT_EQ (r.options.steps[1].paramIndex, vqp2::kKey);
        EXPECT_EQ (r.options.steps[1].value, c.key);
        if (c.scale >= 0)
        {
            EXPECT_EQ (r.options.steps[2].paramIndex, vqp2::kScale);
            EXPECT_EQ (r.options.steps[2].value, c.scale);
        }
    }
    // A batch's renders are given the same key.
    const auto batch = parse ({ "--key", "F#m", "--out-dir", "tuned", "a.wav" });
    ASSERT_TRUE (batch.ok) << batch.error;
    // A named key is handed on as text for each render to parse again, whereas "auto" and "shared"
    // are held back from the renders.
    EXPECT_EQ (batch.options.renderArguments, (std::vector<std::string> { "--key", "F#m" }));
}

// Mostly combinations that are wrong together though each part is well formed: a batch option
// without --out-dir, or a single-file output such as --pitch-csv in a batch of several renders.
TEST (RenderOptions, StudioUsageErrors)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* mentions;
    };
    // "outgain" differs from the real ID only in case and must bring a suggestion. A suffix
    // becomes part of a file name, so one with a slash in it is refused.
    const Case cases[] = {
        { { "--tempo", "401", "a", "b" }, "from 20 to 400" },
        { { "--automate", "outGain", "a", "b" }, "--automate needs ID=FILE.csv" },
        { { "--automate", "outgain=r.csv", "a", "b" }, "unknown parameter 'outgain' (did you mean 'outGain'?)" },
        { { "--automate", "outGain=", "a", "b" }, "needs a .csv file" },
        { { "--key", "H", "a", "b" }, "'H' is not a key" },
        { { "--key", "A minr", "a", "b" }, "'minr' is not a scale" },
        { { "--key", "Am7", "a", "b" }, "--key takes a key with an optional scale" },
        { { "--notes-track", "2", "a", "b" }, "give --notes too" },
        { { "--notes", "m.mid", "--notes-track", "0", "a", "b" }, "--notes-track needs a track number" },
        { { "--detect-key" }, "--detect-key reads one INPUT" },
        { { "--detect-key", "a", "" }, "INPUT must not be empty" },
        { { "--detect-key", "--out-dir", "d", "a" }, "leave out --out-dir" },
        { { "--jobs", "2", "a", "b" }, "go with --out-dir" },
        { { "--suffix", "_t", "a", "b" }, "go with --out-dir" },
        { { "--out-dir", "d" }, "at least one INPUT" },
        { { "--out-dir", "d", "-j", "0", "a" }, "--jobs needs" },
        { { "--out-dir", "d", "--suffix", "x/y", "a" }, "--suffix needs" },
        { { "--out-dir", "d", "--pitch-csv", "p.csv", "a" }, "--pitch-csv names one file" },
        { { "--out-dir", "d", "--write-preset", "p", "a" }, "--write-preset names one file" },
    };
    for (const auto& c : cases)
    {
        const auto r = parse (c.args);
        EXPECT_FALSE (r.ok) << c.mentions;
        EXPECT_NE (r.error.find (c.mentions), std::string::npos) << r.error << " (expected '" << c.mentions << "')";
    }
}

// This list is kept by hand, so a new option has to be added both here and to the help text.
TEST (RenderOptions, HelpNamesEveryOption)
{
    const auto help = render::usageText();
    // "--notes " ends in a space so that "--notes-track" cannot stand in for it, and the three
    // forms of --key are looked for one by one.
    for (const char* option : { "-s, --set", "--preset", "--amount", "--state", "--key NAME", "--key auto", "--key shared", "--automate", "--notes ",
                                "--notes-track", "--block", "--tempo", "--tail", "--bits", "--write-preset", "--pitch-csv",
                                "--pitch-plot", "--plot-size", "-q, --quiet", "--out-dir", "--suffix", "-j, --jobs", "--plots",
                                "--detect-key", "--make-demo", "--demo-rate", "--list-params", "--list-presets" })
        EXPECT_NE (help.find (option), std::string::npos) << option;

    // It fits a terminal of 80 columns.
    size_t start = 0;
    while (start < help.size())
    {
        // find gives npos when no line break is left, and min turns that into the end of the text,
        // so a last line without a break is measured too. The step to end + 1 then ends the loop.
        const auto end = std::min (help.find ('\n', start), help.size());
        // Counts bytes, not characters, so a non-ASCII character in the help would use up more
        // than one of the 80.
        EXPECT_LE (end - start, 80u) << help.substr (start, end - start);
        start = end + 1;
    }
}
