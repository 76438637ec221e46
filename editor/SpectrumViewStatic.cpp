// The spectrum view's static layer: the scene behind the view, unlit and lit, under the glass,
// the outline, the grid and its labels, drawn once per scale, size, position and dB scale; its
// tinted variants for the fill; the light and glow row weights.

#include "editor/SpectrumView.h"

#include "editor/PictureFunctions.h"
#include "editor/SceneArt.h"

#include <algorithm>
#include <cmath>

namespace spczkit
{

namespace
{
// Nearest integer, ties to even (the default floating-point rounding mode).
inline int roundEven (double v) noexcept
{
    // Halfway cases go to the even neighbour: 150.5 gives 150 and 151.5 gives 152.
    // juce::roundToInt is used separately, for the dB label numbers.
    return (int) std::nearbyint (v);
}

// The labelled flag only picks the stronger line alpha. The text comes from frequencyLabels, so
// the two tables must be changed together to keep a bright line over each label.
struct GridLine
{
    double hz;
    bool labelled;
};

constexpr GridLine gridLines[] = {
    { 20, true },    { 30, false },   { 40, false },   { 50, true },    { 60, false },
    { 70, false },   { 80, false },   { 90, false },   { 100, true },   { 200, true },
    { 300, false },  { 400, false },  { 500, true },   { 600, false },  { 700, false },
    { 800, false },  { 900, false },  { 1000, true },  { 2000, true },  { 3000, false },
    { 4000, false }, { 5000, true },  { 6000, false }, { 7000, false }, { 8000, false },
    { 9000, false }, { 10000, true }, { 20000, true }
};

struct FrequencyLabel
{
    double hz;
    const char* text;
};

constexpr FrequencyLabel frequencyLabels[] = {
    { 20, "20" },     { 50, "50" },     { 100, "100" }, { 200, "200" },  { 500, "500" },
    { 1000, "1K" },   { 2000, "2K" },   { 5000, "5K" }, { 10000, "10K" }, { 20000, "20K" }
};

// Horizontal grid lines (and labels) are spaced by the grid step; a step that is not a
// positive finite number draws only the top line, and no scale draws more than this many.
constexpr int maxGridLines = 512;

const juce::Colour referenceColour { 0xFFF3A35C };

// Draws into the given picture in place, the glass first so that outline, grid and labels lie on
// top of it. After the transform all coordinates are in component units, not pixels. build() calls
// this with identical arguments for the unlit and the lit picture, so lines and text land on the
// same pixels in both and relight can blend between them.
void drawStatic (juce::Image& picture, float s, const SpectrumView::Picture& scale,
                 const vantle::Layout& labels, float w, float h,
                 const std::function<float (double)>& xOf,
                 const std::function<float (float)>& yOf, float W, float H)
{
    glass::apply (picture, s);

    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (s));

    g.setColour (juce::Colours::white.withAlpha (0.14f));
    // The half-unit inset keeps the one-unit stroke inside the component's edge, and the max keeps
    // a view smaller than one unit from giving a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f),
                            8.0f, 1.0f);

    for (const auto& line : gridLines)
    {
        g.setColour (juce::Colours::white.withAlpha (line.labelled ? 0.15f : 0.055f));
        g.fillRect (juce::Rectangle<float> (xOf (line.hz) - 0.5f, 8.0f, 1.0f, H));
    }

    const bool stepUsable = std::isfinite (scale.gridStepDb) && scale.gridStepDb > 0.0f;
    for (int i = 0; i < maxGridLines; ++i)
    {
        const float db = scale.topDb - (float) i * scale.gridStepDb;
        // The tolerance keeps the bottom line when repeated steps round slightly past it: with top
        // 0, range 60 and step 12, the line at -60 is drawn and -72 ends the loop. Written as a
        // negation so that a NaN level ends the loop too.
        if (! (db >= scale.topDb - scale.rangeDb - 0.01f))
            break;

        g.setColour (juce::Colours::white.withAlpha (i == 0 ? 0.18f : 0.09f));
        g.fillRect (juce::Rectangle<float> (40.0f, yOf (db) - 0.5f, W, 1.0f));

        if (! stepUsable)
            break;
    }

    for (const auto& item : labels.texts)
        item.draw (g);
}
} // namespace

// Rebuilds everything that depends on scale, size, position or dB scale. The order matters: the
// lit copy is taken before the grid is drawn, and the plot edges are set before the tinted
// variants and row weights that read them.
void SpectrumView::build (float s)
{
    builtScale = s;
    builtBounds = getBounds();

    const float w = (float) getWidth(), h = (float) getHeight();
    // At least one pixel each way, so the pictures stay valid for an empty component.
    const int pw = std::max (1, roundEven (w * s));
    const int ph = std::max (1, roundEven (h * s));

    juce::Image p0;
    if (scene != nullptr)
        p0 = scene->crop (builtBounds.toFloat(), s);

    if (p0.getWidth() != pw || p0.getHeight() != ph || p0.getFormat() != juce::Image::RGB)
    {
        // Without scene art (or a crop of another size) the layer starts from black.
        juce::Image black (juce::Image::RGB, pw, ph, true);
        if (p0.isValid())
        {
            juce::Graphics g (black);
            g.drawImageAt (p0, 0, 0);
        }
        p0 = black;
    }

    // Lit from the bare scene, before drawStatic adds glass, lines and text to either picture. If
    // the result has another size, a plain copy stands in; both layers then look alike and the
    // light weights change nothing.
    juce::Image p1 = SceneArt::lit (p0, s, (float) builtBounds.getY());
    if (p1.getWidth() != pw || p1.getHeight() != ph)
        p1 = p0.createCopy();

    const auto labels = staticLayout();
    const float W = plotWidth(), H = plotHeight();
    const std::function<float (double)> x = [this] (double hz) { return xOf (hz); };
    const std::function<float (float)> y = [this] (float db) { return yOf (db); };

    drawStatic (p0, s, current, labels, w, h, x, y, W, H);
    drawStatic (p1, s, current, labels, w, h, x, y, W, H);

    base = pictures::inStore (store, pictures::from (p0));
    lit = pictures::inStore (store, pictures::from (p1));

    // The plot's pixel edges, right and bottom exclusive: the left edge at 40 units and the top at
    // 8 become 60 and 12 at scale 1.5. The far edges are capped to the picture because rounding
    // could otherwise put them outside it.
    plotX0 = roundEven (40.0 * s);
    plotX1 = std::min (base.getWidth(), roundEven ((40.0 + W) * s));
    plotTop = roundEven (8.0 * s);
    plotBottom = std::min (base.getHeight(), roundEven ((8.0 + H) * s));

    baseTinted = tinted (base, 0.22f);
    litTinted = tinted (lit, 0.22f);

    lightRows.assign ((size_t) base.getHeight(), 0);
    glowRows.assign ((size_t) base.getHeight(), 0);
    for (int r = std::max (plotTop, 0); r < plotBottom; ++r)
    {
        // The row's centre in the parent's coordinates, since the lights stay put while the view
        // may move; a new vertical position therefore needs new weights.
        const double yc = ((double) r + 0.5) / s + builtBounds.getY();
        const double u = (yc - 162.0) / 11.0;
        // A bell curve in 0..256, full at 162 and falling to 94 at 184, where u is 2 and the
        // factor is exp(-1).
        lightRows[(size_t) r] = roundEven (256.0 * std::exp (-u * u / 4.0));
        // A linear ramp from 0 at 171 to 256 at 193, so 128 at 182. Below that it stays at 256,
        // which lets relight reuse one row's weights for the next.
        glowRows[(size_t) r] = roundEven (256.0 * juce::jlimit (0.0, 1.0, (yc - 168.0 - 3.0) / 22.0));
    }

    frame = pictures::blank (store, base.getWidth(), base.getHeight(), false);
    // The mixed layers start as copies of the unlit ones, which gives them the same size and pixel
    // layout; relight walks all six pictures with one pixel stride.
    mixed = base.createCopy();
    mixedTinted = baseTinted.createCopy();
    weights.assign ((size_t) base.getWidth(), 0);

    // Everything cached for the previous build is dropped. A null sprite makes drawOverlaysIn draw
    // it again even if its key or position is unchanged.
    tagSprite = {};
    markerSprite = {};
    runsValid = false;
    drawn.valid = false;
    needsFull = true;
}

vantle::Layout SpectrumView::staticLayout() const
{
    vantle::Layout layout;
    const auto& palette = vantle::palette();
    const float W = plotWidth(), H = plotHeight();

    const auto dbFont = fonts.get (false, 9.5f, 0.04f);
    const bool stepUsable = std::isfinite (current.gridStepDb) && current.gridStepDb > 0.0f;
    for (int i = 0; i < maxGridLines; ++i)
    {
        const float db = current.topDb - (float) i * current.gridStepDb;
        // Stricter than the grid loop's test, so the bottom line gets no label: with top 0, range
        // 60 and step 12, labels run from 0 to -48.
        if (! (db > current.topDb - current.rangeDb + 0.01f))
            break;

        layout.texts.push_back ({ juce::String (juce::roundToInt (db)), dbFont,
                                  { 2.0f, yOf (db) - 6.0f, 34.0f, 12.0f },
                                  juce::Justification::centredRight, palette.textDim });
        if (! stepUsable)
            break;
    }

    const auto hzFont = fonts.get (false, 9.5f, 0.06f);
    for (const auto& label : frequencyLabels)
    {
        // The 30-unit box is centred on its grid line. The first and last labels are instead
        // aligned to the plot's edges, so they do not stick out past them.
        float x = xOf (label.hz) - 15.0f;
        auto justification = juce::Justification::centred;
        if (label.hz <= 20.0)
        {
            x = 40.0f;
            justification = juce::Justification::centredLeft;
        }
        else if (label.hz >= 20000.0)
        {
            x = 40.0f + W - 30.0f;
            justification = juce::Justification::centredRight;
        }

        layout.texts.push_back ({ label.text, hzFont, { x, 8.0f + H + 3.0f, 30.0f, 12.0f },
                                  justification, palette.textDim });
    }

    return layout;
}

// Reads the flags from current, while drawOverlaysIn keys its kept picture on the state it is
// given; both must hold the same flags when that picture is redrawn.
vantle::Layout SpectrumView::tagLayout() const
{
    vantle::Layout layout;
    const auto& palette = vantle::palette();
    const auto font = fonts.get (true, 10.0f, 0.14f);
    const float W = plotWidth();

    auto widthOf = [&font] (const juce::String& text)
    {
        // Rounded up with two units to spare, so the text fits its box. The spare units also enter
        // the positions below.
        return std::ceil (font.getStringWidthFloat (text)) + 2.0f;
    };

    if (current.refOn)
    {
        const float w1 = widthOf ("INPUT");
        layout.texts.push_back ({ "INPUT", font, { 68.0f, 12.0f, w1, 14.0f },
                                  juce::Justification::centredLeft, palette.text });

        // Must match the second colour bar in drawOverlaysIn, at 50 + ceil(width) + 34: for a text
        // 33.4 wide, w1 is 36 and both give 118. The text starts 18 further on, clear of the
        // 13-unit bar.
        float at = 50.0f + w1 + 32.0f;
        const float w2 = widthOf ("REF");
        layout.texts.push_back ({ "REF", font, { at + 18.0f, 12.0f, w2, 14.0f },
                                  juce::Justification::centredLeft, palette.text });

        if (current.refSilent)
        {
            at += w2 + 32.0f;
            const juce::String silent ("NO SIGNAL ON THE SIDECHAIN");
            layout.texts.push_back ({ silent, font, { at + 4.0f, 12.0f, widthOf (silent), 14.0f },
                                      juce::Justification::centredLeft, referenceColour });
        }
    }

    // Bypass wins when both flags are set, as there is room for one tag on the right.
    const char* tag = current.bypassed ? "BYPASSED" : current.frozen ? "FROZEN" : nullptr;
    if (tag != nullptr)
    {
        const float wt = widthOf (tag);
        layout.texts.push_back ({ tag, font, { 40.0f + W - 10.0f - wt, 12.0f, wt, 14.0f },
                                  juce::Justification::centredRight,
                                  current.bypassed ? palette.textDim : accent });
    }

    return layout;
}

// Returns a copy whose plot rectangle is moved toward the accent; the margins keep their pixels.
// plotX0 to plotBottom must already be set for this picture.
juce::Image SpectrumView::tinted (const juce::Image& picture, float amount) const
{
    juce::Image result = picture.createCopy();
    if (! result.isValid())
        return result;

    // Fixed point with 8 fractional bits: at 0.22 keep is 200, so a channel of 100 with an accent
    // of 200 becomes (20000 + 11264) >> 8 = 122.
    const int keep = roundEven ((1.0 - amount) * 256.0);
    const int addR = roundEven (accent.getRed() * (double) amount * 256.0);
    const int addG = roundEven (accent.getGreen() * (double) amount * 256.0);
    const int addB = roundEven (accent.getBlue() * (double) amount * 256.0);

    const int x0 = std::max (plotX0, 0), x1 = std::min (plotX1, result.getWidth());
    const int y0 = std::max (plotTop, 0), y1 = std::min (plotBottom, result.getHeight());
    if (x1 <= x0 || y1 <= y0)
        return result;

    const juce::Image::BitmapData data (result, juce::Image::BitmapData::readWrite);
    const int ps = data.pixelStride;
    const bool rgb = data.pixelFormat == juce::Image::RGB;
    const int iR = rgb ? (int) juce::PixelRGB::indexR : (int) juce::PixelARGB::indexR;
    const int iG = rgb ? (int) juce::PixelRGB::indexG : (int) juce::PixelARGB::indexG;
    const int iB = rgb ? (int) juce::PixelRGB::indexB : (int) juce::PixelARGB::indexB;

    for (int y = y0; y < y1; ++y)
    {
        auto* p = data.getLinePointer (y) + x0 * ps;
        for (int x = x0; x < x1; ++x, p += ps)
        {
            // keep and the added part are rounded separately, so their sum may slightly exceed
            // full weight; the cap prevents a bright channel from wrapping round to dark.
            p[iR] = (juce::uint8) std::min (255, (p[iR] * keep + addR) >> 8);
            p[iG] = (juce::uint8) std::min (255, (p[iG] * keep + addG) >> 8);
            p[iB] = (juce::uint8) std::min (255, (p[iB] * keep + addB) >> 8);
        }
    }

    return result;
}

} // namespace spczkit
