// The embedded device face: its size and format, and that the caps, boxes and slots painted in it lie exactly
// under the live controls the artwork view places over it (design space 1380 x 752, stretched over the picture).

#include "editor/TavrinSorvelEditor.h"
#include "processor/TavrinSorvelProcessor.h"

#include <juce_graphics/juce_graphics.h>

#if TAVRIN_HAS_BINARY_DATA
#include <BinaryData.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kPicWidth = 3840;
constexpr int kPicHeight = 2093;

struct Picture
{
    const char* data = nullptr;
    int size = 0;
    juce::Image image;
};

const Picture& embeddedPicture()
{
    static const Picture picture = [] {
        Picture p;
#if TAVRIN_HAS_BINARY_DATA
        p.data = BinaryData::getNamedResource ("tavrin_sorvel_pro_ui_jpg", p.size);
        if (p.data != nullptr && p.size > 4)
            p.image = juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size);
#endif
        return p;
    }();
    return picture;
}

// The editor draws the picture stretched over its whole area while placing controls at design units times
// width / 1380, so a design point lands on this picture pixel.
juce::Colour at (float designX, float designY)
{
    const auto& img = embeddedPicture().image;
    const int x = (int) (designX * (float) kPicWidth / 1380.0f);
    const int y = (int) (designY * (float) kPicHeight / 752.0f);
    return img.getPixelAt (x, y);
}

// Metal: a grey with all three channels lit. The red face and its boxes never lift green and blue this far.
bool isCapMetal (juce::Colour c)
{
    const int lo = std::min ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
    const int hi = std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
    return lo >= 35 && hi - lo <= 18;
}

bool isNear (juce::Colour c, juce::uint32 argb, int tolerance)
{
    const juce::Colour want (argb);
    return std::abs ((int) c.getRed() - (int) want.getRed()) <= tolerance
           && std::abs ((int) c.getGreen() - (int) want.getGreen()) <= tolerance
           && std::abs ((int) c.getBlue() - (int) want.getBlue()) <= tolerance;
}

::testing::AssertionResult pictureLoaded()
{
#if ! TAVRIN_HAS_BINARY_DATA
    return ::testing::AssertionFailure() << "built without resources";
#else
    if (! embeddedPicture().image.isValid())
        return ::testing::AssertionFailure() << "tavrin_sorvel_pro_ui_jpg missing or undecodable";
    return ::testing::AssertionSuccess();
#endif
}
} // namespace

TEST (ArtworkPicture, EmbeddedUnderItsNameAsABaselineJpegOfFullSize)
{
    ASSERT_TRUE (pictureLoaded());
    const auto& p = embeddedPicture();
    EXPECT_EQ (p.image.getWidth(), kPicWidth);
    EXPECT_EQ (p.image.getHeight(), kPicHeight);

    // Walk the marker segments to the frame header: SOF0 is a baseline, 8-bit frame.
    const auto* bytes = reinterpret_cast<const unsigned char*> (p.data);
    ASSERT_EQ (bytes[0], 0xFF);
    ASSERT_EQ (bytes[1], 0xD8);
    int pos = 2, frameMarker = -1;
    while (pos + 9 < p.size && bytes[pos] == 0xFF)
    {
        const int marker = bytes[pos + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            frameMarker = marker;
            EXPECT_EQ (bytes[pos + 4], 8);  // sample precision
            EXPECT_EQ (bytes[pos + 9], 3);  // components
            break;
        }
        pos += 2 + (bytes[pos + 2] << 8) + bytes[pos + 3];
    }
    EXPECT_EQ (frameMarker, 0xC0);
    EXPECT_LT (p.size, 1500 * 1024);
}

TEST (ArtworkPicture, KnobCapsLieUnderEveryArtworkKnob)
{
    ASSERT_TRUE (pictureLoaded());
    struct Knob
    {
        const char* caption;
        float cx, cy, size;
    };
    const Knob knobs[] = { { "DOUBLER", 288, 291, 112 }, { "COMPRESSOR", 400, 402, 125 },
                           { "REVERB", 695, 401, 125 },  { "DELAY", 391, 546, 129 },
                           { "EQUALIZER", 629, 548, 133 }, { "AUTO-TUNE", 856, 548, 133 } };

    for (const auto& k : knobs)
    {
        // The centre and a ring at half the radius, where the live pointer sweeps, are all cap.
        EXPECT_TRUE (isCapMetal (at (k.cx, k.cy))) << k.caption << " centre " << at (k.cx, k.cy).toString();
        const float r = 0.5f * k.size / 2.0f;
        for (int i = 0; i < 8; ++i)
        {
            const float a = (float) i * juce::MathConstants<float>::pi / 4.0f;
            const auto c = at (k.cx + r * std::sin (a), k.cy - r * std::cos (a));
            EXPECT_TRUE (isCapMetal (c)) << k.caption << " at angle " << i << " " << c.toString();
        }
        // The well around the cap, under the live groove and value arc, is dark face.
        EXPECT_FALSE (isCapMetal (at (k.cx - 0.93f * k.size / 2.0f, k.cy))) << k.caption;
    }

    // Open face between the knobs is not metal, so the checks above tell caps from face.
    EXPECT_FALSE (isCapMetal (at (540, 470)));
    EXPECT_FALSE (isCapMetal (at (980, 380)));
}

TEST (ArtworkPicture, BoxesUnderTheLiveControlsCarryTheirFillColours)
{
    ASSERT_TRUE (pictureLoaded());
    // Points inside each box clear of any text; colours are what the live control or readout fills with, so a
    // misplaced box would show as a seam.
    struct Box
    {
        const char* name;
        float x, y;
        juce::uint32 argb;
    };
    const Box boxes[] = {
        { "preset selector", 294, 97, 0xFF470B0B },  { "amount readout", 440, 138, 0xFF360B0A },
        { "key selector", 300, 178, 0xFF220C0B },    { "scale selector", 410, 178, 0xFF220C0B },
        { "tuner box", 1150, 72, 0xFF1A0B0A },       { "tuner box low", 1240, 132, 0xFF1A0B0A },
        { "doubler mode list", 1188, 327, 0xFF160A0A },
    };
    for (const auto& b : boxes)
        EXPECT_TRUE (isNear (at (b.x, b.y), b.argb, 8)) << b.name << " " << at (b.x, b.y).toString();

    // The dry/wet slot runs dark along the fader's whole travel, between lighter plate on either side.
    for (float y = 375.0f; y <= 571.0f; y += 14.0f)
    {
        const int slot = at (1109.5f, y).getRed();
        EXPECT_LT (slot, 12) << "slot at " << y;
        EXPECT_GT (at (1085.0f, y).getRed() - slot, 8) << "plate left at " << y;
        EXPECT_GT (at (1125.0f, y).getRed() - slot, 8) << "plate right at " << y;
    }
}

TEST (ArtworkPicture, ViewButtonsArePaintedUnderTheirInvisibleClickAreas)
{
    ASSERT_TRUE (pictureLoaded());
    // The live view buttons draw nothing, so the picture carries their captions: light text inside each button,
    // none in the strip of face just below.
    auto countLight = [] (juce::Rectangle<float> r) {
        int n = 0;
        for (float y = r.getY(); y < r.getBottom(); y += 0.5f)
            for (float x = r.getX(); x < r.getRight(); x += 0.5f)
                n += at (x, y).getBrightness() > 0.7f ? 1 : 0;
        return n;
    };
    const juce::Rectangle<float> buttons[] = { { 935, 148, 148, 31 }, { 1093, 148, 140, 30 } };
    for (const auto& b : buttons)
    {
        EXPECT_GT (countLight (b), 200) << b.toString();
        EXPECT_EQ (countLight (b.translated (0.0f, 34.0f).withHeight (12.0f)), 0) << b.toString();
    }
}

namespace
{
struct ArtworkViewFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor processor;
};
} // namespace

// The editor's artwork view draws the picture under its live controls in register at any window size: the
// knob caps show at the centres of the live knobs, whose own drawing leaves the centre to the picture.
TEST_F (ArtworkViewFixture, PictureStaysInRegisterWithTheLiveKnobs)
{
    ASSERT_TRUE (pictureLoaded());
    TavrinSorvelEditor editor (processor);
    ASSERT_EQ (editor.getView(), 0);

    const struct
    {
        float cx, cy;
    } knobCentres[] = { { 288, 291 }, { 400, 402 }, { 695, 401 }, { 391, 546 }, { 629, 548 }, { 856, 548 } };

    for (const auto size : { juce::Point<int> (1300, 708), juce::Point<int> (2760, 1504) })
    {
        editor.setSize (size.x, size.y);
        const auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const float scale = (float) size.x / 1380.0f;
        for (const auto& k : knobCentres)
        {
            const auto c = shot.getPixelAt ((int) (k.cx * scale), (int) (k.cy * scale));
            EXPECT_TRUE (isCapMetal (c)) << size.x << " x " << size.y << " knob at " << k.cx << ": "
                                         << c.toString();
        }

        // Opt-in preview for eyeballing the face with its live controls.
        const auto dir = juce::SystemStats::getEnvironmentVariable ("TAVRIN_SNAPSHOT_DIR", {});
        if (dir.isNotEmpty())
        {
            auto file = juce::File (dir).getChildFile ("artwork_" + juce::String (size.x) + "x"
                                                       + juce::String (size.y) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
    }
}

// The Standalone's window icon is the picture's logo button: round, opaque, red inside, transparent at
// the corners (what the window manager draws it on).
TEST_F (ArtworkViewFixture, TheWindowIconIsTheRoundLogo)
{
    ASSERT_TRUE (pictureLoaded());
    ArtLookAndFeel look;
    PitchHistory history;
    juce::Component parent;
    ArtworkView view (processor.apvts, look, history, parent);
    const auto icon = view.logoIcon (128);
    ASSERT_TRUE (icon.isValid());
    ASSERT_EQ (icon.getWidth(), 128);
    for (const auto corner : { juce::Point<int> (1, 1), juce::Point<int> (126, 1), juce::Point<int> (1, 126),
                               juce::Point<int> (126, 126) })
        EXPECT_EQ (icon.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

    // Inside the ring: opaque, and red over green and blue as the button is.
    double r = 0, g = 0, b = 0;
    int seeThrough = 0;
    for (int y = 34; y < 94; ++y)
        for (int x = 34; x < 94; ++x)
        {
            const auto c = icon.getPixelAt (x, y);
            seeThrough += c.getAlpha() < 255 ? 1 : 0;
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    EXPECT_EQ (seeThrough, 0);
    EXPECT_GT (r, 2.0 * g);
    EXPECT_GT (r, 2.0 * b);
}
