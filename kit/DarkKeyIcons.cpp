/*
 * Turns a glyph choice into a list of paths and paints them in one colour. iconStrokes places a
 * GlyphFrame on the centre of the target area, builds the glyph from coordinates around that
 * centre and collects fill and stroke steps; drawIcon then paints the steps in list order. Nothing
 * is cached: each draw builds the geometry anew from the area it is given.
 */
#include "kit/DarkKeyIcons.h"

namespace vantle
{
namespace
{
/** Builds glyph geometry in units of s around the centre of the target area. */
struct GlyphFrame
{
    // Centre in pixels, and the pixels per glyph unit. As y grows downwards, a negative dy lies
    // above the centre.
    float cx, cy, s;

    juce::Point<float> at (float dx, float dy) const { return { cx + dx * s, cy + dy * s }; }

    void moveTo (juce::Path& p, float dx, float dy) const { p.startNewSubPath (at (dx, dy)); }
    void lineTo (juce::Path& p, float dx, float dy) const { p.lineTo (at (dx, dy)); }

    // Points are in glyph units. The first one opens a new sub-path, so several calls can share
    // one path without a line joining them, as the menu bars do. The shape stays open unless the
    // caller closes it.
    void polyline (juce::Path& p, std::initializer_list<juce::Point<float>> points) const
    {
        bool first = true;
        for (auto pt : points)
        {
            if (first)
                moveTo (p, pt.x, pt.y);
            else
                lineTo (p, pt.x, pt.y);
            first = false;
        }
    }

    // Angles are radians clockwise from twelve o'clock; a `to` below `from` runs anticlockwise.
    // The final true starts a new sub-path, so the arc is not joined to an earlier shape.
    void arc (juce::Path& p, float dx, float dy, float radius, float from, float to) const
    {
        const auto c = at (dx, dy);
        p.addCentredArc (c.x, c.y, radius * s, radius * s, 0.0f, from, to, true);
    }

    void circle (juce::Path& p, float dx, float dy, float radius) const
    {
        const auto c = at (dx, dy);
        p.addEllipse (c.x - radius * s, c.y - radius * s, 2.0f * radius * s, 2.0f * radius * s);
    }
};

constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

std::vector<IconStroke> iconStrokes (Icon icon, juce::Rectangle<float> area)
{
    const auto centre = area.getCentre();
    const GlyphFrame f { centre.x, centre.y, juce::jmin (area.getWidth(), area.getHeight()) / 18.0f };
    // Line weight scales with the glyph: an 18 x 18 area gives s = 1 and a 1.6 pixel line, a 36 x
    // 24 area gives s = 24 / 18 = 1.33 and about 2.1 pixels.
    const float line = 1.6f * f.s;

    std::vector<IconStroke> steps;
    auto stroke = [&steps] (juce::Path p, float thickness) { steps.push_back ({ std::move (p), false, thickness }); };
    auto fill = [&steps] (juce::Path p) { steps.push_back ({ std::move (p), true, 0.0f }); };

    switch (icon)
    {
        case Icon::menu:
        {
            juce::Path p;
            for (float dy : { -5.0f, 0.0f, 5.0f })
                f.polyline (p, { { -7.0f, dy }, { 7.0f, dy } });
            stroke (std::move (p), line);
            break;
        }
        case Icon::save:
        {
            juce::Path p;
            f.polyline (p, { { -7.0f, -7.0f }, { 4.0f, -7.0f }, { 7.0f, -4.0f }, { 7.0f, 7.0f }, { -7.0f, 7.0f } });
            // Closes the outline only; the two polylines that follow are sub-paths of their own
            // and stay open where they meet the edge.
            p.closeSubPath();
            f.polyline (p, { { -4.0f, -7.0f }, { -4.0f, -3.0f }, { 3.0f, -3.0f }, { 3.0f, -7.0f } });
            f.polyline (p, { { -4.0f, 7.0f }, { -4.0f, 2.0f }, { 4.0f, 2.0f }, { 4.0f, 7.0f } });
            stroke (std::move (p), line);
            break;
        }
        case Icon::previous:
        case Icon::next:
        {
            // Mirrors x so that both arrows share one set of points: the tip lies at +3 for next
            // and at -3 for previous.
            const float m = icon == Icon::next ? 1.0f : -1.0f;
            juce::Path p;
            f.polyline (p, { { -2.5f * m, -6.0f }, { 3.0f * m, 0.0f }, { -2.5f * m, 6.0f } });
            stroke (std::move (p), line);
            break;
        }
        case Icon::undo:
        case Icon::redo:
        {
            const float m = icon == Icon::redo ? 1.0f : -1.0f;
            juce::Path arc;
            // For redo the arc runs anticlockwise from the lower right over the top to the lower
            // left; m = -1 negates both angles and gives the mirror image for undo.
            f.arc (arc, 0.0f, 0.5f, 6.5f, m * 0.62f * pi, m * -0.85f * pi);
            stroke (std::move (arc), line);
            juce::Path head;
            f.polyline (head, { { 6.0f * m, -7.6f }, { 6.0f * m, -3.6f }, { 2.0f * m, -3.0f } });
            stroke (std::move (head), line);
            break;
        }
        case Icon::settings:
        {
            for (int k = 0; k < 8; ++k)
            {
                juce::Path tooth;
                tooth.addRoundedRectangle (-1.6f * f.s, -8.2f * f.s, 3.2f * f.s, 3.4f * f.s, 0.8f * f.s);
                // The tooth is built upright around the origin, so it must be rotated before it is
                // moved to the centre; the other order would swing it around the component's
                // corner.
                tooth.applyTransform (juce::AffineTransform::rotation ((float) k * pi / 4.0f).translated (f.cx, f.cy));
                fill (std::move (tooth));
            }
            juce::Path ring;
            // With its line width the ring covers 4.7 to 6.3 units, and the teeth begin at 4.8, so
            // no gap shows between them.
            f.circle (ring, 0.0f, 0.0f, 5.5f);
            stroke (std::move (ring), line);
            juce::Path hub;
            f.circle (hub, 0.0f, 0.0f, 2.2f);
            stroke (std::move (hub), line);
            break;
        }
        case Icon::help:
        {
            juce::Path ring;
            // The widest glyph: 8 plus half a line is 8.8 of the 9 units available on each side.
            f.circle (ring, 0.0f, 0.0f, 8.0f);
            stroke (std::move (ring), line);
            juce::Path hook;
            // Runs clockwise from nine o'clock over the top to the lower right; the line then
            // leads from there back to the middle, above the dot.
            f.arc (hook, 0.0f, -2.0f, 2.8f, -pi / 2.0f, 3.0f * pi / 4.0f);
            f.lineTo (hook, 0.0f, 2.0f);
            stroke (std::move (hook), line);
            juce::Path dot;
            f.circle (dot, 0.0f, 5.0f, 1.1f);
            fill (std::move (dot));
            break;
        }
        case Icon::power:
        {
            juce::Path p;
            // Leaves a gap of 0.44 pi centred on the top, where the upright bar passes through.
            f.arc (p, 0.0f, 0.8f, 6.5f, 0.22f * pi, 1.78f * pi);
            f.polyline (p, { { 0.0f, -7.5f }, { 0.0f, -0.5f } });
            stroke (std::move (p), 1.9f * f.s);
            break;
        }
        case Icon::none:
        default:
            break;
    }
    return steps;
}

void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    for (const auto& step : iconStrokes (icon, area))
    {
        if (step.filled)
            g.fillPath (step.path);
        else
            g.strokePath (step.path, juce::PathStrokeType (step.thickness, juce::PathStrokeType::curved,
                                                           juce::PathStrokeType::rounded));
    }
}

} // namespace vantle
