// lv2-turtle-fix BUNDLE_DIR: corrects the Turtle that JUCE 7.0.5 writes into
// an LV2 bundle, in place, so that the bundle validates against the LV2
// standard and hosts read the right values. Running it twice changes
// nothing the second time. What JUCE gets wrong, and what is done about it:
//
//  - dsp.ttl: the plug-in carries doap:maintainer and doap:release, whose
//    domain is doap:Project, but is declared only an lv2:Plugin. It becomes
//    "a lv2:PitchPlugin , doap:Project" (as the LV2 example plug-ins are a
//    Project too): JUCE has no setting for the plug-in's class, and hosts
//    file a plain lv2:Plugin under no category at all, where the VST3 is
//    filed under Pitch Shift.
//  - dsp.ttl: switch and list parameters are marked with lv2:portProperty
//    (toggled, enumeration), whose domain is lv2:Port; parameters are not
//    ports. They say the same the LV2 way instead, by their value type: a
//    switch gets rdfs:range atom:Bool, a list atom:Int, and the scale points
//    keep naming the entries. JUCE's plug-in side reads Bool and Int values
//    in patch:Set as well as Float.
//  - dsp.ttl: the scale points of list parameters carry normalised values
//    (entry 1 of 5 as 0.25) while the parameter's range, default and
//    patch:Set values are entry indices (0 to 4). A host offering the list
//    would select the wrong entry; each point gets its index instead.
//  - dsp.ttl: without a company web site or e-mail JUCE writes the empty
//    IRI <> for both, which resolves to dsp.ttl itself; those lines go.
//  - ui.ttl: ui:noUserResize (a feature) is listed as extension data and
//    opts:interface (extension data) as a feature; each leaves the list it
//    does not belong in. The feature list keeps what JUCE chose from the
//    editor: ui:resize for ours, which the user may resize (ui:noUserResize,
//    which would tell hosts to forbid that, is only for editors that cannot).
//  - manifest.ttl: the processor's one program (which has no name and
//    selects nothing) is listed as a preset with an empty label, which hosts
//    show as a blank entry in their preset menus; a preset without a label
//    goes.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool> (out);
}

void replaceAll (std::string& text, const std::string& from, const std::string& to)
{
    for (size_t pos = text.find (from); pos != std::string::npos; pos = text.find (from, pos + to.size()))
        text.replace (pos, from.size(), to);
}

/** Removes every line that starts with `prefix` (after its tab). */
void removeLines (std::string& text, const std::string& prefix)
{
    for (size_t pos = text.find (prefix); pos != std::string::npos; pos = text.find (prefix, pos))
    {
        const size_t begin = text.rfind ('\n', pos) + 1;
        const size_t end = text.find ('\n', pos);
        text.erase (begin, end == std::string::npos ? std::string::npos : end - begin + 1);
        pos = begin;
    }
}

/** Within each lv2:scalePoint list, numbers the rdf:value entries 0, 1, 2, ... */
void indexScalePoints (std::string& text)
{
    const std::string listStart = "lv2:scalePoint ";
    const std::string valueKey = "rdf:value ";
    for (size_t list = text.find (listStart); list != std::string::npos; list = text.find (listStart, list + 1))
    {
        const size_t listEnd = text.find ("] .", list);
        if (listEnd == std::string::npos)
            return;
        int index = 0;
        size_t end = listEnd;
        for (size_t v = text.find (valueKey, list); v != std::string::npos && v < end; v = text.find (valueKey, v))
        {
            const size_t numberStart = v + valueKey.size();
            const size_t numberEnd = text.find (' ', numberStart);
            const std::string replacement = std::to_string (index++);
            text.replace (numberStart, numberEnd - numberStart, replacement);
            end = end + replacement.size() - (numberEnd - numberStart);
            v = numberStart + replacement.size();
        }
    }
}

/** Gives switch and list parameters their value type instead of port properties. */
void typeDiscreteParameters (std::string& text)
{
    const std::string toggled = "lv2:portProperty lv2:enumeration , lv2:toggled";
    const std::string enumeration = "lv2:portProperty lv2:enumeration";
    const std::string floatRange = "rdfs:range atom:Float ;";
    for (size_t at = text.find (enumeration); at != std::string::npos; at = text.find (enumeration, at))
    {
        const bool isSwitch = text.compare (at, toggled.size(), toggled) == 0;
        const size_t blockStart = text.rfind ("\n\n", at);
        const size_t range = text.find (floatRange, blockStart == std::string::npos ? 0 : blockStart);
        if (range != std::string::npos && range < at)
            text.replace (range, floatRange.size(), isSwitch ? "rdfs:range atom:Bool ;" : "rdfs:range atom:Int ;");
        at = text.find (enumeration, blockStart == std::string::npos ? 0 : blockStart);
        const size_t lineStart = text.rfind ('\n', at) + 1;
        const size_t lineEnd = text.find ('\n', at);
        text.erase (lineStart, lineEnd - lineStart + 1);
        at = lineStart;
    }
}

bool fixDsp (const std::string& path)
{
    std::string text;
    if (! readFile (path, text))
        return false;
    replaceAll (text, "\ta lv2:Plugin ;\n", "\ta lv2:PitchPlugin , doap:Project ;\n");
    typeDiscreteParameters (text);
    removeLines (text, "foaf:homepage <> ;");
    removeLines (text, "foaf:mbox <> ;");
    indexScalePoints (text);
    return writeFile (path, text);
}

bool fixUi (const std::string& path)
{
    std::string text;
    if (! readFile (path, text))
        return false;
    replaceAll (text, "\t\topts:interface ,\n\t\tui:noUserResize ,\n", "\t\topts:interface ,\n");
    for (const char* resizeFeature : { "ui:resize", "ui:noUserResize" })
        replaceAll (text, std::string ("\t\t") + resizeFeature + " ,\n\t\topts:interface ,\n",
                    std::string ("\t\t") + resizeFeature + " ,\n");
    return writeFile (path, text);
}

/** Removes each preset whose label is empty: its block runs from its
    subject line up to the blank line after it. */
bool fixManifest (const std::string& path)
{
    std::string text;
    if (! readFile (path, text))
        return false;
    const std::string presetType = "\ta pset:Preset ;\n";
    const std::string emptyLabel = "\trdfs:label \"\" ;\n";
    for (size_t type = text.find (presetType); type != std::string::npos;)
    {
        const size_t begin = text.rfind ("\n\n", type);
        const size_t end = text.find ("\n\n", type);
        const size_t blockBegin = begin == std::string::npos ? 0 : begin + 1;
        const size_t blockEnd = end == std::string::npos ? text.size() : end + 1;
        const size_t label = text.find (emptyLabel, type);
        if (label != std::string::npos && label < blockEnd)
        {
            text.erase (blockBegin, blockEnd - blockBegin);
            type = text.find (presetType, blockBegin);
        }
        else
        {
            type = text.find (presetType, blockEnd);
        }
    }
    return writeFile (path, text);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: lv2-turtle-fix BUNDLE_DIR\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const bool ok = fixDsp (bundle + "/dsp.ttl") && fixUi (bundle + "/ui.ttl") && fixManifest (bundle + "/manifest.ttl");
    if (! ok)
        std::fprintf (stderr, "lv2-turtle-fix: cannot rewrite the Turtle in %s\n", bundle.c_str());
    return ok ? 0 : 1;
}
