/*
 * Checks the key glyphs in two forms: as geometry, from the steps that iconStrokes returns, and as
 * pixels, from what drawIcon paints into an off-screen image. boundsOf reduces the steps of a
 * glyph to one rectangle, which the tests compare across areas of different size and shape. The
 * base area is an 18 x 18 square with its centre at (9, 9), and expected positions are worked out
 * from that centre. Mirrored pairs are compared in both forms, because equal bounds alone would
 * not prove that the shapes inside match.
 */
#include "kit/DarkKeyIcons.h"

#include "KitWidgetsSupport.h"

#include <gtest/gtest.h>

using vantle::Icon;

namespace
{
const Icon glyphs[] = { Icon::menu, Icon::save, Icon::previous, Icon::next, Icon::undo,
                        Icon::redo, Icon::settings, Icon::help, Icon::power };

// Joins the bare path bounds and leaves stroke thickness out, so the painted glyph can reach
// beyond this rectangle by about half a line width. An icon without steps gives an empty
// rectangle.
juce::Rectangle<float> boundsOf (Icon icon, juce::Rectangle<float> area)
{
    // The first step replaces this empty rectangle; a union with it would pull the origin into the
    // result.
    juce::Rectangle<float> all;
    for (const auto& step : vantle::iconStrokes (icon, area))
        all = all.isEmpty() ? step.path.getBounds() : all.getUnion (step.path.getBounds());
    return all;
}
} // namespace

TEST (DarkKeyIcons, NoneAndUnknownValuesDrawNothingButSetTheColour)
{
    for (auto icon : { Icon::none, static_cast<Icon> (10), static_cast<Icon> (-1) })
    {
        EXPECT_TRUE (vantle::iconStrokes (icon, { 0, 0, 18, 18 }).empty());

        // The colour set by drawIcon is the one a following fill uses.
        const auto image = kittest::render (18, 18, 1.0f, juce::Colours::black, [icon] (juce::Graphics& g)
        {
            // Blue goes in first so that red under the later fill can only come from drawIcon,
            // even though it has nothing to draw.
            g.setColour (juce::Colours::blue);
            vantle::drawIcon (g, icon, { 0, 0, 18, 18 }, juce::Colours::red);
            g.fillRect (0, 0, 2, 2);
        });
        EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
        EXPECT_EQ (image.getPixelAt (9, 9), juce::Colours::black);
    }
}

TEST (DarkKeyIcons, StrokeThicknessIsOneSixthOfTheUnitButPowerIsThicker)
{
    for (auto icon : glyphs)
    {
        for (float side : { 18.0f, 36.0f })
        {
            // Thickness grows with the area: at side 36 the factor is 2, so lines are 3.2 thick
            // and the power glyph 3.8.
            const float s = side / 18.0f;
            for (const auto& step : vantle::iconStrokes (icon, { 0, 0, side, side }))
            {
                if (step.filled)
                    continue;
                EXPECT_FLOAT_EQ (step.thickness, (icon == Icon::power ? 1.9f : 1.6f) * s) << (int) icon;
            }
        }
    }
}

TEST (DarkKeyIcons, GlyphSizeFollowsTheSmallerSideAndSitsOnTheCentre)
{
    for (auto icon : glyphs)
    {
        const auto square = boundsOf (icon, { 0, 0, 18, 18 });
        // The smaller side is still 18, so the size stays the same while the centre moves from x =
        // 9 to 18, which is the shift of 9 expected below.
        const auto wide = boundsOf (icon, { 0, 0, 36, 18 });
        EXPECT_NEAR (wide.getWidth(), square.getWidth(), 1e-3) << (int) icon;
        EXPECT_NEAR (wide.getHeight(), square.getHeight(), 1e-3) << (int) icon;
        EXPECT_NEAR (wide.getX() - square.getX(), 9.0f, 1e-3) << (int) icon;
        EXPECT_NEAR (wide.getY(), square.getY(), 1e-3) << (int) icon;

        // Every glyph stays inside its 18 × 18 square.
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, 18, 18).contains (square)) << (int) icon;
    }
}

// Offsets in the comments below count from the centre: the chevron's -2.5 to +3 becomes x 6.5 to
// 12, and its -6 to +6 becomes y 3 to 15.
TEST (DarkKeyIcons, KnownGeometry)
{
    // Menu: three 14-unit lines, 10 units from top to bottom line.
    EXPECT_EQ (boundsOf (Icon::menu, { 0, 0, 18, 18 }), juce::Rectangle<float> (2, 4, 14, 10));
    // Save: a 14 × 14 square.
    EXPECT_EQ (boundsOf (Icon::save, { 0, 0, 18, 18 }), juce::Rectangle<float> (2, 2, 14, 14));
    // Next: chevron from x -2.5 to +3, y -6 to +6.
    EXPECT_EQ (boundsOf (Icon::next, { 0, 0, 18, 18 }), juce::Rectangle<float> (6.5f, 3, 5.5f, 12));
    // Help: the circle of radius 8 bounds everything.
    auto help = boundsOf (Icon::help, { 0, 0, 18, 18 });
    EXPECT_NEAR (help.getX(), 1.0f, 1e-3);
    EXPECT_NEAR (help.getWidth(), 16.0f, 1e-3);
    // Power: one stroked path, the line reaching up to -7.5.
    const auto power = vantle::iconStrokes (Icon::power, { 0, 0, 18, 18 });
    ASSERT_EQ (power.size(), 1u);
    EXPECT_NEAR (power[0].path.getBounds().getY(), 1.5f, 1e-3);
    // Settings: eight filled teeth, then ring and hub stroked.
    const auto gear = vantle::iconStrokes (Icon::settings, { 0, 0, 18, 18 });
    ASSERT_EQ (gear.size(), 10u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (gear[(size_t) i].filled);
    EXPECT_FALSE (gear[8].filled);
    EXPECT_FALSE (gear[9].filled);
}

TEST (DarkKeyIcons, PairsAreMirrorImages)
{
    const std::pair<Icon, Icon> pairs[] = { { Icon::previous, Icon::next }, { Icon::undo, Icon::redo } };
    const float scale = 4.0f;
    for (auto [a, b] : pairs)
    {
        const auto boundsA = boundsOf (a, { 0, 0, 18, 18 });
        const auto boundsB = boundsOf (b, { 0, 0, 18, 18 });
        // Mirroring about x = 9 turns x into 18 - x: next spans 6.5 to 12, so previous has to span
        // 6 to 11.5.
        EXPECT_NEAR (boundsA.getX(), 18.0f - boundsB.getRight(), 1e-3);
        EXPECT_NEAR (boundsA.getY(), boundsB.getY(), 1e-3);
        EXPECT_NEAR (boundsA.getWidth(), boundsB.getWidth(), 1e-3);
        EXPECT_NEAR (boundsA.getHeight(), boundsB.getHeight(), 1e-3);

        auto draw = [] (Icon icon)
        {
            return kittest::render (18, 18, 4.0f, juce::Colours::black, [icon] (juce::Graphics& g)
            { vantle::drawIcon (g, icon, { 0, 0, 18, 18 }, juce::Colours::white); });
        };
        const auto imageA = draw (a);
        const auto imageB = draw (b);
        // 18 units at scale 4 make 72 pixels, so column x is compared with column 71 - x.
        const int size = (int) (18 * scale);
        int mismatches = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (! kittest::near (imageA.getPixelAt (x, y), imageB.getPixelAt (size - 1 - x, y), 24))
                    ++mismatches;
        EXPECT_EQ (mismatches, 0) << (int) a;
    }
}
