// Paint cost of the editor: one full paint of each view at its default size,
// and one timer tick (the readout area plus the live pitch graph, which scrolls
// while a voice plays), rendered into an image the way the window's backing
// store is; and the state snapshot the Standalone takes every second.
#include "editor/TavrinSorvelEditor.h"
#include "processor/TavrinSorvelProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
struct EditorRig
{
    juce::ScopedJuceInitialiser_GUI init;
    TavrinSorvelProcessor processor;
    std::unique_ptr<TavrinSorvelEditor> editor;

    explicit EditorRig (int view)
    {
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<TavrinSorvelEditor> (processor);
        editor->setView (view);
        // A sung note a little sharp, so the tuner draws lit segments.
        processor.meterDetectedCents = 6912.0f;
        processor.meterOutputCents = 6900.0f;
        processor.meterPitchValid = true;
        // Four seconds of a voice wandering over a few notes fill the graph.
        for (int tick = 0; tick < 80; ++tick)
        {
            sing (9);
            editor->refreshMeters();
        }
    }

    /** `blocks` blocks of 256 samples at 48 kHz as the audio thread publishes them. */
    void sing (int blocks)
    {
        for (int b = 0; b < blocks; ++b, ++block)
        {
            const float cents = 6900.0f + 200.0f * (float) ((block / 40) % 4) + 30.0f * std::sin (0.3f * (float) block);
            processor.pitchTrace.push (cents, 100.0f * std::round (cents / 100.0f), block % 160 < 150, 256.0f / 48000.0f);
        }
    }

    int block = 0;
};

void paintInto (juce::Component& c, juce::Image& image, const juce::RectangleList<int>& area)
{
    juce::Graphics g (image);
    g.reduceClipRegion (area);
    c.paintEntireComponent (g, true);
}

/** What one timer tick repaints: the readout and, when one is shown, the graph. */
juce::RectangleList<int> timerArea (TavrinSorvelEditor& editor)
{
    juce::RectangleList<int> area (editor.readoutArea());
    if (auto* graph = editor.visibleGraph())
        area.add (editor.getLocalArea (graph, graph->getLocalBounds()));
    return area;
}

void BM_EditorFullPaint (benchmark::State& state)
{
    EditorRig rig (static_cast<int> (state.range (0)));
    auto& editor = *rig.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    paintInto (editor, image, editor.getLocalBounds()); // first paint builds caches, as the window's first frame does
    for (auto _ : state)
        paintInto (editor, image, editor.getLocalBounds());
    state.SetLabel (juce::String (editor.getWidth()).toStdString() + "x" + juce::String (editor.getHeight()).toStdString());
}

void BM_EditorTimerRepaint (benchmark::State& state)
{
    EditorRig rig (static_cast<int> (state.range (0)));
    auto& editor = *rig.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    paintInto (editor, image, editor.getLocalBounds());
    const auto area = timerArea (editor);
    for (auto _ : state)
    {
        rig.sing (9); // 50 ms of audio
        editor.refreshMeters();
        paintInto (editor, image, area);
    }
    state.SetLabel ("area " + area.getBounds().toString().toStdString() + ", "
                    + std::to_string (area.getNumRectangles()) + " rectangles");
}
} // namespace

// 0 = artwork view (1300 x 708), 1 = panels (1100 x 780), 2 = mixer (1100 x 780).
/** One snapshot of the processor's state, as the Standalone takes every
    second to see whether its saved settings are out of date. */
void BM_StateSnapshot (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI init;
    TavrinSorvelProcessor processor;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

BENCHMARK (BM_StateSnapshot)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorFullPaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorTimerRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
