// What the fuzz targets share: one processor for the whole run, returned to a known state
// before each input, and the checks that must hold after any input.
#pragma once

#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// libFuzzer's entry points, which each target defines and the replay program calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fuzz
{

// Stops the run with a message on stderr; libFuzzer keeps the input that led here.
[[noreturn]] void fail (const char* what);

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// Sets up JUCE's message machinery and a temporary HOME once per process.
void initialise();



// The processor of this run, prepared at 48 kHz, and the state it had when it was made.
SPCZProcessor& processor();
const juce::MemoryBlock& baselineState();

// Returns the processor to the baseline state (settings, mappings, compare slots, program).
void resetToBaseline();

// The processor, returned to the baseline state.
SPCZProcessor& freshProcessor();

juce::MemoryBlock stateOf (SPCZProcessor& p);
void restore (SPCZProcessor& p, const juce::MemoryBlock& state);

// The normalised value of every parameter, in parameter order.
std::vector<float> values (SPCZProcessor& p);

// Every parameter is finite and inside its range, choices and switches on whole steps, and the
// settings read in one go are finite. (A restored mapping with a controller or channel out of
// range is kept and written back, but drives nothing; one that names no parameter is dropped.)
void requireLegal (SPCZProcessor& p);

// A state saved now is accepted when it is loaded back, into this processor and into a second
// one, and saving again gives the same bytes.
void requireStateRoundTrip (SPCZProcessor& p);

// A learn as the editor completes one: the controller, channel and parameter are taken from the
// bytes (any parameter, or an ID that names none). Afterwards the state still round-trips.
void learnFrom (SPCZProcessor& p, const uint8_t* data, size_t size);

// For targets that need nothing else before the first input: initialise() and the processor
// (libFuzzer's LLVMFuzzerInitialize returns it).
inline int initialiseWithProcessor()
{
    initialise();
    processor();
    return 0;
}

// The framework's binary XML wrapper around `xmlText` (the form hosts store).
juce::MemoryBlock wrapXml (const void* xmlText, size_t size);

} // namespace fuzz
