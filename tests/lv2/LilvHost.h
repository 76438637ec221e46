// A small LV2 host on lilv for the tests: loads the built bundle through its own LV2 path, offers
// the features a plain host offers (URID map and unmap, bounded block length, options with the
// block lengths, sequence size and sample rate), connects buffers and runs blocks.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2test
{
extern const char* const pluginUri;

// URIDs shared by the world and every instance.
class UridMap
{
public:
    UridMap();
    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID id) const;
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};

// One parameter as the description gives it (patch:writable).
struct Parameter
{
    std::string uri, label;
    std::optional<double> minimum, maximum, defaultValue;
    std::vector<std::pair<std::string, double>> scalePoints;   // label, value, in the description's order
};

// One message the plug-in wrote on its output sequence.
struct PatchSet
{
    std::string property;
    float value = 0;
};

class World
{
public:
    // lv2Path: the folder that holds the .lv2 bundle (the only place searched).
    explicit World (const std::string& lv2Path);
    ~World();

    const LilvPlugin* plugin() const { return found; }
    LilvWorld* raw() const { return world; }
    UridMap& urids() { return uridMap; }

    uint32_t portIndex (const std::string& symbol) const;
    bool portHas (const std::string& symbol, const char* propertyUri) const;
    bool portSupports (const std::string& symbol, const char* eventUri) const;

    std::vector<Parameter> parameters() const;
    std::vector<std::pair<std::string, std::string>> presets() const;   // label, uri

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* found = nullptr;
    UridMap uridMap;
};

class Instance
{
public:
    Instance (World& world, double sampleRate, int maxBlock, bool offerBoundedBlockLength = true);
    ~Instance();

    bool valid() const { return instance != nullptr; }

    // Runs one block. Inputs are copied in; with inPlace the outputs share the main inputs'
    // buffers, as hosts that process in place do. midi: raw MIDI messages at frame 0.
    void run (const std::vector<std::vector<float>>& mainIn, const std::vector<std::vector<float>>& sideIn,
              std::vector<std::vector<float>>& out, bool inPlace = false,
              const std::vector<std::vector<uint8_t>>& midi = {});
    // Runs one silent block of the given length.
    void runSilence (int frames);

    // The patch:Set messages the last block wrote.
    const std::vector<PatchSet>& reported() const { return lastReported; }

    // Restores a preset from the world (lilv state) on this instance.
    bool restorePreset (const std::string& presetUri);

private:
    void prepareSequences (const std::vector<std::vector<uint8_t>>& midi);
    void collectOutput();

    World& owner;
    LilvInstance* instance = nullptr;
    int maxBlock;
    int32_t blockLength, sequenceSize;
    float rate;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;
    std::vector<LV2_Options_Option> options;
    std::vector<uint64_t> inSequence, outSequence;   // 8-byte aligned atom buffers
    std::vector<std::vector<float>> audio;            // one per audio port, maxBlock long
    float latency = 0, freeWheeling = 0, enabled = 1;
    std::vector<uint32_t> mainInPorts, sideInPorts, outPorts;
    uint32_t controlIn = 0, controlOut = 0;
    std::vector<PatchSet> lastReported;
};
} // namespace lv2test
