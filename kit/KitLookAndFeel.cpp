/*
 * Draws buttons, alert boxes, text editors, popup menus and tooltips for JUCE from one shared
 * palette and font set. Colours set in the constructor serve widgets that look them up by id,
 * while the drawing methods read the palette directly. Menu measuring and menu drawing both
 * multiply by menuScale, so the scale has to be the same in both phases for texts to fit. Tooltips
 * pass through a one-entry cache: sizing lays the text out, and drawing reuses that layout and
 * keeps a rendered picture of it until the text, faces, size or display scale change.
 */
#include "kit/KitLookAndFeel.h"

#include <cmath>

namespace vantle
{
namespace
{
/** Nearest integer, halves to the even neighbour. */
int roundEven (float v) { return (int) std::nearbyint (v); }

// Each value is rounded on its own, so the right edge can differ from the rounded sum: x 0.5 and w
// 10.5 give 0 and 10, a right edge of 10 although the exact one is 11.
juce::Rectangle<int> roundEach (float x, float y, float w, float h)
{
    return { roundEven (x), roundEven (y), roundEven (w), roundEven (h) };
}
} // namespace

// These ids cover the parts that JUCE or other components colour by lookup. The drawing overrides
// below do not consult them, so a change to, say, the menu highlight has to be made both here and
// in drawPopupMenuItem.
LookAndFeel::LookAndFeel (Fonts f)
    : fonts (std::move (f))
{
    const auto& p = palette();
    setColour (juce::PopupMenu::backgroundColourId, p.panel);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::headerTextColourId, p.textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.text);
    setColour (juce::PopupMenu::highlightedTextColourId, p.textOnLight);
    setColour (juce::AlertWindow::backgroundColourId, p.panel);
    setColour (juce::AlertWindow::textColourId, p.text);
    setColour (juce::AlertWindow::outlineColourId, p.edge);
    setColour (juce::TextButton::buttonColourId, p.face);
    setColour (juce::TextButton::buttonOnColourId, p.text);
    setColour (juce::TextButton::textColourOffId, p.text);
    setColour (juce::TextButton::textColourOnId, p.textOnLight);
    setColour (juce::TextEditor::backgroundColourId, p.face);
    setColour (juce::TextEditor::textColourId, p.text);
    setColour (juce::TextEditor::outlineColourId, p.edge);
    setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
    setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha (0.3f));
    setColour (juce::CaretComponent::caretColourId, p.accent);
    setColour (juce::ScrollBar::thumbColourId, p.textDim.withAlpha (0.5f));
    setColour (juce::ResizableWindow::backgroundColourId, p.panel);
    setColour (juce::Label::textColourId, p.text);
    setColour (juce::TooltipWindow::backgroundColourId, p.panel);
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::TooltipWindow::outlineColourId, p.edge);
}

// Background and text drawing both ask this, which keeps the dark-on-light text paired with the
// light face. The label comparison is exact and case-sensitive, so a button with any other wording
// needs the component ID "primary" or a toggled-on state to get the style.
bool LookAndFeel::isPrimary (juce::Button& button)
{
    const auto text = button.getButtonText();
    return button.getToggleState() || button.getComponentID() == "primary" || text == "Save" || text == "OK";
}

//==============================================================================
juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& component)
{
    // These three kinds return before the base class is asked, so a cursor set on such a component
    // itself has no effect.
    if (dynamic_cast<juce::Button*> (&component) != nullptr || dynamic_cast<juce::ComboBox*> (&component) != nullptr
        || dynamic_cast<juce::Slider*> (&component) != nullptr)
        return juce::MouseCursor::PointingHandCursor;
    return juce::LookAndFeel_V4::getMouseCursorFor (component);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto& p = palette();
    const bool primary = isPrimary (button);
    auto face = primary ? p.text : p.face;
    // Pressed is tested before highlighted because a held button is normally under the mouse too,
    // and the press has to win. A primary button darkens on hover instead of taking faceHover,
    // which belongs to the ordinary face.
    if (down)
        face = face.darker (0.15f);
    else if (highlighted)
        face = primary ? face.darker (0.08f) : p.faceHover;

    // The one-pixel inset leaves room for the outline, which is centred on the shape's edge: at
    // width 100 the shape spans 1 to 99 and the stroke 0.5 to 99.5. The clamps keep tiny buttons
    // from producing negative sizes.
    const juce::Rectangle<float> shape (1.0f, 1.0f, (float) juce::jmax (0, button.getWidth() - 2),
                                        (float) juce::jmax (0, button.getHeight() - 2));
    g.setColour (face);
    g.fillRoundedRectangle (shape, 6.0f);
    g.setColour (primary ? p.text : p.faceEdge);
    g.drawRoundedRectangle (shape, 6.0f, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text grows with the button up to a limit: height 20 gives 11.0, while height 28 would
    // give 15.4 and is held at 15.
    return fonts.get (true, juce::jmin ((float) buttonHeight * 0.55f, 15.0f), 0.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& p = palette();
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (isPrimary (button) ? p.textOnLight : p.text);
    const juce::Rectangle<int> area (6, 2, juce::jmax (0, button.getWidth() - 12), juce::jmax (0, button.getHeight() - 4));
    // One line only. A minimum scale of 0 selects JUCE's default squeeze limit; it does not allow
    // unlimited squeezing.
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& textLayout)
{
    const auto& p = palette();
    // One pixel less than the window, so that the outline starting at 0.5 stays inside: at width
    // 400 it runs from 0.5 to 399.5 and its stroke ends exactly at 400.
    const auto w = (float) juce::jmax (0, alert.getWidth() - 1);
    const auto h = (float) juce::jmax (0, alert.getHeight() - 1);

    g.setColour (p.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (p.edge);
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 10.0f, 1.0f);

    g.setColour (p.accent);
    // The accent bar hangs from the text area, not from the box: it covers 6 to 4 pixels above the
    // text and moves with it.
    g.fillRect (20.0f, (float) textArea.getY() - 6.0f, 28.0f, 2.0f);

    g.setColour (p.text);
    textLayout.draw (g, textArea.toFloat());
}

int LookAndFeel::getAlertBoxWindowFlags()
{
    // This is the complete set of flags, so no system drop shadow or native title bar is requested
    // for the box.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

juce::Font LookAndFeel::getAlertWindowTitleFont() { return fonts.get (true, 17.0f, 0.0f); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return fonts.get (false, 15.0f, 0.0f); }
juce::Font LookAndFeel::getAlertWindowFont() { return fonts.get (false, 14.0f, 0.0f); }

//==============================================================================
void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (palette().face);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto& p = palette();
    // Passing true also counts focus held by a child of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? p.accent : p.edge);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 5.0f, 1.2f);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = palette();
    g.fillAll (p.panel);
    g.setColour (p.edge);
    g.drawRect (0, 0, width, height, 1);
}

int LookAndFeel::getPopupMenuBorderSize()
{
    // Halves go to the even neighbour: a scale of 1.25 gives 7.5 and a border of 8, while 0.75
    // gives 4.5 and a border of 4.
    return roundEven (6.0f * menuScale);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return fonts.get (false, 15.0f * menuScale, 0.0f);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardItemHeight,
                                             int& idealWidth, int& idealHeight)
{
    const auto s = menuScale;
    // Separators are sorted out first, whatever the standard height is. Below, only the sign of
    // standardItemHeight matters: a positive height from the caller does not change the row
    // height.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = roundEven (9.0f * s);
    }
    else if (standardItemHeight < 0)
    {
        // A section header: the menu adds half the height and a quarter of the width to this answer.
        const auto font = fonts.get (true, 11.5f * s, 0.12f);
        // The factors undo the menu's additions. At scale 1 the height answer is 16, to which the
        // menu adds 8 for 24; a text 70 wide answers 0.8 * 100 = 80, and the added 20 restores
        // 100.
        idealHeight = roundEven (24.0f * s * 2.0f / 3.0f);
        idealWidth = roundEven (0.8f * (30.0f * s + font.getStringWidthFloat (text.toUpperCase())));
    }
    else
    {
        idealHeight = roundEven (28.0f * s);
        // Measured in bold even for unticked items, because a ticked one is drawn bold and must
        // still fit. At scale 1 the row insets, tick column, arrow column and text margins use 6 +
        // 22 + 24 + 4 = 56 of the 70, leaving 14 spare.
        idealWidth = roundEven (70.0f * s + fonts.get (true, 15.0f * s, 0.0f).getStringWidthFloat (text));
    }
}

// Splits an item's area into tick, text and arrow columns. At scale 1 an area of 200 by 28 at the
// origin gives a row from x 3 to 197, ticks from 3 to 25 and text from 25 to 197; a submenu takes
// 173 to 197 for its arrow and the text then ends at 173.
LookAndFeel::MenuRow LookAndFeel::menuRow (juce::Rectangle<int> area, bool hasSubMenu) const
{
    const auto s = menuScale;
    const auto a = area.toFloat();

    MenuRow m;
    // The side inset scales with the menu, but the vertical one stays at one pixel, which leaves a
    // two-pixel gap between the highlights of neighbouring rows.
    m.row = { a.getX() + 3.0f * s, a.getY() + 1.0f, juce::jmax (0.0f, a.getWidth() - 6.0f * s),
              juce::jmax (0.0f, a.getHeight() - 2.0f) };
    const auto tickW = juce::jmin (m.row.getHeight(), 22.0f * s);
    m.tickColumn = m.row.withWidth (tickW);
    m.tickCentre = { m.row.getX() + tickW / 2.0f, m.row.getCentreY() };
    m.tickDiameter = 7.0f * s;

    m.textColumn = { m.row.getX() + tickW, m.row.getY(), m.row.getWidth() - tickW, m.row.getHeight() };
    if (hasSubMenu)
    {
        const auto arrowW = juce::jmin (m.textColumn.getWidth(), 24.0f * s);
        // The arrow column is placed from the text column's right edge, so this has to happen
        // before that column is narrowed.
        m.arrowColumn = { m.textColumn.getRight() - arrowW, m.row.getY(), arrowW, m.row.getHeight() };
        m.textColumn.setWidth (m.textColumn.getWidth() - arrowW);
    }
    return m;
}

// The unnamed drawable and colour parameters are ignored: item icons and per-item text colours do
// not appear.
void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour*)
{
    const auto& p = palette();
    const auto s = menuScale;
    const auto a = area.toFloat();

    if (isSeparator)
    {
        g.setColour (p.rule);
        // The rule stays one pixel thick at every scale and is centred in the row: a height of 9
        // puts it 4 pixels down.
        g.fillRect (a.getX() + 10.0f * s, a.getY() + (juce::jmax (0.0f, a.getHeight()) - 1.0f) / 2.0f,
                    juce::jmax (0.0f, a.getWidth() - 20.0f * s), 1.0f);
        return;
    }

    const auto m = menuRow (area, hasSubMenu);
    // A disabled item gets no highlight fill, so its text and tick must also keep the colours
    // meant for the plain panel.
    const bool lightRow = isActive && isHighlighted;
    if (lightRow)
    {
        g.setColour (p.text);
        g.fillRoundedRectangle (m.row, 4.0f * s);
    }

    const auto colour = isActive ? (isHighlighted ? p.textOnLight : p.text) : p.textDim.withAlpha (0.55f);

    if (isTicked)
    {
        g.setColour (lightRow ? p.textOnLight : p.accent);
        const auto d = m.tickDiameter;
        g.fillEllipse (m.tickCentre.x - d / 2.0f, m.tickCentre.y - d / 2.0f, d, d);
    }

    if (hasSubMenu)
    {
        // Taking 6 units off the width before halving moves the chevron 3 units left of the
        // column's centre, away from the row's edge.
        const juce::Point<float> c (m.arrowColumn.getX() + juce::jmax (0.0f, m.arrowColumn.getWidth() - 6.0f * s) / 2.0f,
                                    m.row.getCentreY());
        juce::Path chevron;
        chevron.startNewSubPath (c.x - 2.5f * s, c.y - 4.5f * s);
        chevron.lineTo (c.x + 2.5f * s, c.y);
        chevron.lineTo (c.x - 2.5f * s, c.y + 4.5f * s);
        g.setColour (colour);
        g.strokePath (chevron, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto& col = m.textColumn;
    g.setColour (colour);
    g.setFont (fonts.get (isTicked, 15.0f * s, 0.0f));
    // The text may be squeezed to 90 percent of its width at the least before it is shortened.
    g.drawFittedText (text, roundEach (col.getX() + 2.0f * s, col.getY(), juce::jmax (0.0f, col.getWidth() - 4.0f * s), col.getHeight()),
                      juce::Justification::centredLeft, 1, 0.9f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (fonts.get (false, 13.0f * s, 0.0f));
        g.setColour (colour.withAlpha (0.7f));
        const juce::Rectangle<float> keys (col.getX() + 6.0f * s, col.getY(), juce::jmax (0.0f, col.getWidth() - 12.0f * s),
                                           col.getHeight());
        g.drawText (shortcutKeyText, keys, juce::Justification::centredRight, true);
    }
}

// Uses the same font and upper-casing as the header branch of getIdealPopupMenuItemSize; changing
// one without the other makes the measured width wrong. The offsets of 6 above and 2 below set the
// text 2 units under the row's centre, nearer the items it introduces.
void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    const auto s = menuScale;
    const auto a = area.toFloat();
    g.setColour (palette().textDim);
    g.setFont (fonts.get (true, 11.5f * s, 0.12f));
    g.drawFittedText (sectionName.toUpperCase(),
                      roundEach (a.getX() + 21.0f * s, a.getY() + 6.0f * s, juce::jmax (0.0f, a.getWidth() - 21.0f * s),
                                 juce::jmax (0.0f, a.getHeight() - 8.0f * s)),
                      juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto& p = palette();
    g.fillAll (p.panel);
    const auto cx = (float) width / 2.0f;
    const auto cy = (float) height / 2.0f;
    // The sign turns the triangle over: with -2.5 the flat side lies below the centre and the tip
    // above it, so it points up.
    const auto d = isScrollUpArrow ? -2.5f : 2.5f;
    juce::Path triangle;
    triangle.addTriangle (cx - 5.0f, cy - d, cx + 5.0f, cy - d, cx, cy + d);
    g.setColour (p.textDim);
    g.fillPath (triangle);
}

//==============================================================================
juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    const auto font = label.getFont();
    // Only labels left on the default sans-serif name are given the kit's faces; a label with a
    // typeface of its own keeps it. Just boldness and height carry over, so italics or underlining
    // on a default font are lost.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return fonts.get (font.isBold(), font.getHeight(), 0.0f);
    return font;
}

//==============================================================================
juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& tip) const
{
    // Hands out a copy, since the cached layout is overwritten when another tip is laid out.
    return laidOutTooltip (tip);
}

// Returns a reference into the single cache entry, so it holds the requested text only until a
// call with a different tip or changed faces.
const juce::TextLayout& LookAndFeel::laidOutTooltip (const juce::String& tip) const
{
    auto& cache = tooltipCache;
    // The valid flag tells an entry that was never filled from one holding an empty tip.
    if (cache.valid && cache.tip == tip && cache.regular == fonts.regular && cache.bold == fonts.bold)
        return cache.layout;

    const auto& p = palette();
    const auto split = tip.indexOf ("\n");
    const auto title = split < 0 ? tip : tip.substring (0, split);
    // The body keeps its leading newline, which is what starts it on a new line: "Gain\nDrag"
    // becomes "Gain" and "\nDrag". A tip without a newline is all title, in bold.
    const auto body = split < 0 ? juce::String() : tip.substring (split);

    juce::AttributedString text;
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (title, fonts.get (true, 14.0f, 0.0f), p.text);
    if (body.isNotEmpty())
        text.append (body, fonts.get (false, 13.5f, 0.0f), p.textDim);

    cache.layout.createLayout (text, 320.0f);
    // The picture shows the previous text, and drawTooltip's own check compares only size and
    // scale, so two tips of equal size would otherwise share one picture.
    cache.picture.reset();
    cache.tip = tip;
    cache.regular = fonts.regular;
    cache.bold = fonts.bold;
    cache.valid = true;
    return cache.layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tip, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto& layout = laidOutTooltip (tip);
    // The 24 and 16 are the margins of 12 and 8 on both sides that drawTooltipDirectly uses; the
    // two must change together. Rounding up keeps the text area from being narrower than the
    // layout.
    const auto tw = (int) std::ceil (layout.getWidth()) + 24;
    const auto th = (int) std::ceil (layout.getHeight()) + 16;

    // The tip goes towards the roomier side of the parent. In a parent from 0 to 1000, a tip 124
    // wide spans 664 to 788 for a pointer at 800, and starts at 224 for a pointer at 200. The
    // final constraint pushes it back inside near the edges.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (tw + 12) : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (th + 6) : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, tw, th).constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& tip, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const auto scale = KeptPicture::scaleOf (g);
    laidOutTooltip (tip);  // a new text or new faces drop the picture
    auto& picture = tooltipCache.picture;
    // Painting the picture calls laidOutTooltip again with the same tip. That call finds the entry
    // filled just above, so it does not reset the picture while it is being made.
    if (! picture.holds (width, height, scale))
        picture.make (width, height, scale, [&] (juce::Graphics& pg) { drawTooltipDirectly (pg, tip, width, height); });
    picture.drawAtOrigin (g);
}

void LookAndFeel::drawTooltipDirectly (juce::Graphics& g, const juce::String& tip, int width, int height) const
{
    const auto& p = palette();
    g.setColour (p.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
    g.setColour (p.edge);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 6.0f, 1.0f);
    laidOutTooltip (tip).draw (g, juce::Rectangle<float> (12.0f, 8.0f, (float) juce::jmax (0, width - 24),
                                                         (float) juce::jmax (0, height - 16)));
}

} // namespace vantle
