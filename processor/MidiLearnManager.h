#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// MIDI learn: controller messages drive learned parameters. The audio thread looks each
// controller up in a lock-free 16 x 128 table and queues the value; a 60 Hz timer on the
// message thread applies the queued values and completes a learn.
class MidiLearnManager : public juce::Timer
{
public:
    struct Mapping
    {
        int cc = -1;       // 0 .. 127
        int channel = -1;  // 1 .. 16
        juce::String paramID;

        bool operator== (const Mapping& o) const { return cc == o.cc && channel == o.channel && paramID == o.paramID; }
        bool operator!= (const Mapping& o) const { return ! operator== (o); }
    };

    // The type of the state child that holds the mappings ("MAP" children with "cc", "ch",
    // "param"); the host state and the preset files refer to it by this name.
    inline static const juce::Identifier mappingsType { "MIDI_MAPPINGS" };

    enum State : int
    {
        idle = 0,
        listening = 1,
        captured = 2,
        learned = 3
    };

    static constexpr int fifoSize = 512;

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& tree);
    ~MidiLearnManager() override;

    void timerCallback() override;

    // Audio thread: never blocks, never allocates.
    void processMidi (const juce::MidiBuffer& midi);

    // Message thread.
    void startLearn();
    void completeLearn (const juce::String& paramID);
    void cancel();
    void clearAllMappings();
    void removeMapping (const juce::String& paramID);
    bool getMappingFor (const juce::String& paramID, int& cc, int& channel) const;

    // Host or message thread: rebuilds the mappings from the tree's "MIDI_MAPPINGS" child.
    void restoreFromState();

    // A copy of the mappings, in the order learned or restored (any thread but the audio one).
    std::vector<Mapping> getMappings() const;

    std::function<void()> onStateChange;
    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<State> state { idle };

    // Guards the mappings and every change to the structure of apvts.state (the mappings child
    // here, the whole tree in the processor's state save and restore), so a host thread that
    // saves or restores the state never meets the message thread writing the mappings.
    // Never held while parameters are changed by this class.
    juce::CriticalSection stateLock;

private:
    struct Pending
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
    };

    void rebuildAtomicTable();  // call with stateLock held
    void saveToState();         // call with stateLock held
    void notify();

    std::vector<Mapping> mappings;
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, 128>, 16> table {};
    juce::AbstractFifo fifo { fifoSize };
    std::array<Pending, (size_t) fifoSize> pending {};

    std::atomic<bool> heard { false };
    std::atomic<int> heardCc { -1 }, heardChannel { -1 };
    int learnedCc = -1, learnedChannel = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
