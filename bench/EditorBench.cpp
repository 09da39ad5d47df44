// Paint cost of the editor: one full paint of each view at its default size,
// and one timer repaint of the tuner/readout area, rendered into an image the
// way the window's backing store is.
#include "editor/TavrinSorvelEditor.h"
#include "processor/TavrinSorvelProcessor.h"

#include <benchmark/benchmark.h>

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
        editor->refreshMeters();
    }
};

void paintInto (juce::Component& c, juce::Image& image, juce::Rectangle<int> area)
{
    juce::Graphics g (image);
    g.reduceClipRegion (area);
    c.paintEntireComponent (g, true);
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
    const auto area = editor.readoutArea();
    for (auto _ : state)
    {
        editor.refreshMeters();
        paintInto (editor, image, area);
    }
    state.SetLabel ("area " + area.toString().toStdString());
}
} // namespace

// 0 = artwork view (1300 x 708), 1 = panels (1100 x 780), 2 = mixer (1100 x 780).
BENCHMARK (BM_EditorFullPaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorTimerRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
