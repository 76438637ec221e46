// A drawing kept as a picture at the pixel scale of the context it is shown in. A widget that is
// painted again with nothing of its own changed (something beneath it or beside it repainted)
// then copies pixels instead of filling paths and glyphs again. Message thread only.
//
// The picture is kept in up to three pieces: the longest run of rows the drawing covers fully
// (an RGB picture, copied into the target rather than blended) and the rows above and below it
// (ARGB, blended). A drawing with rounded corners keeps only its corner rows for blending.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vantle
{

class KeptPicture
{
public:
    /** The pixel scale of a context (device pixels per unit), at least 0.25. */
    static float scaleOf (const juce::Graphics& g);

    /** True when the picture holds a drawing of w × h units at `scale` pixels a unit. */
    bool holds (int w, int h, float scale) const;

    /** Draws `draw` into a transparent picture of w × h units at `scale` pixels a unit (its size
        rounded up to whole pixels) and keeps it. An empty size keeps nothing. */
    void make (int w, int h, float scale, const std::function<void (juce::Graphics&)>& draw);

    /** Draws the picture with its top left at the context's origin, one picture pixel to one
        device pixel (no filtering), fully opaque whatever the context's colour. */
    void drawAtOrigin (juce::Graphics& g) const;

    /** Drops the picture (the next holds() is false). */
    void reset();

private:
    juce::Image top, body, bottom;  // ARGB rows above the opaque run, the run (RGB), ARGB rows below
    int bodyTop = 0, bottomTop = 0;
    int width = 0, height = 0;
    float pixelScale = 0.0f;
};

} // namespace vantle
