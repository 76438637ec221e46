/*
 * Renders a drawing once into an ARGB image, scans it for the rows that are opaque throughout, and
 * splits it there so that most of a solid widget can be copied. A caller takes the scale from
 * scaleOf, asks holds, calls make when that fails, and then drawAtOrigin. The size fields double
 * as the validity flag: zero width means nothing is kept.
 */
#include "kit/KeptPicture.h"

#include "kit/PictureCopy.h"

#include <algorithm>
#include <cmath>

namespace vantle
{
namespace
{
/** The longest run of rows of an ARGB picture whose every pixel is opaque. */
juce::Range<int> longestOpaqueRun (const juce::Image& picture)
{
    // The comparison below is strict, so of two runs of equal length the upper one wins.
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    juce::Range<int> best, run;
    for (int y = 0; y < pixels.height; ++y)
    {
        bool opaque = true;
        for (int x = 0; x < pixels.width && opaque; ++x)
            opaque = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha() == 255;
        run = opaque ? (run.isEmpty() ? juce::Range<int> (y, y + 1) : run.withEnd (y + 1)) : juce::Range<int>();
        if (run.getLength() > best.getLength())
            best = run;
    }
    return best;
}

juce::Image rowsOf (const juce::Image& picture, int from, int to, juce::Image::PixelFormat format)
{
    // An empty span gives an invalid image, which drawAtOrigin skips through isValid.
    if (to <= from)
        return {};
    juce::Image rows (format, picture.getWidth(), to - from, format == juce::Image::ARGB);
    juce::Graphics g (rows);
    g.drawImageAt (picture, 0, -from);
    return rows;
}
} // namespace

float KeptPicture::scaleOf (const juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (s) ? std::max (0.25f, s) : 1.0f;
}

bool KeptPicture::holds (int w, int h, float scale) const
{
    // The scale is compared exactly, so the smallest change of zoom asks for a new picture.
    return width > 0 && w == width && h == height && scale == pixelScale;
}

void KeptPicture::make (int w, int h, float scale, const std::function<void (juce::Graphics&)>& draw)
{
    reset();
    // Rounding up keeps a partly covered last pixel: 10 units at scale 1.25 give 12.5, so 13
    // pixels.
    const auto pw = (int) std::ceil ((float) w * scale);
    const auto ph = (int) std::ceil ((float) h * scale);
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0)
        return;

    juce::Image whole (juce::Image::ARGB, pw, ph, true);
    {
        // This context must be gone before the pixels are read, hence the inner block.
        juce::Graphics pg (whole);
        pg.addTransform (juce::AffineTransform::scale (scale));
        draw (pg);
    }

    const auto run = longestOpaqueRun (whole);
    if (run.isEmpty())
    {
        top = whole;
        bottomTop = ph;
    }
    else
    {
        top = rowsOf (whole, 0, run.getStart(), juce::Image::ARGB);
        body = rowsOf (whole, run.getStart(), run.getEnd(), juce::Image::RGB);
        bottom = rowsOf (whole, run.getEnd(), ph, juce::Image::ARGB);
        bodyTop = run.getStart();
        bottomTop = run.getEnd();
    }
    // Set last, so holds() stays false after the early return above.
    width = w;
    height = h;
    pixelScale = scale;
}

void KeptPicture::drawAtOrigin (juce::Graphics& g) const
{
    if (width <= 0)
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black);  // an image is drawn at the fill colour's opacity
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // Each piece's top row lands on a whole device pixel: the framework rounds a translation
    // at low quality as the copy does.
    auto placed = [this] (int row) { return juce::AffineTransform::scale (1.0f / pixelScale).translated (0.0f, (float) row / pixelScale); };
    if (top.isValid())
        g.drawImageTransformed (top, placed (0), false);
    // When copyOpaque returns false, the same rows are drawn the ordinary way at the same place.
    if (body.isValid() && ! spczkit::pictures::copyOpaque (g, body, placed (bodyTop)))
        g.drawImageTransformed (body, placed (bodyTop), false);
    if (bottom.isValid())
        g.drawImageTransformed (bottom, placed (bottomTop), false);
}

void KeptPicture::reset()
{
    top = body = bottom = {};
    bodyTop = bottomTop = 0;
    width = height = 0;
    pixelScale = 0.0f;
}

} // namespace vantle
