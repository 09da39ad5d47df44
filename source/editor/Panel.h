#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** One module box of the panels view: a title, an optional top row of switches
    and selectors, and a grid of knobs. Every control is bound to one parameter
    by its table row; the panel owns its controls, each control owns its
    attachment. `grLabel` is a child only on the COMPRESSOR panel. */
class Panel : public juce::Component
{
public:
    Panel (juce::AudioProcessorValueTreeState& state, const juce::String& title);

    void addToggle (int paramIndex, const juce::String& label);
    void addCombo (int paramIndex, const juce::String& label);
    void addKnob (int paramIndex, const juce::String& label);

    /** A component shown to the right of the controls when the panel is wide
        enough to leave every knob a cell of `kSideKnobCell` px and the side
        `minWidth` px; hidden otherwise. Not owned; added as a child here. */
    void setSideComponent (juce::Component* side, int minWidth);

    /** Knob cells never get narrower than this while a side component is shown. */
    static constexpr int kSideKnobCell = 64;
    /** Below this width a knob's caption and value no longer fit: the grid then wraps. */
    static constexpr int kMinKnobCellWidth = 48;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getTitle() const noexcept { return title; }
    int getNumTopRowItems() const noexcept { return (int) topRow.size(); }
    juce::Component* getTopRowItem (int i) const { return topRow[(size_t) i].get(); }
    int getNumKnobs() const noexcept { return (int) knobs.size(); }
    juce::Component* getKnob (int i) const { return knobs[(size_t) i].get(); }

    juce::Label grLabel;

private:
    juce::AudioProcessorValueTreeState& state;
    juce::String title;
    std::vector<std::unique_ptr<juce::Component>> topRow;
    std::vector<size_t> comboSlots;
    std::vector<std::unique_ptr<juce::Component>> knobs;
    juce::Component* side = nullptr;
    int sideMinWidth = 0;
};
