/*
 * Checks the processor's eight parameters from three sides: how they present themselves to a host,
 * how readSettings() turns their raw values into a SpecSettings, and how values become display
 * text. The processor tests each build their own SPCZProcessor, so values stored in one cannot
 * leak into another. Most of the rest are tables of inputs and exact strings, with entries placed
 * on either side of a rounding step or a change of format. The note tests at the end do the same
 * for frequencies, including ones that have no note.
 */
#include "ProcessorTestSupport.h"
#include "processor/Parameters.h"
#include "processor/SpecAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    struct ParamRow
    {
        const char* id;
        const char* name;
        const char* label;
        const char* defaultText;
        // 61 is 0 to 6 in steps of 0.1, and 491 is 0.1 to 5 in steps of 0.01, both ends counted.
        // The float rows use the number just to tell the two apart, while the other rows have it
        // compared with getNumSteps().
        int numSteps;  // for the float parameters: 61 marks tilt's range, 491 speed's
    };

    // The row order is the parameter order, because the test pairs row i with parameter i.
    // Changing it on one side alone breaks the test.
    const ParamRow paramRows[] = {
        { "tilt", "Tilt", "dB/oct", "4.5 DB/OCT", 61 },
        { "speed", "Speed", "s", "1.4 S", 491 },
        { "range", "Range", "", "90 DB", 3 },
        { "resolution", "Resolution", "", "4096", 3 },
        { "source", "Source", "", "STEREO", 5 },
        { "peak", "Peak Hold", "", "On", 2 },
        { "ref", "Ref", "", "Off", 2 },
        { "bypass", "Bypass", "", "Off", 2 },
    };
}

TEST (Parameters, EightInOrderWithDefaultsAndTexts)
{
    SPCZProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& row = paramRows[i];
        // getParameters() yields the base type, which has no ID, version hint or range to read.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr) << row.id;
        EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
        EXPECT_EQ (ranged->getVersionHint(), 1) << row.id;
        EXPECT_EQ (ranged->getName (100), juce::String (row.name));
        EXPECT_EQ (ranged->getLabel(), juce::String (row.label)) << row.id;
        // Both getDefaultValue() and getText() work on the normalised 0..1 value, so no conversion
        // is needed between them.
        EXPECT_EQ (ranged->getText (ranged->getDefaultValue(), 100), juce::String (row.defaultText)) << row.id;
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (ranged))
        {
            EXPECT_FLOAT_EQ (f->range.interval, row.numSteps == 61 ? 0.1f : 0.01f) << row.id;
            EXPECT_FLOAT_EQ (f->range.skew, row.numSteps == 61 ? 1.0f : SPCZParams::speedSkew) << row.id;
            EXPECT_FALSE (f->range.symmetricSkew);
        }
        else
        {
            EXPECT_EQ (ranged->getNumSteps(), row.numSteps) << row.id;
        }
    }

    // Compares pointers: the host's bypass has to be the last parameter itself, not a second one
    // with the same meaning.
    EXPECT_EQ (p.getBypassParameter(), params[7]);
}

TEST (Parameters, DefaultsMatchTheStaticMembers)
{
    SPCZProcessor p;
    const auto s = p.readSettings();
    EXPECT_FLOAT_EQ (s.tilt, SPCZParams::defaultTilt);
    EXPECT_FLOAT_EQ (s.speed, SPCZParams::defaultSpeed);
    EXPECT_EQ (s.range, SPCZParams::defaultRange);
    EXPECT_EQ (s.resolution, SPCZParams::defaultResolution);
    EXPECT_EQ ((int) s.source, SPCZParams::defaultSource);
    EXPECT_EQ (s.peak, SPCZParams::defaultPeak);
    EXPECT_EQ (s.ref, SPCZParams::defaultRef);
    EXPECT_FALSE (s.bypass);

    // A default-constructed SpecSettings has to agree with the parameter defaults, since code may
    // use one before any parameter is read. Range and resolution are indices: 1 stands for 90 dB
    // and for 4096.
    const SpecSettings plain;
    EXPECT_FLOAT_EQ (plain.tilt, 4.5f);
    EXPECT_FLOAT_EQ (plain.speed, 1.4f);
    EXPECT_EQ (plain.range, 1);
    EXPECT_EQ (plain.resolution, 1);
    EXPECT_EQ (plain.source, spcz::STEREO);
    EXPECT_TRUE (plain.peak);
    EXPECT_FALSE (plain.ref);
    EXPECT_FALSE (plain.bypass);
    EXPECT_FLOAT_EQ (plain.rangeDb(), 90.0f);
}

TEST (Parameters, SpeedSkewPutsOneSecondAtMidTravel)
{
    SPCZProcessor p;
    auto* speed = p.apvts.getParameter ("speed");
    EXPECT_NEAR (speed->convertFrom0to1 (0.5f), 1.0f, 0.005f);
    EXPECT_EQ (speed->getText (0.5f, 100), juce::String ("1.0 S"));
    EXPECT_FLOAT_EQ (speed->convertFrom0to1 (0.0f), 0.1f);
    EXPECT_FLOAT_EQ (speed->convertFrom0to1 (1.0f), 5.0f);

    // JUCE maps a proportion p to start + length * p^(1 / skew). Asking for 1.0 at p = 0.5 on
    // 0.1..5.0 gives skew = log(0.5) / log(0.9 / 4.9), about 0.409.
    const float skew = (float) (std::log (0.5) / std::log ((1.0 - 0.1) / (5.0 - 0.1)));
    EXPECT_NEAR (SPCZParams::speedSkew, skew, 1e-6f);
}

TEST (Parameters, TypedTextReadsTheLeadingNumber)
{
    SPCZProcessor p;
    auto* tilt = p.apvts.getParameter ("tilt");
    auto* speed = p.apvts.getParameter ("speed");
    // getValueForText returns a normalised value, so it is converted back before comparing. Text
    // without a number, such as "fast", ends at the bottom of the range and not at the default.
    EXPECT_FLOAT_EQ (tilt->convertFrom0to1 (tilt->getValueForText ("3 db/oct")), 3.0f);
    EXPECT_FLOAT_EQ (speed->convertFrom0to1 (speed->getValueForText ("1.4 S")), 1.4f);
    EXPECT_FLOAT_EQ (speed->convertFrom0to1 (speed->getValueForText ("fast")), 0.1f);
}

TEST (Parameters, ReadSettingsRoundsAndClampsChoices)
{
    SPCZProcessor p;

    // Normalised values between choices land on the nearest choice.
    p.apvts.getParameter ("range")->setValueNotifyingHost (0.9f);
    p.apvts.getParameter ("resolution")->setValueNotifyingHost (0.1f);
    p.apvts.getParameter ("source")->setValueNotifyingHost (0.6f);
    auto s = p.readSettings();
    EXPECT_EQ (s.range, 2);
    EXPECT_EQ (s.resolution, 0);
    EXPECT_EQ (s.source, spcz::SIDE);

    // Out-of-range raw values never reach the tables.
    p.rawRange->store (7.0f);
    p.rawResolution->store (-3.0f);
    p.rawSource->store (9.0f);
    p.rawTilt->store (11.0f);
    p.rawSpeed->store (0.0f);
    p.rawPeak->store (0.4f);
    p.rawRef->store (0.6f);
    s = p.readSettings();
    EXPECT_EQ (s.range, 2);
    EXPECT_EQ (s.resolution, 0);
    EXPECT_EQ (s.source, spcz::R);
    EXPECT_FLOAT_EQ (s.tilt, 6.0f);
    EXPECT_FLOAT_EQ (s.speed, 0.1f);
    EXPECT_FALSE (s.peak);
    EXPECT_TRUE (s.ref);
    EXPECT_FLOAT_EQ (s.rangeDb(), 120.0f);

    p.rawSpeed->store (9.0f);
    EXPECT_FLOAT_EQ (p.readSettings().speed, 5.0f);
}

TEST (Parameters, NameListsAndVoicingTables)
{
    EXPECT_EQ (SPCZParams::rangeNames(), juce::StringArray ({ "60 DB", "90 DB", "120 DB" }));
    EXPECT_EQ (SPCZParams::resolutionNames(), juce::StringArray ({ "2048", "4096", "8192" }));
    EXPECT_EQ (SPCZParams::sourceNames(), juce::StringArray ({ "STEREO", "MID", "SIDE", "L", "R" }));

    // The orders are powers of two matching the names above: 2^11 = 2048, 2^12 = 4096, 2^13 =
    // 8192. The steps divide each range into six: 60 / 10, 90 / 15 and 120 / 20. A new choice
    // needs an entry in each of these lists.
    EXPECT_EQ (spcz::voicing::fftOrders[0], 11);
    EXPECT_EQ (spcz::voicing::fftOrders[1], 12);
    EXPECT_EQ (spcz::voicing::fftOrders[2], 13);
    EXPECT_EQ (spcz::voicing::ranges[0], 60.0f);
    EXPECT_EQ (spcz::voicing::ranges[2], 120.0f);
    EXPECT_EQ (spcz::voicing::rangeSteps[0], 10.0f);
    EXPECT_EQ (spcz::voicing::rangeSteps[1], 15.0f);
    EXPECT_EQ (spcz::voicing::rangeSteps[2], 20.0f);

    SpecSettings s;
    // rangeDb() limits the index by itself, so a SpecSettings filled without readSettings() still
    // stays inside the table: -1 reads as 0 and 5 as 2. The first entry names the pair type so
    // that the others can be plain braces.
    for (const auto& [index, db] : { std::pair { -1, 60.0f }, { 0, 60.0f }, { 1, 90.0f }, { 2, 120.0f }, { 5, 120.0f } })
    {
        s.range = index;
        EXPECT_EQ (s.rangeDb(), db) << index;
    }
}

namespace
{
    template <typename Arg>
    struct TextCase
    {
        Arg value;
        const char* text;
    };

    const float pinf = std::numeric_limits<float>::infinity();
    const float qnan = std::numeric_limits<float>::quiet_NaN();
}

TEST (Parameters, TiltText)
{
    // 3.05f is stored slightly below 3.05, so printing its exact value to one decimal would give
    // 3.0, yet 3.1 is required. -0.04 has to lose its minus sign once it rounds to zero.
    const TextCase<float> cases[] = {
        { 4.5f, "4.5 DB/OCT" }, { 0.0f, "0.0 DB/OCT" }, { 6.0f, "6.0 DB/OCT" }, { 3.04f, "3.0 DB/OCT" },
        { 3.05f, "3.1 DB/OCT" }, { -0.04f, "0.0 DB/OCT" }, { 0.1f, "0.1 DB/OCT" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SPCZParams::tiltText (c.value), juce::String (c.text)) << c.value;
}

TEST (Parameters, SpeedText)
{
    // The change from two decimals to one is at 0.995 and not at 1.0, because 0.995 would
    // otherwise print as 1.00. 0.125 is exact in binary and shows that halves round up, to 0.13.
    const TextCase<float> cases[] = {
        { 0.3f, "0.30 S" }, { 0.994f, "0.99 S" }, { 0.995f, "1.0 S" }, { 1.4f, "1.4 S" }, { 0.1f, "0.10 S" },
        { 5.0f, "5.0 S" }, { 1.0f, "1.0 S" }, { 2.46f, "2.5 S" }, { 0.125f, "0.13 S" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SPCZParams::speedText (c.value), juce::String (c.text)) << c.value;
}

TEST (Parameters, HzText)
{
    // The unit follows the value before rounding, so 999.96 stays in HZ and prints as 1000.0.
    // Values in KHZ have two decimals below 10000 and one from there on.
    const TextCase<double> cases[] = {
        { 12500.0, "12.5 KHZ" }, { 1250.0, "1.25 KHZ" }, { 440.0, "440.0 HZ" }, { 999.96, "1000.0 HZ" },
        { 1000.0, "1.00 KHZ" }, { 10000.0, "10.0 KHZ" }, { 20.0, "20.0 HZ" }, { 19999.0, "20.0 KHZ" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SPCZParams::hzText (c.value), juce::String (c.text)) << c.value;
}

TEST (Parameters, LevelText)
{
    // The sign is chosen after rounding: 0.04 has none, while 0.05 becomes +0.1. The floor is
    // tested before rounding, so -149.96 prints as -150.0 but -150 itself is -INF. Anything not
    // finite, plus infinity included, also reads -INF.
    const TextCase<float> cases[] = {
        { 3.24f, "+3.2 DB" }, { -12.0f, "-12.0 DB" }, { 0.04f, "0.0 DB" }, { -0.04f, "0.0 DB" },
        { -150.0f, "-INF DB" }, { -149.96f, "-150.0 DB" }, { -200.0f, "-INF DB" }, { pinf, "-INF DB" },
        { -pinf, "-INF DB" }, { qnan, "-INF DB" }, { 0.05f, "+0.1 DB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SPCZParams::levelText (c.value), juce::String (c.text)) << c.value;
}

TEST (Parameters, CentsText)
{
    const TextCase<int> cases[] = { { 0, "IN TUNE" }, { 12, "+12 CENTS" }, { -7, "-7 CENTS" }, { 50, "+50 CENTS" }, { -50, "-50 CENTS" } };
    for (const auto& c : cases)
        EXPECT_EQ (SPCZParams::centsText (c.value), juce::String (c.text)) << c.value;
}

TEST (Notes, NoteOf)
{
    // Cents are 1200 * log2 of the ratio to the nearest note, so 450 Hz is 38.9 above A4 and gives
    // 39. At 49 cents the lower note still holds. Octave numbers go on below zero: 4 Hz is 38
    // cents under C-2 at 4.088 Hz. Zero and negative frequencies have no note.
    const struct { double hz; const char* name; int cents; } cases[] = {
        { 440.0, "A4", 0 }, { 261.6256, "C4", 0 }, { 450.0, "A4", 39 }, { 27.5, "A0", 0 }, { 16.35, "C0", 0 },
        { 0.0, "", 0 }, { -5.0, "", 0 }, { 466.16, "A#4", 0 }, { 8.1758, "C-1", 0 }, { 4.0, "C-2", -38 },
        { 880.0 * std::pow (2.0, 0.49 / 12.0), "A5", 49 }, { 1.0e-3, "C-14", 3 },
    };
    for (const auto& c : cases)
    {
        const auto note = spcz::noteOf (c.hz);
        EXPECT_EQ (note.name, juce::String (c.name)) << c.hz;
        EXPECT_EQ (note.cents, c.cents) << c.hz;
    }

    // NaN compares false with everything, so a plain test for hz <= 0 would let it through to the
    // logarithm.
    EXPECT_EQ (spcz::noteOf (std::numeric_limits<double>::quiet_NaN()).name, juce::String());
    EXPECT_EQ (spcz::noteOf (std::numeric_limits<double>::infinity()).name, juce::String());
}
