/*
 * Draws rotary knobs in several finishes, lays out their labels and handles the mouse and keyboard
 * of the slider behind them. KnobGeometry::make turns a finish, a diameter and a size into radii
 * and stroke widths, which the painter and the label layout both use so that they agree.
 * KnobPainter::draw keeps the costly, value-independent layers in images tied to the pixel scale
 * and draws the value arc, pointer and rim live around them. Rebuilding those images also sets
 * brightBehind, which insideInk reads, so Knob::paint draws the knob before it asks for its
 * labels.
 */
#include "kit/KitKnob.h"

#include <algorithm>
#include <cmath>

namespace vantlekit
{

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Scales stroke widths and gaps so that smaller knobs get relatively heavier lines. At diameter 40
// a 4-unit stroke is 1.0 for large but 1.55 for inlineRow, before the minimum in
// KnobGeometry::make applies.
float sizeFactor (KnobSize size)
{
    switch (size)
    {
        case KnobSize::large:     return 1.0f;
        case KnobSize::inlineRow: return 1.55f;
        case KnobSize::medium:
        default:                  return 1.18f;
    }
}

// The cap matters for the value arc: a rounded cap reaches half the width past the end angle, a
// butt cap stops on it.
juce::PathStrokeType roundStroke (float width, juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, cap);
}

// Angles run clockwise from twelve o'clock with y pointing down: 0 gives the point straight above
// c, pi / 2 the point to its right. JUCE's arcs use the same convention, so pointers and ticks
// line up with arcPath.
juce::Point<float> polar (juce::Point<float> c, float distance, float angle)
{
    return { c.x + distance * std::sin (angle), c.y - distance * std::cos (angle) };
}

juce::Path arcPath (juce::Point<float> c, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Rectangle<float> circle (juce::Point<float> c, float radius)
{
    return { c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius };
}

void strokeCircle (juce::Graphics& g, juce::Point<float> c, float radius, float width)
{
    g.drawEllipse (circle (c, radius), width);
}

// Rounds to the nearest physical pixel at s pixels per unit: 10.3 at scale 2 becomes round(20.6) /
// 2 = 10.5. s must not be zero; draw ensures that with its minimum of 0.25.
float snapToGrid (float v, float s) { return std::round (v * s) / s; }

/** A radial shadow under the face: opaque-ish black to `stop`, fading to nothing at O. */
void dropShadow (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo, float alpha)
{
    const float O = geo.faceRadius + geo.shadowSize;
    // O divides below, so an empty shadow has to leave here.
    if (O <= 0.0f)
        return;
    // The shadow sits lower than the face, as if lit from above.
    const juce::Point<float> sc (c.x, c.y + 0.45f * geo.shadowSize);
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (alpha), sc.x, sc.y,
                                 juce::Colours::transparentBlack, sc.x + O, sc.y, true);
    // The share of the radius that stays fully dark, reaching a little inside the face edge. With
    // a face of 65 and a shadow of 16, O is 81 and p is (65 - 5.6) / 81 = 0.73. The upper limit
    // keeps this stop before the transparent one at 1, the lower one catches tiny faces.
    const float p = juce::jlimit (0.0f, 0.99f, (geo.faceRadius - 0.35f * geo.shadowSize) / O);
    shadow.addColour (p, juce::Colours::black.withAlpha (alpha));
    g.setGradientFill (shadow);
    g.fillEllipse (circle (sc, O));
}

/** Eleven tick marks along the sweep, ending at radius `outer`: the first, middle and last
    0.035 × diameter long in `ink` at `longAlpha`, the others 0.02 × diameter at `shortAlpha`. */
void tickMarks (juce::Graphics& g, juce::Point<float> c, float outer, float diameter, float start, float end,
                juce::Colour ink, float longAlpha, float shortAlpha)
{
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i == 0 || i == 5 || i == 10;
        // Steps of a tenth of the sweep put i = 5 exactly in the middle, where a bipolar arc
        // starts.
        const float a = start + (end - start) * (float) i / 10.0f;
        const float len = (major ? 0.035f : 0.02f) * diameter;
        g.setColour (ink.withAlpha (major ? longAlpha : shortAlpha));
        g.drawLine (juce::Line<float> (polar (c, outer - len, a), polar (c, outer, a)), 1.0f);
    }
}
} // namespace

//==============================================================================
KnobGeometry KnobGeometry::make (Finish finish, float D, KnobSize size)
{
    // Fields a finish does not use are not assigned below and keep the values KnobGeometry starts
    // with.
    KnobGeometry g;
    g.diameter = D;
    // The constants below are sizes for a knob of diameter 160. u scales them with the diameter
    // alone, uk also with the size factor: a medium knob of 40 has u = 0.25 and uk = 0.295. The
    // std::max floors keep strokes and gaps visible on small knobs.
    const float u = D / 160.0f, k = sizeFactor (size), uk = u * k;
    // The inline knob gives up its glow and the proportional outer margin to leave more room for
    // the face.
    const bool s2 = size == KnobSize::inlineRow;

    switch (finish)
    {
        // Sizes are worked out from the outside in: margin, arc, gap, face. arcRadius is the
        // centre line of the stroke, hence the half widths. At diameter 160, large, the arc is 4
        // wide at radius 75, covering 73 to 77, and the face ends at 73 - 8 = 65.
        case Finish::pearl:
            g.arcWidth = g.trackWidth = std::max (4.0f * uk, 2.0f);
            // The glow is centred on the arc, so it has to fit in the outer margin: at diameter
            // 160, large, it is 8 wide and reaches 75 + 4 = 79 of the 80 available.
            g.glowWidth = s2 ? 0.0f : 2.0f * g.arcWidth;
            g.arcRadius = D / 2.0f - g.arcWidth / 2.0f - (s2 ? 0.5f : 3.0f * u);
            g.faceRadius = g.arcRadius - g.arcWidth / 2.0f - std::max (8.0f * uk, 2.0f);
            // Pointer ends are fractions of faceRadius, so here the line runs from 46.8 to 59.15
            // on a face of 65.
            g.pointerFrom = 0.72f;
            g.pointerTo = 0.91f;
            g.pointerWidth = std::max (3.0f * uk, 1.5f);
            g.shadowSize = std::max (16.0f * u, 3.0f);
            break;
        case Finish::glass:
            g.arcWidth = g.trackWidth = std::max (3.2f * uk, 1.6f);
            g.glowWidth = s2 ? 0.0f : 2.4f * g.arcWidth;
            g.arcRadius = D / 2.0f - g.arcWidth / 2.0f - (s2 ? 0.5f : 3.0f * u);
            g.faceRadius = g.arcRadius - g.arcWidth / 2.0f - std::max (7.0f * uk, 2.0f);
            g.pointerFrom = 0.74f;
            g.pointerTo = 0.93f;
            g.pointerWidth = std::max (2.6f * uk, 1.5f);
            g.shadowSize = std::max (12.0f * u, 3.0f);
            break;
        case Finish::gradient:
            g.arcWidth = std::max (3.0f * uk, 1.5f);
            // The track is a groove wider than the arc lying in it: at diameter 160, large, 7
            // against 3, leaving 2 visible on each side. Radii below therefore start from
            // trackWidth, not arcWidth.
            g.trackWidth = std::max (4.0f * uk, 2.0f) + g.arcWidth;
            g.glowWidth = s2 ? 0.0f : 2.6f * g.arcWidth;
            g.arcRadius = D / 2.0f - g.trackWidth / 2.0f - (s2 ? 0.5f : 2.0f * u);
            g.faceRadius = g.arcRadius - g.trackWidth / 2.0f - std::max (9.0f * uk, 2.0f);
            g.pointerFrom = 0.5f;
            g.pointerTo = 0.88f;
            g.pointerWidth = g.arcWidth;
            g.shadowSize = std::max (10.0f * u, 2.0f);
            break;
        case Finish::pill:
            g.arcWidth = g.trackWidth = std::max (7.0f * uk, 2.5f);
            g.glowWidth = s2 ? 0.0f : 2.4f * g.arcWidth;
            g.arcRadius = D / 2.0f - g.arcWidth / 2.0f - (s2 ? 0.5f : 5.0f * u);
            g.faceRadius = g.arcRadius - g.arcWidth / 2.0f - std::max (8.0f * uk, 2.0f);
            // This finish marks the value with a dot, so drawPointer reads dotRadius and no
            // pointer line is sized.
            g.dotRadius = std::max (4.2f * uk, 1.6f);
            g.shadowSize = std::max (16.0f * u, 3.0f);
            break;
        case Finish::outline:
            g.trackWidth = std::max (1.4f * uk, 1.0f);
            g.arcWidth = std::max (2.6f * uk, 1.5f);
            g.glowWidth = s2 ? 0.0f : 3.0f * g.arcWidth;
            // The margin is measured to the arc's centre line, without the half stroke the other
            // finishes subtract, because the marker dot rides on this line.
            g.arcRadius = D / 2.0f - (s2 ? 1.5f : 6.0f * u);
            g.faceRadius = g.arcRadius - std::max (6.0f * u, 1.5f);
            g.dotRadius = std::max (5.5f * uk, 2.0f);
            g.shadowSize = 0.0f;
            break;
        case Finish::glassPearl:
            g.arcWidth = g.trackWidth = std::max (3.4f * uk, 1.6f);
            g.glowWidth = 0.0f;
            // The order is reversed here: the face takes nearly the whole diameter and the arc
            // lies on it. At diameter 160, large, the face is 78, the arc 3.4 wide at radius 72.3
            // and the window 54.6, leaving a ring between window and arc for ticks and pointer.
            g.faceRadius = D / 2.0f - (s2 ? 0.5f : 2.0f * u);
            g.arcRadius = g.faceRadius - g.arcWidth / 2.0f - std::max (4.0f * uk, 1.5f);
            g.windowRadius = g.faceRadius * (s2 ? 0.55f : 0.7f);
            g.pointerWidth = std::max (2.4f * uk, 1.5f);
            g.shadowSize = std::max (14.0f * u, 3.0f);
            break;
    }
    return g;
}

//==============================================================================
juce::Colour KnobPainter::insideInk() const
{
    // The pearl face is light whatever lies behind the knob, so its ink is a fixed dark one.
    if (finish == Finish::pearl)
        return juce::Colour (0xFF1D1F24);
    // These finishes show the backdrop through their window, so the ink follows brightBehind.
    // makeFrost sets that flag while the cache is rebuilt; before then the answer does not reflect
    // the current backdrop.
    if (finish == Finish::glass || finish == Finish::glassPearl)
        return brightBehind ? juce::Colour (0xFF15171B) : inks().ink;
    return inks().ink;
}

void KnobPainter::draw (juce::Graphics& g, juce::Point<float> centre, float diameter, float proportion, const State& state)
{
    // Every division by s below relies on this floor.
    const float s = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.25f);
    const auto geometry = KnobGeometry::make (finish, diameter, size);
    // Has to come first: the layers below read base, baseSize, sheen and sheenSize, which this may
    // replace.
    ensureCache (geometry, s);

    // Dims just the cached images. The arc and the pointer show the disabled state by switching to
    // inkFaint instead.
    const float o = state.disabled ? 0.45f : 1.0f;
    // Draws a cached image with one image pixel per physical pixel, which keeps it sharp: the top
    // left corner is snapped and the scale undone. It returns the image's centre after snapping.
    // With centre.x 100.3, side 40 and scale 2, the left edge moves from 80.3 to 80.5 and the
    // returned x is 100.5.
    auto placed = [&] (const juce::Image& image, float side)
    {
        const float half = side / 2.0f;
        const juce::Point<float> topLeft (snapToGrid (centre.x - half, s), snapToGrid (centre.y - half, s));
        g.setOpacity (o);
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / s).translated (topLeft));
        g.setOpacity (1.0f);
        return topLeft + juce::Point<float> (half, half);
    };

    // The live layers use this snapped centre, not the requested one; otherwise arc and pointer
    // could sit a fraction of a pixel off the face.
    const auto c = placed (base, baseSize);
    drawArc (g, c, geometry, proportion, state);
    drawPointer (g, c, geometry, proportion, state);
    // Valid for the gradient finish alone, whose sheen has to lie over the arc and pointer just
    // drawn.
    if (sheen.isValid())
    {
        const float half = sheenSize / 2.0f;
        const juce::Point<float> topLeft (snapToGrid (c.x - half, s), snapToGrid (c.y - half, s));
        g.setOpacity (o);
        g.drawImageTransformed (sheen, juce::AffineTransform::scale (1.0f / s).translated (topLeft));
        g.setOpacity (1.0f);
    }
    // Last, so that the hover, focus and learn rings are covered by nothing else.
    drawRim (g, c, geometry, state);
}

void KnobPainter::ensureCache (const KnobGeometry& geometry, float s)
{
    // colour and bipolar need no place in this test because they affect just the live layers.
    // backdrop and size do affect the images but are not compared: a change to either shows once
    // base is invalid or one of the compared values changes.
    if (base.isValid() && s == cachedScale && geometry.diameter == cachedDiameter && finish == cachedFinish)
        return;

    cachedScale = s;
    cachedDiameter = geometry.diameter;
    cachedFinish = finish;

    // Leaves room on each side for the shadow plus 4 units. A large pearl knob of 160 has a shadow
    // of 16, giving an image 200 units wide, or 300 pixels at scale 1.5.
    baseSize = std::ceil (geometry.diameter + 2.0f * (geometry.shadowSize + 4.0f));
    // At least 4 pixels, so that a tiny diameter still gives a valid image and the cache test can
    // succeed next time.
    const int n = std::max ((int) std::ceil (baseSize * s), 4);
    base = juce::Image (juce::Image::ARGB, n, n, true);

    // Before paintBase, because paintWindow reads both frost and brightBehind.
    makeFrost (geometry, s);

    {
        juce::Graphics gb (base);
        // Lets the paint functions work in the same units as the live layers while filling a
        // physical-pixel image.
        gb.addTransform (juce::AffineTransform::scale (s));
        const juce::Point<float> c (baseSize / 2.0f, baseSize / 2.0f);
        paintBase (gb, c, geometry);
        // The other finishes have their sheen baked into the base, below the arc and pointer.
        if (finish != Finish::gradient)
            paintSheen (gb, c, geometry);
    }

    // Cleared on each rebuild, so a change away from gradient leaves no old sheen for draw to
    // find.
    sheen = juce::Image();
    sheenSize = 0.0f;
    if (finish == Finish::gradient)
    {
        // Covers the face and 2 units around it, not the shadow: a face of 62 gives 128.
        sheenSize = std::ceil (2.0f * geometry.faceRadius + 4.0f);
        const int m = std::max ((int) std::ceil (sheenSize * s), 4);
        sheen = juce::Image (juce::Image::ARGB, m, m, true);
        juce::Graphics gs (sheen);
        gs.addTransform (juce::AffineTransform::scale (s));
        paintSheen (gs, { sheenSize / 2.0f, sheenSize / 2.0f }, geometry);
    }
}

// Makes the blurred view behind a glass window by shrinking the matching part of the backdrop to a
// few pixels and stretching it back. The same small image gives the average brightness from which
// the ink and the veil are chosen.
void KnobPainter::makeFrost (const KnobGeometry& geometry, float s)
{
    frost = juce::Image();
    brightBehind = false;
    // Without a backdrop, or for a finish with no window, frost stays invalid and brightBehind
    // false, so the light ink is used on glass.
    if (! ((finish == Finish::glass || finish == Finish::glassPearl) && backdrop.isValid()))
        return;

    const float w = 2.0f * (finish == Finish::glass ? geometry.faceRadius : geometry.windowRadius);
    // Written as a negated "greater than" so that NaN sizes are turned away along with zero and
    // negative ones.
    if (! (w > 0.0f && geometry.diameter > 0.0f))
        return;   // no window to frost
    // Treats the backdrop as covering the knob's whole diameter and takes the centred part under
    // the window. A large glass knob of 160 has w = 133.6 and f = 0.835, so a backdrop 200 pixels
    // wide gives a part of 167 starting at x = 16.
    const float f = w / geometry.diameter;
    const int n = std::max ((int) std::ceil (w * s), 4);
    // The divisor sets the blur: fewer pixels mean a softer result, so glassPearl is blurred more
    // than glass. With n = 134, glass gets 134 / 7 = 19 pixels a side. The floor of 3 keeps some
    // variation in small windows.
    const int m = std::max (n / (finish == Finish::glass ? 7 : 9), 3);
    // A part at least one pixel wide and high keeps the drawImage source from being empty.
    const int bw = std::max (1, juce::roundToInt ((float) backdrop.getWidth() * f));
    const int bh = std::max (1, juce::roundToInt ((float) backdrop.getHeight() * f));
    const juce::Rectangle<int> part ((backdrop.getWidth() - bw) / 2, (backdrop.getHeight() - bh) / 2, bw, bh);

    // An RGB image has no alpha, so clear areas of the backdrop count as black in the average
    // below.
    juce::Image small (juce::Image::RGB, m, m, true);
    {
        juce::Graphics gs (small);
        gs.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        gs.drawImage (backdrop, 0, 0, m, m, part.getX(), part.getY(), part.getWidth(), part.getHeight());
    }

    double sum = 0.0;
    for (int y = 0; y < m; ++y)
        for (int x = 0; x < m; ++x)
            sum += small.getPixelAt (x, y).getPerceivedBrightness();
    // The mean brightness is mapped to the range 0.14 to 1 before the test, so the flag turns true
    // once the plain mean passes about 0.51.
    brightBehind = 0.14 + 0.86 * (sum / (double) (m * m)) > 0.58;

    frost = juce::Image (juce::Image::ARGB, n, n, true);
    juce::Graphics gf (frost);
    gf.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // Smooth resampling does the blurring here; without it the small image would show as blocks.
    gf.drawImage (small, 0, 0, n, n, 0, 0, m, m);
}

// The light face, in three layers: a radial body whose bright spot lies to the upper left, a
// barely visible tint from warm on the left to cool on the right, and a grey edge.
void KnobPainter::pearlDisc (juce::Graphics& g, juce::Point<float> c, float R)
{
    juce::ColourGradient body (juce::Colour (0xFFFFFFFF), c.x - 0.35f * R, c.y - 0.45f * R,
                               juce::Colour (0xFFD9DCE2), c.x + 0.55f * R, c.y + 0.85f * R, true);
    body.addColour (0.55, juce::Colour (0xFFF3F4F6));
    g.setGradientFill (body);
    g.fillEllipse (circle (c, R));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x0AFFE9D2), c.x - R, c.y,
                                             juce::Colour (0x0AD2E4FF), c.x + R, c.y, false));
    g.fillEllipse (circle (c, R));

    g.setColour (juce::Colour (0xFFB9BDC6));
    // The ring is inset by half its width so that the stroke ends exactly at R.
    g.drawEllipse (c.x - R + 0.5f, c.y - R + 0.5f, 2.0f * R - 1.0f, 2.0f * R - 1.0f, 1.0f);
}

void KnobPainter::paintWindow (juce::Graphics& g, juce::Point<float> c, float R)
{
    // Restores the caller's clip region on return; without it later layers would be cut to the
    // window as well.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addEllipse (circle (c, R));
    // frost is a square image, so the circle has to come from the clip.
    g.reduceClipRegion (clip);

    // With no frost the translucent layers below still go on, tinting whatever was already painted
    // there.
    if (frost.isValid())
        g.drawImage (frost, circle (c, R), juce::RectanglePlacement::stretchToFit);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.12f), c.x, c.y - R,
                                             juce::Colours::black.withAlpha (0.12f), c.x, c.y + R, false));
    g.fillEllipse (circle (c, R));
    // The veil pushes the background away from the ink chosen by insideInk: lighter behind dark
    // ink, darker behind light ink.
    g.setColour (brightBehind ? juce::Colours::white.withAlpha (0.1f) : juce::Colours::black.withAlpha (0.26f));
    g.fillEllipse (circle (c, R));

    juce::ColourGradient vignette (juce::Colours::transparentBlack, c.x, c.y, juce::Colours::black.withAlpha (0.3f), c.x + R, c.y, true);
    // Keeps the middle 72 percent of the radius clear, so the darkening stays near the edge and
    // off the number.
    vignette.addColour (0.72, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillEllipse (circle (c, R));
}

void KnobPainter::paintBase (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo)
{
    // The track spans the whole sweep whatever the value is; drawArc lays the value over it later.
    const auto track = arcPath (c, geo.arcRadius, startAngle, endAngle);

    switch (finish)
    {
        case Finish::pearl:
            g.setColour (juce::Colours::black.withAlpha (0.26f));
            // A dark rail slightly wider than the track with a thin light core on top. For a large
            // pearl knob of 160 they are 5 and 1.8 wide.
            g.strokePath (track, roundStroke (geo.trackWidth + 1.0f));
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.strokePath (track, roundStroke (std::max (0.45f * geo.trackWidth, 1.0f)));
            // After the track, so the shadow of the face falls across it, and before the disc,
            // which hides the shadow's middle.
            dropShadow (g, c, geo, 0.5f);
            pearlDisc (g, c, geo.faceRadius);
            break;

        case Finish::glass:
            g.setColour (juce::Colours::black.withAlpha (0.26f));
            g.strokePath (track, roundStroke (geo.trackWidth + 1.0f));
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            g.strokePath (track, roundStroke (std::max (0.45f * geo.trackWidth, 1.0f)));
            dropShadow (g, c, geo, 0.3f);
            paintWindow (g, c, geo.faceRadius);
            break;

        case Finish::glassPearl:
            dropShadow (g, c, geo, 0.5f);
            pearlDisc (g, c, geo.faceRadius);
            // The track follows the disc here because in this finish it lies on the face and would
            // otherwise be covered.
            g.setColour (juce::Colours::black.withAlpha (0.11f));
            g.strokePath (track, roundStroke (geo.trackWidth));
            paintWindow (g, c, geo.windowRadius);
            g.setColour (juce::Colour (0xFFB9BDC6));
            strokeCircle (g, c, geo.windowRadius, 1.0f);
            if (size != KnobSize::inlineRow)
            {
                // Dark marks: white ones would not show on the light face.
                tickMarks (g, c, geo.arcRadius - geo.arcWidth, geo.diameter, startAngle, endAngle,
                           juce::Colours::black, 0.42f, 0.22f);
            }
            break;

        case Finish::gradient:
        {
            // Before the groove, unlike the other raised finishes, so the shadow does not darken
            // the track.
            dropShadow (g, c, geo, 0.5f);
            g.setColour (inks().well);
            g.strokePath (track, roundStroke (geo.trackWidth));
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            // A hairline along the outer edge of the groove, catching a little light.
            g.strokePath (arcPath (c, geo.arcRadius + geo.trackWidth / 2.0f, startAngle, endAngle), roundStroke (0.6f));
            const bool fine = size != KnobSize::inlineRow;
            if (fine)
            {
                // One line per 0.7 units of radius, within limits: a face of 62 gives floor(86.8)
                // = 86. Even lines have alpha 0, so half of them are visible.
                const int lines = juce::jlimit (36, 120, (int) std::floor (1.4f * geo.faceRadius));
                for (int i = 0; i < lines; ++i)
                {
                    const float a = 2.0f * pi * (float) i / (float) lines;
                    g.setColour (juce::Colours::white.withAlpha (i % 2 == 0 ? 0.0f : 0.05f));
                    // Starts inside the face, which is filled afterwards, so just the outer unit
                    // of each line remains as fine notches around the edge.
                    g.drawLine (juce::Line<float> (polar (c, geo.faceRadius - 2.0f, a), polar (c, geo.faceRadius + 1.0f, a)), 0.6f);
                }
            }
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2E3035), c.x, c.y - geo.faceRadius,
                                                     juce::Colour (0xFF17181B), c.x, c.y + geo.faceRadius, true));
            g.fillEllipse (circle (c, geo.faceRadius));
            if (fine)
            {
                // The fixed seed repeats the same groove pattern on each rebuild, so the face does
                // not change its texture when the window moves to another scale.
                juce::Random random (7);
                // Rings 0.75 apart from the centre outwards, 82 of them on a face of 62, each
                // black or white with an alpha between 0.012 and 0.032.
                for (float r = 0.75f; r < geo.faceRadius; r += 0.75f)
                {
                    const float alpha = 0.012f + 0.02f * random.nextFloat();
                    g.setColour ((random.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
                    strokeCircle (g, c, r, 0.5f);
                }
            }
            break;
        }

        case Finish::pill:
            g.setColour (juce::Colours::white.withAlpha (0.09f));
            g.strokePath (track, roundStroke (geo.trackWidth));
            // Between track and face, for the same layering as pearl.
            dropShadow (g, c, geo, 0.55f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF27282D), c.x, c.y - geo.faceRadius,
                                                     juce::Colour (0xFF18191C), c.x, c.y + geo.faceRadius, false));
            g.fillEllipse (circle (c, geo.faceRadius));
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.045f), c.x, c.y - 0.4f * geo.faceRadius,
                                                     juce::Colours::transparentWhite, c.x + geo.faceRadius, c.y, true));
            g.fillEllipse (circle (c, geo.faceRadius));
            break;

        case Finish::outline:
            // The body is translucent and has no shadow, so what lies behind the knob stays
            // visible through it.
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), c.x, c.y,
                                                     juce::Colours::black.withAlpha (0.3f), c.x + geo.faceRadius, c.y, true));
            g.fillEllipse (circle (c, geo.faceRadius));
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.strokePath (track, roundStroke (geo.trackWidth));
            if (size != KnobSize::inlineRow)
                tickMarks (g, c, geo.arcRadius - geo.arcWidth, geo.diameter, startAngle, endAngle,
                           juce::Colours::white, 0.42f, 0.22f);
            break;
    }
}

void KnobPainter::paintSheen (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo)
{
    const float R = geo.faceRadius;
    // Takes a radius because the glass is the whole face for glass but just the inner window for
    // glassPearl.
    auto glassHighlights = [&] (float radius)
    {
        juce::ColourGradient spot (juce::Colours::white.withAlpha (0.35f), c.x - 0.35f * radius, c.y - 0.5f * radius,
                                   juce::Colours::transparentWhite, c.x + 0.25f * radius, c.y - 0.5f * radius, true);
        g.setGradientFill (spot);
        g.fillEllipse (circle (c, radius).reduced (1.0f));
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        strokeCircle (g, c, radius - 0.5f, 1.0f);
    };
    // A one-unit ring just inside the face edge, fading from top to bottom, so the knob appears
    // lit from above.
    auto rimLight = [&] (float alphaTop, float alphaBottom)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alphaTop), c.x, c.y - R,
                                                 juce::Colours::white.withAlpha (alphaBottom), c.x, c.y + R, false));
        strokeCircle (g, c, R - 1.0f, 1.0f);
    };

    switch (finish)
    {
        case Finish::pearl:
        {
            // In a radial gradient the distance between the two points is the radius, so the spot
            // fades out 0.55 R from its centre at the upper left.
            juce::ColourGradient spot (juce::Colours::white.withAlpha (0.85f), c.x - 0.4f * R, c.y - 0.55f * R,
                                       juce::Colours::white.withAlpha (0.0f), c.x - 0.4f * R + 0.55f * R, c.y - 0.55f * R, true);
            g.setGradientFill (spot);
            g.fillEllipse (c.x - R + 1.0f, c.y - R + 1.0f, 2.0f * R - 2.0f, 2.0f * R - 2.0f);
            // The ring is stroked all the way round, but its colour is gone by 0.2 R above the
            // centre, which leaves a bright crescent at the top.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x, c.y - R,
                                                     juce::Colours::white.withAlpha (0.0f), c.x, c.y - 0.2f * R, false));
            strokeCircle (g, c, R - 1.0f, 1.0f);
            break;
        }
        case Finish::glass:
            glassHighlights (R);
            break;
        case Finish::glassPearl:
            glassHighlights (geo.windowRadius);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x, c.y - R,
                                                     juce::Colours::white.withAlpha (0.0f), c.x, c.y - 0.2f * R, false));
            strokeCircle (g, c, R - 1.0f, 1.0f);
            break;
        case Finish::pill:
            rimLight (0.16f, 0.0f);
            break;
        case Finish::outline:
            rimLight (0.26f, 0.06f);
            break;
        case Finish::gradient:
        {
            // The brushed-metal light varies with the angle, so it is built from thin wedges: 2.5
            // degrees each, or 10 on the inline knob, where the coarser steps cost less.
            const int segments = size == KnobSize::inlineRow ? 36 : 144;
            for (int i = 0; i < segments; ++i)
            {
                const float a0 = 2.0f * pi * (float) i / (float) segments;
                const float a1 = 2.0f * pi * (float) (i + 1) / (float) segments;
                // Peaks at 45 degrees left of the top and is 0 over the opposite half. Squaring
                // narrows it: alpha is 0.06 at the peak and 0.03 at twelve o'clock, where the
                // cosine squared is 0.5.
                const float lobe = std::max (0.0f, std::cos (a0 + pi / 4.0f));
                juce::Path pie;
                pie.addPieSegment (circle (c, R), a0, a1, 0.0f);
                g.setColour (juce::Colours::white.withAlpha (0.06f * lobe * lobe));
                g.fillPath (pie);
            }
            break;
        }
    }
}

void KnobPainter::drawArc (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo, float v, const State& state)
{
    const float sweep = endAngle - startAngle;
    // A bipolar arc grows from the middle of the sweep in either direction: 0.25 fills from a
    // quarter to the middle, 0.75 from the middle to three quarters.
    const float origin = bipolar ? startAngle + sweep / 2.0f : startAngle;
    const float a = startAngle + juce::jlimit (0.0f, 1.0f, v) * sweep;
    // At the origin there is nothing to show, and a rounded stroke of almost no length would still
    // leave a dot.
    if (std::abs (a - origin) < 0.002f)
        return;

    // The value can lie before the origin when bipolar, so the two angles are put in rising order.
    const auto arc = arcPath (c, geo.arcRadius, std::min (a, origin), std::max (a, origin));
    const juce::Colour arcColour = state.disabled ? inks().inkFaint : state.down ? colour.brighter (0.18f) : colour;

    // A dark edge 0.8 wide on each side sets the coloured arc off from the light core of these two
    // tracks.
    if ((finish == Finish::glass || finish == Finish::pearl) && ! state.disabled)
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.strokePath (arc, roundStroke (geo.arcWidth + 1.6f));
    }
    // Painted below the arc, so it shows as a halo on both sides, stronger on hover and strongest
    // while pressed.
    if (geo.glowWidth > 0.0f && ! state.disabled)
    {
        g.setColour (arcColour.withAlpha (state.down ? 0.256f : state.hover ? 0.2f : 0.16f));
        g.strokePath (arc, roundStroke (geo.glowWidth));
    }
    g.setColour (arcColour);
    // The gradient finish uses butt ends so the arc stops exactly at the value inside its groove.
    g.strokePath (arc, roundStroke (geo.arcWidth, finish == Finish::gradient ? juce::PathStrokeType::butt
                                                                             : juce::PathStrokeType::rounded));
    if (finish == Finish::gradient && size != KnobSize::inlineRow)
    {
        // A paler, narrower core gives the arc a lit look; it uses the same butt ends so it does
        // not stick out past the arc.
        g.setColour (arcColour.interpolatedWith (juce::Colours::white, 0.45f).withAlpha (0.8f));
        g.strokePath (arc, roundStroke (std::max (0.3f * geo.arcWidth, 0.6f), juce::PathStrokeType::butt));
    }
}

void KnobPainter::drawPointer (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo, float v, const State& state)
{
    // The same clamp and mapping as in drawArc, so the pointer meets the end of the arc.
    const float a = startAngle + juce::jlimit (0.0f, 1.0f, v) * (endAngle - startAngle);
    const auto& k = inks();

    auto line = [&] (float from, float to, juce::Colour ink, float width)
    {
        juce::Path p;
        p.startNewSubPath (polar (c, from, a));
        p.lineTo (polar (c, to, a));
        g.setColour (ink);
        g.strokePath (p, roundStroke (width));
    };

    switch (finish)
    {
        case Finish::glass:
            // The wider dark line comes first and leaves 0.8 on each side as an outline, so the
            // pointer stays readable on any frosted background.
            line (geo.pointerFrom * geo.faceRadius, geo.pointerTo * geo.faceRadius, juce::Colours::black.withAlpha (0.45f),
                  geo.pointerWidth + 1.6f);
            line (geo.pointerFrom * geo.faceRadius, geo.pointerTo * geo.faceRadius, state.disabled ? k.inkFaint : k.ink,
                  geo.pointerWidth);
            break;
        case Finish::pearl:
            line (geo.pointerFrom * geo.faceRadius, geo.pointerTo * geo.faceRadius,
                  state.disabled ? k.inkFaint : juce::Colour (0xFF23252B), geo.pointerWidth);
            break;
        case Finish::glassPearl:
            // Stays in the ring between window and arc: at diameter 160, large, from 56.1 to 68.9.
            line (geo.windowRadius + 1.5f, geo.arcRadius - geo.arcWidth, state.disabled ? k.inkFaint : juce::Colour (0xFF23252B),
                  geo.pointerWidth);
            break;
        case Finish::gradient:
        {
            // Draws just the pointer's shadow, one unit lower. The saved state ends with this
            // case, so the shift is undone before the pointer itself is drawn after the switch.
            juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (juce::AffineTransform::translation (0.0f, 1.0f));
            line (geo.pointerFrom * geo.faceRadius, geo.pointerTo * geo.faceRadius, juce::Colours::black.withAlpha (0.45f),
                  geo.pointerWidth);
            break;
        }
        case Finish::pill:
        {
            // Keeps the dot inside the face with 1.4 dot radii to spare: on a face of 60 with a
            // dot of 4.2 its centre is at 49.9 and its outer edge at 54.1.
            const auto at = polar (c, geo.faceRadius - 2.4f * geo.dotRadius, a);
            g.setColour (state.disabled ? k.inkFaint : state.down ? colour.brighter (0.2f) : k.ink);
            g.fillEllipse (circle (at, geo.dotRadius));
            break;
        }
        case Finish::outline:
        {
            // The marker sits on the arc itself and covers its end: a dark disc with a smaller
            // coloured one, radius 6.5 and 3.3 for a large knob of 160.
            const auto at = polar (c, geo.arcRadius, a);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillEllipse (circle (at, geo.dotRadius + 1.0f));
            g.setColour (state.disabled ? k.inkFaint : colour);
            g.fillEllipse (circle (at, geo.dotRadius * 0.6f));
            break;
        }
    }
    // Outside the switch so that it lands, unshifted, on top of its shadow.
    if (finish == Finish::gradient)
        line (geo.pointerFrom * geo.faceRadius, geo.pointerTo * geo.faceRadius, state.disabled ? k.inkFaint : k.ink,
              geo.pointerWidth);
}

void KnobPainter::drawRim (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geo, const State& state)
{
    // The outer edge of whichever is wider, arc or track, so the rings below clear both.
    const float R1 = geo.arcRadius + std::max (geo.arcWidth, geo.trackWidth) / 2.0f;
    if (state.hover && ! state.disabled)
    {
        g.setColour (juce::Colours::white.withAlpha (state.down ? 0.18f : 0.1f));
        strokeCircle (g, c, geo.faceRadius, 1.0f);
    }
    if (state.focused)
    {
        g.setColour (colour.withAlpha (0.7f));
        strokeCircle (g, c, R1 + 2.5f, 1.0f);
    }
    // Uses the focus ring's radius but is wider and drawn later, so it covers that ring when both
    // apply.
    if (state.learning)
    {
        g.setColour (juce::Colour (0xFFFFB020));
        strokeCircle (g, c, R1 + 2.5f, 2.0f);
    }
}

//==============================================================================
Layout knobLayout (const KitFonts& fonts, Finish finish, KnobSize size, juce::Point<float> centre, float diameter,
                   const KnobTexts& texts, const State& state, juce::Colour colour, juce::Colour insideInk)
{
    // The texts are placed around the same centre and diameter that the painter gets; the result
    // depends on the arguments and the shared inks, not on earlier calls.
    const auto& k = inks();
    const float r = diameter / 2.0f, cx = centre.x, cy = centre.y;
    const bool large = size == KnobSize::large;
    const juce::Colour nameInk = state.disabled ? k.inkFaint : k.ink;
    // While the knob is held, the value takes a lightened form of the knob's colour, tying it to
    // the arc.
    const juce::Colour valueInk = state.disabled ? k.inkFaint
                                : state.down ? colour.interpolatedWith (juce::Colours::white, 0.35f)
                                             : k.ink;

    Layout out;
    // Adds one upper-case label, or nothing when the text is empty, so out.texts has no fixed
    // count or positions. The dark halo is on unless a caller turns it off.
    auto plain = [&] (const juce::String& text, juce::Font font, juce::Rectangle<float> area, juce::Colour c,
                      juce::Justification just, bool halo = true)
    {
        if (text.isEmpty())
            return;
        TextItem item { text.toUpperCase(), font, area, just, c, halo, juce::Colours::black.withAlpha (0.42f) };
        out.texts.push_back (item);
    };

    // Name to the left and value to the right, each 6 units from the knob. Caption and range texts
    // are left out, and the return keeps the stacked layout below from being added.
    if (size == KnobSize::inlineRow)
    {
        plain (texts.name, fonts.get (true, 10.5f, 0.16f), { cx - r - 52.0f, cy - 7.0f, 46.0f, 14.0f }, k.inkDim,
               juce::Justification::centredRight, false);
        plain (texts.value, fonts.get (false, 10.5f, 0.06f), { cx + r + 6.0f, cy - 7.0f, 52.0f, 14.0f }, valueInk,
               juce::Justification::centredLeft, false);
        out.shapes.push_back ({ cx - r, cy - r, diameter, diameter });
        return out;
    }

    const float nameHeight = large ? 12.5f : 11.0f;
    plain (texts.name, fonts.get (true, nameHeight, 0.18f),
           { cx - r - 40.0f, cy - r - (large ? 26.0f : 21.0f), diameter + 80.0f, nameHeight + 4.0f }, nameInk,
           juce::Justification::centred);

    // These finishes show the value on the face; gradient and pill put it below the knob, because
    // their faces carry the pointer further in.
    if (finish != Finish::gradient && finish != Finish::pill)
    {
        // Splits at the first space: "12.5 dB" gives "12.5" and "dB". Text without a space is all
        // number, and the empty unit is then skipped.
        const int space = texts.value.indexOfChar (' ');
        const juce::String number = space >= 0 ? texts.value.substring (0, space) : texts.value;
        const juce::String unit = space >= 0 ? texts.value.substring (space + 1) : juce::String();

        // Uses the painter's own geometry, so finish, diameter and size must be those given to the
        // painter or the number will not fit its window.
        const auto geo = KnobGeometry::make (finish, diameter, size);
        // Half the width available to the number: the window for glassPearl, the face for glass
        // and pearl, and nearly the full radius for outline.
        const float W = finish == Finish::glassPearl ? geo.windowRadius
                      : finish == Finish::outline    ? 0.96f * r
                                                     : geo.faceRadius;
        float h = finish == Finish::outline ? (large ? 0.17f : 0.24f) * diameter : (large ? 0.40f : 0.56f) * W;
        const float m = (large ? 1.3f : 1.4f) * W;
        const float width = fonts.get (true, h, 0.0f).getStringWidthFloat (number.toUpperCase());
        // Shrinks a wide number in proportion, but to no less than 0.55 of its height. With a
        // large W of 66.8, m is 86.8 and h 26.7: a width of 120 gives h = 19.3, while 200 would
        // need 0.43 and stops at 0.55, so very long text can still exceed m.
        if (width > m)
            h *= std::max (m / width, 0.55f);

        bool dark = false;
        juce::Colour ink = valueInk;
        // A transparent insideInk means "no preference" and keeps the ordinary value colour;
        // outline has no backing of its own to match.
        if (finish != Finish::outline && ! insideInk.isTransparent())
        {
            dark = insideInk.getPerceivedBrightness() < 0.5f;
            // While pressed, the colour moves away from the background: darker where the normal
            // ink is dark, lighter where it is light.
            ink = state.disabled ? k.inkFaint
                : state.down ? (dark ? colour.darker (0.45f) : colour.interpolatedWith (juce::Colours::white, 0.35f))
                             : insideInk;
        }

        const bool haloInside = finish == Finish::glass || finish == Finish::pearl || finish == Finish::glassPearl;
        // The halo contrasts with the ink, so dark figures get a light one.
        const juce::Colour haloColour = dark ? juce::Colours::white.withAlpha (0.35f) : juce::Colours::black.withAlpha (0.42f);
        auto inside = [&] (const juce::String& text, juce::Font font, juce::Rectangle<float> area, juce::Colour c)
        {
            if (text.isEmpty())
                return;
            out.texts.push_back ({ text.toUpperCase(), font, area, juce::Justification::centred, c, haloInside, haloColour });
        };

        // Where the number's box starts above the centre. With 0.6 the box of 1.2 h is centred on
        // the knob; with 0.75 it rises by 0.15 h to make room for the unit, whose box begins where
        // the number's ends, at 0.45 h.
        const float f = unit.isNotEmpty() ? 0.75f : 0.6f;
        inside (number, fonts.get (true, h, 0.0f), { cx - 0.9f * W, cy - f * h, 1.8f * W, 1.2f * h }, ink);
        inside (unit, fonts.get (true, large ? 10.0f : 8.0f, 0.16f), { cx - 0.8f * W, cy + 0.45f * h, 1.6f * W, 12.0f },
                ink.withMultipliedAlpha (dark ? 0.75f : 0.7f));
        plain (texts.caption, fonts.get (false, large ? 10.5f : 9.5f, 0.14f),
               { cx - r - 40.0f, cy + r + (large ? 6.0f : 3.0f), diameter + 80.0f, large ? 14.0f : 12.0f }, k.inkDim,
               juce::Justification::centred);
    }
    else
    {
        const float height = large ? 17.0f : 12.5f;
        // Value and caption are stacked from here, so a change to height moves the caption along
        // with it.
        const float y1 = cy + r + (large ? 3.0f : 2.0f);
        plain (texts.value, fonts.get (true, height, 0.04f), { cx - r - 40.0f, y1, diameter + 80.0f, height + 3.0f },
               valueInk, juce::Justification::centred);
        plain (texts.caption, fonts.get (false, large ? 10.5f : 9.5f, 0.14f),
               { cx - r - 40.0f, y1 + height + 2.0f, diameter + 80.0f, large ? 14.0f : 12.0f }, k.inkDim,
               juce::Justification::centred);
    }

    const auto rangeFont = fonts.get (false, large ? 9.5f : 8.5f, 0.1f);
    // Low and high mirror each other: one ends and the other begins 0.7 r + 6 from the centre, a
    // little above the knob's lower edge.
    plain (texts.low, rangeFont, { cx - 0.7f * r - 62.0f, cy + 0.86f * r - 6.0f, 56.0f, 12.0f }, k.inkDim,
           juce::Justification::centredRight);
    plain (texts.high, rangeFont, { cx + 0.7f * r + 6.0f, cy + 0.86f * r - 6.0f, 56.0f, 12.0f }, k.inkDim,
           juce::Justification::centredLeft);

    // The knob's own square, reported alongside the texts.
    out.shapes.push_back ({ cx - r, cy - r, diameter, diameter });
    return out;
}

//==============================================================================
Knob::Knob (const KitFonts& f, Finish finish, KnobSize s, juce::String name, juce::Colour colour)
    : fonts (f), size (s)
{
    // The painter keeps its own finish, size and colour, and layout() reads finish and colour back
    // from it. size is held in both objects and has to match.
    painter.finish = finish;
    painter.size = s;
    painter.colour = colour;

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Gives the slider the painter's angles, so both describe the same sweep; true stops it at the
    // ends instead of wrapping round.
    setRotaryParameters (painter.startAngle, painter.endAngle, true);
    // The mouse distance in pixels for the full range, so a larger number means finer control.
    setMouseDragSensitivity (s == KnobSize::medium ? 220 : s == KnobSize::large ? 260 : 160);
    // The last argument stops a modifier key from switching the drag to velocity mode, which keeps
    // the distance above valid.
    setVelocityModeParameters (1.0, 1, 0.0, false);
    setPopupDisplayEnabled (false, false, nullptr);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setName (name);
    setTitle (name);
    texts.name = name;
    // Needed for keyPressed and the focus ring to work at all.
    setWantsKeyboardFocus (true);
}

State Knob::state() const
{
    State s;
    // A context press must not look like a grab, so it suppresses both the hover and the pressed
    // look until the button is released.
    s.hover = isMouseOverOrDragging() && ! contextClick;
    s.down = isMouseButtonDown() && ! contextClick;
    s.disabled = ! isEnabled();
    // The ring is for keyboard use, so it is hidden while the mouse is on the knob.
    s.focused = hasKeyboardFocus (false) && ! isMouseOverOrDragging();
    s.learning = learning;
    return s;
}

Layout Knob::layout() const
{
    // A copy, so the texts made by the callbacks last for this layout alone and the stored ones
    // remain the fallback when no callback is set.
    auto shown = texts;
    if (valueText)
        shown.value = valueText (getValue());
    if (captionText)
        shown.caption = captionText (getValue());
    // Reads insideInk, which depends on the painter's cache, so the ink is current once the
    // painter has drawn.
    return knobLayout (fonts, painter.finish, size, centre, diameter, shown, state(), painter.colour, painter.insideInk());
}

// Gives the component bounds for a knob at this centre, with side and top room for the labels that
// knobLayout places around it.
juce::Rectangle<int> Knob::boundsFor (KnobSize size, juce::Point<float> centre, float diameter)
{
    const float r = diameter / 2.0f;
    juce::Rectangle<float> box;
    // Extends 54 units to the left of the knob and 62 to the right, around label boxes that reach
    // 52 and 58 units out.
    if (size == KnobSize::inlineRow)
        box = { centre.x - r - 54.0f, centre.y - r - 1.0f, diameter + 116.0f, diameter + 2.0f };
    else
    {
        // The room above holds the name, whose box starts 21 units above a medium knob and 26
        // above a large one.
        const float t = size == KnobSize::medium ? 23.0f : 28.0f;
        const float b = size == KnobSize::medium ? 22.0f : 46.0f;
        box = { centre.x - r - 40.0f, centre.y - r - t, diameter + 80.0f, diameter + t + b };
    }
    // Rounds outwards, so fractional positions lose nothing at the edges.
    return box.getSmallestIntegerContainer();
}

void Knob::paint (juce::Graphics& g)
{
    // Must precede layout(): drawing may rebuild the frost and change the ink used for the texts.
    // The proportion comes from the slider, so any skew of its range is respected.
    painter.draw (g, centre, diameter, (float) valueToProportionOfLength (getValue()), state());
    for (const auto& item : layout().texts)
        item.draw (g);
}

bool Knob::hitTest (int x, int y)
{
    // Just the disc and 4 units around it take the mouse; presses on the labels or in the corners
    // fall through to what lies behind.
    return std::hypot ((float) x - centre.x, (float) y - centre.y) <= diameter * 0.5f + 4.0f;
}

void Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    // hover is read afresh on each paint, so entering and leaving have to ask for one.
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    repaint();
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // Kept until mouseUp, so the whole press counts as a context click even if Ctrl is released
    // during it.
    contextClick = e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    // The framework counts a plain press right after a Ctrl press as a double click: the click
    // pair is a context one when either press was.
    contextInClicks = contextClick || (e.getNumberOfClicks() > 1 && contextInClicks);
    // Leaves before Slider::mouseDown, so a context click neither starts a drag nor changes the
    // value.
    if (contextClick)
    {
        if (onContextClick)
            onContextClick (e);
        repaint();
        return;
    }
    juce::Slider::mouseDown (e);
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    // The slider never saw this press, so it must not receive its drag.
    if (contextClick)
        return;
    juce::Slider::mouseDrag (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    // Passes on the release just when the press was passed on, which keeps the slider's drag start
    // and end paired. The flag is therefore read before it is cleared.
    if (! contextClick)
        juce::Slider::mouseUp (e);
    contextClick = false;
    repaint();
}

// JUCE calls this after the second mouseUp, when contextClick is already cleared; contextInClicks
// carries the answer over from the presses.
void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double click of right-button or Ctrl presses is two context clicks, not a reset.
    if (contextInClicks || e.mods.isCtrlDown())
        return;
    juce::Slider::mouseDoubleClick (e);
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    const bool up = key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey;
    const bool down = key == juce::KeyPress::leftKey || key == juce::KeyPress::downKey;
    // True when the key can really change the value. At the maximum an Up press is false, so no
    // empty gesture is reported; keys with a modifier are left to the slider as well.
    const bool moves = isEnabled() && ! key.getModifiers().isAnyModifierKeyDown()
                    && ((up && getValue() < getMaximum()) || (down && getValue() > getMinimum()));
    if (! moves)
        return juce::Slider::keyPressed (key);

    // Each keyboard step is one change gesture, as a drag is, so hosts and the undo history see it.
    const juce::Slider::ScopedDragNotification gesture (*this);
    // Announces the start of a drag here and its end when it goes out of scope, after the return
    // expression has changed the value.
    return juce::Slider::keyPressed (key);
}

// Focus changes the ring drawn by drawRim, so gaining and losing it both need a repaint.
void Knob::focusGained (FocusChangeType cause)
{
    juce::Slider::focusGained (cause);
    repaint();
}

void Knob::focusLost (FocusChangeType cause)
{
    juce::Slider::focusLost (cause);
    repaint();
}

} // namespace vantlekit
