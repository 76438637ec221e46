// The embedded resource table and the lookup by asset file name.
#include "editor/EmbeddedResource.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{
struct Asset
{
    const char* fileName;
    const char* resourceName;
    const char* folder;   // where the build took it from
};

// Index order of the table.
const Asset assets[] {
    { "DMSans-Regular.ttf", "DMSansRegular_ttf", SPCZ_BINARY_DIR "/resources" },
    { "DMSans-Bold.ttf", "DMSansBold_ttf", SPCZ_BINARY_DIR "/resources" },
    { "scene@1x.jpg", "scene1x_jpg", SPCZ_SOURCE_DIR "/resources" },
    { "scene@2x.jpg", "scene2x_jpg", SPCZ_SOURCE_DIR "/resources" },
    { "talm-samples-wordmark-white.png", "talmsampleswordmarkwhite_png", SPCZ_SOURCE_DIR "/resources" },
};
} // namespace

// The two BinaryData lists run in parallel: entry i of both must describe the asset in row i of
// the table above. The size check is fatal because the loop would read past the end of a shorter
// list.
TEST (BinaryData, TableListsTheFiveAssetsInOrder)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], assets[i].resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], assets[i].fileName);
    }
}

// Reads the files from disk while the test runs, so the folders compiled in as SPCZ_BINARY_DIR and
// SPCZ_SOURCE_DIR must still exist and hold what was embedded.
TEST (BinaryData, ResourcesHoldTheBytesOfOurFiles)
{
    for (const auto& asset : assets)
    {
        SCOPED_TRACE (asset.fileName);
        const auto file = juce::File (asset.folder).getChildFile (asset.fileName);
        ASSERT_TRUE (file.existsAsFile());
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));

        // If the lookup left size untouched, -1 cast to size_t would be a huge number and could
        // not equal the file's length.
        int size = -1;
        const char* data = BinaryData::getNamedResource (asset.resourceName, size);
        ASSERT_NE (data, nullptr);
        // Must stop the test on a mismatch: memcmp reads expected.getSize() bytes from both blocks
        // and would overrun a shorter resource.
        ASSERT_EQ (static_cast<size_t> (size), expected.getSize());
        EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
    }
}

TEST (BinaryData, UnknownOrEmptyResourceNameGivesNothing)
{
    // The cast gives the three elements one type; a bare nullptr would keep the loop's initializer
    // list from being deduced.
    for (const char* name : { "scene3x_jpg", "", static_cast<const char*> (nullptr) })
    {
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (Resource, EveryAssetFileNameIsFound)
{
    for (const auto& asset : assets)
    {
        SCOPED_TRACE (asset.fileName);
        int size = -1;
        const char* data = resource (asset.fileName, size);
        int expectedSize = 0;
        const char* expected = BinaryData::getNamedResource (asset.resourceName, expectedSize);
        // Compares addresses, not text: resource has to hand out the embedded bytes themselves and
        // not a copy.
        EXPECT_EQ (data, expected);
        EXPECT_EQ (size, expectedSize);
        EXPECT_EQ (static_cast<juce::int64> (size), juce::File (asset.folder).getChildFile (asset.fileName).getSize());
    }
}

TEST (Resource, NamesOutsideTheTableGiveNullAndZero)
{
    // Resource names, other cases and near misses are not asset file names.
    for (const char* name : { "scene@3x.jpg", "scene2x_jpg", "SCENE@2X.JPG", "DMSans-Regular", "", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        int size = 99;
        EXPECT_EQ (resource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (Resource, PicturesDecodeAtTheirSizes)
{
    struct Picture { const char* fileName; int width, height; bool alpha; };
    const Picture pictures[] {
        { "scene@1x.jpg", 960, 504, false },
        { "scene@2x.jpg", 1920, 1008, false },
        { "talm-samples-wordmark-white.png", 987, 101, true },
    };
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.fileName);
        int size = 0;
        const char* data = resource (p.fileName, size);
        ASSERT_NE (data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        EXPECT_EQ (image.hasAlphaChannel(), p.alpha);
    }
}

//==============================================================================
namespace
{
// Returns an invalid image both for an unknown name and for bytes that do not decode, so callers
// assert isValid() before they read pixels.
juce::Image decoded (const char* fileName)
{
    int size = 0;
    const char* data = resource (fileName, size);
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

// Unweighted mean of the channels on a 0 to 255 scale, alpha ignored: (10, 20, 60) gives 30.
float brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }

// Covers columns x0 up to but not including x1; x1 must be larger, since an empty span would
// divide zero by zero.
float rowMean (const juce::Image& image, int y, int x0, int x1)
{
    float sum = 0.0f;
    for (int x = x0; x < x1; ++x)
        sum += brightness (image.getPixelAt (x, y));
    return sum / static_cast<float> (x1 - x0);
}
} // namespace

TEST (ScenePicture, HasTheDescribedBands)
{
    const auto scene = decoded ("scene@1x.jpg");
    ASSERT_TRUE (scene.isValid());
    const int w = scene.getWidth();

    // Dark navy sky at the top, brightening to a blue glow at the horizon.
    const auto top = scene.getPixelAt (w / 2, 10);
    EXPECT_LT (brightness (top), 40.0f);
    EXPECT_GT (top.getBlue(), top.getRed());
    const auto glow = scene.getPixelAt (w / 2, 120);
    EXPECT_GT (glow.getBlue(), 120);
    EXPECT_GT (glow.getBlue(), glow.getRed() + 40);
    // Compares nine pairs of rows, from 10 and 22 to 106 and 118. The slack of 1 lets a row be
    // slightly darker than the one above it.
    for (int y = 10; y < 118; y += 12)
        EXPECT_LE (rowMean (scene, y, 0, w), rowMean (scene, y + 12, 0, w) + 1.0f) << "row " << y;

    // The city lies between the horizon and the hill; the bottom third is nearly black.
    EXPECT_GT (rowMean (scene, 180, 0, w), 20.0f);
    for (int y = 356; y < scene.getHeight(); y += 8)
        EXPECT_LT (rowMean (scene, y, 0, w), 6.0f) << "row " << y;

    // The hill rises from about row 350 at the right to about row 295 at the left.
    EXPECT_LT (rowMean (scene, 305, 0, 40), 6.0f);
    EXPECT_GT (rowMean (scene, 330, w - 200, w), 8.0f);
    EXPECT_LT (rowMean (scene, 360, w - 40, w), 6.0f);
}

TEST (ScenePicture, CityIsAFieldOfSmallBrightPoints)
{
    const auto scene = decoded ("scene@1x.jpg");
    ASSERT_TRUE (scene.isValid());

    // Count local maxima clearly brighter than their 5 x 5 surroundings, by their colour.
    int points = 0, warm = 0, white = 0;
    // The margin of 2 columns keeps the 5 x 5 window inside the picture; the rows need none
    // because they stay far from the top and bottom edges.
    for (int y = 130; y < 340; ++y)
        for (int x = 2; x < scene.getWidth() - 2; ++x)
        {
            const auto c = scene.getPixelAt (x, y);
            const float v = brightness (c);
            float around = 0.0f;
            bool peak = v > 90.0f;
            // Dark pixels skip the scan, and a brighter neighbour ends it after the current row.
            // The sum may then be incomplete, but it is used only if peak survives, and then it
            // holds all 25 values.
            for (int dy = -2; dy <= 2 && peak; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                {
                    const float n = brightness (scene.getPixelAt (x + dx, y + dy));
                    around += n;
                    if ((dx != 0 || dy != 0) && n > v)
                        peak = false;
                }
            // The mean includes the pixel itself. A value of 120 among neighbours of 60 gives 1560
            // / 25 = 62.4 and stands out by 57.6, so it counts; 95 among 70s gives 71 and fails
            // with 24.
            if (! peak || v - around / 25.0f < 30.0f)
                continue;
            ++points;
            if (c.getRed() > c.getBlue() + 25)
                ++warm;       // orange to amber
            else
                ++white;      // neutral to cool
        }
    EXPECT_GT (points, 2000);
    EXPECT_GT (warm, points / 10) << points << " points";
    EXPECT_GT (white, points / 10) << points << " points";
}

TEST (ScenePicture, SmallPictureIsTheLargeOneHalved)
{
    const auto small = decoded ("scene@1x.jpg");
    const auto large = decoded ("scene@2x.jpg");
    ASSERT_TRUE (small.isValid() && large.isValid());

    double difference = 0.0;
    int samples = 0;
    for (int y = 0; y < small.getHeight(); y += 3)
        for (int x = 0; x < small.getWidth(); x += 3)
        {
            float mean = 0.0f;
            // Bit 0 of k picks the column and bit 1 the row of a 2 x 2 block: small pixel (3, 6)
            // is compared with large columns 6 and 7 in rows 12 and 13.
            for (int k = 0; k < 4; ++k)
                mean += brightness (large.getPixelAt (2 * x + (k & 1), 2 * y + (k >> 1))) / 4.0f;
            difference += std::abs (mean - brightness (small.getPixelAt (x, y)));
            ++samples;
        }
    // Limits the average error and not that of single pixels, since lossy JPEG data cannot be
    // expected to match exactly.
    EXPECT_LT (difference / samples, 4.0);
}

TEST (WordmarkPicture, IsWhiteWithTheLettersInAlpha)
{
    const auto wordmark = decoded ("talm-samples-wordmark-white.png");
    ASSERT_TRUE (wordmark.isValid());

    // minX starts at the far side, so a picture with nothing visible fails the check on the left
    // margin.
    int opaque = 0, clear = 0, minX = wordmark.getWidth(), maxX = 0;
    for (int y = 0; y < wordmark.getHeight(); ++y)
        for (int x = 0; x < wordmark.getWidth(); ++x)
        {
            const auto c = wordmark.getPixelAt (x, y);
            if (c.getAlpha() == 0)
            {
                ++clear;
                continue;
            }
            // JUCE keeps ARGB pixels premultiplied, so the colour recovered at low alpha is
            // coarse. Whiteness is therefore tested from half opacity up, while fainter pixels
            // still count towards the horizontal extent below.
            if (c.getAlpha() >= 128)
            {
                ++opaque;
                EXPECT_GE (c.getRed(), 245);
                EXPECT_GE (c.getGreen(), 245);
                EXPECT_GE (c.getBlue(), 245);
            }
            minX = std::min (minX, x);
            maxX = std::max (maxX, x);
        }
    EXPECT_GT (opaque, 5000);
    EXPECT_GT (clear, opaque);
    EXPECT_LT (minX, 20);                       // the letters span the picture
    EXPECT_GT (maxX, wordmark.getWidth() - 20);
}
