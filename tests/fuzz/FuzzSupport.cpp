/*
 * Keeps one prepared processor for the whole fuzzing process and gives the targets the means to
 * reset and check it. The first use sets up a temporary home, builds the processor and records its
 * state as the baseline. Later runs restore that state instead of building a new processor. The
 * checks end the process through fail().
 */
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
    const auto saved = stateOf (p);
    restore (p, saved);
    require (stateOf (p) == saved, "a saved state does not load back equal");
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
