#include "editor/EmbeddedResource.h"
#include "editor/LogoView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The logo as the editor places it, on the embedded scene and typefaces.
struct Logo
{
    SceneArt scene;
    vantle::Fonts fonts = embeddedFontPair<vantle::Fonts>();
    motion::LogoView view { scene, fonts, "spectrum analyzer" };

    Logo() { view.setBounds (282, 44, 396, 94); }

    // Paints the logo into a picture at `scale` physical pixels per unit.
    juce::Image paint (float scale)
    {
        juce::Image out (juce::Image::RGB, juce::roundToInt (396 * scale), juce::roundToInt (94 * scale), true);
        juce::Graphics g (out);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, false);
        return out;
    }
};

double meanBrightness (const juce::Image& picture)
{
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            sum += c.getRed() + c.getGreen() + c.getBlue();
        }
    return sum / (3.0 * picture.getWidth() * picture.getHeight());
}

int validFrames (const motion::LogoView& view)
{
    int n = 0;
    for (int i = 0; i < 9; ++i)
        n += view.frame (i).isValid() ? 1 : 0;
    return n;
}
} // namespace

// --- building ---------------------------------------------------------------------------------

TEST (LogoView, NothingIsBuiltBeforeTheFirstPaint)
{
    Logo logo;
    EXPECT_EQ (logo.view.getBuildCount(), 0);
    EXPECT_FLOAT_EQ (logo.view.getBuiltScale(), -1.0f);
    EXPECT_EQ (validFrames (logo.view), 0);
}

TEST (LogoView, FirstPaintAtScaleTwoBuildsFullSizePicturesAndOnlyTheCurrentFrame)
{
    Logo logo;
    logo.view.setGlowStep (3);
    logo.paint (2.0f);

    EXPECT_EQ (logo.view.getBuildCount(), 1);
    EXPECT_FLOAT_EQ (logo.view.getBuiltScale(), 2.0f);
    EXPECT_EQ (logo.view.backdropImage().getWidth(), 792);
    EXPECT_EQ (logo.view.backdropImage().getHeight(), 188);
    ASSERT_TRUE (logo.view.frame (3).isValid());
    EXPECT_EQ (logo.view.frame (3).getWidth(), 792);
    EXPECT_EQ (logo.view.frame (3).getHeight(), 188);
    EXPECT_EQ (validFrames (logo.view), 1);
}

TEST (LogoView, RepaintsReuseTheFramesAndAScaleChangeRebuildsOnce)
{
    Logo logo;
    logo.paint (1.0f);
    const void* first = logo.view.frame (0).getPixelData();

    logo.paint (1.0f);
    logo.paint (1.0005f);  // within the tolerance: the same pictures
    EXPECT_EQ (logo.view.getBuildCount(), 1);
    EXPECT_EQ (logo.view.frame (0).getPixelData(), first);

    logo.view.setGlowStep (5);
    logo.paint (1.0f);
    EXPECT_EQ (logo.view.getBuildCount(), 1);
    EXPECT_EQ (validFrames (logo.view), 2);

    // Another display density: one rebuild, the cache emptied, then reused there.
    logo.paint (2.0f);
    logo.paint (2.0f);
    EXPECT_EQ (logo.view.getBuildCount(), 2);
    EXPECT_EQ (validFrames (logo.view), 1);
    EXPECT_EQ (logo.view.frame (5).getWidth(), 792);
    EXPECT_FALSE (logo.view.frame (0).isValid());
}

TEST (LogoView, AMoveOrANewSizeRebuildsThePictures)
{
    Logo logo;
    logo.paint (1.0f);
    const auto before = logo.view.backdropImage().getPixelAt (10, 10);

    logo.view.setBounds (282, 44, 200, 50);
    logo.paint (1.0f);
    EXPECT_EQ (logo.view.backdropImage().getWidth(), 200);
    EXPECT_EQ (logo.view.backdropImage().getHeight(), 50);
    EXPECT_EQ (logo.view.frame (0).getWidth(), 200);

    // Moved down the sky: the crop now shows another part of the scene.
    logo.view.setBounds (282, 300, 396, 94);
    logo.paint (1.0f);
    EXPECT_EQ (logo.view.backdropImage().getWidth(), 396);
    EXPECT_NE (logo.view.backdropImage().getPixelAt (10, 10), before);
    EXPECT_EQ (logo.view.getBuildCount(), 3);

    logo.paint (1.0f);
    EXPECT_EQ (logo.view.getBuildCount(), 3);
}

TEST (LogoView, AZeroSizedLogoBuildsNothing)
{
    Logo logo;
    logo.view.setBounds (282, 44, 0, 0);
    juce::Image out (juce::Image::RGB, 10, 10, true);
    juce::Graphics g (out);
    logo.view.paint (g);
    EXPECT_EQ (logo.view.getBuildCount(), 0);
    EXPECT_EQ (validFrames (logo.view), 0);
}

TEST (LogoView, PaintShowsTheFrameOfTheStepPixelForPixel)
{
    Logo logo;
    logo.view.setGlowStep (6);
    const auto shown = logo.paint (2.0f);
    const auto& frame = logo.view.frame (6);
    for (auto p : { juce::Point<int> (10, 10), juce::Point<int> (400, 60), juce::Point<int> (396, 150) })
        EXPECT_EQ (shown.getPixelAt (p.x, p.y).getARGB(), frame.getPixelAt (p.x, p.y).getARGB()) << p.toString();

    // The unlit frame differs from step 6 at a sampled pixel, so a paint that drew the wrong
    // frame could not pass the comparisons above.
    const auto& unlit = logo.view.frame (0);
    bool differs = false;
    for (auto p : { juce::Point<int> (10, 10), juce::Point<int> (400, 60), juce::Point<int> (396, 150) })
        differs = differs || unlit.getPixelAt (p.x, p.y) != frame.getPixelAt (p.x, p.y);
    EXPECT_TRUE (differs);
}

// --- glow step --------------------------------------------------------------------------------

TEST (LogoView, GlowStepIsClampedToZeroToEight)
{
    Logo logo;
    struct Case { int in, out; bool changed; };
    for (const auto& c : { Case { 5, 5, true }, Case { 5, 5, false }, Case { 12, 8, true },
                           Case { -3, 0, true }, Case { std::numeric_limits<int>::max(), 8, true },
                           Case { std::numeric_limits<int>::min(), 0, true } })
    {
        EXPECT_EQ (logo.view.setGlowStep (c.in), c.changed) << c.in;
        EXPECT_EQ (logo.view.getGlowStep(), c.out) << c.in;
    }
}

TEST (LogoView, StepForALightLevel)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float level; int step; };
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.06f, 0 }, Case { 0.07f, 1 }, Case { 0.5f, 4 },
                           Case { 1.0f, 8 }, Case { 3.0f, 8 }, Case { -1.0f, 0 },
                           Case { std::nanf (""), 0 }, Case { -std::nanf (""), 0 },
                           Case { inf, 8 }, Case { -inf, 0 } })
        EXPECT_EQ (motion::LogoView::stepFor (c.level), c.step) << c.level;
}

// Each step only strengthens the glow: the frame's mean brightness rises with the step, while the
// letters' faces stay the same in every frame.
class GlowFrames : public ::testing::TestWithParam<float> {};

TEST_P (GlowFrames, EachStepIsBrighterThanTheOneBeforeAndTheLettersDoNotChange)
{
    const float scale = GetParam();
    Logo logo;
    std::vector<juce::Image> frames;
    for (int step = 0; step <= 8; ++step)
    {
        logo.view.setGlowStep (step);
        frames.push_back (logo.paint (scale));
    }

    for (int step = 1; step <= 8; ++step)
        EXPECT_GT (meanBrightness (frames[(size_t) step]), meanBrightness (frames[(size_t) step - 1]) + 0.01)
            << "step " << step;

    // Inside the T's stem (an opaque face) every frame has the same pixel.
    const auto origin = logo.view.letterOrigin();
    const juce::Point<int> stem (juce::roundToInt ((origin.x + 335.9f) * scale), juce::roundToInt ((origin.y + 40.0f) * scale));
    ASSERT_TRUE (logo.view.letterOutlines().contains (335.9f, 40.0f));
    for (const auto& f : frames)
        EXPECT_EQ (f.getPixelAt (stem.x, stem.y).getARGB(), frames[0].getPixelAt (stem.x, stem.y).getARGB());
}


// The glow fades across the gap between the V and the E as it does between the other letters:
// the light it adds there changes by small steps from pixel to pixel, down the middle of the
// gap from above the letters to their middle and along a row through the halo above them, with
// no straight edge where a box was cut out of it.
TEST_P (GlowFrames, TheGlowFadesAcrossTheGapAfterTheVWithoutAnEdge)
{
    const float scale = GetParam();
    Logo logo;
    logo.view.setGlowStep (8);
    const auto picture = logo.paint (scale);
    const auto& backdrop = logo.view.backdropImage();
    const auto origin = logo.view.letterOrigin();

    // The light the frame adds to the backdrop at a point of the letters' units.
    const auto added = [&] (float x, float y)
    {
        const int px = (int) ((origin.x + x) * scale), py = (int) ((origin.y + y) * scale);
        const auto f = picture.getPixelAt (px, py), b = backdrop.getPixelAt (px, py);
        return (f.getRed() - b.getRed()) + (f.getGreen() - b.getGreen()) + (f.getBlue() - b.getBlue());
    };
    const float step = 1.0f / scale;  // one pixel
    const auto largestStep = [&] (juce::Point<float> from, juce::Point<float> to)
    {
        const int n = (int) (from.getDistanceFrom (to) / step);
        int largest = 0;
        for (int i = 0; i < n; ++i)
        {
            const auto a = from + (to - from) * ((float) i / (float) n);
            const auto b = from + (to - from) * ((float) (i + 1) / (float) n);
            largest = std::max (largest, std::abs (added (b.x, b.y) - added (a.x, a.y)));
        }
        return largest;
    };

    // There is glow in the middle of the gap, as between the E and the Y.
    EXPECT_GT (added (86.6f, 35.0f), 30) << "the gap after the V has no glow";

    const int down = largestStep ({ 86.6f, 8.0f }, { 86.6f, 35.0f });
    const int across = largestStep ({ 76.0f, 17.2f }, { 97.0f, 17.2f });
    EXPECT_LE (down, 10) << "a straight edge across the gap";
    EXPECT_LE (across, 30) << "a straight edge down the gap's sides";
}

// In the E's counters the frames show the backdrop and the glow alone. There
// the glow's share of each pixel grows with its opacity, from 0.357 at step 0 through 0.42 at
// step 4 to 0.483 at step 8.
TEST_P (GlowFrames, GlowOpacityRunsFromStepZeroToStepEight)
{
    const float scale = GetParam();
    Logo logo;
    for (int step : { 0, 4, 8 })
    {
        logo.view.setGlowStep (step);
        logo.paint (scale);
    }
    const auto& backdrop = logo.view.backdropImage();
    const auto origin = logo.view.letterOrigin();

    // The two counters of the E, clear of its strokes and their shadows, where the glow is strong.
    const juce::Rectangle<float> regions[] { { 100.0f, 27.0f, 18.0f, 4.0f }, { 100.0f, 40.0f, 18.0f, 4.0f } };

    // The glow added at `step` over the glow added at step 0, summed over the regions.
    const auto ratio = [&] (int step)
    {
        double added = 0.0, base = 0.0;
        int samples = 0;
        for (const auto area : regions)
            for (float y = area.getY(); y <= area.getBottom(); y += 0.5f)
                for (float x = area.getX(); x <= area.getRight(); x += 0.5f)
                {
                    const int px = (int) ((origin.x + x) * scale), py = (int) ((origin.y + y) * scale);
                    const auto b = backdrop.getPixelAt (px, py);
                    const auto sum = [&b] (juce::Colour c)
                    {
                        return (double) (c.getRed() - b.getRed()) + (c.getGreen() - b.getGreen()) + (c.getBlue() - b.getBlue());
                    };
                    const double zero = sum (logo.view.frame (0).getPixelAt (px, py));
                    if (zero >= 30.0)
                    {
                        base += zero;
                        added += sum (logo.view.frame (step).getPixelAt (px, py));
                        ++samples;
                    }
                }
        EXPECT_GT (samples, 50);
        return base > 0.0 ? added / base : 0.0;
    };

    EXPECT_NEAR (ratio (8), 0.483 / 0.357, 0.04);
    EXPECT_NEAR (ratio (4), 0.42 / 0.357, 0.04);
}

INSTANTIATE_TEST_SUITE_P (Scales, GlowFrames, ::testing::Values (1.0f, 2.0f));

// --- outlines ---------------------------------------------------------------------------------

TEST (LogoView, LettersFillTheirBoundsAndNoMore)
{
    Logo logo;
    const auto b = logo.view.letterOutlines().getBounds();
    EXPECT_NEAR (b.getX(), 5.77f, 0.005f);
    EXPECT_NEAR (b.getRight(), 354.23f, 0.005f);
    EXPECT_NEAR (b.getY(), 19.38f, 0.005f);
    EXPECT_NEAR (b.getBottom(), 50.62f, 0.005f);
}

TEST (LogoView, TheBadgeIsARingFromItsLeftEdgeTo42_67HoldingThePeakMark)
{
    Logo logo;
    const auto& letters = logo.view.letterOutlines();
    const auto& peak = logo.view.peakOutline();

    // The ring: ink on all four sides, none in the middle, none right of it up to the V.
    EXPECT_TRUE (letters.contains (7.0f, 35.0f));
    EXPECT_TRUE (letters.contains (41.5f, 35.0f));
    EXPECT_TRUE (letters.contains (24.22f, 20.5f));
    EXPECT_TRUE (letters.contains (24.22f, 49.5f));
    for (float x = 12.0f; x <= 37.0f; x += 1.0f)
        for (float y = 25.0f; y <= 45.0f; y += 1.0f)
            EXPECT_FALSE (letters.contains (x, y)) << x << "," << y;
    for (float x = 42.75f; x <= 50.0f; x += 0.5f)
        for (float y = 19.5f; y <= 50.5f; y += 1.0f)
            EXPECT_FALSE (letters.contains (x, y)) << x << "," << y;

    // The peak mark's box, and its apex on the centre line.
    const auto pb = peak.getBounds();
    EXPECT_NEAR (pb.getX(), 15.1f, 0.005f);
    EXPECT_NEAR (pb.getRight(), 33.34f, 0.005f);
    EXPECT_NEAR (pb.getY(), 27.79f, 0.005f);
    EXPECT_NEAR (pb.getBottom(), 37.85f, 0.005f);

    juce::Point<float> apex { 0.0f, 1.0e9f };
    for (juce::PathFlatteningIterator it (peak); it.next();)
        if (it.y1 < apex.y)
            apex = { it.x1, it.y1 };
    EXPECT_NEAR (apex.x, 24.22f, 0.05f);

    // A thin band: ink just under the apex, none a band's width below it.
    EXPECT_TRUE (peak.contains (24.22f, 28.3f));
    EXPECT_FALSE (peak.contains (24.22f, 29.3f));
}

// Wide geometric capitals draw O as a rounded rectangle, so a ring drawn like a letter reads as
// one ("OVEYRANT"). The badge therefore has a frame far lighter than the letters' strokes and
// corners much tighter than theirs.
TEST (LogoView, TheBadgeIsALightSquareFrameUnlikeTheLetters)
{
    Logo logo;
    const auto& letters = logo.view.letterOutlines();

    // Curves flattened finely: the default tolerance would cut a small corner off by its chord.
    const auto inked = [&letters] (juce::Point<float> p) { return letters.contains (p, 0.01f); };

    // The width of the ink run that starts at x0 on the line y.
    const auto inkRun = [&inked] (float x0, float y)
    {
        float x = x0;
        while (inked ({ x + 0.025f, y }))
            x += 0.05f;
        return x - x0;
    };

    const float frame = inkRun (5.77f, 35.0f);
    const float stem = inkRun (90.2f, 39.5f);   // the E's upright, below its middle bar
    EXPECT_GT (frame, 1.0f);
    EXPECT_GT (stem, 3.0f);
    EXPECT_LT (frame, 0.5f * stem) << "frame " << frame << ", letter stroke " << stem;

    // One unit in from each outer corner along the diagonal: the badge's corner is inked, the E's
    // (a letter's rounding) is not.
    for (const auto corner : { juce::Point<float> (5.77f, 19.38f), juce::Point<float> (42.67f, 19.38f),
                               juce::Point<float> (5.77f, 50.62f), juce::Point<float> (42.67f, 50.62f) })
    {
        const juce::Point<float> in (corner.x < 24.0f ? 1.0f : -1.0f, corner.y < 35.0f ? 1.0f : -1.0f);
        EXPECT_TRUE (inked (corner + in)) << corner.toString();
    }
    EXPECT_FALSE (inked ({ 91.2f, 20.38f }));
    EXPECT_FALSE (inked ({ 91.2f, 49.62f }));
}

// The mark is a bell: feet on its bottom line at both ends, a rounded head at the apex (not a
// spike), rising steadily to it and falling the same way after it.
TEST (LogoView, ThePeakMarkIsASymmetricBell)
{
    Logo logo;
    const auto& peak = logo.view.peakOutline();

    // The top of the band in the column x (the band's upper edge).
    const auto topAt = [&peak] (float x)
    {
        for (float y = 27.0f; y <= 38.5f; y += 0.02f)
            if (peak.contains ({ x, y }, 0.01f))
                return y;
        return 1.0e9f;
    };

    const float apex = 24.22f, half = (33.34f - 15.1f) / 2.0f, top = 27.79f, bottom = 37.85f;
    EXPECT_NEAR (topAt (apex), top, 0.05f);
    EXPECT_GT (topAt (15.3f), bottom - 1.5f);
    EXPECT_GT (topAt (33.14f), bottom - 1.5f);

    // A rounded head: a fifth of the way out it has dropped by less than half its height.
    EXPECT_LT (topAt (apex - 0.2f * half), top + 0.5f * (bottom - top));
    EXPECT_LT (topAt (apex + 0.2f * half), top + 0.5f * (bottom - top));

    float previous = topAt (15.3f);
    for (float d = 0.9f * half; d >= 0.0f; d -= 0.1f * half)
    {
        const float left = topAt (apex - d), right = topAt (apex + d);
        EXPECT_NEAR (left, right, 0.08f) << d;
        EXPECT_LE (left, previous + 0.03f) << d;
        previous = left;
    }
}

TEST (LogoView, TheStripAfterTheVIsFreeOfInkAndLettersSitOnBothSides)
{
    Logo logo;
    const auto& letters = logo.view.letterOutlines();
    for (float x = 83.2f; x <= 90.1f; x += 0.25f)
        for (float y = 19.5f; y <= 50.5f; y += 0.5f)
            EXPECT_FALSE (letters.contains (x, y)) << x << "," << y;
    EXPECT_TRUE (letters.contains (82.6f, 19.6f));   // the V's right arm
    EXPECT_TRUE (letters.contains (91.0f, 35.0f));   // the E's stem

    // At the editor's placement the strip is (101, 25) to (109, 61) in the logo.
    EXPECT_EQ (logo.view.exclusionBox(), juce::Rectangle<int> (101, 25, 8, 36));
}

// --- descriptor, scene and clicks ---------------------------------------------------------------

TEST (LogoView, DescriptorIsUpperCasedUnderTheLetters)
{
    Logo logo;
    const auto layout = logo.view.layout();
    ASSERT_EQ (layout.texts.size(), 1u);
    EXPECT_EQ (layout.texts[0].text, "SPECTRUM ANALYZER");
    EXPECT_EQ (layout.texts[0].area, juce::Rectangle<float> (18.0f, 64.0f, 360.0f, 22.0f));
    EXPECT_FLOAT_EQ (layout.texts[0].font.getHeight(), motion::LogoView::descriptorSize);
}

// The backdrop is the scene under the logo, darkened by a soft oval: by 36 % at its centre, by
// 22 % at 0.6 of its radius, not at all at the corners outside it.
TEST (LogoView, TheBackdropIsTheSceneUnderAVignette)
{
    Logo logo;
    logo.paint (1.0f);
    const auto& backdrop = logo.view.backdropImage();

    juce::Image plain (juce::Image::RGB, 396, 94, true);
    {
        juce::Graphics g (plain);
        logo.scene.draw (g, { 282.0f, 44.0f });
    }

    const auto darkening = [&] (juce::Point<int> p)
    {
        const auto a = backdrop.getPixelAt (p.x, p.y), b = plain.getPixelAt (p.x, p.y);
        const double shown = a.getRed() + a.getGreen() + a.getBlue(), scene = b.getRed() + b.getGreen() + b.getBlue();
        EXPECT_GT (scene, 60.0) << p.toString();
        return 1.0 - shown / scene;
    };

    // The oval's centre is (198, 44) in the logo, its radii 201.6 across and 57.6 down.
    EXPECT_NEAR (darkening ({ 198, 44 }), 0.36, 0.03);
    EXPECT_NEAR (darkening ({ 198 - 121, 44 }), 0.22, 0.03);
    EXPECT_NEAR (darkening ({ 198, 44 + 35 }), 0.22, 0.03);
    EXPECT_NEAR (darkening ({ 1, 1 }), 0.0, 0.02);
    EXPECT_NEAR (darkening ({ 394, 92 }), 0.0, 0.02);
}

TEST (LogoView, WithoutScenePicturesTheBackdropShowsTheFallbackGradient)
{
    SceneArt bare { juce::Image(), juce::Image() };
    vantle::Fonts fonts;
    motion::LogoView view (bare, fonts, "SPECTRUM ANALYZER");
    view.setBounds (282, 44, 396, 94);

    juce::Image out (juce::Image::RGB, 396, 94, true);
    {
        juce::Graphics g (out);
        view.paintEntireComponent (g, false);
    }
    // A corner lies outside the vignette: there the backdrop is the fallback's deep blue.
    const auto corner = view.backdropImage().getPixelAt (1, 1);
    EXPECT_GT (corner.getBlue(), corner.getRed());
    EXPECT_GT (corner.getBlue(), 20);
}

TEST (LogoView, ClicksReachTheComponentUnderneath)
{
    Logo logo;
    juce::Component parent, below;
    parent.setBounds (0, 0, 960, 600);
    parent.setVisible (true);
    below.setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (below);
    parent.addAndMakeVisible (logo.view);

    EXPECT_EQ (parent.getComponentAt (300, 70), &below);
    EXPECT_EQ (parent.getComponentAt (480, 120), &below);
}
