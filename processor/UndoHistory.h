#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace spcz
{

// One parameter state: the normalised value of every parameter in getParameters() order and
// the preset tag of that moment ("program:3", "user:My preset").
struct Snapshot
{
    std::vector<float> values;
    juce::String tag;

    bool isEmpty() const noexcept { return values.empty() && tag.isEmpty(); }

    // Same number of values, each equal (a NaN on either side counts as different), same tag.
    bool operator== (const Snapshot& other) const noexcept;
    bool operator!= (const Snapshot& other) const noexcept { return ! operator== (other); }
};

// Undo and redo of whole parameter states, independent of the host's undo. A checkpoint is
// taken at the start of a change gesture (message thread only) and by the owner before every
// change of several parameters it makes itself.
class UndoHistory : public juce::AudioProcessorParameter::Listener
{
public:
    // The data that belongs to one compare slot.
    struct Stacks
    {
        std::vector<Snapshot> undo;  // oldest first
        std::vector<Snapshot> redo;  // the next one to redo last
        Snapshot lastKnown;          // the state at the last checkpoint, undo or redo
    };

    UndoHistory (juce::AudioProcessor& processor, int capacity);
    ~UndoHistory() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // The current state: every parameter's value, a staged one where there is one (see
    // stage), and the tag.
    Snapshot capture() const;

    // Makes the parameters and the tag equal to the snapshot: stages it under operationLock,
    // then hands it over. The caller must hold no lock of the plug-in.
    void apply (const Snapshot& snapshot);
    void checkpoint();
    void undo();
    void redo();
    int firstDifferentFromNow() const;
    void clear();

    // True when redo() would restore something: the redo stack is not empty and the current
    // state still equals the last known one (the editor's Redo key).
    bool canRedo() const;

    // firstDifferentFromNow() >= 0 and canRedo() together, from one capture of the present
    // state under one lock (the editor asks both on every frame).
    struct Availability
    {
        bool undo = false;
        bool redo = false;
    };
    Availability availability() const;

    // Copies of the stacks, taken under the lock (for readers on any thread).
    std::vector<Snapshot> undoEntries() const;
    std::vector<Snapshot> redoEntries() const;
    int getCapacity() const noexcept { return capacity; }

    // Changes of several parameters go in two steps, so that no host callback runs while a
    // lock of the plug-in is held. Under operationLock an operation stages its targets, which
    // from then on count as the parameters' values for capture() and for the owner's state
    // readers (stagedValues); after releasing every lock it hands them over, which calls
    // beginChangeGesture, setValueNotifyingHost and endChangeGesture (the host) for each
    // parameter whose value differs. A target staged again while it is being handed over is
    // handed over in its place, so the last operation's values win whichever thread hands
    // over last.

    // Stages the snapshot's finite values and restores its tag. Call with operationLock held.
    void stage (const Snapshot& snapshot);

    // Stages one parameter's normalised value, unless the value it already counts as is
    // within the tolerance. Call with operationLock held.
    void stageValue (size_t index, float normalised, float tolerance = 0.0f);

    // Hands every staged value over to its parameter (in a gesture when asked). Call with no
    // lock of the plug-in held.
    void handOver (bool inGestures = true);

    // The staged value of each parameter, NaN where none is staged.
    std::vector<float> stagedValues() const;

    // Raises the suspend count for the lifetime of the object (also when an exception passes).
    struct ScopedSuspend
    {
        explicit ScopedSuspend (UndoHistory& h) : history (h) { ++history.suspended; }
        ~ScopedSuspend() { --history.suspended; }
        UndoHistory& history;
        JUCE_DECLARE_NON_COPYABLE (ScopedSuspend)
    };

    std::function<juce::String()> tagGetter;
    std::function<void (const juce::String&)> tagSetter;

    std::vector<juce::AudioProcessorParameter*> params;
    bool applying = false;
    std::atomic<int> suspended { 0 };

    // Held for the state work of every operation that changes the parameters and the history
    // together: checkpoint, undo and redo here (a gesture's own checkpoint excepted, see
    // parameterGestureChanged), and the owner's compare slots, programs, presets and host
    // state, up to the staging of their values; and by the owner's state readers. Two of them
    // thus never interleave, whichever threads they come from, and a reader sees the state
    // before or after an operation, never half of it. Taken on the message thread and host
    // threads only, never on the audio thread; taken before stacksLock; never held while
    // parameters are changed, since that calls the host.
    juce::CriticalSection operationLock;

    // The active slot's history. Guarded by stacksLock: a host may clear the history from its
    // own thread while the editor asks what undo would do. It is never held while parameters
    // are changed.
    Stacks stacks;
    mutable juce::CriticalSection stacksLock;

private:
    // Staged values, by parameter index: guarded by stagedLock, which is taken last and never
    // held while anything else is called.
    struct Staged
    {
        float value = 0.0f;
        juce::uint32 generation = 0;  // counts the stagings
        bool pending = false;         // staged and not yet handed over
        bool handing = false;         // a thread is handing it over
    };
    std::vector<Staged> staged;
    mutable juce::SpinLock stagedLock;

    void dropStaleFuture();  // call with stacksLock held
    void record();           // checkpoint's work, under stacksLock only

    int capacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};

} // namespace spcz
