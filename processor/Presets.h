#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// The fifteen factory presets: the host's programs and the "FACTORY" part of the preset menu.
struct SPCZPresets
{
    struct Preset
    {
        const char* name;                                   // "Category / Name" or a bare name
        std::vector<std::pair<const char*, float>> values;  // (parameter ID, plain value)
    };

    // The table in program order (built once, read-only afterwards; safe from any thread).
    static const std::vector<Preset>& all();

    // The text before the first " / " of the name; empty when there is none.
    static juce::String categoryOf (const Preset& preset);

    // Program indices in menu order: presets without a category first, then each category in
    // the order of its first use.
    static const std::vector<int>& menuOrder();

    // The normalised value that the preset gives the parameter: its listed value, else its
    // default. "bypass" is not a preset's to set; the caller skips it.
    static float targetFor (const Preset& preset, const juce::RangedAudioParameter& parameter);
};
