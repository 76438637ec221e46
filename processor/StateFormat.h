#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The names of the processor state's elements and attributes, shared by the code that writes
// the state and the code that reads a host's copy of it.
namespace spcz::stateformat
{

inline const juce::Identifier rootType ("SpectrumAnalyzer");
inline const juce::Identifier paramType ("PARAM");
inline const juce::Identifier mapType ("MAP");
inline const juce::Identifier compareType ("COMPARE");
inline const juce::Identifier otherType ("OTHER");
inline const juce::Identifier pType ("P");

inline const juce::Identifier programId ("program");
inline const juce::Identifier idId ("id");
inline const juce::Identifier valueId ("value");

} // namespace spcz::stateformat
