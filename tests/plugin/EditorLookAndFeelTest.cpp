/*
 * Paints single JUCE controls with the editor's two look-and-feels and checks the resulting
 * pixels. Each painting test attaches a look to a local control, gives it a size and a state,
 * renders it to an image and probes points worked out from the drawing geometry, then detaches the
 * look. Unpainted areas come out black, which is how the tests recognise that nothing was drawn.
 * The last test skips rendering and asks both looks for their colours directly.
 */
#include "EditorTestAccess.h"

#include "editor/Palette.h"

#include <cmath>

using namespace editortest;

namespace
{
// The member order matters: JUCE is initialised before the two looks are built and shut down after
// they are destroyed.
struct LookFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinLookAndFeel lnf;
    ArtLookAndFeel artLnf;
};

/** Colours are compared channel by channel; anti-aliasing is kept out of the probes. */
bool near (juce::uint32 a, juce::uint32 b, int tolerance = 6)
{
    // Compares all four bytes, alpha included. The casts to int let a difference go negative
    // before abs; with unsigned bytes it would wrap. The limit is inclusive: at 6, a difference of
    // 6 passes and 7 fails.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs ((int) ((a >> shift) & 0xFF) - (int) ((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Counts the pixels of an area close to a colour, mostly to detect text. The default tolerance is
// wider than that of near, so glyph pixels slightly blended with their background still count.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour, int tolerance = 24)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (argb (image, x, y), colour, tolerance) ? 1 : 0;
    return n;
}

// Angles run clockwise from the top, as in JUCE's rotary sliders: 0 is straight above the centre
// and a quarter turn is to its right. Hence sine for x, and cosine subtracted because y grows
// downward.
juce::Point<int> onArc (juce::Point<float> centre, float radius, float angle)
{
    return { juce::roundToInt (centre.x + radius * std::sin (angle)),
             juce::roundToInt (centre.y - radius * std::cos (angle)) };
}
} // namespace

TEST_F (LookFixture, PanelToggleIsGoldWithDarkTextWhenOn)
{
    juce::ToggleButton button ("PING-PONG");
    button.setLookAndFeel (&lnf);
    button.setSize (90, 22);

    button.setToggleState (true, juce::dontSendNotification);
    auto on = render (button);
    // Pixel (4, 11) is at half height and left of the text box probed below, so it shows the plain
    // fill.
    EXPECT_EQ (argb (on, 4, 11), ui::kGold);
    EXPECT_GT (countNear (on, { 10, 4, 70, 14 }, 0xFF150500u, 4), 20);
    EXPECT_EQ (countNear (on, { 10, 4, 70, 14 }, ui::kDim), 0);

    button.setToggleState (false, juce::dontSendNotification);
    auto off = render (button);
    EXPECT_EQ (argb (off, 4, 11), 0xFF2A1210u);
    EXPECT_GT (countNear (off, { 10, 4, 70, 14 }, ui::kDim), 20);
    // The tolerance of 4 is needed here: the off fill 0x2A1210 differs from 0x150500 by 21, 13 and
    // 16, so the default of 24 would count the whole background as dark text.
    EXPECT_EQ (countNear (off, { 10, 4, 70, 14 }, 0xFF150500u, 4), 0);
    button.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, PanelKnobValueArcCoversTheTrackAtItsMaximum)
{
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lnf);
    // The sweep is 1.6 pi, or 288 degrees, with its middle at 2 pi, the top, and the gap at the
    // bottom.
    knob.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    knob.setRange (0.0, 1.0);
    knob.setSize (80, 80);
    // Bounds reduced by 4: R = 36 about (40, 40); the arcs run at radius 34.
    const juce::Point<float> c (40.0f, 40.0f);
    const float start = 1.2f * juce::MathConstants<float>::pi, end = 2.8f * juce::MathConstants<float>::pi;

    knob.setValue (1.0);
    auto full = render (knob);
    knob.setValue (0.0);
    auto empty = render (knob);
    for (float t : { 0.05f, 0.3f, 0.5f, 0.7f, 0.95f })
    {
        // t is the fraction of the sweep: 0.5 gives the top of the arc, (40, 6). The same points
        // are read in both images, so each must change from bare track to gold.
        const auto p = onArc (c, 34.0f, start + t * (end - start));
        const auto lit = juce::Colour (argb (full, p.x, p.y));
        EXPECT_GT (lit.getRed(), 0xA0) << t;                  // gold gradient, kGold to kGold2
        EXPECT_TRUE (near (argb (empty, p.x, p.y), 0xFF4A1C18u, 10)) << t; // bare track
    }
    // Outside the arcs the disc is 0xFF2A0D0D; beyond R the black background.
    EXPECT_EQ (argb (full, 40, 60), 0xFF2A0D0Du);
    EXPECT_EQ (argb (full, 2, 2), 0xFF000000u);
    knob.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, ArtComboWithoutPatchHasNoBackground)
{
    juce::ComboBox box;
    box.setLookAndFeel (&artLnf);
    box.setSize (108, 26);
    box.addItem ("Major", 1);
    box.setSelectedId (1, juce::dontSendNotification);

    auto plain = render (box);
    // The two probes sit near the left and right ends at half height, so a background of any width
    // would show in at least one of them.
    EXPECT_EQ (argb (plain, 1, 13), 0xFF000000u);
    EXPECT_EQ (argb (plain, 104, 13), 0xFF000000u);
    EXPECT_GT (countNear (plain, { 4, 1, 102, 24 }, 0xFFFFA093u), 10); // the text is there

    // The colour is stored as a signed int, since juce::var has no unsigned 32-bit type. The value
    // turns negative but keeps its bits.
    box.getProperties().set ("patch", (int) 0xFF220C0Bu);
    auto patched = render (box);
    EXPECT_EQ (argb (patched, 1, 13), 0xFF220C0Bu);
    EXPECT_EQ (argb (patched, 104, 13), 0xFF220C0Bu);
    box.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, ArtLampsLightUpToTheThumb)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&artLnf);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setSize (194, 32);
    // The framework insets a horizontal slider's track by the thumb radius on each side.
    const float x0 = (float) artLnf.getSliderThumbRadius (slider);
    // For this 194 x 32 bar the thumb radius is 18, so the track starts at 18 and is 158 wide.
    const float width = 194.0f - 2.0f * x0;

    int previousLit = -1;
    for (double v : { 0.0, 20.0, 50.0, 80.0, 100.0 })
    {
        slider.setValue (v, juce::dontSendNotification);
        auto image = render (slider);
        const float pos = (float) slider.getPositionOfValue (v);
        const float th = 0.56f * 32.0f, pad = 0.7f * th, cy = 0.22f * 32.0f + 0.5f * th;
        int lit = 0;
        for (int i = 0; i < ArtLookAndFeel::kLampCount; ++i)
        {
            // The lamps are evenly spaced with 33 gaps between first and last. With pad = 12.5
            // they run from 30.5 to 163.5, about 4 pixels apart, and cy comes to 16.
            const float cx = x0 + pad + (float) i * (width - 2.0f * pad) / 33.0f;
            // Skips lamps within 21.9 pixels of the thumb's centre, where the cap may cover them.
            // At value 100 the centre is 176, so lamps 0 to 30 are still checked.
            if (std::abs (cx - pos) < 0.56f * 32.0f + 4.0f)
                continue; // under the thumb cap
            const auto colour = argb (image, juce::roundToInt (cx), juce::roundToInt (cy));
            if (cx <= pos)
            {
                EXPECT_TRUE (near (colour, 0xFFFF6A5Eu, 30)) << "value " << v << " lamp " << i;
                ++lit;
            }
            else
            {
                EXPECT_TRUE (near (colour, 0xFF4A1814u, 30)) << "value " << v << " lamp " << i;
            }
        }
        // The count may not fall as the value rises. Starting previousLit at -1 lets value 0,
        // which lights no lamp, pass.
        EXPECT_GE (lit, previousLit);
        previousLit = lit;
    }
    EXPECT_GT (previousLit, 25);
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, ArtThumbRadiusAndFaderCap)
{
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    fader.setLookAndFeel (&artLnf);
    fader.setSize (40, 200);
    EXPECT_EQ (artLnf.getSliderThumbRadius (fader), 10);

    juce::Slider bar (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    bar.setSize (194, 32);
    EXPECT_EQ (artLnf.getSliderThumbRadius (bar), 18); // 0.58 x 32 = 18.56, truncated

    // The cap is 2 x radius = 20 px tall around the thumb position: its gold grip
    // line sits at the centre, body above and below, nothing beyond.
    fader.setRange (0.0, 100.0);
    fader.setValue (50.0);
    auto image = render (fader);
    const int pos = juce::roundToInt (fader.getPositionOfValue (50.0));
    // x = 20 is the middle of the 40-pixel-wide fader. The probe 13 above is outside the 10-pixel
    // half cap, so black there also means that no groove is painted.
    EXPECT_TRUE (near (argb (image, 20, pos), ui::kGold, 40));
    EXPECT_NE (argb (image, 20, pos - 7), 0xFF000000u);
    EXPECT_EQ (argb (image, 20, pos - 13), 0xFF000000u);
    EXPECT_EQ (argb (image, 10, pos + 14), 0xFF000000u); // below the cap (shadow reaches 2.5 px lower)
    fader.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, ArtTextButtonsPaintNothingButStillClick)
{
    juce::TextButton button ("PRO PANELS");
    button.setLookAndFeel (&artLnf);
    button.setSize (148, 31);
    auto image = render (button);
    // All 4588 pixels must stay black, so the label is left out as well as the button's body.
    EXPECT_EQ (countNear (image, image.getBounds(), 0xFF000000u), 148 * 31);

    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.triggerClick(); // posts the click; the loop runs it, then the stop request
    // Messages run in the order they were posted, so this one must be queued after the click. It
    // also ends the loop, which would otherwise keep running.
    juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    EXPECT_EQ (clicks, 1);
    button.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, ArtToggleLampLightsWhenOn)
{
    juce::ToggleButton button ("TUNE ON");
    button.setLookAndFeel (&artLnf);
    button.setSize (101, 28);
    // r = (1, 1, 99, 26): lamp centre (1 + 99 - 0.62 x 26, 14).
    const int lx = juce::roundToInt (1.0f + 99.0f - 0.62f * 26.0f), ly = 14;

    button.setToggleState (true, juce::dontSendNotification);
    auto on = render (button);
    button.setToggleState (false, juce::dontSendNotification);
    auto off = render (button);

    EXPECT_GT (juce::Colour (argb (on, lx, ly)).getRed(), 0xD0);
    EXPECT_LT (juce::Colour (argb (off, lx, ly)).getRed(), 0x60);
    EXPECT_GT (countNear (on, { 8, 6, 60, 16 }, 0xFFE8D4CEu), 10);
    EXPECT_GT (countNear (off, { 8, 6, 60, 16 }, 0xFF8C7A76u), 10);
    button.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, GainKnobsDrawTheirArcFromZero)
{
    // A range running from below to above zero (an EQ gain): at 0 dB no arc,
    // at +6 dB the arc runs from the top clockwise only, at -6 dB anticlockwise.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lnf);
    knob.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    knob.setRange (-12.0, 12.0);
    knob.setSize (80, 80);
    const juce::Point<float> c (40.0f, 40.0f);
    const float start = 1.2f * juce::MathConstants<float>::pi, end = 2.8f * juce::MathConstants<float>::pi;
    const auto at = [&] (float t) { return onArc (c, 34.0f, start + t * (end - start)); };
    // The bare track has a red of 0x4A and the gold arc is above 0xA0, so one threshold separates
    // them.
    const auto lit = [&] (const juce::Image& image, float t) {
        const auto p = at (t);
        return juce::Colour (argb (image, p.x, p.y)).getRed() > 0xA0;
    };

    knob.setValue (0.0);
    const auto zero = render (knob);
    // On this range 0 dB is t = 0.5, the top. The probes keep clear of that point and look for
    // stray arc on both sides.
    for (float t : { 0.1f, 0.3f, 0.7f, 0.9f })
        EXPECT_FALSE (lit (zero, t)) << t;

    // +6 dB is 18 / 24 = 0.75 of the sweep, so the arc covers 0.5 to 0.75: 0.6 and 0.7 are lit,
    // 0.9 is past the end.
    knob.setValue (6.0);
    const auto up = render (knob);
    EXPECT_FALSE (lit (up, 0.1f));
    EXPECT_FALSE (lit (up, 0.4f));
    EXPECT_TRUE (lit (up, 0.6f));
    EXPECT_TRUE (lit (up, 0.7f));
    EXPECT_FALSE (lit (up, 0.9f));

    // The mirror case: -6 dB is at 0.25, so the arc covers 0.25 to 0.5 and 0.1 stays bare.
    knob.setValue (-6.0);
    const auto down = render (knob);
    EXPECT_TRUE (lit (down, 0.3f));
    EXPECT_TRUE (lit (down, 0.4f));
    EXPECT_FALSE (lit (down, 0.1f));
    EXPECT_FALSE (lit (down, 0.6f));

    // A range from zero up (a mix) still fills from its start.
    knob.setRange (0.0, 100.0);
    knob.setValue (50.0);
    const auto mix = render (knob);
    EXPECT_TRUE (lit (mix, 0.1f));
    EXPECT_FALSE (lit (mix, 0.7f));
    knob.setLookAndFeel (nullptr);
}

TEST_F (LookFixture, ValueBubbleTakesTheEditorsColours)
{
    // The casts to the base class give the list one element type, so both looks go through the
    // same checks.
    for (juce::LookAndFeel* look : { static_cast<juce::LookAndFeel*> (&lnf), static_cast<juce::LookAndFeel*> (&artLnf) })
    {
        // Not the framework's blue-grey: a dark red body, a red outline, light text.
        const auto body = look->findColour (juce::BubbleComponent::backgroundColourId);
        EXPECT_GT (body.getRed(), body.getBlue());
        // Brightness is the largest channel over 255, so every channel of the body must be below
        // 51.
        EXPECT_LT (body.getBrightness(), 0.2f);
        EXPECT_EQ (look->findColour (juce::BubbleComponent::outlineColourId), juce::Colour (ui::kGold2));
        EXPECT_EQ (look->findColour (juce::TooltipWindow::textColourId), juce::Colour (ui::kText));
    }
}
