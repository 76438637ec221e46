// The X headers give access to the window system's atom table (see prepareWindows).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "KitWidgetsSupport.h"

#include "BinaryData.h"

#include <cmath>
#include <cstdlib>

namespace kittest
{

const vantle::Fonts& embeddedFonts()
{
    static const vantle::Fonts fonts = []
    {
        vantle::Fonts f;
        f.regular = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                             (size_t) BinaryData::DMSansRegular_ttfSize);
        f.bold = juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansBold_ttf, (size_t) BinaryData::DMSansBold_ttfSize);
        return f;
    }();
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
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, pos, now, 1, false);
}

bool prepareWindows()
{
#if JUCE_LINUX || JUCE_BSD
    // On a bare X server (Xvfb without a window manager) the window-manager atoms do not exist
    // yet, and the framework, which only looks them up, would hand atom 0 to the server when it
    // creates a window. Create them and tell the framework.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto intern = [display] (const char* name) { return juce::X11Symbols::getInstance()->xInternAtom (display, name, False); };
    auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (windowSystem->getAtoms());
    using A = juce::XWindowSystemUtilities::Atoms;
    atoms.protocols = intern ("WM_PROTOCOLS");
    atoms.protocolList[A::TAKE_FOCUS] = intern ("WM_TAKE_FOCUS");
    atoms.protocolList[A::DELETE_WINDOW] = intern ("WM_DELETE_WINDOW");
    atoms.protocolList[A::PING] = intern ("_NET_WM_PING");
    atoms.changeState = intern ("WM_CHANGE_STATE");
    atoms.state = intern ("WM_STATE");
    return true;
#else
    return true;
#endif
}

} // namespace kittest
