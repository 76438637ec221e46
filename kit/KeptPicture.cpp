#include "kit/KeptPicture.h"

#include <algorithm>
#include <cmath>

namespace vantle
{

float KeptPicture::scaleOf (const juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (s) ? std::max (0.25f, s) : 1.0f;
}

bool KeptPicture::holds (int w, int h, float scale) const
{
    return picture.isValid() && w == width && h == height && scale == pixelScale;
}

void KeptPicture::make (int w, int h, float scale, const std::function<void (juce::Graphics&)>& draw, bool opaque)
{
    const auto pw = (int) std::ceil ((float) w * scale);
    const auto ph = (int) std::ceil ((float) h * scale);
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0)
    {
        reset();
        return;
    }

    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;
    if (picture.isValid() && picture.getWidth() == pw && picture.getHeight() == ph && picture.getFormat() == format)
        picture.clear (picture.getBounds());
    else
        picture = juce::Image (format, pw, ph, true);

    {
        juce::Graphics pg (picture);
        pg.addTransform (juce::AffineTransform::scale (scale));
        draw (pg);
    }
    width = w;
    height = h;
    pixelScale = scale;
}

void KeptPicture::drawAtOrigin (juce::Graphics& g) const
{
    if (! picture.isValid())
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black);  // an image is drawn at the fill colour's opacity
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pixelScale), false);
}

void KeptPicture::reset()
{
    picture = {};
    width = height = 0;
    pixelScale = 0.0f;
}

} // namespace vantle
