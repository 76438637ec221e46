// Resident memory per further instance of the built VST3 as a host loads it: each instance made
// through the framework's VST3 hosting, given its stereo buses, prepared and fed a few blocks with
// no editor open. The baseline is an empty plug-in built as a VST3 with the same buses
// (bench/empty), loaded the same way in the same run; "ratio" is the analyser's figure over the
// empty one's. Beside the bare objects of MemoryBench.cpp this counts what a host pays too: the
// plug-in's wrapper, its edit controller and the host's own view of both.
#include "bench/BenchResident.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{
    // The one plug-in type in the bundle at `path`, or null.
    std::unique_ptr<juce::PluginDescription> describe (juce::VST3PluginFormat& format, const char* path)
    {
        std::error_code ec;
        const auto bundle = std::filesystem::canonical (path, ec).string();
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        if (types.size() != 1)
            return {};
        return std::make_unique<juce::PluginDescription> (*types[0]);
    }

    // Makes one instance as a host does before it plays: loaded, stereo on every bus, prepared,
    // a few blocks processed. Null when the plug-in does not load or refuses the layout.
    std::unique_ptr<juce::AudioPluginInstance> loadAndRun (juce::VST3PluginFormat& format,
                                                           const juce::PluginDescription& type)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        juce::String error;
        auto p = format.createInstanceFromDescription (type, rate, block, error);
        if (p == nullptr)
            return {};

        auto layout = p->getBusesLayout();
        for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (auto& set : *buses)
                set = juce::AudioChannelSet::stereo();
        if (! p->setBusesLayout (layout))
            return {};

        p->prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), block);
        juce::MidiBuffer midi;
        for (int i = 0; i < 16; ++i)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }
        return p;
    }

    // Bytes each of `count` further hosted instances of `type` adds; negative when one failed.
    double hostedPerFurtherInstance (juce::VST3PluginFormat& format, const juce::PluginDescription& type, int count)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        bool failed = false;
        const auto perInstance = benchresident::perFurtherInstance (
            count,
            [&]
            {
                if (auto p = loadAndRun (format, type))
                    instances.push_back (std::move (p));
                else
                    failed = true;
            },
            [&]
            {
                for (auto& p : instances)
                    p->releaseResources();
                instances.clear();
            });
        return failed ? -1.0 : perInstance;
    }

    void BM_HostedResidentPerFurtherInstance (benchmark::State& state)
    {
        juce::VST3PluginFormat format;
        const auto analyserType = describe (format, SPCZ_VST3_PATH);
        const auto emptyType = describe (format, SPCZ_EMPTY_VST3_PATH);
        if (analyserType == nullptr || emptyType == nullptr)
        {
            state.SkipWithError ("a built VST3 bundle did not describe one plug-in");
            return;
        }

        const int count = (int) state.range (0);
        benchresident::reportAgainstEmpty (
            state,
            [&]
            {
                return benchresident::PerInstance { hostedPerFurtherInstance (format, *emptyType, count),
                                                    hostedPerFurtherInstance (format, *analyserType, count) };
            },
            "an instance did not load or refused stereo buses");
    }
    BENCHMARK (BM_HostedResidentPerFurtherInstance)->ArgName ("instances")->Arg (64)->Iterations (3)
        ->Unit (benchmark::kMillisecond);
}
