#include "editor/SceneArt.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest integer, halves to even (the default floating-point rounding mode).
int roundEven (float v) noexcept
{
    return static_cast<int> (std::nearbyint (v));
}

int clampIndex (int i, int size) noexcept
{
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// Reads a picture into three floats per pixel (red, green, blue, 0..255), row by row.
void readChannels (const juce::Image& source, std::vector<float>& base)
{
    const int w = source.getWidth(), h = source.getHeight();
    base.resize (static_cast<size_t> (w) * static_cast<size_t> (h) * 3u);

    const juce::Image::BitmapData data (source, juce::Image::BitmapData::readOnly);
    float* out = base.data();

    for (int y = 0; y < h; ++y)
    {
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
}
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

const juce::Image& SceneArt::plateFor (float scale)
{
    if (scene1x.isValid() && std::abs (scale - 1.0f) < 0.001f)
        return scene1x;
    if (scene2x.isValid() && std::abs (scale - 2.0f) < 0.001f)
        return scene2x;
    if (plate.isValid() && std::abs (scale - plateScale) <= 0.001f)
        return plate;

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

    const float k = static_cast<float> (p.getWidth()) / designWidth;
    g.setImageResamplingQuality (std::abs (k - s) < 0.001f ? juce::Graphics::lowResamplingQuality
                                                             : juce::Graphics::mediumResamplingQuality);
    g.setOpacity (1.0f);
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
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g, area.getPosition());
    }
    return result;
}

SceneArt::Radii SceneArt::litRadii (float scale)
{
    return { std::max (roundEven (2.0f * scale), 1), std::max (roundEven (1.5f * scale), 1) };
}

float SceneArt::horizonGain (int y, float scale, float top)
{
    const float t = ((static_cast<float> (y) + 0.5f) / scale + top - 162.0f) / 11.0f;
    return 0.9f * std::exp (-0.5f * t * t) + 1.3f;
}

juce::Image SceneArt::lit (const juce::Image& source, float scale, float top)
{
    if (! source.isValid())
        return {};

    const int w = source.getWidth(), h = source.getHeight();

    std::vector<float> base;
    readChannels (source, base);

    const auto radii = litRadii (scale);

    std::vector<float> blurred;
    boxBlur (base, blurred, w, h, radii.mean);

    std::vector<float>& detail = blurred;  // reused in place: detail = max(base - blurred, 0)
    for (size_t i = 0; i < base.size(); ++i)
        detail[i] = std::max (base[i] - blurred[i], 0.0f);

    std::vector<float> halo;
    boxBlur (detail, halo, w, h, radii.halo);

    juce::Image result (juce::Image::RGB, w, h, false);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    auto channel = [] (float v) noexcept
    {
        return static_cast<juce::uint8> (juce::jlimit (0, 255, roundEven (v)));
    };

    for (int y = 0; y < h; ++y)
    {
        const float gain = horizonGain (y, scale, top);
        const size_t rowStart = static_cast<size_t> (y) * static_cast<size_t> (w) * 3u;
        const float* b = base.data() + rowStart;
        const float* d = detail.data() + rowStart;
        const float* l = halo.data() + rowStart;
        auto* row = out.getLinePointer (y);

        for (int x = 0; x < w; ++x, b += 3, d += 3, l += 3)
        {
            const auto r = channel ((d[0] * 3.0f + b[0] * gain) + l[0] * 2.4f);
            const auto gr = channel ((d[1] * 3.0f + b[1] * gain) + l[1] * 2.4f);
            const auto bl = channel ((d[2] * 3.0f + b[2] * gain) + l[2] * 2.4f);
            reinterpret_cast<juce::PixelRGB*> (row + x * out.pixelStride)->setARGB (255, r, gr, bl);
        }
    }
    return result;
}

void SceneArt::boxBlur (const std::vector<float>& source, std::vector<float>& result,
                        int width, int height, int radius)
{
    result.assign (source.size(), 0.0f);
    if (width < 1 || height < 1)
        return;

    const size_t rowLength = static_cast<size_t> (width) * 3u;
    if (source.size() < rowLength * static_cast<size_t> (height))
        return;

    radius = std::max (radius, 0);
    const float norm = 1.0f / static_cast<float> (2 * radius + 1);

    std::vector<float> across (rowLength * static_cast<size_t> (height));

    // Horizontal pass, row by row, the three channels side by side.
    for (int y = 0; y < height; ++y)
    {
        const float* in = source.data() + rowLength * static_cast<size_t> (y);
        float* out = across.data() + rowLength * static_cast<size_t> (y);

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
        for (size_t i = 0; i < rowLength; ++i)
        {
            sums[i] += enter[i];
            sums[i] -= leave[i];
        }
    }
}
