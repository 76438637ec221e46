#include "KitWidgetsSupport.h"

#include "editor/EmbeddedResource.h"
#include "tests/support/MouseEvents.h"

#include <cmath>
#include <cstdlib>

namespace kittest
{

const vantle::Fonts& embeddedFonts()
{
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
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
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
