#include "editor/LogoView.h"

#include "editor/LogoOutlines.h"

#include <algorithm>
#include <cmath>

namespace motion
{
namespace
{
// The letter origin and the descriptor's area, in design units of the editor's canvas.
const juce::Point<float> letterOriginOnCanvas { 300.0f, 52.0f };
const juce::Rectangle<float> descriptorOnCanvas { 300.0f, 108.0f, 360.0f, 22.0f };

// The gap after the V, relative to the letter origin.
constexpr float gapLeft = 83.11f, gapTop = 17.38f, gapRight = 90.2f, gapBottom = 52.63f;

// Nearest integer, halves to even (a pixel size that does not drift with the rounding mode).
int roundEven (float v)
{
    return (int) std::nearbyint (v);
}
} // namespace

// The scene and the fonts are kept by reference, so both must outlive the view.
LogoView::LogoView (SceneArt& sceneToUse, const vantle::Fonts& fontsToUse, juce::String text)
    : scene (sceneToUse), fonts (fontsToUse), descriptor (std::move (text))
{
    letters = juce::Drawable::parseSVGPath (outlines::letters);
    peakMark = juce::Drawable::parseSVGPath (outlines::peakMark);
    letters.setUsingNonZeroWinding (true);
    peakMark.setUsingNonZeroWinding (true);

    // Being opaque promises that paint fills the whole area, since nothing behind the view is
    // drawn for it. The frames keep that promise by starting from the RGB backdrop.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

// The comparison uses the clamped value: at step 8 a request for 12 returns false and needs no
// repaint.
bool LogoView::setGlowStep (int step)
{
    const int clamped = juce::jlimit (0, 8, step);
    if (clamped == glowStep)
        return false;
    glowStep = clamped;
    return true;
}

int LogoView::stepFor (float level)
{
    // NaN fails every comparison, so it would pass through jlimit unchanged and have no meaningful
    // integer. An ordinary level such as 0.45 gives 3.6 and so step 4.
    if (std::isnan (level))
        return 0;
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, level) * 8.0f);
}

juce::Point<float> LogoView::letterOrigin() const
{
    return letterOriginOnCanvas - getPosition().toFloat();
}

juce::Rectangle<int> LogoView::exclusionBox() const
{
    // Edges round outward so that the box covers the whole gap. With the letter origin at (20,
    // 12), x runs from 103.11 to 110.2 and becomes 103 to 111; y runs from 29.38 to 64.63 and
    // becomes 29 to 65.
    const auto l = letterOrigin();
    const int x0 = (int) std::floor (l.x + gapLeft), y0 = (int) std::floor (l.y + gapTop);
    const int x1 = (int) std::ceil (l.x + gapRight), y1 = (int) std::ceil (l.y + gapBottom);
    return { x0, y0, x1 - x0, y1 - y0 };
}

vantle::Layout LogoView::layout() const
{
    vantle::Layout result;
    result.texts.push_back ({ descriptor.toUpperCase(),
                              fonts.get (true, descriptorSize, descriptorTracking),
                              descriptorOnCanvas - getPosition().toFloat(),
                              juce::Justification::centred,
                              vantle::palette().text.withAlpha (0.88f) });
    return result;
}

juce::Path LogoView::heavyLetters() const
{
    // Thickens the letters by adding their own 1.2-unit outline stroke, which reaches 0.6 units
    // beyond each edge. Non-zero winding is set again on the sum so that the overlap of stroke and
    // letter is filled.
    juce::Path heavy (letters);
    juce::Path rim;
    juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (rim, letters, {}, 1.0f);
    heavy.addPath (rim);
    heavy.setUsingNonZeroWinding (true);
    return heavy;
}

void LogoView::build (float scale)
{
    // These two are what paint compares against; without them each paint would build again.
    builtScale = scale;
    builtBounds = getBounds();
    ++buildCount;

    const int w = roundEven ((float) getWidth() * scale);
    const int h = roundEven ((float) getHeight() * scale);
    const auto l = letterOrigin();

    // The image is not cleared, so the scene crop has to cover all of it before the vignette is
    // blended on top.
    backdrop = juce::Image (juce::Image::RGB, w, h, false);
    {
        juce::Graphics g (backdrop);
        g.addTransform (juce::AffineTransform::scale (scale));
        scene.draw (g, getPosition().toFloat());

        const auto centre = l + juce::Point<float> (180.0f, 36.0f);
        juce::ColourGradient vignette (juce::Colours::black.withAlpha (0.36f), 0.0f, 0.0f,
                                       juce::Colours::transparentBlack, 1.0f, 0.0f, true);
        vignette.addColour (0.6, juce::Colours::black.withAlpha (0.22f));
        // A radial gradient is circular, so the vignette is drawn as a unit circle and stretched
        // by the transform into an ellipse with half-axes of 201.6 and 57.6 units.
        g.addTransform (juce::AffineTransform::scale (201.6f, 57.6f).translated (centre));
        g.setGradientFill (vignette);
        g.fillEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
    }

    glow = silhouetteGlow (scale, l, w, h);

    // Composed frames contain the old layers; emptying them makes paint compose each one again
    // when its step is next shown.
    for (auto& f : frames)
        f = {};

    // Cleared to transparent, so that backdrop and glow show wherever no letter is painted.
    face = juce::Image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (face);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawLetters (g, l);
    }
}

juce::Image LogoView::silhouetteGlow (float scale, juce::Point<float> origin, int width, int height) const
{
    const auto& colours = vantle::palette();
    juce::Image small (juce::Image::ARGB, std::max (width / 6, 2), std::max (height / 6, 2), true);
    {
        juce::Graphics g (small);
        g.addTransform (juce::AffineTransform::scale (scale / 6.0f));

        juce::Path shape (heavyLetters());
        shape.addPath (peakMark);
        const auto at = juce::AffineTransform::translation (origin);
        g.setColour (colours.accent);
        g.fillPath (shape, at);

        juce::Path halo;
        juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (halo, shape);
        g.setColour (colours.accent.withAlpha (0.5f));
        g.fillPath (halo, at);
    }
    return small.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

void LogoView::drawLetters (juce::Graphics& g, juce::Point<float> l) const
{
    const juce::Graphics::ScopedSaveState saved (g);
    const auto heavy = heavyLetters();
    const auto at = [l] (float dx, float dy) { return juce::AffineTransform::translation (l.x + dx, l.y + dy); };

    g.excludeClipRegion (exclusionBox());

    // The order makes the relief: shadow, dark lower edge and white upper edge are each slightly
    // offset, and the body painted over them leaves only thin rims visible.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillPath (heavy, at (0.5f, 1.2f));
    g.fillPath (peakMark, at (0.5f, 1.2f));

    g.setColour (juce::Colour (0xFF0B2F5C));
    g.fillPath (heavy, at (0.2f, 0.45f));

    g.setColour (juce::Colours::white);
    g.fillPath (heavy, at (-0.1f, -0.25f));

    juce::ColourGradient body (juce::Colour (0xFFF4FBFF), 0.0f, l.y + 20.0f,
                               juce::Colour (0xFF7CC8E6), 0.0f, l.y + 50.0f, false);
    body.addColour (0.45, juce::Colour (0xFFD6F1FC));
    body.addColour (0.62, juce::Colour (0xFFAEE0F4));
    g.setGradientFill (body);
    g.fillPath (heavy, at (0.0f, 0.0f));

    {
        // The sheen is clipped to the letters. Its own saved state ends that clip before the peak
        // mark is drawn, which would otherwise be cut to the letter shapes.
        const juce::Graphics::ScopedSaveState sheenState (g);
        g.reduceClipRegion (heavy, at (0.0f, 0.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.5f), 0.0f, l.y + 20.0f,
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, l.y + 30.2f,
                                                 false));
        g.fillRect (juce::Rectangle<float> (l.x, l.y + 18.0f, 360.0f, 10.8f));
    }

    g.setColour (vantle::palette().accent.brighter (0.25f));
    g.fillPath (peakMark, at (0.0f, 0.0f));
}

void LogoView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const float s = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The pictures are cut from the scene at the component's place, so a move or a new size
    // makes them stale just as a new scale does.
    if (std::abs (s - builtScale) > 0.001f || getBounds() != builtBounds)
        build (s);

    if (! backdrop.isValid())
        return;

    const int i = juce::jlimit (0, 8, glowStep);
    auto& picture = frames[(size_t) i];
    if (! picture.isValid())
    {
        picture = backdrop.createCopy();
        juce::Graphics fg (picture);
        const float opacity = juce::jlimit (0.0f, 1.0f, (0.85f + (float) i * 0.3f * 0.125f) * 0.42f);
        fg.setOpacity (opacity);
        fg.drawImageAt (glow, 0, 0);
        fg.setOpacity (1.0f);
        fg.drawImageAt (face, 0, 0);

        fg.addTransform (juce::AffineTransform::scale (s));
        for (const auto& item : layout().texts)
            item.draw (fg);
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / s), false);
}

} // namespace motion
