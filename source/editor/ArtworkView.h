#pragma once

#include "ArtLookAndFeel.h"
#include "ModeList.h"
#include "PitchGraph.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** The artwork view: the picture of the hardware strip, stretched over the
    whole editor, with live controls laid over the controls painted in it —
    six macro knobs, the dry/wet fader, key and scale selectors, the tune
    switch, the doubler mode list and the live pitch graph — and the painted
    amount readout, tuner box and lights of the SIGNAL CHAIN column (the
    stages at work). Everything is placed in the picture's
    1380 × 752 design space and scaled with the width.

    The preset selector, the amount slider and the view buttons belong to the
    editor, which lays them over this view with `scaledDesignRect`. */
class ArtworkView : public juce::Component
{
public:
    /** One macro knob, placed by its centre and size in design units. */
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

    /** `popupParent` shows the knobs' value bubbles (the editor, so a bubble
        may reach past this view). */
    ArtworkView (juce::AudioProcessorValueTreeState& state, ArtLookAndFeel& look, const PitchHistory& history,
                 juce::Component& popupParent);
    ~ArtworkView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A design rectangle in this view's pixels (each product truncated). */
    juce::Rectangle<int> scaledDesignRect (int x, int y, int w, int h) const noexcept;
    float getScale() const noexcept { return scale; }

    /** Called before a click in the doubler mode list sets the doubler's
        parameters (the editor remembers the settings for undo). */
    std::function<void()> beforeDoublerMode;

    /** What the painted amount readout shows: the amount, or "--" when there is no preset to blend. */
    void setAmountReadout (int percent, bool blendable);
    /** What the tuner box shows; repaints only the box. */
    void setTuner (bool pitchValid, float cents, const juce::String& detectedNote, const juce::String& targetNote);
    /** The tuner box in this view's pixels, clipped to it. */
    juce::Rectangle<int> tunerArea() const noexcept;

    /** The round logo button of the picture, `size` pixels square and
        transparent around it (the Standalone's window icon); invalid when
        there is no picture. */
    juce::Image logoIcon (int size) const;

    /** Chooses a doubler mode as a click in the mode list does. */
    void selectDoublerMode (int mode);

    /** The stages listed in the picture's SIGNAL CHAIN column, top to bottom. */
    enum ChainStage
    {
        chainInput,
        chainAutoTune,
        chainEqualizer,
        chainDeEsser,
        chainCompressor,
        chainSaturator,
        chainDoubler,
        chainDelay,
        chainReverb,
        chainLimiter,
        numChainStages
    };

    /** Bit k set while stage k is at work with the current settings: switched
        on and, where it has one, with its amount or mix above 0 — and for the
        stages between input and limiter, the dry/wet fader above 0. The
        input always is. */
    static juce::uint32 workingStages (const juce::AudioProcessorValueTreeState& state);
    /** Lights the column's dots and names for these stages (bits as
        `workingStages`); repaints the column when they change. */
    void setLitStages (juce::uint32 stages);
    juce::uint32 getLitStages() const noexcept { return litStages; }

    std::vector<std::unique_ptr<ArtKnob>> artKnobs;
    juce::Slider mixSlider;
    juce::ComboBox keyBox, scaleBox;
    juce::ToggleButton tuneButton { "TUNE ON" };
    ModeList modeList;
    PitchGraph graph;

    juce::Image background;
    /** `background` halved again and again, made on demand: the framework's
        resampler aliases when it shrinks a picture by more than about two. */
    std::vector<juce::Image> backgroundHalves;

private:
    const juce::Image& backgroundForWidth (int width);
    void paintSignalChain (juce::Graphics& g, const juce::Image& picture);
    /** The SIGNAL CHAIN column in this view's pixels. */
    juce::Rectangle<int> chainArea() const noexcept;

    /** A stage's row of one size of the picture, redrawn lit or unlit. */
    struct ChainRow
    {
        juce::Point<int> origin; // in the pixels of that size of the picture
        juce::Image image;
    };

    juce::AudioProcessorValueTreeState& state;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> keyAttachment, scaleAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> tuneAttachment;

    float scale = 1.0f;
    // As the picture paints them until the editor first tells otherwise.
    juce::uint32 litStages = (1u << chainInput) | (1u << chainLimiter);
    std::vector<ChainRow> chainRows; // for the rows that differ from the picture
    int chainRowsWidth = 0;
    juce::uint32 chainRowsStages = 0;
    int amountPercent = 100;
    bool amountBlendable = true;
    bool pitchValid = false;
    float cents = 0.0f;
    juce::String detectedNote, targetNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtworkView)
};
