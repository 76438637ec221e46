/*
 * Draws the header's three kinds of button and decides which mouse presses the engage key accepts.
 * In each class layout() works out the texts and the occupied shape from the current size and
 * state, and paintButton() paints the background first and then the texts from a fresh layout(),
 * so the two cannot drift apart. Colours come from the shared palette and depend on flags such as
 * lit and engaged, which are read at paint time. EngageKey also filters the mouse events, keeping
 * context presses away from juce::Button.
 */
#include "kit/HeaderKeys.h"

namespace vantle
{
namespace
{
/** The local bounds shrunk by half a pixel on each side, so a one-pixel outline falls on whole pixels. */
juce::Rectangle<float> outlineBox (const juce::Component& c)
{
    const auto w = (float) c.getWidth();
    const auto h = (float) c.getHeight();
    // A 30 x 20 component gives a box from 0.5 to 29.5 across, whose one-pixel outline fills
    // pixels 0 and 29 exactly. The clamp keeps an empty component from yielding a negative size.
    return { 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) };
}

// Used by EngageKey alone. The other two draw their texts themselves: DarkKey to replace the
// colour, PresetField to squeeze long text.
void drawItems (juce::Graphics& g, const Layout& layout)
{
    for (const auto& item : layout.texts)
        item.draw (g);
}
} // namespace

//==============================================================================
DarkKey::DarkKey (const Fonts& f, juce::String name, Icon i, juce::String l)
    : juce::Button (name), fonts (f), icon (i), label (std::move (l))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (name);
    // A click leaves the keyboard focus where it is, so shortcuts keep reaching the component that
    // handles them.
    setWantsKeyboardFocus (false);
}

Layout DarkKey::layout() const
{
    Layout out;
    if (label.isNotEmpty())
    {
        TextItem item;
        item.text = label;
        item.font = fonts.get (true, 12.0f, 0.06f);
        item.area = getLocalBounds().toFloat();
        item.justification = juce::Justification::centred;
        item.colour = lit ? palette().textOnLight : palette().text;
        out.texts.push_back (std::move (item));
    }
    // The shape is reported even for an icon key without texts, and covers the whole component
    // rather than the inset outline.
    out.shapes.push_back ({ getLocalBounds().toFloat() });
    return out;
}

juce::Colour DarkKey::faceColour (bool highlighted, bool down) const
{
    const auto& p = palette();
    // Tested before lit, here and in inkColour(), so a disabled key that is lit gets the dark face
    // with dimmed light ink, not a mix of both schemes.
    if (! isEnabled())
        return p.face.withAlpha (0.6f);

    // A lit key ignores hovering; a press darkens whichever face was chosen, the hover face
    // included.
    auto face = lit ? p.text : (highlighted ? p.faceHover : p.face);
    if (down)
        face = face.darker (0.15f);
    return face;
}

juce::Colour DarkKey::inkColour() const
{
    const auto& p = palette();
    if (! isEnabled())
        return p.text.withAlpha (0.35f);
    return lit ? p.textOnLight : p.text;
}

void DarkKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    const auto r = outlineBox (*this);

    g.setColour (faceColour (highlighted, down));
    g.fillRoundedRectangle (r, 6.0f);

    // A lit key has no outline.
    if (! lit)
    {
        g.setColour (p.faceEdge);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }

    const auto ink = inkColour();
    // Centres an 18 pixel square, at which size one glyph unit is one pixel: in a 30 pixel wide
    // key it spans 6 to 24. The label is centred too, so a key with both would draw its text over
    // the glyph.
    if (icon != Icon::none)
        drawIcon (g, icon, { r.getX() + (r.getWidth() - 18.0f) / 2.0f, r.getY() + (r.getHeight() - 18.0f) / 2.0f, 18.0f, 18.0f }, ink);

    // The texts take the ink colour, not their own: a disabled key dims them.
    for (const auto& item : layout().texts)
    {
        g.setColour (ink);
        g.setFont (item.font);
        // The false means no ellipsis: a label too wide for the key is cut off.
        g.drawText (item.text, item.area, item.justification, false);
    }
}

//==============================================================================
PresetField::PresetField (const Fonts& f)
    : juce::Button ("Preset"), fonts (f)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Preset");
    setWantsKeyboardFocus (false);
}

Layout PresetField::layout() const
{
    const auto& p = palette();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto tagText = tag.toUpperCase();
    const auto tagFont = fonts.get (true, 9.0f, 0.18f);
    // Measured in upper case and in the drawing font, because both the capitals and the letter
    // spacing change the width that the name has to leave free.
    const auto tagW = tagFont.getStringWidthFloat (tagText);
    const auto inner = juce::jmax (0.0f, w - 12.0f);

    Layout out;

    TextItem name;
    name.text = presetName.toUpperCase();
    name.font = fonts.get (true, 13.0f, 0.06f);
    // The name gets what the tag leaves. With w = 300 and tagW = 40 it spans 12 to 230 and the tag
    // 244 to 288, a gap of 14. In a field too narrow for both, the name's width drops to zero
    // first.
    name.area = { 12.0f, 0.0f, juce::jmax (0.0f, inner - (tagW + 30.0f)), h };
    name.justification = juce::Justification::centredLeft;
    name.colour = p.text;
    out.texts.push_back (std::move (name));

    TextItem tagItem;
    const auto tagLeft = w - 12.0f - (tagW + 4.0f);
    tagItem.text = tagText;
    tagItem.font = tagFont;
    tagItem.area = { tagLeft, 0.0f, juce::jmax (0.0f, inner - tagLeft), h };
    tagItem.justification = juce::Justification::centredRight;
    tagItem.colour = p.textDim;
    out.texts.push_back (std::move (tagItem));

    out.shapes.push_back ({ getLocalBounds().toFloat() });
    return out;
}

juce::Colour PresetField::faceColour (bool highlighted, bool down) const
{
    const auto& p = palette();
    // A press wins over hovering and darkens the plain face, unlike DarkKey, which darkens the
    // hover face.
    if (down)
        return p.face.darker (0.15f);
    return highlighted ? p.faceHover : p.face;
}

void PresetField::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = outlineBox (*this);
    g.setColour (faceColour (highlighted, down));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (palette().faceEdge);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    for (const auto& item : layout().texts)
    {
        g.setColour (item.colour);
        g.setFont (item.font);
        // One line only: a long preset name is condensed to no less than 80 % of its width, then
        // shortened with an ellipsis.
        g.drawFittedText (item.text, item.area.toNearestInt(), item.justification, 1, 0.8f);
    }
}

//==============================================================================
EngageKey::EngageKey (const Fonts& f)
    : juce::Button ("Engage"), fonts (f)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Engage");
    setWantsKeyboardFocus (false);
}

juce::Rectangle<float> EngageKey::circleSquare() const
{
    // Right-aligned with a margin of 2 and centred vertically: in a 120 x 44 key it covers x 84 to
    // 118 and y 5 to 39. hitTest() repeats this geometry with its own numbers, so change both
    // together.
    return { (float) getWidth() - 36.0f, (float) getHeight() / 2.0f - 17.0f, 34.0f, 34.0f };
}

Layout EngageKey::layout() const
{
    Layout out;
    TextItem word;
    word.text = "ENGAGE";
    word.font = fonts.get (true, 11.0f, 0.16f);
    // The word ends 14 pixels left of the circle and lies outside the clickable area.
    word.area = { 0.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() - 50.0f), (float) getHeight() };
    word.justification = juce::Justification::centredRight;
    word.colour = palette().text;
    out.texts.push_back (std::move (word));
    out.shapes.push_back ({ circleSquare() });
    return out;
}

void EngageKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    const auto c = circleSquare();
    juce::Colour glyph;

    if (engaged)
    {
        // The engaged circle reacts to a press but not to hovering; the other state does the
        // reverse.
        g.setColour (down ? p.text.darker (0.15f) : p.text);
        g.fillEllipse (c);
        glyph = p.textOnLight;
    }
    else
    {
        g.setColour (highlighted ? p.faceHover : p.face);
        g.fillEllipse (c);
        g.setColour (p.faceEdge.brighter (0.3f));
        // Inset by half a pixel so that the outline stays inside the 34 pixel circle.
        g.drawEllipse ({ c.getX() + 0.5f, c.getY() + 0.5f, 33.0f, 33.0f }, 1.0f);
        glyph = p.textDim;
    }

    drawIcon (g, Icon::power, { c.getX() + 8.0f, c.getY() + 8.0f, 18.0f, 18.0f }, glyph);
    drawItems (g, layout());
}

bool EngageKey::hitTest (int x, int y)
{
    const auto w = (float) getWidth();
    const auto mid = (float) getHeight() / 2.0f;
    const auto fx = (float) x;
    const auto fy = (float) y;
    // The circle's square plus 4 pixels on each side, corners included. The part beyond the right
    // edge has no effect, as points outside the component never get here.
    return fx >= w - 40.0f && fx < w + 2.0f && fy >= mid - 21.0f && fy < mid + 21.0f;
}

bool EngageKey::isContextPress (const juce::ModifierKeys& mods)
{
    // isPopupMenu() covers Ctrl+left only on macOS, so both are tested on their own.
    return mods.isPopupMenu() || mods.isRightButtonDown() || (mods.isLeftButtonDown() && mods.isCtrlDown());
}

void EngageKey::mouseDown (const juce::MouseEvent& e)
{
    // Decided once per press and remembered, because the modifiers may change before the release:
    // Ctrl can be let go before the button.
    contextPress = isContextPress (e.mods);
    if (contextPress)
    {
        // Runs on the press itself, not on the release. juce::Button never sees this press, so the
        // key neither looks pressed nor clicks.
        if (onContext)
            onContext();
        return;
    }
    juce::Button::mouseDown (e);
}

void EngageKey::mouseDrag (const juce::MouseEvent& e)
{
    // A context press that moves must not turn into a press of the key.
    if (contextPress)
        return;
    juce::Button::mouseDrag (e);
}

void EngageKey::mouseUp (const juce::MouseEvent& e)
{
    // Swallows the release that belongs to a swallowed press, so the base class gets no release
    // without its press.
    if (contextPress)
    {
        contextPress = false;
        return;
    }
    juce::Button::mouseUp (e);
}

} // namespace vantle
