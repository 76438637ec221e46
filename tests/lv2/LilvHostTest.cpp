// The built LV2 bundle in a host of our own on lilv: what the description tells a host, and what
// the plug-in does with the buffers and messages a host hands it.
#include "LilvHost.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <set>

namespace
{
using namespace lv2test;

// Checks the built bundle from the host side: some tests only read its description through lilv,
// others create an Instance, run blocks and look at the values or samples that come back. One
// World per test suite loads the bundle, and the tests share it through a static pointer. An
// Instance keeps a reference to that World, so each one is a local of its test and is gone before
// the suite's teardown resets the pointer. Presets and parameters are looked up by label in the
// description, then used by URI on the running plug-in.
const char* const isSideChain = "http://lv2plug.in/ns/lv2core#isSideChain";

struct LilvHost : ::testing::Test
{
    // The derived fixtures inherit this, and googletest calls it once for each suite, so the
    // plain, preset and pass-through suites each load a fresh World into the same pointer.
    static void SetUpTestSuite() { world = std::make_unique<World> (SPCZ_LV2_PATH); }
    static void TearDownTestSuite() { world.reset(); }

    // A fatal failure here makes googletest skip the test body, which is why the bodies use
    // plugin() without checking it for null.
    void SetUp() override { ASSERT_NE (world->plugin(), nullptr) << "no " << pluginUri << " under " << SPCZ_LV2_PATH; }

    // The result points into the caller's vector, so that vector must outlive it. The first match
    // wins when a label occurs twice, and an unknown label gives null.
    static const Parameter* parameter (const std::vector<Parameter>& all, const std::string& label)
    {
        for (const auto& p : all)
            if (p.label == label)
                return &p;
        return nullptr;
    }

    static std::unique_ptr<World> world;
};
std::unique_ptr<World> LilvHost::world;

TEST_F (LilvHost, FindsThePluginByItsUri)
{
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_get_uri (world->plugin())), pluginUri);
    EXPECT_TRUE (lilv_plugin_verify (world->plugin()));
}

TEST_F (LilvHost, SeesMainSidechainOutputAndMidiPorts)
{
    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4" })
    {
        const auto index = world->portIndex (symbol);
        const auto* port = lilv_plugin_get_port_by_index (world->plugin(), index);
        // lilv hands over ownership of new nodes, so both are freed below. The checks in between
        // are EXPECT, not ASSERT, because an early return would leak them.
        LilvNode* audioClass = lilv_new_uri (world->raw(), LV2_CORE__AudioPort);
        LilvNode* inputClass = lilv_new_uri (world->raw(), LV2_CORE__InputPort);
        EXPECT_TRUE (lilv_port_is_a (world->plugin(), port, audioClass)) << symbol;
        EXPECT_TRUE (lilv_port_is_a (world->plugin(), port, inputClass)) << symbol;
        lilv_node_free (audioClass);
        lilv_node_free (inputClass);
    }
    // The negative checks matter as much as the positive ones: a description that marked every
    // audio port as sidechain would otherwise pass.
    EXPECT_FALSE (world->portHas ("audio_in_1", isSideChain));
    EXPECT_FALSE (world->portHas ("audio_in_2", isSideChain));
    EXPECT_TRUE (world->portHas ("audio_in_3", isSideChain));
    EXPECT_TRUE (world->portHas ("audio_in_4", isSideChain));
    EXPECT_FALSE (world->portHas ("audio_out_1", isSideChain));
    EXPECT_FALSE (world->portHas ("audio_out_2", isSideChain));
    EXPECT_TRUE (world->portSupports ("in", LV2_MIDI__MidiEvent));
}

TEST_F (LilvHost, ChoiceScalePointsAreThePlainStepsOfTheirRange)
{
    const auto all = world->parameters();
    ASSERT_FALSE (all.empty());
    int discrete = 0;
    for (const auto& p : all)
    {
        if (p.scalePoints.empty())
            continue;
        ++discrete;
        // The three optionals are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE (p.minimum && p.maximum && p.defaultValue) << p.label;
        std::vector<double> values;
        // A set drops duplicates, so the size comparison further down fails as soon as two points
        // share a label.
        std::set<std::string> labels;
        for (const auto& [label, value] : p.scalePoints)
        {
            values.push_back (value);
            labels.insert (label);
        }
        // The points arrive in the description's order, which need not be ascending. Once sorted,
        // point i must equal the minimum plus i: a range of 0 to 3 needs four values, 0, 1, 2 and
        // 3.
        std::sort (values.begin(), values.end());
        // One point per whole step from the minimum to the maximum, each with its own label.
        ASSERT_EQ (values.size(), (size_t) std::lround (*p.maximum - *p.minimum) + 1) << p.label;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], *p.minimum + (double) i) << p.label << " point " << i;
        EXPECT_EQ (labels.size(), values.size()) << p.label;
        EXPECT_TRUE (std::find (values.begin(), values.end(), *p.defaultValue) != values.end())
            << p.label << " default " << *p.defaultValue << " is no scale point";
    }
    // Without a lower bound the loop could skip every parameter and the test would pass having
    // checked nothing.
    EXPECT_GE (discrete, 3);
}

TEST_F (LilvHost, RefusesAHostWithoutBoundedBlockLength)
{
    // The two instances differ only in the last argument, so the second one shows that the refusal
    // comes from the withheld feature and not from the sample rate or block length.
    const Instance unbounded (*world, 48000.0, 512, false);
    EXPECT_FALSE (unbounded.valid());
    const Instance bounded (*world, 48000.0, 512, true);
    EXPECT_TRUE (bounded.valid());
}

TEST_F (LilvHost, ReportsEveryParameterValueOnItsFirstBlock)
{
    Instance plugin (*world, 48000.0, 256);
    ASSERT_TRUE (plugin.valid());
    // reported() covers the last block only, so exactly one block runs before the values are read.
    plugin.runSilence (256);
    const auto all = world->parameters();
    ASSERT_FALSE (all.empty());
    for (const auto& p : all)
    {
        const auto& reported = plugin.reported();
        const auto it = std::find_if (reported.begin(), reported.end(), [&] (const PatchSet& s) { return s.property == p.uri; });
        ASSERT_NE (it, reported.end()) << p.label << " was not reported";
        ASSERT_TRUE (p.defaultValue.has_value()) << p.label;
        // The message carries a float and the description a double, so a default such as 0.1
        // differs slightly after the conversion and needs a tolerance.
        EXPECT_NEAR (it->value, *p.defaultValue, 1.0e-5) << p.label;
    }
}

struct PresetChoice
{
    const char* preset;
    const char* parameter;
    const char* point;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failure would show the parameter as raw bytes.
void PrintTo (const PresetChoice& c, std::ostream* os) { *os << c.preset << " -> " << c.parameter << " " << c.point; }

class LilvHostPresets : public LilvHost, public ::testing::WithParamInterface<PresetChoice>
{
};

// The value the plug-in reports after a preset is the scale point whose label the preset names.
TEST_P (LilvHostPresets, ReportTheChoiceThatTheScalePointNames)
{
    const auto& c = GetParam();
    const auto presets = world->presets();
    const auto preset = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.first == c.preset; });
    ASSERT_NE (preset, presets.end()) << c.preset;
    const auto all = world->parameters();
    const auto* p = parameter (all, c.parameter);
    ASSERT_NE (p, nullptr) << c.parameter;
    const auto point = std::find_if (p->scalePoints.begin(), p->scalePoints.end(), [&] (const auto& s) { return s.first == c.point; });
    ASSERT_NE (point, p->scalePoints.end()) << c.point;

    Instance plugin (*world, 48000.0, 256);
    ASSERT_TRUE (plugin.valid());
    // The first block reports the starting values. Running it before the restore keeps those
    // messages apart from what the second block writes after the preset.
    plugin.runSilence (256);
    ASSERT_TRUE (plugin.restorePreset (preset->second));
    plugin.runSilence (256);
    const auto& reported = plugin.reported();
    const auto it = std::find_if (reported.begin(), reported.end(), [&] (const PatchSet& s) { return s.property == p->uri; });
    ASSERT_NE (it, reported.end()) << c.parameter << " was not reported after " << c.preset;
    // Exact comparison works because the scale point is narrowed to float, the type the message
    // carries.
    EXPECT_EQ (it->value, (float) point->second) << c.parameter << " after " << c.preset;
}

INSTANTIATE_TEST_SUITE_P (Choices, LilvHostPresets,
                          ::testing::Values (PresetChoice { "Detail / Deep 120", "Range", "120 DB" },
                                             PresetChoice { "Detail / Close 60", "Range", "60 DB" },
                                             PresetChoice { "Detail / Resonance", "Resolution", "8192" },
                                             PresetChoice { "Stereo / Mid", "Source", "MID" },
                                             PresetChoice { "Stereo / Side", "Source", "SIDE" }),
                          [] (const auto& info)
                          {
                              // googletest accepts only letters, digits and underscores in these
                              // names, and they must be unique within the suite. "Detail / Deep
                              // 120" becomes "DetailDeep120".
                              std::string name;
                              for (const char* c = info.param.preset; *c != 0; ++c)
                                  if (std::isalnum ((unsigned char) *c))
                                      name += *c;
                              return name;
                          });

struct Blocks
{
    int maxBlock;
    bool inPlace;
};

void PrintTo (const Blocks& b, std::ostream* os) { *os << "blocks up to " << b.maxBlock << (b.inPlace ? ", in place" : ""); }

class LilvHostPassThrough : public LilvHost, public ::testing::WithParamInterface<Blocks>
{
};

// The generator is taken by reference and moves on with each call, so every channel and block gets
// different samples.
std::vector<float> noise (std::mt19937& random, size_t frames)
{
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    std::vector<float> v (frames);
    for (auto& s : v)
        s = level (random);
    // Values that a careless copy or a gain stage would not keep bit for bit.
    if (frames > 4)
    {
        // Negative zero loses its sign in some arithmetic, the two subnormal values vanish where
        // denormals are flushed to zero, and 7.5 would not survive a clip to full scale. Blocks of
        // four frames or fewer stay pure noise.
        v[0] = -0.0f;
        v[1] = std::numeric_limits<float>::denorm_min();
        v[2] = 7.5f;
        v[3] = -std::numeric_limits<float>::min() / 4.0f;
    }
    return v;
}

// The main input comes out bit for bit, whatever the sidechain carries and whatever MIDI arrives,
// at every block length up to the maximum.
TEST_P (LilvHostPassThrough, MainInputComesOutBitExactWithTheSidechainFed)
{
    const auto [maxBlock, inPlace] = GetParam();
    Instance plugin (*world, 48000.0, maxBlock);
    ASSERT_TRUE (plugin.valid());

    // The seed is fixed for each parameter set, so a failure repeats. It also differs between
    // sets: 512 gives 1024 when copying and 1025 in place.
    std::mt19937 random ((unsigned) maxBlock * 2u + (inPlace ? 1u : 0u));
    // One instance runs all of these in turn, so state left by a long block meets a short one and
    // the reverse. A maximum of 64 gives 64, 1, 17, 63, 32, 64 and 3 frames. The clamp below only
    // acts for a maximum under 17.
    const std::vector<int> lengths { maxBlock, 1, 17, maxBlock - 1, maxBlock / 2, maxBlock, 3 };
    int block = 0;
    for (const auto lengthWanted : lengths)
    {
        const auto frames = (size_t) std::clamp (lengthWanted, 1, maxBlock);
        const std::vector<std::vector<float>> mainIn { noise (random, frames), noise (random, frames) };
        const std::vector<std::vector<float>> sideIn { noise (random, frames), noise (random, frames) };
        std::vector<std::vector<uint8_t>> midi;
        // Odd blocks carry a control change for controller 20 and a note-on, even blocks none. The
        // modulo keeps the controller value within MIDI's seven data bits: blocks 1, 3 and 5 send
        // 9, 27 and 45.
        if (block % 2 == 1)
            midi = { { 0xB0, 20, (uint8_t) (block * 9 % 128) }, { 0x90, 60, 100 } };
        std::vector<std::vector<float>> out;
        plugin.run (mainIn, sideIn, out, inPlace, midi);
        // Comparing bytes is stricter than comparing floats, since -0.0f == 0.0f holds although
        // their bits differ. mainIn remains a valid reference in place too, because run() copies
        // the inputs.
        for (size_t c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (out[c].data(), mainIn[c].data(), frames * sizeof (float)), 0)
                << "channel " << c << ", block " << block << " of " << frames << " frames";
        ++block;
    }
}

// The suffix keeps the two sets with a maximum of 512 apart, as "max512" and "max512InPlace".
INSTANTIATE_TEST_SUITE_P (BlockLengths, LilvHostPassThrough,
                          ::testing::Values (Blocks { 64, false }, Blocks { 512, false }, Blocks { 4096, false },
                                             Blocks { 512, true }, Blocks { 1024, true }),
                          [] (const auto& info) { return "max" + std::to_string (info.param.maxBlock) + (info.param.inPlace ? "InPlace" : ""); });
} // namespace
