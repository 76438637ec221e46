#pragma once

#include "BinaryData.h"
#include "editor/EmbeddedResource.h"
#include "editor/SceneArt.h"
#include "editor/SpectrumView.h"
#include "kit/KitBase.h"
#include "tests/support/MouseEvents.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace spczkit
{

// Reaches the view's internals for the tests.
struct SpectrumViewProbe
{
    SpectrumView& v;

    void build (float s) { v.build (s); }
    void composeWhole() { v.composeWhole(); }
    void update() { v.update(); }

    const SpectrumView::FrameState& drawn() const { return v.drawn; }
    SpectrumView::FrameState& drawnState() { return v.drawn; }
    const juce::Image& frame() const { return v.frame; }
    const juce::Image& base() const { return v.base; }
    const juce::Image& lit() const { return v.lit; }
    const juce::Image& baseTinted() const { return v.baseTinted; }
    const juce::Image& litTinted() const { return v.litTinted; }
    const juce::Image& mixed() const { return v.mixed; }
    const juce::Image& mixedTinted() const { return v.mixedTinted; }
    int plotX0() const { return v.plotX0; }
    int plotX1() const { return v.plotX1; }
    int plotTop() const { return v.plotTop; }
    int plotBottom() const { return v.plotBottom; }
    const std::vector<int>& lightRows() const { return v.lightRows; }
    const std::vector<int>& glowRows() const { return v.glowRows; }
    float builtScale() const { return v.builtScale; }
    bool needsFull() const { return v.needsFull; }
    bool pending() const { return v.pending; }
    const juce::RectangleList<int>& lastList() const { return v.lastList; }
    bool lastWasWhole() const { return v.lastWasWhole; }
    int repaintRequests() const { return v.repaintRequests; }
    int updateRuns() const { return v.updateRuns; }
    float xOf (double hz) const { return v.xOf (hz); }
    float yOf (float db) const { return v.yOf (db); }
    vantle::Layout staticLayout() const { return v.staticLayout(); }
    vantle::Layout tagLayout() const { return v.tagLayout(); }
    juce::Image tinted (const juce::Image& p, float amount) const { return v.tinted (p, amount); }

    void drawSpans (juce::Image& picture, const std::vector<float>& ys, juce::Colour colour,
                    float alpha, float width, juce::Rectangle<int> area) const
    {
        juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
        v.drawSpans (data, ys, colour, alpha, width, area);
    }

    // Recomposes the whole frame from the state it claims to show, without recomputing it.
    void recomposeDrawn()
    {
        const auto all = v.frame.getBounds();
        v.relight (v.drawn, all);
        v.composeRect (v.drawn, all);
        v.drawOverlays (v.drawn, {});
    }

    // Builds the layers and composes the first frame, as the first paint does.
    void prepare (float s)
    {
        v.build (s);
        v.composeWhole();
    }
};

} // namespace spczkit

namespace displaytest
{

// The kit's typefaces, loaded once.
inline const vantlekit::KitFonts& kitFonts()
{
    static const vantlekit::KitFonts fonts = embeddedFontPair<vantlekit::KitFonts>();
    return fonts;
}

// The embedded scene, loaded once.
inline SceneArt& sceneArt()
{
    static SceneArt scene;
    return scene;
}

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

inline const juce::Colour accent { 0xFF5FD0F2 };

// A view at the editor's place on the design canvas.
inline std::unique_ptr<spczkit::SpectrumView> makeView (bool withScene = true,
                                                       juce::Rectangle<int> bounds = { 24, 140, 912, 296 })
{
    auto view = std::make_unique<spczkit::SpectrumView> (kitFonts(), accent,
                                                         withScene ? &sceneArt() : nullptr);
    view->setBounds (bounds);
    return view;
}

// A spectrum shaped like the built-in test signal: a pink-ish slope with a few tones, per plot
// column (n entries), tilted, with a little deterministic jitter.
inline std::vector<float> spectrum (int n, float jitter, std::mt19937& random, float lift = 0.0f)
{
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> values ((size_t) n);
    const float tones[] = { 0.18f, 0.42f, 0.61f, 0.77f };
    for (int i = 0; i < n; ++i)
    {
        const float x = ((float) i + 0.5f) / (float) n;  // 0..1 over 20 Hz..20 kHz
        float db = -34.0f - 18.0f * (x - 0.3f) * (x - 0.3f) - 30.0f * std::max (0.0f, x - 0.85f);
        for (float t : tones)
            db += 26.0f * std::exp (-(x - t) * (x - t) / 0.00004f);
        db += 3.0f * std::sin (x * 71.0f) + jitter * noise (random) + lift;
        values[(size_t) i] = db;
    }
    return values;
}

inline spczkit::SpectrumView::Picture picture (int n, std::mt19937& random, float jitter = 1.0f)
{
    spczkit::SpectrumView::Picture p;
    p.average = spectrum (n, jitter, random);
    p.peak = p.average;
    for (auto& v : p.peak)
        v += 6.0f;
    p.hasMain = true;
    p.peakOn = true;
    return p;
}

// Whether two pictures of one layout hold the same colour bytes in every pixel (the unused
// fourth byte of a 4-byte RGB pixel is not part of the picture).
inline bool sameBytes (const juce::Image& a, const juce::Image& b, juce::Point<int>* where = nullptr)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    if (da.pixelStride != db.pixelStride || da.pixelFormat != db.pixelFormat)
        return false;
    const size_t bytes = da.pixelFormat == juce::Image::RGB ? 3u : (size_t) da.pixelStride;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), bytes) != 0)
            {
                if (where != nullptr)
                    *where = { x, y };
                return false;
            }

    return true;
}

} // namespace displaytest

namespace displaytest
{

// A mouse event on component at position (component units), pressed at down.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = {},
                                 std::optional<juce::Point<float>> down = std::nullopt)
{
    return testsupport::mouseEvent (component, position, mods, down);
}

} // namespace displaytest
