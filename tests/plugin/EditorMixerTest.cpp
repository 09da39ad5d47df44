/*
 * Checks the editor's parameter list, where each parameter has one row under its group's header,
 * using an editor switched to view 2. Tests look a row up by parameter index, then compare its
 * bounds, text or control state with the parameter table and the current values. Values are driven
 * from both ends: a parameter is set and its control read, or a control is moved and the parameter
 * read. Rows come in table order, so reordering or adding parameters shifts the pixel positions
 * expected here.
 */
#include "EditorTestAccess.h"

#include "editor/Palette.h"
#include "editor/TavrinLookAndFeel.h"

#include <cmath>
#include <vector>

#include <stdexcept>

using namespace editortest;

namespace
{
struct MixerFixture : EditorFixture
{
    void SetUp() override
    {
        // The base set-up goes first because setView needs the editor it provides.
        EditorFixture::SetUp();
        ed().setView (2);
    }
    MapContent& content() { return Parts::mixerContent (ed()); }

    /** The row of table row `paramIndex`: parameter rows follow the table with a header before each group. */
    const MapContent::Row& rowOf (int paramIndex)
    {
        // Starts at -1 because `seen` is raised before the comparison, and only on non-header
        // rows. For index 0, row 0 is the GLOBAL header and is skipped, then row 1 raises `seen`
        // to 0 and matches.
        int seen = -1;
        for (int i = 0; i < content().getNumRows(); ++i)
            if (content().getRow (i).isHeader == 0 && ++seen == paramIndex)
                return content().getRow (i);
        // Throwing ends the test with a clear message, since a reference return has no way to say
        // "not found".
        throw std::out_of_range ("no such row");
    }
};
} // namespace

TEST_F (MixerFixture, OneRowPerParameterWithAHeaderPerGroup)
{
    // 99 parameters plus 10 group headers.
    ASSERT_EQ (content().getNumRows(), 109);
    // Rows are 28 px apart with 8 px above and below: 8 + 109 * 28 + 8 = 3068.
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
        // `param` advances on parameter rows only, so it stays in step with the table while `i`
        // also counts headers. After this line the current row's index is `param - 1`.
        const auto& d = vqp2::paramDef (param++);
        SCOPED_TRACE (d.id);
        EXPECT_EQ (row.label->getText(), d.name);
        // Together these three checks demand exactly the control that fits the type, with the
        // other two pointers left null.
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
    // The content is 30 px narrower than the editor: 1100 gives 1070, and 900 gives 870 below.
    EXPECT_EQ (content().getWidth(), 1070);

    EXPECT_EQ (content().getRow (0).label->getBounds(), juce::Rectangle<int> (10, 12, 1050, 22)); // GLOBAL at y = 8
    const auto& inGain = rowOf (vqp2::kInGain);
    EXPECT_EQ (inGain.label->getBounds(), juce::Rectangle<int> (10, 36, 230, 24));
    // Only the control column stretches: 1070 - 250 - 20 = 800, and 870 - 270 = 600 after the
    // resize.
    EXPECT_EQ (inGain.slider->getBounds(), juce::Rectangle<int> (250, 36, 800, 24));
    EXPECT_EQ (rowOf (vqp2::kLimOn).toggle->getBounds(), juce::Rectangle<int> (250, 8 + 4 * 28, 70, 24));
    // key: GLOBAL header + 5 rows, AUTO-TUNE header, tuneOn, then key is the 9th row.
    EXPECT_EQ (rowOf (vqp2::kKey).combo->getBounds(), juce::Rectangle<int> (250, 8 + 8 * 28, 260, 24));

    ed().setSize (900, 640);
    EXPECT_EQ (content().getWidth(), 870);
    // `inGain` was taken before the resize, so this also relies on the rows being laid out again
    // in place, not rebuilt.
    EXPECT_EQ (inGain.slider->getWidth(), 600);
}

TEST_F (MixerFixture, ValueTextFollowsTheStep)
{
    EXPECT_EQ (rowOf (vqp2::kRefA).slider->getTextFromValue (440.0), "440.0 Hz");
    // The text is number, space, unit, so a parameter without a unit ends in a space.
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
    // The synchronous notification lets the parameter change before the next line reads it.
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

TEST_F (MixerFixture, WheelOverAnyRowScrollsTheListAndChangesNoParameter)
{
    ed().setVisible (true); // hit tests find only visible components
    auto& viewport = Parts::mixerViewport (ed());
    // Each spot is a place where a wheel turn could land on a control and be taken as an edit.
    struct Spot
    {
        int param;
        const char* what;
        float xFraction; // across the row's control, or -1 for the row's label
    };
    const Spot spots[] = {
        { vqp2::kRetune, "bar, middle (value text)", 0.5f },
        { vqp2::kRetune, "bar, left end (fill)", 0.02f },
        { vqp2::kHumanize, "bar at its minimum", 0.98f },
        { vqp2::kCpOn, "switch", 0.5f },
        { vqp2::kScale, "selector", 0.5f },
        { vqp2::kRetune, "row label", -1.0f },
    };

    for (const auto& spot : spots)
    {
        SCOPED_TRACE (spot.what);
        const auto& row = rowOf (spot.param);
        juce::Component* control = row.slider ? static_cast<juce::Component*> (row.slider.get())
                                   : row.toggle ? static_cast<juce::Component*> (row.toggle.get())
                                                : static_cast<juce::Component*> (row.combo.get());
        juce::Component& over = spot.xFraction < 0.0f ? static_cast<juce::Component&> (*row.label) : *control;
        const float fraction = spot.xFraction < 0.0f ? 0.5f : spot.xFraction;

        // Bring the row into view, a few rows below the top.
        viewport.setViewPosition (0, juce::jmax (0, control->getY() - 120));
        // Read back rather than computed, because the viewport limits the position to what the
        // content allows.
        const int startY = viewport.getViewPositionY();

        std::vector<float> before;
        for (int i = 0; i < vqp2::kNumParams; ++i)
            before.push_back (value (i));

        // What the window does: the wheel goes to the deepest component under the pointer.
        const auto local = juce::Point<float> (fraction * (float) over.getWidth(), 0.5f * (float) over.getHeight());
        const auto inEditor = ed().getLocalPoint (&over, local);
        auto* target = ed().getComponentAt (inEditor.roundToInt());
        ASSERT_NE (target, nullptr);
        // The hit may be a child of the control, such as a slider's value box, but must not be a
        // neighbour or an overlay.
        ASSERT_TRUE (target == &over || over.isParentOf (target)) << target->getName();

        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -0.25f; // scrolling down
        for (int notch = 0; notch < 5; ++notch)
        {
            // The pointer stays still in the editor while the list moves beneath it, so its
            // position within the target has to be worked out again for each notch.
            const auto at = target->getLocalPoint (&ed(), inEditor);
            // JUCE's Slider ignores a wheel event with the same time as its last one. Spacing the
            // notches 40 ms apart makes each count as a new turn.
            const auto time = juce::Time (juce::Time::currentTimeMillis() + notch * 40);
            const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f,
                                      0.0f, 0.0f, 0.0f, 0.0f, target, target, time, at, time, 0, false);
            target->mouseWheelMove (e, wheel);
            // A bar's value box swallows the wheel itself, but its slider listens
            // to it, and the framework hands the same event to that listener.
            if (row.slider != nullptr && target->getParentComponent() == row.slider.get())
                row.slider->mouseWheelMove (e, wheel);
        }

        EXPECT_GT (viewport.getViewPositionY(), startY);
        // Compared exactly and over the whole table, so a nudge to an unrelated parameter is
        // caught too.
        for (int i = 0; i < vqp2::kNumParams; ++i)
            EXPECT_EQ (value (i), before[(size_t) i]) << vqp2::paramDef (i).id;
    }
}

TEST_F (MixerFixture, BarsShowATrackAndTheirValueBesideIt)
{
    // "Humanize" at 0 %: the bar must still show a control.
    setValue (vqp2::kHumanize, 0.0f);
    auto& bar = *rowOf (vqp2::kHumanize).slider;
    const auto image = render (bar);
    const int barWidth = bar.getWidth() - 96; // the value box takes the right 90 px and a 6 px gap
    int trackPixels = 0;
    // Scans one line of pixels 4 px below the top. An 800 px slider gives a 704 px bar, so more
    // than 633 pixels must differ from black.
    for (int x = 0; x < barWidth; ++x)
        if (image.getPixelAt (x, 4) != juce::Colours::black)
            ++trackPixels;
    EXPECT_GT (trackPixels, barWidth * 9 / 10);

    // The value text sits in its own box to the right, never on the fill,
    // on the editor's dark background.
    auto* valueBox = dynamic_cast<juce::Label*> (bar.getChildComponent (0));
    ASSERT_NE (valueBox, nullptr);
    EXPECT_EQ (valueBox->getBounds(), juce::Rectangle<int> (bar.getWidth() - 90, 0, 90, bar.getHeight()));
    setValue (vqp2::kHumanize, 100.0f);
    // Rendered again because `image` is a picture of the 0 % state.
    const auto full = render (bar);
    EXPECT_NE (full.getPixelAt (barWidth - 3, 4), juce::Colours::black); // filled to the bar's end
    EXPECT_EQ (full.getPixelAt (bar.getWidth() - 3, 4), juce::Colours::black); // but not under the text

    const auto luminance = [] (juce::Colour c) {
        // The WCAG relative luminance: each channel is made linear before weighting. The ratio
        // below must reach 7, the enhanced contrast level, and the text has to be the lighter of
        // the two, as a darker text would give less than 1.
        const auto lin = [] (float v) { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin (c.getFloatRed()) + 0.7152f * lin (c.getFloatGreen()) + 0.0722f * lin (c.getFloatBlue());
    };
    const float text = luminance (valueBox->findColour (juce::Label::textColourId));
    const float bg = luminance (juce::Colour (ui::kBg));
    EXPECT_GE ((text + 0.05f) / (bg + 0.05f), 7.0f);
}

TEST_F (MixerFixture, SwitchesReadTheirState)
{
    auto& toggle = *rowOf (vqp2::kCpOn).toggle;
    setValue (vqp2::kCpOn, 1.0f);
    // The state comes from switchText. The button text reads "ON" in both states, so it can't be
    // used to tell them apart.
    EXPECT_EQ (ui::switchText (toggle), "ON");
    setValue (vqp2::kCpOn, 0.0f);
    EXPECT_EQ (ui::switchText (toggle), "OFF");
    EXPECT_EQ (toggle.getButtonText(), "ON"); // the switch keeps its name
}
