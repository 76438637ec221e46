// Processor benchmarks: the audio path against a plain copy, the analysis work per second of
// audio, and the FFT on its FFTW engine against JUCE's own fallback engine.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <vector>

// JUCE's fallback FFT engine, compiled a second time in a namespace of its own and without the
// FFTW engine, so that both engines can be timed in one program.
namespace juce { namespace fallbackdsp { template <typename T> using Complex = std::complex<T>; } }
#pragma push_macro ("JUCE_DSP_USE_STATIC_FFTW")
#undef JUCE_DSP_USE_STATIC_FFTW
#define JUCE_DSP_USE_STATIC_FFTW 0
#define dsp fallbackdsp
#include <juce_dsp/frequency/juce_FFT.h>
#include <juce_dsp/frequency/juce_FFT.cpp>
#undef dsp
#pragma pop_macro ("JUCE_DSP_USE_STATIC_FFTW")

namespace
{
    using Clock = std::chrono::steady_clock;

    void fillNoise (juce::AudioBuffer<float>& b, int seed)
    {
        juce::Random r (seed);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, r.nextFloat() * 2.0f - 1.0f);
    }

    // processBlock on a 512-frame stereo main + stereo sidechain block with one consumer,
    // against copying the same four channels, timed alternately in the same loop: "copy" into
    // four hot 512-sample buffers, "ring copy" into four rings as large as the streams
    // (131072 samples each), advancing like the streams do. The streams are emptied after
    // every block (a few atomic operations) so that every block is really copied into them.
    // The argument picks the copy-and-peak kernel: -1 the one the tap chooses on this machine,
    // else a spcz::copypeak::Kernel (skipped when this machine cannot run it).
    void BM_ProcessBlockVsCopy (benchmark::State& state)
    {
        using spcz::copypeak::Kernel;
        const auto wanted = state.range (0) < 0 ? spcz::copypeak::chosen() : (Kernel) state.range (0);
        if (! spcz::copypeak::available (wanted))
        {
            state.SkipWithError ("this machine cannot run that kernel");
            return;
        }
        const auto previous = spcz::copypeak::use (wanted);
        state.SetLabel (wanted == Kernel::avx ? "avx" : wanted == Kernel::sse2 ? "sse2" : "scalar");

        constexpr int n = 512, batch = 64;
        constexpr int ringSize = spcz::PairStream::defaultCapacity;
        SPCZProcessor p;
        p.prepareToPlay (48000.0, n);
        p.startAnalysis();

        juce::AudioBuffer<float> buffer (4, n);
        fillNoise (buffer, 1);
        juce::MidiBuffer midi;
        std::vector<float> copies[4], rings[4];
        for (auto& c : copies)
            c.resize ((size_t) n);
        for (auto& r : rings)
            r.resize ((size_t) ringSize);
        int ringPos = 0;

        double processNs = 0.0, copyNs = 0.0, ringNs = 0.0;
        std::int64_t blocks = 0;

        for (auto _ : state)
        {
            const auto t0 = Clock::now();
            for (int i = 0; i < batch; ++i)
            {
                p.processBlock (buffer, midi);
                p.engine.mainStream.discardAll();
                p.engine.sideStream.discardAll();
            }
            const auto t1 = Clock::now();
            for (int i = 0; i < batch; ++i)
            {
                for (int ch = 0; ch < 4; ++ch)
                {
                    const float* src = buffer.getReadPointer (ch);
                    std::copy (src, src + n, copies[ch].data());
                }
                benchmark::ClobberMemory();
            }
            const auto t2 = Clock::now();
            for (int i = 0; i < batch; ++i)
            {
                for (int ch = 0; ch < 4; ++ch)
                {
                    const float* src = buffer.getReadPointer (ch);
                    std::copy (src, src + n, rings[ch].data() + ringPos);
                }
                ringPos = (ringPos + n) % ringSize;
                benchmark::ClobberMemory();
            }
            const auto t3 = Clock::now();

            processNs += std::chrono::duration<double, std::nano> (t1 - t0).count();
            copyNs += std::chrono::duration<double, std::nano> (t2 - t1).count();
            ringNs += std::chrono::duration<double, std::nano> (t3 - t2).count();
            blocks += batch;
            state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
        }

        state.counters["process_ns"] = processNs / (double) blocks;
        state.counters["copy_ns"] = copyNs / (double) blocks;
        state.counters["ring_copy_ns"] = ringNs / (double) blocks;
        state.counters["ratio"] = processNs / std::max (copyNs, 1.0);
        state.counters["ratio_ring"] = processNs / std::max (ringNs, 1.0);
        spcz::copypeak::use (previous);
    }
    BENCHMARK (BM_ProcessBlockVsCopy)->UseManualTime()->ArgName ("kernel")->Arg (-1)->Arg (0)->Arg (1)->Arg (2);

    // analyseNow as the editor's tick runs it: 20 ticks of 2400 frames of stereo noise each,
    // one second of 48 kHz audio per iteration; the frames are put into the main stream
    // before each tick. rt_fraction is the analysis time per second of audio.
    void BM_AnalyseNowPerSecond (benchmark::State& state)
    {
        const int resolution = (int) state.range (0);  // 0, 1, 2 -> order 11, 12, 13
        const int source = (int) state.range (1);
        constexpr int tickFrames = 2400;

        SPCZProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.startAnalysis();
        for (auto [id, value] : { std::pair { "resolution", (float) resolution }, { "source", (float) source } })
        {
            auto* param = p.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        juce::AudioBuffer<float> noise (2, tickFrames);
        fillNoise (noise, 2);
        p.analyseNow();  // prepares the analysers

        double seconds = 0.0;
        for (auto _ : state)
        {
            double spent = 0.0;
            for (int tick = 0; tick < 20; ++tick)
            {
                p.engine.mainStream.push (noise.getReadPointer (0), noise.getReadPointer (1), tickFrames);
                const auto t0 = Clock::now();
                p.analyseNow();
                spent += std::chrono::duration<double> (Clock::now() - t0).count();
            }
            state.SetIterationTime (spent);
            seconds += spent;
        }

        state.counters["order"] = spcz::voicing::fftOrders[(size_t) resolution];
        state.counters["rt_fraction"] = seconds / (double) state.iterations();
        state.counters["frames_per_s"] = (double) p.mainAnalyser.frames / (double) (state.iterations() + 1);
        state.SetLabel (source == 0 ? "STEREO" : "MID");
    }
    BENCHMARK (BM_AnalyseNowPerSecond)
        ->UseManualTime()
        ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
        ->ArgNames ({ "resolution", "source" });

    // The analyser on digital silence (a stopped host) against a tone 200 dB down, one second of
    // each at 48 kHz in blocks of 480 samples, timed in the same loop: silence_vs_tone.
    void BM_AnalyserSilenceVsQuietTone (benchmark::State& state)
    {
        const int order = (int) state.range (0);
        constexpr int rate = 48000, block = 480;
        std::vector<float> silence ((size_t) rate, 0.0f), tone ((size_t) rate);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 1.0e-10f * (float) std::sin (2.0 * 3.141592653589793 * 1000.0 * (double) i / rate);

        spcz::SpectrumAnalyser quiet, stopped;
        quiet.prepare (rate, order);
        stopped.prepare (rate, order);
        double silent = 0.0, toned = 0.0;
        for (auto _ : state)
        {
            const auto t0 = Clock::now();
            for (int i = 0; i < rate; i += block)
                stopped.push (silence.data() + i, silence.data() + i, block);
            const auto t1 = Clock::now();
            for (int i = 0; i < rate; i += block)
                quiet.push (tone.data() + i, tone.data() + i, block);
            const auto t2 = Clock::now();
            silent += std::chrono::duration<double> (t1 - t0).count();
            toned += std::chrono::duration<double> (t2 - t1).count();
        }
        state.counters["silence_us"] = silent / (double) state.iterations() * 1.0e6;
        state.counters["tone_us"] = toned / (double) state.iterations() * 1.0e6;
        state.counters["silence_vs_tone"] = silent / toned;
    }
    BENCHMARK (BM_AnalyserSilenceVsQuietTone)->ArgName ("order")->Arg (12)->Arg (15);

    // One forward complex FFT of 2^order points: FFTW (the product's engine) or JUCE's fallback.
    template <typename FFTType>
    void fftBench (benchmark::State& state)
    {
        const int order = (int) state.range (0);
        const int size = 1 << order;
        FFTType fft (order);
        std::vector<std::complex<float>> in ((size_t) size), out ((size_t) size);
        juce::Random r (3);
        for (auto& v : in)
            v = { r.nextFloat() - 0.5f, r.nextFloat() - 0.5f };

        for (auto _ : state)
        {
            fft.perform (in.data(), out.data(), false);
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }
        state.counters["points"] = size;
    }

    void BM_FFT_FFTW (benchmark::State& state) { fftBench<juce::dsp::FFT> (state); }
    void BM_FFT_JuceFallback (benchmark::State& state) { fftBench<juce::fallbackdsp::FFT> (state); }
    BENCHMARK (BM_FFT_FFTW)->DenseRange (10, 13);
    BENCHMARK (BM_FFT_JuceFallback)->DenseRange (10, 13);
}
