#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace spcz
{

// Numbers read from text that came from outside (preset files, host states, preset tags).
// The whole text, apart from surrounding spaces, tabs and line breaks, must be the number; a
// leading "+" is allowed. Nothing is guessed: "12abc", "", "0x10" and values that do not fit
// give no number.

// A finite decimal number ("1", "-0.25", "2.5e-3"); no number for NaN, infinities and values
// beyond a double's range.
std::optional<double> parseFiniteNumber (const juce::String& text);

// A decimal integer inside the int range ("12", "-1"); no fraction, no exponent.
std::optional<int> parseInteger (const juce::String& text);

} // namespace spcz
