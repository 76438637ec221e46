// The host program's generated signals against the plug-in they feed: one second of the
// built-in main and reference mixes (and of a steady tone) rendered block by block, as a ratio
// to the plug-in's own work on that second (processBlock on 512-frame blocks with the sidechain,
// and the analysis at the editor's 20 ticks a second), both timed in the same loop. Below 1 the
// plug-in dominates a --fast run.
#include "processor/PluginProcessor.h"
#include "tools/host/Signals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

void BM_HostSignalVsPlugin (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const bool tone = state.range (0) == 1;

    std::unique_ptr<host::Signal> main, side;
    if (tone)
    {
        main = std::make_unique<host::ToneSignal> (rate, 1000.0, -6.0);
        side = std::make_unique<host::ToneSignal> (rate, 440.0, -12.0);
    }
    else
    {
        main = std::make_unique<host::MixSignal> (rate, host::MixSignal::Kind::main);
        side = std::make_unique<host::MixSignal> (rate, host::MixSignal::Kind::reference);
    }

    SPCZProcessor processor;
    processor.prepareToPlay (rate, block);
    processor.startAnalysis();
    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;

    double signalSeconds = 0.0, pluginSeconds = 0.0;
    for (auto _ : state)
    {
        // One second of audio: 94 blocks of 512 frames, an analysis tick every 2400 frames.
        int sinceTick = 0;
        for (int done = 0; done < (int) rate; done += block)
        {
            const auto t0 = Clock::now();
            main->render (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
            side->render (buffer.getWritePointer (2), buffer.getWritePointer (3), block);
            const auto t1 = Clock::now();
            processor.processBlock (buffer, midi);
            sinceTick += block;
            if (sinceTick >= 2400)
            {
                sinceTick -= 2400;
                processor.analyseNow();
            }
            const auto t2 = Clock::now();
            signalSeconds += std::chrono::duration<double> (t1 - t0).count();
            pluginSeconds += std::chrono::duration<double> (t2 - t1).count();
        }
        benchmark::DoNotOptimize (buffer.getSample (0, 7));
    }
    processor.stopAnalysis();

    const double n = (double) state.iterations();
    state.counters["signal_ms"] = signalSeconds / n * 1.0e3;
    state.counters["plugin_ms"] = pluginSeconds / n * 1.0e3;
    state.counters["signal_vs_plugin"] = signalSeconds / pluginSeconds;
    state.SetLabel (tone ? "tones" : "built-in mixes");
}
} // namespace

BENCHMARK (BM_HostSignalVsPlugin)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (1.0);
