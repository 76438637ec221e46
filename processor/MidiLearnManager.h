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

    // The most mappings a state holds: one for each controller on each channel. Learning and
    // restoring keep to it, so every state written can be read again.
    static constexpr int maxMappings = 16 * 128;

    // Keeps at most `limit` mappings by removing, oldest first, mappings that drive nothing: a
    // controller or channel out of range, a parameter that `isParameter` does not know, or a
    // controller and channel that a later mapping takes over. Enough of them always exist when
    // limit is maxMappings, or maxMappings - 1 with no mapping left on the controller and channel
    // about to be learned. The order of the rest is kept.
    static void keepWithin (std::vector<Mapping>& mappings, size_t limit,
                            const std::function<bool (const juce::String&)>& isParameter);

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& tree);
    ~MidiLearnManager() override;

    void timerCallback() override;

    // Audio thread: never blocks, never allocates.
    void processMidi (const juce::MidiBuffer& midi);

    // Message thread.
    void startLearn();
    // Maps the captured controller to the parameter; a parameter ID that names no parameter
    // cancels the learn.
    void completeLearn (const juce::String& paramID);
    void cancel();
    void clearAllMappings();
    void removeMapping (const juce::String& paramID);
    bool getMappingFor (const juce::String& paramID, int& cc, int& channel) const;

    // Host or message thread: rebuilds the mappings from the tree's "MIDI_MAPPINGS" child,
    // keeping at most maxMappings of them (keepWithin).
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
    bool isParameter (const juce::String& paramID) const;

    std::vector<Mapping> mappings;
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, 128>, 16> table {};
    juce::AbstractFifo fifo { fifoSize };
    std::array<Pending, (size_t) fifoSize> pending {};

    std::atomic<bool> heard { false };
    std::atomic<int> heardCc { -1 }, heardChannel { -1 };
    int learnedCc = -1, learnedChannel = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
