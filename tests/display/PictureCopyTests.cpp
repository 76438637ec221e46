// The direct copy of an opaque picture into a software-rendered target: the same bytes as the
// framework's own image drawing, or nothing and a refusal.

#include "kit/PictureCopy.h"
#include "platform/windows/PictureStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pictures = spczkit::pictures;

namespace
{

enum class Kind
{
    argb,   // the framework's ARGB picture (a window's picture on Linux)
    rgb,    // the framework's RGB picture
    rgb32   // the 4-byte store
};

juce::Image make (Kind kind, int w, int h)
{
    switch (kind)
    {
        case Kind::argb: return juce::Image (juce::Image::ARGB, w, h, false);
        case Kind::rgb: return juce::Image (juce::Image::RGB, w, h, false);
        case Kind::rgb32: return pictures::rgb32 (w, h, false);
    }
    return {};
}

// Every byte of the picture, padding and the 4-byte store's spare byte included, from one seed.
void scramble (juce::Image& picture, unsigned seed)
{
    std::mt19937 random (seed);
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < data.height; ++y)
        for (int i = 0; i < data.width * data.pixelStride; ++i)
            data.getLinePointer (y)[i] = (juce::uint8) (random() >> 5);
}

// The bytes a picture shows: all of them, but for the 4-byte store's spare byte, which the
// framework itself copies for some pixels of a row and not for others.
std::vector<juce::uint8> bytes (const juce::Image& picture)
{
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const bool spare = data.pixelFormat == juce::Image::RGB && data.pixelStride == 4;
    std::vector<juce::uint8> out;
    for (int y = 0; y < data.height; ++y)
        for (int i = 0; i < data.width * data.pixelStride; ++i)
            if (! spare || i % 4 != 3)
                out.push_back (data.getLinePointer (y)[i]);
    return out;
}

struct Case
{
    std::string name;
    Kind target, source;
    std::function<void (juce::Graphics&)> state;  // clip, transform, opacity, quality
    juce::AffineTransform draw;
    bool copies;  // the direct copy takes it
};

// A clip of many strips and pieces, some reaching past the target's edges, as a window's
// repaint list is.
juce::RectangleList<int> strips()
{
    juce::RectangleList<int> list;
    std::mt19937 random (7);
    for (int x = -20; x < 260; x += 23)
    {
        const int top = (int) (random() % 120) - 10;
        list.addWithoutMerging ({ x, top, 9 + (int) (random() % 12), 4 + (int) (random() % 90) });
    }
    list.add ({ 100, 50, 40, 3 });
    return list;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    const auto clipped = [] (float scale, juce::Point<int> origin)
    {
        return [=] (juce::Graphics& g)
        {
            g.reduceClipRegion (strips());
            g.setOrigin (origin);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        };
    };

    for (auto target : { Kind::argb, Kind::rgb, Kind::rgb32 })
        for (auto source : { Kind::rgb, Kind::rgb32 })
        {
            const char* names[] = { "argb", "rgb", "rgb32" };
            const auto name = std::string (names[(int) target]) + "_from_" + names[(int) source];
            for (float s : { 1.0f, 2.0f, 1.5f, 1.25f, 0.75f })
                all.push_back ({ name + "_scale" + std::to_string ((int) (s * 100)), target, source,
                                 clipped (s, { 3, -5 }), juce::AffineTransform::scale (1.0f / s), true });

            all.push_back ({ name + "_offBySubpixels", target, source, clipped (1.0f, { 0, 0 }),
                             juce::AffineTransform::translation (12.4f, -7.6f), true });
            all.push_back ({ name + "_halfPixel", target, source, clipped (1.0f, { 0, 0 }),
                             juce::AffineTransform::translation (0.5f, 0.5f), true });
            all.push_back ({ name + "_mostlyOutside", target, source, clipped (1.0f, { 0, 0 }),
                             juce::AffineTransform::translation (230.0f, 130.0f), true });
            all.push_back ({ name + "_noClip", target, source,
                             [] (juce::Graphics& g) { g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality); },
                             juce::AffineTransform::translation (-9.0f, 4.0f), true });
            all.push_back ({ name + "_emptyClip", target, source,
                             [] (juce::Graphics& g) { g.reduceClipRegion ({ 300, 300, 10, 10 }); },
                             {}, true });

            // Not a plain copy: the framework draws these itself.
            all.push_back ({ name + "_pathClip", target, source,
                             [] (juce::Graphics& g)
                             {
                                 juce::Path p;
                                 p.addEllipse (10.0f, 10.0f, 150.0f, 90.0f);
                                 g.reduceClipRegion (p);
                             },
                             {}, false });
            all.push_back ({ name + "_halfOpacity", target, source,
                             [] (juce::Graphics& g) { g.setOpacity (0.5f); }, {}, false });
            all.push_back ({ name + "_stretched", target, source, clipped (1.0f, { 0, 0 }),
                             juce::AffineTransform::scale (1.1f, 1.0f), false });
            all.push_back ({ name + "_turned", target, source, clipped (1.0f, { 0, 0 }),
                             juce::AffineTransform::rotation (0.3f), false });
            all.push_back ({ name + "_subpixelsAtHighQuality", target, source,
                             [] (juce::Graphics& g) { g.setImageResamplingQuality (juce::Graphics::highResamplingQuality); },
                             juce::AffineTransform::translation (12.4f, 7.6f), false });
        }
    return all;
}

class PictureCopy : public ::testing::TestWithParam<Case>
{
};

TEST_P (PictureCopy, WritesExactlyWhatTheFrameworkWrites)
{
    const auto& c = GetParam();
    constexpr int tw = 240, th = 150;

    auto picture = make (c.source, 205, 118);
    scramble (picture, 11);

    auto expected = make (c.target, tw, th);
    scramble (expected, 23);
    auto actual = make (c.target, tw, th);
    scramble (actual, 23);
    ASSERT_EQ (bytes (expected), bytes (actual));

    {
        juce::Graphics g (expected);
        c.state (g);
        g.drawImageTransformed (picture, c.draw);
    }

    bool copied;
    {
        juce::Graphics g (actual);
        c.state (g);
        copied = pictures::copyOpaque (g, picture, c.draw);
        if (! copied)
            g.drawImageTransformed (picture, c.draw);
    }

    EXPECT_EQ (copied, c.copies);
    EXPECT_TRUE (bytes (expected) == bytes (actual));
}

INSTANTIATE_TEST_SUITE_P (Cases, PictureCopy, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& testCase) { return testCase.param.name; });

TEST (PictureCopyRefusals, PicturesWithAlphaAndForeignContextsAreLeftToTheFramework)
{
    auto target = juce::Image (juce::Image::ARGB, 50, 50, true);
    auto withAlpha = juce::Image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (target);
        EXPECT_FALSE (pictures::copyOpaque (g, withAlpha, {}));
        EXPECT_FALSE (pictures::copyOpaque (g, juce::Image(), {}));
        EXPECT_FALSE (pictures::copyOpaque (g, target, {}));  // onto itself
    }

    // A context that is not the software renderer (here a vector one).
    juce::MemoryOutputStream stream;
    juce::LowLevelGraphicsPostScriptRenderer postscript (stream, "t", 50, 50);
    juce::Graphics g (postscript);
    EXPECT_FALSE (pictures::copyOpaque (g, juce::Image (juce::Image::RGB, 20, 20, true), {}));
}

} // namespace
