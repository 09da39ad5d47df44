/*
 * Builds the whole list once, in a single walk down the parameter table, and keeps it as rows in
 * display order. The constructor also fixes the content height, which depends on the number of
 * rows alone, so the owner can size the list before any layout. `resized` then walks the same rows
 * with one pitch for headers and parameters alike, taking just the width from outside.
 */
#include "MapContent.h"

#include "KnobComp.h"
#include "Palette.h"
#include "processor/ParamTable.h"

MapContent::MapContent (APVTS& state)
{
    juce::String currentGroup;
    for (int r = 0; r < vqp2::kNumParams; ++r)
    {
        const auto& def = vqp2::paramDef (r);
        const juce::String group (def.group);
        // Compared with the row before and no other, so a group's parameters must stand together
        // in the table: groups A, A, B, A would give three headers, A twice.
        if (group != currentGroup)
        {
            auto header = std::make_unique<Row>();
            header->isHeader = 1;
            header->groupName = group;
            header->label = std::make_unique<juce::Label> (juce::String(), group);
            header->label->setFont (juce::Font (15.0f, juce::Font::bold));
            header->label->setColour (juce::Label::textColourId, juce::Colour (ui::kGold));
            addAndMakeVisible (*header->label);
            rows.push_back (std::move (header));
            currentGroup = group;
        }

        auto row = std::make_unique<Row>();
        row->label = std::make_unique<juce::Label> (juce::String(), juce::String (def.name));
        row->label->setColour (juce::Label::textColourId, juce::Colour (ui::kText));
        addAndMakeVisible (*row->label);

        if (def.type == vqp2::kChoice)
        {
            row->combo = std::make_unique<juce::ComboBox>();
            // Ids start at 1 because the framework keeps 0 for "nothing selected".
            int id = 1;
            for (const auto& name : vqp2::choiceNames (r))
                row->combo->addItem (juce::String (name), id++);
            addAndMakeVisible (*row->combo);
            row->comboAttachment = std::make_unique<APVTS::ComboBoxAttachment> (state, def.id, *row->combo);
        }
        else if (def.type == vqp2::kBool)
        {
            row->toggle = std::make_unique<juce::ToggleButton> ("ON");
            addAndMakeVisible (*row->toggle);
            row->buttonAttachment = std::make_unique<APVTS::ButtonAttachment> (state, def.id, *row->toggle);
        }
        else
        {
            row->slider = std::make_unique<juce::Slider>();
            row->slider->setSliderStyle (juce::Slider::LinearBar);
            row->slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 20);
            ui::configureParamSlider (*row->slider, r, ui::decimalsForStep (def.step));
            // The wheel scrolls the list; a value changes only by a drag, a click or typing.
            row->slider->setScrollWheelEnabled (false);
            addAndMakeVisible (*row->slider);
            row->sliderAttachment = std::make_unique<APVTS::SliderAttachment> (state, def.id, *row->slider);
        }
        rows.push_back (std::move (row));
    }
    // The 16 is 8 px above the first row, where `resized` starts, and 8 px below the last: 23 rows
    // give 23 × 28 + 16 = 660.
    contentHeight = (int) rows.size() * kRowPitch + 16;
}

void MapContent::resized()
{
    const int w = getWidth();
    int y = 8;
    for (auto& row : rows)
    {
        if (row->isHeader != 0)
        {
            row->label->setBounds (10, y + 4, w - 20, 22);
        }
        else
        {
            row->label->setBounds (10, y, 230, 24);
            // A parameter row holds exactly one of the three controls; the other pointers are
            // null, hence the tests.
            if (row->slider)
                row->slider->setBounds (250, y, w - 270, 24);
            if (row->toggle)
                row->toggle->setBounds (250, y, 70, 24);
            if (row->combo)
                row->combo->setBounds (250, y, 260, 24);
        }
        y += kRowPitch;
    }
}
