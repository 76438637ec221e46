#include "editor/SceneArt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
juce::Image filled (int w, int h, juce::Colour colour)
{
    // The false leaves the new pixels unset, which costs nothing because the clear covers the full
    // bounds.
    juce::Image picture (juce::Image::RGB, w, h, false);
    picture.clear (picture.getBounds(), colour);
    return picture;
}

// The two colours differ widely in red and blue, so no resampling error within the tolerances used
// here can pass one for the other.
const juce::Colour oneXColour { 0xFFC03020 };
const juce::Colour twoXColour { 0xFF2040C0 };

// An absent picture is handed over as a null juce::Image. The sizes are exactly 1:2, as in the
// embedded pair.
SceneArt fakeScene (bool withOneX, bool withTwoX)
{
    return SceneArt (withOneX ? filled (960, 504, oneXColour) : juce::Image(),
                     withTwoX ? filled (1920, 1008, twoXColour) : juce::Image());
}

// Alpha is left out of the comparison. The channels are 8 bits wide and promoted to int before the
// subtraction, so a difference may go negative without wrapping; a difference equal to the
// tolerance still passes.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 0)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Copies of a juce::Image share one pixel block, so equal addresses mean the very same picture and
// not just equal contents. The pointer is for comparing while the image is alive; it keeps nothing
// alive itself.
const void* pixelsOf (const juce::Image& picture)
{
    return picture.getPixelData();
}
} // namespace

// --- plate choice ---------------------------------------------------------------------------

enum class Plate { oneX, twoX, rescaled };

struct PlateCase
{
    bool oneX, twoX;
    float scale;
    Plate expected;
    // 960 x 504 times the scale, rounded: at 1.002 that is 961.92 x 505.008, so 962 x 505.
    int width, height;
    juce::Colour colour;  // tells which picture the plate came from
};

class PlateChoice : public ::testing::TestWithParam<PlateCase> {};

TEST_P (PlateChoice, PicksOrBuildsThePlate)
{
    const auto& c = GetParam();
    auto art = fakeScene (c.oneX, c.twoX);
    const auto& plate = art.plateFor (c.scale);

    ASSERT_TRUE (plate.isValid());
    EXPECT_EQ (plate.getWidth(), c.width);
    EXPECT_EQ (plate.getHeight(), c.height);
    // The centre lies far from the borders, where rescaling may blend in other values. One step of
    // tolerance covers rounding in the resampler.
    EXPECT_TRUE (sameColour (plate.getPixelAt (plate.getWidth() / 2, plate.getHeight() / 2), c.colour, 1));

    // Size and colour can't tell a picture from an equal copy of it, so the switch compares pixel
    // blocks. A rescaled plate must also be the cached one, recorded under the scale that was
    // asked for.
    switch (c.expected)
    {
        case Plate::oneX:     EXPECT_EQ (pixelsOf (plate), pixelsOf (art.oneX())); break;
        case Plate::twoX:     EXPECT_EQ (pixelsOf (plate), pixelsOf (art.twoX())); break;
        case Plate::rescaled: EXPECT_EQ (pixelsOf (plate), pixelsOf (art.cachedPlate()));
                              EXPECT_FLOAT_EQ (art.cachedPlateScale(), c.scale); break;
    }
}

// Scales 0.0005 off 1 and 0.0008 off 2 still get the picture itself, while 0.002 off 1 gets a
// rescaled plate. With one picture absent the other is rescaled, even at exactly 1 or 2.
INSTANTIATE_TEST_SUITE_P (Scales, PlateChoice, ::testing::Values (
    PlateCase { true,  true,  1.0f,    Plate::oneX,     960,  504,  oneXColour },
    PlateCase { true,  true,  1.0005f, Plate::oneX,     960,  504,  oneXColour },
    PlateCase { true,  true,  0.9995f, Plate::oneX,     960,  504,  oneXColour },
    PlateCase { true,  true,  2.0f,    Plate::twoX,     1920, 1008, twoXColour },
    PlateCase { true,  true,  2.0008f, Plate::twoX,     1920, 1008, twoXColour },
    PlateCase { true,  true,  1.5f,    Plate::rescaled, 1440, 756,  twoXColour },   // above 1: from 2x
    PlateCase { true,  true,  1.25f,   Plate::rescaled, 1200, 630,  twoXColour },
    PlateCase { true,  true,  0.75f,   Plate::rescaled, 720,  378,  oneXColour },   // below 1: from 1x
    PlateCase { true,  true,  1.002f,  Plate::rescaled, 962,  505,  twoXColour },   // just outside 1
    PlateCase { false, true,  1.0f,    Plate::rescaled, 960,  504,  twoXColour },   // no 1x picture
    PlateCase { false, true,  0.75f,   Plate::rescaled, 720,  378,  twoXColour },
    PlateCase { true,  false, 2.0f,    Plate::rescaled, 1920, 1008, oneXColour },   // no 2x picture
    PlateCase { true,  false, 1.5f,    Plate::rescaled, 1440, 756,  oneXColour }));

TEST (SceneArtPlate, RescaledPlateIsReusedWithinTolerance)
{
    auto art = fakeScene (true, true);
    const void* first = pixelsOf (art.plateFor (1.5f));
    EXPECT_EQ (pixelsOf (art.plateFor (1.5005f)), first);
    EXPECT_EQ (pixelsOf (art.plateFor (1.4995f)), first);
    // The recorded scale stays at the one the plate was built for. If near requests moved it, a
    // run of small steps could drift away from the plate's real size without a rebuild.
    EXPECT_FLOAT_EQ (art.cachedPlateScale(), 1.5f);

    // Another scale replaces it.
    EXPECT_EQ (art.plateFor (1.25f).getWidth(), 1200);
    EXPECT_FLOAT_EQ (art.cachedPlateScale(), 1.25f);

    // The embedded pictures do not disturb the cached plate.
    art.plateFor (1.0f);
    // Both results are dropped: what counts is that scales served by a ready-made picture leave
    // the cached 1.25 plate in place.
    art.plateFor (2.0f);
    EXPECT_FLOAT_EQ (art.cachedPlateScale(), 1.25f);
}

TEST (SceneArtPlate, TinyPhysicalScaleDrawsWithTheQuarterPlate)
{
    auto art = fakeScene (true, true);
    // 96 x 60 is a 960 x 600 area at scale 0.1, so the drawing falls on the target.
    juce::Image target (juce::Image::RGB, 96, 60, true);
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (0.1f));
        // Nothing passes a scale here, so it has to come from the context's transform. The 0.1
        // ends in a plate of scale 0.25: 960 / 4 = 240 by 504 / 4 = 126.
        art.draw (g, {});
    }
    EXPECT_EQ (art.cachedPlate().getWidth(), 240);
    EXPECT_EQ (art.cachedPlate().getHeight(), 126);
    EXPECT_FLOAT_EQ (art.cachedPlateScale(), 0.25f);
}

// --- the embedded scene ---------------------------------------------------------------------

class EmbeddedScene : public ::testing::Test
{
protected:
    // Default construction brings the embedded pictures. GoogleTest builds a new fixture for each
    // test, so no cached plate carries over.
    SceneArt art;
};

TEST_F (EmbeddedScene, LoadsBothPictures)
{
    ASSERT_TRUE (art.oneX().isValid());
    ASSERT_TRUE (art.twoX().isValid());
    EXPECT_EQ (art.oneX().getBounds(), juce::Rectangle<int> (0, 0, 960, 504));
    EXPECT_EQ (art.twoX().getBounds(), juce::Rectangle<int> (0, 0, 1920, 1008));
    // An unknown name gives a null picture, which callers can test with isValid.
    EXPECT_FALSE (SceneArt::image ("no-such-picture.jpg").isValid());
}

struct CropCase
{
    juce::Rectangle<float> area;
    float scale;
};

// WithParamInterface adds GetParam to the existing fixture. TestWithParam would bring in a second
// ::testing::Test base.
class CropMatchesScene : public EmbeddedScene, public ::testing::WithParamInterface<CropCase> {};

TEST_P (CropMatchesScene, PixelForPixel)
{
    const auto& c = GetParam();
    // The exact float comparison holds because the scales are the literals 1 and 2. Another scale
    // would need its own reference, since it has no picture that matches pixel for pixel.
    const auto& scene = c.scale == 1.0f ? art.oneX() : art.twoX();
    ASSERT_TRUE (scene.isValid());

    const auto crop = art.crop (c.area, c.scale);
    const int w = juce::roundToInt (c.area.getWidth() * c.scale);
    const int h = juce::roundToInt (c.area.getHeight() * c.scale);
    ASSERT_EQ (crop.getWidth(), w);
    ASSERT_EQ (crop.getHeight(), h);
    EXPECT_EQ (crop.getFormat(), juce::Image::RGB);

    // Where the crop starts inside the scene picture. The readout at scale 2 starts at x 640 * 2 =
    // 1280 and y (448 - 40) * 2 = 816, and its 592 x 176 pixels end at 1872 x 992, within 1920 x
    // 1008.
    const int dx = juce::roundToInt (c.area.getX() * c.scale);
    const int dy = juce::roundToInt ((c.area.getY() - 40.0f) * c.scale);

    const juce::Image::BitmapData a (crop, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (scene, juce::Image::BitmapData::readOnly);
    int mismatches = 0;
    // BitmapData does no bounds checking in release builds, so an area added to the list must lie
    // wholly inside the scene. Mismatches are counted to give one failure instead of one per
    // pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.getPixelColour (x, y) != b.getPixelColour (x + dx, y + dy))
                ++mismatches;
    EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (EditorBoxes, CropMatchesScene, ::testing::Values (
    CropCase { { 24.0f, 140.0f, 912.0f, 296.0f }, 1.0f },    // spectrum display
    CropCase { { 24.0f, 140.0f, 912.0f, 296.0f }, 2.0f },
    CropCase { { 640.0f, 448.0f, 296.0f, 88.0f }, 1.0f },    // readout
    CropCase { { 640.0f, 448.0f, 296.0f, 88.0f }, 2.0f },
    CropCase { { 0.0f, 40.0f, 960.0f, 504.0f }, 1.0f }));    // the whole scene

TEST_F (EmbeddedScene, CropBeyondTheSceneIsBlack)
{
    // Fill freed heap memory first, so that a crop that forgot to clear would show it.
    for (int i = 0; i < 4; ++i)
        filled (120, 40, juce::Colours::white);

    // The crop has the same 120 x 40 size as the freed white pictures, which makes it likely that
    // the allocator hands their memory back.
    const auto crop = art.crop ({ 400.0f, 0.0f, 120.0f, 40.0f }, 1.0f);  // the header, above the scene
    for (int y = 0; y < crop.getHeight(); ++y)
        for (int x = 0; x < crop.getWidth(); ++x)
            ASSERT_EQ (crop.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;

    // The scene fills rows 40 to 543 (40 + 504 = 544), so the four probes sit on either side of
    // its first and last row.
    const auto whole = art.crop ({ 0.0f, 0.0f, 960.0f, 600.0f }, 1.0f);
    EXPECT_EQ (whole.getPixelAt (480, 39), juce::Colours::black);
    EXPECT_EQ (whole.getPixelAt (480, 40), art.oneX().getPixelAt (480, 0));
    EXPECT_EQ (whole.getPixelAt (480, 543), art.oneX().getPixelAt (480, 503));
    EXPECT_EQ (whole.getPixelAt (480, 544), juce::Colours::black);
}

TEST (SceneArtFallback, GradientWithoutPictures)
{
    auto art = fakeScene (false, false);
    const auto crop = art.crop ({ 0.0f, 0.0f, 960.0f, 600.0f }, 1.0f);

    // The gradient's probes are the bright middle at (480, 160) and the left end of the last scene
    // row, 543.
    EXPECT_TRUE (sameColour (crop.getPixelAt (480, 160), juce::Colour (0xFF0D1D44), 2));
    EXPECT_TRUE (sameColour (crop.getPixelAt (0, 543), juce::Colour (0xFF03060C), 2));
    // Brightest in the middle, darker towards the corners.
    EXPECT_GT (crop.getPixelAt (480, 160).getBrightness(), crop.getPixelAt (100, 500).getBrightness());
    // Only the scene area is painted.
    EXPECT_EQ (crop.getPixelAt (480, 20), juce::Colours::black);
    EXPECT_EQ (crop.getPixelAt (480, 570), juce::Colours::black);

    // A crop elsewhere shows the same gradient, at its own offset and scale.
    const auto part = art.crop ({ 440.0f, 140.0f, 80.0f, 40.0f }, 2.0f);
    // Pixel (80, 40) at scale 2 is 40 and 20 units into the area, so design point (440 + 40, 140 +
    // 20) = (480, 160), the same point as in the full crop.
    EXPECT_EQ (part.getWidth(), 160);
    EXPECT_TRUE (sameColour (part.getPixelAt (80, 40), crop.getPixelAt (480, 160), 2));
}

// --- lit ------------------------------------------------------------------------------------

namespace
{
// The gain depends on the design y of the row's centre: a bell around 162 with a spread of 11,
// rising from 1.3 to 2.2. Row 21 at scale 1 and top 140 is y 161.5, gain about 2.199, so 110
// becomes 241.9 and then 242. Detail and halo have no term here because a uniform picture has
// none.
int expectedLit (float value, int row, float scale, float top)
{
    const double t = ((row + 0.5) / scale + top - 162.0) / 11.0;
    const double gain = 0.9 * std::exp (-0.5 * t * t) + 1.3;
    return juce::jlimit (0, 255, static_cast<int> (std::nearbyint (value * gain)));
}

// True when the unrounded result lies within 0.01 of a half. There a tiny difference in precision
// can tip the rounding either way, so the caller skips the channel.
bool nearHalf (float value, int row, float scale, float top)
{
    const double t = ((row + 0.5) / scale + top - 162.0) / 11.0;
    const double v = value * (0.9 * std::exp (-0.5 * t * t) + 1.3);
    return std::abs (v - std::floor (v) - 0.5) < 0.01;
}
} // namespace

// brightRowA and brightRowB are the two rows whose centres lie equally far from y 162. At scale 2
// and top 140, rows 43 and 44 are centred on 161.75 and 162.25; at scale 1.5 and top 150, rows 17
// and 18 on 161.67 and 162.33.
struct LitCase { float scale; float top; int brightRowA; int brightRowB; };

class LitUniform : public ::testing::TestWithParam<LitCase> {};

TEST_P (LitUniform, RowsFollowTheHorizonGain)
{
    const auto& c = GetParam();
    const juce::Colour colour (40, 80, 110);
    const int w = 37, h = juce::roundToInt (60.0f * c.scale);
    const auto result = SceneArt::lit (filled (w, h, colour), c.scale, c.top);

    ASSERT_EQ (result.getWidth(), w);
    ASSERT_EQ (result.getHeight(), h);
    EXPECT_EQ (result.getFormat(), juce::Image::RGB);

    for (int y = 0; y < h; ++y)
    {
        const auto first = result.getPixelAt (0, y);
        for (int x = 1; x < w; ++x)
            ASSERT_EQ (result.getPixelAt (x, y), first) << "row " << y << " not uniform at " << x;

        const float channels[3] = { 40.0f, 80.0f, 110.0f };
        const int got[3] = { first.getRed(), first.getGreen(), first.getBlue() };
        for (int k = 0; k < 3; ++k)
            if (! nearHalf (channels[k], y, c.scale, c.top))
            {
                EXPECT_EQ (got[k], expectedLit (channels[k], y, c.scale, c.top)) << "row " << y << " channel " << k;
            }
    }

    // The brightest rows sit 22 design units below the top (design y 162).
    int best = 0;
    for (int y = 0; y < h; ++y)
        best = std::max (best, (int) result.getPixelAt (0, y).getBlue());
    EXPECT_EQ (result.getPixelAt (0, c.brightRowA).getBlue(), best);
    EXPECT_EQ (result.getPixelAt (0, c.brightRowB).getBlue(), best);
    EXPECT_EQ (best, expectedLit (110.0f, c.brightRowA, c.scale, c.top));
    // Far from the band the gain is 1.3.
    EXPECT_EQ (result.getPixelAt (0, h - 1).getBlue(), 143);
}

INSTANTIATE_TEST_SUITE_P (Scales, LitUniform, ::testing::Values (
    LitCase { 1.0f, 140.0f, 21, 22 },
    LitCase { 2.0f, 140.0f, 43, 44 },
    LitCase { 1.5f, 150.0f, 17, 18 }));

TEST (SceneArtLit, IsolatedLightIsBoostedAndHaloed)
{
    // Base 10 with one pixel at 30, far from the horizon (gain 1.3), scale 1 (radii 2 and 2).
    auto picture = filled (21, 21, juce::Colour (10, 10, 10));
    // Around the light the base of 10 is below the blurred 10.8, and that negative detail is cut
    // to 0. The halo therefore spreads a single value.
    picture.setPixelAt (10, 10, juce::Colour (30, 30, 30));
    const auto result = SceneArt::lit (picture, 1.0f, 400.0f);

    // blurred 10.8 -> detail 19.2; halo 19.2 / 25 = 0.768 over the 5 x 5 around it.
    EXPECT_EQ (result.getPixelAt (10, 10).getRed(), 98);   // 19.2 * 3 + 30 * 1.3 + 0.768 * 2.4
    EXPECT_EQ (result.getPixelAt (12, 12).getRed(), 15);   // 13 + 1.84
    // Three pixels from the light, one more than the radius of 2.
    EXPECT_EQ (result.getPixelAt (13, 10).getRed(), 13);   // outside the halo
    EXPECT_EQ (result.getPixelAt (0, 0).getRed(), 13);
}

// The lit picture of the real scene, byte for byte, against its definition worked on whole
// pictures: a blur of the base, the detail above it, a blur of the detail, the weighted sum.
// Crops of several sizes and scales (radii 1/1 to 5/4), short ones included, where the rows that
// the blurs clamp at the top and the bottom overlap.
TEST (SceneArtLit, MatchesTheWholePictureDefinitionOnTheScene)
{
    SceneArt scene;
    struct Crop { juce::Rectangle<float> area; float scale; };
    // The 5 x 1 crop is the extreme: with radius 2 the window is 5 x 5, so all its rows are the
    // same clamped one. At 0.75 the radii differ, 2 and 1.
    const Crop crops[] = { { { 24.0f, 140.0f, 912.0f, 296.0f }, 1.0f },
                           { { 24.0f, 140.0f, 912.0f, 296.0f }, 2.0f },
                           { { 24.0f, 140.0f, 912.0f, 296.0f }, 1.5f },
                           { { 300.0f, 150.0f, 61.0f, 3.0f }, 2.5f },
                           { { 10.0f, 160.0f, 5.0f, 1.0f }, 1.0f },
                           { { 500.0f, 100.0f, 40.0f, 9.0f }, 0.75f } };
    for (const auto& c : crops)
    {
        const auto crop = scene.crop (c.area, c.scale);
        const int w = crop.getWidth(), h = crop.getHeight();
        std::vector<float> base;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto p = crop.getPixelAt (x, y);
                // Three floats per pixel, row after row: the layout boxBlur reads and the index
                // below relies on.
                base.insert (base.end(), { (float) p.getRed(), (float) p.getGreen(), (float) p.getBlue() });
            }
        const auto radii = SceneArt::litRadii (c.scale);
        std::vector<float> blurred, halo;
        SceneArt::boxBlur (base, blurred, w, h, radii.mean);
        std::vector<float> detail (base.size());
        for (size_t i = 0; i < base.size(); ++i)
            detail[i] = std::max (base[i] - blurred[i], 0.0f);
        SceneArt::boxBlur (detail, halo, w, h, radii.halo);

        const auto result = SceneArt::lit (crop, c.scale, c.area.getY());
        ASSERT_EQ (result.getWidth(), w);
        ASSERT_EQ (result.getHeight(), h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
        {
            // Taking the class's own float gain lets all bytes be compared, with no skipping near
            // halves. The uniform test checks that gain against the formula.
            const float gain = SceneArt::horizonGain (y, c.scale, c.area.getY());
            for (int x = 0; x < w; ++x)
            {
                const auto got = result.getPixelAt (x, y);
                const int channels[3] = { got.getRed(), got.getGreen(), got.getBlue() };
                for (int k = 0; k < 3; ++k)
                {
                    const size_t i = ((size_t) y * (size_t) w + (size_t) x) * 3u + (size_t) k;
                    // Float sums depend on their order. The grouping is part of the definition,
                    // since a difference in the last bit can carry a value across a half and
                    // change the byte.
                    const float v = (detail[i] * 3.0f + base[i] * gain) + halo[i] * 2.4f;
                    const int want = juce::jlimit (0, 255, (int) std::nearbyint (v));
                    // The comparison adds 0 or 1, so a crop reports one total of wrong channels.
                    wrong += channels[k] != want;
                }
            }
        }
        EXPECT_EQ (wrong, 0) << w << " x " << h << " at scale " << c.scale;
    }
}

TEST (SceneArtLit, NullSourceGivesNullPicture)
{
    EXPECT_FALSE (SceneArt::lit (juce::Image(), 1.0f, 0.0f).isValid());
}

// --- box blur -------------------------------------------------------------------------------

TEST (SceneArtBlur, UniformStaysUniformEdgesIncluded)
{
    // Radii reach past the picture on purpose: 9 gives a window 19 wide over 7 columns and 5 rows,
    // so most samples are clamped ones. Radius 0 averages a single sample.
    for (const int radius : { 0, 1, 2, 4, 9 })
    {
        const int w = 7, h = 5;
        std::vector<float> source;
        // Three different channel values, so mixing neighbouring channels would show.
        for (int i = 0; i < w * h; ++i)
            source.insert (source.end(), { 12.0f, 100.0f, 254.0f });

        std::vector<float> result;
        SceneArt::boxBlur (source, result, w, h, radius);
        ASSERT_EQ (result.size(), source.size());
        for (size_t i = 0; i < result.size(); ++i)
            ASSERT_NEAR (result[i], source[i], 1.0e-3f) << "radius " << radius << " index " << i;
    }
}

TEST (SceneArtBlur, ImpulseSpreadsEvenly)
{
    // The impulse sits in the centre of 15 x 13, and its window covers columns 5 to 9 and rows 4
    // to 8. No edge is touched, so the 25 splits into 25 ones and the total is kept.
    const int w = 15, h = 13, radius = 2;
    std::vector<float> source (static_cast<size_t> (w * h * 3), 0.0f);
    source[static_cast<size_t> ((6 * w + 7) * 3)] = 25.0f;  // red at (7, 6)

    std::vector<float> result;
    SceneArt::boxBlur (source, result, w, h, radius);

    float total = 0.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* p = result.data() + (y * w + x) * 3;
            const bool inside = std::abs (x - 7) <= radius && std::abs (y - 6) <= radius;
            EXPECT_NEAR (p[0], inside ? 1.0f : 0.0f, 1.0e-5f) << x << ", " << y;
            EXPECT_EQ (p[1], 0.0f);
            EXPECT_EQ (p[2], 0.0f);
            total += p[0];
        }
    EXPECT_NEAR (total, 25.0f, 1.0e-4f);
}

TEST (SceneArtBlur, ClampedEdgesRepeatTheBorderSample)
{
    // One row: 0 0 0 0 9 with radius 1; the last output averages 0, 9 and the clamped 9.
    std::vector<float> source;
    for (const float v : { 0.0f, 0.0f, 0.0f, 0.0f, 9.0f })
        source.insert (source.end(), { v, v, v });
    std::vector<float> result;
    // With a height of 1 the vertical neighbours are the same row again, so the results are purely
    // horizontal averages: pixel 3 gets (0 + 0 + 9) / 3 = 3.
    SceneArt::boxBlur (source, result, 5, 1, 1);
    EXPECT_NEAR (result[3 * 4], 6.0f, 1.0e-5f);
    EXPECT_NEAR (result[3 * 3], 3.0f, 1.0e-5f);
    EXPECT_NEAR (result[3 * 2], 0.0f, 1.0e-5f);
}

TEST (SceneArtBlur, EmptyOrShortPicturesGiveZeros)
{
    const std::vector<float> source (12, 5.0f);
    // The leftover value shows that the output is replaced, not appended to.
    std::vector<float> result { 1.0f };
    SceneArt::boxBlur (source, result, 0, 4, 2);
    EXPECT_EQ (result, std::vector<float> (12, 0.0f));
    SceneArt::boxBlur (source, result, 4, 0, 2);
    EXPECT_EQ (result, std::vector<float> (12, 0.0f));
    // A source too short for its stated size must not be read past its end. The zeros take the
    // source's length of 12, not the 48 the size calls for.
    SceneArt::boxBlur (source, result, 4, 4, 1);  // 4 x 4 needs 48 floats
    EXPECT_EQ (result, std::vector<float> (12, 0.0f));
}

// The expected radii are 2 * scale for the mean and 1.5 * scale for the halo, rounded with halves
// going to even and raised to at least 1.
struct RadiiCase { float scale; int mean; int halo; };

class LitRadii : public ::testing::TestWithParam<RadiiCase> {};

TEST_P (LitRadii, RoundHalvesToEvenAndStayAtLeastOne)
{
    const auto& c = GetParam();
    const auto radii = SceneArt::litRadii (c.scale);
    EXPECT_EQ (radii.mean, c.mean) << "scale " << c.scale;
    EXPECT_EQ (radii.halo, c.halo) << "scale " << c.scale;
}

// The 1.25 row tells the rounding rules apart: 2.5 gives 2 here, where rounding halves up would
// give 3.
INSTANTIATE_TEST_SUITE_P (Scales, LitRadii, ::testing::Values (
    RadiiCase { 0.25f, 1, 1 },    // 0.5 -> 0 -> 1, 0.375 -> 0 -> 1
    RadiiCase { 0.75f, 2, 1 },    // 1.5 -> 2, 1.125 -> 1
    RadiiCase { 1.0f,  2, 2 },    // 2, 1.5 -> 2
    RadiiCase { 1.25f, 2, 2 },    // 2.5 -> 2 (even), 1.875 -> 2
    RadiiCase { 1.5f,  3, 2 },    // 3, 2.25 -> 2
    RadiiCase { 1.75f, 4, 3 },    // 3.5 -> 4 (even), 2.625 -> 3
    RadiiCase { 2.0f,  4, 3 },    // 4, 3
    RadiiCase { 2.5f,  5, 4 }));  // 5, 3.75 -> 4
