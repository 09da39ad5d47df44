#include "EditorTestAccess.h"

#include "editor/Palette.h"

using namespace editortest;

namespace
{
juce::Image snapshot (TavrinSorvelEditor& e)
{
    return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
}

/** Saves next to the test binary, in screenshots/, for looking at the views. */
void save (const juce::Image& image, const juce::String& name)
{
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory()
                   .getChildFile ("screenshots");
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

void singA4PlusTwelveCents (TavrinSorvelProcessor& p)
{
    p.meterPitchValid = true;
    p.meterDetectedCents = 6912.0f;
    p.meterOutputCents = 6900.0f;
    p.meterGrDb = -4.7f;
}
} // namespace

TEST_F (EditorFixture, SnapshotsOfEveryViewAtItsDefaultSize)
{
    singA4PlusTwelveCents (processor);
    ed().refreshMeters();
    save (snapshot (ed()), "artwork_1300x708");

    // Close-ups at twice the design size: the header controls, the tuner and the mode list.
    ed().setSize (2760, 1504);
    const auto big = snapshot (ed());
    save (big.getClippedImage ({ 280, 120, 700, 280 }), "artwork_2x_presets");
    save (big.getClippedImage ({ 1840, 100, 700, 700 }), "artwork_2x_tuner_modes");
    ed().setSize (1300, 708);

    ed().setView (1);
    save (snapshot (ed()), "panels_1100x780");

    ed().setView (2);
    save (snapshot (ed()), "mixer_1100x780");

    processor.meterPitchValid = false;
    ed().refreshMeters();
    ed().setView (0);
    ed().setSize (690, 376);
    save (snapshot (ed()), "artwork_690x376_nopitch");

    ed().setView (1);
    ed().setSize (900, 640);
    processor.meterPitchValid = true;
    processor.meterDetectedCents = 6187.654f;
    ed().refreshMeters();
    save (snapshot (ed()), "panels_900x640");
    ed().setSize (3000, 2200);
    save (snapshot (ed()), "panels_3000x2200");
}

TEST_F (EditorFixture, HeaderBandAndPanelFillOfThePanelsView)
{
    ed().setView (1);
    auto image = snapshot (ed());
    EXPECT_EQ (argb (image, 450, 100), 0xFF120505u); // header band, clear of all text
    EXPECT_EQ (argb (image, 2, 118), ui::kBg);        // between header and body
    // Panel 0 spans (6, 120, 609, 218); right of its title it is plain panel fill.
    EXPECT_EQ (argb (image, 6 + 300, 120 + 12), ui::kPanel);
    // The gap left at the end of row 0 (1000 thousandths of 1088 = 1088 wide) is the editor's background
    // only beyond the body.
    EXPECT_EQ (argb (image, 1097, 300), ui::kBg);

    ed().setView (2);
    image = snapshot (ed());
    EXPECT_EQ (argb (image, 450, 100), 0xFF120505u);
}

TEST_F (EditorFixture, TunerBarsLightAroundTheDetectedDeviation)
{
    // At 1380 x 752 the design units are pixels. Bar i stands on y = 118 at x = 956 + i x 10.75.
    ed().setSize (1380, 752);
    ASSERT_FLOAT_EQ (Parts::artScale (ed()), 1.0f);
    const auto barCentre = [] (int i) { return juce::Point<int> ((int) (956.0f + (float) i * 10.75f), 112); };

    processor.meterPitchValid = false;
    ed().refreshMeters();
    auto image = snapshot (ed());
    for (int i : { 0, 5, 10, 20, 24 }) // not 12: the centre line runs through it
        EXPECT_EQ (argb (image, barCentre (i).x, barCentre (i).y), 0xFF4E1512u) << i;

    // -9 cents puts the highlight at 9.84: segments 9 and 10 lit, 8 and 11 second tier, the rest dark.
    processor.meterPitchValid = true;
    processor.meterDetectedCents = 6891.0f;
    ed().refreshMeters();
    image = snapshot (ed());
    const std::pair<int, juce::uint32> expected[] = { { 5, 0xFF4E1512u },  { 7, 0xFF4E1512u },  { 8, 0xFFA83028u },
                                                      { 9, 0xFFFF6C60u },  { 10, 0xFFFF6C60u }, { 11, 0xFFA83028u },
                                                      { 13, 0xFF4E1512u }, { 24, 0xFF4E1512u } };
    for (const auto& [i, colour] : expected)
        EXPECT_EQ (argb (image, barCentre (i).x, barCentre (i).y), colour) << i;

    // The glow shows beside a lit bar (x - 5 .. x + 5), not beside a dark one.
    const auto glowBeside10 = juce::Colour (argb (image, barCentre (10).x + 4, 100));
    const auto besideDark = juce::Colour (argb (image, barCentre (20).x + 4, 100));
    EXPECT_NE (glowBeside10, besideDark);
    save (image, "artwork_1380x752_tuner");
}
