#include "EditorTestAccess.h"

#include "editor/Palette.h"

#include <stdexcept>

using namespace editortest;

namespace
{
struct MixerFixture : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        ed().setView (2);
    }
    MapContent& content() { return Parts::mixerContent (ed()); }

    /** The row of table row `paramIndex`: parameter rows follow the table with a header before each group. */
    const MapContent::Row& rowOf (int paramIndex)
    {
        int seen = -1;
        for (int i = 0; i < content().getNumRows(); ++i)
            if (content().getRow (i).isHeader == 0 && ++seen == paramIndex)
                return content().getRow (i);
        throw std::out_of_range ("no such row");
    }
};
} // namespace

TEST_F (MixerFixture, OneRowPerParameterWithAHeaderPerGroup)
{
    ASSERT_EQ (content().getNumRows(), 109);
    EXPECT_EQ (content().getContentHeight(), 3068);
    EXPECT_EQ (content().getHeight(), 3068);

    juce::StringArray headers;
    int param = 0;
    for (int i = 0; i < content().getNumRows(); ++i)
    {
        const auto& row = content().getRow (i);
        if (row.isHeader != 0)
        {
            headers.add (row.groupName);
            EXPECT_EQ (row.label->getText(), row.groupName);
            EXPECT_EQ (row.label->findColour (juce::Label::textColourId), juce::Colour (ui::kGold));
            EXPECT_EQ (row.slider, nullptr);
            continue;
        }
        const auto& d = vqp2::paramDef (param++);
        SCOPED_TRACE (d.id);
        EXPECT_EQ (row.label->getText(), d.name);
        EXPECT_EQ (row.slider != nullptr, d.type == vqp2::kFloat);
        EXPECT_EQ (row.toggle != nullptr, d.type == vqp2::kBool);
        EXPECT_EQ (row.combo != nullptr, d.type == vqp2::kChoice);
        if (row.toggle)
        {
            EXPECT_EQ (row.toggle->getButtonText(), "ON");
        }
        if (row.combo)
        {
            EXPECT_EQ (row.combo->getNumItems(), (int) vqp2::choiceNames (param - 1).size());
        }
    }
    EXPECT_EQ (param, 99);
    EXPECT_EQ (headers.joinIntoString (","), "GLOBAL,AUTO-TUNE,NOTE MAP,EQUALIZER,DE-ESSER,COMPRESSOR,SATURATION,"
                                             "DOUBLER,DELAY,REVERB");
}

TEST_F (MixerFixture, RowLayoutInA1100PixelEditor)
{
    EXPECT_EQ (Parts::mixerViewport (ed()).getViewedComponent(), &content());
    EXPECT_EQ (content().getWidth(), 1070);

    EXPECT_EQ (content().getRow (0).label->getBounds(), juce::Rectangle<int> (10, 12, 1050, 22)); // GLOBAL at y = 8
    const auto& inGain = rowOf (vqp2::kInGain);
    EXPECT_EQ (inGain.label->getBounds(), juce::Rectangle<int> (10, 36, 230, 24));
    EXPECT_EQ (inGain.slider->getBounds(), juce::Rectangle<int> (250, 36, 800, 24));
    EXPECT_EQ (rowOf (vqp2::kLimOn).toggle->getBounds(), juce::Rectangle<int> (250, 8 + 4 * 28, 70, 24));
    // key: GLOBAL header + 5 rows, AUTO-TUNE header, tuneOn, then key is the 9th row.
    EXPECT_EQ (rowOf (vqp2::kKey).combo->getBounds(), juce::Rectangle<int> (250, 8 + 8 * 28, 260, 24));

    ed().setSize (900, 640);
    EXPECT_EQ (content().getWidth(), 870);
    EXPECT_EQ (inGain.slider->getWidth(), 600);
}

TEST_F (MixerFixture, ValueTextFollowsTheStep)
{
    EXPECT_EQ (rowOf (vqp2::kRefA).slider->getTextFromValue (440.0), "440.0 Hz");
    EXPECT_EQ (rowOf (vqp2::kB1q).slider->getTextFromValue (1.2), "1.20 ");
    EXPECT_EQ (rowOf (vqp2::kNCt0).slider->getTextFromValue (-7.0), "-7 c");
    EXPECT_EQ (rowOf (vqp2::kInGain).slider->getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (rowOf (vqp2::kNOn0).label->getText(), "Note C");
    EXPECT_EQ (rowOf (vqp2::kNOn11).label->getText(), "Note B");
}

TEST_F (MixerFixture, ControlsFollowParametersChangedElsewhere)
{
    setValue (vqp2::kNCt3, 25.0f);
    EXPECT_NEAR (rowOf (vqp2::kNCt3).slider->getValue(), 25.0, 1e-4);
    rowOf (vqp2::kRvHigh).slider->setValue (5000.0, juce::sendNotificationSync);
    EXPECT_NEAR (value (vqp2::kRvHigh), 5000.0f, 0.5f);

    setValue (vqp2::kNOn4, 0.0f);
    EXPECT_FALSE (rowOf (vqp2::kNOn4).toggle->getToggleState());

    setValue (vqp2::kDlDiv, 7.0f);
    EXPECT_EQ (rowOf (vqp2::kDlDiv).combo->getText(), "1/16 triplet");

    // A preset moves the list too.
    Parts::presetBox (ed()).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_NEAR (rowOf (vqp2::kRetune).slider->getValue(), value (vqp2::kRetune), 1e-4);
}
