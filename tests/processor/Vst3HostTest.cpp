// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a DAW would, and checks its
// description, parameters, buses and pass-through.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace
{
    // Scans the bundle once for the whole suite and shares the resulting description. Each test
    // then creates its own instance, so parameter changes and prepared state do not leak between
    // tests.
    struct Vst3Plugin : ::testing::Test
    {
        static void SetUpTestSuite()
        {
            // The path is a macro that must be defined at compile time, so the tests load the
            // bundle at that fixed location.
            const juce::File bundle (SPCZ_VST3_PATH);
            ASSERT_TRUE (bundle.exists()) << bundle.getFullPathName();

            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundle.getFullPathName());
            ASSERT_EQ (found.size(), 1);
            // Makes a copy, because the OwnedArray deletes its descriptions when this function
            // returns.
            description = std::make_unique<juce::PluginDescription> (*found[0]);
        }

        static void TearDownTestSuite() { description.reset(); }

        std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
        {
            juce::VST3PluginFormat format;
            juce::String error;
            auto instance = format.createInstanceFromDescription (*description, rate, block, error);
            // GoogleTest's fatal assertions need a void function, so this one only records the
            // failure and can return null. Callers have to check the pointer before using it.
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        static std::unique_ptr<juce::PluginDescription> description;
    };

    std::unique_ptr<juce::PluginDescription> Vst3Plugin::description;

    // Runs blocks of random audio through an instance and checks the main output against the
    // main input, sample for sample.
    void expectPassThrough (juce::AudioPluginInstance& plugin, int blockSize, int blocks, juce::int64 seed)
    {
        // JUCE processes in place, with inputs and outputs sharing one buffer, so it needs the
        // larger of the two counts. With 4 inputs and 2 outputs that is 4 channels, of which only
        // the first 2 are compared.
        const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        const int outputs = plugin.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            spcztest::fillRandom (buffer, seed + b);
            // Has to be copied before processBlock, which overwrites the buffer with the output.
            const juce::AudioBuffer<float> input (buffer);
            plugin.processBlock (buffer, midi);
            ASSERT_TRUE (spcztest::bitEqual (buffer, input, outputs)) << "block size " << blockSize << ", block " << b;
        }
    }
}

TEST_F (Vst3Plugin, Description)
{
    EXPECT_EQ (description->name, juce::String ("Veyrant Spectrum Analyzer"));
    EXPECT_EQ (description->manufacturerName, juce::String ("Talm Samples"));
    EXPECT_EQ (description->version, juce::String (SPCZ_PROJECT_VERSION));
    EXPECT_EQ (description->pluginFormatName, juce::String ("VST3"));
    EXPECT_FALSE (description->isInstrument);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), juce::String ("Veyrant Spectrum Analyzer"));
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_F (Vst3Plugin, EightParametersInOrderWithDefaultsAndTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Defaults are normalised to the range 0 to 1. Tilt's 4.5 of 6 becomes 0.75. Speed is skewed:
    // (1.4 - 0.1) / 4.9 is about 0.265, which is then raised to the power speedSkew.
    const struct { const char* name; float defaultValue; const char* text; } rows[] = {
        { "Tilt", 4.5f / 6.0f, "4.5 DB/OCT" },
        { "Speed", std::pow ((1.4f - 0.1f) / 4.9f, SPCZParams::speedSkew), "1.4 S" },
        { "Range", 0.5f, "90 DB" },
        { "Resolution", 0.5f, "4096" },
        { "Source", 0.0f, "STEREO" },
        { "Peak Hold", 1.0f, "On" },
        { "Ref", 0.0f, "Off" },
        { "Bypass", 0.0f, "Off" },
    };

    const auto& params = plugin->getParameters();
    // Fatal on failure, because the loop indexes the first eight. The wrapper may add more, so the
    // count is a minimum.
    ASSERT_GE (params.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), juce::String (rows[i].name)) << i;
        EXPECT_NEAR (p->getDefaultValue(), rows[i].defaultValue, 1e-4f) << rows[i].name;
        EXPECT_NEAR (p->getValue(), rows[i].defaultValue, 1e-4f) << rows[i].name;
        EXPECT_EQ (p->getText (p->getValue(), 100), juce::String (rows[i].text)) << rows[i].name;
    }

    // Texts of other values come from the plug-in's own formatters too.
    EXPECT_EQ (params[0]->getText (0.0f, 100), juce::String ("0.0 DB/OCT"));
    // Shows the skew at work: halfway along a linear scale from 0.1 to 5.0 would read about 2.6,
    // not 1.0.
    EXPECT_EQ (params[1]->getText (0.5f, 100), juce::String ("1.0 S"));
    EXPECT_EQ (params[2]->getText (1.0f, 100), juce::String ("120 DB"));
    EXPECT_EQ (params[4]->getText (1.0f, 100), juce::String ("R"));

    // Further parameters can only be the wrapper's own (program change, MIDI controllers).
    for (int i = 8; i < params.size(); ++i)
    {
        const auto name = params[i]->getName (100);
        EXPECT_TRUE (name == "Program" || name.startsWith ("MIDI") || ! params[i]->isAutomatable()) << name;
    }
}

TEST_F (Vst3Plugin, BusLayout)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Fatal on failure, as the lines below dereference these buses by index. Input bus 1 is the
    // sidechain, which brings the inputs to 2 + 2 channels.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (true, 1)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 4);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    // Mono main with mono output is accepted; mono in with stereo out is not.
    auto layout = plugin->getBusesLayout();
    // Edits a copy of the layout, and the check only asks whether it would be accepted, so the
    // instance keeps its stereo buses. The second input stays stereo in both questions.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout));
}

TEST_F (Vst3Plugin, PassThroughOverPrepareProcessReleaseCycles)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    juce::int64 seed = 100;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 1, 17, 64, 512, 1000, 4096 })
        {
            plugin->prepareToPlay (rate, block);
            // One-sample blocks get 64 rounds instead of 6, as six would carry only six samples
            // per channel. The same instance goes through all 18 combinations of rate and size, so
            // state left from one cycle would show up in the next.
            expectPassThrough (*plugin, block, block == 1 ? 64 : 6, seed);
            seed += 10;
            plugin->releaseResources();
        }

    // Bypassed through the plug-in's bypass parameter: still untouched.
    plugin->prepareToPlay (48000.0, 256);
    // Index 7 is Bypass in the parameter order checked above, so reordering the parameters would
    // make this switch something else.
    plugin->getParameters()[7]->setValueNotifyingHost (1.0f);
    expectPassThrough (*plugin, 256, 4, 7);
    plugin->releaseResources();
}
