/*
 * Draws the skinned keys: a body in one of several finishes, an optional lamp, and a glyph, a
 * label or both. Key::paintButton turns the button's state into a State and hands everything to
 * Draw::button, which paints the body through keyBody, picks the ink to suit that body, and then
 * lays out lamp, glyph and text from left to right. The finish decides both the body and the ink,
 * so keyBody, keyInk and lampColour have to change together. Glyphs come from iconPath as closed
 * shapes to be filled, and nothing is kept between paints.
 */
#include "kit/KitKeys.h"

#include <algorithm>
#include <cmath>

namespace vantlekit
{

namespace
{
const juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Turns an open line into the outline of its stroke, so that callers can fill every glyph with
// fillPath, whether it was built from solid shapes or from lines.
juce::Path strokedOutline (const juce::Path& line, float width)
{
    juce::Path out;
    roundStroke (width).createStrokedPath (out, line);
    return out;
}

float physicalScale (juce::Graphics& g)
{
    return std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

// Picks the ink that contrasts with a face filled in `colour`: near-black above a perceived
// brightness of 0.62, white at or below it.
juce::Colour darkOrWhite (juce::Colour colour)
{
    return colour.getPerceivedBrightness() > 0.62f ? juce::Colour (0xFF15171B) : juce::Colours::white;
}

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour c)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, radius);
}

void strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour c, float width)
{
    g.setColour (c);
    g.drawRoundedRectangle (r, radius, width);
}

// A stroke is centred on its path, so a 1-unit line drawn on this inset box stays inside `r`. The
// size is held at zero for boxes narrower than one unit.
juce::Rectangle<float> insetHalf (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
             std::max (0.0f, r.getHeight() - 1.0f) };
}

// Reaches half a unit past each side and two units below the bottom edge, while its top lies one
// unit lower than the key's, so the shadow shows mainly underneath.
juce::Rectangle<float> shadowOf (juce::Rectangle<float> r)
{
    return { r.getX() - 0.5f, r.getY() + 1.0f, r.getWidth() + 1.0f, r.getHeight() + 1.0f };
}

// Only sets the fill; the caller must draw the shape before anything else sets a colour.
void verticalGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
}

// The line starts and ends one radius in, clear of the rounded corners. It needs a whole row
// number: a key whose top is at 1 gets its highlight on row 2.
void highlightLine (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour c)
{
    g.setColour (c);
    g.drawHorizontalLine ((int) std::floor (r.getY() + 1.0f), r.getX() + radius, r.getRight() - radius);
}

// Takes no accent colour: a lit key of this finish turns light instead, and the accent can appear
// only in its lamp. Lit is tested before hover, so a lit key looks the same under the mouse.
void gradientBody (juce::Graphics& g, juce::Rectangle<float> r, float R, bool lit, const State& s, float a)
{
    fillRounded (g, r.translated (0.0f, 1.0f), R, juce::Colours::black.withAlpha (0.5f * a));
    const juce::Colour top = lit ? juce::Colour (0xFFF2F3F5) : s.hover ? juce::Colour (0xFF34363C) : juce::Colour (0xFF2B2D32);
    const juce::Colour bottom = lit ? juce::Colour (0xFFC9CBD0) : s.hover ? juce::Colour (0xFF1F2024) : juce::Colour (0xFF18191C);
    verticalGradient (g, r, top.withMultipliedAlpha (a), bottom.withMultipliedAlpha (a));
    g.fillRoundedRectangle (r, R);
    highlightLine (g, r, R, juce::Colours::white.withAlpha ((lit ? 1.0f : 0.13f) * a));
    strokeRounded (g, insetHalf (r), R, juce::Colours::black.withAlpha (0.6f * a), 1.0f);
}

void pillBody (juce::Graphics& g, juce::Rectangle<float> r, float R, bool lit, const State& s, juce::Colour colour, float a)
{
    fillRounded (g, shadowOf (r), R, juce::Colours::black.withAlpha (0.35f * a));
    const juce::Colour fill = lit ? colour : s.hover ? juce::Colour (0xFF2B2C31) : juce::Colour (0xFF202125);
    fillRounded (g, r, R, fill.withMultipliedAlpha (a));
    // A lit pill is told apart by its fill alone; the faint white rim is there to lift the dark,
    // unlit face off a dark ground.
    if (! lit)
        strokeRounded (g, insetHalf (r), R, juce::Colours::white.withAlpha (0.06f * a), 1.0f);
}

void outlineBody (juce::Graphics& g, juce::Rectangle<float> r, float R, bool lit, const State& s, juce::Colour colour, float a)
{
    // The dark well is painted in both states, so the thin 16% accent tint of a lit key lies over
    // it and not directly over the background.
    fillRounded (g, r, R, juce::Colours::black.withAlpha ((s.hover ? 0.55f : 0.45f) * a));
    if (lit)
    {
        fillRounded (g, r, R, colour.withMultipliedAlpha (0.16f * a));
        strokeRounded (g, insetHalf (r), R, colour.withMultipliedAlpha (a), 1.5f);
    }
    else
    {
        strokeRounded (g, insetHalf (r), R, juce::Colours::white.withAlpha ((s.hover ? 0.34f : 0.22f) * a), 1.0f);
    }
}
} // namespace

//==============================================================================
juce::Path iconPath (Icon icon, juce::Rectangle<float> r)
{
    juce::Path p;
    // Glyphs are drawn in fractions of the shorter side, measured from the centre with y growing
    // downwards, so an oblong area gives a centred glyph without distortion.
    const float s = std::min (r.getWidth(), r.getHeight());
    const float cx = r.getCentreX(), cy = r.getCentreY();
    auto at = [&] (float dx, float dy) { return juce::Point<float> (cx + dx * s, cy + dy * s); };
    // Used by the four waveform glyphs. The floor keeps small ones legible: at s = 10 the width is
    // 1.2 rather than 0.7, and at s = 20 it is 1.4.
    const float lineWidth = std::max (0.07f * s, 1.2f);

    switch (icon)
    {
        case Icon::play:
            p.addTriangle (at (-0.22f, -0.28f), at (-0.22f, 0.28f), at (0.3f, 0.0f));
            break;
        case Icon::stop:
            p.addRoundedRectangle (cx - 0.24f * s, cy - 0.24f * s, 0.48f * s, 0.48f * s, 0.06f * s);
            break;
        case Icon::download:
            p.addRectangle (cx - 0.04f * s, cy - 0.34f * s, 0.08f * s, 0.38f * s);
            p.addTriangle (at (-0.2f, 0.0f), at (0.2f, 0.0f), at (0.0f, 0.2f));
            p.addRectangle (cx - 0.3f * s, cy + 0.28f * s, 0.6f * s, 0.07f * s);
            break;
        case Icon::close:
        {
            juce::Path line;
            line.startNewSubPath (at (-0.24f, -0.24f));
            line.lineTo (at (0.24f, 0.24f));
            // A second sub-path, so the two diagonals are not joined along the side.
            line.startNewSubPath (at (0.24f, -0.24f));
            line.lineTo (at (-0.24f, 0.24f));
            p = strokedOutline (line, 0.08f * s);
            break;
        }
        case Icon::grip:
            for (float dx : { -0.1f, 0.1f })
                for (float dy : { -0.2f, 0.0f, 0.2f })
                    p.addEllipse (cx + dx * s - 0.05f * s, cy + dy * s - 0.05f * s, 0.1f * s, 0.1f * s);
            break;
        case Icon::power:
        {
            juce::Path line;
            // Arc angles run clockwise from twelve o'clock, so going from 0.6 to 2π - 0.6 leaves a
            // gap of 1.2 radians at the top, where the upright stroke passes through.
            line.addCentredArc (cx, cy + 0.03f * s, 0.26f * s, 0.26f * s, 0.0f, 0.6f,
                                juce::MathConstants<float>::twoPi - 0.6f, true);
            line.startNewSubPath (at (0.0f, -0.32f));
            line.lineTo (at (0.0f, -0.02f));
            p = strokedOutline (line, 0.08f * s);
            break;
        }
        case Icon::snowflake:
        {
            juce::Path line;
            for (int arm = 0; arm < 6; ++arm)
            {
                // Arms are 60 degrees apart, measured clockwise from straight up. Each one is 0.36
                // long and carries two twigs of length 0.1, which leave it at 0.22 and lean 45
                // degrees to either side.
                const float a = (float) arm * juce::MathConstants<float>::pi / 3.0f;
                auto polar = [&] (float d, float angle)
                { return juce::Point<float> (cx + d * s * std::sin (angle), cy - d * s * std::cos (angle)); };
                line.startNewSubPath (cx, cy);
                line.lineTo (polar (0.36f, a));
                const auto branch = polar (0.22f, a);
                for (float side : { -1.0f, 1.0f })
                {
                    const float b = a + side * juce::MathConstants<float>::pi / 4.0f;
                    line.startNewSubPath (branch);
                    line.lineTo (branch.x + 0.1f * s * std::sin (b), branch.y - 0.1f * s * std::cos (b));
                }
            }
            p = strokedOutline (line, 0.055f * s);
            break;
        }
        case Icon::square:
            p.addRoundedRectangle (cx - 0.3f * s, cy - 0.3f * s, 0.6f * s, 0.6f * s, 0.12f * s);
            break;
        case Icon::chevron:
        {
            juce::Path line;
            line.startNewSubPath (at (-0.18f, -0.08f));
            line.lineTo (at (0.0f, 0.1f));
            line.lineTo (at (0.18f, -0.08f));
            p = strokedOutline (line, 0.08f * s);
            break;
        }
        case Icon::dot:
            p.addEllipse (cx - 0.18f * s, cy - 0.18f * s, 0.36f * s, 0.36f * s);
            break;
        case Icon::sine:
        {
            juce::Path line;
            for (int i = 0; i <= 24; ++i)
            {
                const float t = (float) i / 24.0f;
                // The minus sign makes the wave rise first, since y grows downwards: at i = 6, t
                // is 0.25 and the point is (-0.155, -0.3), the crest. The 25 points give 24
                // straight pieces over one full period.
                const auto pt = at (-0.31f + 0.62f * t, -0.3f * std::sin (juce::MathConstants<float>::twoPi * t));
                if (i == 0)
                    line.startNewSubPath (pt);
                else
                    line.lineTo (pt);
            }
            p = strokedOutline (line, lineWidth);
            break;
        }
        case Icon::triangle:
        {
            juce::Path line;
            // Left open at the bottom: this is one rise and fall of a waveform, not a closed
            // triangle.
            line.startNewSubPath (at (-0.31f, 0.3f));
            line.lineTo (at (0.0f, -0.3f));
            line.lineTo (at (0.31f, 0.3f));
            p = strokedOutline (line, lineWidth);
            break;
        }
        case Icon::pulse:
        {
            juce::Path line;
            line.startNewSubPath (at (-0.31f, 0.3f));
            line.lineTo (at (-0.31f, -0.3f));
            line.lineTo (at (0.0f, -0.3f));
            line.lineTo (at (0.0f, 0.3f));
            line.lineTo (at (0.31f, 0.3f));
            p = strokedOutline (line, lineWidth);
            break;
        }
        case Icon::ramp:
        {
            juce::Path line;
            line.startNewSubPath (at (-0.31f, -0.3f));
            line.lineTo (at (0.31f, 0.3f));
            p = strokedOutline (line, lineWidth);
            break;
        }
        // The path stays empty, and filling it draws nothing.
        case Icon::none:
        default:
            break;
    }
    return p;
}

//==============================================================================
namespace Draw
{

float keyRadius (Finish finish, float h)
{
    // Apart from the pill, whose ends are full half circles, the radius grows with the height only
    // up to a cap. In the last group a height of 20 gives 6, while 30 would give 9 and is held at
    // 7.
    switch (finish)
    {
        case Finish::pill:     return 0.5f * h;
        case Finish::gradient: return std::min (0.22f * h, 5.0f);
        case Finish::outline:  return std::min (0.28f * h, 6.0f);
        case Finish::glass:
        case Finish::pearl:
        case Finish::glassPearl:
        default:               return std::min (0.3f * h, 7.0f);
    }
}

juce::Rectangle<float> snapped (juce::Rectangle<float> r, float scale)
{
    // Position and size are rounded to whole device pixels separately, so the far edges land on
    // whole pixels too, provided the context's origin does. At scale 1.5 an x of 0.5 becomes 0.75
    // pixels, rounds to 1 and returns as 0.667 units.
    const float p = std::max (scale, 0.25f);
    auto snap = [p] (float v) { return std::round (v * p) / p; };
    return { snap (r.getX()), snap (r.getY()), snap (r.getWidth()), snap (r.getHeight()) };
}

float labelSize (float h)
{
    // Keeps 42% of the key height between 9 and 12: a height of 20 gives 9, 26 gives 10.92 and 30
    // gives 12.
    return 0.42f * h < 9.0f ? 9.0f : std::min (12.0f, 0.42f * h);
}

juce::Colour accentOnWhite (juce::Colour c)
{
    // Darkens an accent step by step until it can be read on a white face. An accent that is dark
    // enough already passes unchanged, and the limit of six steps bounds the work.
    for (int i = 0; i < 6 && c.getPerceivedBrightness() > 0.55f; ++i)
        c = c.darker (0.25f);
    return c;
}

juce::Colour keyInk (Finish finish, bool lit, const State& state, juce::Colour colour)
{
    const auto& k = inks();
    // Tested before the finish, so a disabled key has the same ink lit or unlit. Pearl needs its
    // own case because its face is light and the faint light ink would be lost on it.
    if (state.disabled)
        return finish == Finish::pearl ? juce::Colour (0xFF24262C).withAlpha (0.45f) : k.inkFaint;

    switch (finish)
    {
        case Finish::glassPearl:
            // Lit, this finish is painted as a white pearl body by keyBody, so the accent moves
            // into the ink and must be dark enough for white.
            if (lit)
                return accentOnWhite (colour);
            return state.hover ? k.ink : k.ink.withAlpha (0.92f);
        case Finish::glass:
            if (lit)
                return juce::Colours::white;
            return state.hover ? k.ink : k.ink.withAlpha (0.92f);
        case Finish::pearl:
            return lit ? darkOrWhite (colour) : juce::Colour (0xFF24262C);
        case Finish::gradient:
            if (lit)
                return k.inkDark;
            // The unlit cases that break out share the light ink at the end, which brightens to
            // full strength under the mouse.
            break;
        case Finish::pill:
            if (lit)
                return colour.getPerceivedBrightness() > 0.62f ? k.inkDark : juce::Colours::white;
            break;
        case Finish::outline:
            if (lit)
                return colour.interpolatedWith (juce::Colours::white, 0.25f);
            break;
    }
    return state.hover ? k.ink : k.ink.withAlpha (0.86f);
}

juce::Colour lampColour (Finish finish, bool lit, const State& state, juce::Colour colour)
{
    if (lit && ! state.disabled)
    {
        // A lit pearl or pill face is already filled with the accent, so a lamp of that colour
        // would vanish; it takes a contrasting one instead.
        if (finish == Finish::pearl || finish == Finish::pill)
            return darkOrWhite (colour);
        if (finish == Finish::gradient)
            return colour.darker (0.1f);
        return colour;
    }

    if (finish == Finish::pearl)
        return juce::Colours::black.withAlpha (0.22f);
    if (finish == Finish::glass || finish == Finish::glassPearl)
        return juce::Colours::white.withAlpha (0.35f);
    return juce::Colours::white.withAlpha (0.18f);
}

void pearlBody (juce::Graphics& g, juce::Rectangle<float> r, float R, bool lit, const State& state,
                juce::Colour colour, float a)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    fillRounded (g, shadowOf (r), R, juce::Colours::black.withAlpha (0.35f * a));

    juce::Colour top, bottom, edge;
    float highlight;
    if (lit)
    {
        // The glow spreads 2.5 units past the key, and its radius grows by the same amount so that
        // both outlines keep their corners concentric. It is painted over the shadow and under the
        // face.
        fillRounded (g, { x - 2.5f, y - 2.5f, w + 5.0f, h + 5.0f }, R + 2.5f, colour.withMultipliedAlpha (0.3f * a));
        top = colour.brighter (0.15f);
        bottom = colour.darker (0.12f);
        edge = colour.darker (0.3f);
        highlight = 0.45f;
    }
    else
    {
        top = juce::Colour (state.hover ? 0xFFFFFFFF : 0xFFFBFBFC);
        bottom = juce::Colour (state.hover ? 0xFFE9EBEF : 0xFFDFE2E7);
        edge = juce::Colour (0xFFAEB2BB);
        highlight = 0.95f;
    }

    verticalGradient (g, r, top.withMultipliedAlpha (a), bottom.withMultipliedAlpha (a));
    g.fillRoundedRectangle (r, R);
    highlightLine (g, r, R, juce::Colours::white.withAlpha (highlight * a));
    strokeRounded (g, insetHalf (r), R, edge.withMultipliedAlpha (a), 1.0f);
}

void glassBody (juce::Graphics& g, juce::Rectangle<float> r, float R, bool lit, const State& state,
                juce::Colour colour, float a)
{
    if (lit)
        fillRounded (g, r.expanded (2.0f), R + 2.0f, colour.withMultipliedAlpha (0.22f * a));
    // A black and a white veil, both translucent, let the background show through the key. Hover
    // thins the black and thickens the white, so the key brightens; the accent tint of a lit key
    // must follow them or it would be veiled as well.
    fillRounded (g, r, R, juce::Colours::black.withAlpha ((state.hover ? 0.16f : 0.22f) * a));
    fillRounded (g, r, R, juce::Colours::white.withAlpha ((state.hover ? 0.18f : 0.12f) * a));
    if (lit)
        fillRounded (g, r, R, colour.withMultipliedAlpha (0.42f * a));

    // Inset by half the 1.2 stroke width, which puts the rim's outer edge exactly on the key's
    // edge. The dark line drawn after it runs just outside, so the two do not cover each other.
    const auto rim = r.reduced (0.6f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((lit ? 0.85f : 0.55f) * a), rim.getX(), rim.getY(),
                                             juce::Colours::white.withAlpha ((lit ? 0.4f : 0.16f) * a), rim.getX(), rim.getBottom(),
                                             false));
    g.drawRoundedRectangle (rim, R, 1.2f);
    strokeRounded (g, r.expanded (0.5f), R + 0.5f, juce::Colours::black.withAlpha (0.3f * a), 1.0f);
}

void keyBody (juce::Graphics& g, Finish finish, juce::Rectangle<float> r, bool lit, const State& state, juce::Colour colour)
{
    const float R = keyRadius (finish, r.getHeight());
    // Snapping has to come before the press offset. At scale 1 a pressed key with its top at 1
    // sits at 1.5; snapped afterwards it would go to 2 and the press would move it a whole unit.
    r = snapped (r, physicalScale (g));
    if (state.down)
        r = r.translated (0.0f, 0.5f);
    // Each body multiplies its layers by this, so a disabled key fades evenly, shadow and rim
    // included.
    const float a = state.disabled ? 0.45f : 1.0f;

    switch (finish)
    {
        case Finish::gradient:   gradientBody (g, r, R, lit, state, a); break;
        case Finish::pill:       pillBody (g, r, R, lit, state, colour, a); break;
        case Finish::outline:    outlineBody (g, r, R, lit, state, colour, a); break;
        case Finish::glass:      glassBody (g, r, R, lit, state, colour, a); break;
        case Finish::pearl:      pearlBody (g, r, R, lit, state, colour, a); break;
        case Finish::glassPearl:
            // `lit` is passed on as false so that pearlBody paints its white face; its lit form
            // would fill the key with the accent, which here belongs to the ink.
            if (lit)
                pearlBody (g, r, R, false, state, colour, a);
            else
                glassBody (g, r, R, false, state, colour, a);
            break;
    }
}

juce::Font labelFont (const KitFonts& fonts, const juce::String& text, juce::Rectangle<float> r, float height)
{
    // Measured in capitals because text() draws capitals, which are usually wider.
    const auto upper = text.toUpperCase();
    auto font = fonts.get (true, height, 0.14f);
    const float width = font.getStringWidthFloat (upper);
    // Leaves 8 units of padding and shrinks to no less than 72%, with tighter kerning. In a box 60
    // wide, a label measuring 65 has 52 to fit, so a height of 10 becomes 8. One measuring 100
    // stops at 7.2 and may still be cut off. The test for a positive width keeps empty text out of
    // the division.
    if (width > 0.0f && width > r.getWidth() - 8.0f)
        font = fonts.get (true, height * std::max ((r.getWidth() - 8.0f) / width, 0.72f), 0.10f);
    return font;
}

void text (juce::Graphics& g, const KitFonts& fonts, const juce::String& label, juce::Rectangle<float> r,
           juce::Colour colour, float height)
{
    const int feed = label.indexOfChar ('\n');
    if (feed >= 0)
    {
        // The two lines sit in rows that meet at the middle of the box. For height 10 in a box 40
        // high, h2 is 9.2 and each row 11.2, so the rows start at 8.8 and 20. Each line goes back
        // through this function and is fitted to the width by itself, so their sizes can differ.
        const float h2 = 0.92f * height;
        const float top = r.getY() + r.getHeight() / 2.0f - (h2 + 2.0f);
        text (g, fonts, label.substring (0, feed), { r.getX(), top, r.getWidth(), h2 + 2.0f }, colour, h2);
        text (g, fonts, label.substring (feed + 1), { r.getX(), top + h2 + 2.0f, r.getWidth(), h2 + 2.0f }, colour, h2);
        return;
    }

    g.setFont (labelFont (fonts, label, r, height));
    g.setColour (colour);
    g.drawText (label.toUpperCase(), r, juce::Justification::centred, false);
}

void button (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> r,
             const juce::String& label, bool lit, const State& state, juce::Colour colour, Icon icon, bool lamp)
{
    // keyBody snaps and shifts its own copy of the box. Lamp, glyph and label below use the box as
    // given, so they stay still while the body moves on a press.
    keyBody (g, finish, r, lit, state, colour);
    const auto ink = keyInk (finish, lit, state, colour);

    float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    if (lamp)
    {
        // The lamp takes a slot at the left, and a margin is cut from the right to balance it. For
        // a key 100 by 20, L is 18, the lamp is 4.4 wide and centred at 11.5, and the content
        // keeps 75 units from x = 18. The min calls stop the width from going negative on narrow
        // keys.
        const float L = std::min (w, 0.9f * h);
        const float d = std::max (0.22f * h, 4.0f);
        const juce::Point<float> centre (x + 0.25f * h + std::max (L - 0.25f * h, 0.0f) / 2.0f, y + h / 2.0f);
        if (lit && ! state.disabled)
        {
            g.setColour (colour.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (2.2f * d, 2.2f * d).withCentre (centre));
        }
        g.setColour (lampColour (finish, lit, state, colour));
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre));

        x += L;
        w = (w - L) - std::min (w - L, 0.35f * h);
    }

    // Depends on the numeric values of Icon: 1 to 14 count as glyphs and anything else shows the
    // label alone. An icon added past 14 is not drawn until this range grows with it.
    const bool hasGlyph = (int) icon >= 1 && (int) icon <= 14;
    if (! hasGlyph)
    {
        text (g, fonts, label, { x, y, w, h }, ink, labelSize (h));
        return;
    }

    g.setColour (ink);
    if (label.isEmpty())
    {
        const float side = 0.62f * std::min (w, h);
        g.fillPath (iconPath (icon, juce::Rectangle<float> (side, side).withCentre ({ x + w / 2.0f, y + h / 2.0f })));
    }
    else if (h >= 40.0f)
    {
        // Tall keys stack the glyph over the label. At a height of 50 the glyph is 17 wide and
        // centred at 19, and the label fills 29 to 45 at a fixed size.
        const float side = 0.34f * h;
        g.fillPath (iconPath (icon, juce::Rectangle<float> (side, side).withCentre ({ x + 0.5f * w, y + 0.38f * h })));
        text (g, fonts, label, { x, y + 0.58f * h, w, 0.32f * h }, ink, 10.5f);
    }
    else
    {
        // Low keys put them side by side. At a height of 20 the glyph is 8.4 wide, centred 11.4
        // from the left, and the label is centred in what remains after the first 18 units.
        const float B = std::min (w, 0.9f * h);
        const float side = 0.42f * h;
        g.fillPath (iconPath (icon, juce::Rectangle<float> (side, side).withCentre ({ x + B / 2.0f + 0.12f * h, y + h / 2.0f })));
        text (g, fonts, label, { x + B, y, w - B, h }, ink, labelSize (h));
    }
}

} // namespace Draw

//==============================================================================
Key::Key (const KitFonts& f, Finish fin, juce::String name, juce::Colour c, Icon i, bool l)
    : juce::Button (name), fonts (f), finish (fin), colour (c), icon (i), lamp (l)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Gives assistive technology the name as title. The base class also takes the name as the
    // first button text, so it is the drawn label until setButtonText changes that; the title then
    // stays as it is.
    setTitle (name);
}

juce::Rectangle<float> Key::keyArea() const
{
    // Leaves a margin inside the component, where drawing is clipped, for part of the shadow and
    // glow: bounds of 100 by 24 give a key of 99 by 22 at (0.5, 1).
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + 0.5f, b.getY() + 1.0f, std::max (0.0f, b.getWidth() - 1.0f), std::max (0.0f, b.getHeight() - 2.0f) };
}

void Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    State state;
    state.hover = highlighted;
    state.down = down;
    state.disabled = ! isEnabled();
    // Lit is the button's toggle state, so a key that is never toggled is always drawn unlit.
    Draw::button (g, fonts, finish, keyArea(), getButtonText(), getToggleState(), state, colour, icon, lamp);
}

} // namespace vantlekit
