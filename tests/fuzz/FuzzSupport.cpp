#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz
{

// abort() raises a signal, which a fuzzer records as a crash; it also skips the atexit handlers.
void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void initialise()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    // Must come before the first processor, so that its files are looked for in the temporary
    // home.
    testsupport::useTemporaryHome ("veyrant-fuzz-home-");
    std::atexit ([] { testsupport::removeTemporaryHome ("veyrant-fuzz-home-"); });
    juce::MessageManager::getInstance();
}

namespace
{
struct Run
{
    Run()
    {
        initialise();
        proc = std::make_unique<SPCZProcessor>();
        proc->setRateAndBufferSizeDetails (48000.0, 512);
        proc->prepareToPlay (48000.0, 512);
        baseline = stateOf (*proc);
    }

    std::unique_ptr<SPCZProcessor> proc;
    juce::MemoryBlock baseline;
};

Run& run()
{
    // Its constructor registers the home's removal before the object is complete, so at exit the
    // processor is destroyed first.
    static Run r;
    return r;
}
} // namespace

SPCZProcessor& processor() { return *run().proc; }

namespace
{
// A second instance, as a host's next session or a copy of the track would be.
SPCZProcessor& secondProcessor()
{
    static SPCZProcessor other;
    return other;
}
} // namespace

// The same object each time, brought back to the baseline; references from earlier calls see the
// reset too.
SPCZProcessor& freshProcessor()
{
    resetToBaseline();
    return processor();
}
const juce::MemoryBlock& baselineState() { return run().baseline; }

void resetToBaseline()
{
    auto& p = processor();
    restore (p, baselineState());
    require (stateOf (p) == baselineState(), "the baseline state does not restore to itself");
}

juce::MemoryBlock stateOf (SPCZProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

void restore (SPCZProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

std::vector<float> values (SPCZProcessor& p)
{
    std::vector<float> out;
    for (auto* param : p.getParameters())
        out.push_back (param->getValue());
    return out;
}

void requireLegal (SPCZProcessor& p)
{
    for (auto* base : p.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (base);
        require (param != nullptr, "a parameter without a range");
        const float v = param->getValue();
        require (std::isfinite (v), "a parameter holds a value that is not finite");
        require (v >= 0.0f && v <= 1.0f, "a parameter holds a value outside 0..1");

        const auto& range = param->getNormalisableRange();
        const float plain = param->convertFrom0to1 (v);
        require (std::isfinite (plain) && plain >= range.start && plain <= range.end,
                 "a parameter's plain value is outside its range");
        // Choices and switches have whole plain values: 2 passes, 1.5 does not.
        if (dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr
            || dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
            require (plain == std::round (plain), "a choice or switch between its steps");
    }

    const auto s = p.readSettings();
    require (std::isfinite (s.tilt) && std::isfinite (s.speed), "settings not finite");
}

void requireStateRoundTrip (SPCZProcessor& p)
{
    const auto mappings = p.midiLearn.getMappings();
    const auto other = p.getOtherSlot();
    const auto saved = stateOf (p);
    require (saved.getSize() > 0, "the state written is empty");
    require (p.restoreHostState (saved.getData(), (int) saved.getSize()), "the plug-in refuses a state it wrote");
    require (stateOf (p) == saved, "a saved state does not load back equal");

    // Nothing was left out of the state to make it readable.
    require (p.midiLearn.getMappings() == mappings, "the mappings do not come back from the state");
    require (p.getOtherSlot() == other, "the other slot does not come back from the state");

    auto& second = secondProcessor();
    require (second.restoreHostState (saved.getData(), (int) saved.getSize()), "another instance refuses a state the plug-in wrote");
    const auto again = stateOf (second);
    if (! (again == saved))
    {
        std::fprintf (stderr, "written:\n");
        std::fwrite (saved.getData(), 1, saved.getSize(), stderr);
        std::fprintf (stderr, "\nwritten again:\n");
        std::fwrite (again.getData(), 1, again.getSize(), stderr);
        std::fprintf (stderr, "\n");
    }
    require (again == saved, "another instance writes a state back different");
}

void learnFrom (SPCZProcessor& p, const uint8_t* data, size_t size)
{
    // A digest of the whole input picks the controller, so inputs of any size reach every one.
    juce::uint32 h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;

    const int channel = 1 + (int) (h & 15);
    const int cc = (int) ((h >> 4) & 127);
    const auto ids = p.parameterIds();
    const int which = (int) ((h >> 11) % (juce::uint32) (ids.size() + 1));
    const auto id = which < ids.size() ? ids[which] : juce::String ("no such parameter");

    p.midiLearn.startLearn();
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 64), 0);
    p.midiLearn.processMidi (b);
    p.midiLearn.timerCallback();
    p.midiLearn.completeLearn (id);

    const auto mappings = p.midiLearn.getMappings();
    require ((int) mappings.size() <= MidiLearnManager::maxMappings, "more mappings than a state holds");
    if (which < ids.size())
        require (! mappings.empty() && mappings.back() == MidiLearnManager::Mapping { cc, channel, id },
                 "a learn left no mapping");
    else
        require (p.midiLearn.state.load() == MidiLearnManager::idle, "a learn of no parameter did not cancel");

    requireStateRoundTrip (p);
}

juce::MemoryBlock wrapXml (const void* xmlText, size_t size)
{
    // The framework's wrapper: a magic number, the text's size and the text with its terminator.
    // The size counts the text without its terminator.
    juce::MemoryBlock out;
    {
        // The inner scope matters: the stream's destructor trims the block to the bytes written,
        // size + 9 in all.
        juce::MemoryOutputStream stream (out, false);
        stream.writeInt (0x21324356);
        stream.writeInt ((int) size);
        stream.write (xmlText, size);
        stream.writeByte (0);
    }
    return out;
}

} // namespace fuzz
