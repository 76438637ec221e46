// Resident memory per further plug-in instance, as a session with the analyser on many tracks
// pays it: each instance built, prepared and fed a few blocks with no editor open. The baseline
// is an empty plug-in with the same buses (a juce::AudioProcessor that does nothing), measured
// the same way in the same run; "ratio" is the analyser's figure over the empty one's.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    // A plug-in with the analyser's buses and nothing else.
    class EmptyProcessor : public juce::AudioProcessor
    {
    public:
        EmptyProcessor()
            : juce::AudioProcessor (BusesProperties()
                                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
        {
        }

        const juce::String getName() const override { return "Empty"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    // The process's resident set in bytes (Linux: the second field of /proc/self/statm).
    double residentBytes()
    {
        long pages = 0, resident = 0;
        if (auto* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (f);
        }
        return (double) resident * (double) ::sysconf (_SC_PAGESIZE);
    }

    // Bytes that each of `count` further instances adds to the resident set, after a first one
    // has paid what is paid once per process (statics, FFT plans, the framework's singletons).
    template <typename Processor>
    double residentPerFurtherInstance (int count)
    {
        constexpr int block = 512;
        juce::AudioBuffer<float> buffer (4, block);
        buffer.clear();
        juce::MidiBuffer midi;

        std::vector<std::unique_ptr<Processor>> instances;
        auto addOne = [&]
        {
            auto p = std::make_unique<Processor>();
            p->prepareToPlay (48000.0, block);
            for (int i = 0; i < 16; ++i)
                p->processBlock (buffer, midi);
            instances.push_back (std::move (p));
        };

        addOne();
        ::malloc_trim (0);
        const double before = residentBytes();
        for (int i = 0; i < count; ++i)
            addOne();
        const double after = residentBytes();

        instances.clear();
        ::malloc_trim (0);  // what this round freed is not counted as resident in the next
        return (after - before) / count;
    }

    void BM_ResidentPerFurtherInstance (benchmark::State& state)
    {
        const int count = (int) state.range (0);
        double empty = 0.0, analyser = 0.0;
        int rounds = 0;
        for (auto _ : state)
        {
            empty += residentPerFurtherInstance<EmptyProcessor> (count);
            analyser += residentPerFurtherInstance<SPCZProcessor> (count);
            ++rounds;
        }
        empty /= rounds;
        analyser /= rounds;
        state.counters["empty_kB"] = empty / 1024.0;
        state.counters["analyser_kB"] = analyser / 1024.0;
        state.counters["ratio"] = empty > 0.0 ? analyser / empty : 0.0;
    }
    BENCHMARK (BM_ResidentPerFurtherInstance)->ArgName ("instances")->Arg (64)->Iterations (3)
        ->Unit (benchmark::kMillisecond);
}
