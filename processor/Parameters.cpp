/*
 * Defines the host parameters and turns values into the texts shown for them and for readings.
 * createLayout ties each parameter to its range, its default and, for tilt and speed, the matching
 * text function. The numeric formatters choose precision and unit by size, and most round first so
 * that the sign and the digits agree. The ids and the order of the choice names are a contract:
 * SPCZProcessor looks the parameters up by id and uses the choice indices in tables and enums.
 */
#include "processor/Parameters.h"

#include <cmath>

// The index is clamped before the lookup, so 5 reads the last entry, 120, instead of running past
// the array.
float SpecSettings::rangeDb() const noexcept
{
    return spcz::voicing::ranges[(size_t) juce::jlimit (0, 2, range)];
}

namespace
{
    // Rounds v to the given number of decimals (halves away from zero, single precision) and
    // prints it with exactly that many decimals; -0 prints as 0.
    juce::String fixed (float v, int decimals)
    {
        // Only 1 and 2 decimals are supported; any count other than 2 is rounded to tenths.
        const float scale = decimals == 2 ? 100.0f : 10.0f;
        // With one decimal, -0.04 rounds to -0; adding +0 makes it +0, so it prints "0.0" without
        // a minus sign.
        const float r = std::round (v * scale) / scale + 0.0f;
        return juce::String (r, decimals);
    }

    juce::String fixedDouble (double v, int decimals)
    {
        return juce::String (v + 0.0, decimals);
    }
}

juce::StringArray SPCZParams::rangeNames()      { return { "60 DB", "90 DB", "120 DB" }; }
juce::StringArray SPCZParams::resolutionNames() { return { "2048", "4096", "8192" }; }
juce::StringArray SPCZParams::sourceNames()     { return { "STEREO", "MID", "SIDE", "L", "R" }; }

juce::String SPCZParams::tiltText (float dbPerOctave)
{
    return fixed (dbPerOctave, 1) + " DB/OCT";
}

juce::String SPCZParams::speedText (float seconds)
{
    // The switch sits at 0.995, where two decimals would round up to 1.00: 0.994 gives "0.99 S"
    // and 0.996 gives "1.0 S".
    return (seconds < 0.995f ? fixed (seconds, 2) : fixed (seconds, 1)) + " S";
}

juce::String SPCZParams::hzText (double hz)
{
    // 440 gives "440.0 HZ", 1500 gives "1.50 KHZ" and 12345 gives "12.3 KHZ".
    if (hz >= 10000.0)
        return fixedDouble (hz / 1000.0, 1) + " KHZ";
    if (hz >= 1000.0)
        return fixedDouble (hz / 1000.0, 2) + " KHZ";
    return fixedDouble (hz, 1) + " HZ";
}

juce::String SPCZParams::levelText (float db)
{
    // NaN needs the isfinite test, as it would fail the comparison; NaN and both infinities share
    // the floor's text.
    if (! std::isfinite (db) || db <= -150.0f)
        return "-INF DB";

    const float r = std::round (db * 10.0f) / 10.0f + 0.0f;
    // The sign is taken from the rounded value, so 0.04 reads "0.0 DB" and 0.06 reads "+0.1 DB".
    return (r > 0.0f ? "+" : "") + juce::String (r, 1) + " DB";
}

juce::String SPCZParams::centsText (int cents)
{
    if (cents == 0)
        return "IN TUNE";
    return (cents > 0 ? "+" : "") + juce::String (cents) + " CENTS";
}

juce::AudioProcessorValueTreeState::ParameterLayout SPCZParams::createLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    // Reads the leading number and ignores what follows, so a displayed text such as "4.5 DB/OCT"
    // can be typed back in.
    const auto fromText = [] (const String& text) { return text.getFloatValue(); };

    layout.add (std::make_unique<AudioParameterFloat> (
        ParameterID { "tilt", 1 }, "Tilt", NormalisableRange<float> (0.0f, 6.0f, 0.1f, 1.0f), defaultTilt,
        AudioParameterFloatAttributes()
            .withLabel ("dB/oct")
            .withStringFromValueFunction ([] (float v, int) { return tiltText (v); })
            .withValueFromStringFunction (fromText)));

    // The skew is an exponent on the normalised position: (1.0 - 0.1) / 4.9 is about 0.184, and
    // raised to 0.409 it gives 0.5.
    layout.add (std::make_unique<AudioParameterFloat> (
        ParameterID { "speed", 1 }, "Speed", NormalisableRange<float> (0.1f, 5.0f, 0.01f, speedSkew), defaultSpeed,
        AudioParameterFloatAttributes()
            .withLabel ("s")
            .withStringFromValueFunction ([] (float v, int) { return speedText (v); })
            .withValueFromStringFunction (fromText)));

    // A choice's raw value is its index, so these names must keep the order of the voicing tables
    // and of spcz::Source.
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "range", 1 }, "Range", rangeNames(), defaultRange));
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "resolution", 1 }, "Resolution", resolutionNames(), defaultResolution));
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "source", 1 }, "Source", sourceNames(), defaultSource));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { "peak", 1 }, "Peak Hold", defaultPeak));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { "ref", 1 }, "Ref", defaultRef));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { "bypass", 1 }, "Bypass", false));

    return layout;
}
