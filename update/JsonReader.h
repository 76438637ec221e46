// A JSON reader for documents from the network (RFC 8259, nothing more).
//
// It reads without recursion, nests no deeper than a limit and holds no more than a limit of
// members in one object (a juce::DynamicObject looks every new member up among the ones it has),
// so its time and memory grow in step with the size of the document. It refuses, rather than repairs, anything outside the
// grammar: trailing commas, comments, leading zeros, NaN or Infinity, raw control characters
// and invalid UTF-8 in strings, lone surrogates in \u escapes, numbers out of a double's range,
// repeated keys within one object, and text after the value.
//
// It also refuses what a juce::var tree cannot hold faithfully: an empty object key and a string
// with U+0000 (a juce::String ends there).
//
// The result is a juce::var tree: objects are juce::DynamicObject (keys in document order),
// arrays juce::Array<juce::var>, strings juce::String, true/false bool, null a void var.
// A number without fraction or exponent that fits 32 bits is an int, one that fits 64 bits an
// int64; every other number is a double.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace talmsamples::update
{

/** Reads one JSON value from `size` bytes of UTF-8 at `data`, with white space around it and
    nothing else; arrays and objects may nest `maxDepth` deep, an object may hold `maxMembers`
    members. nullopt when the bytes are not such a document. Any thread. */
std::optional<juce::var> readJson (const void* data, size_t size, int maxDepth, int maxMembers);

} // namespace talmsamples::update
