#include "EditorTestAccess.h"

#include "processor/PresetFiles.h"

using namespace editortest;

namespace
{
struct ViewExpectation
{
    int view;
    int width, height;
    const char* panelsText;
    const char* mixerText;
    bool artShown, panelsShown, mixerShown, fileButtonsShown;
};

void expectView (TavrinSorvelEditor& e, const ViewExpectation& x)
{
    SCOPED_TRACE ("view " + std::to_string (x.view));
    EXPECT_EQ (e.getView(), x.view);
    EXPECT_EQ (e.getWidth(), x.width);
    EXPECT_EQ (e.getHeight(), x.height);
    EXPECT_EQ (Parts::panelsButton (e).getButtonText(), x.panelsText);
    EXPECT_EQ (Parts::mixerButton (e).getButtonText(), x.mixerText);
    // The artwork's controls are shown and hidden with the view that holds them.
    auto& artwork = Parts::artwork (e);
    EXPECT_EQ (artwork.isVisible(), x.artShown);
    for (int i = 0; i < Parts::numArtKnobs (e); ++i)
        EXPECT_TRUE (artwork.isParentOf (&Parts::artKnob (e, i).slider));
    for (juce::Component* c : std::initializer_list<juce::Component*> { &Parts::mixSlider (e), &Parts::keyBox (e),
                                                                         &Parts::scaleBox (e), &Parts::tuneButton (e),
                                                                         &Parts::modeList (e) })
    {
        EXPECT_TRUE (artwork.isParentOf (c));
        EXPECT_TRUE (c->isVisible());
    }
    EXPECT_EQ (Parts::presetArrow (e).isVisible(), x.artShown);
    EXPECT_EQ (Parts::panelHolder (e).isVisible(), x.panelsShown);
    EXPECT_EQ (Parts::mixerViewport (e).isVisible(), x.mixerShown);
    EXPECT_EQ (Parts::saveButton (e).isVisible(), x.fileButtonsShown);
    EXPECT_EQ (Parts::loadButton (e).isVisible(), x.fileButtonsShown);
    EXPECT_TRUE (Parts::presetBox (e).isVisible());
    EXPECT_TRUE (Parts::amountSlider (e).isVisible());

    auto* headerLook = x.artShown ? static_cast<juce::LookAndFeel*> (&Parts::artLnf (e)) : &Parts::lnf (e);
    EXPECT_EQ (&Parts::presetBox (e).getLookAndFeel(), headerLook);
    EXPECT_EQ (&Parts::amountSlider (e).getLookAndFeel(), headerLook);
    EXPECT_EQ (&Parts::panelsButton (e).getLookAndFeel(), headerLook);
    EXPECT_EQ (&Parts::mixerButton (e).getLookAndFeel(), headerLook);
    EXPECT_EQ (Parts::amountSlider (e).getTextBoxPosition(),
               x.artShown ? juce::Slider::NoTextBox : juce::Slider::TextBoxRight);
}

const ViewExpectation kArtwork { 0, 1300, 708, "PRO PANELS", "OPEN MIXER", true, false, false, false };
const ViewExpectation kPanels { 1, 1100, 780, "BACK", "OPEN MIXER", false, true, false, true };
const ViewExpectation kMixer { 2, 1100, 780, "PRO PANELS", "BACK", false, false, true, true };
} // namespace

TEST_F (EditorFixture, OpensInTheArtworkView)
{
    expectView (ed(), kArtwork);
    EXPECT_EQ (&ed().getLookAndFeel(), &Parts::lnf (ed()));
    EXPECT_TRUE (ed().isResizable());
}

TEST_F (EditorFixture, ViewButtonsWalkThroughTheViews)
{
    Parts::panelsButton (ed()).onClick();
    expectView (ed(), kPanels);

    Parts::panelsButton (ed()).onClick(); // BACK
    expectView (ed(), kArtwork);

    Parts::panelsButton (ed()).onClick();
    Parts::mixerButton (ed()).onClick(); // panels -> mixer
    expectView (ed(), kMixer);

    Parts::mixerButton (ed()).onClick(); // BACK from the mixer goes to the artwork, not the panels
    expectView (ed(), kArtwork);

    Parts::mixerButton (ed()).onClick();
    Parts::panelsButton (ed()).onClick(); // mixer -> panels
    expectView (ed(), kPanels);
}

TEST_F (EditorFixture, SetViewWithTheCurrentViewKeepsTheSize)
{
    ed().setView (1);
    ed().setSize (1500, 900);
    ed().setView (1);
    EXPECT_EQ (ed().getWidth(), 1500);
    EXPECT_EQ (ed().getHeight(), 900);
}

TEST_F (EditorFixture, ResizeLimitsFollowTheView)
{
    auto* c = ed().getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_NEAR (c->getFixedAspectRatio(), 690.0 / 376.0, 1e-12);
    // The artwork stops at 0.7 of its design size, where its smallest text is still 8 px.
    EXPECT_EQ (c->getMinimumWidth(), 966);
    EXPECT_EQ (c->getMinimumHeight(), 526);
    EXPECT_EQ (c->getMaximumWidth(), 3840);
    EXPECT_EQ (c->getMaximumHeight(), 2093);

    ed().setView (2);
    c = ed().getConstrainer();
    EXPECT_EQ (c->getFixedAspectRatio(), 0.0);
    EXPECT_EQ (c->getMinimumWidth(), 900);
    EXPECT_EQ (c->getMinimumHeight(), 640);
    EXPECT_EQ (c->getMaximumWidth(), 3000);
    EXPECT_EQ (c->getMaximumHeight(), 2200);

    // A drag through the constrainer keeps the artwork's aspect ratio.
    ed().setView (0);
    juce::Rectangle<int> bounds (0, 0, 2000, 500);
    ed().getConstrainer()->checkBounds (bounds, ed().getBounds(), {}, false, false, true, true);
    EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 690.0 / 376.0, 0.01);
}

TEST_F (EditorFixture, HeaderLayoutOfAWideEditor)
{
    ed().setView (1);
    EXPECT_EQ (Parts::presetBox (ed()).getBounds(), juce::Rectangle<int> (806, 8, 288, 26));
    EXPECT_EQ (Parts::amountSlider (ed()).getBounds(), juce::Rectangle<int> (806, 40, 288, 24));
    EXPECT_EQ (Parts::panelsButton (ed()).getBounds(), juce::Rectangle<int> (806, 70, 96, 24));
    EXPECT_EQ (Parts::mixerButton (ed()).getBounds(), juce::Rectangle<int> (906, 70, 96, 24));
    EXPECT_EQ (Parts::saveButton (ed()).getBounds(), juce::Rectangle<int> (1006, 70, 40, 24));
    EXPECT_EQ (Parts::loadButton (ed()).getBounds(), juce::Rectangle<int> (1050, 70, 40, 24));
    EXPECT_EQ (Parts::panelHolder (ed()).getBounds(), juce::Rectangle<int> (6, 120, 1088, 656));
    EXPECT_EQ (Parts::mixerViewport (ed()).getBounds(), juce::Rectangle<int> (6, 120, 1088, 656));

    ed().setSize (3000, 2200);
    EXPECT_EQ (Parts::presetBox (ed()).getBounds(), juce::Rectangle<int> (3000 - 294, 8, 288, 26));
    EXPECT_EQ (Parts::panelHolder (ed()).getBounds(), juce::Rectangle<int> (6, 120, 2988, 2076));
}

TEST_F (EditorFixture, OpeningShowsTheStoredPresetWithoutApplyingIt)
{
    editor.reset();
    processor.presetIndex = 2;
    processor.presetAmount = 0.37f;
    const float retuneBefore = value (vqp2::kRetune);
    editor = std::make_unique<TavrinSorvelEditor> (processor);

    EXPECT_EQ (Parts::presetBox (ed()).getSelectedId(), 3);
    EXPECT_EQ (Parts::presetBox (ed()).getText(), "2 - Hardtune");
    EXPECT_DOUBLE_EQ (Parts::amountSlider (ed()).getValue(), 37.0);
    EXPECT_EQ (value (vqp2::kRetune), retuneBefore);
    EXPECT_EQ (processor.presetIndex.load(), 2);
    EXPECT_FLOAT_EQ (processor.presetAmount.load(), 0.37f);
}

TEST_F (EditorFixture, PresetSelectorListsTheFactoryPresets)
{
    auto& box = Parts::presetBox (ed());
    ASSERT_EQ (box.getNumItems(), (int) vqp2::presets().size());
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), vqp2::presets()[(size_t) i].name);
    }
    EXPECT_EQ ((int) box.getProperties()["patch"], (int) 0xFF470B0Bu);
    EXPECT_EQ ((int) Parts::keyBox (ed()).getProperties()["patch"], (int) 0xFF220C0Bu);
    EXPECT_EQ ((int) Parts::scaleBox (ed()).getProperties()["patch"], (int) 0xFF220C0Bu);
}

TEST_F (EditorFixture, PresetControlsApplyThePresetInEveryView)
{
    for (int v : { 0, 1, 2 })
    {
        ed().setView (v);
        auto& box = Parts::presetBox (ed());
        auto& amount = Parts::amountSlider (ed());

        box.setSelectedId (3, juce::sendNotificationSync); // "2 - Hardtune": retune 0
        EXPECT_EQ (processor.presetIndex.load(), 2);
        EXPECT_FLOAT_EQ (processor.presetAmount.load(), 1.0f);
        EXPECT_NEAR (value (vqp2::kRetune), 0.0f, 1e-4f);

        amount.setValue (40.0, juce::sendNotificationSync);
        EXPECT_EQ (processor.presetIndex.load(), 2);
        EXPECT_FLOAT_EQ (processor.presetAmount.load(), 0.4f);

        box.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (processor.presetIndex.load(), 0);
        amount.setValue (100.0, juce::sendNotificationSync);
    }
}

TEST_F (EditorFixture, TimerSetsTheGainReductionLabel)
{
    auto* comp = Parts::compPanel (ed());
    ASSERT_NE (comp, nullptr);
    EXPECT_EQ (comp->getTitle(), "COMPRESSOR");
    EXPECT_EQ (comp->grLabel.getParentComponent(), comp);

    const std::pair<float, const char*> cases[] = { { 0.0f, "GR 0.0 dB" }, { -0.0f, "GR 0.0 dB" },
                                                    { -4.72f, "GR -4.7 dB" }, { -12.0f, "GR -12.0 dB" } };
    for (const auto& [gr, text] : cases)
    {
        processor.meterGrDb = gr;
        ed().refreshMeters();
        EXPECT_EQ (comp->grLabel.getText(), text);
    }

    // Only the compressor panel shows a gain-reduction label.
    for (int i = 0; i < Parts::numPanels (ed()); ++i)
    {
        if (&Parts::panel (ed(), i) != comp)
        {
            EXPECT_EQ (Parts::panel (ed(), i).grLabel.getParentComponent(), nullptr);
        }
    }
}

TEST_F (EditorFixture, TimerCopiesThePitchMeters)
{
    processor.meterPitchValid = true;
    processor.meterDetectedCents = 6912.5f;
    processor.meterOutputCents = 6900.0f;
    ed().refreshMeters();
    EXPECT_EQ (Parts::detectedNote (ed()), "A4");
    EXPECT_NEAR (Parts::cents (ed()), 12.5f, 1e-3f);
    EXPECT_EQ (Parts::targetNote (ed()), "A4");

    processor.meterDetectedCents = 6049.9f;
    processor.meterOutputCents = 6100.0f;
    ed().refreshMeters();
    EXPECT_EQ (Parts::detectedNote (ed()), "C4");
    EXPECT_NEAR (Parts::cents (ed()), 49.9f, 1e-2f);
    EXPECT_EQ (Parts::targetNote (ed()), "C#4");
}

TEST_F (EditorFixture, ModeListFollowsTheModeParameter)
{
    auto& list = Parts::modeList (ed());
    EXPECT_EQ (list.selected, 1);
    setValue (vqp2::kDblMode, 4.0f);
    ed().refreshMeters();
    EXPECT_EQ (list.selected, 4);
    setValue (vqp2::kDblMode, 0.0f);
    ed().refreshMeters();
    EXPECT_EQ (list.selected, 0);
}

TEST_F (EditorFixture, TimerRepaintsOnlyTheReadout)
{
    // Artwork view at 1300 x 708: the tuner box (934, 58, 336, 86) scaled by 1300 / 1380, truncated.
    EXPECT_EQ (ed().readoutArea(), juce::Rectangle<int> (879, 54, 316, 81));
    ed().setSize (690, 376);
    EXPECT_EQ (ed().readoutArea(), juce::Rectangle<int> (467, 29, 168, 43));
    ed().setView (1);
    EXPECT_EQ (ed().readoutArea(), juce::Rectangle<int> (0, 0, 1100, 116));
    ed().setView (2);
    ed().setSize (900, 100);
    EXPECT_EQ (ed().readoutArea(), juce::Rectangle<int> (0, 0, 900, 100));
}

TEST_F (EditorFixture, CreatingAndDestroyingManyEditorsIsClean)
{
    // Each cycle goes through every view and moves every kind of control, so a
    // dangling look-and-feel or attachment would fault here.
    for (int i = 0; i < 12; ++i)
    {
        editor = std::make_unique<TavrinSorvelEditor> (processor);
        ed().setView (i % 3);
        ed().refreshMeters();
        setValue (vqp2::kDbl, (float) (i * 7 % 100));
        setValue (vqp2::kTuneOn, (float) (i % 2));
        setValue (vqp2::kKey, (float) (i % 12));
        auto snapshot = ed().createComponentSnapshot (ed().getLocalBounds());
        EXPECT_TRUE (snapshot.isValid());
        editor.reset();
        setValue (vqp2::kDbl, 10.0f); // parameters change with no editor listening
    }
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST_F (EditorFixture, ProcessorCreatesThisEditor)
{
    editor.reset();
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    ASSERT_NE (created, nullptr);
    EXPECT_NE (dynamic_cast<TavrinSorvelEditor*> (created.get()), nullptr);
    EXPECT_EQ (created->getWidth(), 1300);
    EXPECT_EQ (created->getHeight(), 708);
    EXPECT_EQ (processor.getActiveEditor(), created.get());
}

TEST_F (EditorFixture, LoadedPresetFileSurvivesTheAmountControl)
{
    // A file whose settings match no factory preset, saved while preset 2 was selected.
    Parts::presetBox (ed()).setSelectedId (3, juce::sendNotificationSync);
    setValue (vqp2::kRetune, 42.0f);
    setValue (vqp2::kRvMix, 33.0f);
    setValue (vqp2::kDlOn, 0.0f);
    juce::TemporaryFile temp (".vqpreset");
    const auto file = temp.getFile();
    ASSERT_TRUE (presetfiles::savePreset (processor, file));

    // Other settings and another factory preset before the load.
    Parts::presetBox (ed()).setSelectedId (2, juce::sendNotificationSync);
    setValue (vqp2::kRetune, 5.0f);

    for (int v : { 0, 1, 2 })
    {
        SCOPED_TRACE ("view " + std::to_string (v));
        ed().setView (v);
        ASSERT_TRUE (Parts::loadPresetFrom (ed(), file));
        EXPECT_FLOAT_EQ (value (vqp2::kRetune), 42.0f);

        // The selector shows that this is not a factory preset, so the amount has nothing to blend.
        auto& box = Parts::presetBox (ed());
        auto& amount = Parts::amountSlider (ed());
        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_EQ (box.getTextWhenNothingSelected(), file.getFileNameWithoutExtension());
        EXPECT_EQ (processor.presetIndex.load(), -1);
        EXPECT_FALSE (amount.isEnabled());

        // Even a programmatic move (automation of the control, a test) changes nothing.
        amount.setValue (amount.getValue() > 50.0 ? 20.0 : 80.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (value (vqp2::kRetune), 42.0f);
        EXPECT_FLOAT_EQ (value (vqp2::kRvMix), 33.0f);
        EXPECT_EQ (value (vqp2::kDlOn), 0.0f);
    }

    // A new editor on the same processor still knows there is no preset to blend.
    editor.reset();
    editor = std::make_unique<TavrinSorvelEditor> (processor);
    EXPECT_EQ (Parts::presetBox (ed()).getSelectedId(), 0);
    EXPECT_EQ (Parts::presetBox (ed()).getTextWhenNothingSelected(), "Custom settings");
    EXPECT_FALSE (Parts::amountSlider (ed()).isEnabled());

    // Choosing a factory preset applies it and gives the amount its work back.
    Parts::presetBox (ed()).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (Parts::amountSlider (ed()).isEnabled());
    EXPECT_NEAR (value (vqp2::kRetune), 0.0f, 1e-4f);
    Parts::amountSlider (ed()).setValue (50.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.presetAmount.load(), 0.5f);

    // A file that is not a preset changes nothing, the selection included.
    juce::TemporaryFile junk (".vqpreset");
    ASSERT_TRUE (junk.getFile().replaceWithText ("not a preset"));
    EXPECT_FALSE (Parts::loadPresetFrom (ed(), junk.getFile()));
    EXPECT_EQ (Parts::presetBox (ed()).getSelectedId(), 3);
    EXPECT_TRUE (Parts::amountSlider (ed()).isEnabled());
}

TEST_F (EditorFixture, ArrowPaintedBesideThePresetBoxIsAClickArea)
{
    // The picture paints a drop-down arrow right of the selector (about x 430-445 in design units).
    ed().setVisible (true); // hit tests find only visible components
    auto& arrow = Parts::presetArrow (ed());
    EXPECT_TRUE (arrow.isVisible());
    const float scale = 1300.0f / 1380.0f;
    EXPECT_TRUE (arrow.getBounds().contains (juce::Point<float> (437.0f * scale, 89.0f * scale).roundToInt()));
    EXPECT_FALSE (arrow.getBounds().intersects (Parts::presetBox (ed()).getBounds()));
    EXPECT_EQ (ed().getComponentAt (arrow.getBounds().getCentre()), &arrow);
    ed().setView (1);
    EXPECT_FALSE (arrow.isVisible());
}

TEST_F (EditorFixture, EditsAfterAPresetMarkItSoTheAmountsEffectIsNoSurprise)
{
    auto& box = Parts::presetBox (ed());
    auto& amount = Parts::amountSlider (ed());
    box.setSelectedId (3, juce::sendNotificationSync); // "2 - Hardtune"
    ed().refreshMeters();
    EXPECT_EQ (box.getText(), "2 - Hardtune");

    // Key and scale are never touched by presets: changing them is no edit of the preset.
    setValue (vqp2::kKey, 4.0f);
    ed().refreshMeters();
    EXPECT_EQ (box.getText(), "2 - Hardtune");

    setValue (vqp2::kRvMix, 33.0f);
    ed().refreshMeters();
    EXPECT_EQ (box.getText(), "2 - Hardtune (edited)");
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_TRUE (amount.isEnabled());

    // The amount blends the named preset again; the mark goes, the selection stays.
    amount.setValue (60.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.presetIndex.load(), 2);
    EXPECT_FLOAT_EQ (processor.presetAmount.load(), 0.6f);
    EXPECT_EQ (box.getText(), "2 - Hardtune");
    EXPECT_EQ (box.getSelectedId(), 3);
    ed().refreshMeters();
    EXPECT_EQ (box.getText(), "2 - Hardtune");

    // Another preset clears the mark from the list too.
    setValue (vqp2::kRvMix, 10.0f);
    ed().refreshMeters();
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (box.getItemText (2), "2 - Hardtune");
    EXPECT_EQ (processor.presetIndex.load(), 1);
}

TEST_F (EditorFixture, ChangesInTheWindowCanBeTakenBackAndRedone)
{
    auto& box = Parts::presetBox (ed());
    auto& amount = Parts::amountSlider (ed());
    const auto ctrl = [] (int key, bool shift = false) {
        return juce::KeyPress (key, juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0),
                               0);
    };
    EXPECT_FALSE (ed().keyPressed (ctrl ('z'))) << "nothing to take back yet: the key goes on to the host";

    // A preset, then the user's own edits over it.
    box.setSelectedId (3, juce::sendNotificationSync); // "2 - Hardtune"
    setValue (vqp2::kRvMix, 33.0f);
    setValue (vqp2::kRetune, 42.0f);
    ed().refreshMeters();
    ASSERT_EQ (box.getText(), "2 - Hardtune (edited)");

    // The wheel passing over the amount does not blend the preset over them.
    EXPECT_FALSE (amount.isScrollWheelEnabled());

    // Another preset by accident (an arrow key on the focused selector), then undo.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_NE (value (vqp2::kRetune), 42.0f);
    EXPECT_TRUE (ed().keyPressed (ctrl ('z')));
    EXPECT_FLOAT_EQ (value (vqp2::kRvMix), 33.0f);
    EXPECT_FLOAT_EQ (value (vqp2::kRetune), 42.0f);
    EXPECT_EQ (processor.presetIndex.load(), 2);
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getText(), "2 - Hardtune (edited)");
    EXPECT_EQ (box.getItemText (1), "1 - Crisp Studio") << "only the item that holds edits is marked";

    // Redo brings the other preset back, undo again returns to the edits.
    EXPECT_TRUE (ed().keyPressed (ctrl ('z', true)));
    EXPECT_EQ (processor.presetIndex.load(), 1);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_NE (value (vqp2::kRetune), 42.0f);
    EXPECT_FALSE (ed().keyPressed (ctrl ('y'))) << "nothing left to redo";
    EXPECT_TRUE (ed().keyPressed (ctrl ('z')));
    EXPECT_FLOAT_EQ (value (vqp2::kRetune), 42.0f);
    EXPECT_TRUE (ed().keyPressed (ctrl ('y')));
    EXPECT_EQ (processor.presetIndex.load(), 1);
    EXPECT_TRUE (ed().keyPressed (ctrl ('z')));
    EXPECT_FLOAT_EQ (value (vqp2::kRetune), 42.0f);

    // A whole drag of the amount is one step; the amount and the edits come back together.
    const float amountBefore = processor.presetAmount.load();
    amount.onDragStart();
    for (double v : { 90.0, 70.0, 40.0 })
        amount.setValue (v, juce::sendNotificationSync);
    amount.onDragEnd();
    EXPECT_FLOAT_EQ (processor.presetAmount.load(), 0.4f);
    EXPECT_NE (value (vqp2::kRetune), 42.0f);
    EXPECT_TRUE (ed().keyPressed (ctrl ('z')));
    EXPECT_FLOAT_EQ (processor.presetAmount.load(), amountBefore);
    EXPECT_FLOAT_EQ (value (vqp2::kRetune), 42.0f);
    EXPECT_DOUBLE_EQ (amount.getValue(), 100.0 * amountBefore);

    // A preset file loaded over the edits is taken back too, selector text included.
    setValue (vqp2::kRvMix, 12.0f);
    juce::TemporaryFile temp (".vqpreset");
    ASSERT_TRUE (presetfiles::savePreset (processor, temp.getFile()));
    setValue (vqp2::kRvMix, 33.0f);
    ASSERT_TRUE (Parts::loadPresetFrom (ed(), temp.getFile()));
    EXPECT_FLOAT_EQ (value (vqp2::kRvMix), 12.0f);
    EXPECT_FALSE (amount.isEnabled());
    EXPECT_TRUE (ed().keyPressed (ctrl ('z')));
    EXPECT_FLOAT_EQ (value (vqp2::kRvMix), 33.0f);
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_TRUE (amount.isEnabled());
    EXPECT_TRUE (ed().keyPressed (ctrl ('z', true)));
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), temp.getFile().getFileNameWithoutExtension());
    EXPECT_FALSE (amount.isEnabled());

    // The window closed and opened again (a host does so at will) keeps the history.
    box.setSelectedId (5, juce::sendNotificationSync);
    editor.reset();
    editor = std::make_unique<TavrinSorvelEditor> (processor);
    EXPECT_TRUE (ed().keyPressed (ctrl ('z')));
    EXPECT_EQ (Parts::presetBox (ed()).getSelectedId(), 0);
    EXPECT_EQ (Parts::presetBox (ed()).getTextWhenNothingSelected(), temp.getFile().getFileNameWithoutExtension());
    EXPECT_FALSE (Parts::amountSlider (ed()).isEnabled());
    EXPECT_FLOAT_EQ (value (vqp2::kRvMix), 12.0f);
    EXPECT_TRUE (ed().keyPressed (ctrl ('z')));
    EXPECT_EQ (Parts::presetBox (ed()).getSelectedId(), 3);
    EXPECT_EQ (Parts::presetBox (ed()).getText(), "2 - Hardtune (edited)");
    EXPECT_FLOAT_EQ (value (vqp2::kRvMix), 33.0f);

    // A new change clears what could be redone; plain Z is not a command.
    Parts::presetBox (ed()).setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (ed().keyPressed (ctrl ('z', true)));
    EXPECT_FALSE (ed().keyPressed (juce::KeyPress ('z')));
}

TEST_F (EditorFixture, TheUndoAndRedoButtonsFollowTheHistoryInEveryView)
{
    // In a host the keyboard is the host's: these buttons are the way back.
    auto& undo = Parts::undoButton (ed());
    auto& redo = Parts::redoButton (ed());
    auto& box = Parts::presetBox (ed());
    ed().refreshMeters();
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());

    setValue (vqp2::kRvMix, 33.0f);
    box.setSelectedId (3, juce::sendNotificationSync); // "2 - Hardtune" over the edit
    ed().refreshMeters();
    EXPECT_TRUE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());

    undo.onClick();
    EXPECT_FLOAT_EQ (value (vqp2::kRvMix), 33.0f);
    EXPECT_NE (box.getSelectedId(), 3);
    ed().refreshMeters();
    EXPECT_TRUE (redo.isEnabled());
    redo.onClick();
    EXPECT_EQ (box.getSelectedId(), 3);
    ed().refreshMeters();
    EXPECT_FALSE (redo.isEnabled());

    // Shown in each view, inside the window, clear of the header's other controls.
    for (int view : { 0, 1, 2 })
    {
        ed().setView (view);
        for (auto* b : { &undo, &redo })
        {
            SCOPED_TRACE (b->getButtonText() + " in view " + juce::String (view));
            EXPECT_TRUE (b->isVisible());
            EXPECT_FALSE (b->getBounds().isEmpty());
            EXPECT_TRUE (ed().getLocalBounds().contains (b->getBounds()));
            for (juce::Component* other : std::initializer_list<juce::Component*> {
                     &box, &Parts::amountSlider (ed()), &Parts::panelsButton (ed()), &Parts::mixerButton (ed()),
                     &Parts::saveButton (ed()), &Parts::loadButton (ed()), b == &undo ? &redo : &undo })
            {
                if (other->isVisible())
                {
                    EXPECT_FALSE (other->getBounds().intersects (b->getBounds()));
                }
            }
        }
    }
}

TEST_F (EditorFixture, EachControlGestureIsOneUndoStep)
{
    const auto ctrlZ = juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0);
    // What a control's attachment does for a drag: one gesture around its moves.
    const auto gesture = [this] (int index, std::initializer_list<float> values) {
        param (index).beginChangeGesture();
        for (float v : values)
            setValue (index, v);
        param (index).endChangeGesture();
    };
    const float reverbBefore = value (vqp2::kRvMix), retuneBefore = value (vqp2::kRetune);

    gesture (vqp2::kRetune, { 20.0f, 30.0f, 40.0f });
    gesture (vqp2::kRvMix, { 10.0f }); // wheel clicks on one knob, close together: one step
    gesture (vqp2::kRvMix, { 20.0f });
    gesture (vqp2::kRvMix, { 30.0f });
    setValue (vqp2::kRvMix, 55.0f); // host automation (no gesture) is not the window's change

    EXPECT_TRUE (ed().keyPressed (ctrlZ));
    EXPECT_FLOAT_EQ (value (vqp2::kRvMix), reverbBefore);
    EXPECT_FLOAT_EQ (value (vqp2::kRetune), 40.0f);
    EXPECT_TRUE (ed().keyPressed (ctrlZ));
    EXPECT_FLOAT_EQ (value (vqp2::kRetune), retuneBefore);
    EXPECT_FALSE (ed().keyPressed (ctrlZ));

    // A doubler mode sets several parameters at once; one undo takes them all back.
    std::array<float, vqp2::kNumParams> before {};
    for (int i = 0; i < vqp2::kNumParams; ++i)
        before[(size_t) i] = value (i);
    const int mode = value (vqp2::kDblMode) == 3.0f ? 1 : 3;
    Parts::modeList (ed()).onSelect (mode);
    ASSERT_EQ (value (vqp2::kDblMode), (float) mode);
    EXPECT_TRUE (ed().keyPressed (ctrlZ));
    for (int i = 0; i < vqp2::kNumParams; ++i)
        EXPECT_FLOAT_EQ (value (i), before[(size_t) i]) << vqp2::paramDef (i).id;
}

TEST_F (EditorFixture, AWindowOpenedOnEditedPresetSettingsShowsTheMark)
{
    auto& box = Parts::presetBox (ed());
    box.setSelectedId (3, juce::sendNotificationSync); // "2 - Hardtune"
    Parts::amountSlider (ed()).setValue (63.0, juce::sendNotificationSync);

    // Reopened untouched: the settings are the preset's at 63 %, no mark.
    editor.reset();
    editor = std::make_unique<TavrinSorvelEditor> (processor);
    ed().refreshMeters();
    EXPECT_EQ (Parts::presetBox (ed()).getText(), "2 - Hardtune");

    // Edited, then the window closed and opened again (or the session reloaded).
    setValue (vqp2::kRvMix, 33.0f);
    editor.reset();
    editor = std::make_unique<TavrinSorvelEditor> (processor);
    ed().refreshMeters();
    EXPECT_EQ (Parts::presetBox (ed()).getText(), "2 - Hardtune (edited)");

    // Through the state a host or the app saves: the same.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    editor.reset();
    TavrinSorvelProcessor reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    TavrinSorvelEditor reopened (reloaded);
    reopened.refreshMeters();
    EXPECT_EQ (Parts::presetBox (reopened).getText(), "2 - Hardtune (edited)");
}

namespace
{
/** A processor made as the Standalone application makes it; the next one
    made is a plug-in's again. */
std::unique_ptr<TavrinSorvelProcessor> makeStandaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<TavrinSorvelProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

float valueOf (TavrinSorvelProcessor& p, int index)
{
    return p.apvts.getRawParameterValue (vqp2::paramDef (index).id)->load();
}

/** What a control does for a change made in the window: one gesture. */
void gestureOn (TavrinSorvelProcessor& p, int index, float v)
{
    auto* param = p.parameter (index);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (v));
    param->endChangeGesture();
}
} // namespace

TEST (StandaloneReset, TheSettingsAResetReplacedAreTheNewestUndoStep)
{
    // The Standalone's "Reset to default state" deletes the processor and
    // makes a new one at the defaults, with a new window. UNDO in that window
    // brings back what the reset replaced, and the older steps stay behind it.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const float retuneDefault = vqp2::paramDef (vqp2::kRetune).def;
    const float reverbDefault = vqp2::paramDef (vqp2::kRvMix).def;

    auto first = makeStandaloneProcessor();
    {
        TavrinSorvelEditor window (*first);
        gestureOn (*first, vqp2::kRetune, 30.0f);
        gestureOn (*first, vqp2::kRvMix, 40.0f);
        first->presetAmount = 0.5f;
    }
    first.reset();

    auto made = makeStandaloneProcessor();
    auto& second = *made;
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRetune), retuneDefault);
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRvMix), reverbDefault);
    TavrinSorvelEditor window (second);
    auto& undo = Parts::undoButton (window);
    auto& redo = Parts::redoButton (window);
    ASSERT_TRUE (undo.isEnabled());

    undo.onClick(); // the reset
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRetune), 30.0f);
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRvMix), 40.0f);
    EXPECT_FLOAT_EQ (second.presetAmount.load(), 0.5f);
    EXPECT_EQ (Parts::presetBox (window).getTextWhenNothingSelected(), "Custom settings");
    undo.onClick(); // the reverb's change
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRvMix), reverbDefault);
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRetune), 30.0f);
    undo.onClick(); // the retune's change
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRetune), retuneDefault);
    EXPECT_FALSE (undo.isEnabled());

    redo.onClick();
    redo.onClick();
    redo.onClick(); // back to what the reset made
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRetune), retuneDefault);
    EXPECT_FLOAT_EQ (valueOf (second, vqp2::kRvMix), reverbDefault);
    EXPECT_FALSE (redo.isEnabled());
}

TEST (StandaloneReset, APlugInStartsWithNoHistory)
{
    // In a host every instance is its own: one made after another was deleted
    // does not take its steps.
    juce::ScopedJuceInitialiser_GUI juceInit;
    {
        TavrinSorvelProcessor first;
        TavrinSorvelEditor window (first);
        gestureOn (first, vqp2::kRetune, 30.0f);
        EXPECT_FALSE (first.undoSteps.empty());
    }
    TavrinSorvelProcessor second;
    EXPECT_TRUE (second.undoSteps.empty());
}

TEST_F (EditorFixture, AStateAppliedWhileTheWindowIsOpenIsShownInTheSelector)
{
    // A host recalling a session or a preset with the window open: the
    // selector, the amount and the edited mark follow the state, as a window
    // opened on it would show them. It kept the old preset's name, marked
    // edited, over another preset's settings.
    TavrinSorvelProcessor other;
    other.applyPreset (2, 0.5f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    auto& box = Parts::presetBox (ed());
    setValue (vqp2::kRvMix, 33.0f);
    ed().refreshMeters();
    ASSERT_EQ (box.getSelectedId(), 1);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    ed().refreshMeters();
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getText(), juce::String (vqp2::presets()[2].name)); // not marked edited
    EXPECT_DOUBLE_EQ (Parts::amountSlider (ed()).getValue(), 50.0);
    EXPECT_TRUE (processor.undoSteps.empty()); // in a host the recall is the host's to undo

    // Settings edited after a preset, saved and recalled, show the mark at once.
    setValue (vqp2::kRetune, 40.0f);
    processor.getStateInformation (state);
    processor.applyPreset (0, 1.0f);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ed().refreshMeters();
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getText(), juce::String (vqp2::presets()[2].name) + " (edited)");
}

TEST (StandaloneReset, LoadingASavedStateCanBeTakenBack)
{
    // The Standalone's "Load a saved state..." applies a whole state to the
    // open window's processor: UNDO brings back the settings it replaced.
    juce::ScopedJuceInitialiser_GUI juceInit;
    TavrinSorvelProcessor saved;
    saved.applyPreset (2, 1.0f);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    auto processor = makeStandaloneProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> opened (processor->createEditorIfNeeded()); // the window the app opens
    auto& window = dynamic_cast<TavrinSorvelEditor&> (*opened);
    auto* retune = processor->parameter (vqp2::kRetune);
    retune->setValueNotifyingHost (retune->convertTo0to1 (77.0f));
    processor->setStateInformation (state.getData(), (int) state.getSize());
    window.refreshMeters();
    EXPECT_EQ (Parts::presetBox (window).getSelectedId(), 3);
    EXPECT_NE (retune->convertFrom0to1 (retune->getValue()), 77.0f);

    ASSERT_TRUE (window.undoChange());
    EXPECT_FLOAT_EQ (retune->convertFrom0to1 (retune->getValue()), 77.0f);
    EXPECT_EQ (Parts::presetBox (window).getSelectedId(), 1);
}
