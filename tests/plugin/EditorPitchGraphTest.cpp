#include "EditorTestAccess.h"

#include "editor/PitchGraph.h"
#include "processor/PitchTrace.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace editortest;

namespace
{
std::vector<PitchTrace::Entry> readAll (const PitchTrace& trace, std::uint64_t& cursor)
{
    std::vector<PitchTrace::Entry> out (PitchTrace::kCapacity);
    out.resize ((size_t) trace.read (cursor, out.data(), (int) out.size()));
    return out;
}
} // namespace

TEST (PitchTrace, ReadersSeeEveryEntryInOrderAndKeepTheirOwnPlace)
{
    PitchTrace trace;
    std::uint64_t a = trace.writeCount(), b = trace.writeCount();
    for (int i = 0; i < 10; ++i)
        trace.push (6000.0f + (float) i, 6100.0f + (float) i, i % 2 == 0, 0.01f);

    const auto first = readAll (trace, a);
    ASSERT_EQ (first.size(), 10u);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (first[(size_t) i].detectedCents, 6000.0f + (float) i);
        EXPECT_EQ (first[(size_t) i].outputCents, 6100.0f + (float) i);
        EXPECT_EQ (first[(size_t) i].voiced, i % 2 == 0);
        EXPECT_FLOAT_EQ (first[(size_t) i].seconds, 0.01f);
    }
    EXPECT_TRUE (readAll (trace, a).empty()); // nothing new

    trace.push (7000.0f, 7000.0f, true, 0.01f);
    EXPECT_EQ (readAll (trace, a).size(), 1u);
    EXPECT_EQ (readAll (trace, b).size(), 11u); // the other reader lost nothing
}

TEST (PitchTrace, AReaderFarBehindGetsTheNewestEntries)
{
    PitchTrace trace;
    std::uint64_t cursor = trace.writeCount();
    const int total = 3 * (int) PitchTrace::kCapacity + 5;
    for (int i = 0; i < total; ++i)
        trace.push ((float) i, (float) i, true, 0.001f);

    const auto got = readAll (trace, cursor);
    ASSERT_FALSE (got.empty());
    EXPECT_LE (got.size(), (size_t) PitchTrace::kCapacity);
    EXPECT_EQ (got.back().detectedCents, (float) (total - 1));
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ (got[i].detectedCents, got[i - 1].detectedCents + 1.0f);
    EXPECT_EQ (cursor, trace.writeCount());
}

TEST (PitchTrace, ConcurrentReadsNeverReturnAMixOfTwoBlocks)
{
    // The writer stores i and i + 0.5 in one entry; a torn copy would pair
    // fields of different entries. Small reads keep the reader busy while the
    // writer laps it.
    PitchTrace trace;
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop.load (std::memory_order_relaxed); ++i)
            trace.push ((float) (i % 100000), (float) (i % 100000) + 0.5f, true, 0.001f);
    });

    std::uint64_t cursor = trace.writeCount();
    std::vector<PitchTrace::Entry> out (64);
    long checked = 0, torn = 0;
    const auto until = juce::Time::getMillisecondCounter() + 300;
    while (juce::Time::getMillisecondCounter() < until)
    {
        const int n = trace.read (cursor, out.data(), (int) out.size());
        for (int i = 0; i < n; ++i, ++checked)
            if (out[(size_t) i].outputCents != out[(size_t) i].detectedCents + 0.5f)
                ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_GT (checked, 0);
    EXPECT_EQ (torn, 0);
}

TEST (PitchHistory, ShortBlocksMergeSoTheWindowStaysFull)
{
    // 16-sample blocks at 48 kHz for 5 s: 15000 blocks, more than the history
    // holds one by one; merged into points of at least 4 ms, the whole window fits.
    PitchHistory history;
    const float block = 16.0f / 48000.0f;
    for (int i = 0; i < 15000; ++i)
        history.add ({ 6000.0f, 6000.0f, block, true });
    ASSERT_GT (history.size(), 0);
    const double oldest = history.fromNewest (history.size() - 1).endSeconds;
    EXPECT_LE (history.now() - oldest, PitchHistory::kCapacity * 0.0045);
    EXPECT_GE (history.now() - oldest, PitchGraph::kWindowSeconds);
    EXPECT_NEAR (history.now(), 15000.0 * block, 1e-3);
}

namespace
{
/** An editor on a prepared processor, and a voice to sing into it. */
struct GraphFixture : EditorFixture
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;
    double phase = 0.0;

    void SetUp() override
    {
        processor.prepareToPlay (kRate, kBlock);
        EditorFixture::SetUp();
    }

    /** `seconds` of a sine gliding from `fromHz` to `toHz`, in host-sized blocks. */
    void sing (double seconds, double fromHz, double toHz)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        const int blocks = (int) (seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            const double hz = fromHz + (toHz - fromHz) * b / juce::jmax (1, blocks - 1);
            for (int i = 0; i < kBlock; ++i)
            {
                const auto s = (float) (0.3 * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * hz / kRate;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            processor.processBlock (buffer, midi);
            if (b % 9 == 0) // the editor's timer, about every 50 ms
                ed().refreshMeters();
        }
        ed().refreshMeters();
    }

    /** Pixels inside `area` that differ between two pictures, and outside `allowed`. */
    static void countChanges (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area,
                              juce::Rectangle<int> allowed, int& inside, int& outside)
    {
        inside = outside = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    if (area.contains (x, y))
                        ++inside;
                    else if (! allowed.contains (x, y))
                        ++outside;
                }
    }
};
} // namespace

TEST_F (GraphFixture, ArtworkGraphScrollsWhileAVoicePlaysAndNothingElseChanges)
{
    sing (1.0, 220.0, 247.0);
    ASSERT_TRUE (processor.meterPitchValid.load());
    auto& graph = Parts::artGraph (ed());
    ASSERT_EQ (Parts::visibleGraph (ed()), &graph);
    // Over the display painted in the picture, between the title and the knobs.
    const float scale = 1300.0f / 1380.0f;
    EXPECT_TRUE (graph.getBounds().contains ((juce::Rectangle<float> (480.0f, 245.0f, 420.0f, 70.0f) * scale).toNearestInt()));

    const auto before = render (ed());
    sing (1.0, 247.0, 262.0);
    const auto after = render (ed());

    int inside = 0, outside = 0;
    countChanges (before, after, graph.getBounds(), ed().readoutArea(), inside, outside);
    EXPECT_GT (inside, 300);
    EXPECT_EQ (outside, 0);

    // The corrected curve is drawn in its coral colour somewhere in the plot.
    int curvePixels = 0;
    for (int y = graph.getY(); y < graph.getBottom(); ++y)
        for (int x = graph.getX(); x < graph.getRight(); ++x)
        {
            const auto c = after.getPixelAt (x, y);
            if (c.getRed() > 230 && c.getGreen() > 90 && c.getGreen() < 140 && c.getBlue() < 130)
                ++curvePixels;
        }
    EXPECT_GT (curvePixels, 100);
}

TEST_F (GraphFixture, PanelsGraphFollowsTheVoiceToo)
{
    ed().setView (1);
    auto& graph = Parts::panelGraph (ed());
    ASSERT_EQ (Parts::visibleGraph (ed()), &graph);
    sing (0.6, 330.0, 330.0);
    // E4 sung: the note grid has moved to show it.
    EXPECT_LT (graph.lowestNote(), 64.0f);
    EXPECT_GT (graph.lowestNote() + graph.span(), 64.0f);

    const auto before = render (graph);
    sing (0.5, 330.0, 350.0);
    const auto after = render (graph);
    int changed = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 200);
}
