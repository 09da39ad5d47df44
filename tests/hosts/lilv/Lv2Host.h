#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** A minimal LV2 host built on lilv, the library Ardour, Carla and jalv use.

    It knows nothing of the plug-in it loads beyond what the bundle's Turtle
    declares: it finds the plug-in by URI in the bundle, connects every port by
    its declared class, instantiates with the features and options a real host
    passes (URID map, options with sample rate and block lengths, bounded block
    length), delivers parameter changes as patch:Set messages on the control
    atom port and reads the latency from the port designated for it.

    Invariants: all ports are connected before the first run; a run never
    exceeds the maximum block length passed at instantiation; parameter
    changes queued with setParameter reach the plug-in at frame 0 of the next
    run. */
namespace lv2host
{
/** One lv2:Parameter as the bundle declares it. */
struct ParameterInfo
{
    std::string uri;
    std::string label;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    bool hasMinimum = false, hasMaximum = false, hasDefault = false;
    std::string range;   // value type, e.g. LV2_ATOM__Float
    std::vector<std::pair<std::string, float>> scalePoints;   // label, value; sorted by value
};

/** Port counts by role, as read from the bundle. */
struct PortSummary
{
    int audioInputs = 0;
    int audioOutputs = 0;
    int controlInputs = 0;
    int controlOutputs = 0;
    int atomInputs = 0;
    int atomOutputs = 0;
    bool hasLatencyPort = false;
    std::string latencySymbol;
};

/** Thread-safe string <-> integer map handed to the plug-in as urid:map and urid:unmap. */
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::mutex lock;
    std::vector<std::unique_ptr<std::string>> uris;
};

class Lv2Host
{
public:
    /** Loads the bundle folder `bundlePath` and looks up `pluginUri` in it. */
    Lv2Host (const std::string& bundlePath, const std::string& pluginUri);
    ~Lv2Host();

    Lv2Host (const Lv2Host&) = delete;
    Lv2Host& operator= (const Lv2Host&) = delete;

    /** Empty when the plug-in was found; otherwise why not. */
    const std::string& loadError() const noexcept { return error; }

    std::string pluginName() const;
    /** The plug-in's class as hosts file it, e.g. LV2_CORE__PitchPlugin. */
    std::string pluginClass() const;
    /** The optional features its UI lists (LV2_UI__resize, ...), as hosts read them. */
    std::vector<std::string> uiOptionalFeatures() const;
    /** The labels of the presets the bundle offers for the plug-in, as a
        host's preset menu lists them. */
    std::vector<std::string> presetLabels() const;
    const std::vector<ParameterInfo>& parameters() const noexcept { return declared; }
    PortSummary ports() const;

    /** Instantiates, connects and activates. False (with loadError set) when
        the plug-in refuses. */
    bool instantiate (double sampleRate, int maxBlockLength, int nominalBlockLength);

    /** Parameter whose URI ends in ":id", "#id" or "/id", or nullptr. */
    const ParameterInfo* findParameter (const std::string& id) const;

    /** Queues a patch:Set of `parameter` to `value` for the next run, as an
        atom of the parameter's declared type (Float, Int or Bool). */
    void setParameter (const ParameterInfo& parameter, float value);

    /** Sets the freeWheeling port (offline rendering), when the plug-in has one. */
    void setFreeWheeling (bool on);

    /** Runs one block: `left`/`right` in, `outLeft`/`outRight` out. */
    void run (const float* left, const float* right, float* outLeft, float* outRight, int numFrames);

    /** The value of the latency port after the last run, or -1 without one. */
    int latency() const noexcept;

    /** Number of patch:Set messages the plug-in wrote to its output in the last run. */
    int lastOutputMessages() const noexcept { return outputMessages; }

private:
    struct PortBuffer
    {
        enum class Kind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, unknown } kind = Kind::unknown;
        float control = 0.0f;
        std::vector<uint64_t> atomStorage;   // 8-byte aligned, as atoms require
        int audioChannel = 0;
    };

    struct PendingSet
    {
        LV2_URID property;
        LV2_URID type;
        float value;
    };

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string error;
    std::vector<ParameterInfo> declared;

    UridMap urids;
    LV2_Atom_Forge forge {};
    std::vector<PortBuffer> portBuffers;
    std::vector<float> silence;
    std::vector<PendingSet> pending;
    int latencyPort = -1;
    int freeWheelPort = -1;
    int maxBlock = 0;
    int outputMessages = 0;

    // Option values must outlive the instance.
    float optSampleRate = 0.0f;
    int32_t optMinBlock = 0, optMaxBlock = 0, optNominalBlock = 0, optSequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;

    void writeInputSequence (PortBuffer& port);
    void readOutputSequence (const PortBuffer& port);
    std::vector<ParameterInfo> readParameters() const;
    std::string nodeString (const LilvNode* subject, const char* predicate) const;
    bool nodeFloat (const LilvNode* subject, const char* predicate, float& out) const;
};

/** Version of the lilv library this host was built against. */
const char* lilvVersion() noexcept;
} // namespace lv2host
