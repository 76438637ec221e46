// Resident memory per further plug-in instance, as a session with the analyser on many tracks
// pays it: each instance built, prepared and fed a few blocks with no editor open. The baseline
// is an empty plug-in with the same buses (bench/empty: a juce::AudioProcessor that does
// nothing), measured the same way in the same run; "ratio" is the analyser's figure over the
// empty one's.
#include "bench/BenchResident.h"
#include "bench/empty/EmptyProcessor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    // Bytes that each of `count` further instances adds to the resident set.
    template <typename Processor>
    double residentPerFurtherInstance (int count)
    {
        constexpr int block = 512;
        juce::AudioBuffer<float> buffer (4, block);
        buffer.clear();
        juce::MidiBuffer midi;

        std::vector<std::unique_ptr<Processor>> instances;
        return benchresident::perFurtherInstance (
            count,
            [&]
            {
                auto p = std::make_unique<Processor>();
                p->prepareToPlay (48000.0, block);
                for (int i = 0; i < 16; ++i)
                    p->processBlock (buffer, midi);
                instances.push_back (std::move (p));
            },
            [&] { instances.clear(); });
    }

    void BM_ResidentPerFurtherInstance (benchmark::State& state)
    {
        const int count = (int) state.range (0);
        benchresident::reportAgainstEmpty (state, [&]
        {
            return benchresident::PerInstance { residentPerFurtherInstance<EmptyProcessor> (count),
                                                residentPerFurtherInstance<SPCZProcessor> (count) };
        });
    }
    BENCHMARK (BM_ResidentPerFurtherInstance)->ArgName ("instances")->Arg (64)->Iterations (3)
        ->Unit (benchmark::kMillisecond);
}
