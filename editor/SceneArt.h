#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The editor's background scene: a night panorama embedded at 1x (960 x 504) and 2x
// (1920 x 1008). It covers x 0..960, y 40..544 of the 960 x 600 design canvas. The editor
// paints it behind everything; the spectrum view, the readout and the logo take crops of it
// at their own pixel scale, and the spectrum view also a lit version of its crop.
//
// Either picture may be missing; every operation copes (a dark radial gradient stands in).
// Message thread only.
class SceneArt
{
public:
    // Loads "scene@1x.jpg" and "scene@2x.jpg" from the embedded resources.
    SceneArt();

    // Uses the given pictures instead of the embedded ones (either may be null).
    SceneArt (juce::Image oneX, juce::Image twoX);

    // The embedded resource whose asset file name is fileName, decoded through the
    // framework's image cache; a null image when there is no such resource.
    static juce::Image image (const juce::String& fileName);

    // The scene picture to draw at a physical pixel scale: the 1x or 2x picture when the scale
    // is within 0.001 of 1 or 2, else one high-quality rescale, kept until another scale is
    // asked for.
    const juce::Image& plateFor (float scale);

    // Paints the scene into g, whose coordinates are the design canvas shifted so that origin
    // lies at (0, 0). The plate is chosen from g's physical pixel scale (at least 0.25).
    void draw (juce::Graphics& g, juce::Point<float> origin);

    // A new opaque RGB picture of the scene under area (design units) at scale pixels per unit.
    // Whatever the scene does not cover (the header above y 40, the foot below y 544, outside
    // x 0..960) is black.
    juce::Image crop (juce::Rectangle<float> area, float scale);

    // The lit version of a crop: the city lights (detail above the local mean) boosted, a halo
    // around them, and a gain band along the horizon (design y 162, sigma 11 units).
    // scale is the crop's pixels per unit, top the design y of its top edge.
    static juce::Image lit (const juce::Image& source, float scale, float top);

    // Separable box blur (horizontal then vertical running sums of 2 * radius + 1 samples,
    // edges clamped) of an interleaved three-channel float picture. result is resized to
    // source's size; it stays zero when width or height is below 1 or source is too small.
    static void boxBlur (const std::vector<float>& source, std::vector<float>& result,
                         int width, int height, int radius);

    // The two blur radii that lit uses at a scale: the local-mean radius and the halo radius.
    struct Radii { int mean = 1; int halo = 1; };
    static Radii litRadii (float scale);

    // Gain of lit's horizon band for pixel row y of a crop at scale whose top is at design y top.
    static float horizonGain (int y, float scale, float top);

    const juce::Image& oneX() const noexcept     { return scene1x; }
    const juce::Image& twoX() const noexcept     { return scene2x; }
    const juce::Image& cachedPlate() const noexcept { return plate; }
    float cachedPlateScale() const noexcept      { return plateScale; }

    static constexpr float designWidth = 960.0f;
    static constexpr float designHeight = 504.0f;
    static constexpr float designTop = 40.0f;

private:
    juce::Image scene1x;
    juce::Image scene2x;
    juce::Image plate;
    float plateScale = -1.0f;
};
