/*
 * Builds a captioned selector from one row of the parameter table, then ties it to the parameter;
 * the caption falls back to the table's name when `text` is empty.
 */
#include "ComboComp.h"

#include "Palette.h"
#include "processor/ParamTable.h"

ComboComp::ComboComp (juce::AudioProcessorValueTreeState& state, int paramIndex, const juce::String& text)
{
    const auto& def = vqp2::paramDef (paramIndex);
    label.setText (text.isNotEmpty() ? text : juce::String (def.name), juce::dontSendNotification);
    label.setFont (juce::Font (11.5f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (ui::kDim));

    int id = 1;
    for (const auto& name : vqp2::choiceNames (paramIndex))
        box.addItem (juce::String (name), id++);

    addAndMakeVisible (label);
    addAndMakeVisible (box);
    // Made after the items are in: the attachment selects the current value's item at once, which
    // an empty box could not show.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, def.id, box);
}

void ComboComp::resized()
{
    const int w = getWidth(), h = getHeight();
    label.setBounds (0, 0, w, juce::jmin (h, 14));
    box.setBounds (0, 14, w, h - 14);
}
