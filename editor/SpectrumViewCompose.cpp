// The spectrum view's compositing: the background lit by the lights, the fill under the average,
// the traces as anti-aliased vertical runs of pixels, and the overlays on top. Every operation
// works on any picture rectangle, so the incremental update and the whole recomposition share it.

#include "editor/SpectrumView.h"

#include "editor/SpectrumViewSpans.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

namespace spczkit
{

namespace
{
const juce::Colour referenceColour { 0xFFF3A35C };

struct Channels
{
    int r, g, b;
};

inline Channels channelsOf (const juce::Image::BitmapData& data) noexcept
{
    if (data.pixelFormat == juce::Image::RGB)
        return { (int) juce::PixelRGB::indexR, (int) juce::PixelRGB::indexG, (int) juce::PixelRGB::indexB };
    return { (int) juce::PixelARGB::indexR, (int) juce::PixelARGB::indexG, (int) juce::PixelARGB::indexB };
}

inline void toward (juce::uint8* p, const Channels& ch, int r, int g, int b, int w) noexcept
{
    p[ch.r] = (juce::uint8) blend::channel (p[ch.r], r, w);
    p[ch.g] = (juce::uint8) blend::channel (p[ch.g], g, w);
    p[ch.b] = (juce::uint8) blend::channel (p[ch.b], b, w);
}

// n bytes of out = a moved toward b with one weight: every byte by the same rule, so pixel
// boundaries do not matter and the loop runs on whole vectors.
void mixBytes (juce::uint8* out, const juce::uint8* a, const juce::uint8* b, size_t n, int w) noexcept
{
    if (w <= 0)
    {
        std::memcpy (out, a, n);
        return;
    }
    if (w >= 256)
    {
        std::memcpy (out, b, n);
        return;
    }

    // 0 < w < 256: both products fit 16 bits, and so does their sum (at most 255 x 256).
    const auto keep = (uint16_t) (256 - w), take = (uint16_t) w;
    for (size_t i = 0; i < n; ++i)
        out[i] = (juce::uint8) ((uint16_t) (a[i] * keep + b[i] * take) >> 8);
}

// n bytes of out = a moved toward b with a weight per byte (0..256; every byte of a pixel has
// its pixel's weight). Both coefficients and the sum fit 16 bits, so this runs on whole vectors.
void mixBytes (juce::uint8* out, const juce::uint8* a, const juce::uint8* b, const uint16_t* w,
               size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        out[i] = (juce::uint8) ((uint16_t) (a[i] * (uint16_t) (256 - w[i]) + b[i] * w[i]) >> 8);
}

// The picture rectangle of a component rectangle at scale s.
juce::Rectangle<int> pictureRect (juce::Rectangle<float> r, float s)
{
    return juce::Rectangle<int>::leftTopRightBottom (
        (int) std::floor (r.getX() * s), (int) std::floor (r.getY() * s),
        (int) std::ceil (r.getRight() * s), (int) std::ceil (r.getBottom() * s));
}
} // namespace

void SpectrumView::relight (const FrameState& state, juce::Rectangle<int> area)
{
    const int x0 = std::max (area.getX(), plotX0);
    const int y0 = std::max (area.getY(), plotTop);
    const int x1 = std::min ({ area.getRight(), plotX1, base.getWidth() });
    const int y1 = std::min ({ area.getBottom(), plotBottom, base.getHeight() });
    if (x1 <= x0 || y1 <= y0)
        return;

    const juce::Image::BitmapData b0 (base, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b1 (lit, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData t0 (baseTinted, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData t1 (litTinted, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData m0 (mixed, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData m1 (mixedTinted, juce::Image::BitmapData::readWrite);

    weights.resize ((size_t) std::max (frame.getWidth(), x1), 0);
    const int ps = m0.pixelStride;
    const bool glowing = state.glowX1 > state.glowX0;

    // The glow's columns inside the area; elsewhere every pixel of a row has the light's weight.
    const int g0 = glowing ? std::max (x0, state.glowX0) : x1;
    const int g1 = glowing ? std::min (x1, state.glowX1) : x1;
    byteWeights.resize ((size_t) (std::max (0, g1 - g0) * ps));
    int rowLight = -1, rowGlow = -1;

    for (int r = y0; r < y1; ++r)
    {
        const int a = std::max (0, (lightRows[(size_t) r] * state.lightAlpha) >> 8);
        const int gr = glowRows[(size_t) r];

        auto* out0 = m0.getLinePointer (r);
        auto* out1 = m1.getLinePointer (r);
        const auto* in0 = b0.getLinePointer (r);
        const auto* in1 = b1.getLinePointer (r);
        const auto* tin0 = t0.getLinePointer (r);
        const auto* tin1 = t1.getLinePointer (r);

        auto uniform = [&] (int from, int to)
        {
            if (to <= from)
                return;
            const size_t offset = (size_t) (from * ps), bytes = (size_t) ((to - from) * ps);
            mixBytes (out0 + offset, in0 + offset, in1 + offset, bytes, a);
            mixBytes (out1 + offset, tin0 + offset, tin1 + offset, bytes, a);
        };

        if (gr <= 0 || g1 <= g0)
        {
            uniform (x0, x1);
            continue;
        }

        uniform (x0, g0);
        uniform (g1, x1);

        // Rows below the glow's ramp share their weights: they are worked out once.
        if (a != rowLight || gr != rowGlow)
        {
            rowLight = a;
            rowGlow = gr;
            for (int c = g0; c < g1; ++c)
            {
                const int w = std::max (a, (state.glow[(size_t) c] * gr) >> 8);
                weights[(size_t) c] = w;
                for (int j = 0; j < ps; ++j)
                    byteWeights[(size_t) ((c - g0) * ps + j)] = (uint16_t) w;
            }
        }

        const size_t offset = (size_t) (g0 * ps), bytes = (size_t) ((g1 - g0) * ps);
        mixBytes (out0 + offset, in0 + offset, in1 + offset, byteWeights.data(), bytes);
        mixBytes (out1 + offset, tin0 + offset, tin1 + offset, byteWeights.data(), bytes);
    }
}

void SpectrumView::composeRect (const FrameState& state, juce::Rectangle<int> area)
{
    composeRects (state, &area, 1, false);
}

// composeRect for several rectangles, the pictures opened once.
void SpectrumView::composeRects (const FrameState& state, const juce::Rectangle<int>* areas, size_t count,
                                 bool keptRuns)
{
    const juce::Image& above = state.bypassed ? base : mixed;
    const juce::Image& fill = state.bypassed ? base : mixedTinted;

    juce::Image::BitmapData out (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData upper (above, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData lower (fill, juce::Image::BitmapData::readOnly);
    const bool oneSource = &above == &fill;

    for (size_t i = 0; i < count; ++i)
    {
        const auto area = areas[i].getIntersection (frame.getBounds());
        if (! area.isEmpty())
            composeArea (state, out, upper, lower, oneSource, area, keptRuns);
    }
}

void SpectrumView::composeArea (const FrameState& state, juce::Image::BitmapData& out,
                                const juce::Image::BitmapData& upper,
                                const juce::Image::BitmapData& lower, bool oneSource,
                                juce::Rectangle<int> area, bool keptRuns)
{
    const float alphaScale = state.bypassed ? 0.35f : 1.0f;
    const int ps = out.pixelStride;
    const int x0 = area.getX(), x1 = area.getRight();
    const int* tops = state.fillTop.data();

    const int width = x1 - x0;
    const size_t rowBytes = (size_t) (width * ps);

    if (oneSource)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (out.getLinePointer (y) + x0 * ps, upper.getLinePointer (y) + x0 * ps, rowBytes);
    }
    else if (width <= 64)
    {
        // A narrow area goes pixel by pixel: above the column's fill top from the upper layer,
        // from the fill below it. Rows above every column's fill top are one copy from the upper
        // layer, rows below all of them one copy from the fill.
        const int y0 = area.getY(), y1 = area.getBottom();
        int lowestTop = INT_MAX, highestTop = INT_MIN;
        for (int x = x0; x < x1; ++x)
        {
            lowestTop = std::min (lowestTop, tops[x]);
            highestTop = std::max (highestTop, tops[x]);
        }
        for (int y = y0; y < y1; ++y)
        {
            auto* dst = out.getLinePointer (y) + x0 * ps;
            const auto* a = upper.getLinePointer (y) + x0 * ps;
            const auto* b = lower.getLinePointer (y) + x0 * ps;
            if (y < lowestTop)
            {
                std::memcpy (dst, a, rowBytes);
                continue;
            }
            if (y >= highestTop)
            {
                std::memcpy (dst, b, rowBytes);
                continue;
            }
            int x = x0;
            size_t i = 0;

            // The row's pixels up to the first column already under its fill top come from the
            // upper layer in one copy, the rest pixel by pixel.
            while (x < x1 && y < tops[x])
                ++x;
            i = (size_t) ((x - x0) * ps);
            std::memcpy (dst, a, i);
            for (; x < x1; ++x, i += (size_t) ps)
            {
                const auto* src = (y < tops[x] ? a : b) + i;
                for (int j = 0; j < ps; ++j)
                    dst[i + (size_t) j] = src[j];
            }
        }
    }
    else
    {
        // Going down the rows, each column turns from the upper layer to the fill at its fill
        // top. The columns are taken in the order of their fill tops and marked in a byte mask
        // as they turn; each row is then one select between the two layers over whole vectors.
        // Bucket k holds the columns that turn at row y0 + k (bucket 0 also those above the area,
        // the last one those that never turn inside it).
        const int y0 = area.getY(), h = area.getHeight();
        bucketStart.assign ((size_t) h + 3, 0);
        auto bucketOf = [tops, x0, y0, h] (int i) { return juce::jlimit (0, h + 1, tops[x0 + i] - y0); };
        for (int i = 0; i < width; ++i)
            ++bucketStart[(size_t) bucketOf (i) + 1];
        for (size_t k = 1; k < bucketStart.size(); ++k)
            bucketStart[k] += bucketStart[k - 1];
        columnOrder.resize ((size_t) width);
        bucketFill.assign (bucketStart.begin(), bucketStart.end());
        for (int i = 0; i < width; ++i)
            columnOrder[(size_t) bucketFill[(size_t) bucketOf (i)]++] = i;
        selectMask.assign (rowBytes, 0);

        size_t turned = 0;
        for (int y = y0; y < area.getBottom(); ++y)
        {
            const auto end = (size_t) bucketStart[(size_t) (y - y0) + 1];
            for (; turned < end; ++turned)
                std::memset (selectMask.data() + columnOrder[turned] * ps, 0xFF, (size_t) ps);

            auto* dst = out.getLinePointer (y) + x0 * ps;
            const auto* a = upper.getLinePointer (y) + x0 * ps;
            const auto* b = lower.getLinePointer (y) + x0 * ps;

            if (turned == 0)
                std::memcpy (dst, a, rowBytes);
            else if (turned == columnOrder.size())
                std::memcpy (dst, b, rowBytes);
            else
            {
                const auto* m = selectMask.data();
                for (size_t i = 0; i < rowBytes; ++i)
                    dst[i] = (juce::uint8) ((a[i] & ~m[i]) | (b[i] & m[i]));
            }
        }
    }

    const Channels ch = channelsOf (out);

    if (state.bypassed)
    {
        const int k = juce::roundToInt (56.32f * 0.35f);
        const int cx0 = std::max (x0, plotX0), cx1 = std::min (x1, plotX1);
        const int cy0 = std::max (area.getY(), plotTop), cy1 = std::min (area.getBottom(), plotBottom);
        for (int y = cy0; y < cy1; ++y)
        {
            auto* row = out.getLinePointer (y);
            for (int x = cx0; x < cx1; ++x)
                if (y >= tops[x])
                    toward (row + x * ps, ch, accent.getRed(), accent.getGreen(), accent.getBlue(), k);
        }
    }

    auto& bitmap = out;
    const float s = builtScale;
    if (keptRuns)
    {
        // The update has worked out the drawn state's runs already.
        if (state.showRef)
            drawRuns (bitmap, runsDrawn[0], referenceColour, 0.95f * alphaScale, area);
        if (state.showPeak)
            drawRuns (bitmap, runsDrawn[1], juce::Colours::white, 0.55f * alphaScale, area);
        if (state.showMain)
            drawRuns (bitmap, runsDrawn[2], accent, alphaScale, area);
        return;
    }
    if (state.showRef)
        drawSpans (bitmap, state.refY, referenceColour, 0.95f * alphaScale, 1.6f * s, area);
    if (state.showPeak)
        drawSpans (bitmap, state.peakY, juce::Colours::white, 0.55f * alphaScale, s, area);
    if (state.showMain)
        drawSpans (bitmap, state.avgY, accent, alphaScale, 1.6f * s, area);
}

namespace
{
// One trace's colour at one alpha, ready for blending runs.
struct Ink
{
    Channels ch;
    int cr, cg, cb;
    float a256;
    int keepFull, addR, addG, addB;

    Ink (const juce::Image::BitmapData& bitmap, juce::Colour colour, float alpha)
        : ch (channelsOf (bitmap)), cr (colour.getRed()), cg (colour.getGreen()), cb (colour.getBlue()),
          a256 (alpha * 256.0f)
    {
        // Rows that a run covers completely have coverage exactly 1 and so one weight; their
        // blend is worked out once per trace.
        const int kFull = juce::roundToInt (std::min (1.0f, 1.0f) * a256);
        keepFull = 256 - kFull;
        addR = cr * kFull;
        addG = cg * kFull;
        addB = cb * kFull;
    }
};

// Blends column c's run [lo, hi) into bitmap inside area's rows, with analytic coverage.
inline void blendRun (juce::Image::BitmapData& bitmap, const Ink& ink, int c, float lo, float hi,
                      juce::Rectangle<int> area) noexcept
{
    const int r0 = std::max ((int) lo, area.getY());
    const int r1 = std::min ((int) std::ceil (hi), area.getBottom());
    if (r1 <= r0)
        return;

    const auto& ch = ink.ch;
    const int full0 = (int) std::ceil (lo), full1 = (int) std::floor (hi);
    auto* p = bitmap.getLinePointer (r0) + c * bitmap.pixelStride;
    for (int r = r0; r < r1; ++r, p += bitmap.lineStride)
    {
        if (r >= full0 && r < full1)
        {
            p[ch.r] = (juce::uint8) ((p[ch.r] * ink.keepFull + ink.addR) >> 8);
            p[ch.g] = (juce::uint8) ((p[ch.g] * ink.keepFull + ink.addG) >> 8);
            p[ch.b] = (juce::uint8) ((p[ch.b] * ink.keepFull + ink.addB) >> 8);
            continue;
        }

        const float coverage = std::min ((float) r + 1.0f, hi) - std::max ((float) r, lo);
        if (coverage <= 0.0f)
            continue;

        const int k = juce::roundToInt (std::min (coverage, 1.0f) * ink.a256);
        toward (p, ch, ink.cr, ink.cg, ink.cb, k);
    }
}
} // namespace

void SpectrumView::drawSpans (juce::Image::BitmapData& bitmap, const std::vector<float>& ys,
                              juce::Colour colour, float alpha, float width,
                              juce::Rectangle<int> area) const
{
    const int c0 = std::max (area.getX(), plotX0);
    const int c1 = std::min ({ area.getRight(), plotX1, (int) ys.size() });
    const float half = width / 2.0f;
    const Span span { plotX0, plotX1, (float) plotTop, (float) plotBottom };
    const Ink ink (bitmap, colour, alpha);

    for (int c = c0; c < c1; ++c)
    {
        float lo, hi;
        if (span.run (ys, c, half, lo, hi))
            blendRun (bitmap, ink, c, lo, hi, area);
    }
}

// drawSpans from runs worked out before (hi <= lo for none).
void SpectrumView::drawRuns (juce::Image::BitmapData& bitmap, const Runs& runs, juce::Colour colour,
                             float alpha, juce::Rectangle<int> area) const
{
    const int c0 = std::max (area.getX(), plotX0);
    const int c1 = std::min ({ area.getRight(), plotX1, (int) runs.lo.size() });
    const Ink ink (bitmap, colour, alpha);

    for (int c = c0; c < c1; ++c)
    {
        const float lo = runs.lo[(size_t) c], hi = runs.hi[(size_t) c];
        if (hi > lo)
            blendRun (bitmap, ink, c, lo, hi, area);
    }
}

void SpectrumView::drawOverlays (const FrameState& state, const juce::RectangleList<int>& list)
{
    const auto plotBox = juce::Rectangle<int>::leftTopRightBottom (plotX0, plotTop, plotX1, plotBottom);
    juce::RectangleList<int> clip;
    if (list.isEmpty())
        clip.add (plotBox.getIntersection (frame.getBounds()));
    else
        for (const auto& r : list)
            clip.addWithoutMerging (r.getIntersection (plotBox));

    drawOverlaysIn (state, clip, list.isEmpty() ? juce::Rectangle<int>() : list.getBounds());
}

// Draws the overlays that come near bounds (all of them when bounds is empty) into the frame,
// inside the rectangles of clip, which must not overlap.
void SpectrumView::drawOverlaysIn (const FrameState& state, const juce::RectangleList<int>& clipList,
                                   juce::Rectangle<int> bounds)
{
    const float s = builtScale;
    const auto plotArea = plot();
    const float H = plotArea.getHeight();
    const bool everywhere = bounds.isEmpty();

    auto wanted = [&] (juce::Rectangle<float> r)
    {
        return everywhere || pictureRect (r, s).expanded (1).intersects (bounds);
    };

    const bool pointer = state.pointerX >= 0.0f
                      && wanted ({ state.pointerX - 0.5f, 8.0f, 1.0f, H });
    const bool marker = state.markerShown
                     && wanted ({ state.marker.x - 7.0f, state.marker.y - 7.0f, 14.0f, 14.0f });
    const bool tags = (state.refOn || state.bypassed || state.frozen)
                   && wanted ({ 40.0f, 8.0f, plotArea.getWidth(), 20.0f });

    if (! (pointer || marker || tags))
        return;

    // Each overlay is drawn into a transparent picture of its own box first and then blended into
    // the frame pixel by pixel, inside the plot and the rectangles of the list. A blend is a
    // per-pixel operation, so the overlay's pixels come out the same whether the frame is
    // recomposed whole or only in rectangles that cut through it; drawing anti-aliased shapes
    // and text straight into a clipped frame does not promise that at fractional scales.
    //
    // The overlays stay inside the plot, where the update can erase them again: a marker ring
    // near the plot's edge or a pointer line on its last column would otherwise leave traces in
    // the margins that no update repaints.
    const auto plotBox = juce::Rectangle<int>::leftTopRightBottom (plotX0, plotTop, plotX1, plotBottom)
                             .getIntersection (frame.getBounds());
    const auto& clip = clipList;

    juce::Image::BitmapData out (frame, juce::Image::BitmapData::readWrite);

    auto composite = [&out, &clip, &plotBox] (const juce::Image& sprite, juce::Point<int> at)
    {
        const juce::Image::BitmapData in (sprite, juce::Image::BitmapData::readOnly);
        const auto spriteBox = juce::Rectangle<int> (at.x, at.y, sprite.getWidth(), sprite.getHeight())
                                   .getIntersection (plotBox);

        for (const auto& r : clip)
        {
            const auto part = r.getIntersection (spriteBox);
            for (int y = part.getY(); y < part.getBottom(); ++y)
            {
                const auto* src = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (part.getX() - at.x, y - at.y));
                auto* dst = out.getPixelPointer (part.getX(), y);
                for (int x = part.getX(); x < part.getRight(); ++x, ++src, dst += out.pixelStride)
                    if (src->getAlpha() != 0)
                        reinterpret_cast<juce::PixelRGB*> (dst)->blend (*src);
            }
        }
    };

    auto blendIn = [&composite, s] (juce::Rectangle<float> area,
                                    const std::function<void (juce::Graphics&)>& draw)
    {
        const auto box = pictureRect (area, s);
        if (box.isEmpty())
            return;
        juce::Image sprite (juce::Image::ARGB, box.getWidth(), box.getHeight(), true,
                            juce::SoftwareImageType());
        {
            juce::Graphics sg (sprite);
            sg.addTransform (juce::AffineTransform::scale (s).translated ((float) -box.getX(),
                                                                          (float) -box.getY()));
            draw (sg);
        }
        composite (sprite, box.getPosition());
    };

    if (pointer)
    {
        const juce::Rectangle<float> line (state.pointerX - 0.5f, 8.0f, 1.0f, H);
        blendIn (line, [&line] (juce::Graphics& sg)
        {
            sg.setColour (juce::Colours::white.withAlpha (0.22f));
            sg.fillRect (line);
        });
    }

    if (marker)
    {
        // The marker's picture is kept while it stays where it is (a steady signal keeps it on
        // one peak); it is drawn again only when it moves or the scale changes.
        const auto m = state.marker;
        const auto box = pictureRect ({ m.x - 7.0f, m.y - 7.0f, 14.0f, 14.0f }, s);
        if (markerSprite.isNull() || m != markerSpriteAt || box != markerSpriteBox)
        {
            markerSpriteAt = m;
            markerSpriteBox = box;
            markerSprite = {};
            if (! box.isEmpty())
            {
                markerSprite = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true,
                                            juce::SoftwareImageType());
                juce::Graphics sg (markerSprite);
                sg.addTransform (juce::AffineTransform::scale (s).translated ((float) -box.getX(),
                                                                              (float) -box.getY()));
                sg.setColour (juce::Colours::white);
                sg.fillEllipse (m.x - 3.5f, m.y - 3.5f, 7.0f, 7.0f);
                sg.setColour (accent);
                sg.drawEllipse (m.x - 5.5f, m.y - 5.5f, 11.0f, 11.0f, 1.5f);
            }
        }
        if (markerSprite.isValid())
            composite (markerSprite, box.getPosition());
    }

    if (tags)
    {
        // The tags only change with their flags, the size and the scale: their picture is kept.
        const juce::Rectangle<float> band (40.0f, 8.0f, plotArea.getWidth(), 20.0f);
        const int key = (state.refOn ? 1 : 0) | (state.refSilent ? 2 : 0)
                      | (state.bypassed ? 4 : 0) | (state.frozen ? 8 : 0);
        const auto box = pictureRect (band, s);

        if (tagSprite.isNull() || key != tagSpriteKey || box != tagSpriteBox)
        {
            tagSpriteKey = key;
            tagSpriteBox = box;
            tagSprite = juce::Image (juce::Image::ARGB, std::max (1, box.getWidth()),
                                     std::max (1, box.getHeight()), true, juce::SoftwareImageType());
            juce::Graphics sg (tagSprite);
            sg.addTransform (juce::AffineTransform::scale (s).translated ((float) -box.getX(),
                                                                          (float) -box.getY()));
            if (state.refOn)
            {
                const auto font = fonts.get (true, 10.0f, 0.14f);
                const float w = font.getStringWidthFloat ("INPUT");
                sg.setColour (accent);
                sg.fillRoundedRectangle (50.0f, 18.0f, 13.0f, 3.0f, 1.5f);
                sg.setColour (referenceColour);
                sg.fillRoundedRectangle (50.0f + std::ceil (w) + 34.0f, 18.0f, 13.0f, 3.0f, 1.5f);
            }

            for (const auto& item : tagLayout().texts)
                item.draw (sg);
        }

        if (! box.isEmpty())
            composite (tagSprite, box.getPosition());
    }
}

} // namespace spczkit
