#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace servicestest
{

inline juce::RangedAudioParameter& param (SPCZProcessor& p, const juce::String& id)
{
    auto* r = p.apvts.getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return *r;
}

// The normalised value a parameter holds after being set to v (its range snaps to its steps).
inline float snapped (SPCZProcessor& p, const juce::String& id, float v)
{
    auto& r = param (p, id);
    return r.convertTo0to1 (r.convertFrom0to1 (v));
}

inline float plain (SPCZProcessor& p, const juce::String& id)
{
    auto& r = param (p, id);
    return r.convertFrom0to1 (r.getValue());
}

inline void setPlain (SPCZProcessor& p, const juce::String& id, float value)
{
    auto& r = param (p, id);
    r.setValueNotifyingHost (r.convertTo0to1 (value));
}

// A user's change: one gesture around the new value (takes a checkpoint on this thread).
inline void gesture (SPCZProcessor& p, const juce::String& id, float value)
{
    auto& r = param (p, id);
    r.beginChangeGesture();
    r.setValueNotifyingHost (r.convertTo0to1 (value));
    r.endChangeGesture();
}

inline std::vector<float> values (SPCZProcessor& p)
{
    return p.undo.capture().values;
}

inline juce::MemoryBlock stateOf (SPCZProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

inline void restore (SPCZProcessor& p, const juce::MemoryBlock& m)
{
    p.setStateInformation (m.getData(), (int) m.getSize());
}

inline juce::MidiBuffer ccBuffer (int channel, int cc, int value, int count = 1)
{
    juce::MidiBuffer b;
    for (int i = 0; i < count; ++i)
        b.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), i);
    return b;
}

// Moves a controller: the audio side queues it and the timer tick applies it.
inline void sendCc (SPCZProcessor& p, int channel, int cc, int value)
{
    p.midiLearn.processMidi (ccBuffer (channel, cc, value));
    p.midiLearn.timerCallback();
}

inline void learn (SPCZProcessor& p, int channel, int cc, const juce::String& id)
{
    p.midiLearn.startLearn();
    p.midiLearn.processMidi (ccBuffer (channel, cc, 1));
    p.midiLearn.timerCallback();
    p.midiLearn.completeLearn (id);
}

// Counts host notifications of one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ChangeCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float v) override { ++changes; last = v; }
    void parameterGestureChanged (int, bool) override {}
    juce::AudioProcessorParameter& param;
    int changes = 0;
    float last = -1.0f;
};

// Counts host notifications of every parameter of a processor.
struct AllChanges : juce::AudioProcessorListener
{
    explicit AllChanges (juce::AudioProcessor& p) : proc (p) { proc.addListener (this); }
    ~AllChanges() override { proc.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::AudioProcessor& proc;
    int changes = 0;
};

// A host that runs `onCall` in every parameter callback (value changes, gesture starts and
// ends), on the thread that makes it.
struct CallbackHost : juce::AudioProcessorListener
{
    CallbackHost (juce::AudioProcessor& p, std::function<void()> call) : proc (p), onCall (std::move (call))
    {
        proc.addListener (this);
    }
    ~CallbackHost() override { proc.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { onCall(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { onCall(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { onCall(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::AudioProcessor& proc;
    std::function<void()> onCall;
};

// Slot A live: program 3 with every parameter but "bypass" moved; slot B stored, with every
// one of them moved again.
inline void twoDistinctSlots (SPCZProcessor& p)
{
    using Setting = std::pair<const char*, float>;
    const Setting a[] = { { "tilt", 1.0f }, { "speed", 0.5f }, { "range", 0.0f }, { "resolution", 0.0f },
                          { "source", 1.0f }, { "peak", 0.0f }, { "ref", 1.0f } };
    const Setting b[] = { { "tilt", 5.0f }, { "speed", 3.0f }, { "range", 2.0f }, { "resolution", 2.0f },
                          { "source", 3.0f }, { "peak", 1.0f }, { "ref", 0.0f } };
    p.setCurrentProgram (3);
    for (auto [id, v] : a)
        setPlain (p, id, v);
    p.selectCompareSlot (SPCZProcessor::B);
    for (auto [id, v] : b)
        setPlain (p, id, v);
    p.selectCompareSlot (SPCZProcessor::A);
}

} // namespace servicestest
