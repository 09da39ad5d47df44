/*
 * Checks the artwork view of the editor by its component bounds, its parameter bindings and the
 * pixels it paints. The layout tests take rectangles in design units, 1380 wide, scale them by the
 * editor's width and expect each product truncated. The binding tests push a value from the
 * parameter to the control and back again. The painting tests set a size and a state, take a
 * snapshot and probe single pixels or small boxes; where a parameter decides which stages are lit,
 * refreshMeters has to run before the mask or the snapshot is read.
 */
#include "EditorTestAccess.h"

#include "editor/Palette.h"

using namespace editortest;

namespace
{
/** Design units to pixels: each product truncated toward zero. */
int truncated (float designUnits, float factor)
{
    // The cast drops the fraction instead of rounding: 245 x 0.5 = 122.5 gives 122.
    return (int) (designUnits * factor);
}
} // namespace

TEST_F (EditorFixture, ArtworkLayoutAtTheDefaultSize)
{
    // The editor opens 1300 pixels wide against a design width of 1380, a factor of 0.942029.
    EXPECT_NEAR (Parts::artScale (ed()), 1300.0f / 1380.0f, 1e-6f);
    // Knob 0 has its centre at (288, 291) and a diameter of 112, so its corner is (232, 235).
    // Scaled, that is (218.55, 221.38) with a side of 105.5, and truncation gives the numbers
    // here.
    EXPECT_EQ (Parts::artKnob (ed(), 0).slider.getBounds(), juce::Rectangle<int> (218, 221, 105, 105));
    // The tune switch: (157, 157, 101, 28) x 0.942029, each truncated.
    EXPECT_EQ (Parts::tuneButton (ed()).getBounds(), juce::Rectangle<int> (147, 147, 95, 26));
    // From the design rectangle (1068, 245, 124, 85): 230.8 becomes 230 and 116.8 becomes 116,
    // where rounding would give 231 and 117.
    EXPECT_EQ (Parts::modeList (ed()).getBounds(), juce::Rectangle<int> (1006, 230, 116, 80));
}

TEST_F (EditorFixture, ArtworkScalesWithTheWidth)
{
    const struct
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> design;
    } parts[] = {
        { "mix", &Parts::mixSlider (ed()), { 1090, 361, 44, 224 } },
        { "preset", &Parts::presetBox (ed()), { 168, 74, 252, 31 } },
        { "amount", &Parts::amountSlider (ed()), { 160, 120, 194, 32 } },
        { "tune", &Parts::tuneButton (ed()), { 157, 157, 101, 28 } },
        { "key", &Parts::keyBox (ed()), { 272, 157, 40, 26 } },
        { "scale", &Parts::scaleBox (ed()), { 314, 157, 108, 26 } },
        { "panels", &Parts::panelsButton (ed()), { 935, 148, 148, 31 } },
        { "mixer", &Parts::mixerButton (ed()), { 1093, 148, 140, 30 } },
        { "modes", &Parts::modeList (ed()), { 1068, 245, 124, 85 } },
    };
    // Factors 1, 0.5 and 2 are exact in binary floating point, so the expected products carry no
    // rounding error that could tip a truncation.
    const struct
    {
        int width, height;
        float factor;
    } sizes[] = { { 1380, 752, 1.0f }, { 690, 376, 0.5f }, { 2760, 1504, 2.0f } };

    // Each row is centre x, centre y and diameter, in the index order of artKnob.
    const float centres[][3] = { { 288, 291, 112 }, { 400, 402, 125 }, { 695, 401, 125 },
                                 { 391, 546, 129 }, { 629, 548, 133 }, { 856, 548, 133 } };
    for (const auto& size : sizes)
    {
        ed().setSize (size.width, size.height);
        EXPECT_FLOAT_EQ (Parts::artScale (ed()), size.factor);
        for (const auto& p : parts)
        {
            const juce::Rectangle<int> expected (truncated (p.design.getX(), size.factor),
                                                 truncated (p.design.getY(), size.factor),
                                                 truncated (p.design.getWidth(), size.factor),
                                                 truncated (p.design.getHeight(), size.factor));
            EXPECT_EQ (p.component->getBounds(), expected) << p.name << " at " << size.width;
        }
        for (int i = 0; i < 6; ++i)
        {
            // Half the diameter is kept as a fraction and subtracted before scaling. For knob 1,
            // 400 - 62.5 = 337.5 gives 337 at factor 1 but 675 at factor 2; truncating first would
            // give 674.
            const float half = centres[i][2] / 2.0f;
            const juce::Rectangle<int> expected (truncated (centres[i][0] - half, size.factor),
                                                 truncated (centres[i][1] - half, size.factor),
                                                 truncated (centres[i][2], size.factor),
                                                 truncated (centres[i][2], size.factor));
            EXPECT_EQ (Parts::artKnob (ed(), i).slider.getBounds(), expected)
                << "knob " << i << " at " << size.width;
        }
    }
}

TEST_F (EditorFixture, ArtworkKnobsAreBoundToTheirParameters)
{
    // Position i names the parameter that art knob i must drive, so this order has to match the
    // editor's knob order.
    const int rows[] = { vqp2::kDbl, vqp2::kCpMix, vqp2::kRvMix, vqp2::kDlMix, vqp2::kHsGain, vqp2::kTuneAmt };
    // An assertion, not an expectation: with another count the loop below could ask for a knob
    // that does not exist.
    ASSERT_EQ (Parts::numArtKnobs (ed()), 6);
    for (int i = 0; i < 6; ++i)
    {
        auto& knob = Parts::artKnob (ed(), i);
        SCOPED_TRACE (vqp2::paramDef (rows[i]).id);
        EXPECT_EQ (knob.paramIndex, rows[i]);
        EXPECT_EQ (&knob.slider.getLookAndFeel(), &Parts::artLnf (ed()));
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_TRUE (knob.slider.getDoubleClickReturnValue() == vqp2::paramDef (rows[i]).def);

        const auto& d = vqp2::paramDef (rows[i]);
        // A quarter of the way up the range lies away from both ends, so the move is visible. The
        // slider is then compared with the stored value rather than with v, since a stepped
        // parameter may round v.
        const float v = d.min + 0.25f * (d.max - d.min);
        setValue (rows[i], v);
        EXPECT_NEAR (knob.slider.getValue(), value (rows[i]), 1e-4);
        // The opposite direction, from slider to parameter. The synchronous notification makes the
        // listeners run before the next line reads the parameter.
        knob.slider.setValue (d.max, juce::sendNotificationSync);
        EXPECT_NEAR (value (rows[i]), d.max, 1e-4f);
    }
    // hsGain has a 0.1 dB step: one decimal in its bubble, never two.
    EXPECT_EQ (Parts::artKnob (ed(), 4).slider.getTextFromValue (2.0), "2.0 dB");
    EXPECT_EQ (Parts::artKnob (ed(), 0).slider.getTextFromValue (35.0), "35 %");
}

TEST_F (EditorFixture, DryWetFaderDoubleClickReturnsTo100)
{
    auto& fader = Parts::mixSlider (ed());
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    // Moves away from 100 first, so that the 100 read at the end can come from nothing but the
    // double-click.
    setValue (vqp2::kMix, 40.0f);
    EXPECT_NEAR (fader.getValue(), 40.0, 1e-4);
    EXPECT_EQ (fader.getTextFromValue (40.0), "40 %");
    // Calls the handler directly with a click count of 2, so no real mouse or message loop is
    // needed.
    fader.mouseDoubleClick (mouseAt (fader, 10.0f, 50.0f, 2));
    EXPECT_EQ (value (vqp2::kMix), 100.0f);
}

TEST_F (EditorFixture, KeyScaleAndTuneSwitchFollowTheirParameters)
{
    auto& key = Parts::keyBox (ed());
    auto& scale = Parts::scaleBox (ed());
    EXPECT_EQ (key.getNumItems(), 12);
    EXPECT_EQ (scale.getNumItems(), 26);
    EXPECT_EQ (key.getText(), "C");
    EXPECT_EQ (scale.getText(), "Chromatic");

    // The parameters hold zero-based positions: counting from C = 0, key 9 is A.
    setValue (vqp2::kKey, 9.0f);
    setValue (vqp2::kScale, 21.0f);
    EXPECT_EQ (key.getText(), "A");
    EXPECT_EQ (scale.getText(), "Maqam Bayati (quarter-tone)");

    auto& tune = Parts::tuneButton (ed());
    EXPECT_EQ (tune.getButtonText(), "TUNE ON");
    EXPECT_TRUE (tune.getToggleState());
    // Now the switch drives the parameter; the synchronous notification has it written before the
    // check.
    tune.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (value (vqp2::kTuneOn), 0.0f);
}

TEST_F (EditorFixture, AmountReadoutShowsTheTruncatedPercentage)
{
    // At 1380 x 752 the readout box (362, 121, 86, 24) is in pixels; its fill shows left of the text.
    ed().setSize (1380, 752);
    // Moves the slider without telling its listeners; the snapshot that follows paints at once, so
    // no message loop has to run in between.
    Parts::amountSlider (ed()).setValue (37.0, juce::dontSendNotification);
    auto image = ed().createComponentSnapshot (ed().getLocalBounds(), true, 1.0f);
    // This probe is 4 pixels inside the left edge and at half height (121 + 12 = 133), clear of
    // the digits.
    EXPECT_EQ (argb (image, 366, 133), 0xFF360B0Au);
    int textPixels = 0;
    for (int y = 121; y < 145; ++y)
        for (int x = 362; x < 448; ++x)
            textPixels += juce::Colour (argb (image, x, y)).getRed() > 0xC0 ? 1 : 0;
    EXPECT_GT (textPixels, 30);
}

#if TAVRIN_HAS_BINARY_DATA
TEST_F (EditorFixture, EmbeddedPictureIsLoaded)
{
    // The chain test further down places its probes in pixels of a 3840-wide picture, so a picture
    // of another size would need new coordinates there as well.
    const auto& picture = Parts::background (ed());
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 3840);
    EXPECT_EQ (picture.getHeight(), 2093);
}
#endif

TEST_F (EditorFixture, WithoutThePictureTheViewStillDrawsItsControlsAndTuner)
{
    Parts::dropBackground (ed());
    // At this size the factor is 1, so the probes below can be read directly as design units.
    ed().setSize (1380, 752);
    auto image = ed().createComponentSnapshot (ed().getLocalBounds(), true, 1.0f);
    EXPECT_EQ (argb (image, 60, 400), ui::kBg);           // where the singer would be
    EXPECT_EQ (argb (image, 950, 130), 0xFF1A0B0Au);       // tuner box
    EXPECT_EQ (argb (image, 366, 133), 0xFF360B0Au);       // amount readout
    EXPECT_EQ (argb (image, 1180, 265), 0xFF160A0Au);      // mode list, right of "Double Tight"
    // The doubler knob's groove is drawn around its centre (288, 291) at radius 0.93 x 56.
    EXPECT_NE (argb (image, 288, 291 - 52), ui::kBg);
}

TEST_F (EditorFixture, TheSignalChainLightsTheStagesAtWork)
{
    using Stage = ArtworkView::ChainStage;
    // A stage's number is its bit position in the lit mask. The refresh comes first so that the
    // mask reflects the parameter just set.
    const auto lit = [this] (Stage stage)
    {
        ed().refreshMeters();
        return (Parts::artwork (ed()).getLitStages() & (1u << stage)) != 0;
    };
    // Each stage goes dark when its switch is off or its amount is 0, and
    // only that stage.
    const struct
    {
        int param;
        float working, idle;
        Stage stage;
    } cases[] = {
        { vqp2::kTuneOn, 1, 0, ArtworkView::chainAutoTune },   { vqp2::kTuneAmt, 100, 0, ArtworkView::chainAutoTune },
        { vqp2::kEqOn, 1, 0, ArtworkView::chainEqualizer },    { vqp2::kDsOn, 1, 0, ArtworkView::chainDeEsser },
        { vqp2::kDsAmt, 50, 0, ArtworkView::chainDeEsser },    { vqp2::kCpOn, 1, 0, ArtworkView::chainCompressor },
        { vqp2::kCpMix, 100, 0, ArtworkView::chainCompressor }, { vqp2::kSatOn, 1, 0, ArtworkView::chainSaturator },
        { vqp2::kSatMix, 100, 0, ArtworkView::chainSaturator }, { vqp2::kDbl, 40, 0, ArtworkView::chainDoubler },
        { vqp2::kDlMix, 30, 0, ArtworkView::chainDelay },       { vqp2::kDlOn, 1, 0, ArtworkView::chainDelay },
        { vqp2::kRvMix, 25, 0, ArtworkView::chainReverb },      { vqp2::kRvOn, 1, 0, ArtworkView::chainReverb },
        { vqp2::kLimOn, 1, 0, ArtworkView::chainLimiter },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (vqp2::paramDef (c.param).id);
        // A stage needs both its switch and its amount. Without these three amounts above 0, the
        // kDlOn and kRvOn cases could not show their stage lit.
        setValue (vqp2::kDbl, 40);
        setValue (vqp2::kDlMix, 30);
        setValue (vqp2::kRvMix, 25);
        setValue (c.param, c.working);
        // The comma operator runs the refresh first and then yields the mask, so before is not a
        // stale reading.
        const auto before = (ed().refreshMeters(), Parts::artwork (ed()).getLitStages());
        EXPECT_TRUE (lit (c.stage));
        setValue (c.param, c.idle);
        EXPECT_FALSE (lit (c.stage));
        // Compares the whole mask with the earlier one minus this stage's bit, so a second stage
        // going dark or lighting up fails as well.
        EXPECT_EQ (Parts::artwork (ed()).getLitStages(), before & ~(1u << c.stage));
        EXPECT_TRUE (lit (ArtworkView::chainInput));
        // Puts the stage back to work for the cases that follow: kCpMix, for example, can light
        // the compressor only while kCpOn is 1.
        setValue (c.param, c.working);
    }

    // With the dry/wet fader at 0 the wet stages are not heard; the limiter is.
    setValue (vqp2::kMix, 0);
    ed().refreshMeters();
    EXPECT_EQ (Parts::artwork (ed()).getLitStages(), (1u << ArtworkView::chainInput) | (1u << ArtworkView::chainLimiter));
    // One percent is enough to bring the wet stages back; the reverb still has its amount of 25
    // from the last pass of the loop.
    setValue (vqp2::kMix, 1);
    EXPECT_TRUE (lit (ArtworkView::chainReverb));
}

#if TAVRIN_HAS_BINARY_DATA
TEST_F (EditorFixture, ALitStageShowsABrightDotAndNameAnUnlitOneADimOne)
{
    // Where the picture paints the REVERB and LIMITER rows (3840-wide picture
    // pixels): the dot's centre and the name's box.
    struct Row
    {
        const char* name;
        int param;
        float on, off;
        juce::Point<float> dot;
        juce::Rectangle<float> label;
    };
    const Row rows[] = {
        { "REVERB", vqp2::kRvMix, 25, 0, { 3394.8f, 1530.5f }, { 3421, 1524, 84, 13 } },
        { "LIMITER", vqp2::kLimOn, 1, 0, { 3394.8f, 1622.2f }, { 3421, 1616, 84, 13 } },
    };
    for (const auto size : { juce::Point<int> (1300, 708), juce::Point<int> (2760, 1504) })
    {
        ed().setSize (size.x, size.y);
        // Picture pixels to editor pixels, by width alone. At 1300 wide the dot's x is 3394.8 x
        // 1300 / 3840 = 1149.3, so pixel 1149 is read.
        const float f = (float) size.x / 3840.0f;
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.name) + " at " + juce::String (size.x));
            // Sets the parameter, refreshes, paints, then reports the red of the dot's centre
            // pixel and the highest red in the name's box. The peak is used because the letters
            // are thin: an average would mostly measure the background between them.
            const auto look = [&] (float value, juce::uint8& dotRed, juce::uint8& labelRed)
            {
                setValue (row.param, value);
                ed().refreshMeters();
                const auto image = ed().createComponentSnapshot (ed().getLocalBounds(), true, 1.0f);
                dotRed = image.getPixelAt (juce::roundToInt (row.dot.x * f), juce::roundToInt (row.dot.y * f)).getRed();
                labelRed = 0;
                // Rounds outward, so that no edge of the small lettering is cut off; at 1300 wide
                // the box is under 5 pixels high before rounding.
                const auto box = (row.label * f).getSmallestIntegerContainer();
                for (int y = box.getY(); y < box.getBottom(); ++y)
                    for (int x = box.getX(); x < box.getRight(); ++x)
                        labelRed = std::max (labelRed, image.getPixelAt (x, y).getRed());
            };
            juce::uint8 litDot, litLabel, darkDot, darkLabel;
            look (row.on, litDot, litLabel);
            look (row.off, darkDot, darkLabel);
            // The picture's own lit dot is 0xFC5B4E at its centre, an unlit one 0x7B281F;
            // a lit name peaks near 0xF7E5E3, an unlit one near 0xAA8887.
            EXPECT_GT (litDot, 0xE0);
            EXPECT_LT (darkDot, 0x98);
            EXPECT_GT (litLabel, 0xD0);
            EXPECT_LT (darkLabel, 0xB8);
            // The bytes are promoted to int before the subtraction, so a name that got darker when
            // lit gives a negative number and fails instead of wrapping. The peaks above give 247
            // - 170 = 77 against the required 48.
            EXPECT_GT (litLabel - darkLabel, 0x30);
        }
    }
}
#endif
