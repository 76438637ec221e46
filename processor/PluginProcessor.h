#pragma once

#include "processor/MidiLearnManager.h"
#include "processor/Parameters.h"
#include "processor/PresetName.h"
#include "processor/Presets.h"
#include "processor/SpecAnalyser.h"
#include "processor/SpecEngine.h"
#include "processor/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

struct SPCZProduct
{
    static const char* const name;  // "Veyrant Spectrum Analyzer"
};

// The plug-in object: passes the audio through untouched, feeds the analysis tap on the audio
// thread and runs the analysers on the message thread (analyseNow).
class SPCZProcessor : public juce::AudioProcessor
{
public:
    SPCZProcessor();
    ~SPCZProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // Single precision only; the double-precision entry points keep the framework's defaults.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // setStateInformation's work: false when the state was refused, which changes nothing.
    bool restoreHostState (const void* data, int sizeInBytes);

    // The IDs of the parameters, in parameter order.
    juce::StringArray parameterIds() const;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message thread: the editor's hand-over operations.
    void startAnalysis();
    void stopAnalysis();
    void analyseNow();
    void resetPeaks();
    SpecSettings readSettings() const;

    // Compare slots, presets and host state (ProcessorState.cpp).
    enum Slot : int
    {
        A = 0,
        B = 1
    };

    void resetToDefaults();
    juce::String presetTag() const;
    void applyPresetTag (const juce::String& tag);
    void selectCompareSlot (Slot slot);
    void copyAToB();
    spcz::Snapshot getOtherSlot() const;  // a copy of the stored slot, taken under compareLock
    juce::ValueTree writeCompare() const;
    void readCompare (const juce::ValueTree& compare);
    std::unique_ptr<juce::XmlElement> userPresetXml();
    bool loadUserPresetState (const juce::XmlElement& xml, const juce::String& name);

    // Members, in construction order.
    std::atomic<bool> frozen { false };
    spcz::LockedString userPresetName;  // read with get(); a host thread may set it
    juce::AudioProcessorValueTreeState apvts;
    SpecEngine engine;
    spcz::SpectrumAnalyser mainAnalyser;
    spcz::SpectrumAnalyser refAnalyser;
    double lastSampleRate = 0.0;
    int lastOrder = 0;
    bool lastRef = false;

    std::atomic<int> currentProgram { 0 };
    spcz::UndoHistory undo { *this, 128 };
    MidiLearnManager midiLearn { apvts };
    std::atomic<Slot> activeSlot { A };  // written only under compareLock
    spcz::Snapshot otherSlot;
    spcz::UndoHistory::Stacks otherSlotHistory;
    juce::CriticalSection compareLock;  // guards activeSlot, otherSlot and otherSlotHistory

    std::atomic<float>* rawTilt = nullptr;
    std::atomic<float>* rawSpeed = nullptr;
    std::atomic<float>* rawRange = nullptr;
    std::atomic<float>* rawResolution = nullptr;
    std::atomic<float>* rawSource = nullptr;
    std::atomic<float>* rawPeak = nullptr;
    std::atomic<float>* rawRef = nullptr;
    std::atomic<float>* rawBypass = nullptr;

    // Tells the host that the program changed, always from the message thread: a host sets
    // the program from threads of its own, and a host that handles the notice there can act
    // on an instance it has deleted meanwhile. A notice still pending when the instance goes
    // goes with it (declared last, so it is destroyed first).
    //
    // A program set on another thread also has every parameter's value told again there: the
    // changes made on the host's thread may not have reached the host (the VST3 wrapper drops
    // those made inside its own parameter callbacks), and by the time the notice arrives the
    // wrapper no longer sees a program change to report. A host takes a told value as an edit
    // and may apply it only on its next call (JUCE's VST3 hosting queues what it is told off
    // its own thread), after whatever it does meanwhile: told while the host restores a state,
    // or before it sets a parameter, the value would come back over the newer one. So the
    // notice waits until the host has been quiet for quietMs (a host restoring a state that
    // holds a program sets the program first and restores straight after), and then tells
    // only while nothing has changed since the program was set: no restore, no other program,
    // no parameter set by anyone. Each value is read just before it is told.
    struct ProgramChangeNotice final : private juce::AsyncUpdater,
                                       private juce::Timer,
                                       private juce::AudioProcessorParameter::Listener
    {
        explicit ProgramChangeNotice (SPCZProcessor& p);
        ~ProgramChangeNotice() override;

        // Now on the message thread, later on it from any other.
        void post();

        // A host restore begins: a notice posted before it tells no values.
        void restoreBegins() noexcept { ++changes; }
        // A host restored a state or set a program: a notice posted before it announces
        // nothing and tells no values.
        void stateRestored() noexcept { ++restores; ++changes; }

        std::function<void()> beforeTelling;  // a seam: runs before each value is told

    private:
        static constexpr int quietMs = 50;
        void handleAsyncUpdate() override;
        void timerCallback() override;
        void announce();
        void retellValues();
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}
        SPCZProcessor& owner;
        std::atomic<bool> retell { false };
        std::atomic<juce::uint32> restores { 0 }, restoresAtPost { 0 }, changes { 0 }, changesAtPost { 0 };
    };
    ProgramChangeNotice programChangeNotice { *this };

private:
    // Stages the preset's value of every parameter except "bypass" (operationLock held).
    void stagePreset (const SPCZPresets::Preset& preset);
    // The parameter tree's state, with the staged values in place of the parameters' own.
    juce::ValueTree committedState();

    void tap (juce::AudioBuffer<float>& buffer, bool stream) noexcept;
    void drainInto (spcz::PairStream& stream, spcz::SpectrumAnalyser& analyser);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SPCZProcessor)
};
