#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** The mixer list: one row per parameter in table order, with a header row
    above each group. Float rows get a bar slider, bools an "ON" switch, choices
    a selector, each bound to its parameter. The list paints nothing itself;
    its height is `contentHeight` = rows × 28 + 16. */
class MapContent : public juce::Component
{
public:
    using APVTS = juce::AudioProcessorValueTreeState;

    /** One line of the list. Members are declared so that the attachments die
        before their controls and the controls before the label. */
    struct Row
    {
        int isHeader = 0;
        juce::String groupName;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::ToggleButton> toggle;
        std::unique_ptr<juce::ComboBox> combo;
        std::unique_ptr<APVTS::SliderAttachment> sliderAttachment;
        std::unique_ptr<APVTS::ButtonAttachment> buttonAttachment;
        std::unique_ptr<APVTS::ComboBoxAttachment> comboAttachment;
    };

    explicit MapContent (APVTS& state);

    void resized() override;

    int getContentHeight() const noexcept { return contentHeight; }
    int getNumRows() const noexcept { return (int) rows.size(); }
    const Row& getRow (int i) const { return *rows[(size_t) i]; }

    static constexpr int kRowPitch = 28;

private:
    std::vector<std::unique_ptr<Row>> rows;
    int contentHeight = 0;
};
