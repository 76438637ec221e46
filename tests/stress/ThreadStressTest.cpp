// Every thread that meets the processor, at once: an audio thread running processBlock with
// MIDI, a host thread changing programs and saving and restoring the state, and the message
// thread running the MIDI learn timer, undo, redo, the A/B keys and parameter gestures. Run
// under ThreadSanitizer (SPCZ_SANITIZE=thread) it must report nothing; in every build no
// mapping may be lost. SPCZ_STRESS_SECONDS sets the duration (default 1 s).
#include "StressSeconds.h"
#include "processor/PluginProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ServicesTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

using stresstest::stressSeconds;

using servicestest::learn;
using servicestest::stateOf;
using testsupport::pump;
}

TEST (ThreadStress, AudioHostAndMessageThreadsTogether)
{
    SPCZProcessor p;
    p.prepareToPlay (48000.0, 256);
    p.startAnalysis();

    learn (p, 1, 20, "tilt");
    learn (p, 2, 21, "speed");
    learn (p, 16, 127, "range");
    const auto mappings = p.midiLearn.getMappings();
    ASSERT_EQ (mappings.size(), 3u);

    // States the host restores: all carry the same mappings, with different slots and programs.
    std::vector<juce::MemoryBlock> states;
    states.push_back (stateOf (p));
    p.setCurrentProgram (5);
    p.selectCompareSlot (SPCZProcessor::B);
    p.setCurrentProgram (9);
    states.push_back (stateOf (p));
    p.copyAToB();
    p.userPresetName = "Stress";
    states.push_back (stateOf (p));

    std::atomic<bool> stop { false };
    std::atomic<int> audioBlocks { 0 }, hostRounds { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 256);
        juce::MidiBuffer midi;
        juce::Random r (1);
        while (! stop.load())
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, r.nextFloat() * 2.0f - 1.0f);

            midi.clear();
            for (int i = 0; i < 8; ++i)
            {
                const int which = r.nextInt (4);
                const int channel = which == 0 ? 1 : which == 1 ? 2 : which == 2 ? 16 : 1 + r.nextInt (16);
                const int cc = which == 0 ? 20 : which == 1 ? 21 : which == 2 ? 127 : r.nextInt (128);
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, r.nextInt (128)), i * 16);
            }

            if (r.nextInt (8) == 0)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            ++audioBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::thread host ([&]
    {
        juce::Random r (2);
        while (! stop.load())
        {
            switch (r.nextInt (5))
            {
                case 0: p.setCurrentProgram (r.nextInt (15)); break;
                case 1:
                {
                    const auto& s = states[(size_t) r.nextInt ((int) states.size())];
                    p.setStateInformation (s.getData(), (int) s.getSize());
                    break;
                }
                case 2: { auto s = stateOf (p); EXPECT_GT (s.getSize(), 0u); break; }
                case 3: (void) p.getProgramName (p.getCurrentProgram()); break;
                default: p.setCurrentProgram (0); break;
            }
            ++hostRounds;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    juce::Random r (3);
    const auto until = Clock::now() + std::chrono::duration<double> (stressSeconds());
    const auto deadline = until + std::chrono::seconds (60);
    int messageRounds = 0;

    // The whole time, and on a loaded machine longer, until each other thread has had its turn.
    while (Clock::now() < until
           || ((audioBlocks.load() == 0 || hostRounds.load() == 0) && Clock::now() < deadline))
    {
        pump (2);  // the MIDI learn timer runs here

        auto* param = p.getParameters()[r.nextInt (7)];
        switch (r.nextInt (9))
        {
            case 0: p.undo.undo(); break;
            case 1: p.undo.redo(); break;
            case 2: p.selectCompareSlot (r.nextBool() ? SPCZProcessor::A : SPCZProcessor::B); break;
            case 3: p.copyAToB(); break;
            case 4:
                param->beginChangeGesture();
                param->setValueNotifyingHost (r.nextFloat());
                param->endChangeGesture();
                break;
            case 5: p.setCurrentProgram (r.nextInt (15)); break;
            case 6: p.resetToDefaults(); break;
            default: break;
        }

        // What the editor reads on every tick.
        int cc = -1, channel = -1;
        (void) p.midiLearn.getMappingFor ("tilt", cc, channel);
        (void) p.userPresetName.get();
        (void) p.presetTag();
        (void) p.undo.firstDifferentFromNow();
        (void) p.undo.canRedo();
        (void) p.activeSlot.load();
        (void) p.getOtherSlot();
        p.analyseNow();
        ++messageRounds;
    }

    stop = true;
    audio.join();
    host.join();
    pump (30);

    EXPECT_GT (audioBlocks.load(), 0);
    EXPECT_GT (hostRounds.load(), 0);
    EXPECT_GT (messageRounds, 0);

    // No mapping was lost, and they still drive their parameters.
    EXPECT_EQ (p.midiLearn.getMappings(), mappings);
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 0);
    b.addEvent (juce::MidiMessage::controllerEvent (16, 127, 127), 1);
    p.midiLearn.processMidi (b);
    p.midiLearn.timerCallback();
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("tilt")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("range")->getValue(), 1.0f);

    for (auto v : p.undo.capture().values)
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);

    p.stopAnalysis();
}

// Learning on the message thread writes the mappings into the parameter tree while a host
// thread saves and restores the whole tree.
TEST (ThreadStress, LearnWhileTheHostSavesAndRestores)
{
    SPCZProcessor p;
    p.prepareToPlay (48000.0, 256);
    learn (p, 1, 20, "tilt");
    learn (p, 2, 21, "speed");
    const auto mappings = p.midiLearn.getMappings();
    const auto state = stateOf (p);

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        juce::Random r (4);
        while (! stop.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (9, 1 + r.nextInt (8), r.nextInt (128)), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, r.nextInt (128)), 1);
            p.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::thread host ([&]
    {
        juce::Random r (5);
        while (! stop.load())
        {
            if (r.nextBool())
                p.setStateInformation (state.getData(), (int) state.getSize());
            else
                (void) stateOf (p);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const auto until = Clock::now() + std::chrono::duration<double> (stressSeconds() / 2.0);
    const auto deadline = until + std::chrono::seconds (60);
    int learned = 0;
    const char* const targets[] = { "peak", "ref", "source" };

    // A learn completes only when the learn timer and a controller fall into one short window, so
    // on a loaded machine the loop goes on past its time until one has.
    while (Clock::now() < until || (learned == 0 && Clock::now() < deadline))
    {
        p.midiLearn.startLearn();
        pump (5);
        if (p.midiLearn.state.load() == MidiLearnManager::captured)
        {
            p.midiLearn.completeLearn (targets[learned % 3]);
            ++learned;
        }
        int cc = -1, channel = -1;
        (void) p.midiLearn.getMappingFor ("peak", cc, channel);
        (void) p.midiLearn.getMappings();
        p.midiLearn.removeMapping ("resolution");
        if (learned % 7 == 6)
            p.midiLearn.clearAllMappings();
    }

    p.midiLearn.cancel();
    stop = true;
    audio.join();
    host.join();

    EXPECT_GT (learned, 0);

    // After all that, the saved state still brings the mappings back exactly.
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p.midiLearn.getMappings(), mappings);
}
