#pragma once

// One run of the plug-in: the processor created as a host wrapper creates it, its bus layout,
// the input signals, the control changes, and the block-by-block streaming. The audio side
// (processNextBlock) runs on one thread at a time; everything else on the message thread.

#include "tools/host/HostOptions.h"
#include "tools/host/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class SPCZProcessor;

namespace host
{

// Where a failed step leaves the program: the message goes to stderr as one line.
struct Failure
{
    juce::String message;
    int exitCode = 1;
};

class Session
{
public:
    ~Session();

    // Opens the inputs, creates the processor, picks the bus layout and applies the state,
    // program, preset and parameter options. Returns null and fills failure on any problem.
    static std::unique_ptr<Session> create (const Options& options, Failure& failure);

    SPCZProcessor& processor() { return *spcz; }
    juce::AudioProcessor& plugin() { return *instance; }
    const Options& options() const { return opts; }

    double sampleRate() const { return rate; }
    int blockSize() const { return block; }
    juce::int64 totalSamples() const { return total; }
    bool sidechainEnabled() const { return sidechainOn; }

    // Lines describing the run, printed before playing.
    juce::StringArray describe() const;
    // The current parameter values as one line after prefix ("tilt 4.5 DB/OCT, speed 1.4 S, ..."),
    // with the program and the user preset.
    juce::String settingsLine (const juce::String& prefix);

    void prepare();   // prepareToPlay, as a host does before streaming
    void release();   // releaseResources

    // Audio side: renders the inputs for the next block, adds the control changes that fall in
    // it and calls processBlock. Returns false once the whole duration has been played.
    bool processNextBlock();
    juce::int64 samplesDone() const { return done.load (std::memory_order_acquire); }
    bool finished() const { return samplesDone() >= total; }

    // Samples of the main output that differ from the main input (the plug-in passes audio through).
    juce::int64 changedSamples() const { return changed.load(); }

    // Message side: completes pending --learn requests once a controller has been captured, and
    // reports each learned mapping.
    void serviceLearn();
    // Message side: hands the --learn requests to an open editor. An editor owns MIDI learn's
    // state while it is open (it completes the learn it started and cancels any capture it did
    // not ask for), so each request is started through `start` and the editor completes it.
    void handLearnTo (std::function<void (const juce::String&)> start);
    // Message side: one tick of MIDI learn's timer (applies the queued controller values), for
    // runs whose signal time does not follow the wall clock.
    void applyQueuedControlChanges();

    // Writes the host state (getStateInformation) to --state-out. Returns false with failure set.
    bool writeState (Failure& failure);

private:
    Session() = default;

    bool openInputs (Failure&);
    bool createProcessor (Failure&);
    bool chooseLayout (Failure&);
    bool applyState (Failure&);
    bool applySettings (Failure&);
    // MIDI learn and preset files (HostServices.cpp).
    bool loadPreset (Failure&);
    bool applyMappings (Failure&);

    Options opts;
    std::unique_ptr<juce::AudioProcessor> instance;
    SPCZProcessor* spcz = nullptr;

    std::unique_ptr<Signal> mainSignal, sideSignal;
    juce::String mainText, sideText;
    double rate = 48000.0;
    int block = 512;
    juce::int64 total = 0;
    bool sidechainOn = false;

    juce::AudioBuffer<float> buffer, expected;
    juce::MidiBuffer midi;
    size_t nextControlChange = 0;
    std::atomic<juce::int64> done { 0 };
    std::atomic<juce::int64> changed { 0 };

    int learnIndex = 0;
    std::function<void (const juce::String&)> learnStarter;  // set while an editor owns the learn
    juce::StringArray notes; // lines about what the state, program and preset options did
};

} // namespace host
