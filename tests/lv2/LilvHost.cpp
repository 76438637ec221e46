/*
 * Hosts one LV2 plug-in through lilv, so that tests can read its metadata and run it block by
 * block. World loads the bundles and answers questions about ports, parameters and presets;
 * Instance borrows that World, its plug-in and its URID map, so the World has to outlive it. The
 * host and the plug-in share one UridMap, which is what makes the type numbers in their atoms
 * comparable. Each run copies audio in, rebuilds both event sequences, runs the plug-in, then
 * decodes its reported parameter values and copies audio out.
 */
#include "LilvHost.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lv2test
{
const char* const pluginUri = "http://talmsamples.com/plugins/spectrum-analyzer";

namespace
{
    const char* const rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
    const char* const rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

    // Owns a node returned by lilv and frees it at the end of the scope. Copying is deleted
    // because two owners would free the same node twice; the conversion lets it be passed straight
    // to lilv calls.
    struct Node
    {
        explicit Node (LilvNode* n) : node (n) {}
        ~Node() { lilv_node_free (node); }
        Node (const Node&) = delete;
        LilvNode* node;
        operator const LilvNode*() const { return node; }
    };

    // Gives no value for a missing node or one that is neither float nor integer, so absent
    // metadata stays distinct from a real 0.
    std::optional<double> numberOf (const LilvNode* n)
    {
        if (n != nullptr && (lilv_node_is_float (n) || lilv_node_is_int (n)))
            return lilv_node_as_float (n);
        return std::nullopt;
    }

    std::optional<double> single (LilvWorld* w, const LilvNode* subject, const char* predicate)
    {
        Node p (lilv_new_uri (w, predicate));
        Node value (lilv_world_get (w, subject, p, nullptr));
        return numberOf (value);
    }

    // A missing value gives an empty string, which callers cannot tell from an empty literal.
    std::string text (LilvWorld* w, const LilvNode* subject, const char* predicate)
    {
        Node p (lilv_new_uri (w, predicate));
        Node value (lilv_world_get (w, subject, p, nullptr));
        return value.node != nullptr ? lilv_node_as_string (value) : "";
    }

    LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    // UridMap::unmap returns a temporary, but the C callback has to hand out a pointer, so the
    // text is kept in a buffer for each thread. The pointer holds until the next unmap call on
    // that thread. Unknown ids, and 0, come back as null.
    const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        static thread_local std::string last;
        last = static_cast<UridMap*> (handle)->unmap (id);
        return last.empty() ? nullptr : last.c_str();
    }
} // namespace

// Both feature structs carry this object's address as their handle, so the map must stay where it
// was constructed for as long as a plug-in may use them.
UridMap::UridMap()
{
    uris.emplace_back();   // 0 is no URID
    mapData = { this, mapUri };
    unmapData = { this, unmapUri };
}

// An id is the index of its URI in uris. The placeholder at index 0 makes the first mapped URI 1,
// and asking for a known URI again returns the same id without adding an entry.
LV2_URID UridMap::map (const std::string& uri)
{
    const auto it = ids.find (uri);
    if (it != ids.end())
        return it->second;
    const auto id = (LV2_URID) uris.size();
    uris.push_back (uri);
    ids.emplace (uri, id);
    return id;
}

std::string UridMap::unmap (LV2_URID id) const { return id < uris.size() ? uris[id] : std::string(); }

// The search path has to be set before load_all, which is the step that uses it. The plug-in
// pointer belongs to the world and is null when no bundle on the path provides the URI.
World::World (const std::string& lv2Path)
{
    world = lilv_world_new();
    Node path (lilv_new_string (world, lv2Path.c_str()));
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_world_load_all (world);
    Node uri (lilv_new_uri (world, pluginUri));
    found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
}

World::~World() { lilv_world_free (world); }

// An unknown symbol throws here, whereas portHas and portSupports answer false for it, so their
// false can mean a missing port as well as a missing property.
uint32_t World::portIndex (const std::string& symbol) const
{
    Node s (lilv_new_string (world, symbol.c_str()));
    const auto* port = lilv_plugin_get_port_by_symbol (found, s);
    if (port == nullptr)
        throw std::runtime_error ("no port " + symbol);
    return lilv_port_get_index (found, port);
}

bool World::portHas (const std::string& symbol, const char* propertyUri) const
{
    Node s (lilv_new_string (world, symbol.c_str()));
    Node property (lilv_new_uri (world, propertyUri));
    const auto* port = lilv_plugin_get_port_by_symbol (found, s);
    return port != nullptr && lilv_port_has_property (found, port, property);
}

bool World::portSupports (const std::string& symbol, const char* eventUri) const
{
    Node s (lilv_new_string (world, symbol.c_str()));
    Node event (lilv_new_uri (world, eventUri));
    const auto* port = lilv_plugin_get_port_by_symbol (found, s);
    return port != nullptr && lilv_port_supports_event (found, port, event);
}

// Builds one entry for each patch:writable value of the plug-in. Strings are copied out of the
// nodes before the collections are freed, and limits that the metadata leaves out stay empty.
std::vector<Parameter> World::parameters() const
{
    std::vector<Parameter> result;
    Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    Node scalePoint (lilv_new_uri (world, LV2_CORE__scalePoint));
    LilvNodes* props = lilv_plugin_get_value (found, writable);
    LILV_FOREACH (nodes, i, props)
    {
        const auto* prop = lilv_nodes_get (props, i);
        Parameter p;
        p.uri = lilv_node_as_uri (prop);
        p.label = text (world, prop, rdfsLabel);
        p.minimum = single (world, prop, LV2_CORE__minimum);
        p.maximum = single (world, prop, LV2_CORE__maximum);
        p.defaultValue = single (world, prop, LV2_CORE__default);
        LilvNodes* points = lilv_world_find_nodes (world, prop, scalePoint, nullptr);
        LILV_FOREACH (nodes, j, points)
        {
            const auto* point = lilv_nodes_get (points, j);
            const auto value = single (world, point, rdfValue);
            // A scale point without a numeric value is kept, marked with -1.0e30, so it still
            // shows up in the list.
            p.scalePoints.emplace_back (text (world, point, rdfsLabel), value.value_or (-1.0e30));
        }
        lilv_nodes_free (points);
        result.push_back (std::move (p));
    }
    lilv_nodes_free (props);
    return result;
}

std::vector<std::pair<std::string, std::string>> World::presets() const
{
    std::vector<std::pair<std::string, std::string>> result;
    Node presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    LilvNodes* related = lilv_plugin_get_related (found, presetClass);
    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // The preset's own data may sit in a separate file that load_all only learned of, so it is
        // loaded before the label is looked up.
        lilv_world_load_resource (world, preset);
        result.emplace_back (text (world, preset, rdfsLabel), lilv_node_as_uri (preset));
    }
    lilv_nodes_free (related);
    return result;
}

// Offers the features, instantiates the plug-in, connects its ports and activates it. A failed
// instantiation does not throw: it leaves instance null and the buffers unsized, so that has to be
// checked before run is called.
Instance::Instance (World& w, double sampleRate, int block, bool offerBoundedBlockLength)
    : owner (w), maxBlock (block), blockLength (block), sequenceSize (65536), rate ((float) sampleRate)
{
    auto& urids = owner.urids();
    const auto atomInt = urids.map (LV2_ATOM__Int);
    const auto atomFloat = urids.map (LV2_ATOM__Float);
    // The entries point at members of this object, which therefore must not move while the plug-in
    // may read them. Minimum and maximum share one value, and the all-zero entry ends the array.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    featureData.push_back ({ LV2_URID__map, urids.mapFeature() });
    featureData.push_back ({ LV2_URID__unmap, urids.unmapFeature() });
    featureData.push_back ({ LV2_OPTIONS__options, options.data() });
    if (offerBoundedBlockLength)
        featureData.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
    // Addresses are taken after the last push_back, since growth of featureData would leave
    // earlier ones dangling. The null-terminated list is kept because restorePreset passes it on
    // again.
    for (auto& f : featureData)
        features.push_back (&f);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (owner.plugin(), sampleRate, features.data());
    if (instance == nullptr)
        return;

    mainInPorts = { owner.portIndex ("audio_in_1"), owner.portIndex ("audio_in_2") };
    sideInPorts = { owner.portIndex ("audio_in_3"), owner.portIndex ("audio_in_4") };
    outPorts = { owner.portIndex ("audio_out_1"), owner.portIndex ("audio_out_2") };
    controlIn = owner.portIndex ("in");
    controlOut = owner.portIndex ("out");

    // There is a buffer for each port, audio or not, so that a port index can be used directly as
    // the index into audio.
    audio.assign (lilv_plugin_get_num_ports (owner.plugin()), std::vector<float> ((size_t) maxBlock, 0.0f));
    // Sequences are stored in 8-byte units, which gives atoms their required alignment: 65536
    // bytes make 8192 elements.
    inSequence.assign ((size_t) sequenceSize / 8, 0);
    outSequence.assign ((size_t) sequenceSize / 8, 0);
    for (auto p : mainInPorts) lilv_instance_connect_port (instance, p, audio[p].data());
    for (auto p : sideInPorts) lilv_instance_connect_port (instance, p, audio[p].data());
    for (auto p : outPorts) lilv_instance_connect_port (instance, p, audio[p].data());
    lilv_instance_connect_port (instance, controlIn, inSequence.data());
    lilv_instance_connect_port (instance, controlOut, outSequence.data());
    // These three ports are tied to single member variables, which the plug-in accesses directly
    // on each run.
    lilv_instance_connect_port (instance, owner.portIndex ("latency"), &latency);
    lilv_instance_connect_port (instance, owner.portIndex ("freeWheeling"), &freeWheeling);
    lilv_instance_connect_port (instance, owner.portIndex ("enabled"), &enabled);
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        // Deactivation has to come before the instance is freed, mirroring the activation at the
        // end of the constructor.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Writes the incoming MIDI as an atom sequence and resets the output buffer. It has to be repeated
// before every block, because the plug-in's answer overwrites the output header with its own type
// and size. With no messages the input is still a valid, empty sequence.
void Instance::prepareSequences (const std::vector<std::vector<uint8_t>>& midi)
{
    auto& urids = owner.urids();
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, urids.mapFeature());
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inSequence.data()), inSequence.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head (&forge, &frame, 0);
    const auto midiEvent = urids.map (LV2_MIDI__MidiEvent);
    for (const auto& message : midi)
    {
        // Every message is stamped with frame 0, the start of the block. A 3-byte note takes 24
        // bytes: 8 for the time, 8 for the atom header and 3 padded to 8, while the size in its
        // header stays 3.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, (uint32_t) message.size(), midiEvent);
        lv2_atom_forge_write (&forge, message.data(), (uint32_t) message.size());
    }
    lv2_atom_forge_pop (&forge, &frame);

    // The output: an empty chunk whose size is the capacity the plug-in may fill.
    auto* out = reinterpret_cast<LV2_Atom*> (outSequence.data());
    out->type = urids.map (LV2_ATOM__Chunk);
    // The size of an atom leaves out its own 8-byte header, so a buffer of 65536 bytes offers
    // 65528.
    out->size = (uint32_t) (outSequence.size() * 8 - sizeof (LV2_Atom));
}

// Rebuilds lastReported from the patch:Set messages of the latest block, so values from earlier
// blocks do not linger.
void Instance::collectOutput()
{
    auto& urids = owner.urids();
    lastReported.clear();
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (outSequence.data());
    // If the type is still the chunk set by prepareSequences, the plug-in wrote no sequence and
    // there is nothing to decode.
    if (seq->atom.type != urids.map (LV2_ATOM__Sequence))
        return;
    const auto patchSet = urids.map (LV2_PATCH__Set);
    const auto property = urids.map (LV2_PATCH__property);
    const auto value = urids.map (LV2_PATCH__value);
    const auto atomUrid = urids.map (LV2_ATOM__URID);
    const auto atomFloat = urids.map (LV2_ATOM__Float);
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
    {
        if (ev->body.type != urids.map (LV2_ATOM__Object))
            continue;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
        if (obj->body.otype != patchSet)
            continue;
        const LV2_Atom* p = nullptr;
        const LV2_Atom* v = nullptr;
        // Keys that the object lacks leave their pointers null, and the closing 0 ends the
        // argument list. Only messages with a URID property and a float value are recorded.
        lv2_atom_object_get (obj, property, &p, value, &v, 0);
        if (p != nullptr && v != nullptr && p->type == atomUrid && v->type == atomFloat)
            lastReported.push_back ({ urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (p)->body),
                                      reinterpret_cast<const LV2_Atom_Float*> (v)->body });
    }
}

// The first main channel sets the block length; the other three input channels are expected to
// match it. With inPlace, each output shares the buffer of the main input with the same number, as
// some hosts do.
void Instance::run (const std::vector<std::vector<float>>& mainIn, const std::vector<std::vector<float>>& sideIn,
                    std::vector<std::vector<float>>& out, bool inPlace, const std::vector<std::vector<uint8_t>>& midi)
{
    const auto frames = mainIn.at (0).size();
    if (frames == 0 || frames > (size_t) maxBlock)
        throw std::runtime_error ("block length outside 1 to the maximum");

    for (size_t c = 0; c < 2; ++c)
    {
        std::copy (mainIn.at (c).begin(), mainIn.at (c).end(), audio[mainInPorts[c]].begin());
        std::copy (sideIn.at (c).begin(), sideIn.at (c).end(), audio[sideInPorts[c]].begin());
        // Connected anew on each call, since the previous block may have used the other
        // arrangement.
        lilv_instance_connect_port (instance, outPorts[c], inPlace ? audio[mainInPorts[c]].data() : audio[outPorts[c]].data());
    }
    // Outputs start as a value no input holds, so a block that leaves them unwritten shows.
    if (! inPlace)
        for (auto p : outPorts)
            std::fill (audio[p].begin(), audio[p].end(), 1.0e30f);
    prepareSequences (midi);
    lilv_instance_run (instance, (uint32_t) frames);
    collectOutput();

    out.assign (2, {});
    for (size_t c = 0; c < 2; ++c)
    {
        // After an in-place block the result lies where the main input was. Only the frames of
        // this block are copied, not the rest of the maximum-sized buffer.
        const auto& source = inPlace ? audio[mainInPorts[c]] : audio[outPorts[c]];
        out[c].assign (source.begin(), source.begin() + (std::ptrdiff_t) frames);
    }
}

// Lets the plug-in advance by a block when the audio does not matter; the output is dropped, but
// lastReported is still refreshed.
void Instance::runSilence (int frames)
{
    std::vector<std::vector<float>> silent (2, std::vector<float> ((size_t) frames, 0.0f)), out;
    run (silent, silent, out);
}

bool Instance::restorePreset (const std::string& presetUri)
{
    Node uri (lilv_new_uri (owner.raw(), presetUri.c_str()));
    LilvState* state = lilv_state_new_from_world (owner.raw(), owner.urids().mapFeature(), uri);
    if (state == nullptr)
        return false;
    // No callback for setting port values is passed, so port values stored in the preset are not
    // applied; what is restored is the state the plug-in handles itself.
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
    lilv_state_free (state);
    return true;
}
} // namespace lv2test
