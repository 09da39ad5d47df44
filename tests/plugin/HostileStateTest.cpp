// State that a damaged project or a hostile preset file may carry: none of it
// may crash, hang or corrupt the processor, and what is refused changes nothing.
#include "processor/PresetFiles.h"
#include "processor/StateDocument.h"
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct Snapshot
{
    std::array<float, vqp2::kNumParams> params {};
    int presetIndex = 0;
    float presetAmount = 0.0f;

    bool operator== (const Snapshot& o) const
    {
        return std::memcmp (params.data(), o.params.data(), sizeof (params)) == 0 && presetIndex == o.presetIndex
            && std::memcmp (&presetAmount, &o.presetAmount, sizeof (float)) == 0;
    }
};

juce::MemoryBlock chunkOf (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (text.size()));
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

std::string repeated (const std::string& piece, int times)
{
    std::string s;
    s.reserve (piece.size() * static_cast<size_t> (times));
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

struct HostileStateFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
    juce::TemporaryFile tempDir;

    void SetUp() override
    {
        processor.applyPreset (3, 0.8f);
        ASSERT_TRUE (tempDir.getFile().createDirectory());
    }

    void TearDown() override { tempDir.getFile().deleteRecursively(); }

    Snapshot capture() const
    {
        Snapshot s;
        for (int i = 0; i < vqp2::kNumParams; ++i)
            s.params[static_cast<size_t> (i)] = value (i);
        s.presetIndex = processor.presetIndex.load();
        s.presetAmount = processor.presetAmount.load();
        return s;
    }

    float value (int row) const { return processor.apvts.getRawParameterValue (vqp2::paramDef (row).id)->load(); }

    void loadChunk (const std::string& text)
    {
        const auto chunk = chunkOf (text);
        processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    }

    juce::File writeFile (const char* name, const std::string& text) const
    {
        const auto file = tempDir.getFile().getChildFile (name);
        file.replaceWithData (text.data(), text.size());
        return file;
    }
};
} // namespace

TEST_F (HostileStateFixture, HostileDocumentsAreRefusedInBothContainers)
{
    const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const std::string valid = R"(<PARAM id="inGain" value="-7.0"/>)";
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        // JUCE's reader recurses per level: this deep, it would overflow the stack.
        { "nested 100000 deep", "<STATE>" + repeated ("<A>", 100000) + repeated ("</A>", 100000) + "</STATE>" },
        { "unclosed nesting", "<STATE>" + repeated ("<A x='1'>", 50000) },
        // An entity defined by itself would recurse without end; external ones read files.
        { "self-referencing entity",
            R"(<!DOCTYPE STATE [<!ENTITY a "&a;&a;">]><STATE><PARAM id="inGain" value="&a;"/></STATE>)" },
        { "external entity", R"(<!DOCTYPE STATE SYSTEM "/dev/zero"><STATE><PARAM id="inGain" value="&x;"/></STATE>)" },
        // The reader steps past the end of the text on these two.
        { "invalid UTF-8 lead byte at the end", "<STATE>" + valid + "</STATE>\xf7" },
        { "character reference cut short", "<STATE>" + valid + "<PARAM id=\"key\" value=\"&#x" },
        // An unknown entity comes back as its raw text, which the reader parses
        // again when it starts with '<': the reference cut short inside it
        // ran over the end of that text.
        { "unknown entity holding elements", "<STATE>" + valid + R"(text &<PARAM id="key" value="&#xa;"/>)" },
        { "unknown entity", "<STATE>" + valid + R"(<PARAM id="key" value="&nbsp;"/></STATE>)" },
        { "bare ampersand", "<STATE>" + valid + R"(<PARAM id="key" value="1 & 2"/></STATE>)" },
        // Overlong UTF-8 forms decode to ASCII in the reader but not in a byte
        // scan: an entity or a deep nesting could hide behind them.
        { "overlong ampersand", "<STATE>" + valid + "text \xC0\xA6<PARAM id=\"key\" value=\"&#xa;\"/>" },
        { "overlong nesting", "<STATE>" + repeated ("\xC0\xBC" "A>", 100000) + "</STATE>" },
        { "encoded surrogate", "<STATE>" + valid + "<PARAM id=\"key\" value=\"\xED\xA0\x80\"/></STATE>" },
        // And writes invalid UTF-8 for references beyond Unicode.
        { "reference beyond Unicode", "<STATE>" + valid + R"(<PARAM id="key" value="&#4294967295;"/></STATE>)" },
        // The reader loops for ever on a processing instruction followed by text.
        { "processing instruction in an element", "<STATE>" + valid + "<?pi x?>text</STATE>" },
        // The value tree would load the first value and save the second.
        { "repeated attribute", R"(<STATE><PARAM id="inGain" value="-7.0" value="5.0"/></STATE>)" },
        { "oversized", "<STATE>" + valid + "<!--" + std::string (statedoc::kMaxTextBytes, 'x') + "--></STATE>" },
    };

    const auto before = capture();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadChunk (header + c.text);
        EXPECT_TRUE (capture() == before) << "host chunk";

        const auto file = writeFile ("hostile.vqpreset", header + c.text);
        EXPECT_FALSE (presetfiles::loadPreset (processor, file));
        EXPECT_TRUE (capture() == before) << "preset file";
    }

    // The same checks let a large but flat document through.
    std::string unknown;
    for (int i = 0; i < 900; ++i)
        unknown += "<PARAM id=\"future" + std::to_string (i) + "\" value=\"1\"/>";
    // The entities the reader resolves itself still load.
    unknown += R"(<PARAM id="future-note" text="&amp; &lt;&gt;&quot;&APOS;&#65;&#x42; )"
               "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA4\"/>"; // é € and a microphone
    loadChunk (header + "<STATE><!-- from a later version --><![CDATA[ ]]>" + unknown + valid + "</STATE>");
    EXPECT_EQ (value (vqp2::kInGain), -7.0f);
}

TEST_F (HostileStateFixture, NumbersBeyondTheFloatRangeClampAndNaNIsIgnoredInAnyElement)
{
    // The parameter tree matches children by id whatever their element name,
    // so a NaN is kept out of every child, not only of PARAM elements. Doubles
    // too large for a float clamp like any other out-of-range value instead
    // of reaching an undefined conversion.
    const auto before = capture();
    loadChunk (R"(<STATE presetIndex="1" presetAmount="1e300"><OTHER id="inGain" value="nan"/>)"
               R"(<PARAM id="mix" value="-1e300"/><PARAM id="hpFreq" value="1e39"/></STATE>)");

    EXPECT_EQ (value (vqp2::kInGain), before.params[vqp2::kInGain]);
    EXPECT_EQ (value (vqp2::kMix), vqp2::paramDef (vqp2::kMix).min);
    EXPECT_EQ (value (vqp2::kHpFreq), vqp2::paramDef (vqp2::kHpFreq).max);
    EXPECT_EQ (processor.presetIndex.load(), 1);
    EXPECT_EQ (processor.presetAmount.load(), 1.0f) << "an amount that is not a finite float reads as absent";

    loadChunk (R"(<STATE presetAmount="-inf"/>)");
    EXPECT_EQ (processor.presetAmount.load(), 1.0f);

    // The framework's readers overflow an int on these: a ten-digit exponent
    // reads as not a number, the most negative index as itself.
    const auto outGain = value (vqp2::kOutGain);
    loadChunk (R"(<STATE presetIndex="-2147483648"><PARAM id="outGain" value="1e3000000000"/></STATE>)");
    EXPECT_EQ (value (vqp2::kOutGain), outGain);
    EXPECT_EQ (processor.presetIndex.load(), std::numeric_limits<int>::min());
}

TEST_F (HostileStateFixture, UnknownIdsDoNotPileUpFromLoadToLoad)
{
    loadChunk (R"(<STATE><PARAM id="fromElsewhere" value="1"/><PARAM id="inGain" value="-7.0"/></STATE>)");
    auto xml = processor.stateToXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "fromElsewhere"), nullptr) << "a document's own unknown ids stay";

    // A second document that does not name it: the earlier stranger is gone.
    loadChunk (R"(<STATE><PARAM id="outGain" value="-2.0"/></STATE>)");
    xml = processor.stateToXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "fromElsewhere"), nullptr);
    EXPECT_EQ (xml->getNumChildElements(), vqp2::kNumParams);
    EXPECT_EQ (value (vqp2::kInGain), -7.0f);
    EXPECT_EQ (value (vqp2::kOutGain), -2.0f);
}

TEST_F (HostileStateFixture, PresetFilesThatAreNotPlainFilesAreRefusedWithoutBlocking)
{
    const auto dir = tempDir.getFile();
    const auto fifo = dir.getChildFile ("pipe.vqpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto big = dir.getChildFile ("big.vqpreset");
    {
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        out << "<STATE><PARAM id=\"inGain\" value=\"-7.0\"/><!--";
        const std::string filler (64 * 1024, ' ');
        for (size_t written = 0; written <= statedoc::kMaxTextBytes; written += filler.size())
            out.write (filler.data(), filler.size());
        out << "--></STATE>";
    }

    const auto before = capture();
    for (const auto& file : { fifo, big, juce::File ("/dev/zero"), dir })
    {
        SCOPED_TRACE (file.getFullPathName());
        // Run aside, so a loader that blocks fails the test instead of hanging it.
        auto load = std::async (std::launch::async, [&] { return presetfiles::loadPreset (processor, file); });
        if (load.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            ADD_FAILURE() << "loadPreset blocked";
            const int unblock = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0)
                ::close (unblock);
        }
        EXPECT_FALSE (load.get());
        EXPECT_TRUE (capture() == before);
    }
}
