#pragma once

#include "Panel.h"
#include "PitchGraph.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** The panels view: nine module panels in three rows, each a share of the
    row's width, with the live pitch graph beside the AUTO-TUNE panel's
    controls when that panel is wide enough. */
class PanelsView : public juce::Component
{
public:
    PanelsView (juce::AudioProcessorValueTreeState& state, const PitchHistory& history);

    void resized() override;

    /** Shows the compressor's gain reduction, as "GR -4.7 dB". */
    void setGainReduction (float db);

    /** Declared first so it outlives the AUTO-TUNE panel that shows it. */
    PitchGraph graph;
    std::vector<std::unique_ptr<Panel>> panels;
    /** The COMPRESSOR panel, whose label shows the gain reduction. */
    Panel* compPanel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelsView)
};
