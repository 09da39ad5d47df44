/*
 * Paints the moving parts of sliders, combo boxes and toggles, with most dimensions given as
 * fractions of the control's size so that the look follows resizing. JUCE calls the overrides
 * while it lays out or paints a control, and nothing is remembered between calls. A linear
 * slider's thumb radius shortens its travel before the resulting position reaches the drawing
 * code, so those two methods must agree on the size of the cap. Both slider directions end in one
 * shared cap routine. Layers go from back to front, so the order of the fills decides what stays
 * visible.
 */
#include "ArtLookAndFeel.h"

#include "Palette.h"
#include "TavrinLookAndFeel.h"

using juce::Colour;

ArtLookAndFeel::ArtLookAndFeel()
{
    setColour (juce::ComboBox::textColourId, Colour (0xFFFFA093u));
    setColour (juce::PopupMenu::backgroundColourId, Colour (0xFF160808u));
    setColour (juce::PopupMenu::textColourId, Colour (ui::kText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Colour (ui::kGold2));
    setColour (juce::PopupMenu::highlightedTextColourId, Colour (0xFFFFFFFFu));
    setColour (juce::Label::textColourId, Colour (ui::kText));
    ui::setBubbleColours (*this);
}

// Empty on purpose: an override that draws nothing stops the V4 base from painting its own fill,
// while the button keeps its bounds and still receives clicks.
void ArtLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void ArtLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}

void ArtLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The one-pixel inset leaves room for the outline, which is centred on the edge and so reaches
    // 0.025 h outside it. All later coordinates therefore start at 1, not 0.
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    const float w = r.getWidth();
    const float h = r.getHeight();
    const bool on = button.getToggleState();

    g.setGradientFill (juce::ColourGradient (Colour (0xFF3C3432u), 0.0f, 1.0f, Colour (0xFF1C1615u), 0.0f, 1.0f + h,
                                             false));
    g.fillRoundedRectangle (r, 0.3f * h);
    g.setColour (Colour (on ? 0xFF7A3430u : 0xFF4A3C3Au));
    g.drawRoundedRectangle (r, 0.3f * h, 0.05f * h);

    g.setColour (Colour (on ? 0xFFE8D4CEu : 0xFF8C7A76u));
    g.setFont (juce::Font (0.46f * h, juce::Font::plain));
    // The right trim keeps the text off the lamp: the lamp's centre lies 0.62 h from the right
    // edge and its radius is 0.32 h, so it begins 0.94 h from that edge and the text ends at 0.95
    // h.
    const auto textArea = r.withTrimmedLeft (0.3f * h).withTrimmedRight (0.95f * h);
    const auto textBox = juce::Rectangle<int>::leftTopRightBottom (
        juce::roundToInt (textArea.getX()), juce::roundToInt (textArea.getY()), juce::roundToInt (textArea.getRight()),
        juce::roundToInt (textArea.getBottom()));
    g.drawText (button.getButtonText(), textBox, juce::Justification::centredLeft, true);

    const juce::Point<float> p (1.0f + w - 0.62f * h, 1.0f + 0.5f * h);
    const float d = 0.32f * h;
    Colour inner (0xFF5A2A26u), outer (0xFF301412u);
    if (on)
    {
        // The glow goes under the lamp, so it must be filled before the lamp's own disc.
        const float glow = 1.7f * d;
        g.setColour (Colour (ui::withAlpha (ui::kGold, 0x59)));
        g.fillEllipse (p.x - glow, p.y - glow, 2.0f * glow, 2.0f * glow);
        inner = Colour (0xFFFF9C90u);
        outer = Colour (0xFFE0483Cu);
    }
    // A radial gradient whose centre sits up and to the left of the lamp's, which makes the disc
    // look lit from there. Its radius is about 1.91 d while the farthest point of the disc is 1.5
    // d away, so the rim stops short of the full outer colour.
    g.setGradientFill (juce::ColourGradient (inner, p.x - 0.3f * d, p.y - 0.4f * d, outer, p.x + d, p.y + d, true));
    g.fillEllipse (p.x - d, p.y - d, 2.0f * d, 2.0f * d);
}

void ArtLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    // The property holds the colour as a signed int, so an opaque ARGB value is negative there;
    // the cast back to unsigned restores the same bits. A missing property converts to 0, which
    // has zero alpha.
    const auto patch = static_cast<juce::uint32> (static_cast<int> (box.getProperties()["patch"]));
    g.setColour (Colour (patch));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.14f * (float) height);
}

juce::Font ArtLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (0.52f * (float) box.getHeight(), juce::Font::plain);
}

void ArtLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // No arrow is drawn, so the text may use nearly the whole width: 4 pixels stay free on the
    // left and 2 on the right.
    label.setBounds (4, 1, box.getWidth() - 6, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

bool ArtLookAndFeel::isHorizontalStyle (juce::Slider::SliderStyle style) noexcept
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
           || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

// JUCE takes this radius off both ends of the travel, which keeps the cap inside the component. A
// horizontal cap reaches 0.56 of the height to each side, just under the 0.58 returned here. A
// vertical slider 44 wide gives 11, so its cap is 22 tall and touches the ends exactly.
int ArtLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (isHorizontalStyle (slider.getSliderStyle()))
        return static_cast<int> (0.58f * (float) slider.getHeight());
    return static_cast<int> (0.26f * (float) slider.getWidth());
}

void ArtLookAndFeel::drawThumbCap (juce::Graphics& g, juce::Rectangle<float> q, float k, bool verticalGrip)
{
    // The shadow comes first so that the body hides all but its lower right edge. The cast picks
    // the 0 to 255 overload of withAlpha; the other one takes a float from 0 to 1.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (q.translated (1.5f, 2.5f), k);

    g.setGradientFill (juce::ColourGradient (Colour (0xFFF0E8E6u), 0.0f, q.getY(), Colour (0xFF6C6462u), 0.0f,
                                             q.getBottom(), false));
    g.fillRoundedRectangle (q, k);
    g.setColour (Colour (0xFF201414u));
    g.drawRoundedRectangle (q, k, 1.4f);

    const Colour glow (ui::withAlpha (ui::kGold, 0x59));
    // The flag names the direction of travel, not of the mark: a cap that moves vertically gets a
    // horizontal bar, and the other way round. The bar is 2 pixels thick inside a 6 pixel glow,
    // whatever the cap's size.
    if (verticalGrip)
    {
        const float m = q.getCentreY();
        g.setColour (glow);
        g.fillRect (q.getX() + 0.1f * q.getWidth(), m - 3.0f, 0.8f * q.getWidth(), 6.0f);
        g.setColour (Colour (ui::kGold));
        g.fillRect (q.getX() + 0.12f * q.getWidth(), m - 1.0f, 0.76f * q.getWidth(), 2.0f);
    }
    else
    {
        const float m = q.getCentreX();
        g.setColour (glow);
        g.fillRect (m - 3.0f, q.getY() + 0.1f * q.getHeight(), 6.0f, 0.8f * q.getHeight());
        g.setColour (Colour (ui::kGold));
        g.fillRect (m - 1.0f, q.getY() + 0.12f * q.getHeight(), 2.0f, 0.76f * q.getHeight());
    }
}

void ArtLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                       float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    if (isHorizontalStyle (style))
    {
        const float ty = fy + 0.22f * fh;
        const float th = 0.56f * fh;
        const juce::Rectangle<float> track (fx, ty, fw, th);
        g.setColour (Colour (0xFF150707u));
        g.fillRoundedRectangle (track, 0.4f * th);
        g.setColour (Colour (0xFF3C1612u));
        g.drawRoundedRectangle (track, 0.4f * th, 1.2f);

        const float pad = 0.7f * th;
        const float rd = 0.2f * th;
        const float cy = ty + 0.5f * th;
        for (int i = 0; i < kLampCount; ++i)
        {
            // Dividing by one less than the lamp count puts the first and last lamps exactly `pad`
            // from the ends. With the cap in the middle, lamps 0 to 16 of the 34 are lit; with it
            // at the far left none are, because the first lamp lies to the right of it.
            const float cx = fx + pad + (float) i * (fw - 2.0f * pad) / (float) (kLampCount - 1);
            if (cx <= sliderPos)
            {
                const float glow = 1.8f * rd;
                g.setColour (Colour (ui::withAlpha (ui::kGold, 0x4C)));
                g.fillEllipse (cx - glow, cy - glow, 2.0f * glow, 2.0f * glow);
                g.setColour (Colour (0xFFFF6A5Eu));
            }
            else
            {
                g.setColour (Colour (0xFF4A1814u));
            }
            g.fillEllipse (cx - rd, cy - rd, 2.0f * rd, 2.0f * rd);
        }

        // Drawn after the lamps so that the cap covers those beneath it.
        const juce::Rectangle<float> cap (sliderPos - 0.56f * fh, fy + 0.025f * fh, 1.12f * fh, 0.95f * fh);
        drawThumbCap (g, cap, 0.22f * 0.95f * fh, false);
        return;
    }

    // The fader slot is part of the picture; only the cap moves.
    const float tr = (float) getSliderThumbRadius (slider);
    // For a vertical slider `sliderPos` is a y coordinate. Taking the half height from
    // getSliderThumbRadius keeps the cap in step with the travel JUCE computed from the same
    // value.
    const juce::Rectangle<float> cap (fx + 0.02f * fw, sliderPos - tr, 0.96f * fw, 2.0f * tr);
    drawThumbCap (g, cap, 0.55f * tr, true);
}

void ArtLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float startAngle, float endAngle, juce::Slider& slider)
{
    const float radius = 0.5f * (float) juce::jmin (width, height);
    const float cx = (float) x + 0.5f * (float) width;
    const float cy = (float) y + 0.5f * (float) height;
    const float ar = 0.93f * radius;
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    juce::Path groove;
    groove.addCentredArc (cx, cy, ar, ar, 0.0f, startAngle, endAngle, true);
    g.setColour (Colour (0xFF3A1210u));
    // The wider stroke goes first; the narrower one on top leaves a rim of it visible, at least
    // one pixel on each side however small the knob.
    g.strokePath (groove, juce::PathStrokeType (0.115f * radius + 2.0f, joint, cap));
    g.setColour (Colour (0xFF180606u));
    g.strokePath (groove, juce::PathStrokeType (0.1f * radius, joint, cap));

    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    // The lit arc grows from this origin rather than from the start of the travel. With angles
    // from 1.2 pi to 2.8 pi, an origin of 0.5 lies at 2 pi, straight up, and a position of 0.25
    // then sweeps back to 1.6 pi.
    const float origin = startAngle + ui::rotaryOrigin (slider) * (endAngle - startAngle);
    juce::Path value;
    value.addCentredArc (cx, cy, ar, ar, 0.0f, origin, angle, true);
    g.setColour (Colour (ui::withAlpha (ui::kGold, 0x47)));
    g.strokePath (value, juce::PathStrokeType (0.16f * radius, joint, cap));
    g.setColour (Colour (ui::kGold));
    g.strokePath (value, juce::PathStrokeType (0.055f * radius, joint, cap));
    g.setColour (Colour (0xFFFFD0C8u));
    g.strokePath (value, juce::PathStrokeType (0.02f * radius, joint, cap));

    // The pointer shapes are built around (0, 0) pointing up, so the rotation must come before the
    // move to the knob's centre. Angle 0 is twelve o'clock for both the arcs and this rotation,
    // which keeps the pointer at the end of the arc.
    const auto toKnob = juce::AffineTransform::rotation (angle).translated (cx, cy);
    juce::Path shadow;
    // Slightly larger than the pointer on every side, so a dark edge remains around it.
    shadow.addRoundedRectangle (-0.034f * radius, -0.62f * radius, 0.068f * radius, 0.2f * radius, 0.03f * radius);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xB2));
    g.fillPath (shadow, toKnob);
    juce::Path pointer;
    pointer.addRoundedRectangle (-0.02f * radius, -0.61f * radius, 0.04f * radius, 0.18f * radius, 0.02f * radius);
    g.setColour (Colour (ui::kCyan));
    g.fillPath (pointer, toKnob);
}
