/*
 * Reads what one LV2 plug-in declares in its Turtle through lilv, and runs the plug-in block by
 * block. The constructor loads the bundle and collects the parameters, which is enough for the
 * queries on names, ports, presets and UIs. instantiate() then builds the port buffers, options
 * and features that the plug-in keeps pointers to, and it must return true before run() is called.
 * setParameter() only queues a value; the next run() turns the queue into patch:Set events on the
 * atom input, processes the block and counts the patch:Set messages that came back. Control ports
 * are plain floats shared with the plug-in, so latency() reads, and setFreeWheeling() writes, the
 * buffer directly.
 */
#include "Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifndef TAVRIN_LILV_VERSION
// Reported when the build does not define the version, so that lilvVersion() still returns a valid
// string.
#define TAVRIN_LILV_VERSION "unknown"
#endif

namespace lv2host
{
namespace
{
// Spelled out here because these terms belong to RDF and RDF Schema, not to LV2's own
// vocabularies.
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kRdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
constexpr const char* kRdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

/** Owns a LilvNode for the length of a scope. */
struct Node
{
    LilvNode* node;
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    // A copy would free the same node a second time.
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    // Lets a Node be passed straight to lilv calls that take a const node; ownership stays here.
    operator const LilvNode*() const noexcept { return node; }
};

// Matches an id only as the whole last part of a URI. With the id "mix", "urn:a:mix" matches, but
// "urn:a:dlmix" does not, because the character before the match is 'l' and not a separator.
bool endsWithId (const std::string& uri, const std::string& id)
{
    // A match needs at least one character in front of the id; this also keeps the index below
    // from wrapping around.
    if (uri.size() <= id.size())
        return false;
    const char separator = uri[uri.size() - id.size() - 1];
    return uri.compare (uri.size() - id.size(), id.size(), id) == 0
           && (separator == ':' || separator == '#' || separator == '/');
}
} // namespace

const char* lilvVersion() noexcept { return TAVRIN_LILV_VERSION; }

//==============================================================================
UridMap::UridMap()
{
    // The C callbacks cannot capture anything, so the handle carries the object. The map must
    // therefore stay at this address for as long as a plug-in holds the features.
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    { return static_cast<UridMap*> (handle)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    { return static_cast<UridMap*> (handle)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    std::lock_guard<std::mutex> guard (lock);
    // A URID is the position in the list plus one, because LV2 reserves 0 for "no URID". The first
    // URI gets 1, and mapping it again finds the same entry and returns 1 again.
    for (size_t i = 0; i < uris.size(); ++i)
        if (*uris[i] == uri)
            return static_cast<LV2_URID> (i + 1);
    // Each string has its own allocation, so the pointers handed out by unmap() stay valid when
    // the vector grows.
    uris.push_back (std::make_unique<std::string> (uri));
    return static_cast<LV2_URID> (uris.size());
}

const char* UridMap::unmap (LV2_URID urid)
{
    std::lock_guard<std::mutex> guard (lock);
    // With three URIs mapped, 1 to 3 are valid and 3 reads uris[2]; 0 and 4 give null.
    if (urid == 0 || urid > uris.size())
        return nullptr;
    return uris[urid - 1]->c_str();
}

//==============================================================================
Lv2Host::Lv2Host (const std::string& bundlePath, const std::string& pluginUri)
{
    world = lilv_world_new();
#ifdef TAVRIN_LV2_CORE_BUNDLE
    // Only the plug-in's bundle is loaded, not the host's whole path, so LV2's
    // core bundle, which defines the plug-in classes, comes in by name.
    Node core (lilv_new_file_uri (world, nullptr, TAVRIN_LV2_CORE_BUNDLE));
    lilv_world_load_bundle (world, core);
#endif
    // These two read from bundles that are already loaded, so the core bundle has to come first:
    // pluginClass() depends on the classes found here.
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);

    // lilv expects a bundle URI to end in a slash, so "/x/a.lv2" becomes "/x/a.lv2/".
    std::string folder = bundlePath;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    Node bundle (lilv_new_file_uri (world, nullptr, folder.c_str()));
    lilv_world_load_bundle (world, bundle);

    Node uri (lilv_new_uri (world, pluginUri.c_str()));
    // The plug-in belongs to the world and is not freed separately. When it is null, the error is
    // set, the parameter list stays empty and the queries return empty results.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
        error = "no plug-in <" + pluginUri + "> in " + bundlePath;
    else
        declared = readParameters();
}

Lv2Host::~Lv2Host()
{
    // The instance goes before the world that its plug-in description belongs to, and it is
    // deactivated before it is freed. After a failed instantiate() there is only the world to
    // release.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

// Returns the first value of the predicate as text. A missing value and an empty one both give "".
std::string Lv2Host::nodeString (const LilvNode* subject, const char* predicate) const
{
    Node p (lilv_new_uri (world, predicate));
    LilvNode* value = lilv_world_get (world, subject, p, nullptr);
    // Copied before the node is freed, since the node owns the characters.
    std::string text = value != nullptr ? lilv_node_as_string (value) : "";
    lilv_node_free (value);
    return text;
}

// Leaves `out` untouched and returns false unless the value is a number, so the caller's initial
// value survives.
bool Lv2Host::nodeFloat (const LilvNode* subject, const char* predicate, float& out) const
{
    Node p (lilv_new_uri (world, predicate));
    LilvNode* value = lilv_world_get (world, subject, p, nullptr);
    // Turtle reads 1 as an integer and 1.0 as a decimal, and a bound may be written either way.
    const bool ok = value != nullptr && (lilv_node_is_float (value) || lilv_node_is_int (value));
    if (ok)
        out = lilv_node_as_float (value);
    lilv_node_free (value);
    return ok;
}

std::string Lv2Host::pluginName() const
{
    if (plugin == nullptr)
        return {};
    // This node is owned by the caller, unlike the class URI in pluginClass(), which lilv keeps.
    LilvNode* name = lilv_plugin_get_name (plugin);
    std::string text = name != nullptr ? lilv_node_as_string (name) : "";
    lilv_node_free (name);
    return text;
}

std::string Lv2Host::pluginClass() const
{
    if (plugin == nullptr)
        return {};
    const LilvNode* uri = lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin));
    return uri != nullptr ? lilv_node_as_uri (uri) : "";
}

// Gathers the features of the plug-in's UIs into one list; a feature that two UIs declare appears
// twice.
std::vector<std::string> Lv2Host::uiOptionalFeatures() const
{
    std::vector<std::string> listed;
    if (plugin == nullptr)
        return listed;
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    Node optional (lilv_new_uri (world, LV2_CORE__optionalFeature));
    LILV_FOREACH (uis, it, uis)
    {
        const LilvNode* ui = lilv_ui_get_uri (lilv_uis_get (uis, it));
        lilv_world_load_resource (world, ui);   // its own file, read on demand as hosts do
        LilvNodes* found = lilv_world_find_nodes (world, ui, optional, nullptr);
        LILV_FOREACH (nodes, f, found)
            listed.emplace_back (lilv_node_as_uri (lilv_nodes_get (found, f)));
        lilv_nodes_free (found);
    }
    lilv_uis_free (uis);
    return listed;
}

std::vector<std::string> Lv2Host::presetLabels() const
{
    std::vector<std::string> labels;
    if (plugin == nullptr)
        return labels;
    Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    LILV_FOREACH (nodes, it, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, it);
        // Reads the files the preset refers to, so that the label is found even if it is not in
        // the manifest. It must come before the lookup. A preset without a label is kept as "".
        lilv_world_load_resource (world, preset);
        labels.push_back (nodeString (preset, kRdfsLabel));
    }
    lilv_nodes_free (presets);
    return labels;
}

std::vector<ParameterInfo> Lv2Host::readParameters() const
{
    std::vector<ParameterInfo> result;
    if (plugin == nullptr)
        return result;

    // A host offers what the plug-in declares writable (LV2 Parameters).
    Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    LilvNodes* nodes = lilv_plugin_get_value (plugin, writable);
    LILV_FOREACH (nodes, it, nodes)
    {
        const LilvNode* param = lilv_nodes_get (nodes, it);
        ParameterInfo info;
        info.uri = lilv_node_as_uri (param);
        info.label = nodeString (param, kRdfsLabel);
        // The flags tell a declared 0 from a bound that is absent, which the value alone could not
        // show.
        info.hasMinimum = nodeFloat (param, LV2_CORE__minimum, info.minimum);
        info.hasMaximum = nodeFloat (param, LV2_CORE__maximum, info.maximum);
        info.hasDefault = nodeFloat (param, LV2_CORE__default, info.defaultValue);
        info.range = nodeString (param, kRdfsRange);

        Node scalePoint (lilv_new_uri (world, LV2_CORE__scalePoint));
        Node label (lilv_new_uri (world, kRdfsLabel));
        Node value (lilv_new_uri (world, kRdfValue));
        LilvNodes* points = lilv_world_find_nodes (world, param, scalePoint, nullptr);
        LILV_FOREACH (nodes, p, points)
        {
            const LilvNode* point = lilv_nodes_get (points, p);
            LilvNode* pointLabel = lilv_world_get (world, point, label, nullptr);
            LilvNode* pointValue = lilv_world_get (world, point, value, nullptr);
            // A point needs both its label and its value; one with only half of the pair is left
            // out.
            if (pointLabel != nullptr && pointValue != nullptr)
                info.scalePoints.emplace_back (lilv_node_as_string (pointLabel), lilv_node_as_float (pointValue));
            lilv_node_free (pointLabel);
            lilv_node_free (pointValue);
        }
        lilv_nodes_free (points);
        // RDF statements have no order, so the points can arrive as 2, 0, 1. Sorted by value, the
        // entries of a list numbered from 0 sit at the index equal to their value.
        std::sort (info.scalePoints.begin(), info.scalePoints.end(),
                   [] (const auto& a, const auto& b) { return a.second < b.second; });
        result.push_back (std::move (info));
    }
    lilv_nodes_free (nodes);
    return result;
}

PortSummary Lv2Host::ports() const
{
    PortSummary summary;
    if (plugin == nullptr)
        return summary;

    Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
    Node outputClass (lilv_new_uri (world, LV2_CORE__OutputPort));
    Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool in = lilv_port_is_a (plugin, port, inputClass);
        // A port that is neither input nor output is not counted.
        if (! in && ! lilv_port_is_a (plugin, port, outputClass))
            continue;
        // The conditional picks the counter itself, and the increment applies to that one.
        if (lilv_port_is_a (plugin, port, audioClass))
            ++(in ? summary.audioInputs : summary.audioOutputs);
        else if (lilv_port_is_a (plugin, port, controlClass))
            ++(in ? summary.controlInputs : summary.controlOutputs);
        else if (lilv_port_is_a (plugin, port, atomClass))
            ++(in ? summary.atomInputs : summary.atomOutputs);
    }

    // The latency port has already been counted by its class above; this only records that it
    // exists and what its symbol is.
    if (lilv_plugin_has_latency (plugin))
    {
        summary.hasLatencyPort = true;
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, lilv_plugin_get_latency_port_index (plugin));
        summary.latencySymbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
    }
    return summary;
}

// Returns the first declared parameter whose URI ends in the id, or null. The pointer refers into
// this host's own list, so it must not outlive the host.
const ParameterInfo* Lv2Host::findParameter (const std::string& id) const
{
    for (const auto& p : declared)
        if (endsWithId (p.uri, id))
            return &p;
    return nullptr;
}

// Prepares all that the plug-in will point to, then creates, connects and activates it. On false,
// the error text says why: either the constructor found no plug-in or the plug-in refused.
bool Lv2Host::instantiate (double sampleRate, int maxBlockLength, int nominalBlockLength)
{
    if (plugin == nullptr)
        return false;

    maxBlock = maxBlockLength;
    // The options below hold addresses, not values, so these have to be members that outlive this
    // call. A minimum of 1 is what permits blocks shorter than the maximum, such as 100 frames
    // with a maximum of 256.
    optSampleRate = static_cast<float> (sampleRate);
    optMinBlock = 1;
    optMaxBlock = maxBlockLength;
    optNominalBlock = nominalBlockLength;

    Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
    Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
    Node minimumSize (lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize));
    Node freeWheeling (lilv_new_uri (world, LV2_CORE__freeWheeling));
    Node designation (lilv_new_uri (world, LV2_CORE__designation));

    // Port buffers first: the atom ports' sizes decide the sequence-size option.
    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // Sized once, before addresses are taken: the plug-in is later connected to fields inside
    // these elements, and growing the vector would move them.
    portBuffers.assign (numPorts, {});
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    latencyPort = lilv_plugin_has_latency (plugin) ? static_cast<int> (lilv_plugin_get_latency_port_index (plugin)) : -1;

    int audioIns = 0, audioOuts = 0;
    // A floor for the atom buffers. The largest minimumSize found below applies to all atom ports:
    // if one asks for 20000 bytes, each gets at least 20000.
    size_t atomBytes = 8192;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool in = lilv_port_is_a (plugin, port, inputClass);
        auto& buffer = portBuffers[i];
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            buffer.kind = in ? PortBuffer::Kind::audioIn : PortBuffer::Kind::audioOut;
            // Inputs and outputs are numbered separately, in port order; run() takes channel 0 as
            // left and 1 as right.
            buffer.audioChannel = in ? audioIns++ : audioOuts++;
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            buffer.kind = in ? PortBuffer::Kind::controlIn : PortBuffer::Kind::controlOut;
            // lilv gives NaN for a port that declares no default.
            buffer.control = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            LilvNodes* designations = lilv_port_get_value (plugin, port, designation);
            if (designations != nullptr && lilv_nodes_contains (designations, freeWheeling))
                freeWheelPort = static_cast<int> (i);
            lilv_nodes_free (designations);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            buffer.kind = in ? PortBuffer::Kind::atomIn : PortBuffer::Kind::atomOut;
            LilvNodes* sizes = lilv_port_get_value (plugin, port, minimumSize);
            if (sizes != nullptr && lilv_nodes_size (sizes) > 0)
                atomBytes = std::max (atomBytes, static_cast<size_t> (lilv_node_as_int (lilv_nodes_get_first (sizes))));
            lilv_nodes_free (sizes);
        }
    }
    // A separate pass, because the final size is known only after the last port. Sizes are rounded
    // up to whole 64-bit words (8195 bytes become 1025 words, or 8200 bytes), and the word type
    // gives atoms the 8-byte alignment they need.
    for (auto& buffer : portBuffers)
        if (buffer.kind == PortBuffer::Kind::atomIn || buffer.kind == PortBuffer::Kind::atomOut)
            buffer.atomStorage.assign ((atomBytes + 7) / 8, 0);
    optSequenceSize = static_cast<int32_t> (atomBytes);
    // Feeds audio ports that have no caller's buffer. It holds one maximum block, so run() must
    // not be given more frames than that.
    silence.assign (static_cast<size_t> (maxBlockLength), 0.0f);

    const auto opt = [this] (const char* key, uint32_t size, const char* type, const void* value)
    {
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, urids.map (type), value };
    };
    // The zeroed last entry marks the end of the array for the plug-in, which receives no count.
    options = {
        opt (LV2_PARAMETERS__sampleRate, sizeof (float), LV2_ATOM__Float, &optSampleRate),
        opt (LV2_BUF_SIZE__minBlockLength, sizeof (int32_t), LV2_ATOM__Int, &optMinBlock),
        opt (LV2_BUF_SIZE__maxBlockLength, sizeof (int32_t), LV2_ATOM__Int, &optMaxBlock),
        opt (LV2_BUF_SIZE__nominalBlockLength, sizeof (int32_t), LV2_ATOM__Int, &optNominalBlock),
        opt (LV2_BUF_SIZE__sequenceSize, sizeof (int32_t), LV2_ATOM__Int, &optSequenceSize),
        LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    featureStore = {
        { LV2_URID__map, &urids.mapFeature },
        { LV2_URID__unmap, &urids.unmapFeature },
        { LV2_OPTIONS__options, options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };
    // Pointers are taken only once the store is complete, as filling it could move its elements.
    // The list ends with a null pointer, as LV2 requires.
    features.clear();
    for (auto& f : featureStore)
        features.push_back (&f);
    features.push_back (nullptr);

    // The forge maps its type URIDs through the same map, so forge.Int equals the number that
    // setParameter() gets for the Int type. writeInputSequence() relies on this.
    lv2_atom_forge_init (&forge, &urids.mapFeature);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
    {
        error = "the plug-in refused to instantiate at " + std::to_string (sampleRate) + " Hz";
        return false;
    }

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        auto& buffer = portBuffers[i];
        switch (buffer.kind)
        {
            // Control and atom ports are connected once and keep their buffers. Audio ports get a
            // placeholder here, and run() reconnects them to the caller's buffers for each block.
            case PortBuffer::Kind::controlIn:
            case PortBuffer::Kind::controlOut:
                lilv_instance_connect_port (instance, i, &buffer.control);
                break;
            case PortBuffer::Kind::atomIn:
            case PortBuffer::Kind::atomOut:
                lilv_instance_connect_port (instance, i, buffer.atomStorage.data());
                break;
            case PortBuffer::Kind::audioIn:
            case PortBuffer::Kind::audioOut:
                lilv_instance_connect_port (instance, i, silence.data());
                break;
            case PortBuffer::Kind::unknown:
                lilv_instance_connect_port (instance, i, nullptr);
                break;
        }
    }
    // Has to precede the first run(); the destructor makes the matching deactivate call.
    lilv_instance_activate (instance);
    return true;
}

// Queues the value for the next run() without clamping it. Values queued for one parameter are
// sent in call order.
void Lv2Host::setParameter (const ParameterInfo& parameter, float value)
{
    // Any range other than Int or Bool, an absent one included, is sent as a float.
    const char* type = parameter.range == LV2_ATOM__Int || parameter.range == LV2_ATOM__Bool ? parameter.range.c_str()
                                                                                              : LV2_ATOM__Float;
    pending.push_back ({ urids.map (parameter.uri.c_str()), urids.map (type), value });
}

// Does nothing when the plug-in has no such port. The plug-in sees the new value at its next run.
void Lv2Host::setFreeWheeling (bool on)
{
    if (freeWheelPort >= 0)
        portBuffers[static_cast<size_t> (freeWheelPort)].control = on ? 1.0f : 0.0f;
}

void Lv2Host::writeInputSequence (PortBuffer& port)
{
    const auto bytes = static_cast<uint32_t> (port.atomStorage.size() * sizeof (uint64_t));
    // Starts again at the front of the buffer, so last block's events are overwritten.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (port.atomStorage.data()), bytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    const LV2_URID patchSet = urids.map (LV2_PATCH__Set);
    const LV2_URID patchProperty = urids.map (LV2_PATCH__property);
    const LV2_URID patchValue = urids.map (LV2_PATCH__value);
    for (const auto& set : pending)
    {
        LV2_Atom_Forge_Frame object;
        // Time 0 puts all the changes at the first frame of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, set.property);
        lv2_atom_forge_key (&forge, patchValue);
        // The atom's type must follow the declared range. Rounding matters for list indices:
        // 2.9999 becomes 3, where a plain cast would give 2.
        if (set.type == forge.Int)
            lv2_atom_forge_int (&forge, static_cast<int32_t> (std::lround (set.value)));
        else if (set.type == forge.Bool)
            lv2_atom_forge_bool (&forge, set.value > 0.5f);
        else
            lv2_atom_forge_float (&forge, set.value);
        // Frames close in reverse order: each object before the next event begins, the sequence
        // after the last one.
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    // Each value is sent once; a later block with nothing queued gets an empty sequence.
    pending.clear();
}

void Lv2Host::readOutputSequence (const PortBuffer& port)
{
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (port.atomStorage.data());
    const LV2_URID patchSet = urids.map (LV2_PATCH__Set);
    const LV2_URID objectType = urids.map (LV2_ATOM__Object);
    // A plug-in that wrote no sequence leaves the chunk type set by run(), and its bytes must not
    // be walked as events.
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return;
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        // The body is read as an object only after its type is confirmed; other events are passed
        // over.
        if (event->body.type == objectType
            && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == patchSet)
            ++outputMessages;
    }
}

// Processes one block. The four buffers must hold numFrames samples, and numFrames must not exceed
// the maximum given to instantiate().
void Lv2Host::run (const float* left, const float* right, float* outLeft, float* outRight, int numFrames)
{
    const float* inputs[] = { left, right };
    float* outputs[] = { outLeft, outRight };

    for (uint32_t i = 0; i < portBuffers.size(); ++i)
    {
        auto& buffer = portBuffers[i];
        switch (buffer.kind)
        {
            case PortBuffer::Kind::audioIn:
                // LV2's connect call takes a non-const pointer for inputs too, hence the cast.
                // Channels past the second read silence.
                lilv_instance_connect_port (instance, i,
                                            const_cast<float*> (buffer.audioChannel < 2 ? inputs[buffer.audioChannel]
                                                                                         : silence.data()));
                break;
            case PortBuffer::Kind::audioOut:
                lilv_instance_connect_port (instance, i,
                                            buffer.audioChannel < 2 ? outputs[buffer.audioChannel] : silence.data());
                break;
            case PortBuffer::Kind::atomIn:
                // Runs even with nothing queued, so that the plug-in finds a valid sequence in
                // each block.
                writeInputSequence (buffer);
                break;
            case PortBuffer::Kind::atomOut:
            {
                // The host hands over an empty chunk whose size is the capacity.
                auto* atom = reinterpret_cast<LV2_Atom*> (buffer.atomStorage.data());
                // Set again for each block, because the plug-in replaces the header with its own.
                // The capacity leaves out that header: 8192 bytes of storage give 8184.
                atom->type = urids.map (LV2_ATOM__Chunk);
                atom->size = static_cast<uint32_t> (buffer.atomStorage.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
                break;
            }
            default:
                break;
        }
    }

    lilv_instance_run (instance, static_cast<uint32_t> (numFrames));

    // The count covers this block alone, summed over the atom outputs.
    outputMessages = 0;
    for (const auto& buffer : portBuffers)
        if (buffer.kind == PortBuffer::Kind::atomOut)
            readOutputSequence (buffer);
}

// Returns -1 when the plug-in has no latency port. Until the first run() the port holds its
// declared default, so read the latency after a block has been processed.
int Lv2Host::latency() const noexcept
{
    if (latencyPort < 0)
        return -1;
    return static_cast<int> (portBuffers[static_cast<size_t> (latencyPort)].control);
}
} // namespace lv2host
