#include "editor/PictureFunctions.h"

#include "platform/windows/PictureStore.h"

#include <algorithm>
#include <cmath>

namespace spczkit
{

vantlekit::TextItem fitted (const vantlekit::KitFonts& fonts, juce::String text, bool bold,
                            float size, float minSize, float kerning,
                            juce::Rectangle<float> area, juce::Justification justification,
                            juce::Colour colour)
{
    text = text.toUpperCase();
    const float maxWidth = area.getWidth();
    auto font = fonts.get (bold, size, kerning);

    // The size is tested before each step, so the last step may end up to 0.25 below minSize: from
    // 12 with a minimum of 11.9 the font can reach 11.75.
    while (size > minSize && font.getStringWidthFloat (text) > maxWidth)
    {
        size -= 0.25f;
        font = fonts.get (bold, size, kerning);
    }

    if (font.getStringWidthFloat (text) > maxWidth && text.length() >= 5)
    {
        const int length = text.length();
        int n = length;
        juce::String candidate = text;

        // Each round cuts the full text again, not the previous candidate. With 10 characters, n =
        // 10 keeps 5 and 4, n = 9 keeps 4 and 4, and the last round, n = 5, keeps 2 and 2; that
        // result is used even if it is still too wide. Spaces next to the dots are trimmed.
        while (n >= 5 && font.getStringWidthFloat (candidate) > maxWidth)
        {
            candidate = text.substring (0, n / 2).trimEnd()
                      + "..."
                      + text.substring (length - (n - 1) / 2).trimStart();
            --n;
        }
        text = candidate;
    }

    vantlekit::TextItem item;
    item.text = text;
    item.font = font;
    item.area = area;
    item.justification = justification;
    item.colour = colour;
    item.halo = false;
    return item;
}

namespace glass
{

float coverage (int x, int y, int w, int h, float scale) noexcept
{
    const float r = 8.0f * scale;
    const float px = static_cast<float> (x) + 0.5f;
    const float py = static_cast<float> (y) + 0.5f;
    // (cx, cy) is the corner circle's centre for a pixel in a corner square. Elsewhere at least
    // one coordinate is the pixel's own, which the exact comparison below detects as fully
    // covered.
    const float cx = px < r ? r : std::min (static_cast<float> (w) - r, px);
    const float cy = py < r ? r : std::min (static_cast<float> (h) - r, py);

    if (cx == px || cy == py)
        return 1.0f;

    // At scale 1 the radius is 8: pixel (0, 0) lies 10.6 from the centre and gets 0, while pixel
    // (2, 2) lies 7.78 away and gets 0.72.
    const float d = std::hypotf (px - cx, py - cy);
    return juce::jlimit (0.0f, 1.0f, r - d + 0.5f);
}

void apply (juce::Image& picture, float scale)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    if (w < 1 || h < 1)
        return;

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
    if (data.pixelFormat == juce::Image::SingleChannel)
        return;  // no colour channels to darken

    static constexpr float backdrop[3] = { 2.0f, 4.0f, 7.0f };

    auto mix = [] (int channel, juce::uint8 value, float a) noexcept
    {
        const float c = static_cast<float> (value);
        const float v = c + a * (0.4f * c + backdrop[channel] - c);
        return static_cast<juce::uint8> (juce::jlimit (0, 255, static_cast<int> (std::nearbyint (v))));
    };

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const float a = coverage (x, y, w, h, scale);
            if (a <= 0.0f)
                continue;  // c + 0 (...) rounds back to c

            if (data.pixelFormat == juce::Image::RGB)
            {
                auto* p = reinterpret_cast<juce::PixelRGB*> (data.getPixelPointer (x, y));
                p->setARGB (255, mix (0, p->getRed(), a), mix (1, p->getGreen(), a), mix (2, p->getBlue(), a));
            }
            else
            {
                const auto c = data.getPixelColour (x, y);
                data.setPixelColour (x, y, juce::Colour (mix (0, c.getRed(), a), mix (1, c.getGreen(), a),
                                                         mix (2, c.getBlue(), a), c.getAlpha()));
            }
        }
    }
}

} // namespace glass

namespace pictures
{

juce::Image from (const juce::Image& source)
{
    // Filled completely, so not cleared (an empty source gives a black pixel); in the build's
    // picture store: Rgb32 on Windows, the default RGB image elsewhere.
    return copyIn (defaultStore(), source, false);
}

} // namespace pictures

} // namespace spczkit
