#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace spcz::safexml
{

// Bounds for a document that came from outside.
struct Limits
{
    size_t maxBytes = 1048576;  // the whole text
    int maxDepth = 32;          // elements inside each other, the root counting as 1
    int maxAttributes = 64;     // attributes of one element
};

// Parses UTF-8 XML text that came from outside (preset files, host states) into an element
// tree. Refuses, with a null result: text above the size limit, text that is not well-formed
// XML or not valid UTF-8, a document type (and with it every entity declaration), an element
// nested deeper than the limit, an element with more attributes than the limit, and an
// attribute given twice on one element. Character data, comments and processing
// instructions are checked but not kept: none of the formats read here carries text.
//
// The parser (libexpat) reads the text in one pass without recursion, and the tree is built
// without recursion, so neither the stack nor the time depends on the nesting.
std::unique_ptr<juce::XmlElement> parse (const void* utf8, size_t numBytes, const Limits& limits = {});

} // namespace spcz::safexml
