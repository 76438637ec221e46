// The 4-byte picture store.

#include "platform/windows/PictureStore.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace spczkit::pictures;

namespace
{

// Stands in for code that caches something derived from a picture and must hear when its bytes may
// have changed.
struct ChangeCounter : juce::ImagePixelData::Listener
{
    int changes = 0;
    void imageDataChanged (juce::ImagePixelData*) override { ++changes; }
    void imageDataBeingDeleted (juce::ImagePixelData*) override {}
};

TEST (PictureStore, EmptySizeGivesOneBlackPixel)
{
    auto picture = rgb32 (0, 0, true);
    ASSERT_TRUE (isRgb32 (picture));
    EXPECT_EQ (picture.getWidth(), 1);
    EXPECT_EQ (picture.getHeight(), 1);
    EXPECT_EQ (picture.getFormat(), juce::Image::RGB);
    EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colours::black);
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (data.lineStride, 4);
    EXPECT_EQ (data.pixelStride, 4);
}

// The rows lie end to end: 10 pixels of 4 bytes give a line stride of 40, and 5 rows take 200
// bytes.
TEST (PictureStore, BitmapDataAddressesRowsWithoutPadding)
{
    auto picture = rgb32 (10, 5, true);
    auto* store = dynamic_cast<Rgb32*> (picture.getPixelData());
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store->lineStride, 40);

    const juce::Image::BitmapData data (picture, 3, 2, 7, 3, juce::Image::BitmapData::readOnly);
    // The region starts at x 3, y 2, so its first byte is 2 * 40 + 3 * 4 = 92.
    EXPECT_EQ (data.data - store->pixels.get(), 92);
    // What is left of the store from there: 200 - 92 = 108. The region ends in the bottom right
    // corner, so its own rows give the same number, 2 * 40 + 7 * 4.
    EXPECT_EQ (data.size, 108u);
    EXPECT_EQ (data.pixelStride, 4);
    EXPECT_EQ (data.lineStride, 40);
    EXPECT_EQ (data.pixelFormat, juce::Image::RGB);
}

TEST (PictureStore, CopyIsRgb32WithTheSameBytes)
{
    auto picture = rgb32 (17, 9, true);
    {
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::cyan, 17, 9, false));
        g.fillAll();
    }
    auto copy = picture.createCopy();
    ASSERT_TRUE (isRgb32 (copy));
    auto* a = dynamic_cast<Rgb32*> (picture.getPixelData());
    auto* b = dynamic_cast<Rgb32*> (copy.getPixelData());
    // Separate memory, so drawing into one picture cannot show in the other.
    EXPECT_NE (a->pixels.get(), b->pixels.get());
    // One comparison can span the whole picture only because no row has padding; it takes in the
    // fourth byte of each pixel too.
    EXPECT_EQ (std::memcmp (a->pixels.get(), b->pixels.get(), 17 * 9 * 4), 0);
    // Proves that the gradient was drawn; two blank pictures would also have passed the comparison
    // above.
    EXPECT_NE (picture.getPixelAt (0, 0), picture.getPixelAt (16, 8));
}

TEST (PictureStore, OnlyWritingAccessReportsAChange)
{
    auto picture = rgb32 (4, 4, true);
    ChangeCounter counter;
    picture.getPixelData()->listeners.add (&counter);
    {
        const juce::Image::BitmapData read (picture, juce::Image::BitmapData::readOnly);
    }
    EXPECT_EQ (counter.changes, 0);
    {
        // Asking for write access is enough to count as a change, although no byte is written
        // here.
        const juce::Image::BitmapData write (picture, juce::Image::BitmapData::writeOnly);
    }
    EXPECT_EQ (counter.changes, 1);
    {
        const juce::Image::BitmapData both (picture, juce::Image::BitmapData::readWrite);
    }
    EXPECT_EQ (counter.changes, 2);
    {
        // A drawing context reports its change even when nothing is drawn through it.
        juce::Graphics g (picture);
    }
    EXPECT_EQ (counter.changes, 3);
    // The counter is destroyed before the picture, which must not be left holding a dangling
    // listener.
    picture.getPixelData()->listeners.remove (&counter);
}

TEST (PictureStore, DrawingMatchesTheDefaultPicture)
{
    auto a = blank (Store::standard, 61, 23, true);
    auto b = blank (Store::rgb32, 61, 23, true);
    ASSERT_FALSE (isRgb32 (a));
    ASSERT_TRUE (isRgb32 (b));
    for (auto* picture : { &a, &b })
    {
        juce::Graphics g (*picture);
        // The scale puts edges between pixels, for example 10.25 * 1.5 = 15.375, so blended edge
        // pixels are compared as well as solid ones.
        g.addTransform (juce::AffineTransform::scale (1.5f));
        g.setColour (juce::Colour (0xFF5FD0F2));
        g.drawEllipse (3.3f, 2.1f, 20.0f, 11.0f, 1.5f);
        // A translucent fill has to read back what is already in the store.
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.fillRect (juce::Rectangle<float> (10.25f, 1.0f, 17.5f, 6.3f));
        g.setFont (11.0f);
        g.drawText ("Spectrum", juce::Rectangle<float> (0, 0, 40, 15), juce::Justification::centred, false);
    }
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 61; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;
}

TEST (PictureStore, InStoreCopiesOpaquely)
{
    juce::Image clear (juce::Image::ARGB, 5, 3, true);
    clear.setPixelAt (1, 1, juce::Colours::white);
    const auto copy = inStore (Store::rgb32, clear);
    EXPECT_TRUE (isRgb32 (copy));
    EXPECT_EQ (copy.getFormat(), juce::Image::RGB);
    EXPECT_EQ (copy.getBounds(), clear.getBounds());
    EXPECT_EQ (copy.getPixelAt (1, 1), juce::Colours::white);
    // The source pixel is fully transparent; with no alpha to keep, it ends up black.
    EXPECT_EQ (copy.getPixelAt (0, 0), juce::Colours::black);

    const auto same = inStore (Store::rgb32, copy);
    EXPECT_EQ (same.getPixelData(), copy.getPixelData());  // already there: no copy
    const auto back = inStore (Store::standard, copy);
    EXPECT_FALSE (isRgb32 (back));
    EXPECT_EQ (back.getPixelAt (1, 1), juce::Colours::white);

    // A null picture ends as one pixel, just as an empty size does.
    EXPECT_EQ (inStore (Store::rgb32, juce::Image()).getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
}

TEST (PictureStore, BuildDefault)
{
#if JUCE_WINDOWS || SPCZ_PICTURE_STORE_RGB32
    EXPECT_EQ (defaultStore(), Store::rgb32);
#else
    EXPECT_EQ (defaultStore(), Store::standard);
#endif
}

} // namespace
