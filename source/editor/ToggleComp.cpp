/*
 * Builds a labelled toggle tied to the parameter at a table row.
 */
#include "ToggleComp.h"

#include "processor/ParamTable.h"

ToggleComp::ToggleComp (juce::AudioProcessorValueTreeState& state, int paramIndex, const juce::String& label)
{
    const auto& def = vqp2::paramDef (paramIndex);
    // An empty label falls back to the name in the parameter table.
    button.setButtonText (label.isNotEmpty() ? label : juce::String (def.name));
    addAndMakeVisible (button);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, def.id, button);
}

void ToggleComp::resized()
{
    button.setBounds (getLocalBounds());
}
