// The built LV2 bundle as lilv (the library behind Ardour, Carla and jalv)
// sees it: what its Turtle declares, what the loaded binary reports on its
// latency port, and whether a render through our lilv host equals the
// offline render of tavrin-render sample for sample.

#include "Lv2Host.h"
#include "WavFile.h"
#include "processor/ParamTable.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include <sys/wait.h>

namespace
{
const std::string kBundle = TAVRIN_LV2_BUNDLE;
const std::string kUri = TAVRIN_LV2_URI;

std::string scratchDir()
{
    static const std::string dir = []
    {
        const std::string path = std::string (TAVRIN_HOSTS_SCRATCH) + "/lilv";
        std::filesystem::create_directories (path);
        return path;
    }();
    return dir;
}

/** Runs a command, returns its exit status and appends its output to `output`. */
int run (const std::string& command, std::string& output)
{
    FILE* pipe = popen ((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    while (std::fgets (buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = pclose (pipe);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

std::string quoted (const std::string& s) { return "'" + s + "'"; }

class Lv2Bundle : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::printf ("[ host     ] lilv %s loading %s\n", lv2host::lilvVersion(), kBundle.c_str());
        ::testing::Test::RecordProperty ("lilv_version", lv2host::lilvVersion());
    }
};

TEST_F (Lv2Bundle, DeclaresEveryParameterOfTheTableWithItsLabelRangeAndDefault)
{
    lv2host::Lv2Host host (kBundle, kUri);
    ASSERT_EQ (host.loadError(), "");
    EXPECT_EQ (host.pluginName(), "Tavrin Sorvel 2 Pro");
    EXPECT_EQ (host.pluginClass(), LV2_CORE__PitchPlugin);   // hosts' "Pitch Shifter" category

    std::map<std::string, lv2host::ParameterInfo> byUri;
    for (const auto& p : host.parameters())
        byUri[p.uri] = p;
    ASSERT_EQ (byUri.size(), static_cast<size_t> (vqp2::kNumParams));

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& def = vqp2::paramDef (i);
        SCOPED_TRACE (def.id);
        const auto it = byUri.find (kUri + ":" + def.id);
        ASSERT_NE (it, byUri.end());
        const auto& p = it->second;
        EXPECT_EQ (p.label, def.name);
        ASSERT_TRUE (p.hasMinimum && p.hasMaximum && p.hasDefault);
        // Lists and switches travel as the entry index and 0/1, so the
        // table's min/max/def apply to every row alike.
        EXPECT_FLOAT_EQ (p.minimum, def.min);
        EXPECT_FLOAT_EQ (p.maximum, def.max);
        EXPECT_NEAR (p.defaultValue, def.def, 1e-5f * std::max (1.0f, std::abs (def.def)));

        // Value types: a host sends (and shows) switches as booleans and
        // lists as integers; a list's scale points name its entries by index.
        const char* expectedRange = def.type == vqp2::kFloat  ? LV2_ATOM__Float
                                    : def.type == vqp2::kBool ? LV2_ATOM__Bool
                                                              : LV2_ATOM__Int;
        EXPECT_EQ (p.range, expectedRange);
        if (def.type == vqp2::kChoice)
        {
            const auto names = vqp2::choiceNames (i);
            ASSERT_EQ (p.scalePoints.size(), names.size());
            for (size_t k = 0; k < names.size(); ++k)
            {
                EXPECT_EQ (p.scalePoints[k].first, names[k]);
                EXPECT_FLOAT_EQ (p.scalePoints[k].second, static_cast<float> (k));
            }
        }
    }
}

TEST_F (Lv2Bundle, OffersNoNamelessPresetToTheHostsPresetMenu)
{
    // The processor's one program has no name and selects nothing, so the
    // bundle lists no preset for it: hosts would show a blank menu entry.
    lv2host::Lv2Host host (kBundle, kUri);
    ASSERT_EQ (host.loadError(), "");
    for (const auto& label : host.presetLabels())
        EXPECT_NE (label, "");
}

TEST_F (Lv2Bundle, TheEditorIsDeclaredResizableByTheUser)
{
    // The editor follows any size the host gives it within its limits, so
    // hosts must not be told to forbid resizing.
    lv2host::Lv2Host host (kBundle, kUri);
    ASSERT_EQ (host.loadError(), "");
    const auto features = host.uiOptionalFeatures();
    EXPECT_NE (std::find (features.begin(), features.end(), LV2_UI__resize), features.end());
    EXPECT_EQ (std::find (features.begin(), features.end(), LV2_UI__noUserResize), features.end());
}

TEST_F (Lv2Bundle, DeclaresStereoAudioPortsAndALatencyOutput)
{
    lv2host::Lv2Host host (kBundle, kUri);
    ASSERT_EQ (host.loadError(), "");
    const auto ports = host.ports();
    EXPECT_EQ (ports.audioInputs, 2);
    EXPECT_EQ (ports.audioOutputs, 2);
    EXPECT_EQ (ports.atomInputs, 1);   // patch:Set in, time:Position in
    EXPECT_EQ (ports.atomOutputs, 1);
    EXPECT_TRUE (ports.hasLatencyPort);
    EXPECT_EQ (ports.latencySymbol, "latency");
}

struct LatencyCase
{
    double sampleRate;
    int expected;
};

void PrintTo (const LatencyCase& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }

class Lv2Latency : public Lv2Bundle, public ::testing::WithParamInterface<LatencyCase>
{
};

TEST_P (Lv2Latency, LatencyPortReportsTheProcessorLatency)
{
    const auto [rate, expected] = GetParam();
    lv2host::Lv2Host host (kBundle, kUri);
    ASSERT_TRUE (host.instantiate (rate, 256, 256)) << host.loadError();
    std::vector<float> in (256, 0.0f), outL (256), outR (256);
    host.run (in.data(), in.data(), outL.data(), outR.data(), 256);
    EXPECT_EQ (host.latency(), expected);
    // A shorter block than the maximum is within the bounded-block contract.
    host.run (in.data(), in.data(), outL.data(), outR.data(), 100);
    EXPECT_EQ (host.latency(), expected);
}

INSTANTIATE_TEST_SUITE_P (Rates, Lv2Latency, ::testing::Values (LatencyCase { 48000.0, 2064 }, LatencyCase { 44100.0, 1908 }),
                         [] (const auto& testInfo) { return std::to_string (static_cast<int> (testInfo.param.sampleRate)); });

//==============================================================================
/** One render through each host, at one sample rate, with one set of settings. */
struct RenderCase
{
    const char* name;
    double sampleRate;
    std::vector<std::string> sets;   // ID=VALUE
};

void PrintTo (const RenderCase& c, std::ostream* os) { *os << c.name; }

class Lv2RenderMatchesTavrinRender : public Lv2Bundle, public ::testing::WithParamInterface<RenderCase>
{
protected:
    /** The demo phrase at `rate` (a sung line with vibrato, written by tavrin-render). */
    static std::string demo (double rate)
    {
        const std::string path = scratchDir() + "/demo_" + std::to_string (static_cast<int> (rate)) + ".wav";
        std::string log;
        if (run (quoted (TAVRIN_RENDER_EXE) + " --make-demo " + quoted (path) + " --demo-rate "
                     + std::to_string (static_cast<int> (rate)),
                 log)
            != 0)
            ADD_FAILURE() << log;
        return path;
    }

    static std::string setArguments (const std::vector<std::string>& sets)
    {
        std::string args;
        for (const auto& s : sets)
            args += " --set " + s;
        return args;
    }

    static wav::Audio load (const std::string& path)
    {
        wav::Audio audio;
        std::string error;
        EXPECT_TRUE (wav::read (path, audio, error)) << error;
        return audio;
    }
};

TEST_P (Lv2RenderMatchesTavrinRender, AfterAligningByTheReportedLatency)
{
    const auto& c = GetParam();
    const std::string input = demo (c.sampleRate);
    // tavrin-render runs the processor on this much silence before the take,
    // as a host has run a plug-in long before a take starts; the LV2 host
    // gets the same silence in front of the take, so that both meet the take
    // in the same state (the pitch path's analysis grid included).
    constexpr size_t kPreRoll = 65536;
    const std::string prerolled = scratchDir() + "/" + c.name + "_prerolled.wav";
    {
        auto audio = load (input);
        for (auto& channel : audio.channels)
            channel.insert (channel.begin(), kPreRoll, 0.0f);
        ASSERT_TRUE (wav::writeFloat (prerolled, audio));
    }
    const std::string viaLv2 = scratchDir() + "/" + c.name + "_lv2.wav";
    const std::string viaRender = scratchDir() + "/" + c.name + "_render.wav";

    std::string lv2Log, renderLog;
    ASSERT_EQ (run (quoted (TAVRIN_LV2_HOST_EXE) + " --bundle " + quoted (kBundle) + " --uri " + kUri
                        + " --block 512" + setArguments (c.sets) + " " + quoted (prerolled) + " " + quoted (viaLv2),
                    lv2Log),
               0)
        << lv2Log;
    ASSERT_EQ (run (quoted (TAVRIN_RENDER_EXE) + " --quiet --block 512 --bits 32f" + setArguments (c.sets) + " "
                        + quoted (input) + " " + quoted (viaRender),
                    renderLog),
               0)
        << renderLog;

    const auto latencyAt = lv2Log.find ("latency: ");
    ASSERT_NE (latencyAt, std::string::npos) << lv2Log;
    const int latency = std::atoi (lv2Log.c_str() + latencyAt + 9);
    EXPECT_EQ (latency, c.sampleRate == 48000.0 ? 2064 : 1908);

    const auto lv2 = load (viaLv2);
    const auto reference = load (viaRender);
    ASSERT_EQ (lv2.channels.size(), 2u);
    ASSERT_EQ (reference.channels.size(), 2u);
    ASSERT_GT (reference.length(), static_cast<size_t> (c.sampleRate / 2));
    const auto offset = kPreRoll + static_cast<size_t> (latency);
    ASSERT_EQ (lv2.length(), reference.length() + offset);

    double maxError = 0.0, peak = 0.0;
    size_t worst = 0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < reference.length(); ++k)
        {
            const double e = std::abs (static_cast<double> (lv2.channels[ch][k + offset])
                                       - reference.channels[ch][k]);
            peak = std::max (peak, static_cast<double> (std::abs (reference.channels[ch][k])));
            if (e > maxError)
            {
                maxError = e;
                worst = k;
            }
        }
    EXPECT_LE (maxError, 1e-5) << "worst at output sample " << worst;
    EXPECT_GT (peak, 0.05) << "the render is (nearly) silent, so the comparison proves nothing";
}

INSTANTIATE_TEST_SUITE_P (
    Settings, Lv2RenderMatchesTavrinRender,
    ::testing::Values (RenderCase { "defaults48k", 48000.0, {} },
                       // A skewed frequency, a list entry and a mix: a host value
                       // in the wrong unit or scale would change the sound. (A
                       // list entry other than the doubler mode: tavrin-render
                       // applies that mode's macro as the editor does, a host
                       // sets the one parameter.)
                       RenderCase { "changed48k", 48000.0, { "hpFreq=250", "dlSync=1", "dlDiv=5", "dlMix=30", "dbl=60", "rvMix=35" } },
                       RenderCase { "changed44k", 44100.0, { "transpose=3", "scale=1", "cpOn=0" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (Lv2Bundle, PatchSetChangesTheSound)
{
    // Guards the comparison above: if patch:Set were ignored, both renders of
    // a changed setting would still agree.
    const std::string input = scratchDir() + "/demo_48000.wav";
    std::string log;
    ASSERT_EQ (run (quoted (TAVRIN_RENDER_EXE) + " --make-demo " + quoted (input) + " --demo-rate 48000", log), 0) << log;
    const std::string plain = scratchDir() + "/plain_lv2.wav", changed = scratchDir() + "/rvmix_lv2.wav";
    const std::string base = quoted (TAVRIN_LV2_HOST_EXE) + " --bundle " + quoted (kBundle) + " --uri " + kUri + " ";
    ASSERT_EQ (run (base + quoted (input) + " " + quoted (plain), log), 0) << log;
    ASSERT_EQ (run (base + "--set rvMix=35 " + quoted (input) + " " + quoted (changed), log), 0) << log;

    wav::Audio a, b;
    std::string error;
    ASSERT_TRUE (wav::read (plain, a, error)) << error;
    ASSERT_TRUE (wav::read (changed, b, error)) << error;
    ASSERT_EQ (a.length(), b.length());
    double difference = 0.0;
    for (size_t k = 0; k < a.length(); ++k)
        difference = std::max (difference, static_cast<double> (std::abs (a.channels[0][k] - b.channels[0][k])));
    EXPECT_GT (difference, 0.01);
}
} // namespace
