// Helpers shared by the kit widget tests: the embedded typefaces, rendering into an image at a
// pixel scale over a known background, and synthesized mouse events.
#pragma once

#include "kit/KitBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kittest
{

/** The kit typeface pair from the embedded DM Sans files. */
const vantle::Fonts& embeddedFonts();

/** The same pair for the skinned kit. */
const vantlekit::KitFonts& embeddedKitFonts();

/** An image of w × h design units at `scale` pixels per unit, filled with `background`, with
    `draw` called on a context scaled by `scale`. */
juce::Image render (int w, int h, float scale, juce::Colour background,
                    const std::function<void (juce::Graphics&)>& draw);

/** A picture of `format`, `width` × `height` pixels, that is not of one colour: a diagonal
    gradient from a warm to a cold tone crossed by light stripes 3 pixels wide every 7 pixels. */
juce::Image busyBackground (juce::Image::PixelFormat format, int width, int height);

/** The largest difference of any channel of any pixel of two pictures of one size (256 when
    their sizes differ). */
int maxChannelDifference (const juce::Image& a, const juce::Image& b);

/** The pixel that covers the design point (x, y) at `scale`. */
juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale);

/** True when the two colours' channels differ by at most `tolerance`. */
bool near (juce::Colour a, juce::Colour b, int tolerance = 2);

/** `colour` composited over the opaque `background`. */
juce::Colour over (juce::Colour background, juce::Colour colour);

/** A mouse event on `component` at `pos` with the given modifier flags. */
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> pos, juce::ModifierKeys mods);

} // namespace kittest
