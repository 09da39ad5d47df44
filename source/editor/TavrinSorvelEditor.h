#pragma once

#include "ArtLookAndFeel.h"
#include "ArtworkView.h"
#include "HostKeyboard.h"
#include "MixerView.h"
#include "PanelsView.h"
#include "PitchGraph.h"
#include "TavrinLookAndFeel.h"
#include "processor/ParamTable.h"
#include "processor/TavrinSorvelProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>


/** The plug-in's window. Three views — the artwork view (0, a picture of the
    hardware strip with live controls laid over it, aspect ratio locked), the
    panels view (1, nine module panels) and the mixer view (2, all 99
    parameters) — are components of their own; this shell holds what they
    share: the preset selector and amount, the view buttons, SAVE and LOAD,
    UNDO and REDO, the header band of views 1 and 2, the pitch history of the
    live graphs and the 50 ms timer. Everything is built once; switching views
    only hides and shows.

    Controls change parameters only through the parameter objects; the timer
    copies the processor's meters and repaints just the readouts and the
    visible pitch graph.

    Member order matters for destruction: the look-and-feels come first so
    they outlive every component that still points at them (the destructor
    resets those pointers anyway), and the pitch history before the views
    whose graphs read it. */
class TavrinSorvelEditor : public juce::AudioProcessorEditor,
                           private juce::Timer,
                           private juce::AudioProcessorParameter::Listener
{
public:
    explicit TavrinSorvelEditor (TavrinSorvelProcessor&);
    ~TavrinSorvelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void setView (int v);
    int getView() const noexcept { return view; }

    using ArtKnob = ArtworkView::ArtKnob;
    static constexpr float kDesignWidth = ArtworkView::kDesignWidth;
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

    /** Ctrl+Z (Cmd+Z) takes back the last change made in this window — a
        control moved (one drag, or the wheel turned on one control, is one
        change), a doubler mode, a factory preset chosen, the amount moved, a
        preset file loaded — and Ctrl+Shift+Z or Ctrl+Y brings it back. Other
        keys go on to the window or host. */
    bool keyPressed (const juce::KeyPress&) override;

    /** What those keys do; false when there is nothing to take back or redo. */
    bool undoChange();
    bool redoChange();

    /** The processor is about to apply a whole state that was not chosen in
        this window (the Standalone's "Load a saved state..."): the settings
        as they are become an undo step. */
    void settingsAboutToBeReplaced() { rememberBeforeChange(); }

    /** A click on a part of the editor that takes no keys (the singer's
        picture, a panel's background) gives the keyboard focus to the editor
        itself in the Standalone, and to nothing in a host. The framework's
        default would hand it to the first control that takes keys, TUNE ON,
        and Return would then switch the pitch correction off. Tab still moves
        through the controls as before. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    void timerCallback() override;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void layoutArtwork();
    void layoutHeaderAndBody();
    void paintHeader (juce::Graphics&);
    void applyCurrentPreset();
    /** The folder the SAVE and LOAD dialogs open in. */
    juce::File presetDialogFolder() const;
    void savePresetFile();
    void loadPresetFile();
    /** Says why a preset file was not written or read. */
    void tellFileFailed (const juce::String& title, const juce::String& message);
    bool loadPresetFrom (const juce::File& file);
    void updateAmountEnabled();
    void rememberPresetValues();
    void rememberOpenedPresetValues();
    void checkForEdits();
    void markPresetEdited (bool edited);
    juce::Rectangle<int> scaledDesignRect (int x, int y, int w, int h) const noexcept;

    using SettingsSnapshot = TavrinSorvelProcessor::SettingsSnapshot;
    SettingsSnapshot takeSnapshot() const;
    void restoreSnapshot (const SettingsSnapshot&);
    void rememberBeforeChange();
    /** The selector, the amount and the edited mark as a window opened on
        the processor's preset index and amount shows them, with
        `selectorText` shown when no factory preset is selected. */
    void showPresetSettings (const juce::String& selectorText);
    unsigned statesSeen = 0; // statesApplied as the window last showed it
    void pushUndo (SettingsSnapshot before);
    bool stepHistory (std::vector<SettingsSnapshot>& from, std::vector<SettingsSnapshot>& to);
    /** UNDO and REDO enabled while there is a step to take; called wherever the history changes. */
    void updateHistoryButtons();

    TavrinSorvelProcessor& audioProcessor;

    TavrinLookAndFeel lnf;
    ArtLookAndFeel artLnf;
    int view = -1;

    PitchHistory pitchHistory;
    ArtworkView artwork;
    PanelsView panelsView;
    MixerView mixerView;

    juce::ComboBox presetBox;
    /** Invisible click area over the drop-down arrow painted beside the preset box. */
    juce::TextButton presetArrow;
    juce::Slider amountSlider;
    juce::TextButton panelsButton { "PRO PANELS" };
    juce::TextButton mixerButton { "OPEN MIXER" };
    juce::TextButton saveButton { "SAVE" }, loadButton { "LOAD" };
    juce::TextButton undoButton { "UNDO" }, redoButton { "REDO" };
    /** Shows the header controls' tooltips (they tell of UNDO) inside the
        editor rather than as a desktop window, which suits plug-in hosts. */
    juce::TooltipWindow tooltips { this, 800 };
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<HostKeyboard> hostKeyboard; // in a plug-in host only
    /** In the Standalone the window gets the logo as its icon once it exists. */
    bool windowIconPending = false;

    juce::String detectedNote, targetNote;
    bool pitchValid = false;
    float cents = 0.0f;
    float artScale = 1.0f;

    /** The parameters a preset sets, as the last blend left them; a change to
        any of them marks the selected preset as edited, so the user sees that
        moving the amount would blend the preset over those edits. */
    std::array<float, vqp2::kNumParams> presetValues {};
    int editedPresetId = 0;

    /** The processor keeps the steps (TavrinSorvelProcessor::undoSteps). A
        drag of the amount is one change; so are a control's gestures that
        follow each other within a second (the wheel's clicks). */
    bool amountDragging = false, amountDragRemembered = false;
    bool restoring = false;
    int lastGestureParameter = -1;
    size_t lastGestureDepth = 0;
    juce::uint32 lastGestureMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinSorvelEditor)
};
