// Colour sets, typeface pairs, ink bounds and the halo drawing of kit texts.
#include "kit/KitBase.h"
#include "editor/EmbeddedResource.h"
#include "tests/support/GlyphRecorder.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Holds both faces through reference-counted pointers, so fonts built from them share the same
// typeface objects.
struct EmbeddedFaces
{
    juce::Typeface::Ptr regular = embeddedTypeface ("DMSans-Regular.ttf");
    juce::Typeface::Ptr bold = embeddedTypeface ("DMSans-Bold.ttf");
};

// The faces load on the first call, inside a running test rather than during static
// initialisation. Later calls return the same objects, which lets tests compare typeface pointers.
const EmbeddedFaces& faces()
{
    static const EmbeddedFaces shared;
    return shared;
}
} // namespace

//==============================================================================
TEST (Palette, IsOneSharedSetWithTheKitColours)
{
    const auto& first = vantle::palette();
    const auto& second = vantle::palette();
    // Comparing addresses, not values, proves that both calls return one object; two equal copies
    // would fail.
    EXPECT_EQ (&first, &second);

    // Each pair sets a field beside its expected value as 0xAARRGGBB, alpha in the top byte.
    const std::vector<std::pair<juce::Colour, juce::uint32>> expected {
        { first.ground, 0xFF000000 },  { first.face, 0xFF1B1B1D },   { first.faceHover, 0xFF2A2A2E },
        { first.faceEdge, 0xFF2E2E33 }, { first.text, 0xFFF4F4F4 },  { first.textDim, 0xFFA9ABB0 },
        { first.textOnLight, 0xFF000000 }, { first.accent, 0xFF5FD0F2 }, { first.warm, 0xFFFFB020 },
        { first.panel, 0xFF121214 },   { first.edge, 0xFF34353A },   { first.rule, 0xFF2A2B30 } };
    // The index in the message counts along the list above from zero, so "palette field 3" means
    // faceEdge. Reordering the list changes these numbers.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (expected[i].first.getARGB(), expected[i].second) << "palette field " << i;
}

TEST (Inks, IsOneSharedSetWithTheKitInks)
{
    const auto& first = vantlekit::inks();
    EXPECT_EQ (&first, &vantlekit::inks());

    // The sheen entry is the only translucent one: alpha 0x24 is 36 of 255, about 14 percent
    // white. The others are opaque.
    const std::vector<std::pair<juce::Colour, juce::uint32>> expected {
        { first.ink, 0xFFF4F4F5 },  { first.inkDim, 0xFFA7A9B0 }, { first.inkFaint, 0xFF6C6E76 },
        { first.well, 0xFF0C0D0F }, { first.body, 0xFF1B1C20 },   { first.bodyHigh, 0xFF2A2C31 },
        { first.sheen, 0x24FFFFFF }, { first.inkDark, 0xFF0B0B0D } };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (expected[i].first.getARGB(), expected[i].second) << "ink field " << i;
}

//==============================================================================
TEST (Fonts, EmbeddedTypefacesAreFound)
{
    // These two are assertions because the checks below dereference the pointers; a missing face
    // ends the test here.
    ASSERT_NE (faces().regular, nullptr);
    ASSERT_NE (faces().bold, nullptr);
    // Both faces report the same family name, so a name alone cannot tell bold from regular. Tests
    // that need the difference compare typeface pointers.
    EXPECT_EQ (faces().regular->getName(), "DM Sans");
    EXPECT_EQ (faces().bold->getName(), "DM Sans");
}

template <typename FontPair>
class FontPairTest : public ::testing::Test {};

using FontPairs = ::testing::Types<vantle::Fonts, vantlekit::KitFonts>;

// The cases by the pair's name ("Fonts", "KitFonts") in place of their index.
struct FontPairName
{
    template <typename FontPair>
    static std::string GetName (int)
    {
        return std::is_same_v<FontPair, vantle::Fonts> ? "Fonts" : "KitFonts";
    }
};
TYPED_TEST_SUITE (FontPairTest, FontPairs, FontPairName);

TYPED_TEST (FontPairTest, MissingTypefaceFallsBackToSystemSansSerif)
{
    // Value initialisation leaves both typeface pointers null, which is the missing case under
    // test.
    const TypeParam empty {};

    const auto bold = empty.get (true, 12.0f, 0.06f);
    // JUCE uses a placeholder name for its default sans serif, so this comparison does not depend
    // on which fonts the machine has installed.
    EXPECT_EQ (bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (bold.isBold());
    EXPECT_FLOAT_EQ (bold.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (bold.getExtraKerningFactor(), 0.06f);

    const auto plain = empty.get (false, 15.0f, 0.0f);
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (plain.isBold());
    // Comparing whole fonts also catches a stray style, scale or underline that the single checks
    // would miss.
    EXPECT_EQ (plain, juce::Font (15.0f, juce::Font::plain));

    // Only the missing face falls back: the regular one is still used when present.
    TypeParam onlyRegular {};
    onlyRegular.regular = faces().regular;
    // A missing bold must not be replaced by the regular face that is present, which would report
    // "DM Sans" here.
    EXPECT_EQ (onlyRegular.get (true, 12.0f, 0.0f).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (onlyRegular.get (false, 12.0f, 0.0f).getTypefaceName(), "DM Sans");
}

TYPED_TEST (FontPairTest, PresentTypefaceIsUsedAtTheGivenHeightAndKerning)
{
    TypeParam fonts {};
    fonts.regular = faces().regular;
    fonts.bold = faces().bold;

    const auto bold = fonts.get (true, 12.0f, 0.06f);
    EXPECT_EQ (bold.getTypefaceName(), "DM Sans");
    // The pointer check shows that the bold face was chosen, since the regular one would pass the
    // name check too.
    EXPECT_EQ (bold.getTypefacePtr().get(), faces().bold.get());
    EXPECT_FLOAT_EQ (bold.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (bold.getExtraKerningFactor(), 0.06f);

    const auto regular = fonts.get (false, 15.0f, 0.0f);
    EXPECT_EQ (regular.getTypefacePtr().get(), faces().regular.get());
    EXPECT_FLOAT_EQ (regular.getHeight(), 15.0f);
    EXPECT_EQ (regular.getExtraKerningFactor(), 0.0f);
    // A font made straight from a typeface starts at a default height, so the expected one needs
    // its height set before the two can be equal.
    EXPECT_EQ (regular, juce::Font (faces().regular).withHeight (15.0f));

    // The two faces really differ: bold text is wider.
    EXPECT_GT (bold.withHeight (20.0f).withExtraKerningFactor (0.0f).getStringWidthFloat ("SPECTRUM"),
               fonts.get (false, 20.0f, 0.0f).getStringWidthFloat ("SPECTRUM"));
}

//==============================================================================
namespace
{
// Uses the regular face at height 14 without extra kerning, so text, area and justification are
// all that vary between the ink tests.
vantle::TextItem item (const juce::String& text, juce::Rectangle<float> area, juce::Justification j)
{
    vantle::Fonts fonts { faces().regular, faces().bold };
    return { text, fonts.get (false, 14.0f, 0.0f), area, j, vantle::palette().text };
}
} // namespace

TEST (TextItemInk, EmptyTextInksNothingAtTheOrigin)
{
    const auto ink = item ({}, { 10.0f, 20.0f, 100.0f, 20.0f }, juce::Justification::centred).ink();
    // The expected rectangle has zero size at 0, 0, not at the area's own corner 10, 20.
    EXPECT_EQ (ink, juce::Rectangle<float>());
}

TEST (TextItemInk, GlyphsAreJustifiedInsideTheArea)
{
    // The centre of this area is x 10 + 60 = 70 and y 20 + 12 = 32, which the checks below compare
    // against.
    const juce::Rectangle<float> area { 10.0f, 20.0f, 120.0f, 24.0f };
    struct Case { juce::Justification justification; float expectedCentreX; };
    // The -1 entries are never read: left and right cases are checked at their edge, and only the
    // centred case uses expectedCentreX.
    const Case cases[] {
        { juce::Justification::centredLeft, -1.0f },
        { juce::Justification::centred, area.getCentreX() },
        { juce::Justification::centredRight, -1.0f },
    };

    for (const auto& c : cases)
    {
        const auto ink = item ("LEVEL", area, c.justification).ink();
        SCOPED_TRACE (c.justification.getFlags());
        // The position checks mean something only for real ink, so an empty result stops the test
        // first.
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (area.contains (ink));
        // Ink follows the glyph shapes rather than the font's line box, so its centre may sit
        // slightly off the area's centre. The edge checks below allow two units for the blank
        // space beside a letter.
        EXPECT_NEAR (ink.getCentreY(), area.getCentreY(), 2.0f);
        if (c.justification.testFlags (juce::Justification::left))
            EXPECT_NEAR (ink.getX(), area.getX(), 2.0f);
        else if (c.justification.testFlags (juce::Justification::right))
            EXPECT_NEAR (ink.getRight(), area.getRight(), 2.0f);
        else
            EXPECT_NEAR (ink.getCentreX(), c.expectedCentreX, 1.0f);
    }
}

TEST (TextItemInk, TextLongerThanTheAreaMeasuresOnlyWhatFits)
{
    const juce::Rectangle<float> area { 0.0f, 0.0f, 60.0f, 20.0f };
    const auto longItem = item ("SPECTRUM ANALYZER", area, juce::Justification::centredLeft);
    // Makes sure the text really overflows: it must be wider than 60 * 1.5 = 90 units, or the test
    // would measure a text that fits.
    ASSERT_GT (longItem.font.getStringWidthFloat (longItem.text), area.getWidth() * 1.5f);

    const auto ink = longItem.ink();
    EXPECT_GT (ink.getWidth(), 0.0f);
    EXPECT_LE (ink.getRight(), area.getRight() + 1.0f);

    // The ink equals that of the longest beginning of the text that fits the width (the
    // framework allows one unit of slack).
    juce::String fitting;
    // Tries every prefix and keeps the last that is at most 60 + 1 = 61 units wide, which is the
    // longest one since width grows with length.
    for (int n = 1; n <= longItem.text.length(); ++n)
        if (longItem.font.getStringWidthFloat (longItem.text.substring (0, n)) <= area.getWidth() + 1.0f)
            fitting = longItem.text.substring (0, n);
    // Copying the item keeps font, area and left justification equal, so both texts start at the
    // same x and their ink can be compared exactly.
    auto shortItem = longItem;
    // If the longest prefix ends at the space between the words, that space is dropped, leaving
    // only letters that have ink.
    shortItem.text = fitting.trimEnd();
    EXPECT_EQ (ink, shortItem.ink());
}

//==============================================================================
namespace
{
using testsupport::GlyphRecorder;

// A single letter makes each drawing pass show up as one recorded glyph. The area leaves a margin
// inside the 50 by 40 images for the halo, and white text over a red halo lets pixel tests tell
// the two apart.
vantlekit::TextItem kitItem (bool halo)
{
    vantlekit::KitFonts fonts { faces().regular, faces().bold };
    return { "H", fonts.get (true, 20.0f, 0.0f), { 10.0f, 5.0f, 30.0f, 26.0f },
             juce::Justification::centred, juce::Colours::white, halo, juce::Colour (0xA0FF0000) };
}
} // namespace

TEST (KitTextItemDraw, WithoutHaloTheTextIsDrawnOnce)
{
    juce::Image image (juce::Image::ARGB, 50, 40, true);
    // Graphics sends its drawing calls to the recorder, so the test sees glyph positions and
    // colours rather than pixels. The recorder must outlive the Graphics made from it.
    GlyphRecorder recorder (image);
    juce::Graphics g (recorder);
    kitItem (false).draw (g);

    ASSERT_EQ (recorder.glyphs.size(), 1u);
    EXPECT_EQ (recorder.glyphs[0].colour, juce::Colours::white);
}

TEST (KitTextItemDraw, HaloPassesComeFirstAtTheirOffsetsThenTheText)
{
    juce::Image image (juce::Image::ARGB, 50, 40, true);
    GlyphRecorder recorder (image);
    juce::Graphics g (recorder);
    const auto halo = kitItem (true);
    halo.draw (g);

    // Five halo passes plus the text itself. The assertion also protects the indexing below.
    ASSERT_EQ (recorder.glyphs.size(), 6u);
    // The text is drawn last, on top of the halo, so its position is the reference for every
    // offset.
    const auto base = recorder.glyphs.back().position;
    EXPECT_EQ (recorder.glyphs.back().colour, juce::Colours::white);

    // Offsets in drawing order, with positive y pointing down. Two passes go downwards, by 1 and
    // 1.6 units, so the halo is deeper below the text than above it.
    const juce::Point<float> offsets[] { { 0, 1 }, { 1, 0 }, { -1, 0 }, { 0, -1 }, { 0, 1.6f } };
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (recorder.glyphs[i].colour, halo.haloColour);
        EXPECT_NEAR (recorder.glyphs[i].position.x - base.x, offsets[i].x, 1.0e-4f);
        EXPECT_NEAR (recorder.glyphs[i].position.y - base.y, offsets[i].y, 1.0e-4f);
    }
}

namespace
{
// Bounds of the pixels that differ from the black background, and of those that are the text's
// own white.
struct Extent { juce::Rectangle<int> any, white; };

// The returned bounds are in image pixels, so distances between them grow with scale.
Extent render (const vantlekit::TextItem& textItem, int scale)
{
    juce::Image image (juce::Image::RGB, 50 * scale, 40 * scale, true);
    {
        // The Graphics lives in its own block so that its drawing is finished before the pixels
        // are read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The item keeps its unit coordinates and the transform enlarges it: at scale 2 the area
        // from x 10 to 40 covers pixels 20 to 80.
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        textItem.draw (g);
    }

    Extent e;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const juce::Rectangle<int> px (x, y, 1, 1);
            // White text raises red and green, the halo only red. The limit of 40 drops the
            // faintest edge pixels: one halo pass covering a quarter of a pixel gives 160 / 4 = 40
            // and is not counted.
            if (c.getRed() > 40 || c.getGreen() > 40)
                e.any = e.any.isEmpty() ? px : e.any.getUnion (px);
            // The halo has no green or blue, so requiring all three channels keeps it out of the
            // white bounds.
            if (c.getRed() > 250 && c.getGreen() > 250 && c.getBlue() > 250)
                e.white = e.white.isEmpty() ? px : e.white.getUnion (px);
        }
    return e;
}
} // namespace

class KitTextItemHaloPixels : public ::testing::TestWithParam<int> {};

// Renders the same letter with and without halo and compares how far the coloured pixels reach.
TEST_P (KitTextItemHaloPixels, HaloSurroundsTheTextByItsOffsets)
{
    const int scale = GetParam();
    const auto plain = render (kitItem (false), scale);
    const auto halo = render (kitItem (true), scale);
    ASSERT_FALSE (plain.any.isEmpty());

    // The text itself is unchanged by its halo; the halo reaches one unit to either side and
    // above, and 1.6 units below.
    EXPECT_EQ (halo.white, plain.white);
    const float s = static_cast<float> (scale);
    // One unit is s pixels, and the tolerance of one pixel absorbs edge smoothing.
    EXPECT_NEAR (plain.any.getX() - halo.any.getX(), s, 1.0f);
    EXPECT_NEAR (halo.any.getRight() - plain.any.getRight(), s, 1.0f);
    EXPECT_NEAR (plain.any.getY() - halo.any.getY(), s, 1.0f);
    // At scale 2 the expected distance is 3.2, so 3 or 4 whole pixels pass; at scale 1 it is 1.6,
    // so 1 or 2 pass.
    EXPECT_NEAR (halo.any.getBottom() - plain.any.getBottom(), 1.6f * s, 1.0f);
}

// Guards against drawing the halo as one merged shape, in which overlaps would not add up and red
// would stop at 160.
TEST_P (KitTextItemHaloPixels, OverlappingTranslucentPassesBuildUp)
{
    const int scale = GetParam();
    auto textItem = kitItem (true);
    textItem.colour = juce::Colours::transparentBlack;   // leave only the halo

    juce::Image image (juce::Image::RGB, 50 * scale, 40 * scale, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        textItem.draw (g);
    }

    // Inside the stems all five passes cover each other: far redder than one pass of alpha 0xA0.
    int maxRed = 0;
    // One fully covered pixel inside a stem is enough, so the maximum is taken instead of an
    // average that edges would lower.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            maxRed = std::max (maxRed, static_cast<int> (image.getPixelAt (x, y).getRed()));
    // Over black, one full pass gives red 160, two give about 220 and five about 253. The limit of
    // 200 therefore fails for a single pass.
    EXPECT_GT (maxRed, 0xA0 + 40);
}

// Scale 2 is the stricter run for the side distances: they must be 1 to 3 pixels, so a halo that
// adds nothing fails there.
INSTANTIATE_TEST_SUITE_P (Scales, KitTextItemHaloPixels, ::testing::Values (1, 2));
