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
};
