/*
 * Puts the parameter list in a viewport and keeps its height at the full content height, so that
 * just its width follows the editor.
 */
#include "MixerView.h"

MixerView::MixerView (juce::AudioProcessorValueTreeState& state)
    : mixerContent (std::make_unique<MapContent> (state))
{
    mixerContent->setSize (200, mixerContent->getContentHeight());
    setViewedComponent (mixerContent.get(), false);
    setScrollBarsShown (true, false);
}

MixerView::~MixerView()
{
    // The list, a member, is destroyed before the viewport base, so it is detached first.
    setViewedComponent (nullptr, false);
}

void MixerView::fitToEditorWidth (int editorWidth)
{
    mixerContent->setBounds (mixerContent->getX(), mixerContent->getY(), juce::jmax (editorWidth - 30, 200),
                             mixerContent->getContentHeight());
}
