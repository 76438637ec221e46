/*
 * Chooses, scales and crops the background scene for a pixel scale and makes a version of a crop
 * with its lights raised. crop() draws through draw(), which takes its picture from plateFor();
 * that keeps a single rescaled plate, so switching back and forth between two uncommon scales
 * rescales each time. lit() works out a blur, the detail above it and a blur of that detail in one
 * sweep down the picture, holding only a few float rows of each. boxBlur() does the same kind of
 * blur on a whole picture in memory and shares the row helpers with lit().
 */
#include "editor/SceneArt.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest integer, halves to even (the default floating-point rounding mode).
int roundEven (float v) noexcept
{
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<int> (std::nearbyint (v));
}

int clampIndex (int i, int size) noexcept
{
    // Needs a size of at least 1: with a size of 0 an index of 0 would come back as -1.
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// Reads row y of a picture into three floats per pixel (red, green, blue, 0..255).
void readRow (const juce::Image::BitmapData& data, int y, int w, float* out)
{
    // RGB pixels are read straight from the line. Other formats take the slower getPixelColour,
    // which also undoes premultiplied alpha.
    if (data.pixelFormat == juce::Image::RGB)
    {
        const auto* row = data.getLinePointer (y);
        for (int x = 0; x < w; ++x, out += 3)
        {
            const auto* p = reinterpret_cast<const juce::PixelRGB*> (row + x * data.pixelStride);
            out[0] = static_cast<float> (p->getRed());
            out[1] = static_cast<float> (p->getGreen());
            out[2] = static_cast<float> (p->getBlue());
        }
    }
    else
    {
        for (int x = 0; x < w; ++x, out += 3)
        {
            const auto c = data.getPixelColour (x, y);
            out[0] = static_cast<float> (c.getRed());
            out[1] = static_cast<float> (c.getGreen());
            out[2] = static_cast<float> (c.getBlue());
        }
    }
}

// One row of the horizontal box blur: a running sum over 2 radius + 1 pixels, the three
// channels side by side, edge pixels repeated.
void blurRow (const float* in, float* out, int width, int radius, float norm) noexcept
{
    // The first window is summed in full, and each later one follows from it by one pixel in and
    // one out. With radius 1 and pixels 10, 20, 60 the sums are 10 + 10 + 20 = 40, then 40 + 60 -
    // 10 = 90, then 90 + 60 - 10 = 140, which is 20 + 60 + 60.
    float sum[3] = { 0.0f, 0.0f, 0.0f };
    for (int k = -radius; k <= radius; ++k)
    {
        const float* p = in + 3 * clampIndex (k, width);
        sum[0] += p[0]; sum[1] += p[1]; sum[2] += p[2];
    }

    for (int x = 0; x < width; ++x)
    {
        out[3 * x + 0] = sum[0] * norm;
        out[3 * x + 1] = sum[1] * norm;
        out[3 * x + 2] = sum[2] * norm;

        const float* enter = in + 3 * clampIndex (x + radius + 1, width);
        const float* leave = in + 3 * clampIndex (x - radius, width);
        for (int c = 0; c < 3; ++c)
        {
            sum[c] += enter[c];
            sum[c] -= leave[c];
        }
    }
}

// One step of the vertical running sums: the row entering below is added, the one leaving above
// taken away.
void moveSums (float* sums, const float* enter, const float* leave, size_t length) noexcept
{
    // Adding before subtracting is part of the result, since another order may round differently
    // in floating point. lit() and boxBlur() both step their vertical sums through here and so
    // follow the same arithmetic.
    for (size_t i = 0; i < length; ++i)
    {
        sums[i] += enter[i];
        sums[i] -= leave[i];
    }
}

// The last rows of a picture that a running vertical sum still needs, in a ring.
struct RowRing
{
    // Row y lives in slot y % rows and stays readable until row y + rows is written over it. The
    // ring must therefore span everything from the oldest row still read to the newest one made;
    // with 5 rows, row 7 replaces row 2.
    RowRing (int rowCount, size_t rowLength) : rows (rowCount), length (rowLength),
                                               data (static_cast<size_t> (rowCount) * rowLength) {}
    float* row (int y) noexcept { return data.data() + static_cast<size_t> (y % rows) * length; }

    int rows;
    size_t length;
    std::vector<float> data;
    int done = -1;  // the last row made
};
} // namespace

SceneArt::SceneArt()
    : scene1x (image ("scene@1x.jpg")),
      scene2x (image ("scene@2x.jpg"))
{
}

SceneArt::SceneArt (juce::Image oneXPicture, juce::Image twoXPicture)
    : scene1x (std::move (oneXPicture)),
      scene2x (std::move (twoXPicture))
{
}

juce::Image SceneArt::image (const juce::String& fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // The two name tables run in parallel, so the index of the asset's file name also finds
        // the identifier that getNamedResource expects.
        if (fileName != juce::String (BinaryData::originalFilenames[i]))
            continue;

        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            return {};
        return juce::ImageCache::getFromMemory (data, size);
    }
    return {};
}

// The reference may point at the cached plate, so a later call with another scale replaces the
// picture behind it.
const juce::Image& SceneArt::plateFor (float scale)
{
    if (scene1x.isValid() && std::abs (scale - 1.0f) < 0.001f)
        return scene1x;
    if (scene2x.isValid() && std::abs (scale - 2.0f) < 0.001f)
        return scene2x;
    if (plate.isValid() && std::abs (scale - plateScale) <= 0.001f)
        return plate;

    // Above 1 the larger picture is shrunk rather than the smaller one enlarged: scale 1.5 reduces
    // 1920 x 1008 to 1440 x 756. When the preferred picture is null the other one is used at
    // whatever scale.
    const juce::Image& source = (scale > 1.0f && scene2x.isValid()) ? scene2x
                              : (scene1x.isValid() ? scene1x : scene2x);
    if (! source.isValid())
        return plate;  // nothing to rescale: stays null

    const int w = std::max (roundEven (designWidth * scale), 1);
    const int h = std::max (roundEven (designHeight * scale), 1);
    plate = source.rescaled (w, h, juce::Graphics::highResamplingQuality);
    plateScale = scale;
    return plate;
}

void SceneArt::draw (juce::Graphics& g, juce::Point<float> origin)
{
    const juce::Graphics::ScopedSaveState saved (g);

    if (! scene1x.isValid() && ! scene2x.isValid())
    {
        // A radial gradient around design point (480, 160). The outer colour is reached at the
        // distance of the lower left corner (0, 544), about 615 units away.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0D1D44), 480.0f - origin.x, 160.0f - origin.y,
                                                 juce::Colour (0xFF03060C), -origin.x, 544.0f - origin.y,
                                                 true));
        g.fillRect (juce::Rectangle<float> (-origin.x, designTop - origin.y, designWidth, designHeight));
        return;
    }

    const float s = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const juce::Image& p = plateFor (s);
    if (! p.isValid())
        return;

    // The plate's real pixels per unit can differ slightly from s, through the rounding of its
    // width or the tolerance of the cache, so the placement below uses k. When the two agree the
    // plate needs no resizing and cheap resampling will do.
    const float k = static_cast<float> (p.getWidth()) / designWidth;
    g.setImageResamplingQuality (std::abs (k - s) < 0.001f ? juce::Graphics::lowResamplingQuality
                                                             : juce::Graphics::mediumResamplingQuality);
    // Images are drawn with the context's current opacity, so a translucent colour set by the
    // caller would otherwise let the scene fade.
    g.setOpacity (1.0f);
    // The plate is first scaled down to design units and then moved, so the shift is in design
    // units too: origin (480, 300) puts its top left corner at (-480, -260).
    g.drawImageTransformed (p, juce::AffineTransform::scale (1.0f / k)
                                   .translated (-origin.x, designTop - origin.y),
                            false);
}

juce::Image SceneArt::crop (juce::Rectangle<float> area, float scale)
{
    const int w = std::max (roundEven (area.getWidth() * scale), 1);
    const int h = std::max (roundEven (area.getHeight() * scale), 1);

    // Cleared, so that whatever the plate does not cover reads as black, never as stale memory.
    juce::Image result (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (result);
        // This transform does two jobs: it sizes the drawing, and draw() reads the physical scale
        // back from the context to choose the plate.
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g, area.getPosition());
    }
    return result;
}

SceneArt::Radii SceneArt::litRadii (float scale)
{
    // Scale 1 gives radii 2 and 2 (1.5 rounds to even), scale 2 gives 4 and 3. The lower limit of
    // 1 keeps a real blur at small scales; with radius 0 the mean would equal the pixel and no
    // detail would be left.
    return { std::max (roundEven (2.0f * scale), 1), std::max (roundEven (1.5f * scale), 1) };
}

float SceneArt::horizonGain (int y, float scale, float top)
{
    // The half pixel takes the row's centre. The gain is 2.2 at design y 162, about 1.85 at 11
    // units above or below it, and falls to 1.3 far away.
    const float t = ((static_cast<float> (y) + 0.5f) / scale + top - 162.0f) / 11.0f;
    return 0.9f * std::exp (-0.5f * t * t) + 1.3f;
}

juce::Image SceneArt::lit (const juce::Image& source, float scale, float top)
{
    if (! source.isValid())
        return {};

    // The same arithmetic as blurring whole pictures (boxBlur), streamed row by row: each stage
    // keeps only the rows its vertical running sum still needs, so the work stays in the cache
    // and grows with the pixels.
    const int w = source.getWidth(), h = source.getHeight();
    const size_t rowLength = static_cast<size_t> (w) * 3u;
    const auto radii = litRadii (scale);
    const int r1 = std::max (radii.mean, 0), r2 = std::max (radii.halo, 0);
    const float norm1 = 1.0f / static_cast<float> (2 * r1 + 1);
    const float norm2 = 1.0f / static_cast<float> (2 * r2 + 1);

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    // Output row y still reads base row y when the sweep may already have read row y + r1 + r2 +
    // 1, so r1 + r2 + 2 rows must be held at once. The other rings follow the same reasoning: 2 r
    // + 2 rows for a running sum that enters at y + r + 1 and leaves at y - r, and r2 + 1 rows for
    // the detail. Shrinking a ring below that overwrites rows that are still to be read.
    RowRing base (r1 + r2 + 5, rowLength);    // the picture as floats
    RowRing across1 (2 * r1 + 3, rowLength);  // base blurred along its rows
    RowRing detail (r2 + 3, rowLength);       // max (base - blurred, 0)
    RowRing across2 (2 * r2 + 3, rowLength);  // detail blurred along its rows
    std::vector<float> sums1 (rowLength, 0.0f), sums2 (rowLength, 0.0f), line (rowLength);

    auto needAcross1 = [&] (int y)
    {
        while (across1.done < y)
        {
            // Rows are made strictly in order and once each, with the float row and its blur
            // together, so base is always as far along as across1.
            const int k = ++across1.done;
            base.done = k;
            readRow (in, k, w, base.row (k));
            blurRow (base.row (k), across1.row (k), w, r1, norm1);
        }
    };

    // Fills the sums for row 0, with the top row standing in for the rows above it: radius 2 adds
    // rows 0, 0, 0, 1 and 2.
    for (int k = -r1; k <= r1; ++k)
    {
        const int row = clampIndex (k, h);
        needAcross1 (row);
        const float* a = across1.row (row);
        for (size_t i = 0; i < rowLength; ++i)
            sums1[i] += a[i];
    }

    // Makes detail row detail.done + 1 and its row blur, then moves the first sums on.
    auto nextDetail = [&]
    {
        const int y = ++detail.done;
        const float* b = base.row (y);
        float* d = detail.row (y);
        // Only what is brighter than its surroundings counts as detail: a value of 200 over a mean
        // of 150 leaves 50, and one of 100 leaves 0.
        for (size_t i = 0; i < rowLength; ++i)
            d[i] = std::max (b[i] - sums1[i] * norm1, 0.0f);
        blurRow (d, across2.row (y), w, r2, norm2);
        across2.done = y;

        // The sums fit exactly one row, so they move on as soon as row y has used them. This is
        // why detail rows cannot be skipped or made out of order. At the bottom the entering row
        // stays the last one.
        const int enter = clampIndex (y + r1 + 1, h), leave = clampIndex (y - r1, h);
        needAcross1 (enter);
        moveSums (sums1.data(), across1.row (enter), across1.row (leave), rowLength);
    };
    auto needAcross2 = [&] (int y)
    {
        while (across2.done < y)
            nextDetail();
    };

    for (int k = -r2; k <= r2; ++k)
    {
        const int row = clampIndex (k, h);
        needAcross2 (row);
        const float* a = across2.row (row);
        for (size_t i = 0; i < rowLength; ++i)
            sums2[i] += a[i];
    }

    // Left uncleared because the loop below writes each pixel.
    juce::Image result (juce::Image::RGB, w, h, false);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    auto channel = [] (float v) noexcept
    {
        return static_cast<juce::uint8> (juce::jlimit (0, 255, roundEven (v)));
    };

    for (int y = 0; y < h; ++y)
    {
        const float gain = horizonGain (y, scale, top);
        const float* b = base.row (y);
        const float* d = detail.row (y);
        for (size_t i = 0; i < rowLength; ++i)
            line[i] = sums2[i] * norm2;
        const float* l = line.data();
        auto* row = out.getLinePointer (y);

        for (int x = 0; x < w; ++x, b += 3, d += 3, l += 3)
        {
            // Detail, gained picture and halo add up: a base of 100, detail of 20 and halo of 10
            // far from the horizon give 60 + 130 + 24 = 214. Sums beyond 255 are cut off by
            // channel.
            const auto r = channel ((d[0] * 3.0f + b[0] * gain) + l[0] * 2.4f);
            const auto gr = channel ((d[1] * 3.0f + b[1] * gain) + l[1] * 2.4f);
            const auto bl = channel ((d[2] * 3.0f + b[2] * gain) + l[2] * 2.4f);
            reinterpret_cast<juce::PixelRGB*> (row + x * out.pixelStride)->setARGB (255, r, gr, bl);
        }

        if (y + 1 < h)
        {
            const int enter = clampIndex (y + r2 + 1, h), leave = clampIndex (y - r2, h);
            needAcross2 (enter);
            moveSums (sums2.data(), across2.row (enter), across2.row (leave), rowLength);
        }
    }
    return result;
}

void SceneArt::boxBlur (const std::vector<float>& source, std::vector<float>& result,
                        int width, int height, int radius)
{
    // result must not be the same vector as source, as it is zeroed before source is read.
    result.assign (source.size(), 0.0f);
    if (width < 1 || height < 1)
        return;

    const size_t rowLength = static_cast<size_t> (width) * 3u;
    if (source.size() < rowLength * static_cast<size_t> (height))
        return;

    radius = std::max (radius, 0);
    const float norm = 1.0f / static_cast<float> (2 * radius + 1);

    // The horizontal pass needs its own buffer, because the vertical sums still read rows above
    // and below the one being written.
    std::vector<float> across (rowLength * static_cast<size_t> (height));

    // Horizontal pass, row by row, the three channels side by side.
    for (int y = 0; y < height; ++y)
        blurRow (source.data() + rowLength * static_cast<size_t> (y),
                 across.data() + rowLength * static_cast<size_t> (y), width, radius, norm);

    // Vertical pass: one running sum per column and channel, moved down a row at a time.
    std::vector<float> sums (rowLength, 0.0f);
    for (int k = -radius; k <= radius; ++k)
    {
        const float* row = across.data() + rowLength * static_cast<size_t> (clampIndex (k, height));
        for (size_t i = 0; i < rowLength; ++i)
            sums[i] += row[i];
    }

    for (int y = 0; y < height; ++y)
    {
        float* out = result.data() + rowLength * static_cast<size_t> (y);
        for (size_t i = 0; i < rowLength; ++i)
            out[i] = sums[i] * norm;

        const float* enter = across.data() + rowLength * static_cast<size_t> (clampIndex (y + radius + 1, height));
        const float* leave = across.data() + rowLength * static_cast<size_t> (clampIndex (y - radius, height));
        moveSums (sums.data(), enter, leave, rowLength);
    }
}
