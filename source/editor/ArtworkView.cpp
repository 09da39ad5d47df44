/*
 * Lays live controls over a background picture and binds them to the plugin's parameters through
 * attachments. Resizing derives one scale from the width, and that scale turns design units into
 * view pixels for the child bounds and the painted readouts. Painting goes from the picture,
 * through corrected rows of the signal chain, to the amount and the tuner box. The setters only
 * store new values and repaint the area concerned, so paint works entirely from stored state.
 * Reduced pictures and redrawn rows are cached, because paint runs often and both are costly to
 * build.
 */
#include "ArtworkView.h"

#include "KnobComp.h"
#include "Palette.h"
#include "TunerReadout.h"
#include "processor/DoublerMacros.h"
#include "processor/ParamTable.h"

#if TAVRIN_HAS_BINARY_DATA
#include <BinaryData.h>
#endif

namespace
{
using APVTS = juce::AudioProcessorValueTreeState;

// JUCE measures these angles clockwise from twelve o'clock. The sweep is 1.6 pi, or 288 degrees,
// and its midpoint of 2 pi points straight up.
constexpr float kRotaryStart = 1.2f * juce::MathConstants<float>::pi;
constexpr float kRotaryEnd = 2.8f * juce::MathConstants<float>::pi;
constexpr int kPopupHoverMs = 2000;
constexpr juce::uint32 kArtComboPatch = 0xFF220C0Bu;

struct ArtKnobDef
{
    int paramIndex;
    float centreX, centreY, size;
};

// Knob centres and diameters in design units, over the knob caps of the picture.
constexpr ArtKnobDef kArtKnobs[] = {
    { vqp2::kDbl, 288.0f, 291.0f, 112.0f },     // DOUBLER
    { vqp2::kCpMix, 400.0f, 402.0f, 125.0f },   // COMPRESSOR
    { vqp2::kRvMix, 695.0f, 401.0f, 125.0f },   // REVERB
    { vqp2::kDlMix, 391.0f, 546.0f, 129.0f },   // DELAY
    { vqp2::kHsGain, 629.0f, 548.0f, 133.0f },  // EQUALIZER
    { vqp2::kTuneAmt, 856.0f, 548.0f, 133.0f }, // AUTO-TUNE
};

// The SIGNAL CHAIN column of the full-size picture (3840 × 2093 pixels): one
// dot per stage down a line, the stage's name to its right. The picture paints
// INPUT and LIMITER lit and the other stages unlit.
constexpr int kPictureWidth = 3840;
constexpr int kPictureHeight = 2093;
constexpr float kChainDotX = 3394.8f;
constexpr float kChainFirstDotY = 795.9f;
constexpr float kChainDotStep = 91.81f;
constexpr float kChainDotRadius = 10.5f; // the dot and its rim
constexpr float kChainLeft = 3380.0f;
constexpr float kChainNameLeft = 3414.0f;
constexpr float kChainRight = 3580.0f;
constexpr float kChainHalfRow = 15.0f;
// Bit n stands for stage n, the same layout that workingStages returns and setLitStages takes.
constexpr juce::uint32 kPaintedLit = (1u << ArtworkView::chainInput) | (1u << ArtworkView::chainLimiter);

// A lit name is an unlit one with its contrast against the panel raised per
// channel: the brightest pixel of an unlit name is 0xAA8887, of a lit one 0xF7E5E3.
constexpr float kPanelColour[3] = { 12.0f, 3.0f, 4.0f };
constexpr float kLitNameGain[3] = { 1.49f, 1.70f, 1.70f };

float chainDotY (int stage)
{
    return kChainFirstDotY + kChainDotStep * (float) stage;
}

/** The row of `stage` cut from `picture` (any size of the full picture) and
    redrawn lit or unlit: the dot copied from a stage the picture paints that
    way, the name brightened or dimmed. `origin` receives where the row sits in
    `picture`'s pixels. */
juce::Image chainRow (const juce::Image& picture, int stage, bool lit, juce::Point<int>& origin)
{
    // Picture pixels per full-size pixel, 0.5 across for a halved copy. The two axes are kept
    // apart because halving drops an odd row, so their ratios can differ slightly.
    const float fx = (float) picture.getWidth() / (float) kPictureWidth;
    const float fy = (float) picture.getHeight() / (float) kPictureHeight;
    const float dotY = chainDotY (stage);
    const auto area = juce::Rectangle<float> (kChainLeft * fx, (dotY - kChainHalfRow) * fy,
                                              (kChainRight - kChainLeft) * fx, 2.0f * kChainHalfRow * fy)
                          .getSmallestIntegerContainer()
                          .getIntersection (picture.getBounds());
    origin = area.getPosition();
    // A clipped image shares its pixels with the picture, so without the copy the writes below
    // would change the background itself.
    auto row = picture.getClippedImage (area).createCopy();
    if (row.isNull())
        return row;

    // INPUT serves as the pattern for a lit dot and REVERB for an unlit one, since the picture
    // paints them that way.
    const int model = lit ? ArtworkView::chainInput : ArtworkView::chainReverb;
    // Rounded to whole pixels so that the dot is copied without resampling. For the stage just
    // below INPUT the offset is -92 at full size and -46 at half size.
    const int modelOffset = juce::roundToInt ((chainDotY (model) - dotY) * fy);
    // Dots are read from the untouched picture rather than from the row being changed.
    const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (row, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < row.getHeight(); ++y)
    {
        // Pixel centres are converted back to full-size coordinates, so the limits for dot and
        // name hold at any size. At half width, column 1697 becomes 1697.5 / 0.5 = 3395, which is
        // 0.2 from the dot's centre.
        const float py = ((float) (area.getY() + y) + 0.5f) / fy;
        for (int x = 0; x < row.getWidth(); ++x)
        {
            const float px = ((float) (area.getX() + x) + 0.5f) / fx;
            if (juce::square (px - kChainDotX) + juce::square (py - dotY) <= juce::square (kChainDotRadius))
            {
                const int sourceY = area.getY() + y + modelOffset;
                if (sourceY >= 0 && sourceY < picture.getHeight())
                    out.setPixelColour (x, y, in.getPixelColour (area.getX() + x, sourceY));
            }
            else if (px >= kChainNameLeft)
            {
                // Pixels that belong neither to the dot nor to the name keep the picture's
                // content, including the line between the dots.
                const auto c = out.getPixelColour (x, y);
                const float channels[3] = { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() };
                juce::uint8 result[3];
                for (int k = 0; k < 3; ++k)
                {
                    // Scaling the distance from the panel colour leaves the bare panel unchanged.
                    // Lighting a red of 170 gives 12 + 158 * 1.49, rounded to 247; dimming 247
                    // gives 12 + 235 / 1.49, rounded to 170. The clamp stops brighter pixels from
                    // wrapping in the 8-bit result.
                    const float gain = lit ? kLitNameGain[k] : 1.0f / kLitNameGain[k];
                    result[k] = (juce::uint8) juce::jlimit (
                        0.0f, 255.0f, std::round (kPanelColour[k] + (channels[k] - kPanelColour[k]) * gain));
                }
                out.setPixelColour (x, y, juce::Colour (result[0], result[1], result[2]));
            }
        }
    }
    return row;
}

juce::Image loadBackground()
{
#if TAVRIN_HAS_BINARY_DATA
    int size = 0;
    const char* data = BinaryData::getNamedResource ("tavrin_sorvel_pro_ui_jpg", size);
    // The cache keeps the decoded picture for a few seconds, so reopening the
    // window does not decode the full-size JPEG again.
    if (data != nullptr && size > 4)
        return juce::ImageCache::getFromMemory (data, size);
#endif
    // A null image is a valid outcome: paint then leaves out the picture and the signal chain, and
    // logoIcon returns a null image too.
    return {};
}

/** Half the size in each direction, each pixel the mean of four. */
juce::Image halved (const juce::Image& source)
{
    // Integer division drops an odd last column or row: a height of 2093 gives 1046, and source
    // row 2092 is not read.
    const int w = source.getWidth() / 2, h = source.getHeight() / 2;
    juce::Image result (source.getFormat(), juce::jmax (1, w), juce::jmax (1, h), false);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    const int channels = in.pixelStride;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const juce::uint8* a = in.getPixelPointer (2 * x, 2 * y);
            const juce::uint8* b = in.getPixelPointer (2 * x + 1, 2 * y);
            const juce::uint8* c = in.getPixelPointer (2 * x, 2 * y + 1);
            const juce::uint8* d = in.getPixelPointer (2 * x + 1, 2 * y + 1);
            juce::uint8* o = out.getPixelPointer (x, y);
            // Adding 2 rounds to the nearest value: 10, 10, 11 and 11 sum to 42 and give 11
            // instead of 10. The sum is formed in int, so four bytes cannot overflow it, and
            // treating every byte alike makes the channel order irrelevant.
            for (int k = 0; k < channels; ++k)
                o[k] = (juce::uint8) ((a[k] + b[k] + c[k] + d[k] + 2) / 4);
        }
    }
    return result;
}
} // namespace

ArtworkView::ArtworkView (APVTS& s, ArtLookAndFeel& look, const PitchHistory& history, juce::Component& popupParent)
    : graph (history), state (s)
{
    background = loadBackground();

    for (const auto& def : kArtKnobs)
    {
        // Held by pointer so that the slider keeps its address when the vector grows; the
        // component tree and the attachment both refer to it.
        auto knob = std::make_unique<ArtKnob>();
        knob->paramIndex = def.paramIndex;
        knob->centreX = def.centreX;
        knob->centreY = def.centreY;
        knob->size = def.size;

        auto& slider = knob->slider;
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setLookAndFeel (&look);
        slider.setPopupDisplayEnabled (true, true, &popupParent, kPopupHoverMs);
        ui::configureParamSlider (slider, def.paramIndex, vqp2::paramDef (def.paramIndex).step >= 1.0f ? 0 : 1);
        // The last argument makes a drag stop at the ends instead of wrapping round.
        slider.setRotaryParameters (kRotaryStart, kRotaryEnd, true);
        addAndMakeVisible (slider);
        // The attachment gives the slider the parameter's range and current value, and from then
        // on passes changes both ways.
        knob->attachment = std::make_unique<APVTS::SliderAttachment> (state, vqp2::paramDef (def.paramIndex).id, slider);
        artKnobs.push_back (std::move (knob));
    }

    mixSlider.setSliderStyle (juce::Slider::LinearVertical);
    mixSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    mixSlider.setLookAndFeel (&look);
    mixSlider.setPopupDisplayEnabled (true, true, &popupParent, kPopupHoverMs);
    mixSlider.setTextValueSuffix (" %");
    mixSlider.setNumDecimalPlacesToDisplay (0);
    mixSlider.setDoubleClickReturnValue (true, 100.0);
    addAndMakeVisible (mixSlider);
    mixAttachment = std::make_unique<APVTS::SliderAttachment> (state, vqp2::paramDef (vqp2::kMix).id, mixSlider);

    for (auto [box, index] : { std::pair<juce::ComboBox*, int> { &keyBox, vqp2::kKey }, { &scaleBox, vqp2::kScale } })
    {
        // Item ids start at 1 because JUCE uses 0 to mean that nothing is selected.
        int id = 1;
        for (const auto& name : vqp2::choiceNames (index))
            box->addItem (juce::String (name), id++);
        box->setLookAndFeel (&look);
        // Stored as a signed int because the property type has no unsigned one;
        // ArtLookAndFeel::drawComboBox casts it back.
        box->getProperties().set ("patch", (int) kArtComboPatch);
        addAndMakeVisible (*box);
    }
    // Made only after the boxes are filled: the attachment selects the current choice at once, and
    // with an empty list there would be nothing to select.
    keyAttachment = std::make_unique<APVTS::ComboBoxAttachment> (state, vqp2::paramDef (vqp2::kKey).id, keyBox);
    scaleAttachment = std::make_unique<APVTS::ComboBoxAttachment> (state, vqp2::paramDef (vqp2::kScale).id, scaleBox);

    tuneButton.setLookAndFeel (&look);
    addAndMakeVisible (tuneButton);
    tuneAttachment = std::make_unique<APVTS::ButtonAttachment> (state, vqp2::paramDef (vqp2::kTuneOn).id, tuneButton);

    modeList.onSelect = [this] (int mode) { selectDoublerMode (mode); };
    addAndMakeVisible (modeList);
    addAndMakeVisible (graph);
}

ArtworkView::~ArtworkView()
{
    // The look is borrowed from the caller and may be destroyed after this view, so each control
    // drops its pointer first. JUCE asserts when a look is deleted while a component still uses
    // it.
    for (auto& knob : artKnobs)
        knob->slider.setLookAndFeel (nullptr);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &mixSlider, &keyBox, &scaleBox, &tuneButton })
        c->setLookAndFeel (nullptr);
}

juce::Rectangle<int> ArtworkView::scaledDesignRect (int x, int y, int w, int h) const noexcept
{
    // Truncates position and size separately. At a scale of 1.5 an x of 157 becomes 235 and a
    // width of 101 becomes 151.
    const auto scaled = [this] (int v) { return (int) ((float) v * scale); };
    return { scaled (x), scaled (y), scaled (w), scaled (h) };
}

void ArtworkView::resized()
{
    // Must come first, as all bounds below depend on it. Only the width sets the scale, while the
    // picture is stretched to width and height alike, so the controls stay on their painted places
    // only if the view keeps the design's proportions.
    scale = (float) getWidth() / kDesignWidth;
    for (auto& knob : artKnobs)
    {
        const float half = knob->size * 0.5f;
        // Turns a centre and a diameter into a top left corner: the DOUBLER knob, 112 across at
        // (288, 291), starts at (232, 235) when the scale is 1.
        knob->slider.setBounds ((int) ((knob->centreX - half) * scale), (int) ((knob->centreY - half) * scale),
                                (int) (knob->size * scale), (int) (knob->size * scale));
    }
    mixSlider.setBounds (scaledDesignRect (1090, 361, 44, 224));
    tuneButton.setBounds (scaledDesignRect (157, 157, 101, 28));
    keyBox.setBounds (scaledDesignRect (272, 157, 40, 26));
    scaleBox.setBounds (scaledDesignRect (314, 157, 108, 26));
    modeList.setBounds (scaledDesignRect (1068, 245, 124, 85));
    graph.setBounds (scaledDesignRect (470, 237, 445, 83));
}

void ArtworkView::paint (juce::Graphics& g)
{
    if (background.isValid() && background.getWidth() > 0 && background.getHeight() > 0)
    {
        // The live graph covers its part of the picture completely; resampling
        // the picture there would be wasted on every scroll of the graph.
        juce::Graphics::ScopedSaveState outsideGraph (g);
        if (graph.isVisible() && graph.isOpaque())
            g.excludeClipRegion (graph.getBounds());

        // Stretched over the whole view; a smaller copy of the same picture
        // covers exactly the same area.
        const auto& picture = backgroundForWidth (getWidth());
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (picture,
                                juce::AffineTransform::scale ((float) getWidth() / (float) picture.getWidth(),
                                                              (float) getHeight() / (float) picture.getHeight()));
        // Needs the same picture that was just drawn, since the rows are cut from its pixels and
        // placed with its scale.
        paintSignalChain (g, picture);
    }

    juce::Graphics::ScopedSaveState saved (g);
    // From here on coordinates are design units; the picture and the signal chain above were drawn
    // in view pixels and must stay outside this transform.
    g.addTransform (juce::AffineTransform::scale (scale, scale));

    g.setColour (juce::Colour (0xFF360B0Au));
    g.fillRoundedRectangle (362.0f, 121.0f, 86.0f, 24.0f, 3.0f);
    // Without a factory preset selected the amount has nothing to blend.
    g.setColour (juce::Colour (amountBlendable ? 0xFFFFA093u : 0xFF8A4A42u));
    g.setFont (juce::Font (19.0f, juce::Font::plain));
    g.drawText (amountBlendable ? juce::String (amountPercent) + " %" : juce::String ("--"),
                juce::Rectangle<int> (360, 119, 90, 28), juce::Justification::centred, true);

    tuner::drawTunerBox (g, pitchValid, cents, detectedNote, targetNote, scale);
}

// Returns the smallest halved copy that is still at least as wide as asked, building missing
// levels on demand. For a width of 1000 it stops at 1920, since 960 would be too small; above 1920
// it returns the original. The final reduction is thus less than twofold, except for very small
// views. The reference may point into the vector, so it holds only until a later call adds a
// level.
const juce::Image& ArtworkView::backgroundForWidth (int width)
{
    const juce::Image* best = &background;
    for (size_t level = 0;; ++level)
    {
        if (best->getWidth() / 2 < juce::jmax (width, 64) || best->getHeight() < 4)
            return *best;
        if (level == backgroundHalves.size())
            backgroundHalves.push_back (halved (*best));
        // Set again after the push, which may have moved the elements that `best` pointed to.
        best = &backgroundHalves[level];
    }
}

void ArtworkView::paintSignalChain (juce::Graphics& g, const juce::Image& picture)
{
    // Only the full picture (and its halves) has the column where it is looked for.
    if (background.getWidth() != kPictureWidth || background.getHeight() != kPictureHeight)
        return;
    if (! g.clipRegionIntersects (chainArea()))
        return;

    // The rows depend only on the picture's size and the lit stages, so they are rebuilt when
    // either changes and reused for all other repaints.
    if (picture.getWidth() != chainRowsWidth || litStages != chainRowsStages)
    {
        chainRows.clear();
        // The exclusive or leaves the stages whose wanted state differs from the painted one.
        // INPUT is masked out because it is the pattern for lit dots and stays as painted. With
        // just INPUT and LIMITER lit the result is 0, and the picture alone is enough.
        const auto differs = (litStages ^ kPaintedLit) & ~(1u << chainInput);
        for (int stage = 0; stage < numChainStages; ++stage)
        {
            if ((differs & (1u << stage)) == 0)
                continue;
            ChainRow row;
            row.image = chainRow (picture, stage, (litStages & (1u << stage)) != 0, row.origin);
            chainRows.push_back (std::move (row));
        }
        chainRowsWidth = picture.getWidth();
        chainRowsStages = litStages;
    }

    // Drawn exactly as the picture under them: the same pixels, the same scale.
    const auto toView = juce::AffineTransform::scale ((float) getWidth() / (float) picture.getWidth(),
                                                      (float) getHeight() / (float) picture.getHeight());
    for (const auto& row : chainRows)
        g.drawImageTransformed (row.image,
                                juce::AffineTransform::translation (row.origin.toFloat()).followedBy (toView));
}

juce::Rectangle<int> ArtworkView::chainArea() const noexcept
{
    const float fx = (float) getWidth() / (float) kPictureWidth, fy = (float) getHeight() / (float) kPictureHeight;
    // Spans from the first dot to the last plus half a row at each end. Rounding outwards and one
    // more pixel take in the edges softened by resampling.
    return juce::Rectangle<float> (kChainLeft * fx, (chainDotY (chainInput) - kChainHalfRow) * fy,
                                   (kChainRight - kChainLeft) * fx,
                                   (chainDotY (chainLimiter) - chainDotY (chainInput) + 2.0f * kChainHalfRow) * fy)
        .getSmallestIntegerContainer()
        .expanded (1);
}

juce::uint32 ArtworkView::workingStages (const APVTS& state)
{
    const auto value = [&state] (int index)
    {
        // An unknown parameter reads as 0, so its stage counts as off.
        const auto* raw = state.getRawParameterValue (vqp2::paramDef (index).id);
        return raw != nullptr ? raw->load() : 0.0f;
    };
    const auto on = [&value] (int index) { return value (index) >= 0.5f; };
    // The entries must follow the order of the stage enum, because an entry's index becomes its
    // bit. A stage with an amount or a mix counts as working only when it is switched on and that
    // value is above 0.
    const bool working[numChainStages] = {
        true,
        on (vqp2::kTuneOn) && value (vqp2::kTuneAmt) > 0.0f,
        on (vqp2::kEqOn),
        on (vqp2::kDsOn) && value (vqp2::kDsAmt) > 0.0f,
        on (vqp2::kCpOn) && value (vqp2::kCpMix) > 0.0f,
        on (vqp2::kSatOn) && value (vqp2::kSatMix) > 0.0f,
        value (vqp2::kDbl) > 0.0f,
        on (vqp2::kDlOn) && value (vqp2::kDlMix) > 0.0f,
        on (vqp2::kRvOn) && value (vqp2::kRvMix) > 0.0f,
        on (vqp2::kLimOn),
    };
    // With the dry/wet fader at 0 only the dry voice reaches the limiter.
    const bool wetHeard = value (vqp2::kMix) > 0.0f;
    juce::uint32 stages = 0;
    for (int stage = 0; stage < numChainStages; ++stage)
        if (working[stage] && (wetHeard || stage == chainInput || stage == chainLimiter))
            stages |= 1u << stage;
    return stages;
}

void ArtworkView::setLitStages (juce::uint32 stages)
{
    // An unchanged mask costs no repaint, so this can be called regularly.
    if (stages == litStages)
        return;
    litStages = stages;
    repaint (chainArea());
}

void ArtworkView::setAmountReadout (int percent, bool blendable)
{
    if (percent == amountPercent && blendable == amountBlendable)
        return;
    amountPercent = percent;
    amountBlendable = blendable;
    // Reaches at least 5 design units beyond the patch and its text on every side, which absorbs
    // the truncation in scaledDesignRect.
    repaint (scaledDesignRect (354, 114, 102, 38));
}

// Unlike the two setters above, this compares nothing and asks for a repaint on every call.
void ArtworkView::setTuner (bool valid, float deviation, const juce::String& detected, const juce::String& target)
{
    pitchValid = valid;
    cents = deviation;
    detectedNote = detected;
    targetNote = target;
    repaint (tunerArea());
}

juce::Image ArtworkView::logoIcon (int size) const
{
    // The logo's ring, in the picture's own pixels (3840 wide), with a little
    // margin; scripts/make_icon.sh cuts the installed icon from the same place.
    const juce::Rectangle<float> logo (1330.0f, 206.0f, 224.0f, 224.0f);
    // The crop is given in full-size pixels, so a picture of another width gives a null image,
    // which callers must expect.
    if (! background.isValid() || background.getWidth() != 3840)
        return {};
    // Starts cleared, so the corners outside the disc remain transparent.
    juce::Image icon (juce::Image::ARGB, size, size, true);
    juce::Graphics g (icon);
    juce::Path disc;
    disc.addEllipse (0.0f, 0.0f, (float) size, (float) size);
    g.reduceClipRegion (disc);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (background, 0, 0, size, size, (int) logo.getX(), (int) logo.getY(), (int) logo.getWidth(),
                 (int) logo.getHeight());
    return icon;
}

juce::Rectangle<int> ArtworkView::tunerArea() const noexcept
{
    return scaledDesignRect (tuner::kRepaintX, tuner::kRepaintY, tuner::kRepaintW, tuner::kRepaintH)
        .getIntersection (getLocalBounds());
}

void ArtworkView::selectDoublerMode (int mode)
{
    // The hook runs before any parameter changes, so it still sees the old values. It is optional,
    // and calling an empty std::function would throw.
    if (beforeDoublerMode)
        beforeDoublerMode();
    vqp2::applyDoublerMode (state, mode);
}
