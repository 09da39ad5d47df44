// Draws the device face behind the artwork view and writes it as a baseline JPEG.
//
// Usage: artwork_generator <output.jpg> [preview.png]
//
// Everything is drawn in the editor's 1380 x 752 design space and scaled to the 3840-pixel-wide picture, so the
// rectangles below are the same numbers the editor uses to place its live controls. The live controls draw only
// arcs, thumbs, lamps and text; the picture supplies the caps, slots, bezels and every caption.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

// The picture keeps the design's shape: kScale is 3840 / 1380 = 2.783 pixels per design unit, and
// 752 units of height come to 2092.5 pixels, rounded up to 2093. Width, height and kDesignWidth
// belong together. If only one of them changes, the painted face no longer fills the picture
// exactly.
constexpr int kPicWidth = 3840;
constexpr int kPicHeight = 2093;
constexpr float kDesignWidth = 1380.0f;
constexpr float kScale = (float) kPicWidth / kDesignWidth;
constexpr float kPi = juce::MathConstants<float>::pi;

// Palette shared with the editor.
const Colour kBg (0xFF050202);
const Colour kPanel (0xFF150808);
const Colour kGold (0xFFFF5A4E);
const Colour kGold2 (0xFFA8201A);
const Colour kText (0xFFF2DCD6);
const Colour kDim (0xFFA58078);

// Design rectangles of the live controls laid over the picture.
struct KnobSpot
{
    // Centre and full diameter in design units. The painter halves size to get R and derives the
    // rest from it: the well reaches 1.02 R, the ticks 1.08 to 1.19 R and the cap 0.8 R, so a
    // control laid over the picture must share this centre and size.
    float cx, cy, size;
    const char* caption;
};

// The order of the rows matters. paintDeckTraces picks its end points by index, so inserting or
// moving a row reroutes the lines. captionArea and the tick test in paintKnob also walk the whole
// table, so moving one knob can shift a neighbour's caption or hide some of its ticks.
const KnobSpot kKnobs[] = {
    { 288.0f, 291.0f, 112.0f, "DOUBLER" },   { 400.0f, 402.0f, 125.0f, "COMPRESSOR" },
    { 695.0f, 401.0f, 125.0f, "REVERB" },    { 391.0f, 546.0f, 129.0f, "DELAY" },
    { 629.0f, 548.0f, 133.0f, "EQUALIZER" }, { 856.0f, 548.0f, 133.0f, "AUTO-TUNE" },
};

const Rectangle<float> kPresetBar (168, 74, 252, 31);
const Rectangle<float> kAmountSlider (160, 120, 194, 32);
const Rectangle<float> kAmountBox (362, 121, 86, 24);
const Rectangle<float> kTuneButton (157, 157, 101, 28);
const Rectangle<float> kKeyBox (272, 157, 40, 26);
const Rectangle<float> kScaleBox (314, 157, 108, 26);
const Rectangle<float> kTunerBox (940, 65, 321, 73);
const Rectangle<float> kPanelsButton (935, 148, 148, 31);
const Rectangle<float> kMixerButton (1093, 148, 140, 30);
const Rectangle<float> kModeList (1068, 245, 124, 85);
const Rectangle<float> kMixFader (1090, 361, 44, 224);

// Rotary arc of the knobs, in the framework's angles (0 up, clockwise).
constexpr float kArcStart = 1.2f * kPi;
// The end angle is given past a full turn so that the sweep rises steadily: 216 degrees at the
// lower left, 360 straight up, 504 (the same as 144) at the lower right. That makes 288 degrees,
// or 28.8 between two of the eleven ticks.
constexpr float kArcEnd = 2.8f * kPi;

// Sine goes to x and negative cosine to y because y grows downwards and angle 0 points up. With
// radius 10, angle 0 gives a point 10 above the centre and angle pi / 2 gives one 10 to its right.
// The ticks, knurl, wedges and screw slots are all placed with it.
Point<float> onCircle (Point<float> c, float radius, float angle)
{
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// Kerning is a fraction of the font height, not a distance: 0.22 at height 12 adds 2.64 units
// after each letter. Widths measured from these fonts also place things, in captionArea and after
// the edition line, so another family or spacing moves more than the letters themselves.
juce::Font font (const char* family, const char* style, float height, float kerning = 0.0f)
{
    juce::Font f (family, style, height);
    f.setExtraKerningFactor (kerning);
    return f;
}

juce::Font sansBold (float height, float kerning = 0.06f)
{
    return font ("Nimbus Sans", "Bold", height, kerning);
}

juce::Font sans (float height, float kerning = 0.04f)
{
    return font ("Nimbus Sans", "Regular", height, kerning);
}

juce::Font gothic (float height, float kerning = 0.08f)
{
    return font ("URW Gothic", "Demi", height, kerning);
}

// Three box passes approximate a gaussian; radius in pixels.
void boxBlur (Image& mask, int radius)
{
    // A radius of zero would average each pixel with nothing but itself, so the mask is left as it
    // is.
    if (radius < 1)
        return;

    // The mask must have one byte per pixel, since the loops below read and write a single byte at
    // each pixel pointer. A colour image would have only its first channel blurred.
    juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
    const int w = data.width, h = data.height;
    // Both buffers are sized for the longer side and reused for rows and columns. They must stay
    // equally long because blurLine swaps them after each pass.
    std::vector<float> line ((size_t) juce::jmax (w, h)), out (line.size());

    // Blurs the first n entries of line and leaves the result in line again. With radius 1, the
    // values 0 0 9 0 0 become 0 3 3 3 0 after one pass and 1 2 3 2 1 after the second. Three
    // passes spread a point by at most 3 * radius, which is the margin blurredFill reserves.
    auto blurLine = [&] (int n) {
        for (int pass = 0; pass < 3; ++pass)
        {
            float sum = 0.0f;
            const float norm = 1.0f / (float) (2 * radius + 1);
            // The first window is centred on entry 0, so half of it lies before the line. Clamping
            // the index repeats the end value there, which keeps edges from fading towards zero.
            for (int i = -radius; i <= radius; ++i)
                sum += line[(size_t) juce::jlimit (0, n - 1, i)];
            for (int i = 0; i < n; ++i)
            {
                out[(size_t) i] = sum * norm;
                // Sliding the window by one adds the entry that comes in on the right and drops
                // the one that leaves on the left, so the cost per pixel does not grow with the
                // radius. The sum must be stored in out before this step, since afterwards it
                // belongs to entry i + 1.
                sum += line[(size_t) juce::jmin (n - 1, i + radius + 1)] - line[(size_t) juce::jmax (0, i - radius)];
            }
            std::swap (line, out);
        }
    };

    // Rows first, then columns: a box blur separates into the two directions. The column pass has
    // to read what the row pass wrote back, so the two loops cannot be merged.
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
            line[(size_t) x] = *data.getPixelPointer (x, y);
        blurLine (w);
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (line[(size_t) x]));
    }
    for (int x = 0; x < w; ++x)
    {
        for (int y = 0; y < h; ++y)
            line[(size_t) y] = *data.getPixelPointer (x, y);
        blurLine (h);
        for (int y = 0; y < h; ++y)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (line[(size_t) y]));
    }
}

/** Paints the device face. The Graphics context carries the design-to-pixel scale; blurred effects are rendered
    at full pixel resolution through a second context on the same image. */
class FacePainter
{
public:
    // The painter keeps a reference to the target and an open context on it, so the image must
    // outlive the painter. The scale is added once here. Everything drawn through g is therefore
    // given in design units, while helpers that open their own context work in plain pixels.
    explicit FacePainter (Image& target) : image (target), g (target)
    {
        g.setImageResamplingQuality (Graphics::highResamplingQuality);
        g.addTransform (juce::AffineTransform::scale (kScale));
    }

    // Paints from back to front, each step covering part of what came before. The order also fixes
    // the noise, because brushedGrain and the haze dots draw from one random sequence. Swapping
    // two steps changes the grain of both even where they do not overlap.
    void paintAll()
    {
        paintBackdrop();
        paintChassis();
        paintHeader();
        paintSingerWindow();
        paintKnobDeck();
        paintRightSection();
        paintScrews();
    }

private:
    Image& image;
    // Draws through g and draws through the temporary contexts of blurredFill and brushedGrain are
    // mixed freely, and the painting relies on them landing on the image in call order.
    Graphics g;
    // The seed is fixed so that repeated runs produce the same grain and haze. An extra or missing
    // call to it shifts each value drawn later.
    juce::Random random { 0x7a5 };

    //==============================================================================================================
    // Blurred fills (shadows and glows), in design units.
    void blurredFill (const Path& shape, float blur, Point<float> offset, Colour colour, const Path* clip = nullptr)
    {
        Path p (shape);
        // The offset is applied before the scale, so it is in design units like the shape: an
        // offset of 4 moves the shadow by about 11 pixels.
        p.applyTransform (juce::AffineTransform::translation (offset).scaled (kScale));
        // Blur is turned into a box radius in pixels, and never less than 1. A blur of 6 gives 6 *
        // 2.783 / 2 = 8.35, so a radius of 8, and a blur of 40 gives 56.
        const int r = juce::jmax (1, juce::roundToInt (blur * kScale / 2.0f));
        // Three box passes of radius r reach 3 * r pixels beyond the shape, and the 2 extra pixels
        // cover antialiased edges. Without this margin the halo would end in a straight cut.
        // Clipping to the image keeps the mask no bigger than the part that can be seen.
        auto area = p.getBounds().getSmallestIntegerContainer().expanded (3 * r + 2).getIntersection (
            image.getBounds());
        if (area.isEmpty())
            return;

        Image mask (Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            Graphics mg (mask);
            mg.setColour (juce::Colours::white);
            // The path is in picture pixels while the mask starts at the corner of area, so it is
            // moved back by that corner before it is filled.
            mg.fillPath (p, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
        }
        boxBlur (mask, r);

        // A fresh context has neither the transform nor the clip of g. Whoever draws inside a
        // clipped region must hand over the clip path here, in design units, or the glow spills
        // over the edge, as with the pitch trace in paintVoiceDisplay.
        Graphics pg (image);
        if (clip != nullptr)
        {
            Path pixelClip (*clip);
            pixelClip.applyTransform (juce::AffineTransform::scale (kScale));
            pg.reduceClipRegion (pixelClip);
        }
        pg.setColour (colour);
        // The last argument makes the mask act as a stencil: its values are used as opacity for
        // the current colour, multiplied by that colour's own alpha.
        pg.drawImageAt (mask, area.getX(), area.getY(), true);
    }

    // Draws through g, so the box follows whatever transform and clip are active, and leaves the
    // colour and font set on it. Text in a gradient cannot go through here because the colour set
    // first would replace the gradient. The product name calls drawText itself for that reason.
    void text (const juce::String& s, Rectangle<float> r, const juce::Font& f, Colour c,
               juce::Justification j = juce::Justification::centred)
    {
        g.setColour (c);
        g.setFont (f);
        g.drawText (s, r, j, false);
    }

    // Letters cut into the metal: a dark edge above, a faint light edge below.
    void engraved (const juce::String& s, Rectangle<float> r, const juce::Font& f, Colour c,
                   juce::Justification j = juce::Justification::centred)
    {
        // The coloured letters must come last. They cover most of the two shifted copies and leave
        // only about half a unit of light below and dark above, less than two pixels at this
        // scale.
        text (s, r.translated (0.0f, 0.6f), f, juce::Colours::white.withAlpha (0.07f), j);
        text (s, r.translated (0.0f, -0.5f), f, juce::Colours::black.withAlpha (0.8f), j);
        text (s, r, f, c, j);
    }

    Path rounded (Rectangle<float> r, float corner)
    {
        Path p;
        p.addRoundedRectangle (r, corner);
        return p;
    }

    // Fine horizontal grain over the given area, as on brushed aluminium.
    void brushedGrain (const Path& clip, float strength)
    {
        // The grain is built per picture pixel rather than per design unit, so its lines stay one
        // pixel fine. Only the bounding box is generated. The path itself is applied as a clip
        // when the result is drawn, which cuts the rounded corners.
        auto bounds = clip.getBounds().transformedBy (juce::AffineTransform::scale (kScale))
                          .getSmallestIntegerContainer()
                          .getIntersection (image.getBounds());
        if (bounds.isEmpty())
            return;

        Image grain (Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            juce::Image::BitmapData data (grain, juce::Image::BitmapData::writeOnly);
            std::vector<float> row ((size_t) bounds.getWidth());
            float rowLevel = 0.0f;
            for (int y = 0; y < bounds.getHeight(); ++y)
            {
                // Each row's level keeps 70 percent of the row above, so brightness drifts from
                // line to line instead of jumping. This value is the same along the whole row and
                // gives the long horizontal streaks.
                rowLevel = 0.7f * rowLevel + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
                float smooth = 0.0f;
                for (int x = 0; x < bounds.getWidth(); ++x)
                {
                    // Along the row the noise is smoothed much harder, over roughly 1 / 0.015 = 67
                    // pixels. That averaging also shrinks it, which is why it is multiplied by 4
                    // before being added to the row level. It restarts at zero on each row, so the
                    // left edge shows the row level alone.
                    smooth = 0.985f * smooth + 0.015f * (random.nextFloat() * 2.0f - 1.0f);
                    row[(size_t) x] = rowLevel * 0.7f + smooth * 4.0f;
                }
                for (int x = 0; x < bounds.getWidth(); ++x)
                {
                    const float v = juce::jlimit (-1.0f, 1.0f, row[(size_t) x]) * strength;
                    // The sign of v picks white or black and its size becomes the opacity, so the
                    // grain lightens and darkens whatever lies below without a colour of its own.
                    // At strength 0.035 the opacity is at most 9 of 255.
                    const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (std::abs (v) * 255.0f));
                    const auto level = (juce::uint8) (v > 0.0f ? 255 : 0);
                    data.setPixelColour (x, y, juce::Colour (level, level, level, alpha));
                }
            }
        }

        Graphics pg (image);
        Path pixelClip (clip);
        pixelClip.applyTransform (juce::AffineTransform::scale (kScale));
        pg.reduceClipRegion (pixelClip);
        pg.drawImageAt (grain, bounds.getX(), bounds.getY());
    }

    // A recessed plate with a bevel: dark lip at the top, light lip at the bottom.
    void recess (Rectangle<float> r, float corner, Colour fill, float depth = 1.0f)
    {
        auto p = rounded (r, corner);
        g.setColour (fill);
        g.fillPath (p);

        // The inner shadow is the blurred shadow of everything around the plate. A larger
        // rectangle and the plate go into one path, and the even-odd rule turns the plate into a
        // hole. Blurring this frame and clipping it to the plate leaves darkness only along the
        // inner edges, heaviest at the top because the frame is moved down.
        Path outside;
        // The frame must be wider than the blur's reach, or its outer edge would lighten the
        // shadow. At the largest depth used, 1.6, the reach is 3 * 13 pixels, or 14 units, and the
        // offset takes another 3.2, which stays within 20.
        outside.addRectangle (r.expanded (20.0f));
        outside.addRoundedRectangle (r, corner);
        outside.setUsingNonZeroWinding (false);
        blurredFill (outside, 6.0f * depth, { 0.0f, 2.0f * depth }, juce::Colours::black.withAlpha (0.75f), &p);

        g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.6f), r.getX(), r.getY(),
                                           juce::Colours::white.withAlpha (0.13f), r.getX(), r.getBottom(), false));
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }

    // A raised plate: soft shadow, body gradient, light top edge.
    void raisedPlate (Rectangle<float> r, float corner, Colour top, Colour bottom, float lift = 1.0f)
    {
        // The shadow goes down before the body, so the body hides all of it but the part that
        // spills out. Lift scales both blur and offset, making a plate with a higher lift seem
        // further from the surface.
        auto p = rounded (r, corner);
        blurredFill (p, 10.0f * lift, { 0.0f, 4.0f * lift }, juce::Colours::black.withAlpha (0.7f));
        g.setGradientFill (ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
        g.fillPath (p);
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.22f), r.getX(), r.getY(),
                                           juce::Colours::black.withAlpha (0.5f), r.getX(), r.getBottom(), false));
        // The outline is 1 unit wide and centred on its path. Pulling the path in by 0.5 keeps the
        // line inside the plate.
        g.strokePath (rounded (r.reduced (0.5f), corner), juce::PathStrokeType (1.0f));
    }

    //==============================================================================================================
    void paintBackdrop()
    {
        const Rectangle<float> all (0.0f, 0.0f, kDesignWidth, 752.0f);
        g.setColour (kBg);
        g.fillRect (all);
        // The gradient is radial: the first point is the centre and the distance to the second is
        // the radius, here 330 + 260 = 590 units. Beyond that, towards the left and right edges,
        // the colour stays kBg.
        g.setGradientFill (ColourGradient (Colour (0xFF240807), 690.0f, 330.0f, kBg, 690.0f, -260.0f, true));
        g.fillRect (all);
    }

    // Leaves 22 units free on all four sides of the 1380 x 752 design (22 + 1336 = 1358, 22 + 708
    // = 730), which is the room the shadow and the red glow have to fade out.
    Rectangle<float> chassis { 22.0f, 22.0f, 1336.0f, 708.0f };

    void paintChassis()
    {
        // The two blurred fills need the body painted over them, and the sheen and grain need the
        // body beneath them. The rim lines follow last so that the grain does not dull them.
        auto body = rounded (chassis, 26.0f);
        blurredFill (body, 40.0f, { 0.0f, 14.0f }, juce::Colours::black.withAlpha (0.9f));
        blurredFill (body, 60.0f, { 0.0f, 0.0f }, Colour (0xFFA8201A).withAlpha (0.18f));

        ColourGradient metal (Colour (0xFF2C1311), chassis.getX(), chassis.getY(), Colour (0xFF0B0404),
                              chassis.getX(), chassis.getBottom(), false);
        metal.addColour (0.22, Colour (0xFF1E0B0A));
        metal.addColour (0.6, Colour (0xFF150808));
        g.setGradientFill (metal);
        g.fillPath (body);

        // A broad soft sheen across the upper left, as from a studio light.
        g.saveState();
        g.reduceClipRegion (body);
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.06f), 300.0f, 20.0f,
                                           juce::Colours::transparentWhite, 700.0f, 500.0f, false));
        g.fillPath (body);
        g.restoreState();

        brushedGrain (body, 0.035f);

        // Bevelled rim: bright along the top, dark at the bottom.
        g.setGradientFill (ColourGradient (Colour (0xFF8A4A42), 0.0f, chassis.getY(), Colour (0xFF1A0808), 0.0f,
                                           chassis.getBottom(), false));
        // The inset of 0.8 is half the line width, which puts the outer edge of the line on the
        // body's edge. The lines further in use smaller corner radii so that they follow the same
        // curve.
        g.strokePath (rounded (chassis.reduced (0.8f), 25.0f), juce::PathStrokeType (1.6f));
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.strokePath (rounded (chassis.reduced (3.0f), 23.0f), juce::PathStrokeType (1.0f));

        // Accent pinstripe around the face.
        g.setColour (kGold2.withAlpha (0.35f));
        g.strokePath (rounded (chassis.reduced (9.0f), 19.0f), juce::PathStrokeType (0.8f));
    }

    //==============================================================================================================
    void paintHeader()
    {
        // Header band: a slightly darker glass strip across the top.
        const Rectangle<float> band (40.0f, 44.0f, 1300.0f, 160.0f);
        // The band has to come before the logo, preset and tuner blocks, because its fill is
        // opaque and those three are painted on top of it.
        recess (band, 14.0f, Colour (0xFF0F0505), 1.4f);
        g.saveState();
        g.reduceClipRegion (rounded (band, 14.0f));
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.05f), 0.0f, band.getY(),
                                           juce::Colours::transparentWhite, 0.0f, band.getY() + 60.0f, false));
        g.fillRect (band);
        g.restoreState();

        paintLogoBlock();
        paintPresetSection();
        paintTunerSection();
    }

    void paintLogoBlock()
    {
        // The emblem: a ring holding a voice pulse.
        const Point<float> c (518.0f, 114.0f);
        const float r = 38.0f;
        Path disc;
        disc.addEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
        blurredFill (disc, 18.0f, { 0.0f, 0.0f }, kGold.withAlpha (0.35f));
        blurredFill (disc, 8.0f, { 1.5f, 4.0f }, juce::Colours::black.withAlpha (0.8f));
        g.setGradientFill (ColourGradient (Colour (0xFFE8D8D4), c.x - r, c.y - r, Colour (0xFF3A2A28), c.x + r,
                                           c.y + r, false));
        g.fillPath (disc);
        const float ri = r - 5.0f;
        Path inner;
        inner.addEllipse (c.x - ri, c.y - ri, 2 * ri, 2 * ri);
        g.setGradientFill (ColourGradient (Colour (0xFF5A0C0A), c.x, c.y - ri, Colour (0xFF160404), c.x, c.y + ri,
                                           false));
        g.fillPath (inner);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.strokePath (inner, juce::PathStrokeType (1.2f));

        Path pulse;
        const int bars = 9;
        for (int i = 0; i < bars; ++i)
        {
            const float x = c.x - 20.0f + (float) i * 5.0f;
            // Half a sine wave shapes the bars. Dividing by bars + 1 keeps both end bars off the
            // zero points, so the first gets sin (0.1 pi) = 0.31 and a height of 15, while the
            // middle one gets 1 and a height of 40. Odd bars are cut to 62 percent to give an
            // uneven, voice-like outline.
            const float env = std::sin ((float) (i + 1) / (float) (bars + 1) * kPi);
            const float h = 4.0f + 36.0f * env * (i % 2 == 0 ? 1.0f : 0.62f);
            pulse.addRoundedRectangle (x - 1.6f, c.y - h / 2.0f, 3.2f, h, 1.6f);
        }
        blurredFill (pulse, 6.0f, { 0.0f, 0.0f }, kGold.withAlpha (0.9f));
        g.setGradientFill (ColourGradient (Colour (0xFFFFC4BA), c.x, c.y - 20.0f, kGold, c.x, c.y + 20.0f, false));
        g.fillPath (pulse);

        // Glass highlight on the emblem.
        Path gloss;
        gloss.addEllipse (c.x - ri * 0.8f, c.y - ri * 0.95f, ri * 1.6f, ri * 0.9f);
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.18f), c.x, c.y - ri,
                                           juce::Colours::transparentWhite, c.x, c.y - ri * 0.1f, false));
        g.fillPath (gloss);

        // Product name in polished metal.
        const Rectangle<float> nameArea (572.0f, 72.0f, 350.0f, 50.0f);
        const auto nameFont = gothic (46.0f, 0.06f);
        text ("TAVRIN SORVEL", nameArea.translated (1.0f, 3.0f), nameFont, juce::Colours::black.withAlpha (0.85f),
              juce::Justification::centredLeft);
        ColourGradient chrome (Colour (0xFFFFF4F0), 0.0f, nameArea.getY() + 8.0f, Colour (0xFF8A706C), 0.0f,
                               nameArea.getBottom() - 6.0f, false);
        // Two stops close together, at 0.5 and 0.56 of the gradient, make a sharp change of tone
        // about 2 units high across the middle of the letters. That break is what reads as a
        // reflection in metal.
        chrome.addColour (0.5, Colour (0xFFD8C4C0));
        chrome.addColour (0.56, Colour (0xFF9C827E));
        g.setGradientFill (chrome);
        g.setFont (nameFont);
        g.drawText ("TAVRIN SORVEL", nameArea, juce::Justification::centredLeft, false);

        // Accent rule and the edition line.
        g.setGradientFill (ColourGradient (kGold, 574.0f, 0.0f, kGold.withAlpha (0.0f), 920.0f, 0.0f, false));
        g.fillRect (574.0f, 126.0f, 346.0f, 1.4f);
        const auto editionFont = sansBold (17.0f, 0.32f);
        const juce::String edition ("ALL-IN-ONE ");
        text (edition, { 574.0f, 132.0f, 240.0f, 24.0f }, editionFont, kText.withAlpha (0.92f),
              juce::Justification::centredLeft);
        // The second part of the line starts where the first one ends, so it is placed by measured
        // width. The trailing space in the string is the gap between them, and the same font must
        // be used for measuring and for drawing.
        const float editionWidth = editionFont.getStringWidthFloat (edition);
        Rectangle<float> pro (574.0f + editionWidth, 132.0f, 120.0f, 24.0f);
        blurredFill ([&] {
            juce::GlyphArrangement ga;
            // The glow needs the letters as a path, and addLineOfText takes a baseline where
            // text() centres in a box. The 18 units down to the baseline are set by hand for this
            // font and box, so changing the height of either means adjusting it, or the glow slips
            // away from the letters.
            ga.addLineOfText (editionFont, "2 PRO", pro.getX(), pro.getY() + 18.0f);
            Path p;
            ga.createPath (p);
            return p;
        }(), 5.0f, { 0.0f, 0.0f }, kGold.withAlpha (0.8f));
        text ("2 PRO", pro, editionFont, Colour (0xFFFF7A6E), juce::Justification::centredLeft);
        text ("VOCAL CHANNEL STRIP", { 574.0f, 160.0f, 346.0f, 16.0f }, sans (11.0f, 0.42f), kDim,
              juce::Justification::centredLeft);
    }

    // The recess is drawn 3 units larger than the box and the fill then covers its middle, leaving
    // a dark frame around the selector. The corner grows with it so that both curves run alongside
    // each other.
    void comboBezel (Rectangle<float> box, Colour fill, float corner)
    {
        recess (box.expanded (3.0f), corner + 2.5f, Colour (0xFF070202), 0.6f);
        g.setColour (fill);
        g.fillRoundedRectangle (box, corner);
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.08f), 0.0f, box.getY(),
                                           juce::Colours::transparentWhite, 0.0f, box.getCentreY(), false));
        g.fillRoundedRectangle (box, corner);
    }

    void paintPresetSection()
    {
        // The plate must be drawn first, since it carries the preset bar, the amount row and the
        // tune, key and scale row. Sizes inside are mostly derived from the control rectangles,
        // but the caption heights and the arrow's y values are plain numbers and have to be moved
        // by hand if a control moves.
        const Rectangle<float> plate (146.0f, 58.0f, 316.0f, 140.0f);
        raisedPlate (plate, 10.0f, Colour (0xFF2A1110), Colour (0xFF140707), 0.8f);
        brushedGrain (rounded (plate, 10.0f), 0.03f);

        engraved ("FACTORY PRESET", { kPresetBar.getX(), 61.0f, 200.0f, 12.0f }, sansBold (9.0f, 0.28f), kDim,
                  juce::Justification::centredLeft);
        comboBezel (kPresetBar, Colour (0xFF470B0B), 0.14f * kPresetBar.getHeight());
        // Arrow cue just past the selector: the live box covers the bar itself.
        Path arrow;
        arrow.addTriangle (kPresetBar.getRight() + 12.0f, 86.0f, kPresetBar.getRight() + 24.0f, 86.0f,
                           kPresetBar.getRight() + 18.0f, 93.0f);
        g.setColour (kGold);
        g.fillPath (arrow);

        engraved ("PRESET AMOUNT", { kAmountSlider.getX() + 2.0f, 106.0f, 190.0f, 13.0f }, sansBold (9.0f, 0.28f),
                  kDim, juce::Justification::centredLeft);
        // The slider's own track sits in this channel.
        const Rectangle<float> track (kAmountSlider.getX(), kAmountSlider.getY() + 0.22f * kAmountSlider.getHeight(),
                                      kAmountSlider.getWidth(), 0.56f * kAmountSlider.getHeight());
        recess (track.expanded (3.0f, 3.0f), 0.4f * track.getHeight() + 3.0f, Colour (0xFF0A0303), 0.6f);
        g.setColour (Colour (0xFF150707));
        g.fillRoundedRectangle (track, 0.4f * track.getHeight());

        comboBezel (kAmountBox, Colour (0xFF360B0A), 3.0f);
        text ("100 %", kAmountBox.translated (-2.0f, -2.0f).withSizeKeepingCentre (90.0f, 28.0f), sans (19.0f, 0.0f),
              Colour (0xFFFFA093));

        // Tune switch, key and scale selectors on one rail.
        recess (kTuneButton.expanded (2.0f), 0.3f * kTuneButton.getHeight() + 2.0f, Colour (0xFF070202), 0.6f);
        const auto pill = kTuneButton.reduced (1.0f);
        g.setGradientFill (ColourGradient (Colour (0xFF3C3432), 0.0f, pill.getY(), Colour (0xFF1C1615), 0.0f,
                                           pill.getBottom(), false));
        g.fillRoundedRectangle (pill, 0.3f * pill.getHeight());
        // The right trim keeps the words clear of the lamp. With a pill 26 high the text box ends
        // at 257 - 24.7 = 232.3, and the lamp's left edge is at 240.88 - 8.32 = 232.56. Changing
        // one of these factors means checking the other.
        text ("TUNE ON", pill.withTrimmedLeft (0.3f * pill.getHeight()).withTrimmedRight (0.95f * pill.getHeight()),
              sans (0.46f * pill.getHeight(), 0.0f), Colour (0xFF8C7A76), juce::Justification::centredLeft);
        const Point<float> lamp (1.0f + kTuneButton.getX() + pill.getWidth() - 0.62f * pill.getHeight(),
                                 1.0f + kTuneButton.getY() + 0.5f * pill.getHeight());
        // Used as a radius: the ellipse below is 2 * d wide.
        const float d = 0.32f * pill.getHeight();
        g.setColour (Colour (0xFF301412));
        g.fillEllipse (lamp.x - d, lamp.y - d, 2 * d, 2 * d);

        // Key and scale share one recess that runs from the left edge of the first to the right
        // edge of the second, 272 to 422. The 2 units between the boxes show its dark floor as a
        // divider. The height comes from the key box, so both boxes need the same y and height.
        const Rectangle<float> rail (kKeyBox.getX(), kKeyBox.getY(), kScaleBox.getRight() - kKeyBox.getX(),
                                     kKeyBox.getHeight());
        recess (rail.expanded (3.0f), 6.0f, Colour (0xFF070202), 0.6f);
        g.setColour (Colour (0xFF220C0B));
        g.fillRoundedRectangle (kKeyBox, 0.14f * kKeyBox.getHeight());
        g.fillRoundedRectangle (kScaleBox, 0.14f * kScaleBox.getHeight());
        text ("C", kKeyBox.withTrimmedLeft (4.0f), sans (0.52f * kKeyBox.getHeight(), 0.0f), Colour (0xFFFFA093),
              juce::Justification::centredLeft);
        text ("Chromatic", kScaleBox.withTrimmedLeft (4.0f), sans (0.52f * kScaleBox.getHeight(), 0.0f),
              Colour (0xFFFFA093), juce::Justification::centredLeft);
        engraved ("KEY", { kKeyBox.getX(), 186.0f, kKeyBox.getWidth(), 9.0f }, sansBold (7.5f, 0.25f), kDim);
        engraved ("SCALE", { kScaleBox.getX(), 186.0f, kScaleBox.getWidth(), 9.0f }, sansBold (7.5f, 0.25f), kDim);
        engraved ("PITCH", { kTuneButton.getX(), 186.0f, kTuneButton.getWidth(), 9.0f }, sansBold (7.5f, 0.25f),
                  kDim);
    }

    void paintTunerSection()
    {
        const Rectangle<float> plate (926.0f, 52.0f, 350.0f, 140.0f);
        raisedPlate (plate, 10.0f, Colour (0xFF2A1110), Colour (0xFF140707), 0.8f);
        brushedGrain (rounded (plate, 10.0f), 0.03f);

        // Glass bezel of the tuner window.
        recess (kTunerBox.expanded (4.0f), 9.0f, Colour (0xFF050101), 1.0f);
        g.setColour (Colour (0xFF1A0B0A));
        g.fillRoundedRectangle (kTunerBox, 6.0f);

        text ("TUNER", { 954.0f, 70.0f, 60.0f, 14.0f }, sans (11.5f, 0.0f), Colour (0xFFE8D6D0),
              juce::Justification::centredLeft);
        for (int i = 0; i < 25; ++i)
        {
            // Twenty-five bars have 24 gaps, hence the division by 24: the centres run from 956 to
            // 1214, and the heights from 13 to 50, both in even steps. Each bar is drawn upwards
            // from y 118, just above the baseline.
            const float x = 956.0f + (float) i * 258.0f / 24.0f;
            const float h = 13.0f + (float) i * 37.0f / 24.0f;
            g.setColour (Colour (0xFF4E1512));
            g.fillRoundedRectangle (x - 2.6f, 118.0f - h, 5.2f, h, 1.6f);
        }
        g.setColour (Colour (0xFF6A2420));
        g.fillRect (952.0f, 118.5f, 266.0f, 1.0f);
        g.setColour (Colour (0xFFE8D6D0));
        g.fillRect (1087.0f, 68.0f, 1.2f, 52.0f);
        const auto scaleFont = sans (11.0f, 0.0f);
        text ("-50", { 954.0f, 122.0f, 40.0f, 14.0f }, scaleFont, Colour (0xFFE8D6D0), juce::Justification::centredLeft);
        text ("0", { 1068.0f, 122.0f, 40.0f, 14.0f }, scaleFont, Colour (0xFFE8D6D0));
        text ("+50", { 1180.0f, 122.0f, 40.0f, 14.0f }, scaleFont, Colour (0xFFE8D6D0),
              juce::Justification::centredRight);
        text ("--", { 1219.0f, 86.0f, 40.0f, 26.0f }, sansBold (22.0f, 0.0f), Colour (0xFF6A2420));
        text ("cents", { 1219.0f, 114.0f, 40.0f, 12.0f }, sans (10.0f, 0.0f), Colour (0xFFD8C2BC));

        // Reflection across the glass, kept faint so the live meter reads through it.
        g.saveState();
        g.reduceClipRegion (rounded (kTunerBox, 6.0f));
        Path glare;
        glare.startNewSubPath (kTunerBox.getX(), kTunerBox.getY());
        glare.lineTo (kTunerBox.getX() + 170.0f, kTunerBox.getY());
        glare.lineTo (kTunerBox.getX() + 110.0f, kTunerBox.getBottom());
        glare.lineTo (kTunerBox.getX(), kTunerBox.getBottom());
        glare.closeSubPath();
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillPath (glare);
        g.restoreState();

        paintViewButton (kPanelsButton, "PRO PANELS", false);
        paintViewButton (kMixerButton, "OPEN MIXER", true);
    }

    // Sizes follow the button's height, while the icon takes a fixed strip at the left. The
    // caption is centred in what remains after 26 units, so a wider icon needs a larger trim
    // there.
    void paintViewButton (Rectangle<float> r, const juce::String& caption, bool mixerIcon)
    {
        const float corner = 0.28f * r.getHeight();
        raisedPlate (r, corner, Colour (0xFF4A3A38), Colour (0xFF1E1614), 0.5f);
        auto face = r.reduced (2.0f);
        g.setGradientFill (ColourGradient (Colour (0xFF3A2C2A), 0.0f, face.getY(), Colour (0xFF181010), 0.0f,
                                           face.getBottom(), false));
        g.fillRoundedRectangle (face, corner - 1.5f);
        g.setColour (Colour (0xFF0A0404));
        g.drawRoundedRectangle (face, corner - 1.5f, 0.8f);

        // Small icon: three panels, or three faders for the mixer.
        const float iconX = face.getX() + 12.0f, cy = face.getCentreY();
        g.setColour (kGold);
        for (int i = 0; i < 3; ++i)
        {
            if (mixerIcon)
            {
                const float x = iconX + (float) i * 5.0f;
                g.fillRect (x, cy - 7.0f, 1.2f, 14.0f);
                // The remainder staggers the three fader caps without a table: for i = 0, 1, 2 it
                // gives 0, 5 and 1 units down from the highest position.
                g.fillRoundedRectangle (x - 1.8f, cy - 5.0f + (float) ((i * 5) % 9), 4.8f, 2.6f, 0.8f);
            }
            else
            {
                g.drawRoundedRectangle (iconX - 1.0f + (float) i * 5.5f, cy - 6.0f, 4.4f, 12.0f, 1.0f, 1.0f);
            }
        }
        text (caption, face.withTrimmedLeft (26.0f).withTrimmedRight (6.0f), sansBold (12.5f, 0.16f), kText,
              juce::Justification::centred);
    }

    //==============================================================================================================
    const Rectangle<float> singerWindow { 40.0f, 216.0f, 172.0f, 494.0f };

    void paintSingerWindow()
    {
        const auto w = singerWindow;
        recess (w, 14.0f, Colour (0xFF0A0303), 1.4f);

        g.saveState();
        g.reduceClipRegion (rounded (w.reduced (1.0f), 13.0f));
        // From here until restoreState the coordinates count from the window's top left corner.
        // The clip was set before the shift because it is given in design coordinates. blurredFill
        // does not see this shift, so a glow added in this part would land in the wrong place.
        g.addTransform (juce::AffineTransform::translation (w.getX(), w.getY()));

        // Backlight: a deep red wash with a hot spot behind the head.
        g.setGradientFill (ColourGradient (Colour (0xFF8C1E16), 78.0f, 150.0f, Colour (0xFF120404), 78.0f, 420.0f,
                                           true));
        g.fillRect (0.0f, 0.0f, w.getWidth(), w.getHeight());

        // Stage light beams from above.
        for (int i = 0; i < 3; ++i)
        {
            Path beam;
            // The beams start at 30, 85 and 140, a little above the window, and widen from 8 to
            // 110 units. The terms with i pull the lower ends closer together, centred on 45, 70
            // and 95, so the outer beams lean towards each other.
            const float top = 30.0f + (float) i * 55.0f;
            beam.startNewSubPath (top - 4.0f, -10.0f);
            beam.lineTo (top + 4.0f, -10.0f);
            beam.lineTo (top + 70.0f - (float) i * 30.0f, w.getHeight());
            beam.lineTo (top - 40.0f - (float) i * 30.0f, w.getHeight());
            beam.closeSubPath();
            g.setGradientFill (ColourGradient (Colour (0xFFFFB0A0).withAlpha (0.16f), top, 0.0f,
                                               juce::Colours::transparentWhite, top, w.getHeight() * 0.8f, false));
            g.fillPath (beam);
        }

        // Haze dots drifting in the light.
        for (int i = 0; i < 60; ++i)
        {
            // Each dot takes four random values in a fixed order, and the deck and right section
            // draw their grain from the same sequence later. Changing the number of dots therefore
            // alters that grain too.
            const float x = random.nextFloat() * w.getWidth(), y = random.nextFloat() * w.getHeight() * 0.7f;
            const float s = 0.6f + random.nextFloat() * 1.4f;
            g.setColour (Colour (0xFFFFC0B0).withAlpha (0.05f + 0.15f * random.nextFloat()));
            g.fillEllipse (x, y, s, s);
        }

        // Sound rings leaving the microphone.
        for (int i = 0; i < 4; ++i)
        {
            Path ring;
            const float rr = 22.0f + (float) i * 13.0f;
            // Arc angles also start at the top and run clockwise, so each ring covers 18 to 72
            // degrees, up and to the right. The radii grow from 22 to 61 while the opacity falls
            // from 0.6 to 0.21.
            ring.addCentredArc (104.0f, 142.0f, rr, rr, 0.0f, 0.1f * kPi, 0.4f * kPi, true);
            g.setColour (kGold.withAlpha (0.6f - (float) i * 0.13f));
            g.strokePath (ring, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }

        // Each part gets a rim of back light on its upper left edges, then its dark body on top.
        const ColourGradient bodyShade (Colour (0xFF1E0908), 60.0f, 120.0f, Colour (0xFF050101), 60.0f, 480.0f,
                                        false);
        // The part is filled three times: two slightly shifted light copies, then the dark body,
        // which hides all but a thin edge of them. The body gradient is shared and fixed to the
        // window, so stand, singer and arm darken as one figure. The calls below go from back to
        // front.
        auto silhouette = [&] (const Path& part, float rim) {
            g.setColour (Colour (0xFFFF9282).withAlpha (0.9f * rim));
            g.fillPath (part, juce::AffineTransform::translation (-1.3f, -1.1f));
            g.setColour (kGold.withAlpha (0.45f * rim));
            g.fillPath (part, juce::AffineTransform::translation (0.9f, -0.5f));
            g.setGradientFill (bodyShade);
            g.fillPath (part);
        };

        silhouette (micStand(), 0.8f);
        silhouette (singerBody(), 1.0f);
        silhouette (singerArm(), 0.9f);
        paintMicrophone();

        g.restoreState();

        // Glass over the window.
        g.saveState();
        g.reduceClipRegion (rounded (w.reduced (1.0f), 13.0f));
        Path glare;
        glare.startNewSubPath (w.getX(), w.getY());
        glare.lineTo (w.getX() + 110.0f, w.getY());
        glare.lineTo (w.getX(), w.getY() + 260.0f);
        glare.closeSubPath();
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.09f), w.getX(), w.getY(),
                                           juce::Colours::transparentWhite, w.getX() + 60.0f, w.getY() + 130.0f,
                                           false));
        g.fillPath (glare);
        g.restoreState();

        engraved ("LEAD VOCAL", { w.getX(), w.getBottom() - 30.0f, w.getWidth(), 20.0f }, sansBold (10.0f, 0.4f),
                  kText.withAlpha (0.85f));
    }

    // A singer in profile facing right, head lifted into the microphone. Window-local coordinates.
    static Path singerBody()
    {
        Path p;
        p.startNewSubPath (46.0f, 134.0f);
        p.cubicTo (46.0f, 112.0f, 68.0f, 100.0f, 86.0f, 112.0f);   // crown to forehead
        p.cubicTo (91.0f, 117.0f, 93.0f, 124.0f, 93.0f, 129.0f);   // brow
        p.cubicTo (96.0f, 133.0f, 100.0f, 137.0f, 100.0f, 140.0f); // nose tip
        p.cubicTo (98.0f, 142.5f, 95.0f, 143.0f, 94.0f, 145.0f);   // under the nose
        p.lineTo (96.5f, 149.0f);                                  // upper lip
        p.lineTo (92.5f, 151.5f);                                  // open mouth
        p.lineTo (95.0f, 155.5f);                                  // lower lip
        p.cubicTo (94.0f, 161.0f, 91.0f, 166.0f, 86.0f, 168.0f);   // chin
        p.cubicTo (81.0f, 170.0f, 77.0f, 173.0f, 76.0f, 182.0f);   // throat
        p.cubicTo (76.0f, 192.0f, 86.0f, 200.0f, 92.0f, 214.0f);   // collarbone to chest
        p.cubicTo (100.0f, 232.0f, 100.0f, 262.0f, 94.0f, 290.0f);
        p.cubicTo (90.0f, 312.0f, 88.0f, 330.0f, 92.0f, 360.0f);   // waist
        p.cubicTo (96.0f, 390.0f, 102.0f, 440.0f, 104.0f, 520.0f); // hip and leg
        p.lineTo (22.0f, 520.0f);
        p.cubicTo (24.0f, 440.0f, 30.0f, 390.0f, 34.0f, 350.0f);
        p.cubicTo (36.0f, 320.0f, 26.0f, 280.0f, 28.0f, 240.0f);   // back
        p.cubicTo (29.0f, 212.0f, 40.0f, 196.0f, 54.0f, 186.0f);   // shoulder to nape
        p.cubicTo (50.0f, 172.0f, 46.0f, 156.0f, 46.0f, 134.0f);
        p.closeSubPath();

        // Hair gathered into a tail that swings down the back.
        Path hair;
        hair.startNewSubPath (50.0f, 118.0f);
        hair.cubicTo (36.0f, 124.0f, 30.0f, 146.0f, 30.0f, 170.0f);
        hair.cubicTo (30.0f, 196.0f, 22.0f, 214.0f, 12.0f, 228.0f);
        hair.cubicTo (30.0f, 222.0f, 40.0f, 204.0f, 44.0f, 184.0f);
        hair.cubicTo (48.0f, 166.0f, 50.0f, 150.0f, 58.0f, 134.0f);
        hair.closeSubPath();
        p.addPath (hair);
        return p;
    }

    // The near arm, elbow down, hand round the microphone's handle.
    static Path singerArm()
    {
        Path bone;
        bone.startNewSubPath (56.0f, 204.0f);
        bone.cubicTo (60.0f, 232.0f, 66.0f, 252.0f, 76.0f, 262.0f);
        bone.cubicTo (88.0f, 244.0f, 100.0f, 214.0f, 110.0f, 186.0f);
        Path arm;
        // The arm is drawn as a bent centre line and then widened to 13 units with round joints
        // and ends, which turns it into a shape that silhouette can fill. The hand is an ellipse
        // centred on (109.5, 181), over the end of that line.
        juce::PathStrokeType (13.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (arm, bone);
        arm.addEllipse (102.0f, 172.0f, 15.0f, 18.0f);
        return arm;
    }

    static Path micStand()
    {
        Path line;
        line.startNewSubPath (146.0f, 520.0f);
        line.lineTo (146.0f, 232.0f);
        line.lineTo (124.0f, 196.0f);
        Path p;
        juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (p, line);
        p.addRoundedRectangle (140.0f, 226.0f, 12.0f, 10.0f, 2.0f); // boom clamp
        return p;
    }

    // A handheld dynamic microphone angled at the mouth: dark handle, lit mesh head.
    void paintMicrophone()
    {
        g.saveState();
        // The microphone is drawn upright around its own origin, then turned by 0.62 radians to
        // the left and moved to the hand. The centre of the head, (0, -25.5), ends up near (97,
        // 155) in the window, right at the mouth. If the singer or the arm changes, this angle and
        // position must follow.
        g.addTransform (juce::AffineTransform::rotation (-0.62f).translated (112.0f, 176.0f));
        Path handle;
        handle.startNewSubPath (-4.5f, -18.0f);
        handle.lineTo (4.5f, -18.0f);
        handle.lineTo (2.6f, 14.0f);
        handle.lineTo (-2.6f, 14.0f);
        handle.closeSubPath();
        g.setGradientFill (ColourGradient (Colour (0xFF3A2A28), -4.0f, 0.0f, Colour (0xFF080404), 4.0f, 0.0f,
                                           false));
        g.fillPath (handle);

        const Rectangle<float> head (-7.5f, -34.0f, 15.0f, 17.0f);
        g.setGradientFill (ColourGradient (Colour (0xFFE8D0CA), head.getX(), head.getY(), Colour (0xFF241412),
                                           head.getRight(), head.getBottom(), false));
        g.fillEllipse (head);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        for (int i = 1; i < 5; ++i)
        {
            g.fillRect (head.getX() + (float) i * 3.0f, head.getY() + 1.0f, 0.5f, head.getHeight() - 2.0f);
            g.fillRect (head.getX() + 1.0f, head.getY() + (float) i * 3.4f, head.getWidth() - 2.0f, 0.5f);
        }
        g.setColour (Colour (0xFF160A0A));
        g.fillRect (-5.5f, -18.5f, 11.0f, 2.0f);
        g.restoreState();
    }

    //==============================================================================================================
    const Rectangle<float> deck { 224.0f, 216.0f, 820.0f, 494.0f };

    void paintKnobDeck()
    {
        recess (deck, 16.0f, Colour (0xFF120606), 1.6f);
        g.saveState();
        g.reduceClipRegion (rounded (deck.reduced (1.0f), 15.0f));
        g.setGradientFill (ColourGradient (Colour (0xFF2A0E0C), 560.0f, 420.0f, Colour (0xFF0C0404), 560.0f, 800.0f,
                                           true));
        g.fillRect (deck);
        g.restoreState();
        brushedGrain (rounded (deck.reduced (1.0f), 15.0f), 0.025f);

        paintVoiceDisplay();
        // The traces run from knob centre to knob centre and rely on the knobs being painted
        // afterwards to cover their ends.
        paintDeckTraces();

        for (const auto& k : kKnobs)
            paintKnob (k);

        // The middle dots are written as UTF-8 bytes and need fromUTF8 to be read correctly. The
        // spaces after them also matter: a hex escape takes in all hex digits that follow, so a
        // letter such as D directly behind it would become part of the number.
        engraved (juce::String::fromUTF8 ("TS-2 PRO  \xc2\xb7  PITCH  \xc2\xb7  DYNAMICS  \xc2\xb7  SPACE"),
                  { deck.getX(), deck.getBottom() - 34.0f, deck.getWidth(), 20.0f }, sansBold (9.5f, 0.5f),
                  kDim.withAlpha (0.75f));
    }

    // A small glass display above the central knobs with a pitch trace being pulled onto note lines.
    void paintVoiceDisplay()
    {
        const Rectangle<float> disp (470.0f, 236.0f, 446.0f, 84.0f);
        recess (disp.expanded (3.0f), 9.0f, Colour (0xFF060202), 1.0f);
        g.setGradientFill (ColourGradient (Colour (0xFF2A0706), disp.getCentreX(), disp.getCentreY(),
                                           Colour (0xFF0A0202), disp.getX(), disp.getY(), true));
        g.fillRoundedRectangle (disp, 6.0f);

        g.saveState();
        g.reduceClipRegion (rounded (disp, 6.0f));

        // Note lines.
        for (int i = 1; i < 6; ++i)
        {
            const float y = disp.getY() + (float) i * disp.getHeight() / 6.0f;
            g.setColour (Colour (0xFF5A1C18).withAlpha (i == 3 ? 0.9f : 0.5f));
            g.fillRect (disp.getX() + 8.0f, y, disp.getWidth() - 16.0f, 0.6f);
        }
        for (int i = 1; i < 12; ++i)
        {
            const float x = disp.getX() + (float) i * disp.getWidth() / 12.0f;
            g.setColour (Colour (0xFF3A1210).withAlpha (0.6f));
            g.fillRect (x, disp.getY() + 6.0f, 0.5f, disp.getHeight() - 12.0f);
        }

        // The sung pitch, wandering, and the corrected pitch snapping to note lines.
        Path raw, fixed;
        const float step = disp.getHeight() / 6.0f;
        // Each entry is the number of a horizontal line counted from the top, so a larger number
        // is a lower pitch on the display. There must be ten entries to match the factor 10 and
        // the limit 9 in the loop.
        const int notes[] = { 3, 3, 2, 2, 4, 4, 3, 1, 1, 2 };
        for (int i = 0; i <= 200; ++i)
        {
            const float t = (float) i / 200.0f;
            const float x = disp.getX() + 10.0f + t * (disp.getWidth() - 20.0f);
            // At the last sample t is 1 and t * 10 is 10, one past the table. The limit keeps it
            // in segment 9.
            const int seg = juce::jmin (9, (int) (t * 10.0f));
            const float local = t * 10.0f - (float) seg;
            const float target = disp.getY() + step * (float) notes[seg];
            const float prev = disp.getY() + step * (float) notes[juce::jmax (0, seg - 1)];
            const float glide = juce::jmin (1.0f, local * 6.0f);
            const float snapped = prev + (target - prev) * (glide * glide * (3.0f - 2.0f * glide));
            const float wobble = 4.0f * std::sin (t * 61.0f) + 2.5f * std::sin (t * 23.0f + 1.0f);
            if (i == 0)
            {
                raw.startNewSubPath (x, snapped + wobble);
                fixed.startNewSubPath (x, snapped);
            }
            else
            {
                raw.lineTo (x, snapped + wobble);
                fixed.lineTo (x, snapped);
            }
        }
        g.setColour (Colour (0xFFB07068).withAlpha (0.45f));
        g.strokePath (raw, juce::PathStrokeType (1.0f));
        Path glow;
        // blurredFill fills shapes and cannot draw lines, so the trace is first turned into the
        // outline of a 2-unit stroke. The display shape goes along as a clip because the clip set
        // on g does not reach it.
        juce::PathStrokeType (2.0f).createStrokedPath (glow, fixed);
        const auto screen = rounded (disp, 6.0f);
        blurredFill (glow, 5.0f, { 0.0f, 0.0f }, kGold.withAlpha (0.9f), &screen);
        g.setColour (Colour (0xFFFF8A7E));
        g.strokePath (fixed, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Glass sheen.
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.07f), 0.0f, disp.getY(),
                                           juce::Colours::transparentWhite, 0.0f, disp.getCentreY(), false));
        g.fillRect (disp.withHeight (disp.getHeight() * 0.5f));
        g.restoreState();

        text ("VOICE", disp.reduced (8.0f, 5.0f), sansBold (8.0f, 0.4f), kDim.withAlpha (0.8f),
              juce::Justification::topLeft);
        text ("CORRECTED", disp.reduced (8.0f, 5.0f), sansBold (8.0f, 0.4f), kGold.withAlpha (0.9f),
              juce::Justification::topRight);
    }

    // Faint engraved lines tying the knobs together like a signal path.
    void paintDeckTraces()
    {
        Path traces;
        auto link = [&] (const KnobSpot& a, const KnobSpot& b) {
            traces.startNewSubPath (a.cx, a.cy);
            traces.lineTo (b.cx, b.cy);
        };
        // The indices refer to rows of kKnobs: the upper three are joined in a row, the lower
        // three likewise, and the last link connects the two rows on the right.
        link (kKnobs[0], kKnobs[1]);
        link (kKnobs[1], kKnobs[2]);
        link (kKnobs[3], kKnobs[4]);
        link (kKnobs[4], kKnobs[5]);
        link (kKnobs[2], kKnobs[5]);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.strokePath (traces, juce::PathStrokeType (2.2f));
        g.setColour (kGold2.withAlpha (0.32f));
        g.strokePath (traces, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.0f, 0.5f));
    }

    // Builds the knob from the outside in: well, ticks, cap with its shadow, knurl, top face,
    // dimple and caption. Each layer covers the middle of the one before. No pointer is drawn, so
    // the same picture suits any value of the control.
    void paintKnob (const KnobSpot& k)
    {
        const Point<float> c (k.cx, k.cy);
        const float R = k.size / 2.0f;

        // Well: the live control's groove and value arc run around it at 0.93 R.
        Path well;
        well.addEllipse (c.x - R * 1.02f, c.y - R * 1.02f, R * 2.04f, R * 2.04f);
        g.setGradientFill (ColourGradient (Colour (0xFF040101), c.x - R, c.y - R, Colour (0xFF2C100E), c.x + R,
                                           c.y + R, false));
        g.fillPath (well);
        g.setColour (juce::Colours::black);
        g.strokePath (well, juce::PathStrokeType (1.0f));

        // Scale ticks outside the well, left out where a neighbour's caption runs.
        for (int i = 0; i <= 10; ++i)
        {
            const float a = kArcStart + (float) i / 10.0f * (kArcEnd - kArcStart);
            // Ticks 0, 5 and 10 are the long ones, at the two ends of the arc and straight up.
            const bool major = (i % 5 == 0);
            const auto p0 = onCircle (c, R * 1.08f, a);
            const auto p1 = onCircle (c, R * (major ? 1.19f : 1.14f), a);
            // The tick's box is widened by 1.5 units so that a tick that only comes close to a
            // caption is dropped as well. The test uses captionArea, the same function that places
            // the captions, so ticks and text stay in step when the table changes. The knob's own
            // caption is left out of the test.
            const auto tickBox = Rectangle<float> (p0, p1).expanded (1.5f);
            bool hidden = false;
            for (const auto& other : kKnobs)
                hidden = hidden || (&other != &k && captionArea (other).intersects (tickBox));
            if (hidden)
                continue;
            g.setColour (major ? kGold.withAlpha (0.85f) : Colour (0xFF8A5A52));
            g.drawLine ({ p0, p1 }, major ? 1.6f : 1.1f);
        }

        // Cap.
        const float capR = R * 0.8f;
        Path cap;
        cap.addEllipse (c.x - capR, c.y - capR, 2 * capR, 2 * capR);
        blurredFill (cap, R * 0.22f, { R * 0.07f, R * 0.12f }, juce::Colours::black.withAlpha (0.9f));

        ColourGradient skirt (Colour (0xFF7A6A66), c.x - capR, c.y - capR, Colour (0xFF0C0808), c.x + capR * 0.7f,
                              c.y + capR * 0.7f, false);
        skirt.addColour (0.45, Colour (0xFF2E2422));
        g.setGradientFill (skirt);
        g.fillPath (cap);

        // Knurled edge.
        const int ridges = 72;
        for (int i = 0; i < ridges; ++i)
        {
            const float a = (float) i / (float) ridges * 2.0f * kPi;
            const float lit = 0.5f + 0.5f * std::cos (a + 0.25f * kPi); // brightest towards the top left
            const auto p0 = onCircle (c, capR * 0.9f, a);
            const auto p1 = onCircle (c, capR * 0.995f, a);
            // Light and dark lines alternate every 5 degrees. Only the light ones follow the
            // lighting, with an opacity from 0.05 to 0.23, while the dark ones stay at 0.35, so
            // the grooves remain visible on the shaded side.
            g.setColour ((i % 2 == 0 ? juce::Colours::white : juce::Colours::black)
                             .withAlpha (i % 2 == 0 ? 0.05f + 0.18f * lit : 0.35f));
            g.drawLine ({ p0, p1 }, 0.7f);
        }

        // Top face with a spun (conical) finish.
        const float topR = capR * 0.86f;
        Path top;
        top.addEllipse (c.x - topR, c.y - topR, 2 * topR, 2 * topR);
        g.setGradientFill (ColourGradient (Colour (0xFF4A3E3C), c.x - topR, c.y - topR, Colour (0xFF161112),
                                           c.x + topR, c.y + topR, false));
        g.fillPath (top);

        g.saveState();
        g.reduceClipRegion (top);
        const int wedges = 180;
        for (int i = 0; i < wedges; ++i)
        {
            const float a0 = (float) i / (float) wedges * 2.0f * kPi;
            // Each wedge is 5 percent wider than its 2-degree share. The small overlap prevents
            // hairline gaps between neighbours. The wedges also reach past the rim, and the clip
            // trims them to the round face.
            const float a1 = a0 + 2.0f * kPi / (float) wedges * 1.05f;
            const float mid = 0.5f * (a0 + a1);
            // Spun metal shows two bright lobes along the light's axis.
            const float lobe = std::pow (std::abs (std::cos (mid + 0.25f * kPi)), 6.0f);
            // The fine variation is computed from the wedge number, not drawn from the random
            // sequence. All knobs get the same pattern, and the later grain is not affected.
            const float grain = 0.5f + 0.5f * std::sin ((float) i * 12.9898f) * std::sin ((float) i * 4.1414f);
            Path wedge;
            wedge.startNewSubPath (c);
            wedge.lineTo (onCircle (c, topR * 1.1f, a0));
            wedge.lineTo (onCircle (c, topR * 1.1f, a1));
            wedge.closeSubPath();
            g.setColour (juce::Colours::white.withAlpha (0.02f + 0.16f * lobe + 0.03f * grain));
            g.fillPath (wedge);
        }
        // Soft highlight towards the light.
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.16f), c.x - topR * 0.45f,
                                           c.y - topR * 0.5f, juce::Colours::transparentWhite, c.x - topR * 0.45f
                                               + topR * 0.9f, c.y - topR * 0.5f, true));
        g.fillPath (top);
        g.restoreState();

        // Chamfer between the top face and the knurl.
        g.setGradientFill (ColourGradient (Colour (0xFFD8C8C4), c.x - topR, c.y - topR, Colour (0xFF050303),
                                           c.x + topR * 0.5f, c.y + topR * 0.5f, false));
        // The stroke comes after restoreState on purpose: the clip to the top face would cut off
        // the outer half of the line.
        g.strokePath (top, juce::PathStrokeType (1.3f));
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.strokePath (cap, juce::PathStrokeType (1.0f));

        // Centre dimple.
        const float dimR = topR * 0.16f;
        // Dark at the upper left and light at the lower right, the reverse of the cap's shading,
        // which makes this circle read as a hollow.
        g.setGradientFill (ColourGradient (Colour (0xFF0E0A0A), c.x - dimR, c.y - dimR, Colour (0xFF6A5C5A),
                                           c.x + dimR, c.y + dimR, false));
        g.fillEllipse (c.x - dimR, c.y - dimR, 2 * dimR, 2 * dimR);

        // The box is widened by 10 units on each side for drawing only, so the text has room to
        // spare. captionArea itself stays tight because the overlap tests depend on it.
        engraved (k.caption, captionArea (k).expanded (10.0f, 0.0f), captionFont(), kText);
    }

    // Shared by measuring in captionArea and drawing in paintKnob. Using different fonts there
    // would make the overlap tests judge a width that is not the one drawn.
    static juce::Font captionFont() { return sansBold (12.0f, 0.22f); }

    // Captions sit under their knob, tucked in closer where the next knob down leaves no room.
    static Rectangle<float> captionArea (const KnobSpot& k)
    {
        const float R = k.size / 2.0f;
        const float w = captionFont().getStringWidthFloat (k.caption) + 6.0f;
        auto area = Rectangle<float> (k.cx - w / 2.0f, k.cy + 1.2f * R, w, 14.0f);
        for (const auto& other : kKnobs)
        {
            const float r = other.size / 2.0f * 1.02f;
            // The test uses the square around the other knob's well, so it also reacts near the
            // corners. The COMPRESSOR caption would start at 402 + 75 = 477, but the square of
            // DELAY begins at 480.2, inside its 14-unit height, so it moves up to 467.4. Further
            // hits set the same y again and change nothing.
            if (&other != &k && area.intersects (Rectangle<float> (other.cx - r, other.cy - r, 2 * r, 2 * r)))
                area.setY (k.cy + 1.03f * R + 1.0f);
        }
        return area;
    }

    //==============================================================================================================
    const Rectangle<float> rightSection { 1056.0f, 216.0f, 284.0f, 494.0f };

    void paintRightSection()
    {
        recess (rightSection, 16.0f, Colour (0xFF120606), 1.6f);
        brushedGrain (rounded (rightSection.reduced (1.0f), 15.0f), 0.025f);

        // Doubler mode list bezel.
        recess (kModeList.expanded (4.0f), 6.0f, Colour (0xFF040101), 0.8f);
        paintModeList();

        // Fader slot and scale.
        const Rectangle<float> plate (kMixFader.getX() - 10.0f, kMixFader.getY() - 8.0f, kMixFader.getWidth() + 54.0f,
                                      kMixFader.getHeight() + 16.0f);
        raisedPlate (plate, 8.0f, Colour (0xFF261010), Colour (0xFF120606), 0.6f);

        // The scale spans the travel of the thumb's centre, not the whole control, so it is pulled
        // in by the thumb radius at both ends. For a width of 44 that is floor (11.44) = 11, which
        // gives 372 to 574 and 20.2 units per tick. The slot extends 6 units further at each end.
        const float thumbR = std::floor (0.26f * kMixFader.getWidth());
        const float topY = kMixFader.getY() + thumbR, bottomY = kMixFader.getBottom() - thumbR;
        const float cx = kMixFader.getCentreX();
        const Rectangle<float> slot (cx - 4.0f, topY - 6.0f, 8.0f, bottomY - topY + 12.0f);
        recess (slot.expanded (2.0f), 5.0f, Colour (0xFF060202), 0.8f);
        g.setGradientFill (ColourGradient (juce::Colours::black, slot.getX(), 0.0f, Colour (0xFF1C0A08),
                                           slot.getRight(), 0.0f, false));
        g.fillRoundedRectangle (slot, 4.0f);
        g.setColour (kGold.withAlpha (0.22f));
        g.fillRect (cx - 0.5f, topY, 1.0f, bottomY - topY);

        const auto scaleFont = sansBold (8.5f, 0.05f);
        for (int i = 0; i <= 10; ++i)
        {
            const float y = topY + (float) i / 10.0f * (bottomY - topY);
            const bool major = (i % 5 == 0);
            g.setColour (major ? kDim : kDim.withAlpha (0.55f));
            g.fillRect (kMixFader.getX() + 2.0f, y - 0.5f, major ? 10.0f : 6.0f, 1.0f);
            // The ticks on the right start further left when they are longer, so that they all end
            // 2 units inside the edge, mirroring the left side.
            g.fillRect (kMixFader.getRight() - (major ? 12.0f : 8.0f), y - 0.5f, major ? 10.0f : 6.0f, 1.0f);
            // Only even steps are labelled, from 100 at the top down to 0 in steps of 20. The
            // middle tick is long but has no number, because step 5 is odd.
            if (i % 2 == 0)
                text (juce::String (100 - i * 10), { kMixFader.getRight() + 4.0f, y - 5.0f, 26.0f, 10.0f },
                      scaleFont, major ? kText.withAlpha (0.85f) : kDim, juce::Justification::centredLeft);
        }
        engraved ("WET", { kMixFader.getX() - 10.0f, kMixFader.getY() - 22.0f, 64.0f, 12.0f },
                  sansBold (8.5f, 0.3f), kDim);
        engraved ("DRY/WET", { kMixFader.getX() - 30.0f, kMixFader.getBottom() + 12.0f, 104.0f, 16.0f },
                  sansBold (12.0f, 0.22f), kText);

        paintSignalChain();
    }

    // The mode list as the live list draws it with its default row, so the face reads complete on its own.
    void paintModeList()
    {
        const auto m = kModeList;
        // Sizes are given for a list 85 units high and scaled by s, which is 1 with the present
        // rectangle. The header takes 17 units and the five rows share 67, so each is 13.4 high
        // including a gap of 1.
        const float s = m.getHeight() / 85.0f, w = m.getWidth();
        g.saveState();
        g.addTransform (juce::AffineTransform::translation (m.getX(), m.getY()));
        g.setColour (Colour (0xFF160A0A));
        g.fillRect (0.0f, 0.0f, w, m.getHeight());
        text ("DOUBLER MODE", { 6 * s, s, w, 14 * s }, sansBold (8.2f * s, 0.0f), Colour (0xFFEC6A5E),
              juce::Justification::centredLeft);
        Path arrow;
        arrow.addTriangle (w - 15 * s, 5.5f * s, w - 6 * s, 5.5f * s, w - 10.5f * s, 11 * s);
        g.setColour (Colour (0xFFFF5A4E));
        g.fillPath (arrow);
        g.setColour (Colour (0xFF4C1C18));
        g.fillRect (3 * s, 16 * s, w - 6 * s, 1.0f);
        const char* modes[] = { "Double Tight", "Double Wide", "Stack 3", "Haas Delay", "Octave Up" };
        const float r = 67 * s / 5.0f;
        for (int i = 0; i < 5; ++i)
        {
            const float y = 17 * s + (float) i * r;
            // Row 1 is shown as selected, with the bar behind it and dark, bold text on top. The
            // bar must be drawn before the text.
            if (i == 1)
            {
                g.setColour (Colour (0xFFE8383A));
                g.fillRoundedRectangle (3 * s, y, w - 6 * s, r - s, 2.5f * s);
            }
            text (modes[i], { 8 * s, y, w - 11 * s, r - s }, i == 1 ? sansBold (9.6f * s, 0.0f) : sans (9.6f * s, 0.0f),
                  i == 1 ? Colour (0xFF1C0505) : Colour (0xFFF09284), juce::Justification::centredLeft);
        }
        g.restoreState();
    }

    // The processing order, listed like the legend on a rack unit.
    void paintSignalChain()
    {
        const Rectangle<float> panel (1204.0f, 246.0f, 120.0f, 380.0f);
        recess (panel, 8.0f, Colour (0xFF0C0404), 0.8f);
        engraved ("SIGNAL CHAIN", { panel.getX(), panel.getY() + 8.0f, panel.getWidth(), 12.0f },
                  sansBold (8.5f, 0.3f), kGold.withAlpha (0.9f));

        const char* stages[] = { "INPUT", "AUTO-TUNE", "EQUALIZER", "DE-ESSER", "COMPRESSOR",
                                 "SATURATOR", "DOUBLER", "DELAY", "REVERB", "LIMITER" };
        const float top = panel.getY() + 34.0f, pitch = 33.0f;
        // The number of stages is written out in several places: this limit, the test for the last
        // connector and the tests for the two highlighted ends. Adding a stage means changing them
        // all and checking that the list still fits the panel, where the last row now ends at y
        // 589 of 626.
        for (int i = 0; i < 10; ++i)
        {
            const float y = top + (float) i * pitch;
            const Point<float> dot (panel.getX() + 16.0f, y + 6.0f);
            if (i < 9)
            {
                g.setColour (kGold2.withAlpha (0.6f));
                // With rows 33 apart, the line is 25 long and starts 4 below the dot's centre. As
                // the dots have a radius of 3, a gap of 1 unit remains at either end.
                g.fillRect (dot.x - 0.5f, dot.y + 4.0f, 1.0f, pitch - 8.0f);
            }
            g.setColour (i == 0 || i == 9 ? kGold : Colour (0xFF7A2820));
            g.fillEllipse (dot.x - 3.0f, dot.y - 3.0f, 6.0f, 6.0f);
            text (stages[i], { dot.x + 9.0f, y, 90.0f, 12.0f }, sansBold (8.5f, 0.12f),
                  i == 0 || i == 9 ? kText : kDim, juce::Justification::centredLeft);
        }
    }

    //==============================================================================================================
    void paintScrews()
    {
        const Point<float> spots[] = { { 36.0f, 34.0f },  { 1344.0f, 34.0f }, { 36.0f, 718.0f },
                                       { 1344.0f, 718.0f }, { 690.0f, 34.0f }, { 690.0f, 718.0f } };
        for (int n = 0; n < 6; ++n)
        {
            const auto c = spots[n];
            const float r = 5.0f;
            Path head;
            head.addEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
            blurredFill (head, 2.5f, { 0.6f, 1.2f }, juce::Colours::black.withAlpha (0.9f));
            g.setGradientFill (ColourGradient (Colour (0xFFB8A8A4), c.x - r, c.y - r, Colour (0xFF2A2020), c.x + r,
                                               c.y + r, false));
            g.fillPath (head);
            g.setColour (juce::Colours::black.withAlpha (0.8f));
            // Each screw is turned by 0.7 radians more than the one before, so the slots do not
            // line up. The two lines drawn at right angles form the cross.
            const float a = 0.4f + (float) n * 0.7f;
            for (int k = 0; k < 2; ++k)
            {
                const float ang = a + (float) k * 0.5f * kPi;
                g.drawLine ({ onCircle (c, r * 0.7f, ang), onCircle (c, r * 0.7f, ang + kPi) }, 1.2f);
            }
        }
    }
};
} // namespace

// Returns 0 on success, 1 when an output cannot be opened or written and 2 when the output path is
// missing. The preview is written after the JPEG, so a failure there leaves the finished JPEG in
// place.
int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output.jpg> [preview.png]\n", argv[0]);
        return 2;
    }

    Image picture (Image::RGB, kPicWidth, kPicHeight, true);
    {
        // The extra scope ends the painter, and with it the drawing context on the picture, before
        // the image is encoded.
        FacePainter painter (picture);
        painter.paintAll();
    }

    // Relative paths are resolved against the working directory, and an absolute path is taken as
    // it is.
    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // A FileOutputStream continues at the end of an existing file, so the old picture has to be
    // removed first. Otherwise the new data would be appended to it.
    out.deleteFile();
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    {
        // The stream lives in its own scope so that its buffer is flushed and the file closed
        // before the size is read for the message at the end.
        juce::FileOutputStream stream (out);
        if (! stream.openedOk() || ! jpeg.writeImageToStream (picture, stream))
        {
            std::fprintf (stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
    }

    if (argc > 2)
    {
        juce::File preview (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        preview.deleteFile();
        juce::PNGImageFormat png;
        juce::FileOutputStream stream (preview);
        if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
            return 1;
    }

    std::printf ("wrote %s (%lld bytes)\n", out.getFullPathName().toRawUTF8(), (long long) out.getSize());
    // No JUCE application object runs here to clean up the library's shared objects at exit, so
    // they are deleted by hand once the last drawing and encoding is done.
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
