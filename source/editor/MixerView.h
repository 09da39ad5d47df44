#pragma once

#include "MapContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The mixer view: the list of all parameters in a viewport that scrolls
    vertically (a bar appears when the list is taller than the view, never a
    horizontal one). The list is owned here, not by the viewport. */
class MixerView : public juce::Viewport
{
public:
    explicit MixerView (juce::AudioProcessorValueTreeState& state);
    ~MixerView() override;

    /** Fits the list to an editor `editorWidth` wide, keeping its scroll position. */
    void fitToEditorWidth (int editorWidth);

    MapContent& content() noexcept { return *mixerContent; }

private:
    std::unique_ptr<MapContent> mixerContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
