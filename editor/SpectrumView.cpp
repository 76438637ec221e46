/*
 * Keeps a pixel picture of the spectrum display and recomposes only what changed in it, so that
 * painting is mostly a copy. Values, lights and pointer moves come in through set(), setLights()
 * and pointerTo() and lead to update(), which waits while a batch is open. update() turns the
 * current input into pixel columns, compares them with the drawn state, gathers dirty rows per
 * column, and recomposes and repaints those. A new scale, size or level range is left to paint(),
 * where the pixel scale is known. Unless a full compose is due, drawn must describe the pixels in
 * frame, because the next comparison rests on it.
 */
#include "editor/SpectrumView.h"

#include "editor/SceneArt.h"
#include "editor/SpectrumViewSpans.h"
#include "kit/PictureCopy.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace spczkit
{

namespace
{
// Natural logarithms of 20 and 1000: the frequency axis starts at 20 Hz and spans a factor of
// 1000, up to 20 kHz.
constexpr double ln20 = 2.995732273553991;
constexpr double ln1000 = 6.907755278982137;
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

// Two column values are the same when equal or both NaN.
inline bool sameY (float a, float b) noexcept
{
    // NaN marks a gap and never equals itself, so a plain comparison would report each gap as a
    // change on every frame.
    return a == b || (std::isnan (a) && std::isnan (b));
}

// The light and glow levels: clamped to 0..1, moved in steps of 1/32, ignoring moves below 3/128.
float stepped (float value, float stored) noexcept
{
    if (! std::isfinite (value))
        value = 0.0f;

    const float v = value < 0.0f ? 0.0f : std::min (1.0f, value);
    // Zero skips the dead band, so a light that goes out really reaches 0 instead of staying at
    // its last small step.
    if (v <= 0.0f)
        return 0.0f;
    if (std::abs (v - stored) < 0.0234375f)
        return stored;
    // From a stored 0.5, 0.52 is ignored and 0.53 becomes 17/32. The floor of 1/32 keeps a
    // positive level from rounding to nothing: a fall from 0.5 to 0.01 ends at 1/32.
    return std::max (0.03125f, std::round (v * 32.0f) / 32.0f);
}
} // namespace

SpectrumView::SpectrumView (const vantlekit::KitFonts& kitFonts, juce::Colour accentColour,
                            SceneArt* sceneArt)
    : fonts (kitFonts), accent (accentColour), scene (sceneArt)
{
    setName ("Spectrum");
    setTitle ("Spectrum");
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setOpaque (true);
}

SpectrumView::~SpectrumView() = default;

//==============================================================================
// Geometry

float SpectrumView::plotWidth() const
{
    // Margins of 40 on the left and 10 on the right: a view 500 wide leaves a plot of 450, and a
    // very narrow one leaves 0 rather than a negative width.
    return (float) std::max (0, std::max (0, getWidth() - 40) - 10);
}

float SpectrumView::plotHeight() const
{
    return (float) std::max (0, std::max (0, getHeight() - 18) - 8);
}

juce::Rectangle<float> SpectrumView::plot() const
{
    return { 40.0f, 8.0f, plotWidth(), plotHeight() };
}

float SpectrumView::xOf (double hz) const
{
    // Frequencies below 1 Hz count as 1, which keeps the logarithm finite. The result is not
    // limited to the plot: 200 Hz lies a third of the way across, and 10 Hz lies left of the plot.
    const double t = (std::log (std::max (hz, 1.0)) - ln20) / ln1000;
    return 40.0f + (float) t * plotWidth();
}

float SpectrumView::yOf (float db) const
{
    // The top level maps to the plot's top edge, and levels beyond the range stick to the edges.
    // With a top of 0 and a range of 90, -30 dB lies a third of the way down. The lower limit on
    // the range avoids dividing by zero.
    const float t = (current.topDb - db) / std::max (current.rangeDb, 1.0f);
    return 8.0f + juce::jlimit (0.0f, 1.0f, t) * plotHeight();
}

void SpectrumView::setPictureStore (pictures::Store newStore)
{
    if (newStore == store)
        return;

    store = newStore;
    // A negative scale matches no real one, so the next paint() is certain to call build(), and
    // update() leaves the work to it until then.
    builtScale = -1.0f;
    needsFull = true;
    drawn.valid = false;
    repaint();
}

//==============================================================================
// Pictures and lights

bool SpectrumView::sameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (! sameY (a[i], b[i]))
            return false;

    return true;
}

bool SpectrumView::samePicture (const Picture& a, const Picture& b)
{
    return a.hasMain == b.hasMain && a.hasRef == b.hasRef && a.peakOn == b.peakOn
        && a.refOn == b.refOn && a.refSilent == b.refSilent && a.frozen == b.frozen
        && a.bypassed == b.bypassed && a.hasMarker == b.hasMarker && a.markerHz == b.markerHz
        && a.markerDb == b.markerDb && sameValues (a.average, b.average)
        && sameValues (a.peak, b.peak) && sameValues (a.ref, b.ref);
}

void SpectrumView::set (Picture&& picture)
{
    // Both comparisons have to be finished before the move below overwrites current.
    const bool sameScale = picture.rangeDb == current.rangeDb
                        && picture.gridStepDb == current.gridStepDb
                        && picture.topDb == current.topDb;
    const bool same = sameScale && samePicture (current, picture);

    current = std::move (picture);
    // A moved-from vector holds unspecified contents; clearing gives the caller empty vectors to
    // fill again.
    picture.average.clear();
    picture.peak.clear();
    picture.ref.clear();

    // With another range or top level yOf() places the values differently, so comparing columns
    // would gain nothing. This path also bypasses the batch: the repaint is asked for at once, and
    // paint() does the rebuild.
    if (! sameScale)
    {
        builtScale = -1.0f;
        needsFull = true;
        lastWasWhole = true;
        ++repaintRequests;
        repaint();
        return;
    }

    if (! same)
        update();
}

void SpectrumView::setLights (Lights newLights)
{
    const float newLight = stepped (newLights.light, lights.light);
    const float newGlow = stepped (newLights.glow, lights.glow);

    double newHz = std::isfinite (newLights.hz) ? newLights.hz : lights.hz;
    // A glow that is lit before and after stays put for moves under 3 units, so a wavering
    // frequency does not relight its columns. One that has just come on takes the new place
    // directly.
    if (newGlow > 0.0f && lights.glow > 0.0f && std::abs (xOf (newHz) - xOf (lights.hz)) < 3.0f)
        newHz = lights.hz;

    // While the glow is off its frequency does not matter, so a change of frequency alone causes
    // no work.
    if (newLight == lights.light && newGlow == lights.glow
        && (newGlow <= 0.0f || newHz == lights.hz))
        return;

    lights = { newLight, newGlow, newHz };
    update();
}

void SpectrumView::beginBatch()
{
    ++batchDepth;
}

void SpectrumView::endBatch()
{
    // Batches nest, and only the outermost end runs the one update that was held back. An end
    // without a matching begin is ignored, so the depth cannot go negative.
    if (batchDepth <= 0)
        return;

    if (--batchDepth == 0 && pending)
        update();
}

//==============================================================================
// Frame state

void SpectrumView::columnsY (const std::vector<float>& values, std::vector<float>& ys) const
{
    const int width = frame.isValid() ? frame.getWidth() : 0;
    // Columns outside the plot, and those without usable values, stay NaN, which the later steps
    // treat as a gap.
    ys.assign ((size_t) width, quietNaN);

    const int n = (int) values.size();
    if (n == 0)
        return;

    const float s = builtScale;
    const float W = plotWidth();
    const int x0 = std::max (plotX0, 0);
    const int x1 = std::min (plotX1, width);

    // Where each picture column reads the values depends only on the number of values, the
    // scale and the plot's size: it is worked out once per change of those.
    auto& table = spreadTable;
    if (table.n != n || table.scale != s || table.plotWidth != W || table.x0 != x0 || table.x1 != x1)
    {
        table = { n, s, W, x0, x1, {} };
        table.at.resize ((size_t) std::max (0, x1 - x0));
        for (int c = x0; c < x1; ++c)
        {
            // Takes the column's centre to view units, then to a position among the values, where
            // value i sits in the middle of its slot (hence the - 0.5). With 450 values over a
            // plot 450 wide at scale 2, column 83 gives 41.75 - 40 - 0.5 = 1.25, a quarter of the
            // way from value 1 to value 2.
            float t = (((float) c + 0.5f) / s - 40.0f) * (float) n / W - 0.5f;
            t = t < 0.0f ? 0.0f : std::min ((float) (n - 1), t);
            const int i = (int) t;
            table.at[(size_t) (c - x0)] = { i, std::min (i + 1, n - 1), t - (float) i };
        }
    }

    const float* v = values.data();
    for (int c = x0; c < x1; ++c)
    {
        const auto& e = table.at[(size_t) (c - x0)];
        const float a = v[e.i], b = v[e.j];

        // Interpolation happens in dB, before the limiting in yOf(). One non-finite neighbour is
        // enough to leave the column a gap, even when its share would be small.
        if (std::isfinite (a) && std::isfinite (b))
            ys[(size_t) c] = yOf (a + e.f * (b - a)) * s;
    }
}

void SpectrumView::stateNow (FrameState& state)
{
    const int width = frame.isValid() ? frame.getWidth() : 0;
    const float s = builtScale;

    state.showMain = current.hasMain && ! current.average.empty();
    state.showPeak = current.hasMain && current.peakOn && ! current.peak.empty();
    state.showRef = current.refOn && current.hasRef && ! current.ref.empty();

    auto trace = [&] (bool shown, const std::vector<float>& values, std::vector<float>& ys)
    {
        if (shown)
            columnsY (values, ys);
        else
            ys.assign ((size_t) width, quietNaN);
    };
    trace (state.showMain, current.average, state.avgY);
    trace (state.showPeak, current.peak, state.peakY);
    trace (state.showRef, current.ref, state.refY);

    const int x0 = std::max (plotX0, 0);
    const int x1 = std::min (plotX1, width);

    // Movements below 0.3 pixels keep the drawn position, so jitter costs nothing.
    if (drawn.valid && (int) drawn.avgY.size() == width && &state != &drawn)
    {
        auto keep = [&] (bool shownBefore, bool shownNow, const std::vector<float>& old,
                         std::vector<float>& ys)
        {
            if (! (shownBefore && shownNow) || (int) old.size() != width)
                return;

            // The comparison is with the position on screen, so small moves add up instead of
            // being lost: a trace drawn at 100.0 stays there at 100.2 and moves at 100.35.
            for (int c = x0; c < x1; ++c)
            {
                const float o = old[(size_t) c], v = ys[(size_t) c];
                if (std::isfinite (o) && std::isfinite (v) && std::abs (o - v) < 0.3f)
                    ys[(size_t) c] = o;
            }
        };
        keep (drawn.showRef, state.showRef, drawn.refY, state.refY);
        keep (drawn.showPeak, state.showPeak, drawn.peakY, state.peakY);
        keep (drawn.showMain, state.showMain, drawn.avgY, state.avgY);
    }

    // This has to follow the step that keeps old positions, so that the fill's edge agrees with
    // the trace as drawn. The fill starts at the first row whose centre is not above the trace: y
    // 120.3 gives row 120, y 120.6 gives row 121. Columns with a gap keep plotBottom, which means
    // no fill.
    state.fillTop.assign ((size_t) width, plotBottom);
    for (int c = x0; c < x1; ++c)
    {
        const float y = state.avgY[(size_t) c];
        if (std::isfinite (y))
            state.fillTop[(size_t) c] = juce::jlimit (plotTop, plotBottom,
                                                      (int) std::ceil (y - 0.5f));
    }

    // A weight from 0 to 256 in fixed point; a product with it is shifted right by 8 to return to
    // the row's own range.
    state.lightAlpha = juce::roundToInt (lights.light * 256.0f);
    state.glowLevel = lights.glow;
    state.glow.assign ((size_t) width, 0);
    state.glowCentre = 0.0f;
    // Equal ends describe an empty range, which is what a glow that is off leaves behind.
    state.glowX0 = state.glowX1 = plotX1;

    if (lights.glow > 0.0f && x1 > x0)
    {
        state.glowCentre = xOf (lights.hz) * s;
        const float half = 74.0f * s;
        auto limited = [&] (float v)
        {
            return (int) juce::jlimit ((float) plotX0, (float) plotX1, v);
        };
        state.glowX0 = limited (std::floor (state.glowCentre - half));
        state.glowX1 = limited (std::ceil (state.glowCentre + half));

        for (int c = state.glowX0; c < state.glowX1; ++c)
        {
            const float d = ((float) c + 0.5f - state.glowCentre) / half;
            // A raised cosine that fades out at 74 view units from the centre. At full level the
            // weight is 256 in the middle, 128 halfway out and 0 at the edge.
            if (std::abs (d) < 1.0f)
                state.glow[(size_t) c] = juce::roundToInt (
                    (std::cos (juce::MathConstants<float>::pi * d) + 1.0f) * lights.glow * 128.0f);
        }
    }

    // In view units, whereas the trace positions and the glow's centre are in picture pixels. -1
    // stands for no pointer.
    state.pointerX = pointerHz > 0.0 ? xOf (pointerHz) : -1.0f;

    state.markerShown = current.hasMarker && current.hasMain && std::isfinite (current.markerHz)
                     && std::isfinite (current.markerDb);
    state.marker = state.markerShown ? markerAt (current.markerHz, current.markerDb) : juce::Point<float>();

    state.bypassed = current.bypassed;
    state.refOn = current.refOn;
    state.refSilent = current.refSilent;
    state.frozen = current.frozen;
    state.valid = true;
}

// The marker's place: on the peak, moved inwards just enough at the plot's edges (a peak at the
// top line, at 20 Hz or at the bottom of the range) that its whole ring stays inside the plot,
// where the overlays are drawn and the update erases them again.
juce::Point<float> SpectrumView::markerAt (double hz, float db) const
{
    constexpr float reach = 7.0f;  // half the marker's box
    const auto area = plot();
    // A plot smaller than the marker's box leaves no room between the limits, so the marker then
    // goes to the middle instead of passing reversed limits to jlimit.
    auto inside = [] (float v, float lo, float hi) { return lo <= hi ? juce::jlimit (lo, hi, v) : (lo + hi) * 0.5f; };
    return { inside (xOf (hz), area.getX() + reach, area.getRight() - reach),
             inside (yOf (db), area.getY() + reach, area.getBottom() - reach) };
}

//==============================================================================
// The incremental update

void SpectrumView::repaintArea (juce::Rectangle<int> area)
{
    ++repaintRequests;
    repaint (area);
}

void SpectrumView::update()
{
    if (batchDepth > 0)
    {
        pending = true;
        return;
    }
    pending = false;
    ++updateRuns;
    lastList.clear();
    lastWasWhole = false;

    // Here the pieces that the comparison needs are absent or out of date. The work is left to
    // paint(), which knows the scale, and needsFull stays set until composeWhole() has run.
    if (builtScale <= 0.0f || getBounds() != builtBounds || frame.isNull() || needsFull
        || ! drawn.valid)
    {
        needsFull = true;
        lastWasWhole = true;
        ++repaintRequests;
        repaint();
        return;
    }

    stateNow (next);

    // These flags are not tracked per column, so a change in one of them recomposes the whole
    // frame right away. composeWhole() works out next again, with the same result, because drawn
    // has not changed in between.
    if (drawn.bypassed != next.bypassed || drawn.refOn != next.refOn
        || drawn.refSilent != next.refSilent || drawn.frozen != next.frozen)
    {
        composeWhole();
        lastWasWhole = true;
        ++repaintRequests;
        repaint();
        return;
    }

    const int width = frame.getWidth();
    const int x0 = std::max (plotX0, 0);
    const int x1 = std::min (plotX1, width);
    const float s = builtScale;

    // The reversed limits mean that a column has no dirty rows, and they let widen() take plain
    // minima and maxima without treating the first range apart.
    dirtyTop.assign ((size_t) width, INT_MAX);
    dirtyBottom.assign ((size_t) width, INT_MIN);

    auto widen = [this] (int c, int a, int b)
    {
        dirtyTop[(size_t) c] = std::min (dirtyTop[(size_t) c], a);
        dirtyBottom[(size_t) c] = std::max (dirtyBottom[(size_t) c], b);
    };

    // Traces: every column whose run could change, with the neighbours that share its ends. The
    // new runs are kept for drawing; a column whose run cannot have changed keeps the old one.
    auto traceRows = [&] (int t, const std::vector<float>& oldY, bool oldShown,
                          const std::vector<float>& newY, bool newShown, float lw)
    {
        auto& fresh = runsNext[(size_t) t];
        const auto& kept = runsDrawn[(size_t) t];
        if (! oldShown && ! newShown)
            return;

        const float half = lw / 2.0f;
        const Span span { x0, x1, (float) plotTop, (float) plotBottom };

        const bool both = oldShown && newShown;
        // Old runs can be copied only when the trace is visible before and after and the kept runs
        // still belong to the drawn state at this width.
        const bool reuse = both && runsValid && (int) kept.lo.size() == width;
        if (newShown)
        {
            if (reuse)
            {
                fresh.lo.assign (kept.lo.begin(), kept.lo.end());
                fresh.hi.assign (kept.hi.begin(), kept.hi.end());
            }
            else
            {
                fresh.lo.assign ((size_t) width, 0.0f);
                fresh.hi.assign ((size_t) width, 0.0f);
            }
        }

        auto runOf = [&] (const std::vector<float>& ys, int c, float& lo, float& hi)
        {
            if (span.run (ys, c, half, lo, hi))
                return true;
            lo = hi = 0.0f;
            return false;
        };

        // The three flags slide along with c, so each pair of values is compared once. If only
        // column 50 differs, column 49 sees it through after, 50 through here and 51 through
        // before, and these three are redrawn.
        bool before = false;  // column c - 1 differs
        bool here = both && x0 < x1 && ! sameY (oldY[(size_t) x0], newY[(size_t) x0]);

        for (int c = x0; c < x1; ++c)
        {
            if (both)
            {
                // A column is redrawn when it or a neighbour sharing its ends differs.
                const bool after = c + 1 < x1 && ! sameY (oldY[(size_t) c + 1], newY[(size_t) c + 1]);
                const bool differs = before || here || after;
                before = here;
                here = after;
                if (! differs)
                {
                    // An unchanged column still needs its run in the new set, which becomes the
                    // drawn one. When nothing could be copied it is worked out here, without
                    // marking any rows.
                    if (! reuse)
                        runOf (newY, c, fresh.lo[(size_t) c], fresh.hi[(size_t) c]);
                    continue;
                }
            }

            float lo, hi;
            if (oldShown)
            {
                const bool known = runsValid && (int) kept.lo.size() == width;
                // The comma expression loads the kept run into lo and hi and then tests it; an
                // empty run, stored as 0 and 0, marks nothing. The old rows have to be marked as
                // well as the new ones, or the old line would remain on screen.
                if (known ? (lo = kept.lo[(size_t) c], hi = kept.hi[(size_t) c], hi > lo)
                          : span.run (oldY, c, half, lo, hi))
                    widen (c, (int) lo - 1, (int) std::ceil (hi) + 1);
            }
            if (newShown && runOf (newY, c, fresh.lo[(size_t) c], fresh.hi[(size_t) c]))
                widen (c, (int) fresh.lo[(size_t) c] - 1, (int) std::ceil (fresh.hi[(size_t) c]) + 1);
        }
    };
    traceRows (0, drawn.refY, drawn.showRef, next.refY, next.showRef, 1.6f * s);
    traceRows (1, drawn.peakY, drawn.showPeak, next.peakY, next.showPeak, s);
    traceRows (2, drawn.avgY, drawn.showMain, next.avgY, next.showMain, 1.6f * s);

    // The fill under the average.
    for (int c = x0; c < x1; ++c)
    {
        // Only the rows between the two edges change their fill: a top that rises from 120 to 110
        // marks rows 110 to 119.
        const int a = drawn.fillTop[(size_t) c], b = next.fillTop[(size_t) c];
        if (a != b)
            widen (c, std::min (a, b), std::max (a, b));
    }

    // Rows of the light band whose weight changes.
    int lightTop = plotBottom, lightBottom = plotTop;
    if (drawn.lightAlpha != next.lightAlpha)
    {
        for (int r = plotTop; r < plotBottom; ++r)
        {
            const int w = lightRows[(size_t) r];
            // The weights after the shift are compared, not the levels, because a small step can
            // leave a row as it was: with a row weight of 20, levels 128 and 136 both give 10.
            if (((w * drawn.lightAlpha) >> 8) != ((w * next.lightAlpha) >> 8))
            {
                lightTop = std::min (lightTop, r);
                lightBottom = std::max (lightBottom, r + 1);
            }
        }
    }

    // Columns of the glow whose weight changes.
    int glowTopRow = plotBottom, glowLeft = plotX1, glowRight = plotX0;
    // Cleared even when the glow has not changed, because recomposeChanged() reads the list too
    // and would otherwise redo the runs of an earlier update.
    glowRuns.clear();
    if (drawn.glow != next.glow)
    {
        for (int r = plotTop; r < plotBottom; ++r)
            if (glowRows[(size_t) r] > 0)
            {
                glowTopRow = r;
                break;
            }

        // Covers the old and the new place together, since a glow that moves must darken the
        // columns it leaves as well as light the ones it reaches.
        const int from = std::max (std::min (drawn.glowX0, next.glowX0), x0);
        const int to = std::min (std::max (drawn.glowX1, next.glowX1), x1);
        for (int c = from; c < to; ++c)
            if (drawn.glow[(size_t) c] != next.glow[(size_t) c])
            {
                glowLeft = std::min (glowLeft, c);
                glowRight = std::max (glowRight, c + 1);

                // The runs of changed columns: only they need relighting (a glow that jumps
                // leaves the columns between its old and new place as they are).
                if (! glowRuns.empty() && glowRuns.back().second == c)
                    glowRuns.back().second = c + 1;
                else
                    glowRuns.emplace_back (c, c + 1);
            }
    }

    // Overlays: the pointer line and the marker box of each state that shows them.
    auto markArea = [&] (juce::Rectangle<float> r)
    {
        // Turns view units into picture pixels, rounds outwards with a pixel to spare on each
        // side, and stays within the plot.
        const int ax0 = (int) std::floor (r.getX() * s);
        const int ax1 = (int) std::ceil (r.getRight() * s);
        const int ay0 = std::max ((int) std::floor (r.getY() * s) - 1, plotTop);
        const int ay1 = std::min ((int) std::ceil (r.getBottom() * s) + 1, plotBottom);
        if (ay1 <= ay0)
            return;
        for (int c = std::max (ax0 - 1, x0); c <= std::min (ax1, x1 - 1); ++c)
            widen (c, ay0, ay1);
    };

    const auto plotArea = plot();
    if (drawn.pointerX != next.pointerX)
    {
        // Both states are marked: the old line has to be erased and the new one drawn.
        for (const auto* st : { &drawn, &next })
            if (st->pointerX >= 0.0f)
                markArea ({ st->pointerX - 0.5f, plotArea.getY(), 1.0f, plotArea.getHeight() });
    }

    if (drawn.markerShown != next.markerShown || drawn.marker != next.marker)
    {
        for (const auto* st : { &drawn, &next })
            if (st->markerShown)
                markArea ({ st->marker.x - 7.0f, st->marker.y - 7.0f, 14.0f, 14.0f });
    }

    // A plot without columns has nothing to compose. The states are swapped all the same, so the
    // next comparison starts from here, while the runs were not swapped and so no longer match.
    if (x0 >= x1)
    {
        std::swap (drawn, next);
        runsValid = false;
        return;
    }

    // Strips: tall narrow rectangles, merged when they lie close together.
    const int strip = std::max (8, juce::roundToInt ((float) stripWidth * s));
    const int gap = juce::roundToInt (6.0f * s);
    const auto pictureBounds = frame.getBounds();
    auto& list = lastList;  // cleared above; kept for the tests and reused from frame to frame

    for (int c = x0; c < x1; c += strip)
    {
        const int end = std::min (c + strip, x1);
        // A strip yields at most three areas: the box around its dirty columns, its part of the
        // light band and its part of the glow.
        std::array<juce::Rectangle<int>, 3> found;
        int count = 0;

        int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
        for (int k = c; k < end; ++k)
            if (dirtyBottom[(size_t) k] > dirtyTop[(size_t) k])
            {
                left = std::min (left, k);
                right = std::max (right, k + 1);
                top = std::min (top, dirtyTop[(size_t) k]);
                bottom = std::max (bottom, dirtyBottom[(size_t) k]);
            }
        if (right > left)
            found[(size_t) count++] = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);

        if (lightBottom > lightTop)
            found[(size_t) count++] = { c, lightTop, end - c, lightBottom - lightTop };

        const int gl = std::max (c, glowLeft), gr = std::min (end, glowRight);
        if (gl < gr && glowTopRow < plotBottom)
            found[(size_t) count++] = { gl, glowTopRow, gr - gl, plotBottom - glowTopRow };

        // Sorting by the top edge lets the loop below compare each area with the current group
        // alone.
        std::sort (found.begin(), found.begin() + count,
                   [] (const juce::Rectangle<int>& a, const juce::Rectangle<int>& b)
                   { return a.getY() < b.getY(); });

        // Areas are joined when the gap between them is small. At scale 2 the gap is 12 pixels, so
        // rows 100 to 150 and 158 to 200 become one rectangle, while an area starting at 163 would
        // open a new one.
        juce::Rectangle<int> group;
        for (int k = 0; k < count; ++k)
        {
            const auto& r = found[(size_t) k];
            if (r.isEmpty())
                continue;
            if (group.isEmpty())
                group = r;
            else if (r.getY() <= group.getBottom() + gap)
                group = group.getUnion (r);
            else
            {
                list.addWithoutMerging (group.getIntersection (pictureBounds));
                group = r;
            }
        }
        if (! group.isEmpty())
            list.addWithoutMerging (group.getIntersection (pictureBounds));
    }

    // From here on drawn is the new state and the drawing below reads it; next keeps the old
    // vectors as working memory. States and runs have to be swapped together, or the kept runs
    // would describe other positions. This comes before the early return, so that a change without
    // dirty rows is recorded too.
    std::swap (drawn, next);
    std::swap (runsDrawn, runsNext);
    runsValid = true;
    if (list.isEmpty())
        return;

    if (! drawn.bypassed)
    {
        if (lightBottom > lightTop)
            relight (drawn, { plotX0, lightTop, plotX1 - plotX0, lightBottom - lightTop });
        // The band's rows were relit across the whole plot, glow included: the glow's columns
        // need only their rows above and below it.
        const bool band = lightBottom > lightTop;
        // Cuts the band out of the glow's rows. With the glow from 200, the band at 250 to 300 and
        // the bottom at 400, the ranges are 200 to 250 and 300 to 400; without a band the first
        // range is the whole and the second is empty.
        const std::pair<int, int> glowRowRanges[] = {
            { glowTopRow, band ? std::min (lightTop, plotBottom) : plotBottom },
            { band ? std::max (lightBottom, glowTopRow) : plotBottom, plotBottom }
        };
        if (glowRight - glowLeft > 0 && plotBottom - glowTopRow > 0)
            for (const auto& run : glowRuns)
                for (const auto& rows : glowRowRanges)
                    if (rows.second > rows.first)
                        relight (drawn, { run.first, rows.first, run.second - run.first, rows.second - rows.first });
    }

    recomposeChanged (list, lightTop, lightBottom, glowTopRow, strip);

    for (const auto& r : list)
    {
        // Repaint areas are whole view units, so the pixels are rounded outwards and given one
        // unit more on each side. At scale 1.5, pixels 100 to 110 become units 66 to 74 and then
        // 65 to 75.
        const int rx0 = (int) std::floor ((float) r.getX() / s);
        const int ry0 = (int) std::floor ((float) r.getY() / s);
        const int rx1 = (int) std::ceil ((float) r.getRight() / s);
        const int ry1 = (int) std::ceil ((float) r.getBottom() / s);
        repaintArea ({ rx0 - 1, ry0 - 1, rx1 - rx0 + 2, ry1 - ry0 + 2 });
    }
}

// Recomposes what changed inside the update's rectangles: the light band's rows across the
// plot, the columns whose glow changed from the glow's top row down, and each column's dirty
// rows, grouped with their neighbours into small rectangles. Every other pixel of the rectangles
// already shows the new state (nothing that it depends on changed), so recomposing it would
// only write the same bytes again. The overlays are then redrawn exactly where pixels were
// recomposed, each pixel once.
void SpectrumView::recomposeChanged (const juce::RectangleList<int>& list, int lightTop,
                                     int lightBottom, int glowTopRow, int strip)
{
    const int width = frame.getWidth(), height = frame.getHeight();
    const int x0 = std::max (plotX0, 0), x1 = std::min (plotX1, width);
    const auto pictureBounds = frame.getBounds();

    work.clear();
    auto add = [this, &pictureBounds] (juce::Rectangle<int> r)
    {
        r = r.getIntersection (pictureBounds);
        if (! r.isEmpty())
            work.push_back (r);
    };

    if (lightBottom > lightTop)
        add ({ x0, lightTop, x1 - x0, lightBottom - lightTop });
    if (glowTopRow < plotBottom)
        for (const auto& run : glowRuns)
            add ({ run.first, glowTopRow, run.second - run.first, plotBottom - glowTopRow });

    // Neighbouring columns share a rectangle while it stays close to the rows they need; groups
    // do not cross strip edges.
    int ga = -1, gb = 0, gt = 0, gbot = 0;
    long needed = 0;
    auto flush = [&]
    {
        if (ga >= 0)
            add (juce::Rectangle<int>::leftTopRightBottom (ga, gt, gb, gbot));
        ga = -1;
    };
    for (int c = x0; c < x1; ++c)
    {
        const int t = std::max (dirtyTop[(size_t) c], 0);
        const int b = std::min (dirtyBottom[(size_t) c], height);
        if (b <= t)
        {
            flush();
            continue;
        }
        if (ga >= 0 && (c - x0) % strip != 0)
        {
            const int nt = std::min (gt, t), nb = std::max (gbot, b);
            // A column joins while the joined rectangle has at most twice the pixels needed, plus
            // 16. A column with rows 100 to 110 followed by one with 110 to 120 makes 40 pixels
            // against a limit of 56 and joins; one with 140 to 150 would make 100 and starts a new
            // group.
            if ((long) (c + 1 - ga) * (nb - nt) <= 2 * (needed + (b - t)) + 16)
            {
                gb = c + 1;
                gt = nt;
                gbot = nb;
                needed += b - t;
                continue;
            }
        }
        flush();
        ga = c;
        gb = c + 1;
        gt = t;
        gbot = b;
        needed = b - t;
    }
    flush();

    // When the changed rows fill most of the rectangles anyway (every column moved, the lights
    // changed), the rectangles themselves are recomposed: the same bytes, without the overlap
    // of the pieces and the bookkeeping.
    double pieces = 0.0, whole = 0.0;
    for (const auto& r : work)
        pieces += (double) r.getWidth() * r.getHeight();
    for (const auto& r : list)
        whole += (double) r.getWidth() * r.getHeight();
    if (pieces >= 0.6 * whole)
    {
        work.assign (list.begin(), list.end());
        composeRects (drawn, work.data(), work.size(), true);
        // The rectangles of the list do not overlap, as strips lie side by side and groups within
        // a strip lie apart, so the list can serve as the overlay clip directly.
        drawOverlays (drawn, list);
        return;
    }

    composeRects (drawn, work.data(), work.size(), true);

    // The recomposed pixels as disjoint rectangles: per column the union of the rows of the
    // rectangles covering it (at most three: light band, glow, one group), and runs of columns
    // with the same rows joined.
    coverCount.assign ((size_t) width, 0);
    cover.resize ((size_t) width * 4);
    for (const auto& r : work)
        for (int c = r.getX(); c < r.getRight(); ++c)
        {
            auto& n = coverCount[(size_t) c];
            cover[(size_t) c * 4 + (size_t) n++] = { r.getY(), r.getBottom() };
        }

    overlayClip.clear();
    int runStart = -1, runCount = 0;
    std::array<std::pair<int, int>, 4> runRows {};
    auto emit = [&] (int end)
    {
        for (int k = 0; k < runCount; ++k)
            overlayClip.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (
                runStart, runRows[(size_t) k].first, end, runRows[(size_t) k].second));
    };
    // The loop goes one step past the last column: that step has no rows, which differs from any
    // open run and so closes it.
    for (int c = x0; c <= x1; ++c)
    {
        std::array<std::pair<int, int>, 4> rows {};
        int count = 0;
        if (c < x1)
        {
            auto* first = cover.data() + (size_t) c * 4;
            const int n = coverCount[(size_t) c];
            if (n > 1)
                std::sort (first, first + n);
            for (int k = 0; k < n; ++k)
            {
                // With the ranges sorted by their tops, one that overlaps or touches the previous
                // range extends it: 100 to 120, 110 to 150 and 150 to 160 become 100 to 160.
                if (count > 0 && first[k].first <= rows[(size_t) count - 1].second)
                    rows[(size_t) count - 1].second = std::max (rows[(size_t) count - 1].second, first[k].second);
                else
                    rows[(size_t) count++] = first[k];
            }
        }
        const bool same = runStart >= 0 && count == runCount
                       && std::equal (rows.begin(), rows.begin() + count, runRows.begin());
        if (same)
            continue;
        if (runStart >= 0)
            emit (c);
        // A column without rows ends the run and opens none, so an open run has at least one range
        // of rows.
        runStart = count > 0 ? c : -1;
        runCount = count;
        runRows = rows;
    }

    drawOverlaysIn (drawn, overlayClip, list.getBounds());
}

void SpectrumView::composeWhole()
{
    needsFull = false;
    // The state is taken from the current input as a whole, so an update that was held back has
    // nothing left to add.
    pending = false;
    stateNow (next);
    std::swap (drawn, next);
    // Composing the whole frame does not fill the kept runs. The next update() then works out the
    // old runs from the drawn positions.
    runsValid = false;

    const auto all = frame.getBounds();
    relight (drawn, all);
    composeRect (drawn, all);
    drawOverlays (drawn, {});
}

//==============================================================================
// Painting and the pointer

void SpectrumView::paint (juce::Graphics& g)
{
    const float s = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // build() has to come before composeWhole(), which lays out its columns from the frame's width
    // and builtScale.
    if (std::abs (s - builtScale) > 0.001f || getBounds() != builtBounds)
        build (s);

    if (needsFull || frame.isNull())
        composeWhole();

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto toView = juce::AffineTransform::scale (1.0f / builtScale);
    // The direct copy may decline, and then the picture is drawn the ordinary way with the same
    // transform.
    if (! pictures::copyOpaque (g, frame, toView))
        g.drawImageTransformed (frame, toView);
}

void SpectrumView::pointerTo (double hz)
{
    // The value 0 means no pointer, so repeated moves outside the plot end here after the first.
    if (std::abs (hz - pointerHz) < 1e-9)
        return;

    pointerHz = hz;
    // The batch gathers the pointer move and whatever the callback changes through set() or
    // setLights() into one update. Setting pending makes that update run even if the callback
    // changes nothing, and inside an outer batch it waits for that one to end.
    beginBatch();
    pending = true;
    if (onPointer)
        onPointer (hz);
    endBatch();
}

void SpectrumView::pointerAt (juce::Point<float> p)
{
    const auto area = plot();
    double hz = 0.0;

    // The right and bottom edges do not belong to the plot, so a position exactly on them counts
    // as outside and gives 0.
    if (p.x >= area.getX() && p.x < area.getRight() && p.y >= area.getY() && p.y < area.getBottom())
    {
        const double t = juce::jlimit (0.0, 1.0, (double) ((p.x - 40.0f) / area.getWidth()));
        // The inverse of xOf(): the middle of the plot gives 20 times the square root of 1000,
        // about 632 Hz.
        hz = 20.0 * std::pow (1000.0, t);
    }

    pointerTo (hz);
}

void SpectrumView::mouseMove (const juce::MouseEvent& event)
{
    pointerAt (event.position);
}

void SpectrumView::mouseDrag (const juce::MouseEvent& event)
{
    pointerAt (event.position);
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    pointerTo (0.0);
}

void SpectrumView::mouseUp (const juce::MouseEvent& event)
{
    // A popup-menu click is never a plain click. On Linux and Windows Control+left is not
    // isPopupMenu(), so the right button and Control are checked as well.
    const auto& mods = event.mods;
    if (mods.isPopupMenu() || mods.isRightButtonDown() || mods.isCtrlDown())
        return;

    // A press that moves up to 3 units before the release still counts as a click; a longer drag
    // only moves the pointer.
    if (event.getDistanceFromDragStart() <= 3 && onClick)
        onClick();
}

} // namespace spczkit
