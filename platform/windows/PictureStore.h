#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The software picture store behind the spectrum display's pictures.
//
// Rgb32 keeps opaque RGB pixels in 4 bytes each (the framework's RGB pixel, 3 colour bytes in its
// own order, then one unused byte), rows of exactly width x 4 bytes, first row first. A row copy
// between two Rgb32 pictures is one contiguous block copy, and a clone a single one.
//
// The Windows build puts every picture of the display on Rgb32. Elsewhere the display uses the
// framework's default RGB image unless the build sets SPCZ_PICTURE_STORE_RGB32=1; the display
// can also be switched at run time (SpectrumView::setPictureStore), so both stores are tested on
// every platform. Message thread only.
namespace spczkit
{
namespace pictures
{

class Rgb32 : public juce::ImagePixelData
{
public:
    // width and height below 1 count as 1. clear zero-fills the bytes; otherwise they are unset.
    Rgb32 (int width, int height, bool clear);
    ~Rgb32() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override;

    juce::HeapBlock<uint8_t> pixels;  // max(height, 1) rows of lineStride bytes
    int lineStride;                   // max(width, 1) x 4

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rgb32)
};

// A picture holding a new Rgb32 of max(width, 1) x max(height, 1).
juce::Image rgb32 (int width, int height, bool clear);

// Whether picture is backed by Rgb32.
bool isRgb32 (const juce::Image& picture) noexcept;

// Which store the display makes its pictures with.
enum class Store
{
    standard,  // juce::Image (juce::Image::RGB, w, h, clear) of the default image type
    rgb32      // spczkit::pictures::Rgb32
};

// The build's store: rgb32 on Windows or when built with SPCZ_PICTURE_STORE_RGB32=1, else standard.
Store defaultStore() noexcept;

// A new opaque RGB picture of at least 1 x 1 in the given store.
juce::Image blank (Store store, int width, int height, bool clear);

// A new opaque RGB picture of the given store holding a pixel-exact copy of picture (every
// colour byte copied); an invalid picture gives a black 1 x 1. clear zero-fills the new
// picture first (the unused byte of Rgb32 then reads 0).
juce::Image copyIn (Store store, const juce::Image& picture, bool clear);

// picture itself when it already is an opaque RGB picture of that store, else a pixel-exact
// copy of it in that store (every colour byte copied, the unused byte of Rgb32 zero).
juce::Image inStore (Store store, const juce::Image& picture);

} // namespace pictures
} // namespace spczkit
