/*
 * Checks that the processor's parameters, preset index and preset amount survive saving and
 * loading, and that unusable input leaves them as they were. Two containers are covered: the
 * binary chunk a host stores and the preset file on disk, both carrying an XML document. Most
 * tests follow one pattern: take a snapshot with capture, load something, then compare with
 * expectSameState. The fixture scatters the parameters away from their defaults first, so a load
 * that merely resets them cannot pass unnoticed.
 */
#include "processor/PresetFiles.h"
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <sys/resource.h>

namespace
{
/** Everything a saved state carries. */
struct StateValues
{
    std::array<float, vqp2::kNumParams> params {};
    int presetIndex = 0;
    float presetAmount = 0.0f;
};

// Reads the raw values, which are in each parameter's own unit rather than normalised, and stores
// them by table row, so params can be indexed with the vqp2 row constants.
StateValues capture (const TavrinSorvelProcessor& p)
{
    StateValues s;
    for (int i = 0; i < vqp2::kNumParams; ++i)
        s.params[static_cast<size_t> (i)] = p.apvts.getRawParameterValue (vqp2::paramDef (i).id)->load();
    s.presetIndex = p.presetIndex.load();
    s.presetAmount = p.presetAmount.load();
    return s;
}

// Compares floats exactly, since saving must lose nothing. Expectations rather than assertions let
// one run report every parameter that differs.
void expectSameState (const StateValues& a, const StateValues& b, const std::string& context)
{
    for (int i = 0; i < vqp2::kNumParams; ++i)
        EXPECT_EQ (a.params[static_cast<size_t> (i)], b.params[static_cast<size_t> (i)])
            << context << ": " << vqp2::paramDef (i).id;
    EXPECT_EQ (a.presetIndex, b.presetIndex) << context;
    EXPECT_EQ (a.presetAmount, b.presetAmount) << context;
}

// Takes v in the parameter's own unit, and row must be a valid table index.
void setParam (TavrinSorvelProcessor& p, int row, float v)
{
    auto* param = p.parameter (row);
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}

/** Moves all 99 parameters to scattered legal values away from their defaults. */
void scatter (TavrinSorvelProcessor& p, int seed)
{
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        // The remainder is 0 to 88, so the fraction lies between 1/91 and 89/91 and stays off both
        // ends. Row 0 gets 12/91 with seed 1 and 23/91 with seed 2.
        const float fraction = static_cast<float> ((i * 37 + seed * 11) % 89 + 1) / 91.0f;
        // Rounds to a whole number of steps above the minimum, because a value off the grid would
        // be snapped by the parameter and no longer be the one chosen here.
        float v = d.min + d.step * std::round (fraction * (d.max - d.min) / d.step);
        // A value that landed on the default moves to the maximum, or to the minimum if the
        // default is the maximum. A 0/1 switch thus ends up opposite its default whatever the
        // seed.
        if (std::abs (v - d.def) < 0.5f * d.step)
            v = d.def == d.max ? d.min : d.max;
        setParam (p, i, v);
    }
    p.presetIndex = 4;
    p.presetAmount = 1.7f; // remembered unclamped
}

// Drops the 4-byte magic, the 4-byte length and the closing zero, 9 bytes in all. The chunk must
// be at least that long, or the unsigned subtraction wraps.
std::string chunkText (const juce::MemoryBlock& chunk)
{
    return std::string (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9);
}

// The length field is passed separately from the text so that a test can make the two disagree.
juce::MemoryBlock makeChunk (const std::string& text, juce::uint32 lengthField, const char* magic = "VC2!")
{
    juce::MemoryBlock block;
    block.append (magic, 4);
    // The length is stored little-endian on every platform.
    const auto le = juce::ByteOrder::swapIfBigEndian (lengthField);
    block.append (&le, 4);
    block.append (text.data(), text.size());
    // The terminating zero follows the text and is not part of the length.
    const char zero = 0;
    block.append (&zero, 1);
    return block;
}

/** A small document that differs from the fixture's state in everything it names. */
const std::string kOtherDocument = R"(<?xml version="1.0" encoding="UTF-8"?> <STATE presetIndex="2" )"
                                   R"(presetAmount="0.75"><PARAM id="inGain" value="-7.0"/>)"
                                   R"(<PARAM id="scale" value="4.0"/></STATE>)";

struct StateFixture : ::testing::Test
{
    // Must come before the processor, which needs JUCE running throughout its life.
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
    juce::TemporaryFile tempDir;

    void SetUp() override
    {
        scatter (processor, 1);
        // TemporaryFile only picks an unused name; the directory has to be created here and
        // removed with its contents in TearDown.
        ASSERT_TRUE (tempDir.getFile().createDirectory());
    }

    void TearDown() override { tempDir.getFile().deleteRecursively(); }

    float value (int row) const { return processor.apvts.getRawParameterValue (vqp2::paramDef (row).id)->load(); }

    // Skips the chunk framing and hands the parsed document straight to the processor. An
    // assertion failing here returns from this helper only, not from the calling test.
    void loadDocument (const std::string& text)
    {
        auto xml = juce::parseXML (juce::String (text));
        ASSERT_NE (xml, nullptr) << text;
        processor.xmlToState (*xml);
    }
};
} // namespace

TEST_F (StateFixture, SaveThenLoadRestoresEverythingExactly)
{
    const auto saved = capture (processor);

    // Each entry carries the state from the fixture's processor to the target by a different
    // route, so one set of checks serves both.
    const std::function<void (TavrinSorvelProcessor&)> containers[] = {
        [this] (TavrinSorvelProcessor& target)
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            target.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        },
        [this] (TavrinSorvelProcessor& target)
        {
            const auto file = tempDir.getFile().getChildFile ("take.vqpreset");
            // The name already has the preset extension, so saving does not change it and the load
            // finds the same file.
            ASSERT_TRUE (presetfiles::savePreset (processor, file));
            ASSERT_TRUE (presetfiles::loadPreset (target, file));
        },
    };

    for (size_t c = 0; c < std::size (containers); ++c)
    {
        TavrinSorvelProcessor fresh;
        scatter (fresh, 2); // every value differs from the saved one, so each must be loaded
        containers[c] (fresh);
        expectSameState (capture (fresh), saved, c == 0 ? "host chunk" : "preset file");
    }
}

TEST_F (StateFixture, HostChunkIsTheFrameworksXmlContainer)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (chunk.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field counts the text alone, without the 8 header bytes and the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const auto text = chunkText (chunk);
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos);
    EXPECT_EQ (text.find (std::string (1, '\0')), std::string::npos);
    // rfind with position 0 can only match at the very start, so this is a starts-with test.
    EXPECT_EQ (text.rfind (R"(<?xml version="1.0" encoding="UTF-8"?> <STATE )", 0), 0u) << text.substr (0, 80);

    auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("presetIndex", -1), 4);
    // The number is parsed as a double and narrowed to float before comparing, because 1.7 as a
    // double is not equal to 1.7f.
    EXPECT_EQ (static_cast<float> (xml->getDoubleAttribute ("presetAmount")), 1.7f);
    EXPECT_EQ (xml->getNumChildElements(), vqp2::kNumParams);
    for (auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        const int row = vqp2::indexOfId (param->getStringAttribute ("id").toStdString());
        // Stops before an unknown id, for which row would be negative, is used to index the table.
        ASSERT_GE (row, 0) << param->getStringAttribute ("id");
        EXPECT_EQ (static_cast<float> (param->getDoubleAttribute ("value")), value (row)) << vqp2::paramDef (row).id;
    }
}

TEST_F (StateFixture, MalformedHostChunksChangeNothing)
{
    juce::MemoryBlock valid;
    processor.getStateInformation (valid);
    const auto validText = chunkText (valid);
    const auto otherLength = static_cast<juce::uint32> (kOtherDocument.size());

    // Each case bends one part of the container. A length past the end is cut to the data present
    // and still loads, while 0xffffffff reads as -1 when signed and is refused. Half the length
    // leaves an unclosed document that does not parse.
    const struct
    {
        const char* name;
        juce::MemoryBlock chunk;
        bool accepted;
    } cases[] = {
        { "well formed", makeChunk (kOtherDocument, otherLength), true },
        { "length beyond the data reads what is there", makeChunk (kOtherDocument, 0x7fffffffu), true },
        { "empty", juce::MemoryBlock(), false },
        { "header only", juce::MemoryBlock (makeChunk (kOtherDocument, otherLength).getData(), 8), false },
        { "other magic", makeChunk (kOtherDocument, otherLength, "VC1!"), false },
        { "zero length", makeChunk (kOtherDocument, 0), false },
        { "negative length", makeChunk (kOtherDocument, 0xffffffffu), false },
        { "text cut short", makeChunk (kOtherDocument, otherLength / 2), false },
        { "not xml", makeChunk ("garbage, not a document", 23), false },
        { "other root",
          makeChunk (R"(<PRESET presetIndex="2"><PARAM id="inGain" value="-7.0"/></PRESET>)", 64), false },
    };

    const auto before = capture (processor);
    for (const auto& c : cases)
    {
        processor.setStateInformation (c.chunk.getData(), static_cast<int> (c.chunk.getSize()));
        const auto after = capture (processor);
        if (c.accepted)
        {
            // The document names two parameters and both preset attributes, so these four values
            // together show that it was really applied.
            EXPECT_EQ (after.params[vqp2::kInGain], -7.0f) << c.name;
            EXPECT_EQ (after.params[vqp2::kScale], 4.0f) << c.name;
            EXPECT_EQ (after.presetIndex, 2) << c.name;
            EXPECT_EQ (after.presetAmount, 0.75f) << c.name;
        }
        else
        {
            expectSameState (after, before, c.name);
        }
        // Put the original state back for the next case.
        processor.setStateInformation (valid.getData(), static_cast<int> (valid.getSize()));
        // Confirms the starting point before the next case, so a failure is pinned to the input
        // that caused it.
        expectSameState (capture (processor), before, std::string ("restoring after ") + c.name);
    }

    // A null pointer must be refused even though the size claims 100 bytes.
    processor.setStateInformation (nullptr, 100);
    expectSameState (capture (processor), before, "null data");
}

TEST_F (StateFixture, DocumentsAreReadByIdWithClampingAndDefaults)
{
    const auto before = capture (processor);
    const auto doc = [] (const std::string& root, const std::string& attributes, const std::string& params)
    { return "<" + root + " " + attributes + ">" + params + "</" + root + ">"; };

    // Root named otherwise: nothing changes, not even the preset attributes.
    for (const char* root : { "PRESET", "STATES", "PARAM" })
    {
        // The near miss "STATES" shows that the whole root name counts, not just its beginning.
        loadDocument (doc (root, R"(presetIndex="3" presetAmount="0.2")", R"(<PARAM id="inGain" value="9.0"/>)"));
        expectSameState (capture (processor), before, root);
    }

    // Lowercase root accepted; missing preset attributes read as 0 and 1.0; PARAMs
    // not named keep their values; unknown ids are ignored; values clamp and snap;
    // a PARAM without a value goes to its default.
    loadDocument (doc ("state",
                       "",
                       R"(<PARAM id="inGain" value="99.0"/>)"
                       R"(<PARAM id="cpRatio" value="-5"/>)"
                       R"(<PARAM id="key" value="40"/>)"
                       R"(<PARAM id="retune" value="21.53"/>)"
                       R"(<PARAM id="dlSync" value="1.0"/>)"
                       R"(<PARAM id="noSuchParam" value="3.0"/>)"
                       R"(<PARAM id="mix"/>)"));

    EXPECT_EQ (processor.presetIndex.load(), 0);
    EXPECT_EQ (processor.presetAmount.load(), 1.0f);
    // Here 99 clamps down to 24, -5 up to 1 and 40 down to 11; 21.53 is in range but snaps to
    // 21.5. mix has no value attribute and returns to its default of 100.
    EXPECT_EQ (value (vqp2::kInGain), 24.0f);
    EXPECT_EQ (value (vqp2::kCpRatio), 1.0f);
    EXPECT_EQ (value (vqp2::kKey), 11.0f);
    EXPECT_NEAR (value (vqp2::kRetune), 21.5f, 1e-4f);
    EXPECT_EQ (value (vqp2::kDlSync), 1.0f);
    EXPECT_EQ (value (vqp2::kMix), 100.0f);

    const auto after = capture (processor);
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        // Passes over the rows the document names; the remaining ones must still hold the
        // scattered values.
        if (i == vqp2::kInGain || i == vqp2::kCpRatio || i == vqp2::kKey || i == vqp2::kRetune
            || i == vqp2::kDlSync || i == vqp2::kMix)
            continue;
        EXPECT_EQ (after.params[static_cast<size_t> (i)], before.params[static_cast<size_t> (i)])
            << vqp2::paramDef (i).id << " not named in the document";
    }

    // The next save is a complete STATE document again.
    auto saved = processor.stateToXml();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "STATE");
    // Counts only children whose id is in the table, so an entry with an unknown id would not
    // upset the total.
    int known = 0;
    for (auto* param : saved->getChildIterator())
        known += vqp2::indexOfId (param->getStringAttribute ("id").toStdString()) >= 0 ? 1 : 0;
    EXPECT_EQ (known, vqp2::kNumParams);
}

TEST_F (StateFixture, NotANumberInADocumentIsIgnored)
{
    const auto before = capture (processor);
    // One bad number must not reject the document: the index beside it still loads, a NaN amount
    // falls back to 1.0 and a NaN parameter keeps its current value. A NaN that got through would
    // fail these checks, as it equals nothing.
    loadDocument (R"(<STATE presetIndex="1" presetAmount="nan">)"
                  R"(<PARAM id="hpFreq" value="nan"/><PARAM id="dlFb" value="inf"/></STATE>)");

    EXPECT_EQ (value (vqp2::kHpFreq), before.params[vqp2::kHpFreq]);
    EXPECT_EQ (value (vqp2::kDlFb), 95.0f); // infinity is merely out of range
    EXPECT_EQ (processor.presetIndex.load(), 1);
    EXPECT_EQ (processor.presetAmount.load(), 1.0f);
}

TEST (PresetFileNames, AnyTypedExtensionBecomesVqpreset)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Only the last extension is replaced, so "my.take.wav" keeps its inner dot. These are path
    // operations alone and no file is written.
    const struct
    {
        const char* typed;
        const char* written;
    } cases[] = { { "vocal.txt", "vocal.vqpreset" },
                  { "vocal", "vocal.vqpreset" },
                  { "vocal.vqpreset", "vocal.vqpreset" },
                  { "my.take.wav", "my.take.vqpreset" } };

    for (const auto& c : cases)
        EXPECT_EQ (presetfiles::withPresetExtension (dir.getChildFile (c.typed)), dir.getChildFile (c.written))
            << c.typed;
}

TEST (PresetFileNames, TheDialogsOpenWhereTheyCanAndProposeTheSelectorsName)
{
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    ASSERT_TRUE (root.getChildFile ("home").createDirectory());
    ASSERT_TRUE (root.getChildFile ("Documents").createDirectory());
    ASSERT_TRUE (root.getChildFile ("takes").createDirectory());
    const auto home = root.getChildFile ("home"), documents = root.getChildFile ("Documents"),
               takes = root.getChildFile ("takes"), gone = root.getChildFile ("gone");

    // The last folder used, while it exists; then the documents; then home
    // (a fresh account has no documents folder).
    EXPECT_EQ (presetfiles::dialogFolder (takes, documents, home), takes);
    EXPECT_EQ (presetfiles::dialogFolder (gone, documents, home), documents);
    // An empty File stands for no folder having been used yet.
    EXPECT_EQ (presetfiles::dialogFolder ({}, documents, home), documents);
    EXPECT_EQ (presetfiles::dialogFolder ({}, gone, home), home);

    // Characters that cannot be in a file name are dropped, so "a/b: c?" becomes "ab c". Names
    // with nothing usable left, such as "" and "..", get the stock name. The ".2" in "take.2"
    // counts as part of the name here, so the extension is added rather than replacing it.
    const struct
    {
        const char* shown;
        const char* proposed;
    } cases[] = { { "2 - Hardtune", "2 - Hardtune.vqpreset" },
                  { "lead vox", "lead vox.vqpreset" },
                  { "a/b: c?", "ab c.vqpreset" },
                  { "", "Tavrin preset.vqpreset" },
                  { "..", "Tavrin preset.vqpreset" },
                  { "take.2", "take.2.vqpreset" } };
    for (const auto& c : cases)
    {
        const auto file = presetfiles::proposedPresetFile (takes, c.shown);
        // Checks the folder as well as the name, since a slash or ".." in the shown text could
        // otherwise lead out of it.
        EXPECT_EQ (file.getParentDirectory(), takes) << c.shown;
        EXPECT_EQ (file.getFileName(), juce::String (c.proposed)) << c.shown;
    }
    root.deleteRecursively();
}

TEST_F (StateFixture, PresetFileIsAnIndentedXmlDocumentUnderTheCorrectedName)
{
    const auto dir = tempDir.getFile();
    ASSERT_TRUE (presetfiles::savePreset (processor, dir.getChildFile ("vocal.txt")));

    EXPECT_FALSE (dir.getChildFile ("vocal.txt").exists());
    const auto file = dir.getChildFile ("vocal.vqpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "temporary file left behind";

    const auto text = file.loadFileAsString();
    // The file starts with the declaration and a blank line and uses CRLF with indentation, unlike
    // the host chunk, which holds the same kind of document on one line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<STATE ")) << text.substring (0, 80);
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"inGain\""));
}

TEST_F (StateFixture, UnreadablePresetFilesChangeNothing)
{
    const auto dir = tempDir.getFile();
    const auto write = [&dir] (const char* name, const char* content)
    {
        auto f = dir.getChildFile (name);
        f.replaceWithText (content);
        return f;
    };

    // Covers a path that does not exist, a directory in place of a file, no content, text that is
    // not XML, a STATE element that is never closed and a well-formed document with the wrong
    // root.
    const juce::File cases[] = {
        dir.getChildFile ("missing.vqpreset"),
        dir,
        write ("empty.vqpreset", ""),
        write ("garbage.vqpreset", "this is not xml"),
        write ("cut.vqpreset", R"(<?xml version="1.0"?><STATE presetIndex="2"><PARAM id="inGain" value="-7.0"/>)"),
        write ("other.vqpreset", R"(<PRESET presetIndex="2"><PARAM id="inGain" value="-7.0"/></PRESET>)"),
    };

    const auto before = capture (processor);
    for (const auto& f : cases)
    {
        // The return value and the state are both checked: a load must report failure and also
        // leave nothing half applied.
        EXPECT_FALSE (presetfiles::loadPreset (processor, f)) << f.getFileName();
        expectSameState (capture (processor), before, f.getFileName().toStdString());
    }
}

TEST_F (StateFixture, FailedSaveLeavesTheExistingPresetIntact)
{
    const auto dir = tempDir.getFile();
    const auto target = dir.getChildFile ("vocal.vqpreset");
    const juce::String previous ("<?xml version=\"1.0\"?>\r\n<STATE presetIndex=\"3\"/>\r\n");
    // Well under 512 bytes, and written before the limit is lowered.
    ASSERT_TRUE (target.replaceWithText (previous));

    // Missing directory: nothing is created anywhere.
    EXPECT_FALSE (presetfiles::savePreset (processor, dir.getChildFile ("nowhere").getChildFile ("vocal.txt")));
    EXPECT_FALSE (dir.getChildFile ("nowhere").exists());

    // A write that stops half way (the file-size limit stands in for a full disk):
    // the short write must be noticed and the old preset kept.
    rlimit original {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &original), 0);
    rlimit small = original;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 512;
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, as it would on a full disk.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const bool saved = presetfiles::savePreset (processor, target);
    // Restored before any check, because the limit applies to the whole process and would also cut
    // off a test log written to a file.
    setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (saved);
    EXPECT_EQ (target.loadFileAsString(), previous);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "temporary file left behind";

    // With room again the same save goes through.
    EXPECT_TRUE (presetfiles::savePreset (processor, target));
    // A complete preset is larger than 512 bytes, which proves that the limit above really did
    // interrupt the earlier save.
    EXPECT_GT (target.getSize(), 512);
}
