#include "TavrinSorvelEditor.h"

#include "Palette.h"
#include "TunerReadout.h"
#include "processor/ParamTable.h"
#include "processor/PresetFiles.h"
#include "processor/Presets.h"
#include "processor/TavrinSorvelProcessor.h"

namespace
{
constexpr juce::uint32 kPresetPatch = 0xFF470B0Bu;
constexpr const char* kNoPresetText = "Custom settings";
constexpr const char* kEditedSuffix = " (edited)";
} // namespace

//==============================================================================
TavrinSorvelEditor::TavrinSorvelEditor (TavrinSorvelProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      artwork (p.apvts, artLnf, pitchHistory, *this),
      panelsView (p.apvts, pitchHistory),
      mixerView (p.apvts)
{
    setLookAndFeel (&lnf);
    setResizable (true, true);

    pitchHistory.startAt (audioProcessor.pitchTrace);
    addAndMakeVisible (artwork);
    addChildComponent (panelsView);
    addChildComponent (mixerView);

    const auto& presetList = vqp2::presets();
    for (size_t i = 0; i < presetList.size(); ++i)
        presetBox.addItem (juce::String (presetList[i].name), (int) i + 1);
    presetBox.setTextWhenNothingSelected (kNoPresetText);
    presetBox.setSelectedId (audioProcessor.presetIndex.load() + 1, juce::dontSendNotification);
    presetBox.getProperties().set ("patch", (int) kPresetPatch);
    presetBox.setTooltip ("Factory presets: choosing one replaces the settings it holds. UNDO takes a change back.");
    presetBox.onChange = [this] {
        if (presetBox.getSelectedId() > 0)
            rememberBeforeChange();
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
    // Moving the amount blends the preset over every setting it holds: that
    // takes a deliberate drag, not a wheel passing over the header.
    amountSlider.setScrollWheelEnabled (false);
    amountSlider.setTooltip ("How much of the preset: moving it blends the preset over the settings it holds. "
                             "UNDO takes a change back.");
    amountSlider.onDragStart = [this] {
        amountDragging = true;
        amountDragRemembered = false;
    };
    amountSlider.onDragEnd = [this] { amountDragging = false; };
    amountSlider.onValueChange = [this] {
        // With no factory preset selected (a loaded file, custom settings)
        // there is nothing to blend, and nothing may be overwritten.
        if (presetBox.getSelectedId() > 0)
        {
            if (! amountDragging || ! amountDragRemembered)
                rememberBeforeChange();
            amountDragRemembered = amountDragging;
            applyCurrentPreset();
        }
        artwork.setAmountReadout ((int) amountSlider.getValue(), amountSlider.isEnabled());
    };
    addAndMakeVisible (amountSlider);
    updateAmountEnabled();

    panelsButton.onClick = [this] { setView (view != 1 ? 1 : 0); };
    mixerButton.onClick = [this] { setView (view == 2 ? 0 : 2); };
    addAndMakeVisible (panelsButton);
    addAndMakeVisible (mixerButton);
    saveButton.onClick = [this] { savePresetFile(); };
    loadButton.onClick = [this] { loadPresetFile(); };
    saveButton.setTooltip ("Save the settings as a preset file");
    loadButton.setTooltip ("Load a preset file (UNDO takes it back)");
    addChildComponent (saveButton);
    addChildComponent (loadButton);
    // The history's buttons: a host keeps the keyboard, so there they are the
    // way to take a change back.
    undoButton.onClick = [this] { undoChange(); };
    redoButton.onClick = [this] { redoChange(); };
    undoButton.setTooltip ("Take back the last change made in this window (Ctrl+Z in the Standalone)");
    redoButton.setTooltip ("Bring back the change taken back (Ctrl+Shift+Z or Ctrl+Y in the Standalone)");
    for (auto* b : { &undoButton, &redoButton })
    {
        b->setLookAndFeel (&lnf);
        addAndMakeVisible (b);
    }
    updateHistoryButtons(); // a reopened window finds the instance's history
    statesSeen = audioProcessor.statesApplied.load();

    // Controls built before their parent joined the editor made their text
    // boxes with the default look; rebuild them with the editor's.
    sendLookAndFeelChange();

    rememberOpenedPresetValues();
    // In the Standalone the window passes no keys down, so the editor takes
    // the focus when clicked and the undo keys reach it. In a host the
    // keyboard stays the host's (space to play keeps working after a knob is
    // touched), except while a value is typed into a knob's box.
    const bool standalone = audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    setWantsKeyboardFocus (standalone);
    if (! standalone)
        hostKeyboard = std::make_unique<HostKeyboard> (*this);
    windowIconPending = standalone;
    for (auto* param : audioProcessor.getParameters())
        param->addListener (this);
    artwork.beforeDoublerMode = [this] { rememberBeforeChange(); };
    view = -1;
    setView (0);
    startTimer (50);
}

TavrinSorvelEditor::~TavrinSorvelEditor()
{
    stopTimer();
    audioProcessor.selectorTextShown = presetBox.getTextWhenNothingSelected();
    for (auto* param : audioProcessor.getParameters())
        param->removeListener (this);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &presetBox, &amountSlider, &panelsButton, &mixerButton, &presetArrow, &undoButton, &redoButton })
        c->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void TavrinSorvelEditor::setView (int v)
{
    if (v == view)
        return;
    view = v;

    const bool art = v == 0;
    artwork.setVisible (art);
    presetArrow.setVisible (art);
    panelsView.setVisible (v == 1);
    mixerView.setVisible (v == 2);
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
    artwork.setBounds (getLocalBounds());
    // The shared controls lie over their places in the picture.
    presetBox.setBounds (scaledDesignRect (168, 74, 252, 31));
    presetArrow.setBounds (scaledDesignRect (421, 74, 30, 31));
    amountSlider.setBounds (scaledDesignRect (160, 120, 194, 32));
    panelsButton.setBounds (scaledDesignRect (935, 148, 148, 31));
    mixerButton.setBounds (scaledDesignRect (1093, 148, 140, 30));
    // Under the edition line, in the name plate's free lower part.
    undoButton.setBounds (scaledDesignRect (574, 182, 64, 22));
    redoButton.setBounds (scaledDesignRect (644, 182, 64, 22));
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
    // Left of the column, on the row of its buttons.
    auto history = buttons.withX (buttons.getX() - 104).withWidth (96);
    undoButton.setBounds (history.removeFromLeft (46));
    history.removeFromLeft (4);
    redoButton.setBounds (history);
    panelsButton.setBounds (buttons.removeFromLeft (96));
    buttons.removeFromLeft (4);
    mixerButton.setBounds (buttons.removeFromLeft (96));
    buttons.removeFromLeft (4);
    saveButton.setBounds (buttons.removeFromLeft (40));
    buttons.removeFromLeft (4);
    loadButton.setBounds (buttons.removeFromLeft (40));

    const juce::Rectangle<int> body (6, 120, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 124));
    mixerView.setBounds (body);
    panelsView.setBounds (body);
    mixerView.fitToEditorWidth (getWidth());
}

//==============================================================================
void TavrinSorvelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ui::kBg));
    if (view != 0)
        paintHeader (g);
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
    if (windowIconPending)
    {
        if (auto* peer = getPeer())
        {
            if (const auto icon = artwork.logoIcon (128); icon.isValid())
                peer->setIcon (icon);
            windowIconPending = false;
            // The Standalone's window gives the focus to nothing: taken here,
            // the undo keys work from the start (and after a reset), before
            // anything in the window has been clicked.
            if (! hasKeyboardFocus (true))
                grabKeyboardFocus();
        }
    }
    refreshMeters();
}

void TavrinSorvelEditor::refreshMeters()
{
    if (const auto applied = audioProcessor.statesApplied.load(); applied != statesSeen)
    {
        // A state applied from outside the window names a factory preset or
        // none (a preset file's name is not kept).
        statesSeen = applied;
        showPresetSettings (kNoPresetText);
    }
    panelsView.setGainReduction (audioProcessor.meterGrDb.load());

    if (auto* raw = audioProcessor.apvts.getRawParameterValue (vqp2::paramDef (vqp2::kDblMode).id))
    {
        auto& modeList = artwork.modeList;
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

    artwork.setLitStages (ArtworkView::workingStages (audioProcessor.apvts));
    if (view == 0)
        artwork.setTuner (pitchValid, cents, detectedNote, targetNote);
    else
        repaint (readoutArea());
    checkForEdits();

    // The graph scrolls while blocks arrive; once the last voice has left its
    // window there is nothing new to show.
    if (pitchHistory.pull (audioProcessor.pitchTrace)
        && pitchHistory.now() - pitchHistory.lastVoicedSeconds() <= PitchGraph::kWindowSeconds + 0.2)
    {
        for (auto* graph : { &artwork.graph, &panelsView.graph })
            graph->follow();
        if (auto* graph = visibleGraph())
            graph->repaint();
    }
}

PitchGraph* TavrinSorvelEditor::visibleGraph() noexcept
{
    if (view == 0)
        return &artwork.graph;
    if (view == 1 && panelsView.graph.isVisible())
        return &panelsView.graph;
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
    presetValues = audioProcessor.parameterValues();
}

void TavrinSorvelEditor::rememberOpenedPresetValues()
{
    // A window opened on settings edited after a preset (closed and opened
    // again, a saved session, the app started anew) shows the mark at once:
    // the preset's values are worked out from its index and amount, not taken
    // from the settings as they are.
    rememberPresetValues();
    const int index = audioProcessor.presetIndex.load();
    if (index < 0 || index >= (int) vqp2::presets().size())
        return;
    const float amount = audioProcessor.presetAmount.load();
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const float target = TavrinSorvelProcessor::presetTarget (index, amount, i);
        const auto& def = vqp2::paramDef (i);
        auto* param = audioProcessor.parameter (i);
        if (std::isnan (target) || param == nullptr)
            continue;
        // What the parameter holds after the blend, compared within a
        // millionth of its range to allow for the step and float rounding.
        const float snapped = param->convertFrom0to1 (param->convertTo0to1 (target));
        if (std::abs (snapped - presetValues[(size_t) i]) > 1.0e-6f * (def.max - def.min))
            presetValues[(size_t) i] = snapped;
    }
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

juce::File TavrinSorvelEditor::presetDialogFolder() const
{
    return presetfiles::dialogFolder (audioProcessor.lastPresetFolder,
                                      juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                      juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

void TavrinSorvelEditor::savePresetFile()
{
    // The dialog proposes the name of what the selector shows: the factory
    // preset's, or the preset file's ("Custom settings" is no name).
    const int id = presetBox.getSelectedId();
    const auto shown = presetBox.getTextWhenNothingSelected();
    const juce::String name = id > 0 ? juce::String (vqp2::presets()[(size_t) (id - 1)].name)
                                     : (shown == kNoPresetText ? juce::String() : shown);
    chooser = std::make_unique<juce::FileChooser> (
        "Save preset", presetfiles::proposedPresetFile (presetDialogFolder(), name), "*.vqpreset", true);
    const int browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<TavrinSorvelEditor> safeThis (this);
    chooser->launchAsync (browserFlags, [safeThis] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        if (safeThis == nullptr || file == juce::File())
            return;
        if (presetfiles::savePreset (safeThis->audioProcessor, file))
            safeThis->audioProcessor.lastPresetFolder = file.getParentDirectory();
        else
            safeThis->tellFileFailed ("The preset could not be saved",
                                      "Could not write \"" + presetfiles::withPresetExtension (file).getFullPathName()
                                          + "\". Choose a folder you can write to.");
    });
}

void TavrinSorvelEditor::loadPresetFile()
{
    chooser = std::make_unique<juce::FileChooser> ("Load preset", presetDialogFolder(), "*.vqpreset", true);
    const int browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<TavrinSorvelEditor> safeThis (this);
    chooser->launchAsync (browserFlags, [safeThis] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        if (safeThis == nullptr || file == juce::File() || ! file.existsAsFile())
            return;
        if (safeThis->loadPresetFrom (file))
            safeThis->audioProcessor.lastPresetFolder = file.getParentDirectory();
        else
            safeThis->tellFileFailed ("The preset could not be loaded",
                                      "\"" + file.getFileName()
                                          + "\" is not a Tavrin Sorvel 2 Pro preset file. The settings are unchanged.");
    });
}

void TavrinSorvelEditor::tellFileFailed (const juce::String& title, const juce::String& message)
{
    // Asynchronous: a plug-in must not run a modal loop inside the host.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK", this);
}

bool TavrinSorvelEditor::loadPresetFrom (const juce::File& file)
{
    auto before = takeSnapshot();
    if (! presetfiles::loadPreset (audioProcessor, file))
        return false;
    statesSeen = audioProcessor.statesApplied.load(); // shown below, under the file's name
    pushUndo (std::move (before));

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
    artwork.setAmountReadout ((int) amountSlider.getValue(), blendable);
}

//==============================================================================
TavrinSorvelEditor::SettingsSnapshot TavrinSorvelEditor::takeSnapshot() const
{
    return audioProcessor.settingsNow (presetBox.getTextWhenNothingSelected());
}

void TavrinSorvelEditor::rememberBeforeChange()
{
    // Called before the change: the processor still holds the index and amount
    // the selector showed (it may already show the new choice).
    pushUndo (takeSnapshot());
}

void TavrinSorvelEditor::pushUndo (SettingsSnapshot before)
{
    audioProcessor.addUndoStep (std::move (before));
    audioProcessor.redoSteps.clear();
    updateHistoryButtons();
}

void TavrinSorvelEditor::updateHistoryButtons()
{
    undoButton.setEnabled (! audioProcessor.undoSteps.empty());
    redoButton.setEnabled (! audioProcessor.redoSteps.empty());
}

void TavrinSorvelEditor::restoreSnapshot (const SettingsSnapshot& s)
{
    // Each changed parameter as its own gesture, so a host records it as a
    // user's edit (and writes automation where it is armed).
    const juce::ScopedValueSetter<bool> quiet (restoring, true);
    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        auto* param = audioProcessor.parameter (i);
        auto* raw = audioProcessor.apvts.getRawParameterValue (vqp2::paramDef (i).id);
        if (param == nullptr || raw == nullptr || raw->load() == s.values[(size_t) i])
            continue;
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (s.values[(size_t) i]));
        param->endChangeGesture();
    }
    audioProcessor.presetIndex = s.presetIndex;
    audioProcessor.presetAmount = s.presetAmount;
    // A step the processor made itself (a reset in the Standalone) may not
    // know what the selector showed.
    showPresetSettings (s.selectorText.isEmpty() ? juce::String (kNoPresetText) : s.selectorText);
}

void TavrinSorvelEditor::showPresetSettings (const juce::String& selectorText)
{
    markPresetEdited (false);
    presetBox.setTextWhenNothingSelected (selectorText);
    presetBox.setSelectedId (audioProcessor.presetIndex.load() + 1, juce::dontSendNotification);
    amountSlider.setValue (100.0 * (double) audioProcessor.presetAmount.load(), juce::dontSendNotification);
    updateAmountEnabled();
    // The edited mark, worked out as when a window opens on these settings.
    rememberOpenedPresetValues();
    checkForEdits();
}

void TavrinSorvelEditor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Gestures start on the message thread, from this window's controls (and
    // from a restore, which is not a change to remember).
    if (! gestureIsStarting || restoring || ! juce::MessageManager::existsAndIsCurrentThread())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    const bool sameRun = parameterIndex == lastGestureParameter && audioProcessor.undoSteps.size() == lastGestureDepth
                         && now - lastGestureMs < 1000;
    if (! sameRun)
        rememberBeforeChange();
    lastGestureParameter = parameterIndex;
    lastGestureDepth = audioProcessor.undoSteps.size();
    lastGestureMs = now;
}

bool TavrinSorvelEditor::undoChange()
{
    return stepHistory (audioProcessor.undoSteps, audioProcessor.redoSteps);
}

bool TavrinSorvelEditor::redoChange()
{
    return stepHistory (audioProcessor.redoSteps, audioProcessor.undoSteps);
}

bool TavrinSorvelEditor::stepHistory (std::vector<SettingsSnapshot>& from, std::vector<SettingsSnapshot>& to)
{
    if (from.empty())
        return false;
    to.push_back (takeSnapshot());
    restoreSnapshot (from.back());
    from.pop_back();
    updateHistoryButtons();
    return true;
}

std::unique_ptr<juce::ComponentTraverser> TavrinSorvelEditor::createKeyboardFocusTraverser()
{
    struct Traverser : juce::KeyboardFocusTraverser
    {
        explicit Traverser (juce::Component& e) : editor (e) {}
        juce::Component* getDefaultComponent (juce::Component*) override
        {
            return editor.getWantsKeyboardFocus() ? &editor : nullptr;
        }
        juce::Component& editor;
    };
    return std::make_unique<Traverser> (*this);
}

bool TavrinSorvelEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    const bool z = code == 'z' || code == 'Z';
    const bool y = code == 'y' || code == 'Y';
    if (z && ! mods.isShiftDown())
        return undoChange();
    if ((z && mods.isShiftDown()) || (y && ! mods.isShiftDown()))
        return redoChange();
    return false;
}
