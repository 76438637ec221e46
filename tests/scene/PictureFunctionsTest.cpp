/*
 * Checks three helpers that prepare what the editor draws: fitting one line of text into a width,
 * darkening a picture into a glass panel with rounded corners, and copying a picture into an
 * opaque one. The fitting tests measure text with the same embedded typefaces they hand to the
 * code, so expected widths come from measurement and not from constants. The glass tests fill a
 * picture with one flat colour, apply the effect in place and sample single pixels. The copying
 * tests compare the format, bounds and pixels of the result with those expected from the source.
 */
#include "editor/PictureFunctions.h"

#include "BinaryData.h"
#include "editor/EmbeddedResource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class Fitted : public ::testing::Test
{
protected:
    vantlekit::KitFonts fonts = embeddedFontPair<vantlekit::KitFonts>(); // widths independent of the machine's fonts

    // The default weight and kerning equal what fit() passes on. If they differed, an area
    // computed from this width would no longer match the text being fitted.
    float width (const juce::String& text, float size, bool bold = true, float kerning = 0.02f) const
    {
        return fonts.get (bold, size, kerning).getStringWidthFloat (text);
    }

    vantlekit::TextItem fit (const juce::String& text, float areaWidth, float size = 19.0f, float minSize = 11.0f) const
    {
        return spczkit::fitted (fonts, text, true, size, minSize, 0.02f, { 5.0f, 22.0f, areaWidth, 24.0f },
                                juce::Justification::centred, juce::Colours::orange);
    }
};

juce::Image filled (juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
{
    // Left uncleared because clear() overwrites every pixel straight away.
    juce::Image picture (format, w, h, false);
    picture.clear (picture.getBounds(), colour);
    return picture;
}

void expectRgb (juce::Colour c, int r, int g, int b, const char* where)
{
    EXPECT_EQ (c.getRed(), r) << where;
    EXPECT_EQ (c.getGreen(), g) << where;
    EXPECT_EQ (c.getBlue(), b) << where;
}
} // namespace

// --- fitted ---------------------------------------------------------------------------------

TEST_F (Fitted, TextThatFitsKeepsItsSizeAndIsUpperCased)
{
    ASSERT_NE (fonts.bold, nullptr);
    const auto item = fit ("440.0 hz", 200.0f);
    EXPECT_EQ (item.text, "440.0 HZ");
    EXPECT_FLOAT_EQ (item.font.getHeight(), 19.0f);
    EXPECT_FALSE (item.halo);
    EXPECT_EQ (item.colour, juce::Colours::orange);
    EXPECT_EQ (item.area, juce::Rectangle<float> (5.0f, 22.0f, 200.0f, 24.0f));
    EXPECT_EQ (item.justification, juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (item.font.getExtraKerningFactor(), 0.02f);
}

TEST_F (Fitted, ShrinksInQuarterSteps)
{
    const juce::String text = "LOUDEST PEAK";
    // 18.0 lies on the quarter grid counted down from 19, the other two lie between steps: an area
    // made for 15.3 ends at 15.25, one made for 12.6 at 12.5.
    for (const float target : { 18.0f, 15.3f, 12.6f })
    {
        // The extra 0.01 keeps rounding in the width comparison from rejecting a text that fits
        // exactly.
        const float area = width (text, target) + 0.01f;
        const auto item = fit (text, area);
        const float size = item.font.getHeight();

        EXPECT_EQ (item.text, text);
        EXPECT_LT (size, 19.0f);
        // Quarters are exact in binary, so the remainder comes out near 0 and not just under 0.25.
        EXPECT_NEAR (std::fmod (19.0f - size, 0.25f), 0.0f, 1.0e-4f) << "size " << size;
        EXPECT_LE (width (text, size), area) << "size " << size;
        // One step larger must overflow, which shows that the shrinking stopped at the first size
        // that fits.
        EXPECT_GT (width (text, size + 0.25f), area) << "size " << size;
    }
}

TEST_F (Fitted, StopsUpToAQuarterBelowTheMinimumAndKeepsShortTextsWhole)
{
    // Two letters never fit into one unit: returned whole at the last size tried.
    const auto item = fit ("ab", 1.0f, 19.0f, 11.1f);
    EXPECT_EQ (item.text, "AB");
    // Stepping down from 19 reaches 11.25, still above 11.1, so one more step is taken and ends at
    // 11.0.
    EXPECT_FLOAT_EQ (item.font.getHeight(), 11.0f);

    // With two letters kept at each end, a text of four has nothing left for the dots to replace.
    const auto four = fit ("abcd", 1.0f);
    EXPECT_EQ (four.text, "ABCD");
    EXPECT_FLOAT_EQ (four.font.getHeight(), 11.0f);
}

TEST_F (Fitted, EightLettersThatNeverFitKeepTwoAtEachEnd)
{
    // The results fit a split of n / 2 characters on the left and (n - 1) / 2 on the right: eight
    // letters start at 4 + 3 and stop at n 5 with 2 + 2, where five letters begin.
    EXPECT_EQ (fit ("abcdefgh", 1.0f).text, "AB...GH");
    EXPECT_EQ (fit ("abcde", 1.0f).text, "AB...DE");
}

TEST_F (Fitted, ElidesTheMiddleOneCharacterPerRound)
{
    // At the minimum size each round keeps one character fewer of the original text; white
    // space next to the dots is trimmed.
    struct Case { juce::String text; juce::String expected; };
    const Case cases[] = {
        { "WXYZ ABCDEFGHIJ",  "WXYZ...FGHIJ" },   // fifth round (n 11): "WXYZ " + "FGHIJ"
        { "ABCDEFGHIJ KLMN",  "ABCDE...KLMN" },   // fifth round (n 11): "ABCDE" + " KLMN"
        { "ABCDEFGHIJKLMNOP", "ABCDE...LMNOP" },  // sixth round (n 11)
        { "ABCDEFGHIJKLMNOP", "ABCDEF...LMNOP" }, // fifth round (n 12): 6 + 5
    };
    for (const auto& c : cases)
    {
        const float area = width (c.expected, 11.0f) + 0.01f;
        // The whole text must overflow even at the minimum size, or the dots would not be needed.
        ASSERT_GT (width (c.text, 11.0f), area);
        const auto item = fit (c.text, area);
        EXPECT_EQ (item.text, c.expected) << c.text;
        EXPECT_FLOAT_EQ (item.font.getHeight(), 11.0f);
    }
}

// --- glass ----------------------------------------------------------------------------------

TEST (Glass, SamplePointsAtScaleOne)
{
    auto picture = filled (juce::Image::RGB, 40, 30, juce::Colour (100, 150, 200));
    spczkit::glass::apply (picture, 1.0f);

    // Here d runs from the pixel's centre to the arc's centre, 8 pixels in from both sides: for
    // (0, 0) it is 7.5 * sqrt (2) = 10.61.
    expectRgb (picture.getPixelAt (0, 0), 100, 150, 200, "corner (0, 0): d 10.61, coverage 0");
    expectRgb (picture.getPixelAt (1, 1), 100, 150, 200, "(1, 1): d 9.19, coverage 0");
    expectRgb (picture.getPixelAt (39, 29), 100, 150, 200, "corner (39, 29)");
    expectRgb (picture.getPixelAt (39, 0), 100, 150, 200, "corner (39, 0)");
    expectRgb (picture.getPixelAt (20, 0), 42, 64, 87, "middle of the top row: 0.4 c + k");
    expectRgb (picture.getPixelAt (0, 15), 42, 64, 87, "middle of the left column");
    expectRgb (picture.getPixelAt (20, 15), 42, 64, 87, "centre");
    // d is 5.5 * sqrt (2) = 7.78, and 8.5 - 7.78 gives the 0.72. Red goes that share of the way
    // from 100 to 42: 100 - 0.72 * 58 = 58.
    expectRgb (picture.getPixelAt (2, 2), 58, 88, 118, "(2, 2): coverage 0.72");
    expectRgb (picture.getPixelAt (7, 7), 42, 64, 87, "(7, 7): inside the corner arc");
}

TEST (Glass, CornerScalesWithThePixelScale)
{
    auto picture = filled (juce::Image::RGB, 80, 60, juce::Colour (100, 150, 200));
    spczkit::glass::apply (picture, 2.0f);
    // The arc's centre is now at (16, 16), so this pixel is 13.5 * sqrt (2) = 19.09 away, beyond
    // the radius of 16. At scale 1 the same pixel was partly covered.
    expectRgb (picture.getPixelAt (2, 2), 100, 150, 200, "(2, 2) at scale 2: outside the arc");
    expectRgb (picture.getPixelAt (40, 0), 42, 64, 87, "top row middle");
    EXPECT_FLOAT_EQ (spczkit::glass::coverage (0, 0, 80, 60, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ (spczkit::glass::coverage (40, 30, 80, 60, 2.0f), 1.0f);
}

TEST (Glass, LeavesAlphaAloneAndEmptyPicturesUntouched)
{
    auto picture = filled (juce::Image::ARGB, 40, 30, juce::Colour (100, 150, 200));
    spczkit::glass::apply (picture, 1.0f);
    EXPECT_EQ (picture.getPixelAt (20, 0), juce::Colour (42, 64, 87));
    EXPECT_EQ (picture.getPixelAt (20, 0).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colour (100, 150, 200));

    juce::Image empty;
    spczkit::glass::apply (empty, 1.0f);
    EXPECT_FALSE (empty.isValid());
}

TEST (Glass, ExtremeChannelValues)
{
    auto picture = filled (juce::Image::RGB, 40, 30, juce::Colour (255, 0, 5));
    // The added constants raise very dark channels: 0 becomes 4 and 5 becomes 9.
    spczkit::glass::apply (picture, 1.0f);
    expectRgb (picture.getPixelAt (20, 15), 104, 4, 9, "0.4 * 255 + 2 = 104, 0 + 4, 2 + 7");
}

// --- pictures::from -------------------------------------------------------------------------

TEST (PicturesFrom, EmptySourceGivesOneBlackPixel)
{
    const auto copy = spczkit::pictures::from (juce::Image());
    ASSERT_TRUE (copy.isValid());
    EXPECT_EQ (copy.getWidth(), 1);
    EXPECT_EQ (copy.getHeight(), 1);
    EXPECT_EQ (copy.getFormat(), juce::Image::RGB);
    EXPECT_EQ (copy.getPixelAt (0, 0), juce::Colours::black);
}

TEST (PicturesFrom, CopiesEveryPixelIntoANewOpaquePicture)
{
    juce::Image source (juce::Image::RGB, 31, 17, false);
    // Red encodes the column and green the row, both at most 240, so no value wraps and a shifted
    // or transposed copy would show.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x)
            source.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 8), (juce::uint8) (y * 15), (juce::uint8) (x + y)));

    const auto copy = spczkit::pictures::from (source);
    // Images share pixel data when assigned, so a different address shows that the pixels really
    // were copied.
    EXPECT_NE (copy.getPixelData(), source.getPixelData());
    ASSERT_EQ (copy.getBounds(), source.getBounds());
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x)
            ASSERT_EQ (copy.getPixelAt (x, y), source.getPixelAt (x, y)) << x << ", " << y;
}

TEST (PicturesFrom, TransparentSourceBecomesOpaque)
{
    // Cleared to transparent black, which must turn into opaque black in the copy.
    juce::Image source (juce::Image::ARGB, 6, 4, true);
    source.setPixelAt (1, 1, juce::Colour (10, 200, 30));
    const auto copy = spczkit::pictures::from (source);
    EXPECT_EQ (copy.getFormat(), juce::Image::RGB);
    EXPECT_FALSE (copy.hasAlphaChannel());
    EXPECT_EQ (copy.getBounds(), source.getBounds());
    EXPECT_EQ (copy.getPixelAt (1, 1), juce::Colour (10, 200, 30));
    EXPECT_EQ (copy.getPixelAt (0, 0), juce::Colours::black);
}
