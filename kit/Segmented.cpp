#include "kit/Segmented.h"

#include <algorithm>
#include <cmath>

namespace vantlekit
{

namespace Draw
{

// The ink depends on the face beneath it. Glass and glassPearl put the selected segment on a
// nearly white face, so their selected ink is chosen here, as is that of pearl's unselected
// segments on its light body; the other cases use the ink of ordinary keys.
juce::Colour segmentInk (Finish finish, bool selected, const State& state, juce::Colour colour)
{
    if (finish == Finish::pearl && ! selected)
        return juce::Colour (0xFF3A3D45);
    if (finish == Finish::glassPearl && selected)
        return accentOnWhite (colour);
    if (finish == Finish::glass && selected)
        return juce::Colour (0xFF15171B);
    return keyInk (finish, selected, state, colour);
}

void segmented (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> r,
                const juce::StringArray& labels, int selected, int hover, const State& state, juce::Colour colour,
                const std::vector<Icon>& icons)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // At least one segment is assumed, so the width is never divided by zero; without labels the
    // loop runs once over an empty text.
    const int n = std::max (labels.size(), 1);
    const float a = state.disabled ? 0.45f : 1.0f;
    const float R = keyRadius (finish, h);
    const auto black = juce::Colours::black, white = juce::Colours::white;
    // Half a unit in from the edge, a stroke one unit wide stays inside r. The limits keep a tiny
    // area from getting a negative size.
    const juce::Rectangle<float> inset (x + 0.5f, y + 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f));

    // Body.
    switch (finish)
    {
        case Finish::pearl:
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFE6E8EC).withMultipliedAlpha (a), x, y,
                                                     juce::Colour (0xFFF6F7F9).withMultipliedAlpha (a), x, y + h, false));
            g.fillRoundedRectangle (r, R);
            g.setColour (juce::Colour (0xFFAEB2BB).withMultipliedAlpha (a));
            g.drawRoundedRectangle (inset, R, 1.0f);
            break;
        case Finish::gradient:
            g.setColour (inks().well.withMultipliedAlpha (a));
            g.fillRoundedRectangle (r, R);
            g.setColour (black.withAlpha (0.8f * a));
            g.drawRoundedRectangle (inset, R, 1.0f);
            g.setColour (white.withAlpha (0.06f * a));
            // The light line along the bottom stops short by the radius at each end, to stay off
            // the rounded corners.
            g.drawHorizontalLine ((int) std::floor (y + h - 1.0f), x + R, x + w - R);
            break;
        case Finish::pill:
            g.setColour (juce::Colour (0xFF141518).withMultipliedAlpha (a));
            g.fillRoundedRectangle (r, R);
            g.setColour (white.withAlpha (0.05f * a));
            g.drawRoundedRectangle (inset, R, 1.0f);
            break;
        case Finish::outline:
            g.setColour (black.withAlpha (0.45f * a));
            g.fillRoundedRectangle (r, R);
            g.setColour (white.withAlpha (0.18f * a));
            g.drawRoundedRectangle (inset, R, 1.0f);
            break;
        case Finish::glass:
        case Finish::glassPearl:
            glassBody (g, r, R, false, state, colour, a);
            break;
    }

    // The padding separates the segments from the body's edge, and the inner radius shrinks by the
    // same amount to keep the corners parallel, down to 2. For a pill 203 wide with 4 labels, wi
    // is 198 and each segment 49.5.
    const float p = finish == Finish::outline ? 2.0f : 2.5f;
    const float xi = x + p, yi = y + p, wi = std::max (w - 2.0f * p, 0.0f), hi = std::max (h - 2.0f * p, 0.0f);
    const float Ri = std::max (R - p, 2.0f);
    const float sw = wi / (float) n;
    const float cy = yi + hi / 2.0f;
    // Text is 0.4 of the height, held between 9 and 11.5: a height of 20 gives 9, 25 gives 10 and
    // 40 gives 11.5.
    const float labelSize = 0.4f * h < 9.0f ? 9.0f : std::min (11.5f, 0.4f * h);

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> S (xi + (float) i * sw, yi, sw, hi);
        State segmentState = state;
        // Hover belongs to a single segment here, so the caller's hover flag is replaced for each
        // one.
        segmentState.hover = i == hover;
        const bool isSelected = i == selected;

        if (isSelected)
        {
            switch (finish)
            {
                case Finish::pearl:
                    // The shadow is the same shape one unit lower and must be drawn before the
                    // face, which then leaves just its lower edge showing.
                    g.setColour (black.withAlpha (0.25f * a));
                    g.fillRoundedRectangle (S.translated (0.0f, 1.0f), Ri);
                    g.setGradientFill (juce::ColourGradient (colour.brighter (0.15f).withMultipliedAlpha (a), xi, yi,
                                                             colour.darker (0.1f).withMultipliedAlpha (a), xi, yi + hi, false));
                    g.fillRoundedRectangle (S, Ri);
                    break;
                case Finish::gradient:
                    g.setColour (black.withAlpha (0.55f * a));
                    g.fillRoundedRectangle (S.translated (0.0f, 1.0f), Ri);
                    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFF2F3F5).withMultipliedAlpha (a), xi, yi,
                                                             juce::Colour (0xFFC6C8CD).withMultipliedAlpha (a), xi, yi + hi, false));
                    g.fillRoundedRectangle (S, Ri);
                    break;
                case Finish::pill:
                    g.setColour (colour.withMultipliedAlpha (a));
                    g.fillRoundedRectangle (S, Ri);
                    break;
                case Finish::outline:
                    g.setColour (colour.withMultipliedAlpha (0.18f * a));
                    g.fillRoundedRectangle (S, Ri);
                    g.setColour (colour.withMultipliedAlpha (a));
                    g.drawRoundedRectangle (S.reduced (0.75f), Ri, 1.5f);
                    break;
                case Finish::glass:
                case Finish::glassPearl:
                    g.setColour (black.withAlpha (0.3f * a));
                    g.fillRoundedRectangle (S.translated (0.0f, 1.0f), Ri);
                    g.setGradientFill (juce::ColourGradient (white.withMultipliedAlpha (a), xi, yi,
                                                             juce::Colour (0xFFE3E5EA).withMultipliedAlpha (a), xi, yi + hi, false));
                    g.fillRoundedRectangle (S, Ri);
                    break;
            }
        }
        else if (i == hover)
        {
            g.setColour (white.withAlpha (0.06f));
            g.fillRoundedRectangle (S, Ri);
        }
        else if (i != 0 && i != selected + 1 && finish != Finish::pill)
        {
            // A divider sits on the left edge of its segment, so the first has none, and neither
            // has the one after the selection, where the selected face already marks the border.
            // With segment 1 of 4 selected and no hover, only segment 3 gets one.
            const juce::Colour divider = finish == Finish::pearl ? black.withAlpha (0.12f * a)
                                       : (finish == Finish::glass || finish == Finish::glassPearl) ? white.withAlpha (0.22f * a)
                                                                                                    : white.withAlpha (0.07f * a);
            g.setColour (divider);
            g.fillRect (juce::Rectangle<float> (S.getX() - 0.5f, cy - hi / 4.0f, 1.0f, hi / 2.0f));
        }

        const auto ink = segmentInk (finish, isSelected, segmentState, colour);
        // The icon list may be shorter than the labels; a segment without an entry, or with
        // Icon::none, shows its label instead.
        const bool glyph = i < (int) icons.size() && icons[(size_t) i] != Icon::none;
        if (glyph)
        {
            const float side = 0.62f * hi;
            g.setColour (ink);
            g.fillPath (iconPath (icons[(size_t) i], juce::Rectangle<float> (side, side).withCentre (S.getCentre())));
        }
        else
        {
            text (g, fonts, labels[i], S, ink, labelSize);
        }
    }
}

} // namespace Draw

//==============================================================================
Segmented::Segmented (const KitFonts& f, Finish fin, juce::StringArray l, juce::Colour c)
    : fonts (f), finish (fin), labels (std::move (l)), colour (c)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Without keyboard focus the arrow keys would not reach keyPressed().
    setWantsKeyboardFocus (true);
}

// Gives the segment under x, or -1 when there are no labels or no width to divide.
int Segmented::segmentAt (float x) const
{
    const int n = labels.size();
    if (n <= 0 || getWidth() <= 0)
        return -1;
    const float width = (float) getWidth() / (float) n;
    // The full component width is split, so the margins around the drawn body count towards the
    // end segments. At width 200 with 4 labels, x = 120 gives 2, and x = 200 gives 4, limited to
    // 3.
    return juce::jlimit (0, n - 1, (int) std::floor (x / width));
}

juce::Rectangle<float> Segmented::bodyArea() const
{
    const auto b = getLocalBounds().toFloat();
    // The body is kept slightly inside the component; the limits stop a component without a size
    // from yielding negative ones.
    return { b.getX() + 0.5f, b.getY() + 1.0f, std::max (0.0f, b.getWidth() - 1.0f), std::max (0.0f, b.getHeight() - 2.0f) };
}

// Ignores an index out of range, including the -1 from segmentAt(), and the current one, so
// onChange is called only for a real change.
void Segmented::choose (int index)
{
    if (index < 0 || index >= labels.size() || index == selected)
        return;
    // Stored before the callback runs, so a listener that reads the selection sees the new one.
    selected = index;
    repaint();
    if (onChange)
        onChange (index);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    const int under = segmentAt (e.position.x);
    // Mouse moves arrive often; a repaint is needed only when the pointer crosses into another
    // segment.
    if (under != hover)
    {
        hover = under;
        repaint();
    }
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    // No segment has index -1, so this clears the tint.
    hover = -1;
    repaint();
}

void Segmented::mouseUp (const juce::MouseEvent& e)
{
    // The selection is made on release, and letting go outside cancels it. This test is needed
    // because segmentAt() limits its result: a release to the right of the control would otherwise
    // choose the last segment.
    if (! isEnabled() || ! getLocalBounds().toFloat().contains (e.position))
        return;
    choose (segmentAt (e.position.x));
}

bool Segmented::keyPressed (const juce::KeyPress& key)
{
    // Only the plain arrows step the row: with Shift, Ctrl, Alt or Cmd held the key is someone
    // else's shortcut (the host's, most often) and goes on up.
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();
    int step = 0;
    if (plain && key.getKeyCode() == juce::KeyPress::rightKey)
        step = 1;
    else if (plain && key.getKeyCode() == juce::KeyPress::leftKey)
        step = -1;
    else
        return false;

    if (labels.size() > 0)
        choose (juce::jlimit (0, labels.size() - 1, selected + step));
    return true;
}

void Segmented::paint (juce::Graphics& g)
{
    // Only the disabled flag is set here; hover travels as an index and is turned into a flag per
    // segment while drawing.
    State state;
    state.disabled = ! isEnabled();
    Draw::segmented (g, fonts, finish, bodyArea(), labels, selected, hover, state, colour, icons);
}

} // namespace vantlekit
