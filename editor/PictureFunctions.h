#pragma once

#include "kit/KitBase.h"

#include <juce_graphics/juce_graphics.h>

// Picture and text helpers of the product's widgets: the display and the readout use them when
// they build their cached pictures and texts. Message thread only.
namespace spczkit
{

// One upper-case text line fitted into area's width: the font shrinks from size in steps of
// 0.25 while it is above minSize and the text too wide; a text of 5 or more characters that is
// still too wide then loses characters from its middle, replaced by "..." (one fewer each
// round, down to two at each end). Shorter texts are returned whole, overflowing if need be.
// The returned item has no halo.
vantlekit::TextItem fitted (const vantlekit::KitFonts& fonts, juce::String text, bool bold,
                            float size, float minSize, float kerning,
                            juce::Rectangle<float> area, juce::Justification justification,
                            juce::Colour colour);

namespace glass
{
// Darkens the picture in place inside a rounded rectangle of its full size with corner radius
// 8 x scale pixels: each colour channel c becomes c + a (0.4 c + k - c), k the backdrop
// 0xFF020407, a the pixel's coverage (anti-aliased at the corners; outside them untouched).
// Alpha is left alone. Nothing happens on an empty picture.
void apply (juce::Image& picture, float scale);

// The coverage a of pixel (x, y) of a w x h picture at that scale (0 outside the rounded corner,
// 1 inside, in between on the corner's edge).
float coverage (int x, int y, int w, int h, float scale) noexcept;
} // namespace glass

namespace pictures
{
// A new opaque RGB picture with source's pixels (at least 1 x 1; black when source is empty).
// It is made in the build's picture store (pictures::defaultStore(): Rgb32 on Windows, the
// default image type elsewhere), so the display's pictures share one pixel layout.
juce::Image from (const juce::Image& source);
} // namespace pictures

} // namespace spczkit
