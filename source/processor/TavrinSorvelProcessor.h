#pragma once

#include "../dsp/Engine.h"
#include "ParamTable.h"
#include "PitchTrace.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class StandaloneAutosave;

/** The host-facing processor: owns the parameter tree built from the parameter
    table, the engine, the factory-preset bookkeeping and the meters.

    The audio callback only feeds the engine: a stack snapshot of all 99
    parameters in their own units, the host tempo, then the meters out. */
class TavrinSorvelProcessor : public juce::AudioProcessor
{
public:
    TavrinSorvelProcessor();
    ~TavrinSorvelProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    /** The host's reset (VST3 setProcessing(false), AudioProcessor::reset):
        tails and the pitch path start fresh at the next block. Safe on any
        thread; the engine's own reset runs on the audio thread. */
    void reset() override;
    /** A switch to offline processing (a bounce or an export starting) is
        taken as a reset too: the LV2 wrapper passes no activate/deactivate on
        and reports only this switch, and an offline pass should not start
        from the tails of whatever ran before it. */
    void setNonRealtime (bool isNonRealtime) noexcept override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    /** The plug-in's own bypass (the VST3 Bypass parameter, the LV2 enabled
        port): the input comes out delayed by the reported latency, so the
        voice stays where the host compensates it. The engine keeps running on a copy, so that
        leaving the bypass meets it in its steady state, and the first block
        either way crossfades between the two. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Tavrin Sorvel 2 Pro"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 4.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The state document: STATE with presetIndex, presetAmount and one PARAM per parameter. */
    std::unique_ptr<juce::XmlElement> stateToXml();
    /** Applies a state document; returns false (changing nothing) when it is not one. */
    bool xmlToState (const juce::XmlElement& xml);

    /** Blends factory preset `index` in by `amount` (0 = neutral, 1 = the preset). */
    void applyPreset (int index, float amount);

    /** The value applyPreset (index, amount) gives table row `row`, before the
        parameter snaps it to its step; NaN for a row presets never set. */
    static float presetTarget (int index, float amount, int row);

    /** The parameter object of table row `index`. */
    juce::RangedAudioParameter* parameter (int index) const { return params[static_cast<size_t> (index)]; }

    juce::AudioProcessorValueTreeState apvts;

    std::atomic<int> presetIndex { 0 };
    std::atomic<float> presetAmount { 1.0f };
    /** How many states xmlToState has applied: a window that is open while a
        host recalls a session or a preset (or the Standalone loads a saved
        state) sees the count move and shows the preset the state names. */
    std::atomic<unsigned> statesApplied { 0 };

    std::atomic<float> meterGrDb { 0.0f };
    std::atomic<float> meterDetectedCents { 0.0f };
    std::atomic<float> meterOutputCents { 0.0f };
    std::atomic<bool> meterPitchValid { false };

    /** Detected and corrected pitch of every block, for the editor's live graph. */
    PitchTrace pitchTrace;

    /** Everything a change in the editor may replace: every parameter, the
        preset index and amount, and the name the preset selector shows when
        no factory preset is selected (a loaded preset file's). */
    struct SettingsSnapshot
    {
        std::array<float, vqp2::kNumParams> values {};
        int presetIndex = -1;
        float presetAmount = 1.0f;
        juce::String selectorText;
    };
    /** The editor's undo and redo steps, newest last. Kept here so they
        outlive the window (a host closes and reopens it at will); only the
        message thread touches them.

        In the Standalone they outlive the processor too. The application's
        "Reset to default state" deletes the processor and makes a new one;
        the new one takes the old one's undo steps and, as the newest, the
        settings it had, so UNDO brings them back. */
    std::vector<SettingsSnapshot> undoSteps, redoSteps;
    static constexpr size_t kMaxUndoSteps = 64;
    /** Appends the newest undo step; the oldest goes past kMaxUndoSteps. */
    void addUndoStep (SettingsSnapshot step);
    /** Every parameter's value as it is, in its own unit, in table order. */
    std::array<float, vqp2::kNumParams> parameterValues() const;
    /** The settings as they are, with `selectorText` as the selector's. */
    SettingsSnapshot settingsNow (const juce::String& selectorText) const;
    /** The name the preset selector showed when the window last closed
        (message thread only). */
    juce::String selectorTextShown;
    /** Where the last preset file was saved or loaded (message thread only),
        so the next dialog opens there; not part of the saved state. */
    juce::File lastPresetFolder;

private:
    /** Both audio callbacks: the engine's output, or the bypass (see
        processBlockBypassed). */
    void process (juce::AudioBuffer<float>& buffer, bool bypassed);
    /** Runs the engine in place on both channels and publishes the meters. */
    void runEngine (float* left, float* right, int numSamples);
    /** Writes the input into the bypass delay and puts, in `delayedLeft` and
        `delayedRight` (unless they are null), the input of
        `getLatencySamples()` samples earlier; they may be the input's own
        buffers. */
    void delayInput (const float* left, const float* right, float* delayedLeft, float* delayedRight, int numSamples) noexcept;
    void takePendingReset() noexcept;

    vq::Engine engine;
    std::atomic<bool> resetPending { false };
    juce::AudioBuffer<float> bypassDelay; // power-of-two ring per channel
    int bypassMask = 0;
    juce::int64 bypassWritten = 0;
    juce::AudioBuffer<float> bypassScratch; // the engine's copy while bypassed, or the delayed input
    bool lastBlockBypassed = false;
    std::array<std::atomic<float>*, vqp2::kNumParams> rawParams {};
    std::array<juce::RangedAudioParameter*, vqp2::kNumParams> params {};
    std::unique_ptr<StandaloneAutosave> autosave;   // in the Standalone only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinSorvelProcessor)
};
