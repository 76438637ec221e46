/*
 * Drives SPCZProcessor as a host and an editor would and looks at its internals after each step.
 * Audio passes through processBlock unchanged while its samples are copied into a main and a
 * sidechain stream, and analyseNow() later empties those streams into two analysers. Copying needs
 * a prepared processor, at least one consumer registered with startAnalysis(), and no bypass. The
 * tests vary those conditions, along with freeze, the reference switch, sample rate and
 * resolution. The last one runs the host side and the analysis side on separate threads.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>

using spcztest::bitEqual;
using spcztest::fillRandom;
using spcztest::setParameter;

namespace
{
    // GoogleTest builds a new fixture for each test, so each starts with a processor prepared at
    // 48 kHz, no consumer and empty streams.
    struct Processor : ::testing::Test
    {
        Processor()
        {
            p.prepareToPlay (48000.0, 512);
        }

        // A stereo main and stereo sidechain block (4 channels): a 1 kHz sine in the main
        // channels, a 2 kHz sine in the sidechain channels.
        juce::AudioBuffer<float> sineBlock (int n)
        {
            juce::AudioBuffer<float> b (4, n);
            auto m = mainSine;
            // The first channel is filled from a copy so that the original does not advance. The
            // second channel then starts at the same phase, and filling it moves the original on
            // for the next block.
            m.fill (b.getWritePointer (0), n);
            mainSine.fill (b.getWritePointer (1), n);
            auto s = sideSine;
            s.fill (b.getWritePointer (2), n);
            sideSine.fill (b.getWritePointer (3), n);
            return b;
        }

        // The default of 480 samples is 10 ms at 48 kHz and holds whole periods of both sines.
        // Counts such as 20 * 480 in the tests come from here. The processed audio is thrown away.
        void play (int blocks, int n = 480)
        {
            juce::MidiBuffer midi;
            for (int i = 0; i < blocks; ++i)
            {
                auto b = sineBlock (n);
                p.processBlock (b, midi);
            }
        }

        SPCZProcessor p;
        spcztest::Sine mainSine { 1000.0, 48000.0, 1.0 }, sideSine { 2000.0, 48000.0, 1.0 };
    };
}

TEST (ProcessorBasics, DescriptionAndDefaults)
{
    // createPluginFilter() hands over ownership, so the pointer goes straight into a unique_ptr.
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    auto* p = dynamic_cast<SPCZProcessor*> (made.get());
    ASSERT_NE (p, nullptr);

    EXPECT_EQ (p->getName(), juce::String ("Veyrant Spectrum Analyzer"));
    EXPECT_EQ (juce::String (SPCZProduct::name), juce::String ("Veyrant Spectrum Analyzer"));
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_FALSE (p->supportsDoublePrecisionProcessing());
    EXPECT_EQ (p->apvts.state.getType().toString(), juce::String ("SpectrumAnalyzer"));

    ASSERT_EQ (p->getBusCount (true), 2);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p->getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (p->getBus (true, 1)->getName(), juce::String ("Sidechain"));
    for (auto* bus : { p->getBus (true, 0), p->getBus (false, 0), p->getBus (true, 1) })
    {
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }

    // The state before any prepareToPlay: the engine already reports 48000, so the rate cannot
    // tell whether it is prepared, and the flag has to. The FFTs stay null until an analysis has
    // run on a prepared processor.
    EXPECT_FALSE (p->frozen.load());
    EXPECT_TRUE (p->userPresetName.isEmpty());
    EXPECT_FALSE (p->engine.prepared.load());
    EXPECT_EQ (p->engine.consumers.load(), 0);
    EXPECT_EQ (p->engine.sampleRate.load(), 48000.0);
    EXPECT_EQ (p->mainAnalyser.sampleRate, 48000.0);
    EXPECT_EQ (p->mainAnalyser.order, 12);
    EXPECT_EQ (p->mainAnalyser.source, spcz::STEREO);
    EXPECT_FLOAT_EQ (p->mainAnalyser.speed, 1.4f);
    EXPECT_EQ (p->mainAnalyser.fft, nullptr);
    EXPECT_EQ (p->refAnalyser.fft, nullptr);
}

TEST (ProcessorBasics, PassThroughIsBitExact)
{
    // Mixes both kinds of bypass with and without a consumer, over block sizes from 1 to 4096,
    // because copying for the analysis must not alter the audio in any of them.
    const struct { bool bypassParam; bool hostBypass; bool consumer; int samples; } cases[] = {
        { false, false, false, 512 }, { false, false, true, 512 }, { true, false, true, 333 },
        { false, true, true, 64 }, { true, true, false, 1 }, { false, false, true, 4096 },
    };

    int seed = 1;
    for (const auto& c : cases)
    {
        SPCZProcessor p;
        p.prepareToPlay (48000.0, c.samples);
        if (c.consumer)
            p.startAnalysis();
        setParameter (p, "bypass", c.bypassParam ? 1.0f : 0.0f);

        for (int round = 0; round < 3; ++round)
        {
            juce::AudioBuffer<float> buffer (4, c.samples);
            // The seed goes up with each block, so a processor that played back an earlier block
            // would be caught.
            fillRandom (buffer, seed++);
            juce::AudioBuffer<float> copy (buffer);
            juce::MidiBuffer midi;
            // A controller event keeps the MIDI buffer from being empty during the call.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);

            if (c.hostBypass)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            // All four channels are compared, so the sidechain has to come through untouched as
            // well.
            EXPECT_TRUE (bitEqual (buffer, copy, 4)) << c.bypassParam << c.hostBypass << c.consumer << c.samples;
        }
    }
}

TEST (ProcessorBasics, BusLayoutTable)
{
    using S = juce::AudioChannelSet;
    const auto none = S::disabled();
    // The rule behind the table: main input and output must match and be mono or stereo, and the
    // sidechain may be missing, disabled, mono or stereo. Later input buses are ignored.
    const struct { std::vector<S> in; std::vector<S> out; bool supported; const char* what; } cases[] = {
        { { S::stereo(), S::stereo() }, { S::stereo() }, true, "stereo, stereo sidechain" },
        { { S::stereo(), none }, { S::stereo() }, true, "stereo, sidechain disabled" },
        { { S::stereo(), S::mono() }, { S::stereo() }, true, "stereo, mono sidechain" },
        { { S::mono(), S::stereo() }, { S::mono() }, true, "mono, stereo sidechain" },
        { { S::mono(), none }, { S::mono() }, true, "mono, sidechain disabled" },
        { { S::stereo() }, { S::stereo() }, true, "stereo without sidechain bus" },
        { { S::mono(), S::stereo() }, { S::stereo() }, false, "mono in, stereo out" },
        { { S::stereo(), S::stereo() }, { S::mono() }, false, "stereo in, mono out" },
        { { S::create5point1(), S::stereo() }, { S::create5point1() }, false, "5.1" },
        { { S::stereo(), S::create5point1() }, { S::stereo() }, false, "5.1 sidechain" },
        { { S::stereo(), S::createLCR() }, { S::stereo() }, false, "LCR sidechain" },
        { { none, S::stereo() }, { none }, false, "no main channels" },
        { { S::stereo(), S::stereo() }, {}, false, "no output bus" },
        { { S::stereo(), S::stereo(), S::create5point1() }, { S::stereo() }, true, "a third bus is not examined" },
    };

    SPCZProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        for (const auto& s : c.in) layout.inputBuses.add (s);
        for (const auto& s : c.out) layout.outputBuses.add (s);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << c.what;
    }

    // Through the framework: the processor's own bus count is used.
    juce::AudioProcessor::BusesLayout monoMain;
    monoMain.inputBuses.add (S::mono());
    monoMain.inputBuses.add (S::stereo());
    monoMain.outputBuses.add (S::mono());
    EXPECT_TRUE (p.setBusesLayout (monoMain));
    // Only the output changes, giving mono in and stereo out, which the framework has to refuse as
    // the table does.
    monoMain.outputBuses.getReference (0) = S::stereo();
    EXPECT_FALSE (p.setBusesLayout (monoMain));
}

TEST_F (Processor, StreamsOnlyWithConsumerAndNotBypassedPeaksAlways)
{
    // Streaming needs the consumer and neither form of bypass, so one row of six is true. The
    // peaks and the sidechain flag are updated in all six, which lets level meters run without an
    // analysis.
    const struct { bool consumer; bool bypassParam; bool hostBypass; bool streamed; } cases[] = {
        { false, false, false, false }, { true, false, false, true }, { true, true, false, false },
        { true, false, true, false }, { true, true, true, false }, { false, true, false, false },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per row, since samples left in the streams or a consumer from an
        // earlier row would upset the counts.
        SPCZProcessor q;
        q.prepareToPlay (48000.0, 256);
        if (c.consumer)
            q.startAnalysis();
        setParameter (q, "bypass", c.bypassParam ? 1.0f : 0.0f);

        auto b = sineBlock (256);
        // One known sample in the first main channel and one in the last sidechain channel. The
        // checks are lower bounds because the sine in the same channel may reach higher.
        b.setSample (0, 10, 0.75f);
        b.setSample (3, 20, -0.9f);
        juce::MidiBuffer midi;
        if (c.hostBypass)
            q.processBlockBypassed (b, midi);
        else
            q.processBlock (b, midi);

        EXPECT_EQ (q.engine.mainStream.fifo.getNumReady(), c.streamed ? 256 : 0);
        EXPECT_EQ (q.engine.sideStream.fifo.getNumReady(), c.streamed ? 256 : 0);
        EXPECT_GE (q.engine.mainLeftPeak.load(), 0.75f);
        EXPECT_GT (q.engine.mainRightPeak.load(), 0.9f);
        EXPECT_GT (q.engine.sideLeftPeak.load(), 0.9f);
        EXPECT_GE (q.engine.sideRightPeak.load(), 0.9f);
        EXPECT_TRUE (q.engine.sidechainPresent.load());
    }
}

TEST_F (Processor, StreamCarriesTheExactSamplesOfBothBuses)
{
    p.startAnalysis();
    juce::AudioBuffer<float> b (4, 300);
    fillRandom (b, 42);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);

    ASSERT_EQ (p.engine.mainStream.fifo.getNumReady(), 300);
    // Reading the ring from index 0 works because startAnalysis() has just emptied it and 300
    // samples do not wrap. The buffer can serve as the reference after the call because the audio
    // passes through unchanged.
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ (p.engine.mainStream.left[(size_t) i], b.getSample (0, i));
        ASSERT_EQ (p.engine.mainStream.right[(size_t) i], b.getSample (1, i));
        ASSERT_EQ (p.engine.sideStream.left[(size_t) i], b.getSample (2, i));
        ASSERT_EQ (p.engine.sideStream.right[(size_t) i], b.getSample (3, i));
    }
}

TEST_F (Processor, MonoMainAndDisabledSidechain)
{
    using S = juce::AudioChannelSet;
    // The layout is changed between releaseResources() and a new prepareToPlay(), the order a host
    // uses.
    p.releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (S::mono());
    layout.inputBuses.add (S::disabled());
    layout.outputBuses.add (S::mono());
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 128);
    p.startAnalysis();

    // A block with a sidechain first, so that its absence later shows.
    p.engine.sidechainPresent.store (true);

    juce::AudioBuffer<float> b (1, 128);
    fillRandom (b, 7);
    const juce::AudioBuffer<float> copy (b);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);

    EXPECT_TRUE (bitEqual (b, copy, 1));
    EXPECT_FALSE (p.engine.sidechainPresent.load());
    // The single channel is written to both sides of the pair, so code that reads a stream can
    // treat mono as stereo.
    EXPECT_EQ (p.engine.mainLeftPeak.load(), p.engine.mainRightPeak.load());
    EXPECT_EQ (p.engine.sideStream.fifo.getNumReady(), 0);
    ASSERT_EQ (p.engine.mainStream.fifo.getNumReady(), 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (p.engine.mainStream.right[(size_t) i], b.getSample (0, i));
}

TEST_F (Processor, SidechainThatDoesNotFitTheBufferIsAbsent)
{
    p.startAnalysis();
    p.engine.sidechainPresent.store (true);
    // The prepared layout expects four channels. With three, the sidechain is dropped whole
    // instead of being read as mono, while the main pair is still streamed.
    juce::AudioBuffer<float> b (3, 64);  // the sidechain's second channel is missing
    fillRandom (b, 3);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    EXPECT_FALSE (p.engine.sidechainPresent.load());
    EXPECT_EQ (p.engine.sideStream.fifo.getNumReady(), 0);
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 64);
}

TEST_F (Processor, NothingBeforePrepareOrAfterRelease)
{
    SPCZProcessor fresh;
    // Registering a consumer before prepareToPlay() is allowed, but it does not start anything by
    // itself.
    fresh.startAnalysis();
    auto b = sineBlock (512);
    juce::MidiBuffer midi;
    fresh.processBlock (b, midi);
    EXPECT_EQ (fresh.engine.mainLeftPeak.load(), 0.0f);
    EXPECT_EQ (fresh.engine.mainStream.fifo.getNumReady(), 0);
    fresh.analyseNow();
    EXPECT_EQ (fresh.mainAnalyser.fft, nullptr);

    p.startAnalysis();
    play (4);
    p.releaseResources();
    EXPECT_FALSE (p.engine.prepared.load());
    // Samples queued before the release stay where they are: processBlock adds none and
    // analyseNow() takes none, so the count is the same after both.
    const int ready = p.engine.mainStream.fifo.getNumReady();
    play (4);
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), ready);
    p.analyseNow();
    EXPECT_EQ (p.mainAnalyser.fft, nullptr);
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), ready);

    // A sample rate of 0 counts as not prepared for the analysis.
    p.prepareToPlay (0.0, 512);
    p.analyseNow();
    EXPECT_EQ (p.mainAnalyser.fft, nullptr);
}

TEST_F (Processor, AnalyseNowFeedsTheMainAnalyser)
{
    p.startAnalysis();
    play (20);
    p.analyseNow();

    EXPECT_NE (p.mainAnalyser.fft, nullptr);
    EXPECT_EQ (p.mainAnalyser.size, 4096);
    // Everything queued is taken in one call, 9600 samples, and not just one FFT length of 4096.
    EXPECT_EQ (p.mainAnalyser.samplesPushed, 20 * 480);
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 0);
    // The side stream is emptied even with the reference off. Left alone it would fill up and hold
    // old audio when the reference was switched on.
    EXPECT_EQ (p.engine.sideStream.fifo.getNumReady(), 0);  // ref is off: discarded
    EXPECT_EQ (p.refAnalyser.samplesPushed, 0);

    const auto peak = p.mainAnalyser.loudestPeak (20.0, 20000.0);
    ASSERT_TRUE (peak.found);
    // An FFT bin is 48000 / 4096 = 11.7 Hz wide and the nearest one lies at 996.1 Hz, so a
    // tolerance of 2 Hz requires the peak to be placed between bins.
    EXPECT_NEAR (peak.frequency, 1000.0, 2.0);
}

TEST_F (Processor, SettingsReachTheAnalysers)
{
    p.startAnalysis();
    setParameter (p, "source", 2.0f);
    setParameter (p, "speed", 0.5f);
    // No audio has been played: the settings have to reach both analysers even when there are no
    // samples to push and the reference is off.
    p.analyseNow();
    for (auto* a : { &p.mainAnalyser, &p.refAnalyser })
    {
        EXPECT_EQ (a->source, spcz::SIDE);
        EXPECT_FLOAT_EQ (a->speed, 0.5f);
        // The smoothing factor per step of 1024 samples: that is 21.3 ms at 48 kHz, so a speed of
        // 0.5 s gives 1 - exp(-0.0427), about 0.042.
        EXPECT_NEAR (a->alpha, (float) (1.0 - std::exp (-1024.0 / 48000.0 / 0.5)), 1e-6f);
    }
}

TEST_F (Processor, SampleRateOrResolutionChangeRepreparesBothAnalysers)
{
    p.startAnalysis();
    setParameter (p, "ref", 1.0f);
    play (30);
    p.analyseNow();
    // Both must have history first, or the zeros checked after the change would prove nothing.
    ASSERT_GT (p.mainAnalyser.frames, 0);
    ASSERT_GT (p.refAnalyser.frames, 0);
    EXPECT_EQ (p.lastSampleRate, 48000.0);
    EXPECT_EQ (p.lastOrder, 12);

    // Same settings: no re-prepare, the history stays.
    const auto frames = p.mainAnalyser.frames;
    // The streams are empty now, so the frame count can change only if the analysers are prepared
    // again.
    p.analyseNow();
    EXPECT_EQ (p.mainAnalyser.frames, frames);

    // Resolution change.
    setParameter (p, "resolution", 2.0f);
    // The change is found by comparing with lastOrder and lastSampleRate inside analyseNow(), so
    // it takes effect on the next call and not when the parameter is set.
    p.analyseNow();
    for (auto* a : { &p.mainAnalyser, &p.refAnalyser })
    {
        EXPECT_EQ (a->size, 8192);
        EXPECT_EQ (a->frames, 0);
        EXPECT_EQ (a->samplesPushed, 0);
    }
    EXPECT_EQ (p.lastOrder, 13);

    // 14400 samples are enough for the new length of 8192, so there is history again for the rate
    // change to clear.
    play (30);
    p.analyseNow();
    ASSERT_GT (p.mainAnalyser.frames, 0);

    // Host sample-rate change.
    p.releaseResources();
    p.prepareToPlay (96000.0, 256);
    p.analyseNow();
    for (auto* a : { &p.mainAnalyser, &p.refAnalyser })
    {
        EXPECT_EQ (a->sampleRate, 96000.0);
        EXPECT_EQ (a->size, 8192);
        EXPECT_EQ (a->frames, 0);
    }
    EXPECT_EQ (p.lastSampleRate, 96000.0);
}

TEST_F (Processor, FreezeDiscardsAndUnfreezeAnalysesOnlyNewSamples)
{
    p.startAnalysis();
    play (20);
    p.analyseNow();
    const auto pushed = p.mainAnalyser.samplesPushed;
    // A copy of the values, not a reference, so that it can show the curve standing still while
    // frozen.
    const auto average = p.mainAnalyser.average;

    p.frozen.store (true);
    for (int tick = 0; tick < 3; ++tick)
    {
        play (10);
        p.analyseNow();
        // Frozen samples are thrown away and not kept. Otherwise unfreezing would analyse the
        // whole backlog, 14400 samples here, before anything current.
        EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 0);
        EXPECT_EQ (p.engine.sideStream.fifo.getNumReady(), 0);
        EXPECT_EQ (p.mainAnalyser.samplesPushed, pushed);
        EXPECT_EQ (p.mainAnalyser.average, average);
    }

    p.frozen.store (false);
    play (5);
    p.analyseNow();
    EXPECT_EQ (p.mainAnalyser.samplesPushed, pushed + 5 * 480);
}

TEST_F (Processor, FreezeLeavesLastRefAlone)
{
    p.startAnalysis();
    p.frozen.store (true);
    setParameter (p, "ref", 1.0f);
    play (10);
    p.analyseNow();
    // The switch made while frozen is not recorded as handled. That way the first call after
    // unfreezing still sees it go from off to on and restarts the reference.
    EXPECT_FALSE (p.lastRef);

    p.frozen.store (false);
    play (10);
    p.analyseNow();
    EXPECT_TRUE (p.lastRef);
    EXPECT_EQ (p.refAnalyser.samplesPushed, 10 * 480);  // restarted, then only the new samples
}

TEST_F (Processor, RefOnRestartsTheReferenceRefOffDiscards)
{
    p.startAnalysis();
    setParameter (p, "ref", 1.0f);
    play (20);
    p.analyseNow();
    ASSERT_EQ (p.refAnalyser.samplesPushed, 20 * 480);
    ASSERT_TRUE (p.refAnalyser.loudestPeak (20.0, 20000.0).found);

    setParameter (p, "ref", 0.0f);
    for (int tick = 0; tick < 3; ++tick)
    {
        play (5);
        p.analyseNow();
        EXPECT_EQ (p.engine.sideStream.fifo.getNumReady(), 0);
        // Switching off keeps the old count and spectrum but adds nothing to them. They are
        // cleared when the reference comes back on.
        EXPECT_EQ (p.refAnalyser.samplesPushed, 20 * 480);
    }

    // Switching back on: the old spectrum is gone before any new sample arrives.
    setParameter (p, "ref", 1.0f);
    p.analyseNow();
    EXPECT_EQ (p.refAnalyser.frames, 0);
    EXPECT_EQ (p.refAnalyser.samplesPushed, 0);
    EXPECT_FALSE (p.refAnalyser.loudestPeak (20.0, 20000.0).found);

    // Staying on does not restart again.
    play (10);
    p.analyseNow();
    play (10);
    p.analyseNow();
    // 10 + 10 blocks make 9600. If the second call had restarted the analyser, 4800 would be left.
    EXPECT_EQ (p.refAnalyser.samplesPushed, 20 * 480);
}

TEST_F (Processor, FirstConsumerClearsStreamsAndAnalysersLaterOnesDoNot)
{
    p.startAnalysis();
    play (20);
    p.analyseNow();
    // Leaves 1440 samples queued on purpose, so a second consumer that cleared the streams would
    // be noticed.
    play (3);
    ASSERT_GT (p.mainAnalyser.frames, 0);
    ASSERT_EQ (p.engine.mainStream.fifo.getNumReady(), 3 * 480);

    // A second editor: nothing is cleared.
    p.startAnalysis();
    EXPECT_EQ (p.engine.consumers.load(), 2);
    EXPECT_GT (p.mainAnalyser.frames, 0);
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 3 * 480);

    // Closing one keeps streaming for the other.
    p.stopAnalysis();
    EXPECT_EQ (p.engine.consumers.load(), 1);
    play (1);
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 4 * 480);

    // The last one closes; nothing is streamed; a new first consumer starts afresh.
    p.stopAnalysis();
    // If the count went to -1, the next startAnalysis() would bring it to 0 and no longer count as
    // the first, so nothing would be cleared or streamed.
    p.stopAnalysis();  // never below 0
    EXPECT_EQ (p.engine.consumers.load(), 0);
    play (1);
    // The four blocks stay queued after the last consumer leaves. Clearing them is the job of the
    // next first consumer, checked below.
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 4 * 480);

    p.startAnalysis();
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 0);
    EXPECT_EQ (p.engine.sideStream.fifo.getNumReady(), 0);
    EXPECT_EQ (p.mainAnalyser.frames, 0);
    EXPECT_EQ (p.mainAnalyser.samplesPushed, 0);
    for (auto v : p.mainAnalyser.average)
        ASSERT_EQ (v, 0.0f);
}

TEST_F (Processor, ResetPeaksRestartsBothPeakHolds)
{
    p.startAnalysis();
    setParameter (p, "ref", 1.0f);
    play (20);
    p.analyseNow();
    ASSERT_FALSE (p.mainAnalyser.resetPeakNext);
    p.resetPeaks();
    // resetPeaks() raises a flag for the analyser to act on later, so the flag is what can be seen
    // here. The average must go on undisturbed.
    EXPECT_TRUE (p.mainAnalyser.resetPeakNext);
    EXPECT_TRUE (p.refAnalyser.resetPeakNext);
    EXPECT_FALSE (p.mainAnalyser.resetAverageNext);
}

TEST_F (Processor, EditorRegistersAsConsumerAndClearsFreezeOnClose)
{
    {
        // The editor registers when it is built and signs off when it is destroyed, so the scopes
        // below stand for opening and closing windows. createEditor() passes ownership to the
        // caller.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (p.engine.consumers.load(), 1);
        p.frozen.store (true);

        {
            std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());
            EXPECT_EQ (p.engine.consumers.load(), 2);
        }
        EXPECT_EQ (p.engine.consumers.load(), 1);
        // Set again so that the last check depends on this editor's closing, whatever the second
        // one did to the flag.
        p.frozen.store (true);
    }
    EXPECT_EQ (p.engine.consumers.load(), 0);
    EXPECT_FALSE (p.frozen.load());
}

TEST_F (Processor, FullStreamsDropTheNewestSamples)
{
    p.startAnalysis();
    const int capacity = spcz::PairStream::defaultCapacity;
    juce::MidiBuffer midi;
    // Far larger than the 512 samples announced to prepareToPlay(), so this also shows that an
    // oversized block is taken whole.
    juce::AudioBuffer<float> b (4, 4096);
    int pushed = 0;
    while (pushed < capacity + 8192)
    {
        fillRandom (b, pushed);
        p.processBlock (b, midi);
        pushed += 4096;
    }
    // juce::AbstractFifo keeps one slot free to tell full from empty, so a stream holds one sample
    // less than its capacity.
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), capacity - 1);
    EXPECT_EQ (p.engine.sideStream.fifo.getNumReady(), capacity - 1);

    // analyseNow takes what arrived.
    p.analyseNow();
    EXPECT_EQ (p.mainAnalyser.samplesPushed, capacity - 1);
    EXPECT_EQ (p.engine.mainStream.fifo.getNumReady(), 0);
}

TEST (ProcessorThreads, HostPreparesWhileTheMessageThreadAnalyses)
{
    // Holds at compile time what the test below relies on: two threads use the rate at once, and a
    // plain double there would be a data race.
    static_assert (std::is_same_v<decltype (SpecEngine::sampleRate), std::atomic<double>>,
                   "the rate is written by the host and read by the analysis");

    SPCZProcessor p;
    p.prepareToPlay (44100.0, 512);
    p.startAnalysis();

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        juce::AudioBuffer<float> b (4, 256);
        // Filled once and reused for all 300 rounds, since processBlock leaves the buffer as it
        // was.
        fillRandom (b, 1);
        juce::MidiBuffer midi;
        for (int i = 0; i < 300; ++i)
        {
            // The rate changes on each round, so the analysis keeps meeting a processor that is
            // being prepared again.
            p.prepareToPlay (rates[i % 3], 256);
            p.processBlock (b, midi);
        }
        done = true;
    });

    int ticks = 0;
    // At least ten analyses run even if the host thread finishes first.
    while (! done.load() || ticks < 10)
    {
        p.analyseNow();
        ++ticks;
        // The analyser may lag behind the host, but it must hold one of the three rates and not a
        // mixture of two.
        const double rate = p.mainAnalyser.sampleRate;
        ASSERT_TRUE (rate == 44100.0 || rate == 48000.0 || rate == 96000.0) << rate;
    }
    // The host has to be finished before the final call, so that its last rate is settled and both
    // analysers can be expected to pick it up.
    host.join();

    p.analyseNow();
    EXPECT_EQ (p.mainAnalyser.sampleRate, 96000.0);  // the last prepared rate (299 % 3 == 2)
    EXPECT_EQ (p.refAnalyser.sampleRate, 96000.0);
}
