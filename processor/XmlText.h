#pragma once

#include <juce_core/juce_core.h>

namespace spcz::xmltext
{

// Whether XML 1.0 can carry the character: tab, line feed, carriage return, U+0020 .. U+D7FF,
// U+E000 .. U+FFFD and U+10000 .. U+10FFFF. A document holding any other character, even as a
// character reference, is not well-formed and no reader takes it.
bool canCarry (juce::juce_wchar c) noexcept;

// A name as the files and states can carry it. The name's bytes are read as UTF-8, a surrogate
// (U+D800 .. U+DFFF, as a string made from UTF-16 or UTF-32 text may hold one) read as one
// character. Every character that XML cannot carry (canCarry), and every run of bytes that is
// not UTF-8 (each maximal part of a sequence that cannot be completed), becomes one U+FFFD
// REPLACEMENT CHARACTER; everything else is kept as it is. Cleaning a clean name changes nothing.
juce::String cleaned (const juce::String& name);

// Whether cleaned (name) == name.
bool isClean (const juce::String& name);

// Whether the string's bytes are whole UTF-8 sequences: each byte from 0xC0 to 0xF7 followed by
// the one, two or three continuation bytes it announces, no other byte from 0x80 up, and no
// sequence that reads as zero. Only such text is safe to hand to the framework's string
// functions: they take the length of a sequence from its first byte alone, so a path holding
// anything else (a Latin-1 file name, say) is read past its end. A surrogate, an overlong form
// or a character above U+10FFFF is whole in this sense, and cleaned() replaces it.
bool isWholeUtf8 (const char* bytes) noexcept;

} // namespace spcz::xmltext
