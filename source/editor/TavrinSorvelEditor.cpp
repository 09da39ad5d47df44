#include "TavrinSorvelEditor.h"

#include "KnobComp.h"
#include "Palette.h"
#include "TunerReadout.h"
#include "processor/DoublerMacros.h"
#include "processor/ParamTable.h"
#include "processor/PresetFiles.h"
#include "processor/Presets.h"
#include "processor/TavrinSorvelProcessor.h"

#if TAVRIN_HAS_BINARY_DATA
#include <BinaryData.h>
#endif

namespace
{
using APVTS = juce::AudioProcessorValueTreeState;

constexpr float kRotaryStart = 1.2f * juce::MathConstants<float>::pi;
constexpr float kRotaryEnd = 2.8f * juce::MathConstants<float>::pi;
constexpr int kPopupHoverMs = 2000;

constexpr juce::uint32 kArtComboPatch = 0xFF220C0Bu;
constexpr juce::uint32 kPresetPatch = 0xFF470B0Bu;
constexpr const char* kNoPresetText = "Custom settings";
constexpr const char* kEditedSuffix = " (edited)";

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

enum class ControlKind
{
    toggle,
    combo,
    knob
};

struct ControlDef
{
    ControlKind kind;
    int paramIndex;
    const char* label; // empty: the parameter's own name
};

struct PanelDef
{
    const char* title;
    std::vector<ControlDef> controls;
};

const std::vector<PanelDef>& panelDefs()
{
    using K = ControlKind;
    static const std::vector<PanelDef> defs {
        { "AUTO-TUNE",
          { { K::toggle, vqp2::kTuneOn, "TUNE ON" },
            { K::combo, vqp2::kKey, "Key" },
            { K::combo, vqp2::kScale, "Scale" },
            { K::knob, vqp2::kTuneAmt, "Correction" },
            { K::knob, vqp2::kRetune, "Retune" },
            { K::knob, vqp2::kHumanize, "" },
            { K::knob, vqp2::kHyst, "Stickiness" },
            { K::knob, vqp2::kTranspose, "" },
            { K::knob, vqp2::kFine, "" } } },
        { "DOUBLER",
          { { K::combo, vqp2::kDblMode, "Mode" },
            { K::knob, vqp2::kDbl, "DOUBLER" },
            { K::knob, vqp2::kDblVoices, "Voices" },
            { K::knob, vqp2::kDblDelay, "Delay" },
            { K::knob, vqp2::kDblDetune, "Detune" },
            { K::knob, vqp2::kDblWidth, "Width" },
            { K::knob, vqp2::kDblTone, "Tone" },
            { K::knob, vqp2::kDblOct, "Octave Up" } } },
        { "COMPRESSOR",
          { { K::toggle, vqp2::kCpOn, "ON" },
            { K::knob, vqp2::kCpThr, "Threshold" },
            { K::knob, vqp2::kCpRatio, "Ratio" },
            { K::knob, vqp2::kCpAtk, "Attack" },
            { K::knob, vqp2::kCpRel, "Release" },
            { K::knob, vqp2::kCpMake, "Makeup" },
            { K::knob, vqp2::kCpMix, "Mix" } } },
        { "EQUALIZER",
          { { K::toggle, vqp2::kEqOn, "ON" },
            { K::knob, vqp2::kHpFreq, "Low Cut" },
            { K::knob, vqp2::kLsGain, "Low Shelf" },
            { K::knob, vqp2::kB1g, "Bell 1" },
            { K::knob, vqp2::kB2g, "Bell 2" },
            { K::knob, vqp2::kB3g, "Bell 3" },
            { K::knob, vqp2::kHsGain, "High Shelf" } } },
        { "DE-ESSER",
          { { K::toggle, vqp2::kDsOn, "ON" },
            { K::knob, vqp2::kDsFreq, "Freq" },
            { K::knob, vqp2::kDsThr, "Threshold" },
            { K::knob, vqp2::kDsAmt, "Amount" } } },
        { "SATURATION",
          { { K::toggle, vqp2::kSatOn, "ON" },
            { K::knob, vqp2::kSatDrive, "Drive" },
            { K::knob, vqp2::kSatMix, "Mix" } } },
        { "DELAY",
          { { K::toggle, vqp2::kDlOn, "ON" },
            { K::toggle, vqp2::kDlSync, "SYNC" },
            { K::toggle, vqp2::kDlPing, "PING-PONG" },
            { K::knob, vqp2::kDlMix, "Mix" },
            { K::knob, vqp2::kDlTime, "Time" },
            { K::knob, vqp2::kDlFb, "Feedback" },
            { K::knob, vqp2::kDlTone, "Tone" } } },
        { "REVERB",
          { { K::toggle, vqp2::kRvOn, "ON" },
            { K::knob, vqp2::kRvMix, "Mix" },
            { K::knob, vqp2::kRvSize, "Size" },
            { K::knob, vqp2::kRvDamp, "Damping" },
            { K::knob, vqp2::kRvPre, "Pre-Delay" },
            { K::knob, vqp2::kRvWidth, "Width" } } },
        { "OUTPUT",
          { { K::toggle, vqp2::kLimOn, "LIMITER" },
            { K::knob, vqp2::kInGain, "Input" },
            { K::knob, vqp2::kOutGain, "Output" },
            { K::knob, vqp2::kMix, "Dry/Wet" } } },
    };
    return defs;
}

struct Cell
{
    int panel;
    int thousandths;
};

// Three rows of panels; widths in thousandths of the row.
const std::vector<std::vector<Cell>>& panelRows()
{
    static const std::vector<std::vector<Cell>> rows {
        { { 0, 560 }, { 1, 440 } },
        { { 2, 360 }, { 3, 400 }, { 4, 240 } },
        { { 5, 170 }, { 6, 300 }, { 7, 300 }, { 8, 230 } },
    };
    return rows;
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
    return {};
}

/** Half the size in each direction, each pixel the mean of four. */
juce::Image halved (const juce::Image& source)
{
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
            for (int k = 0; k < channels; ++k)
                o[k] = (juce::uint8) ((a[k] + b[k] + c[k] + d[k] + 2) / 4);
        }
    }
    return result;
}

void setParameterValue (APVTS& state, const char* id, float value)
{
    if (auto* p = state.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace

//==============================================================================
TavrinSorvelEditor::TavrinSorvelEditor (TavrinSorvelProcessor& p) : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    setLookAndFeel (&lnf);
    setResizable (true, true);

    background = loadBackground();
    createArtworkView();

    modeList.onSelect = [this] (int mode) { selectDoublerMode (mode); };
    addAndMakeVisible (modeList);

    pitchHistory.startAt (audioProcessor.pitchTrace);
    addAndMakeVisible (artGraph);

    createPanels();
    panels.front()->setSideComponent (&panelGraph, 160);
    addChildComponent (panelHolder);

    createMixer();

    const auto& presetList = vqp2::presets();
    for (size_t i = 0; i < presetList.size(); ++i)
        presetBox.addItem (juce::String (presetList[i].name), (int) i + 1);
    presetBox.setTextWhenNothingSelected (kNoPresetText);
    presetBox.setSelectedId (audioProcessor.presetIndex.load() + 1, juce::dontSendNotification);
    presetBox.getProperties().set ("patch", (int) kPresetPatch);
    presetBox.onChange = [this] {
        updateAmountEnabled();
        if (presetBox.getSelectedId() > 0)
            applyCurrentPreset();
    };
    addAndMakeVisible (presetBox);

    presetArrow.setLookAndFeel (&artLnf);
    presetArrow.setTriggeredOnMouseDown (true);
    presetArrow.onClick = [this] { presetBox.showPopup(); };
    addAndMakeVisible (presetArrow);

    amountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    amountSlider.setRange (0.0, 100.0, 1.0);
    amountSlider.setTextValueSuffix (" %");
    amountSlider.setValue (100.0 * (double) audioProcessor.presetAmount.load(), juce::dontSendNotification);
    amountSlider.onValueChange = [this] {
        // With no factory preset selected (a loaded file, custom settings)
        // there is nothing to blend, and nothing may be overwritten.
        if (presetBox.getSelectedId() > 0)
            applyCurrentPreset();
        repaint (scaledDesignRect (354, 114, 102, 38));
    };
    addAndMakeVisible (amountSlider);
    updateAmountEnabled();

    panelsButton.onClick = [this] { setView (view != 1 ? 1 : 0); };
    mixerButton.onClick = [this] { setView (view == 2 ? 0 : 2); };
    addAndMakeVisible (panelsButton);
    addAndMakeVisible (mixerButton);
    saveButton.onClick = [this] { savePresetFile(); };
    loadButton.onClick = [this] { loadPresetFile(); };
    addChildComponent (saveButton);
    addChildComponent (loadButton);

    // Controls built before their parent joined the editor made their text
    // boxes with the default look; rebuild them with the editor's.
    sendLookAndFeelChange();

    rememberPresetValues();
    view = -1;
    setView (0);
    startTimer (50);
}

TavrinSorvelEditor::~TavrinSorvelEditor()
{
    stopTimer();
    for (auto& knob : artKnobs)
        knob->slider.setLookAndFeel (nullptr);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &mixSlider, &keyBox, &scaleBox, &tuneButton, &presetBox, &amountSlider, &panelsButton, &mixerButton,
             &presetArrow })
        c->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void TavrinSorvelEditor::createArtworkView()
{
    auto& state = audioProcessor.apvts;
    for (const auto& def : kArtKnobs)
    {
        auto knob = std::make_unique<ArtKnob>();
        knob->paramIndex = def.paramIndex;
        knob->centreX = def.centreX;
        knob->centreY = def.centreY;
        knob->size = def.size;

        auto& s = knob->slider;
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setLookAndFeel (&artLnf);
        s.setPopupDisplayEnabled (true, true, this, kPopupHoverMs);
        ui::configureParamSlider (s, def.paramIndex, vqp2::paramDef (def.paramIndex).step >= 1.0f ? 0 : 1);
        s.setRotaryParameters (kRotaryStart, kRotaryEnd, true);
        addAndMakeVisible (s);
        knob->attachment = std::make_unique<APVTS::SliderAttachment> (state, vqp2::paramDef (def.paramIndex).id, s);
        artKnobs.push_back (std::move (knob));
    }

    mixSlider.setSliderStyle (juce::Slider::LinearVertical);
    mixSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    mixSlider.setLookAndFeel (&artLnf);
    mixSlider.setPopupDisplayEnabled (true, true, this, kPopupHoverMs);
    mixSlider.setTextValueSuffix (" %");
    mixSlider.setNumDecimalPlacesToDisplay (0);
    mixSlider.setDoubleClickReturnValue (true, 100.0);
    addAndMakeVisible (mixSlider);
    mixAttachment = std::make_unique<APVTS::SliderAttachment> (state, vqp2::paramDef (vqp2::kMix).id, mixSlider);

    for (auto [box, index] : { std::pair<juce::ComboBox*, int> { &keyBox, vqp2::kKey }, { &scaleBox, vqp2::kScale } })
    {
        int id = 1;
        for (const auto& name : vqp2::choiceNames (index))
            box->addItem (juce::String (name), id++);
        box->setLookAndFeel (&artLnf);
        box->getProperties().set ("patch", (int) kArtComboPatch);
        addAndMakeVisible (*box);
    }
    keyAttachment = std::make_unique<APVTS::ComboBoxAttachment> (state, vqp2::paramDef (vqp2::kKey).id, keyBox);
    scaleAttachment = std::make_unique<APVTS::ComboBoxAttachment> (state, vqp2::paramDef (vqp2::kScale).id, scaleBox);

    tuneButton.setLookAndFeel (&artLnf);
    addAndMakeVisible (tuneButton);
    tuneAttachment = std::make_unique<APVTS::ButtonAttachment> (state, vqp2::paramDef (vqp2::kTuneOn).id, tuneButton);
}

Panel& TavrinSorvelEditor::createPanel (const juce::String& title)
{
    panels.push_back (std::make_unique<Panel> (audioProcessor.apvts, title));
    panelHolder.addAndMakeVisible (*panels.back());
    return *panels.back();
}

void TavrinSorvelEditor::createPanels()
{
    for (const auto& def : panelDefs())
    {
        auto& panel = createPanel (def.title);
        if (panel.getTitle() == "COMPRESSOR")
        {
            compPanel = &panel;
            panel.grLabel.setJustificationType (juce::Justification::centredRight);
            panel.grLabel.setColour (juce::Label::textColourId, juce::Colour (ui::kCyan));
            panel.grLabel.setFont (juce::Font (12.0f, juce::Font::plain));
            panel.addAndMakeVisible (panel.grLabel);
        }
        for (const auto& c : def.controls)
        {
            switch (c.kind)
            {
                case ControlKind::toggle: panel.addToggle (c.paramIndex, c.label); break;
                case ControlKind::combo: panel.addCombo (c.paramIndex, c.label); break;
                case ControlKind::knob: panel.addKnob (c.paramIndex, c.label); break;
            }
        }
    }
}

void TavrinSorvelEditor::createMixer()
{
    mixerContent = std::make_unique<MapContent> (audioProcessor.apvts);
    mixerContent->setSize (200, mixerContent->getContentHeight());
    mixerViewport.setViewedComponent (mixerContent.get(), false);
    mixerViewport.setScrollBarsShown (true, false);
    addChildComponent (mixerViewport);
}

//==============================================================================
void TavrinSorvelEditor::setView (int v)
{
    if (v == view)
        return;
    view = v;

    const bool art = v == 0;
    for (auto& knob : artKnobs)
        knob->slider.setVisible (art);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &mixSlider, &keyBox, &scaleBox, &tuneButton, &modeList, &artGraph, &presetArrow })
        c->setVisible (art);
    panelHolder.setVisible (v == 1);
    mixerViewport.setVisible (v == 2);
    saveButton.setVisible (! art);
    loadButton.setVisible (! art);

    juce::LookAndFeel* headerLook = art ? static_cast<juce::LookAndFeel*> (&artLnf) : &lnf;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &presetBox, &amountSlider, &panelsButton, &mixerButton })
        c->setLookAndFeel (headerLook);

    amountSlider.setTextBoxStyle (art ? juce::Slider::NoTextBox : juce::Slider::TextBoxRight, false, 52, 18);

    panelsButton.setButtonText (v == 1 ? "BACK" : "PRO PANELS");
    mixerButton.setButtonText (v == 2 ? "BACK" : "OPEN MIXER");

    // The constrainer exists only after the first setResizeLimits, and the
    // aspect ratio must be right both before (the limits re-constrain the
    // current bounds) and after that call.
    const double aspect = art ? 690.0 / 376.0 : 0.0;
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio (aspect);
    if (art)
        setResizeLimits (kArtMinWidth, kArtMinHeight, 3840, 2093);
    else
        setResizeLimits (900, 640, 3000, 2200);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio (aspect);
    if (art)
        setSize (1300, 708);
    else
        setSize (1100, 780);

    resized();
    repaint();
}

//==============================================================================
juce::Rectangle<int> TavrinSorvelEditor::scaledDesignRect (int x, int y, int w, int h) const noexcept
{
    const auto scale = [this] (int v) { return (int) ((float) v * artScale); };
    return juce::Rectangle<int> (scale (x), scale (y), scale (w), scale (h));
}

void TavrinSorvelEditor::resized()
{
    if (view < 0)
        return;
    if (view == 0)
        layoutArtwork();
    else
        layoutHeaderAndBody();
}

void TavrinSorvelEditor::layoutArtwork()
{
    artScale = (float) getWidth() / kDesignWidth;
    for (auto& knob : artKnobs)
    {
        const float half = knob->size * 0.5f;
        knob->slider.setBounds ((int) ((knob->centreX - half) * artScale), (int) ((knob->centreY - half) * artScale),
                                (int) (knob->size * artScale), (int) (knob->size * artScale));
    }
    mixSlider.setBounds (scaledDesignRect (1090, 361, 44, 224));
    presetBox.setBounds (scaledDesignRect (168, 74, 252, 31));
    amountSlider.setBounds (scaledDesignRect (160, 120, 194, 32));
    tuneButton.setBounds (scaledDesignRect (157, 157, 101, 28));
    keyBox.setBounds (scaledDesignRect (272, 157, 40, 26));
    scaleBox.setBounds (scaledDesignRect (314, 157, 108, 26));
    panelsButton.setBounds (scaledDesignRect (935, 148, 148, 31));
    mixerButton.setBounds (scaledDesignRect (1093, 148, 140, 30));
    modeList.setBounds (scaledDesignRect (1068, 245, 124, 85));
    presetArrow.setBounds (scaledDesignRect (421, 74, 30, 31));
    artGraph.setBounds (scaledDesignRect (470, 237, 445, 83));
}

void TavrinSorvelEditor::layoutHeaderAndBody()
{
    artScale = 1.0f;
    auto area = getLocalBounds();
    auto header = area.removeFromTop (kHeaderHeight);
    auto column = header.removeFromRight (300).reduced (6, 8);

    presetBox.setBounds (column.removeFromTop (26));
    column.removeFromTop (6);
    amountSlider.setBounds (column.removeFromTop (24));
    column.removeFromTop (6);
    auto buttons = column.removeFromTop (24);
    panelsButton.setBounds (buttons.removeFromLeft (96));
    buttons.removeFromLeft (4);
    mixerButton.setBounds (buttons.removeFromLeft (96));
    buttons.removeFromLeft (4);
    saveButton.setBounds (buttons.removeFromLeft (40));
    buttons.removeFromLeft (4);
    loadButton.setBounds (buttons.removeFromLeft (40));

    const juce::Rectangle<int> body (6, 120, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 124));
    mixerViewport.setBounds (body);
    panelHolder.setBounds (body);

    mixerContent->setBounds (mixerContent->getX(), mixerContent->getY(), juce::jmax (getWidth() - 30, 200),
                             mixerContent->getContentHeight());
    layoutPanels();
}

void TavrinSorvelEditor::layoutPanels()
{
    const int w = panelHolder.getWidth();
    const int h = panelHolder.getHeight();
    const int rowHeight = h / 3;
    int y = 0;
    for (const auto& row : panelRows())
    {
        int x = 0;
        for (const auto& cell : row)
        {
            const int cellWidth = cell.thousandths * w / 1000;
            panels[(size_t) cell.panel]->setBounds (x, y, cellWidth, rowHeight);
            x += cellWidth;
        }
        y += rowHeight;
    }
}

//==============================================================================
void TavrinSorvelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ui::kBg));
    if (view == 0)
        paintArtwork (g);
    else
        paintHeader (g);
}

void TavrinSorvelEditor::paintArtwork (juce::Graphics& g)
{
    if (background.isValid() && background.getWidth() > 0 && background.getHeight() > 0)
    {
        // The live graph covers its part of the picture completely; resampling
        // the picture there would be wasted on every scroll of the graph.
        juce::Graphics::ScopedSaveState outsideGraph (g);
        if (artGraph.isVisible() && artGraph.isOpaque())
            g.excludeClipRegion (artGraph.getBounds());

        // Stretched over the whole editor; a smaller copy of the same picture
        // covers exactly the same area.
        const auto& picture = backgroundForWidth (getWidth());
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (picture,
                                juce::AffineTransform::scale ((float) getWidth() / (float) picture.getWidth(),
                                                              (float) getHeight() / (float) picture.getHeight()));
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (artScale, artScale));

    g.setColour (juce::Colour (0xFF360B0Au));
    g.fillRoundedRectangle (362.0f, 121.0f, 86.0f, 24.0f, 3.0f);
    // Without a factory preset selected the amount has nothing to blend.
    const bool blendable = amountSlider.isEnabled();
    g.setColour (juce::Colour (blendable ? 0xFFFFA093u : 0xFF8A4A42u));
    g.setFont (juce::Font (19.0f, juce::Font::plain));
    g.drawText (blendable ? juce::String ((int) amountSlider.getValue()) + " %" : juce::String ("--"),
                juce::Rectangle<int> (360, 119, 90, 28), juce::Justification::centred, true);

    tuner::drawTunerBox (g, pitchValid, cents, detectedNote, targetNote, artScale);
}

const juce::Image& TavrinSorvelEditor::backgroundForWidth (int width)
{
    const juce::Image* best = &background;
    for (size_t level = 0;; ++level)
    {
        if (best->getWidth() / 2 < juce::jmax (width, 64) || best->getHeight() < 4)
            return *best;
        if (level == backgroundHalves.size())
            backgroundHalves.push_back (halved (*best));
        best = &backgroundHalves[level];
    }
}

void TavrinSorvelEditor::paintHeader (juce::Graphics& g)
{
    using juce::Justification;
    g.setColour (juce::Colour (0xFF120505u));
    g.fillRect (0, 0, getWidth(), kHeaderHeight);

    g.setColour (juce::Colour (ui::kGold));
    g.setFont (juce::Font (48.0f, juce::Font::bold));
    g.drawText ("TAVRIN SORVEL", juce::Rectangle<int> (20, 6, 420, 60), Justification::centredLeft, true);

    g.setColour (juce::Colour (ui::kCyan));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("ALL-IN-ONE  2 PRO  -  brenlow", juce::Rectangle<int> (24, 70, 360, 20), Justification::centredLeft,
                true);

    g.setColour (juce::Colour (ui::kDim));
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawText ("Latency " + juce::String (audioProcessor.getLatencySamples()) + " samples (reported to host)",
                juce::Rectangle<int> (24, 94, 360, 16), Justification::centredLeft, true);

    // Below 1100 px the preset column starts left of x = 800; the readout ends
    // short of it (with an ellipsis) rather than running under its controls.
    const int columnLeft = getWidth() - juce::jmin (300, getWidth()) + 6;
    const int readoutWidth = juce::jlimit (0, 330, columnLeft - 6 - 470);
    // In a narrow editor the line takes a smaller font rather than losing its end.
    const auto readout = tuner::headerText (pitchValid, detectedNote, cents, targetNote);
    juce::Font readoutFont (22.0f, juce::Font::bold);
    const float readoutNeeds = readoutFont.getStringWidthFloat (readout);
    if (readoutNeeds > (float) readoutWidth && readoutNeeds > 0.0f)
        readoutFont.setHeight (juce::jmax (12.0f, 22.0f * (float) readoutWidth / readoutNeeds));
    g.setColour (juce::Colour (ui::kText));
    g.setFont (readoutFont);
    g.drawText (readout, juce::Rectangle<int> (470, 30, readoutWidth, 40), Justification::centredLeft, true);

    g.setColour (juce::Colour (ui::kDim));
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.drawText ("TUNER", juce::Rectangle<int> (470, 12, 100, 16), Justification::centredLeft, true);
}

//==============================================================================
void TavrinSorvelEditor::timerCallback()
{
    refreshMeters();
}

void TavrinSorvelEditor::refreshMeters()
{
    if (compPanel != nullptr)
    {
        // Adding 0 turns a negative zero into "GR 0.0 dB" rather than "GR -0.0 dB".
        const float gr = audioProcessor.meterGrDb.load() + 0.0f;
        compPanel->grLabel.setText ("GR " + juce::String (gr, 1) + " dB", juce::dontSendNotification);
    }

    if (auto* raw = audioProcessor.apvts.getRawParameterValue (vqp2::paramDef (vqp2::kDblMode).id))
    {
        const int mode = (int) raw->load();
        if (mode != modeList.selected)
        {
            modeList.selected = mode;
            modeList.repaint();
        }
    }

    pitchValid = audioProcessor.meterPitchValid.load();
    detectedNote = tuner::noteName (audioProcessor.meterDetectedCents.load(), cents);
    float targetDeviation = 0.0f;
    targetNote = tuner::noteName (audioProcessor.meterOutputCents.load(), targetDeviation);

    repaint (readoutArea());
    checkForEdits();

    // The graph scrolls while blocks arrive; once the last voice has left its
    // window there is nothing new to show.
    if (pitchHistory.pull (audioProcessor.pitchTrace)
        && pitchHistory.now() - pitchHistory.lastVoicedSeconds() <= PitchGraph::kWindowSeconds + 0.2)
    {
        for (auto* graph : { &artGraph, &panelGraph })
            graph->follow();
        if (auto* graph = visibleGraph())
            graph->repaint();
    }
}

PitchGraph* TavrinSorvelEditor::visibleGraph() noexcept
{
    if (view == 0)
        return &artGraph;
    if (view == 1 && panelGraph.isVisible())
        return &panelGraph;
    return nullptr;
}

juce::Rectangle<int> TavrinSorvelEditor::readoutArea() const noexcept
{
    const auto area = view == 0
                          ? scaledDesignRect (tuner::kRepaintX, tuner::kRepaintY, tuner::kRepaintW, tuner::kRepaintH)
                          : juce::Rectangle<int> (0, 0, getWidth(), kHeaderHeight);
    return area.getIntersection (getLocalBounds());
}

//==============================================================================
void TavrinSorvelEditor::applyCurrentPreset()
{
    markPresetEdited (false);
    audioProcessor.applyPreset (presetBox.getSelectedId() - 1, (float) amountSlider.getValue() * 0.01f);
    rememberPresetValues();
}

void TavrinSorvelEditor::rememberPresetValues()
{
    for (int i = 0; i < vqp2::kNumParams; ++i)
        if (auto* raw = audioProcessor.apvts.getRawParameterValue (vqp2::paramDef (i).id))
            presetValues[(size_t) i] = raw->load();
}

void TavrinSorvelEditor::checkForEdits()
{
    if (editedPresetId != 0 || presetBox.getSelectedId() <= 0)
        return;
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& def = vqp2::paramDef (i);
        if (def.presetLocked != 0)
            continue;
        auto* raw = audioProcessor.apvts.getRawParameterValue (def.id);
        if (raw != nullptr && raw->load() != presetValues[(size_t) i])
        {
            markPresetEdited (true);
            return;
        }
    }
}

void TavrinSorvelEditor::markPresetEdited (bool edited)
{
    const int current = presetBox.getSelectedId();
    const int id = edited ? current : editedPresetId;
    const auto& list = vqp2::presets();
    if (id <= 0 || id > (int) list.size() || edited == (editedPresetId != 0))
        return;
    const juce::String name (list[(size_t) (id - 1)].name);
    presetBox.changeItemText (id, edited ? name + kEditedSuffix : name);
    editedPresetId = edited ? id : 0;
    // The box shows a copy of the item's text; renew it for the selected item.
    if (current == id)
        presetBox.setSelectedId (id, juce::dontSendNotification);
}

void TavrinSorvelEditor::selectDoublerMode (int mode)
{
    auto& state = audioProcessor.apvts;
    const auto& macro = vqp2::doublerMacro (mode);
    setParameterValue (state, vqp2::paramDef (vqp2::kDblMode).id, (float) mode);
    setParameterValue (state, vqp2::paramDef (vqp2::kDblVoices).id, macro.voices);
    setParameterValue (state, vqp2::paramDef (vqp2::kDblDelay).id, macro.delayMs);
    setParameterValue (state, vqp2::paramDef (vqp2::kDblDetune).id, macro.detuneCents);
    setParameterValue (state, vqp2::paramDef (vqp2::kDblWidth).id, macro.widthPercent);
    setParameterValue (state, vqp2::paramDef (vqp2::kDblOct).id, macro.octavePercent);

    // Choosing a mode with the doubler off should be heard.
    if (auto* amount = state.getRawParameterValue (vqp2::paramDef (vqp2::kDbl).id); amount != nullptr
                                                                                    && amount->load() < 1.0f)
        setParameterValue (state, vqp2::paramDef (vqp2::kDbl).id, 35.0f);
}

void TavrinSorvelEditor::savePresetFile()
{
    chooser = std::make_unique<juce::FileChooser> (
        "Save preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.vqpreset", true);
    const int browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<TavrinSorvelEditor> safeThis (this);
    chooser->launchAsync (browserFlags, [safeThis] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        if (safeThis == nullptr || file == juce::File())
            return;
        presetfiles::savePreset (safeThis->audioProcessor, file);
    });
}

void TavrinSorvelEditor::loadPresetFile()
{
    chooser = std::make_unique<juce::FileChooser> (
        "Load preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.vqpreset", true);
    const int browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<TavrinSorvelEditor> safeThis (this);
    chooser->launchAsync (browserFlags, [safeThis] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        if (safeThis == nullptr || file == juce::File() || ! file.existsAsFile())
            return;
        safeThis->loadPresetFrom (file);
    });
}

bool TavrinSorvelEditor::loadPresetFrom (const juce::File& file)
{
    if (! presetfiles::loadPreset (audioProcessor, file))
        return false;

    // A preset file holds settings, not a factory preset: the selector names
    // the file, and with no factory preset selected the amount stays idle, so
    // moving it cannot replace what was loaded. Saved states remember this.
    audioProcessor.presetIndex = -1;
    markPresetEdited (false);
    presetBox.setTextWhenNothingSelected (file.getFileNameWithoutExtension());
    presetBox.setSelectedId (0, juce::dontSendNotification);
    updateAmountEnabled();
    return true;
}

void TavrinSorvelEditor::updateAmountEnabled()
{
    const bool blendable = presetBox.getSelectedId() > 0;
    if (blendable)
        presetBox.setTextWhenNothingSelected (kNoPresetText);
    amountSlider.setEnabled (blendable);
    amountSlider.setAlpha (blendable ? 1.0f : 0.45f);
    repaint (scaledDesignRect (354, 114, 102, 38));
}
