#pragma once

#include "ArtLookAndFeel.h"
#include "MapContent.h"
#include "ModeList.h"
#include "Panel.h"
#include "PitchGraph.h"
#include "TavrinLookAndFeel.h"
#include "processor/ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class TavrinSorvelProcessor;

/** The plug-in's window. Three views share the always-present preset selector,
    preset amount and view buttons: the artwork view (0, a picture of the
    hardware strip with live controls laid over it, aspect ratio locked), the
    panels view (1, nine module panels) and the mixer view (2, all 99
    parameters). Everything is built once; switching views only hides and shows.

    Controls change parameters only through the parameter objects; a 50 ms timer
    copies the processor's meters and repaints just the tuner area.

    Member order matters for destruction: each attachment is declared after its
    control, and the look-and-feels first so they outlive every component that
    still points at them (the destructor resets those pointers anyway). */
class TavrinSorvelEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TavrinSorvelEditor (TavrinSorvelProcessor&);
    ~TavrinSorvelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void setView (int v);
    int getView() const noexcept { return view; }

    /** One macro knob of the artwork view, placed by its centre and size in the
        1380 × 752 design space. */
    struct ArtKnob
    {
        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        int paramIndex = 0;
        float centreX = 0.0f;
        float centreY = 0.0f;
        float size = 0.0f;
    };

    static constexpr float kDesignWidth = 1380.0f;
    static constexpr int kHeaderHeight = 116;

    /** Defined by the tests, to reach the components the views are made of. */
    struct Parts;
    friend struct Parts;

    /** Copies the meters and repaints the readouts; what the 50 ms timer runs. */
    void refreshMeters();

    /** What the timer repaints: the header band, or the tuner box of the artwork view. */
    juce::Rectangle<int> readoutArea() const noexcept;

    /** The live pitch graph of the current view, or null in the mixer view or
        when the AUTO-TUNE panel is too narrow to show it. */
    PitchGraph* visibleGraph() noexcept;

    /** Smallest artwork size: below it the mode list and the tuner's scale
        could no longer be drawn with legible text. */
    static constexpr int kArtMinWidth = 966, kArtMinHeight = 526;

private:
    void timerCallback() override;

    void createArtworkView();
    void createPanels();
    void createMixer();
    void layoutArtwork();
    void layoutHeaderAndBody();
    void layoutPanels();
    void paintArtwork (juce::Graphics&);
    void paintHeader (juce::Graphics&);
    void selectDoublerMode (int mode);
    void applyCurrentPreset();
    void savePresetFile();
    void loadPresetFile();
    bool loadPresetFrom (const juce::File& file);
    void updateAmountEnabled();
    void rememberPresetValues();
    void checkForEdits();
    void markPresetEdited (bool edited);
    Panel& createPanel (const juce::String& title);
    juce::Rectangle<int> scaledDesignRect (int x, int y, int w, int h) const noexcept;
    const juce::Image& backgroundForWidth (int width);

    TavrinSorvelProcessor& audioProcessor;

    TavrinLookAndFeel lnf;
    ArtLookAndFeel artLnf;
    int view = -1;

    std::vector<std::unique_ptr<ArtKnob>> artKnobs;
    juce::Slider mixSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    juce::ComboBox keyBox, scaleBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> keyAttachment, scaleAttachment;
    juce::ToggleButton tuneButton { "TUNE ON" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> tuneAttachment;
    ModeList modeList;
    PitchHistory pitchHistory;
    PitchGraph artGraph { pitchHistory };
    PitchGraph panelGraph { pitchHistory };

    juce::Component panelHolder;
    std::vector<std::unique_ptr<Panel>> panels;
    Panel* compPanel = nullptr;

    juce::Viewport mixerViewport;
    std::unique_ptr<MapContent> mixerContent;

    juce::ComboBox presetBox;
    /** Invisible click area over the drop-down arrow painted beside the preset box. */
    juce::TextButton presetArrow;
    juce::Slider amountSlider;
    juce::TextButton panelsButton { "PRO PANELS" };
    juce::TextButton mixerButton { "OPEN MIXER" };
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" };
    std::unique_ptr<juce::FileChooser> chooser;

    juce::Image background;
    /** `background` halved again and again, made on demand: the framework's
        resampler aliases when it shrinks a picture by more than about two. */
    std::vector<juce::Image> backgroundHalves;

    juce::String detectedNote, targetNote;
    bool pitchValid = false;
    float cents = 0.0f;
    float artScale = 1.0f;

    /** The parameters a preset sets, as the last blend left them; a change to
        any of them marks the selected preset as edited, so the user sees that
        moving the amount would blend the preset over those edits. */
    std::array<float, vqp2::kNumParams> presetValues {};
    int editedPresetId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinSorvelEditor)
};
