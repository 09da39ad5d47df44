/*
 * Opens the editor's private state to the tests and supplies the set-up and input they share.
 * Parts is nested in TavrinSorvelEditor, so its static functions may read private members; nearly
 * all hand back references or pointers to the live objects, so a test acts on the real editor and
 * not on a copy. EditorFixture owns a processor and an editor attached to it, and converts between
 * parameter units and the normalised values a host sends. The free functions cover output and
 * input: render a component to an image, read one pixel, and build a mouse event to pass straight
 * to a handler.
 */
#pragma once

#include "editor/TavrinSorvelEditor.h"
#include "processor/Presets.h"
#include "processor/TavrinSorvelProcessor.h"

#include <gtest/gtest.h>

/** The editor's private components, reached by the editor tests only. */
struct TavrinSorvelEditor::Parts
{
    // The index is cast to size_t without a range check, so a negative one turns into a huge
    // subscript. Stay within 0 to numArtKnobs() - 1.
    static ArtKnob& artKnob (TavrinSorvelEditor& e, int i) { return *e.artwork.artKnobs[(size_t) i]; }
    static int numArtKnobs (TavrinSorvelEditor& e) { return (int) e.artwork.artKnobs.size(); }
    static ArtworkView& artwork (TavrinSorvelEditor& e) { return e.artwork; }
    static juce::Slider& mixSlider (TavrinSorvelEditor& e) { return e.artwork.mixSlider; }
    static juce::ComboBox& keyBox (TavrinSorvelEditor& e) { return e.artwork.keyBox; }
    static juce::ComboBox& scaleBox (TavrinSorvelEditor& e) { return e.artwork.scaleBox; }
    static juce::ToggleButton& tuneButton (TavrinSorvelEditor& e) { return e.artwork.tuneButton; }
    static ModeList& modeList (TavrinSorvelEditor& e) { return e.artwork.modeList; }
    static juce::Component& panelHolder (TavrinSorvelEditor& e) { return e.panelsView; }
    // Same precondition as artKnob: i must lie in 0 to numPanels() - 1.
    static Panel& panel (TavrinSorvelEditor& e, int i) { return *e.panelsView.panels[(size_t) i]; }
    static int numPanels (TavrinSorvelEditor& e) { return (int) e.panelsView.panels.size(); }
    static Panel* compPanel (TavrinSorvelEditor& e) { return e.panelsView.compPanel; }
    static juce::Viewport& mixerViewport (TavrinSorvelEditor& e) { return e.mixerView; }
    static MapContent& mixerContent (TavrinSorvelEditor& e) { return e.mixerView.content(); }
    static juce::ComboBox& presetBox (TavrinSorvelEditor& e) { return e.presetBox; }
    static juce::Slider& amountSlider (TavrinSorvelEditor& e) { return e.amountSlider; }
    static juce::TextButton& panelsButton (TavrinSorvelEditor& e) { return e.panelsButton; }
    static juce::TextButton& mixerButton (TavrinSorvelEditor& e) { return e.mixerButton; }
    static juce::TextButton& saveButton (TavrinSorvelEditor& e) { return e.saveButton; }
    static juce::TextButton& loadButton (TavrinSorvelEditor& e) { return e.loadButton; }
    static juce::TextButton& undoButton (TavrinSorvelEditor& e) { return e.undoButton; }
    static juce::TextButton& redoButton (TavrinSorvelEditor& e) { return e.redoButton; }
    static const juce::Image& background (TavrinSorvelEditor& e) { return e.artwork.background; }
    static void dropBackground (TavrinSorvelEditor& e)
    {
        // The default-constructed image is a null one. The halves are cleared with it so that
        // nothing drawn afterwards can still come from them.
        e.artwork.background = juce::Image();
        e.artwork.backgroundHalves.clear();
    }
    static float artScale (TavrinSorvelEditor& e) { return e.artScale; }
    static float cents (TavrinSorvelEditor& e) { return e.cents; }
    static const juce::String& detectedNote (TavrinSorvelEditor& e) { return e.detectedNote; }
    static const juce::String& targetNote (TavrinSorvelEditor& e) { return e.targetNote; }
    // Asks the editor which graph is showing and returns a pointer, which a test can compare with
    // the addresses of artGraph and panelGraph.
    static PitchGraph* visibleGraph (TavrinSorvelEditor& e) { return e.visibleGraph(); }
    static PitchGraph& artGraph (TavrinSorvelEditor& e) { return e.artwork.graph; }
    static PitchGraph& panelGraph (TavrinSorvelEditor& e) { return e.panelsView.graph; }
    static const PitchHistory& pitchHistory (TavrinSorvelEditor& e) { return e.pitchHistory; }
    static juce::TextButton& presetArrow (TavrinSorvelEditor& e) { return e.presetArrow; }
    // Takes the file directly, so a test can load a preset without going through a file dialog.
    static bool loadPresetFrom (TavrinSorvelEditor& e, const juce::File& f) { return e.loadPresetFrom (f); }
    static ArtLookAndFeel& artLnf (TavrinSorvelEditor& e) { return e.artLnf; }
    static TavrinLookAndFeel& lnf (TavrinSorvelEditor& e) { return e.lnf; }
};

namespace editortest
{
using Parts = TavrinSorvelEditor::Parts;

/** A processor and an editor on it, with the framework's GUI set up. */
struct EditorFixture : ::testing::Test
{
    // Declared first because members are built in order and destroyed in reverse: the GUI must
    // exist before the processor and outlive both it and the editor.
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
    std::unique_ptr<TavrinSorvelEditor> editor;

    void SetUp() override { editor = std::make_unique<TavrinSorvelEditor> (processor); }
    // The editor holds on to the processor it was built with, so it has to go first.
    void TearDown() override { editor.reset(); }

    TavrinSorvelEditor& ed() { return *editor; }

    // Dereferences the lookup unchecked, so index must be a valid row of the parameter table.
    juce::RangedAudioParameter& param (int index) { return *processor.parameter (index); }
    float value (int index) { return processor.apvts.getRawParameterValue (vqp2::paramDef (index).id)->load(); }
    // The host-facing setter expects 0 to 1, so v, given in the parameter's own unit, is
    // normalised first. That conversion snaps to the legal range, so value() may read back a
    // rounded or clamped number.
    void setValue (int index, float v) { param (index).setValueNotifyingHost (param (index).convertTo0to1 (v)); }
};

/** Renders a component alone into an ARGB image (black behind it). */
inline juce::Image render (juce::Component& c)
{
    // A component that has not been sized yet still yields a valid 1 x 1 image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    {
        // The inner scope ends the graphics context before the image is returned, so all drawing
        // has reached the pixels by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        c.paintEntireComponent (g, false);
    }
    return image;
}

// Packs the pixel as 0xAARRGGBB, so opaque red reads 0xFFFF0000. A position outside the image
// reads as 0, transparent black.
inline juce::uint32 argb (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** A left-button mouse event at a local position of `c`, for calling its handlers directly. */
inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y, int clicks = 1)
{
    // One time and one position serve as both the event and its mouse-down, so the handler sees a
    // press that has not moved. Pass clicks = 2 for a double click.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, { x, y }, now, clicks, false);
}
} // namespace editortest
