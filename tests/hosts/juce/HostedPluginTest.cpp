// The checks a strict plug-in validator makes, run on the built VST3 and LV2
// bundles through JUCE's hosting classes: description and buses, every
// parameter's name, range and text conversions, processing at the common rates
// and block sizes, parameter changes racing the audio thread, state round
// trips, a rate change without release, and the editor in a real window.

#include "HostHarness.h"
#include "processor/ParamTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
constexpr double kPi = 3.14159265358979323846;

int expectedLatency (double sampleRate)
{
    if (sampleRate == 48000.0)
        return 2064;
    if (sampleRate == 44100.0)
        return 1908;
    return -1;   // not pinned down here; the onset test measures it
}

/** Prepares as a host does, then lets the latency report arrive: a VST3
    plug-in announces it through restartComponent on the message thread, an
    LV2 plug-in writes it to its latency port during a run. */
void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> silence (std::max (2, plugin.getTotalNumInputChannels()), blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
}

/** A sung-like tone: 220 Hz with five harmonics and a 5 Hz vibrato, the right
    channel a little quieter, so every stage has something to work on. */
void fillVoice (juce::AudioBuffer<float>& buffer, long long start, double sampleRate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = static_cast<double> (start + i) / sampleRate;
        const double phase = 2.0 * kPi * 220.0 * t + 0.3 * std::sin (2.0 * kPi * 5.0 * t);
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin (phase * h) / h;
        buffer.setSample (0, i, static_cast<float> (0.25 * v));
        if (buffer.getNumChannels() > 1)
            buffer.setSample (1, i, static_cast<float> (0.2 * v));
    }
}

/** Empty when every sample is finite and normal (or zero); else the first offender. */
std::string findUnclean (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = buffer.getSample (ch, i);
            if (! std::isfinite (x))
                return "non-finite sample at channel " + std::to_string (ch) + ", index " + std::to_string (i);
            if (std::fpclassify (x) == FP_SUBNORMAL)
                return "subnormal sample at channel " + std::to_string (ch) + ", index " + std::to_string (i);
        }
    return {};
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

/** Sets table row `index` to `value` in its own unit, through the host's
    parameter: a number as a user would type it for continuous rows, the
    entry's position for switches and lists (whose text differs by format). */
void setValue (juce::AudioPluginInstance& plugin, int index, float value)
{
    const auto& def = vqp2::paramDef (index);
    auto* p = parameterNamed (plugin, def.name);
    ASSERT_NE (p, nullptr) << def.name;
    p->setValueNotifyingHost (def.type == vqp2::kFloat ? p->getValueForText (juce::String (value)) : value / def.max);
}

struct RunResult
{
    std::string problem;   // empty when clean
    float peakAfterLatency = 0.0f;
};

/** Processes `seconds` of the voice in blocks of `blockSize`. */
RunResult runVoice (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, double seconds,
                    long long start = 0)
{
    RunResult result;
    juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;
    const auto total = static_cast<long long> (seconds * sampleRate);
    const int latency = plugin.getLatencySamples();
    for (long long position = 0; position < total; position += blockSize)
    {
        fillVoice (buffer, start + position, sampleRate);
        plugin.processBlock (buffer, midi);
        if (auto problem = findUnclean (buffer, blockSize); ! problem.empty())
        {
            result.problem = problem + " of the block at " + std::to_string (position);
            return result;
        }
        for (int i = 0; i < blockSize; ++i)
            if (position + i >= latency)
                result.peakAfterLatency = std::max (result.peakAfterLatency, std::abs (buffer.getSample (0, i)));
    }
    return result;
}

/** How many distinct colours the X server shows in `area` of the screen: a
    window the plug-in never drew into shows one or two. */
int coloursOnScreen (juce::Rectangle<int> area)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    std::set<unsigned long> colours;
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                   static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()),
                                   AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); y += 3)
            for (int x = 0; x < area.getWidth(); x += 3)
                colours.insert (XGetPixel (image, x, y));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return static_cast<int> (colours.size());
}

class HostedPlugin : public ::testing::TestWithParam<const char*>
{
protected:
    std::string formatName() const { return GetParam(); }
    bool isVst3() const { return formatName() == "VST3"; }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto plugin = HostHarness::get().load (formatName(), sampleRate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }
};

//==============================================================================
TEST_P (HostedPlugin, DescribesItselfAndItsStereoBuses)
{
    const auto description = HostHarness::get().describe (formatName());
    EXPECT_EQ (description.name, "Tavrin Sorvel 2 Pro");
    EXPECT_EQ (description.manufacturerName, "Tavrin");
    EXPECT_EQ (description.pluginFormatName, juce::String (formatName()));
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Tavrin Sorvel 2 Pro");
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());

    juce::AudioProcessor::BusesLayout mono, stereo;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mono));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (stereo));

    prepare (*plugin, 48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 2064);
    if (isVst3())   // LV2 has no way to state a tail
    {
        EXPECT_NEAR (plugin->getTailLengthSeconds(), 4.0, 1e-3);
    }

    // Hosts step through the programs when they build their menus.
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
    {
        plugin->setCurrentProgram (i);
        EXPECT_EQ (plugin->getCurrentProgram(), i);
        plugin->getProgramName (i);
    }
    plugin->releaseResources();
}

TEST_P (HostedPlugin, EveryParameterHasTheTablesNameRangeDefaultAndStableText)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // The table, plus at most the bypass that the wrapper or host adds.
    EXPECT_EQ (params.size(), vqp2::kNumParams + (plugin->getBypassParameter() != nullptr ? 1 : 0));

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& def = vqp2::paramDef (i);
        SCOPED_TRACE (def.id);
        // A VST3 host lists the parameters in the plug-in's order; an LV2
        // host reads them from RDF, which keeps no order.
        auto* p = isVst3() ? params[i] : parameterNamed (*plugin, def.name);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (1024), def.name);
        EXPECT_TRUE (p->isAutomatable());
        const float defaultValue = p->getDefaultValue();
        EXPECT_GE (defaultValue, 0.0f);
        EXPECT_LE (defaultValue, 1.0f);
        EXPECT_GE (p->getValue(), 0.0f);
        EXPECT_LE (p->getValue(), 1.0f);

        if (def.type == vqp2::kFloat)
        {
            // The range ends and the default, read back as the host shows them.
            const float tolerance = def.step / 2.0f + 1e-4f;
            EXPECT_NEAR (p->getText (0.0f, 1024).getFloatValue(), def.min, tolerance);
            EXPECT_NEAR (p->getText (1.0f, 1024).getFloatValue(), def.max, tolerance);
            EXPECT_NEAR (p->getText (defaultValue, 1024).getFloatValue(), def.def, tolerance);
            if (isVst3())
            {
                EXPECT_EQ (p->getLabel(), def.unit);
            }
        }
        else
        {
            const int entries = static_cast<int> (def.max) + 1;
            EXPECT_TRUE (p->isDiscrete());
            EXPECT_EQ (p->getNumSteps(), entries);
            EXPECT_NEAR (defaultValue * static_cast<float> (entries - 1), def.def, 1e-3f);
            if (def.type == vqp2::kChoice && isVst3())
            {
                const auto names = vqp2::choiceNames (i);
                for (int k = 0; k < entries; ++k)
                    EXPECT_EQ (p->getText (static_cast<float> (k) / static_cast<float> (entries - 1), 1024),
                               juce::String (names[static_cast<size_t> (k)]));
            }
        }

        // Text a host shows can be typed back and shows the same. LV2 has no
        // text conversion of its own: there the host's number formatting is
        // all there is, and JUCE's host cannot read back its "On"/"Off".
        if (! isVst3() && def.type != vqp2::kFloat)
            continue;
        for (float v : { 0.0f, 0.13f, 0.37f, 0.5f, 0.71f, 0.94f, 1.0f })
        {
            const auto text = p->getText (v, 1024);
            const float back = p->getValueForText (text);
            EXPECT_GE (back, 0.0f);
            EXPECT_LE (back, 1.0f);
            EXPECT_EQ (p->getText (back, 1024), text) << "at " << v;
        }
    }
}

//==============================================================================
// No block here is longer than the size prepared: both formats forbid it
// (VST3's maxSamplesPerBlock, LV2's bounded block length), and JUCE 7.0.5's
// own VST3 wrapper overflows its input scratch buffer, before the processor
// is reached, when a host sends one anyway.
TEST_P (HostedPlugin, ProcessesCleanlyAtEveryRateAndBlockSize)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Every effect in the chain doing something.
    setValue (*plugin, vqp2::kRvMix, 30.0f);
    setValue (*plugin, vqp2::kDlMix, 25.0f);
    setValue (*plugin, vqp2::kDbl, 50.0f);
    setValue (*plugin, vqp2::kSatDrive, 40.0f);
    setValue (*plugin, vqp2::kDsThr, -45.0f);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, blocks of " + std::to_string (block));
            prepare (*plugin, rate, block);
            if (expectedLatency (rate) > 0)
            {
                EXPECT_EQ (plugin->getLatencySamples(), expectedLatency (rate));
            }
            const auto result = runVoice (*plugin, rate, block, 0.06 + plugin->getLatencySamples() / rate);
            EXPECT_EQ (result.problem, "");
            EXPECT_GT (result.peakAfterLatency, 0.01f);

            plugin->releaseResources();
        }
}

TEST_P (HostedPlugin, ReportedLatencyIsWhereTheSoundComesOut)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        prepare (*plugin, rate, 512);
        const int latency = plugin->getLatencySamples();
        ASSERT_GT (latency, 0);

        // An A4 (on a note of the default scale, so the tuner leaves it
        // alone) starting at full level on the first sample.
        const int total = latency + static_cast<int> (rate * 0.05);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int position = 0; position < total; position += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto x = static_cast<float> (0.5 * std::cos (2.0 * kPi * 440.0 * (position + i) / rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            plugin->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }

        int onset = -1;
        for (int i = 0; i < total && onset < 0; ++i)
            if (std::abs (out[static_cast<size_t> (i)]) > 1e-3f)
                onset = i;
        EXPECT_GE (onset, latency) << "sound before the reported latency";
        EXPECT_LE (onset, latency + 48) << "sound later than the reported latency";
        plugin->releaseResources();
    }
}

TEST_P (HostedPlugin, SurvivesParameterChangesFromTheMessageThreadDuringProcessing)
{
    auto plugin = load (48000.0, 32);
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 32);

    std::atomic<bool> stop { false };
    std::atomic<long long> blocks { 0 };
    std::string problem;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        for (long long position = 0; ! stop.load(); position += 32)
        {
            fillVoice (buffer, position, 48000.0);
            plugin->processBlock (buffer, midi);
            if (problem.empty())
                problem = findUnclean (buffer, 32);
            ++blocks;
        }
    });

    juce::Random random (20240611);
    const auto& params = plugin->getParameters();
    for (int i = 0; i < 600; ++i)
    {
        params[random.nextInt (vqp2::kNumParams)]->setValueNotifyingHost (random.nextFloat());
        if (i % 10 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    while (blocks.load() < 500)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (problem, "");
    plugin->releaseResources();
}

TEST_P (HostedPlugin, StateSavedAndLoadedGivesBackIdenticalBytes)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    prepare (*first, 48000.0, 512);
    setValue (*first, vqp2::kRetune, 42.0f);
    setValue (*first, vqp2::kScale, 5.0f);   // Dorian
    setValue (*first, vqp2::kKey, 6.0f);   // F#
    setValue (*first, vqp2::kRvMix, 33.0f);
    setValue (*first, vqp2::kDlSync, 1.0f);
    setValue (*first, vqp2::kHpFreq, 123.0f);
    setValue (*first, vqp2::kCpOn, 0.0f);
    // The values travel to the processor with the next block.
    ASSERT_EQ (runVoice (*first, 48000.0, 512, 0.02).problem, "");

    juce::MemoryBlock saved, again;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    first->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_EQ (runVoice (*first, 48000.0, 512, 0.02).problem, "");
    first->getStateInformation (again);
    EXPECT_TRUE (again == saved) << "state changed by its own reload";

    auto second = load();
    ASSERT_NE (second, nullptr);
    prepare (*second, 48000.0, 512);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_EQ (runVoice (*second, 48000.0, 512, 0.02).problem, "");
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_TRUE (restored == saved) << "a fresh instance does not give back the state it was given";

    for (int i = 0; i < vqp2::kNumParams; ++i)
        EXPECT_EQ (second->getParameters()[i]->getCurrentValueAsText(),
                   first->getParameters()[i]->getCurrentValueAsText())
            << vqp2::paramDef (i).id;
    EXPECT_NEAR (parameterNamed (*second, "Reverb Mix")->getValue(),
                 parameterNamed (*second, "Reverb Mix")->getValueForText ("33"), 1e-6f);
    EXPECT_NEAR (parameterNamed (*second, "Scale")->getValue(), 5.0f / 25.0f, 1e-6f);
}

TEST_P (HostedPlugin, FollowsASampleRateChangeWithoutRelease)
{
    auto plugin = load (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 44100.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 1908);
    EXPECT_EQ (runVoice (*plugin, 44100.0, 512, 0.1).problem, "");

    prepare (*plugin, 96000.0, 512);   // no releaseResources in between
    const auto at96 = runVoice (*plugin, 96000.0, 512, 0.06 + plugin->getLatencySamples() / 96000.0);
    EXPECT_EQ (at96.problem, "");
    EXPECT_GT (at96.peakAfterLatency, 0.01f);

    prepare (*plugin, 48000.0, 256);
    EXPECT_EQ (plugin->getLatencySamples(), 2064);
    const auto at48 = runVoice (*plugin, 48000.0, 256, 0.06 + 2064 / 48000.0);
    EXPECT_EQ (at48.problem, "");
    EXPECT_GT (at48.peakAfterLatency, 0.01f);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, EditorOpensInAWindowAndClosesRepeatedly)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no X display (and no Xvfb to start one)";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, 48000.0, 512);
    ASSERT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (plugin->getActiveEditor(), editor.get());

        juce::DocumentWindow window ("Tavrin Sorvel 2 Pro", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);

        // Audio keeps running while the editor is up, as in a host, until the
        // plug-in's own window shows its face inside the host's window (or
        // ten seconds have passed: a loaded machine, the first paint of the
        // artwork and an embedding that only shows after a resize can take a
        // few seconds together).
        int colours = 0;
        for (int i = 0; i < 300 && colours <= 100; ++i)
        {
            ASSERT_EQ (runVoice (*plugin, 48000.0, 512, 512 / 48000.0, i * 512).problem, "");
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
            if (i % 5 == 4)
                colours = coloursOnScreen (editor->getScreenBounds());
            // JUCE 7.0.5's LV2 host may leave the window it embeds the
            // plug-in's UI in at 1 x 1 pixels until its editor is resized, as
            // a user dragging the window would.
            if (! isVst3() && i % 10 == 9 && colours <= 100)
                editor->setSize (editor->getWidth(), editor->getHeight() + (i % 20 == 9 ? 1 : -1));
        }
        EXPECT_TRUE (editor->isShowing());
        EXPECT_GT (editor->getWidth(), 200);
        EXPECT_GT (editor->getHeight(), 150);
        EXPECT_GT (colours, 100) << "the host's window stays blank";
        if (const char* shot = std::getenv ("TAVRIN_HOSTS_SCREENSHOT"); shot != nullptr && round == 0)
            std::system (("import -window root '" + std::string (shot) + "_" + formatName() + ".png'").c_str());

        window.clearContentComponent();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& testInfo) { return std::string (testInfo.param); });
} // namespace
