#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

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

} // namespace servicestest
