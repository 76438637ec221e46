/*
 * Makes, copies and recognises opaque RGB pictures in either of two memory layouts. blank picks
 * the layout, copyIn fills a picture from blank pixel by pixel, and inStore calls copyIn only when
 * the picture does not already fit. Rgb32 plugs the 4-byte layout into juce::Image, so drawing
 * code can use both layouts alike.
 */
#include "platform/windows/PictureStore.h"

#include <algorithm>
#include <cstring>

namespace spczkit
{
namespace pictures
{

Rgb32::Rgb32 (int w, int h, bool clear)
    : juce::ImagePixelData (juce::Image::RGB, std::max (w, 1), std::max (h, 1)),
      lineStride (std::max (w, 1) * 4)
{
    // The product is formed in size_t, which avoids an int overflow. For 3 x 2 pixels lineStride
    // is 12 and the block is 24 bytes.
    pixels.allocate ((size_t) lineStride * (size_t) std::max (h, 1), clear);
}

Rgb32::~Rgb32() = default;

std::unique_ptr<juce::LowLevelGraphicsContext> Rgb32::createLowLevelContext()
{
    // Announced before drawing starts, so that listeners can drop what they cached from the old
    // pixels.
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
}

juce::ImagePixelData::Ptr Rgb32::clone()
{
    auto* copy = new Rgb32 (width, height, false);
    std::memcpy (copy->pixels.get(), pixels.get(), (size_t) lineStride * (size_t) height);
    return *copy;
}

std::unique_ptr<juce::ImageType> Rgb32::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}

void Rgb32::initialiseBitmapData (juce::Image::BitmapData& data, int x, int y,
                                  juce::Image::BitmapData::ReadWriteMode mode)
{
    // On a 3 x 2 picture, x = 2 and y = 1 give offset 12 + 8 = 20 and size 24 - 20 = 4, the last
    // pixel.
    const auto offset = (size_t) y * (size_t) lineStride + (size_t) x * 4;
    data.data = pixels.get() + offset;
    data.size = (size_t) height * (size_t) lineStride - offset;
    data.pixelFormat = juce::Image::RGB;
    data.lineStride = lineStride;
    data.pixelStride = 4;

    if (mode != juce::Image::BitmapData::readOnly)
        sendDataChangeMessage();
}

juce::Image rgb32 (int width, int height, bool clear)
{
    return juce::Image (new Rgb32 (std::max (width, 1), std::max (height, 1), clear));
}

bool isRgb32 (const juce::Image& picture) noexcept
{
    return dynamic_cast<const Rgb32*> (picture.getPixelData()) != nullptr;
}

Store defaultStore() noexcept
{
#if JUCE_WINDOWS || SPCZ_PICTURE_STORE_RGB32
    return Store::rgb32;
#else
    return Store::standard;
#endif
}

juce::Image blank (Store store, int width, int height, bool clear)
{
    if (store == Store::rgb32)
        return rgb32 (width, height, clear);

    return juce::Image (juce::Image::RGB, std::max (width, 1), std::max (height, 1), clear);
}

juce::Image copyIn (Store store, const juce::Image& picture, bool clear)
{
    const int w = std::max (picture.getWidth(), 1);
    const int h = std::max (picture.getHeight(), 1);
    auto result = blank (store, w, h, clear || ! picture.isValid());

    if (! picture.isValid())
        return result;

    const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        // Each side steps by its own pixelStride, so 3-byte and 4-byte pixels can be mixed. Only
        // the 3 colour bytes are written, which leaves the unused byte as blank made it.
        if (in.pixelFormat == juce::Image::RGB)
        {
            // Same result as getPixelColour / setPixelColour, without the detour through Colour.
            for (int x = 0; x < picture.getWidth(); ++x)
                reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y))
                    ->set (*reinterpret_cast<const juce::PixelRGB*> (in.getPixelPointer (x, y)));
        }
        else
        {
            for (int x = 0; x < picture.getWidth(); ++x)
                out.setPixelColour (x, y, in.getPixelColour (x, y));
        }
    }

    return result;
}

juce::Image inStore (Store store, const juce::Image& picture)
{
    // The image returned here shares its pixels with picture, so drawing on one changes the other;
    // a copy from copyIn is independent.
    if (picture.isValid() && picture.getFormat() == juce::Image::RGB
        && isRgb32 (picture) == (store == Store::rgb32))
        return picture;

    return copyIn (store, picture, true);
}

} // namespace pictures
} // namespace spczkit
