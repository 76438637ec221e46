#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing an opaque picture into a window picture without the framework's general image path.
//
// The framework draws every image through an edge table of the image's area clipped to the
// context's clip: for a clip of many rectangles (a display repainting tall strips) it builds the
// inverse of the rectangle list, cuts each piece out of the edge table and then blends pixel by
// pixel. When the drawing comes down to a whole-pixel copy, the same pixels can be copied
// rectangle by rectangle. Message thread only (as all painting).
namespace spczkit
{
namespace pictures
{

// Draws picture (opaque RGB, in any store) through g with transform, as
// g.drawImageTransformed (picture, transform) does with low resampling quality, when that is a
// plain copy: g renders in software into an RGB or ARGB picture, its clip is a list of
// rectangles, its opacity is full, and its transform followed by transform is a translation
// (to within the framework's own tolerance, rounded as it rounds). The pixels written are then
// exactly those the framework would write. Returns false and draws nothing in every other case,
// so that the caller draws through g.
bool copyOpaque (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& transform);

} // namespace pictures
} // namespace spczkit
