/*
 * Turns the command line of the renderer into a checked set of options, and supplies the texts
 * that describe parameters, presets and usage. parseArguments walks the arguments once, collects
 * settings as ordered steps, and checks combinations of options only after the walk, because
 * options may come in any order. Setting texts pass from parseSetting through parseParamValue to
 * parseValueInUnit, which uses the parameter table for type, unit and range. The parsers return
 * false and fill an error text instead of throwing, and the first error ends the parse. Nothing
 * here opens a file; paths are only stored.
 */
#include "RenderOptions.h"

#include "processor/ParamTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace render
{
namespace
{
// Works byte by byte on its own copy. The cast to unsigned char is required because std::tolower
// is undefined for negative values, which a signed char holds for bytes from 0x80 up.
std::string lowerCase (std::string s)
{
    for (auto& c : s)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return s;
}

} // namespace

// Makes control characters visible so that a message quoting user input stays on one line: a tab
// becomes the two characters \t, and an escape byte becomes \x1b. A backslash already in the text
// is not doubled, so the result is for reading and cannot be converted back.
std::string oneLine (const std::string& s)
{
    std::string out;
    out.reserve (s.size());
    for (const char c : s)
    {
        // The unsigned value keeps bytes from 0x80 up out of the control range below. UTF-8 file
        // names therefore pass through unchanged.
        const auto u = static_cast<unsigned char> (c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7f)
        {
            // The longest result is four characters and the terminating zero, such as \x7f, so
            // eight bytes are enough.
            char escape[8];
            std::snprintf (escape, sizeof (escape), "\\x%02x", u);
            out += escape;
        }
        else
            out += c;
    }
    return out;
}

namespace
{
// True for digits only: "12" passes, while "", "-1", "+5", "5.0" and "5e2" do not. It looks at the
// characters and not at the size, so callers still have to limit the value.
bool isWholeNumber (const std::string& s)
{
    return ! s.empty() && std::all_of (s.begin(), s.end(), [] (char c) { return std::isdigit (static_cast<unsigned char> (c)) != 0; });
}

/** Parses a finite number at the start of `text`; `rest` receives what follows. */
bool parseLeadingNumber (const std::string& text, double& value, std::string& rest)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // The value is written even when the function then returns false, so callers must not use it
    // after a failure. A number too large for a double, such as "1e999", comes back infinite and
    // is refused by the finite check.
    value = std::strtod (begin, &end);
    if (end == begin || ! std::isfinite (value))
        return false;
    // strtod also takes hex and "inf"; a value here is always plain decimal.
    const std::string numberPart (begin, static_cast<const char*> (end));
    // Only the part strtod consumed is searched, so letters in a unit behind the number do no
    // harm. "0x10" is refused for its x, while "1e3" is still accepted as 1000.
    if (numberPart.find_first_of ("xXiInN") != std::string::npos)
        return false;
    // The remainder is trimmed so that "-3 dB" and "-3dB" both give the suffix "dB".
    rest = trimmed (std::string (end));
    return true;
}

// "Whole" refers to the text, not to an integer: the entire text must be one number, so "0.5" is
// accepted and "0.5 s" is not. Callers that need an integer test isWholeNumber as well.
bool parseWholeNumber (const std::string& text, double& value)
{
    std::string rest;
    return parseLeadingNumber (trimmed (text), value, rest) && rest.empty();
}

/** Accepted spellings of a unit suffix, and the factor that brings it to the unit. */
bool unitSuffixFactor (const std::string& unit, const std::string& suffix, double& factor)
{
    // Set before the first return, so a missing suffix means the number is already in the
    // parameter's own unit.
    factor = 1.0;
    if (suffix.empty())
        return true;

    const auto s = lowerCase (suffix);
    const auto u = lowerCase (unit);
    // A parameter without a unit accepts a bare number only; any suffix on it is an error.
    if (u.empty())
        return false;
    if (s == u)
        return true;
    // These are other spellings of the same unit, so the factor stays 1.
    if (u == "c")
        return s == "cent" || s == "cents" || s == "ct";
    if (u == "st")
        return s == "semitone" || s == "semitones" || s == "semi";
    // "1.2 kHz" for a parameter in Hz gives the factor 1000 and so 1200. The conversion goes one
    // way: a parameter in kHz would not accept "Hz".
    if (u == "hz" && s == "khz")
    {
        factor = 1000.0;
        return true;
    }
    if (u == "ms" && s == "s")
    {
        factor = 1000.0;
        return true;
    }
    return false;
}

std::string idAndName (int index)
{
    const auto& d = vqp2::paramDef (index);
    return std::string (d.id) + " (" + d.name + ")";
}

/** The one index whose name `matches`; -1 when none or several do. */
template <typename Predicate>
int onlyMatch (const std::vector<std::string>& names, Predicate matches)
{
    // The scan stops at the second match, so an ambiguous text gives the same -1 as an unknown one
    // and nothing is picked by list order.
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (matches (names[i]))
        {
            if (found >= 0)
                return -1;
            found = static_cast<int> (i);
        }
    }
    return found;
}

/** Index of `text` in `names`: exact, then ignoring case, then the one name
    it is without its bracketed part, then the one name it starts (ignoring case). */
int findName (const std::vector<std::string>& names, const std::string& text)
{
    // The exact pass runs over the whole list before case is ignored, so an exactly spelled name
    // wins over an earlier entry that differs from it only in case.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return static_cast<int> (i);

    const auto wanted = lowerCase (text);
    for (size_t i = 0; i < names.size(); ++i)
        if (lowerCase (names[i]) == wanted)
            return static_cast<int> (i);

    // "minor" for "Minor (Natural)", "maqam rast" for "Maqam Rast (quarter-tone)":
    // a name without its bracketed part, when only one name reads so ("blues"
    // is Blues (Minor) or Blues (Major)).
    const int bare = onlyMatch (names, [&wanted] (const std::string& name)
    {
        const auto bracket = name.find (" (");
        return bracket != std::string::npos && lowerCase (name.substr (0, bracket)) == wanted;
    });
    // An empty text counts as the start of any name, so it must not reach the prefix search: in a
    // list of one entry it would select that entry.
    if (bare >= 0 || wanted.empty())
        return bare;

    // The start of one name only.
    return onlyMatch (names, [&wanted] (const std::string& name) { return lowerCase (name).rfind (wanted, 0) == 0; });
}

/** "Bb" → "A#": the key list names sharps only, singers often think in flats. */
std::string flatToSharp (const std::string& text)
{
    // Anything that is not two characters ending in b is returned as it came, and so is a pair
    // such as "Hb" whose letter is no note. The caller's second lookup then fails just as its
    // first did.
    if (text.size() != 2 || std::tolower (static_cast<unsigned char> (text[1])) != 'b')
        return text;
    // The two arrays run in parallel: semis[i] is the number of semitones from C up to letters[i].
    static const char letters[] = "CDEFGAB";
    static const int semis[] = { 0, 2, 4, 5, 7, 9, 11 };
    const char letter = static_cast<char> (std::toupper (static_cast<unsigned char> (text[0])));
    for (int i = 0; i < 7; ++i)
        if (letters[i] == letter)
            return vqp2::kNoteNames[(semis[i] + 11) % 12];
    return text;
}

std::string joined (const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            out += separator;
        out += items[i];
    }
    return out;
}

// Pads but never cuts: a text wider than its column stays complete and moves the rest of the row
// to the right.
std::string padded (std::string s, size_t width)
{
    if (s.size() < width)
        s.append (width - s.size(), ' ');
    return s;
}

/** " (did you mean 'retune'?)" for an id that differs from a real one only in case. */
std::string idHint (const std::string& id)
{
    // Called after a lookup by id has failed. The comparison ignores case on both sides, and a
    // text that matches no id gives an empty hint, so the result can be appended to a message
    // without a test.
    for (int i = 0; i < vqp2::kNumParams; ++i)
        if (lowerCase (vqp2::paramDef (i).id) == lowerCase (id))
            return std::string (" (did you mean '") + vqp2::paramDef (i).id + "'?)";
    return {};
}

// Accepts an index counted from 0 or a name. Digits are taken as an index and not as the start of
// a name: with ten presets, "12" is an error even if a name begins with 12. The index may hold -1
// after a failure.
bool parsePreset (const std::string& text, const std::vector<std::string>& presetNames, int& index, std::string& error)
{
    double number = 0.0;
    if (isWholeNumber (text) && parseWholeNumber (text, number))
    {
        // The comparison is made in double, before the cast, so a number of many digits is refused
        // here and does not overflow the int.
        if (number < static_cast<double> (presetNames.size()))
        {
            index = static_cast<int> (number);
            return true;
        }
    }
    else
    {
        // The full names are tried first, so text that includes the number prefix still finds its
        // preset.
        index = findName (presetNames, text);
        if (index < 0)
        {
            // "Hardtune" for "2 - Hardtune": the number prefix is only for sorting.
            std::vector<std::string> bareNames;
            for (const auto& n : presetNames)
            {
                const auto dash = n.find (" - ");
                // For "2 - Hardtune" the dash text is found at position 1, and position 1 + 3 = 4
                // is where "Hardtune" starts. Names without a prefix are pushed unchanged, so both
                // lists keep the same order and an index into one is valid for the other.
                bareNames.push_back (dash == std::string::npos ? n : n.substr (dash + 3));
            }
            index = findName (bareNames, text);
        }
        if (index >= 0)
            return true;
    }

    // Reached for an unknown name as well as for a number past the end. The message lists each
    // preset with the index that would select it.
    std::vector<std::string> listed;
    for (size_t i = 0; i < presetNames.size(); ++i)
        listed.push_back (std::to_string (i) + " \"" + presetNames[i] + "\"");
    error = "--preset: unknown preset '" + text + "'; the factory presets are " + joined (listed, ", ");
    return false;
}

bool parseSize (const std::string& text, int& width, int& height)
{
    // Lower-casing lets "1600X600" work like "1600x600". Only the first x separates; a second one
    // ends up in the height and fails the digit test.
    const auto x = lowerCase (text).find ('x');
    if (x == std::string::npos)
        return false;
    const auto w = text.substr (0, x), h = text.substr (x + 1);
    // At most five digits keeps std::atoi well inside the range of int. An empty side, as in
    // "x600", fails the digit test.
    if (! isWholeNumber (w) || ! isWholeNumber (h) || w.size() > 5 || h.size() > 5)
        return false;
    width = std::atoi (w.c_str());
    height = std::atoi (h.c_str());
    // Width and height are already stored when the range is tested, so after a false result they
    // may hold refused numbers.
    return width >= 200 && width <= 8000 && height >= 120 && height <= 8000;
}
} // namespace

// Removes characters of the given set from both ends and leaves those inside the text. A text made
// up of such characters alone, or an empty one, gives an empty string.
std::string trimmed (const std::string& s, const char* blanks)
{
    const auto first = s.find_first_not_of (blanks);
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (blanks);
    return s.substr (first, last - first + 1);
}

// Prints at most four decimals and drops what carries no information: 0.5 becomes "0.5" and 100
// becomes "100".
std::string formatNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.4f", value);
    std::string s (text);
    // The zeros stop at the decimal point, which is removed in its own step. That is why 100.0000
    // loses its decimals but keeps the two zeros of the whole part.
    while (! s.empty() && s.back() == '0')
        s.pop_back();
    if (! s.empty() && s.back() == '.')
        s.pop_back();
    // A small negative value such as -0.00001 prints as -0.0000 and is cut down to "-0", which
    // would look odd in a range.
    if (s == "-0")
        s = "0";
    return s;
}

// Builds the part of an error message that says what would have been accepted. For a list it names
// each entry, so the text can be long.
std::string describeRange (int index)
{
    const auto& d = vqp2::paramDef (index);
    if (d.type == vqp2::kBool)
        return "0 or 1 (off/on)";
    if (d.type == vqp2::kChoice)
        return "an index 0 to " + formatNumber (d.max) + " or a name: " + joined (vqp2::choiceNames (index), ", ");

    std::string range = formatNumber (d.min) + " to " + formatNumber (d.max);
    // The unit is read through its first character, so a parameter without a unit needs an empty
    // string in the table and not a null pointer.
    if (*d.unit != '\0')
        range += std::string (" ") + d.unit;
    return range;
}

// Adds the --set option and the original, untrimmed text in front of the error. Callers that word
// their own message use parseValueInUnit directly.
bool parseParamValue (int index, const std::string& rawText, float& value, std::string& error)
{
    if (parseValueInUnit (index, rawText, value, error))
        return true;
    error = "--set " + std::string (vqp2::paramDef (index).id) + "=" + rawText + ": " + error;
    return false;
}

bool parseValueInUnit (int index, const std::string& rawText, float& value, std::string& error)
{
    const auto& d = vqp2::paramDef (index);
    const auto text = trimmed (rawText);
    // Returns false in each case, so a failed check can leave the function in one statement. The
    // message ends with the parameter's range or list, which tells the user what to type instead.
    const auto fail = [&] (const std::string& why)
    {
        error = why + "; " + idAndName (index) + " takes " + describeRange (index);
        return false;
    };

    if (text.empty())
        return fail ("no value");

    if (d.type == vqp2::kBool)
    {
        const auto t = lowerCase (text);
        if (t == "1" || t == "on" || t == "true" || t == "yes")
            value = 1.0f;
        else if (t == "0" || t == "off" || t == "false" || t == "no")
            value = 0.0f;
        else
            return fail ("not a switch value");
        return true;
    }

    if (d.type == vqp2::kChoice)
    {
        const auto names = vqp2::choiceNames (index);
        // Digits are an index here and are not looked up as a name. A negative number is not all
        // digits, so it goes on to the name search and is refused there.
        if (isWholeNumber (text))
        {
            const auto n = std::atol (text.c_str());
            // More than three digits are refused by length alone, so "0005" is out of range
            // although it stands for 5.
            if (text.size() > 3 || n > static_cast<long> (d.max))
                return fail ("out of range");
            value = static_cast<float> (n);
            return true;
        }
        auto found = findName (names, text);
        // Flats are tried after the plain lookup and for the key parameter alone, so the entries
        // of other lists are not reinterpreted as notes.
        if (found < 0 && index == vqp2::kKey)
            found = findName (names, flatToSharp (text));
        if (found < 0)
            return fail ("not an entry of the list");
        value = static_cast<float> (found);
        return true;
    }

    double number = 0.0;
    std::string suffix;
    double factor = 1.0;
    if (! parseLeadingNumber (text, number, suffix))
        return fail ("not a number");
    // The suffix is resolved before the range check, since the limits are in the parameter's own
    // unit: "0.5 s" for a parameter in ms must be tested as 500.
    if (! unitSuffixFactor (d.unit, suffix, factor))
        return fail ("unknown unit '" + suffix + "'");
    number *= factor;

    // Values typed from a display may carry rounding in the last digit.
    const double slack = 1e-6 * std::max (1.0, static_cast<double> (d.max) - d.min);
    if (number < d.min - slack || number > d.max + slack)
        return fail ("out of range");
    // The clamp brings a value from inside the tolerance back to the limit, so the result stays
    // within the table's range. It is not rounded to the parameter's step.
    value = static_cast<float> (std::clamp (number, static_cast<double> (d.min), static_cast<double> (d.max)));
    return true;
}

// Produces one step for the key and, when a scale is named, a second one behind it. Both go
// through parseSetting, so they accept the same spellings as --set. On failure the key step may
// already have been added, so callers should pass a list they can discard.
bool parseKeyName (const std::string& text, std::vector<SettingStep>& steps, std::string& error)
{
    // The key is the first word; the rest, if any, names the scale. "F#m" is
    // F# minor, as chord symbols write it.
    const auto start = text.find_first_not_of (' ');
    const auto trimmed = start == std::string::npos ? std::string() : text.substr (start);
    // Without a space, npos makes the substr below take the whole text as the key. In "D Dorian"
    // the space is at 1, which gives "D" and "Dorian".
    const auto space = trimmed.find (' ');
    auto key = trimmed.substr (0, space);
    auto scale = space == std::string::npos ? std::string() : trimmed.substr (space + 1);
    if (key.empty())
    {
        error = "no key named";
        return false;
    }

    SettingStep keyStep;
    std::string keyError;
    if (! parseSetting ("key=" + key, keyStep.paramIndex, keyStep.value, keyError))
    {
        // The full word is tried first and the m is removed only after that fails. "F#m" becomes
        // "F#" with the scale "minor", and "Bbm" becomes "Bb", which the flat lookup turns into
        // A#. With a scale already given, as in "Am Dorian", the m is an error.
        if (scale.empty() && key.size() > 1 && key.back() == 'm'
            && parseSetting ("key=" + key.substr (0, key.size() - 1), keyStep.paramIndex, keyStep.value, keyError))
            scale = "minor";
        else
        {
            error = "'" + key + "' is not a key (C, C#, D, ..., B, or with flats: Bb, Eb)";
            return false;
        }
    }
    steps.push_back (keyStep);

    if (! scale.empty())
    {
        SettingStep scaleStep;
        std::string scaleError;
        if (! parseSetting ("scale=" + scale, scaleStep.paramIndex, scaleStep.value, scaleError))
        {
            error = "'" + scale + "' is not a scale (see --list-params)";
            return false;
        }
        steps.push_back (scaleStep);
    }
    return true;
}

// The first equals sign separates, so further ones belong to the value. The index is set before
// the value is parsed: it is -1 for an unknown id and valid when only the value was wrong.
bool parseSetting (const std::string& assignment, int& index, float& value, std::string& error)
{
    const auto eq = assignment.find ('=');
    if (eq == std::string::npos)
    {
        error = "--set " + assignment + ": expected ID=VALUE, e.g. --set retune=0";
        return false;
    }

    const auto id = trimmed (assignment.substr (0, eq));
    index = vqp2::indexOfId (id);
    if (index < 0)
    {
        error = "--set: unknown parameter '" + id + "'" + idHint (id) + "; --list-params shows all 99";
        return false;
    }
    return parseParamValue (index, assignment.substr (eq + 1), value, error);
}

// Consumes the arguments in one pass, then settles the preset amount, the mode and the file names.
// The first problem ends the parse, and the options may then be half filled, so callers must test
// ok before using them.
ParseResult parseArguments (const std::vector<std::string>& args, const std::vector<std::string>& presetNames)
{
    ParseResult result;
    auto& o = result.options;
    std::vector<std::string> positional;
    // One amount serves all presets, and the last --amount wins. It is kept aside because it may
    // come before or after the --preset it belongs to.
    bool amountGiven = false, anyPreset = false;
    float amount = 1.0f;
    bool listParams = false, listPresets = false, help = false, version = false;

    // Returns a copy of the result with the error set. The message goes through oneLine because it
    // often quotes the user's text, which may contain line breaks or control characters.
    const auto fail = [&] (const std::string& message)
    {
        result.ok = false;
        result.error = oneLine (message);
        return result;
    };

    bool detectKey = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        // takeValue moves i onto the option's value, so the start is kept here to copy the option
        // and its value together at the end of the loop.
        const size_t first = i;
        bool renderArgument = true;   // passed on to every render of a batch
        std::string arg = args[i];
        // Whatever follows a bare "--" is a file name, which allows names that begin with a dash.
        if (arg == "--")
        {
            positional.insert (positional.end(), args.begin() + static_cast<long> (i) + 1, args.end());
            break;
        }
        // An empty argument and a single "-" are too short to be options and count as file names.
        // Empty names are refused later, where the mode is known.
        if (arg.size() < 2 || arg[0] != '-')
        {
            positional.push_back (arg);
            continue;
        }

        // "--name=value" is the same as "--name value".
        std::string inlineValue;
        bool hasInlineValue = false;
        // Only long options are split, and at the first equals sign: "--set=retune=0" gives the
        // option "--set" and the value "retune=0". A short option with an equals sign stays whole
        // and is reported as unknown.
        if (arg.rfind ("--", 0) == 0)
        {
            const auto eq = arg.find ('=');
            if (eq != std::string::npos)
            {
                inlineValue = arg.substr (eq + 1);
                arg = arg.substr (0, eq);
                hasInlineValue = true;
            }
        }

        std::string value;
        // Must be called once per option, since it advances i. The next argument is taken even if
        // it begins with a dash, so negative numbers and odd file names work. It returns false,
        // with the value left empty, when the arguments have run out.
        const auto takeValue = [&]() -> bool
        {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        const auto flagOnly = [&]() { return ! hasInlineValue; };

        if (arg == "-h" || arg == "--help")
        {
            help = true;
        }
        else if (arg == "-V" || arg == "--version")
        {
            version = true;
        }
        else if (arg == "--plots")
        {
            if (! flagOnly())
                return fail (arg + " takes no value");
            o.plots = true;
            renderArgument = false;   // the batch gives each render its own --pitch-plot
        }
        else if (arg == "-q" || arg == "--quiet")
        {
            if (! flagOnly())
                return fail (arg + " takes no value");
            o.quiet = true;
            renderArgument = false;
        }
        else if (arg == "--list-params")
        {
            listParams = true;
        }
        else if (arg == "--list-presets")
        {
            listPresets = true;
        }
        else if (arg == "--set" || arg == "-s")
        {
            if (! takeValue())
                return fail ("--set needs ID=VALUE, e.g. --set retune=0");
            // Settings of all kinds go into the one steps list in the order given, because a later
            // step may overwrite what an earlier one set.
            SettingStep step;
            step.kind = SettingStep::Kind::parameter;
            std::string error;
            if (! parseSetting (value, step.paramIndex, step.value, error))
                return fail (error);
            o.steps.push_back (step);
        }
        else if (arg == "--preset")
        {
            if (! takeValue())
                return fail ("--preset needs a preset number or name (see --list-presets)");
            // The amount of this step is filled in after the loop, when the last --amount is
            // known.
            SettingStep step;
            step.kind = SettingStep::Kind::preset;
            std::string error;
            if (! parsePreset (value, presetNames, step.presetIndex, error))
                return fail (error);
            o.steps.push_back (step);
            anyPreset = true;
        }
        else if (arg == "--amount")
        {
            double a = 0.0;
            // takeValue has to come first in these conditions: the tests behind it read the value
            // it stores. parseWholeNumber accepts fractions, so "0.5" is a valid amount.
            if (! takeValue() || ! parseWholeNumber (value, a) || a < 0.0 || a > 1.0)
                return fail ("--amount needs a number from 0 to 1");
            amount = static_cast<float> (a);
            amountGiven = true;
        }
        else if (arg == "--state")
        {
            if (! takeValue() || value.empty())
                return fail ("--state needs a .vqpreset file");
            SettingStep step;
            step.kind = SettingStep::Kind::stateFile;
            step.path = value;
            o.steps.push_back (step);
        }
        else if (arg == "--block")
        {
            double n = 0.0;
            // The digit test is what refuses "512.5" and "5e2", which parseWholeNumber alone would
            // accept. The range is checked in double before the cast to int.
            if (! takeValue() || ! isWholeNumber (value) || ! parseWholeNumber (value, n) || n < 1 || n > 65536)
                return fail ("--block needs a whole number of samples from 1 to 65536");
            o.blockSize = static_cast<int> (n);
        }
        else if (arg == "--tempo")
        {
            // The delay's tempo sync follows tempos from 20 to 400 BPM.
            if (! takeValue() || ! parseWholeNumber (value, o.tempoBpm) || o.tempoBpm < kMinTempoBpm
                || o.tempoBpm > kMaxTempoBpm)
                return fail ("--tempo needs beats per minute from 20 to 400");
        }
        else if (arg == "--tail")
        {
            if (! takeValue() || ! parseWholeNumber (value, o.tailSeconds) || o.tailSeconds < 0.0
                || o.tailSeconds > 600.0)
                return fail ("--tail needs seconds from 0 to 600");
        }
        else if (arg == "--bits")
        {
            if (! takeValue())
                return fail ("--bits needs 16, 24 or 32f");
            if (value == "16")
                o.format = SampleFormat::int16;
            else if (value == "24")
                o.format = SampleFormat::int24;
            else if (value == "32f" || value == "32")
                o.format = SampleFormat::float32;
            else
                return fail ("--bits " + value + ": choose 16, 24 or 32f");
        }
        else if (arg == "--write-preset")
        {
            if (! takeValue() || value.empty())
                return fail ("--write-preset needs a file name");
            o.writePreset = value;
        }
        else if (arg == "--pitch-csv")
        {
            if (! takeValue() || value.empty())
                return fail ("--pitch-csv needs a file name");
            o.pitchCsv = value;
        }
        else if (arg == "--pitch-plot")
        {
            if (! takeValue() || value.empty())
                return fail ("--pitch-plot needs a .png file name");
            o.pitchPlot = value;
        }
        else if (arg == "--plot-size")
        {
            if (! takeValue() || ! parseSize (value, o.plotWidth, o.plotHeight))
                return fail ("--plot-size needs WIDTHxHEIGHT, from 200x120 to 8000x8000");
        }
        else if (arg == "--make-demo")
        {
            if (! takeValue() || value.empty())
                return fail ("--make-demo needs a .wav file name");
            o.demoPath = value;
        }
        else if (arg == "--demo-rate")
        {
            if (! takeValue() || ! parseWholeNumber (value, o.demoSampleRate) || o.demoSampleRate < 8000.0
                || o.demoSampleRate > 384000.0)
                return fail ("--demo-rate needs a sample rate from 8000 to 384000 Hz");
        }
        else if (arg == "--automate")
        {
            if (! takeValue() || value.find ('=') == std::string::npos)
                return fail ("--automate needs ID=FILE.csv, e.g. --automate outGain=ramp.csv");
            // The id is trimmed, but the path is kept exactly as typed, since spaces can be part
            // of a file name. An equals sign in the path is kept too, because the first one
            // separates.
            const auto eq = value.find ('=');
            const auto id = trimmed (value.substr (0, eq));
            AutomationSource source;
            source.paramIndex = vqp2::indexOfId (id);
            source.path = value.substr (eq + 1);
            if (source.paramIndex < 0)
                return fail ("--automate: unknown parameter '" + id + "'" + idHint (id) + "; --list-params shows all 99");
            if (source.path.empty())
                return fail ("--automate " + id + "= needs a .csv file of time_s,value rows");
            o.automations.push_back (source);
        }
        else if (arg == "--key")
        {
            // Lower case is used only to recognise the two keywords. A missing value leaves the
            // text empty, and parseKeyName then reports that no key was named.
            const auto how = takeValue() ? lowerCase (value) : std::string();
            if (how == "auto" || how == "shared")
            {
                o.keyAuto = true;
                o.keyShared = how == "shared";
                renderArgument = false;   // the last --key decides; a batch gives its renders the key arguments
            }
            else
            {
                // Collected in a local list so that a key followed by a bad scale adds nothing to
                // the steps.
                std::vector<SettingStep> keySteps;
                std::string error;
                if (! parseKeyName (value, keySteps, error))
                    return fail ("--key '" + value + "': " + error
                                 + "; --key takes a key with an optional scale (A, Bb, F#m, \"A minor\", "
                                   "\"D Dorian\"), 'auto' (find the key of each take) or 'shared' (one key found "
                                   "from all the takes of a batch)");
                // A named key becomes ordinary steps at this place in the order, so a later --set
                // key= is applied after it.
                o.steps.insert (o.steps.end(), keySteps.begin(), keySteps.end());
                o.keyAuto = false;   // the last --key decides
                o.keyShared = false;
            }
        }
        else if (arg == "--detect-key")
        {
            if (! flagOnly())
                return fail (arg + " takes no value");
            detectKey = true;
            renderArgument = false;
        }
        else if (arg == "--notes")
        {
            if (! takeValue() || value.empty())
                return fail ("--notes needs a standard MIDI file (.mid)");
            o.notesPath = value;
        }
        else if (arg == "--notes-track")
        {
            double n = 0.0;
            // Tracks are counted from 1, so a number above 0 also tells the check after the loop
            // that a track was asked for.
            if (! takeValue() || ! isWholeNumber (value) || ! parseWholeNumber (value, n) || n < 1 || n > 65535)
                return fail ("--notes-track needs a track number from 1");
            o.notesTrack = static_cast<int> (n);
        }
        else if (arg == "--out-dir")
        {
            if (! takeValue() || value.empty())
                return fail ("--out-dir needs a folder");
            o.outDir = value;
            renderArgument = false;
        }
        else if (arg == "--suffix")
        {
            // A slash would turn the output name into a path to another folder. An empty suffix is
            // allowed and has the same effect as leaving the option out.
            if (! takeValue() || value.find ('/') != std::string::npos)
                return fail ("--suffix needs text to add to each output name, e.g. --suffix _tuned");
            o.suffix = value;
            renderArgument = false;
        }
        else if (arg == "--jobs" || arg == "-j")
        {
            double n = 0.0;
            if (! takeValue() || ! isWholeNumber (value) || ! parseWholeNumber (value, n) || n < 1 || n > 256)
                return fail ("--jobs needs a number of parallel renders from 1 to 256");
            o.jobs = static_cast<int> (n);
            renderArgument = false;
        }
        else
        {
            return fail ("unknown option '" + arg + "'; try --help");
        }

        static const char* const singleRunOnly[] = { "-h", "--help", "-V", "--version", "--list-params", "--list-presets", "--make-demo",
                                                      "--demo-rate", "--write-preset", "--pitch-csv", "--pitch-plot" };
        // These options concern a single run or a single file and must not be repeated for each
        // render of a batch. The comparison also works for "--pitch-csv=x.csv", because arg was
        // cut at the equals sign.
        for (const char* name : singleRunOnly)
            if (arg == name)
                renderArgument = false;
        // Copies the original arguments from first up to and including i. For "--set retune=0"
        // that is two entries, for "--set=retune=0" one. File names do not get here, as their
        // branches leave the loop body early.
        if (renderArgument)
            o.renderArguments.insert (o.renderArguments.end(), args.begin() + static_cast<long> (first),
                                      args.begin() + static_cast<long> (i) + 1);
    }

    // Tested after the loop, since --preset may follow --amount.
    if (amountGiven && ! anyPreset)
        return fail ("--amount blends a factory preset; give --preset too");
    for (auto& step : o.steps)
        if (step.kind == SettingStep::Kind::preset)
            step.amount = amount;

    // The order of the tests decides when several are given: help wins over version, then the
    // lists, the demo and key detection. If none applies, the mode keeps its initial value.
    if (help)
        o.mode = Mode::help;
    else if (version)
        o.mode = Mode::version;
    else if (listParams)
        o.mode = Mode::listParams;
    else if (listPresets)
        o.mode = Mode::listPresets;
    else if (! o.demoPath.empty())
        o.mode = Mode::makeDemo;
    else if (detectKey)
        o.mode = Mode::detectKey;

    if (o.notesTrack > 0 && o.notesPath.empty())
        return fail ("--notes-track picks a track of the --notes file; give --notes too");
    if (o.outDir.empty() && (o.jobs > 0 || ! o.suffix.empty()))
        return fail ("--jobs and --suffix go with --out-dir");
    if (o.outDir.empty() && o.plots)
        return fail ("--plots goes with --out-dir (a pitch plot beside each output); a single render takes "
                     "--pitch-plot FILE.png");

    if (o.mode == Mode::detectKey)
    {
        if (positional.empty())
            return fail ("--detect-key reads one INPUT, or several that share a key, and writes nothing; try --help");
        if (! o.outDir.empty())
            return fail ("--detect-key writes nothing; leave out --out-dir");
        for (const auto& input : positional)
            if (input.empty())
                return fail ("INPUT must not be empty");
        // A single file goes into input and several go into inputs, so the code that reads the
        // options can tell the two cases apart by which one is filled.
        if (positional.size() == 1)
            o.input = positional[0];
        else
            o.inputs = positional;   // takes of one song: the key they share
    }
    else if (o.mode == Mode::render && ! o.outDir.empty())
    {
        if (positional.empty())
            return fail ("--out-dir needs at least one INPUT file; try --help");
        // Each of these options names one file, which several renders would have to share. The
        // table pairs the stored path with the option's name so that the message can say which one
        // was given.
        const std::pair<const std::string*, const char*> single[] = {
            { &o.pitchCsv, "--pitch-csv" }, { &o.pitchPlot, "--pitch-plot" }, { &o.writePreset, "--write-preset" }
        };
        for (const auto& [path, name] : single)
            if (! path->empty())
                return fail (std::string (name) + " names one file; use it with a single INPUT OUTPUT render, not --out-dir");
        for (const auto& input : positional)
            if (input.empty())
                return fail ("INPUT must not be empty");
        o.inputs = positional;
    }
    else if (o.mode == Mode::render)
    {
        if (positional.size() != 2)
            return fail (positional.size() < 2 ? "needs INPUT and OUTPUT files; try --help"
                                               : "too many file names: '" + positional[2] + "'; try --help");
        o.input = positional[0];
        o.output = positional[1];
        if (o.input.empty() || o.output.empty())
            return fail ("INPUT and OUTPUT must not be empty");
    }
    else if (o.mode == Mode::makeDemo && ! positional.empty())
    {
        return fail ("--make-demo writes one file and takes no INPUT or OUTPUT");
    }

    result.ok = true;
    return result;
}

// Writes a heading and one row per parameter, with an extra line of numbered entries below each
// list. The widths in the heading and in the rows must be changed together, or the columns no
// longer line up.
std::string parameterListing()
{
    std::ostringstream out;
    out << padded ("  #", 5) << padded ("ID", 11) << padded ("NAME", 20) << padded ("RANGE", 28)
        << padded ("DEFAULT", 10) << "UNIT\n";

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        std::string range, def;
        if (d.type == vqp2::kBool)
        {
            range = "0/1 (off/on)";
            // Switches are stored as floats, so the default is compared with the midpoint and not
            // tested for equality with 1.
            def = d.def > 0.5f ? "1 (on)" : "0 (off)";
        }
        else if (d.type == vqp2::kChoice)
        {
            range = "list 0.." + formatNumber (d.max);
            // The default of a list is stored as an index in a float. It is cast back to look up
            // the entry's name, so it must lie inside the list.
            def = formatNumber (d.def) + " (" + vqp2::choiceNames (i)[static_cast<size_t> (d.def)] + ")";
        }
        else
        {
            range = formatNumber (d.min) + " .. " + formatNumber (d.max) + " step " + formatNumber (d.step);
            def = formatNumber (d.def);
        }

        std::string number = std::to_string (i);
        // Right-aligns the number in three characters: 7 gets two leading spaces and 42 gets one.
        // The min keeps the unsigned subtraction from wrapping if the number ever has more than
        // three digits.
        out << padded (std::string (3 - std::min<size_t> (3, number.size()), ' ') + number, 5) << padded (d.id, 11)
            << padded (d.name, 20) << padded (range, 28) << padded (def, 10) << d.unit << '\n';

        if (d.type == vqp2::kChoice)
        {
            const auto names = vqp2::choiceNames (i);
            std::vector<std::string> numbered;
            // These numbers are the indexes that --set accepts for the parameter.
            for (size_t k = 0; k < names.size(); ++k)
                numbered.push_back (std::to_string (k) + " " + names[k]);
            out << "       values: " << joined (numbered, ", ") << '\n';
        }
    }
    return out.str();
}

// Prints each preset with its position counted from 0, which is the number parsePreset accepts.
std::string presetListing (const std::vector<std::string>& presetNames)
{
    std::ostringstream out;
    for (size_t i = 0; i < presetNames.size(); ++i)
        out << i << "  " << presetNames[i] << '\n';
    return out.str();
}

// Returns fixed text that is not built from the tables or from the limits in parseArguments.
// Whoever changes an option, a range such as 1 to 256 jobs, or the number of parameters has to
// change the wording here as well.
std::string usageText()
{
    // The raw string keeps quotes, backslashes and line breaks as they stand, so the layout here
    // is the layout on screen. The text starts directly behind the opening bracket to avoid an
    // empty first line, and it ends with a line break.
    return R"USAGE(Usage: tavrin-render [options] INPUT OUTPUT
       tavrin-render [options] --out-dir DIR INPUT...
       tavrin-render [options] --detect-key INPUT...
       tavrin-render --make-demo FILE
       tavrin-render --list-params | --list-presets | --help | --version

Runs a WAV or AIFF file (any sample rate; mono is fed to both inputs, of more
channels the first two, with a warning) through the Tavrin Sorvel 2 Pro
processor, exactly as the plug-in would process it, and writes a stereo file
at the same sample rate. OUTPUT ending in .aif/.aiff is
written as AIFF, anything else as WAV (but not under a name like .flac or .mp3
that promises another format). The output is latency-compensated: its
sample k lines up with input sample k and it has the input's length (plus
--tail), so a Broadcast Wave take's time reference (where a DAW places it),
description and origin carry over to a WAV output unchanged. The processor
runs on silence before the take, so the render sounds like a plug-in that has
been running in a session from its first sample.
Every file is written to a temporary file next to it and renamed into place
only when complete; no two files (INPUT, OUTPUT, --state, --pitch-csv,
--pitch-plot, --write-preset ...) may be one and the same.

Settings, applied in the order given:
  --preset N|NAME        blend factory preset N (or its name, e.g. "Hardtune")
  --amount A             preset amount from 0 to 1 (default 1)
  --state FILE           load a .vqpreset file saved by the plug-in
  -s, --set ID=VALUE     set one parameter in its own unit (dB, %, Hz, ms,
                         cents, semitones; 0/1 for switches; a list entry by
                         index or name, or a name's start or the part before
                         its bracket), e.g. --set retune=0 --set key=A
                         --set scale="Minor (Natural)" (or scale=minor);
                         repeatable. A doubler mode (dblMode) brings its
                         voices, delay, detune, width and octave settings, as
                         the mode list does
  --key NAME             set the key, and the scale when one follows it: A, Bb,
                         F#m (F# minor), "A minor", "D Dorian"
  --key auto             find the key and scale of the take from its detected
                         pitch and render with them; prints the key line
  --key shared           with --out-dir: one key and scale for every INPUT,
                         found from all of them together (takes of one song),
                         printed once before the renders
  --list-params          print the 99 parameters (ID, name, range, default,
                         unit)
  --list-presets         print the factory presets
  -V, --version          print the version

Automation and melody:
  --automate ID=FILE     move a parameter over time: FILE has rows time_s,value
                         (value in the unit --set takes, an optional header
                         line); values in between are interpolated, two rows
                         at one time make a step; repeatable for several IDs
  --notes FILE.mid       a melody to land on: while a note of the standard MIDI
                         file sounds, only its pitch class is allowed
  --notes-track N        use track N (from 1) instead of the first with notes

Processing:
  --block N              block size in samples (default 512)
  --tempo BPM            tempo told to the processor, 20 to 400 (default 120)
  --tail SECONDS         add this much of the effects' tail after the input

Output:
  --bits 16|24|32f       sample format (default 24; 32f is 32-bit float WAV);
                         a 16- or 24-bit output that clips gets a warning
  --write-preset FILE    save the final settings as a .vqpreset file
  --pitch-csv FILE       the meters every 2.5 ms: time_s, detected_cents,
                         output_cents, voiced, gain_reduction_db, each row
                         stamped with the time of the audio it describes
  --pitch-plot FILE.png  detected and corrected pitch over time on a note grid
  --plot-size WxH        size of the plot in pixels (default 1600x600)
  -q, --quiet            no progress bar (it is shown only on a terminal)

Batches:
  --out-dir DIR          render every INPUT into DIR (made if missing) under
                         its own file name; an INPUT that is a folder stands
                         for the WAV and AIFF files directly in it, in name
                         order (those in its subfolders are counted, not read)
  --suffix TEXT          add TEXT to each output name (_tuned writes take.wav
                         as take_tuned.wav; a folder INPUT that is DIR leaves
                         out its *TEXT files: an earlier run's outputs, now
                         replaced)
  -j, --jobs N           renders at a time (default: one per processor core)
  --plots                beside each output, its pitch plot as --pitch-plot
                         draws it: take_tuned.wav -> take_tuned.png

Key detection:
  --detect-key           print the key line for INPUT and render nothing:
                         key: A Minor (Natural) (confidence 0.83); with
                         several INPUTs (or a folder of takes), the one key
                         they share (as --key shared finds it)

Demo:
  --make-demo FILE       write the built-in synthetic sung phrase (A minor,
                         a few notes 20-45 cents off key) as a mono WAV
  --demo-rate HZ         its sample rate (default 48000)

Pitch is in cents on the MIDI note scale: A4 (the A4 reference) is 6900,
middle C 6000.

Exit status: 0 success, 1 file error (unreadable, truncated or not audio;
cannot write; in a batch, any file that failed), 2 usage error.
)USAGE";
}
} // namespace render
