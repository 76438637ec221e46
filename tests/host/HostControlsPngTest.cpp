// The host program's picture of the editor shows the settings it was given on the controls: the
// choice rows, the foot keys and the knobs, read back by pixels at their places.

#include "HostRunner.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
const juce::Colour accent (0xFF5FD0F2);

bool isAccent (juce::Colour c)
{
    return std::abs ((int) c.getRed() - (int) accent.getRed()) < 45 && std::abs ((int) c.getGreen() - (int) accent.getGreen()) < 45
        && std::abs ((int) c.getBlue() - (int) accent.getBlue()) < 45;
}

bool isLightGrey (juce::Colour c)
{
    return c.getPerceivedBrightness() > 0.8f && c.getSaturation() < 0.12f;
}
} // namespace

TEST (HostProgramPicture, SettingsShowOnTheControls)
{
    for (int scale : { 1, 2 })
    {
        TempFolder temp;
        const auto png = temp.file ("editor.png");
        const auto r = runHost ({ "--png", png.getFullPathName().toStdString(), "--seconds", "0.5", "--scale", std::to_string (scale),
                                  "--set", "tilt=0", "--set", "range=2", "--set", "source=4", "--set", "peak=0" });
        ASSERT_TRUE (r.exited && r.status == 0) << r.out << r.err;
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), 960 * scale);

        auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * (float) scale), (int) (y * (float) scale)); };
        auto where = [&] (const char* what) { return std::string (what) + " at scale " + std::to_string (scale); };

        // Range row (40, 86, 210 x 30): the third of three segments is selected, the first is not.
        EXPECT_TRUE (isAccent (at (40 + 210 * 5.0f / 6.0f, 93))) << where ("120 DB selected") << at (215, 93).toDisplayString (true);
        EXPECT_TRUE (isLightGrey (at (40 + 210 / 6.0f, 93))) << where ("60 DB not selected");
        // Resolution row keeps its default, the middle one.
        EXPECT_TRUE (isAccent (at (710 + 105, 93))) << where ("4096 selected");
        // Source row (330, 480, 290 x 30): the fifth of five, R.
        EXPECT_TRUE (isAccent (at (330 + 290 * 0.9f, 487))) << where ("R selected");
        EXPECT_TRUE (isLightGrey (at (330 + 290 * 0.1f, 487))) << where ("STEREO not selected");

        // PEAK (360, 558, 92 x 28) is off: a light key, not the lit accent one; RESET is dimmed with it.
        EXPECT_TRUE (isLightGrey (at (440, 565))) << where ("PEAK off") << at (440, 565).toDisplayString (true);
        EXPECT_FALSE (isAccent (at (440, 565)));
        EXPECT_LT (at (530, 565).getPerceivedBrightness(), at (440, 565).getPerceivedBrightness() - 0.1f) << where ("RESET dimmed");

        // Knobs: tilt at 0 has no value arc at the top of its ring; speed at 1.4 s (past the middle) has.
        const float arcTop = 498.0f - 33.6f;
        EXPECT_FALSE (isAccent (at (96, arcTop))) << where ("tilt at 0") << at (96, arcTop).toDisplayString (true);
        EXPECT_TRUE (isAccent (at (244, arcTop))) << where ("speed arc") << at (244, arcTop).toDisplayString (true);
    }
}

TEST (HostProgramPicture, ProgramsAndPresetFilesShowOnTheControls)
{
    TempFolder temp;
    ASSERT_TRUE (temp.file ("Close L.spectrumpreset")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<SpectrumAnalyzer program=\"0\" product=\"SpectrumAnalyzer\" presetFormat=\"1\">\n"
                                       "  <PARAM id=\"range\" value=\"0\"/>\n"
                                       "  <PARAM id=\"source\" value=\"3\"/>\n"
                                       "  <PARAM id=\"peak\" value=\"0\"/>\n"
                                       "</SpectrumAnalyzer>\n"));

    struct Case
    {
        const char* what;
        std::vector<std::string> options;
        int range, source;  // the selected segments
        bool peak;
    };
    const Case cases[] = {
        { "program Stereo / Side", { "--program", "8" }, 1, 2, true },
        { "preset file", { "--preset", temp.path ("Close L.spectrumpreset") }, 0, 3, false },
    };

    for (const auto& c : cases)
    {
        const auto png = temp.file ("editor.png");
        std::vector<std::string> args { "--png", png.getFullPathName().toStdString(), "--seconds", "0.5" };
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto r = runHost (args);
        ASSERT_TRUE (r.exited && r.status == 0) << c.what << r.out << r.err;
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid()) << c.what;

        // The centre of segment i of a row, a little above the row's middle (clear of its label).
        auto segment = [&] (juce::Rectangle<int> box, int i, int count)
        {
            return image.getPixelAt (box.getX() + (int) ((float) box.getWidth() * ((float) i + 0.5f) / (float) count),
                                     box.getY() + 7);
        };
        const juce::Rectangle<int> rangeBox (40, 86, 210, 30), sourceBox (330, 480, 290, 30);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (isAccent (segment (rangeBox, i, 3)), i == c.range) << c.what << ": range segment " << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (isAccent (segment (sourceBox, i, 5)), i == c.source) << c.what << ": source segment " << i;
        EXPECT_EQ (isAccent (image.getPixelAt (440, 565)), c.peak) << c.what << ": PEAK";
    }
}
