/*
 * Supplies the kit widget tests with fonts built once, pictures drawn off screen at a chosen pixel
 * scale, and ways to read and compare their pixels. A test draws through render, reads a pixel
 * back with pixelAt at the same scale, and checks it with near, often against a colour worked out
 * with over. Two whole pictures are compared with maxChannelDifference instead.
 */
#include "KitWidgetsSupport.h"

#include "editor/EmbeddedResource.h"
#include "tests/support/MouseEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kittest
{

const vantle::Fonts& embeddedFonts()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const vantle::Fonts fonts = embeddedFontPair<vantle::Fonts>();
    return fonts;
}

const vantlekit::KitFonts& embeddedKitFonts()
{
    static const vantlekit::KitFonts fonts = embeddedFontPair<vantlekit::KitFonts>();
    return fonts;
}

juce::Image render (int w, int h, float scale, juce::Colour background, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    // The scale must be on the context before draw runs, so that draw can work in design units:
    // 210 x 30 at scale 2 fills 420 x 60 pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

juce::Image busyBackground (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFB04020), 0.0f, 0.0f,
                                             juce::Colour (0xFF2060C0), (float) width, (float) height, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    for (int x = 0; x < width + height; x += 7)
        g.fillRect (x, 0, 3, height);
    return image;
}

int maxChannelDifference (const juce::Image& a, const juce::Image& b)
{
    // Channels differ by 255 at most, so 256 is over the limit of any tolerance a test can use.
    if (a.getBounds() != b.getBounds())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs ((int) p.getRed() - (int) q.getRed()),
                                std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                std::abs ((int) p.getBlue() - (int) q.getBlue()),
                                std::abs ((int) p.getAlpha() - (int) q.getAlpha()) });
        }
    return worst;
}

juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
{
    // Rounding down picks the pixel that holds the point: x 14.75 at scale 2 is 29.5, so column
    // 29. Unlike a plain cast, floor also keeps -0.5 outside the picture, at -1, rather than
    // moving it to column 0.
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    // Each channel, alpha included, has to pass alone; small differences do not add up.
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

juce::Colour over (juce::Colour background, juce::Colour colour)
{
    return background.overlaidWith (colour);
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> pos, juce::ModifierKeys mods)
{
    return testsupport::mouseEvent (component, pos, mods);
}

} // namespace kittest
