#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace spcz::hoststate
{

// The largest XML text a host state may hold: the same as a preset file's.
inline constexpr size_t maxTextBytes = 1048576;

// The framework's binary wrapper around the text: the magic number and the text's length
// (4 bytes each) before it, and a terminating zero after it.
inline constexpr size_t wrapperHeaderBytes = 8;

// The largest host state read: the longest text in its wrapper.
inline constexpr size_t maxStateBytes = wrapperHeaderBytes + maxTextBytes + 1;

// Reads a host state: the framework's binary XML wrapper (a magic number, the text's length in
// bytes, the UTF-8 text and a terminating zero) around a "SpectrumAnalyzer" element. Gives an
// invalid tree when the state is refused: a wrapper that is cut off or names more text than it
// holds, text above maxTextBytes, text that the safe parser refuses, another root, or a part of
// the format given twice (a "PARAM" or "P" id, "MIDI_MAPPINGS", "COMPARE", "OTHER").
//
// The tree holds only what the format defines, with its numbers already read:
//   "SpectrumAnalyzer"  "program" (int; -1 when the text is no integer)
//     "PARAM"           "id" (one of parameterIds), "value" (double; NaN when no finite number)
//     "MIDI_MAPPINGS"   one "MAP" per child, whatever its tag, that names a parameter: "cc",
//                       "ch" (int; -1 when absent or no integer), "param" (one of parameterIds);
//                       at most MidiLearnManager::maxMappings of them (MidiLearnManager::keepWithin)
//     "COMPARE"         "active" ("A" or "B")
//       "OTHER"         "preset" (text; dropped when longer than any preset tag can be)
//         "P"           "id" (one of parameterIds), "v" (double; NaN when no finite number)
// in the order the state gives them. Everything else (other children, other attributes,
// entries for unknown parameters) is dropped.
juce::ValueTree read (const void* data, int sizeInBytes, const juce::StringArray& parameterIds);

// The same wrapper around any text, well-formed or not (for tools and tests that build states).
juce::MemoryBlock wrapText (const void* text, size_t numBytes);

} // namespace spcz::hoststate
