/*
 * Checks a look-and-feel's colours, fonts, menu rows, buttons and tooltips against fixed numbers,
 * palette entries and pictures rendered in memory. Each test builds its own instance from the
 * embedded faces, so none relies on another having run. Menu sizes and drawing follow the public
 * menuScale, which has to be set before the call that should use it. Tooltip text becomes a
 * layout, the layout gives the bounds, and painting through drawTooltip is compared with
 * drawTooltipDirectly as the reference. Because an instance keeps tooltip results between calls,
 * several tests repeat calls on one instance in an order that matters.
 */
#include "kit/KitLookAndFeel.h"

#include "KitWidgetsSupport.h"
#include "tests/support/GlyphRecorder.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
const auto& pal() { return vantle::palette(); }

// Returning by value works without a copy or move because the object is built straight in the
// caller's variable. JUCE look-and-feels cannot be copied, so the return must stay a plain
// temporary and not a named local.
vantle::LookAndFeel makeLookAndFeel() { return vantle::LookAndFeel (kittest::embeddedFonts()); }
} // namespace

TEST (KitLookAndFeel, ColourIds)
{
    const auto& p = pal();
    vantle::LookAndFeel lf (kittest::embeddedFonts());
    // A new instance starts at scale 1, which tests that never set menuScale rely on.
    EXPECT_FLOAT_EQ (lf.menuScale, 1.0f);

    // The pair's first type is int so that the unnamed colour id enums of many JUCE classes can
    // share one table.
    const std::pair<int, juce::Colour> table[] = {
        { juce::PopupMenu::backgroundColourId, p.panel },
        { juce::PopupMenu::textColourId, p.text },
        { juce::PopupMenu::headerTextColourId, p.textDim },
        { juce::PopupMenu::highlightedBackgroundColourId, p.text },
        { juce::PopupMenu::highlightedTextColourId, p.textOnLight },
        { juce::AlertWindow::backgroundColourId, p.panel },
        { juce::AlertWindow::textColourId, p.text },
        { juce::AlertWindow::outlineColourId, p.edge },
        { juce::TextButton::buttonColourId, p.face },
        { juce::TextButton::buttonOnColourId, p.text },
        { juce::TextButton::textColourOffId, p.text },
        { juce::TextButton::textColourOnId, p.textOnLight },
        { juce::TextEditor::backgroundColourId, p.face },
        { juce::TextEditor::textColourId, p.text },
        { juce::TextEditor::outlineColourId, p.edge },
        { juce::TextEditor::focusedOutlineColourId, p.accent },
        { juce::TextEditor::highlightColourId, p.accent.withAlpha (0.3f) },
        { juce::CaretComponent::caretColourId, p.accent },
        { juce::ScrollBar::thumbColourId, p.textDim.withAlpha (0.5f) },
        { juce::ResizableWindow::backgroundColourId, p.panel },
        { juce::Label::textColourId, p.text },
        { juce::TooltipWindow::backgroundColourId, p.panel },
        { juce::TooltipWindow::textColourId, p.text },
        { juce::TooltipWindow::outlineColourId, p.edge },
    };
    // A failure prints the id in hexadecimal, the form in which JUCE's headers declare colour ids,
    // so it can be searched for there.
    for (const auto& [id, colour] : table)
        EXPECT_EQ (lf.findColour (id), colour) << std::hex << id;

    // Everything else keeps the base class's colours.
    juce::LookAndFeel_V4 base;
    // The casts give the list one element type; without them the enums of four classes would not
    // deduce to a common one.
    for (int id : { (int) juce::Slider::thumbColourId, (int) juce::ComboBox::backgroundColourId,
                    (int) juce::ToggleButton::tickColourId, (int) juce::ListBox::backgroundColourId })
        EXPECT_EQ (lf.findColour (id), base.findColour (id)) << std::hex << id;
}

TEST (KitLookAndFeel, FontsAndWindowFlags)
{
    auto lf = makeLookAndFeel();
    // Exact equality also rules out any further window flag, not just the absence of the taskbar
    // one.
    EXPECT_EQ (lf.getAlertBoxWindowFlags(), (int) juce::ComponentPeer::windowAppearsOnTaskbar);
    EXPECT_FLOAT_EQ (lf.getAlertWindowTitleFont().getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowMessageFont().getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (lf.getAlertWindowFont().getHeight(), 14.0f);
    EXPECT_EQ (lf.getAlertWindowTitleFont().getTypefacePtr(), kittest::embeddedFonts().bold);
    EXPECT_EQ (lf.getAlertWindowMessageFont().getTypefacePtr(), kittest::embeddedFonts().regular);

    juce::TextButton button ("Cancel");
    // The font height follows the button height up to a point: 20 gives 11, which is 0.55 of it,
    // while 40 gives 15 and not the 22 that the same ratio would yield.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 20).getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 15.0f);
    EXPECT_EQ (lf.getTextButtonFont (button, 40).getTypefacePtr(), kittest::embeddedFonts().bold);

    // A label in the default sans-serif gets the kit face; a named typeface is kept.
    juce::Label plain ({}, "x");
    // The label asks for bold at height 13, so the replacement has to carry over both the weight
    // and the height while changing the face.
    plain.setFont (juce::Font (13.0f, juce::Font::bold));
    const auto kit = lf.getLabelFont (plain);
    EXPECT_EQ (kit.getTypefacePtr(), kittest::embeddedFonts().bold);
    EXPECT_FLOAT_EQ (kit.getHeight(), 13.0f);
    juce::Label named ({}, "x");
    // The name and height are read back from the font itself, so a font that names its typeface
    // must come through with both unchanged.
    named.setFont (juce::Font ("DejaVu Serif", 12.0f, juce::Font::plain));
    EXPECT_EQ (lf.getLabelFont (named).getTypefaceName(), "DejaVu Serif");
    EXPECT_FLOAT_EQ (lf.getLabelFont (named).getHeight(), 12.0f);

    juce::TextButton b;
    juce::Label l;
    EXPECT_EQ (lf.getMouseCursorFor (b), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    juce::Slider slider;
    EXPECT_EQ (lf.getMouseCursorFor (slider), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (lf.getMouseCursorFor (l), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (KitLookAndFeel, MenuMetricsFollowTheMenuScale)
{
    auto lf = makeLookAndFeel();
    const auto& fonts = kittest::embeddedFonts();
    // One menu scale with the sizes expected at it. The integers are rounded multiples of the
    // scale (row 28, border 6, separator 9, header 16), while the font height of 15 times the
    // scale stays fractional.
    struct Case
    {
        float scale;
        int row, border, separator, header;
        float font;
    };
    // Rounding is to the nearest integer with halves to the even neighbour.
    const Case cases[] = { { 0.75f, 21, 4, 7, 12, 11.25f }, { 1.0f, 28, 6, 9, 16, 15.0f }, { 1.5f, 42, 9, 14, 24, 22.5f } };

    for (const auto& c : cases)
    {
        // One instance is reused for the three scales, so metrics computed once and kept from an
        // earlier scale would fail here.
        lf.menuScale = c.scale;
        EXPECT_EQ (lf.getPopupMenuBorderSize(), c.border) << c.scale;
        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), c.font);
        EXPECT_EQ (lf.getPopupMenuFont().getTypefacePtr(), fonts.regular);

        // Starting at -1 makes a call that leaves either output unwritten fail on its first pass.
        int w = -1, h = -1;
        // The caller's standard height must not influence an ordinary row: 0, 17, 28 and 60 all
        // have to give the same height, for example 42 at scale 1.5.
        for (int standard : { 0, 17, 28, 60 })
        {
            lf.getIdealPopupMenuItemSize ("Load preset", false, standard, w, h);
            EXPECT_EQ (h, c.row) << c.scale << " standard " << standard;
            EXPECT_EQ (w, (int) std::nearbyint (70.0f * c.scale
                                                + fonts.get (true, 15.0f * c.scale, 0.0f).getStringWidthFloat ("Load preset")));
        }

        // For a separator only the height scales; the width stays at 50 for the three scales.
        lf.getIdealPopupMenuItemSize ({}, true, 28, w, h);
        EXPECT_EQ (w, 50);
        EXPECT_EQ (h, c.separator);

        // A standard height of -1 marks the request as a section header. The text is measured in
        // capitals, so "Factory" has to be as wide as "FACTORY".
        lf.getIdealPopupMenuItemSize ("Factory", false, -1, w, h);
        EXPECT_EQ (h, c.header);
        const auto textW = fonts.get (true, 11.5f * c.scale, 0.12f).getStringWidthFloat ("FACTORY");
        // JUCE's header item adds half the height and a quarter of the width to what it gets back,
        // so the method returns two thirds and four fifths of the wanted size. At scale 1 that is
        // 16, and 16 + 8 gives the intended 24.
        EXPECT_EQ (w, (int) std::nearbyint (0.8f * (30.0f * c.scale + textW)));
        // With the framework's additions the header row is 24·s high and 30·s wider than its text.
        EXPECT_NEAR (h + h / 2, 24.0f * c.scale, 1.0f);
        // The tolerance covers two roundings. The nearest integer may be off by 0.5, which the
        // added quarter makes 0.625, and the integer division can drop up to 0.75 more, together
        // 1.375.
        EXPECT_NEAR (w + w / 4, 30.0f * c.scale + textW, 1.5f);
    }
}

// Pins where the parts of a row lie, since the pixel test further down takes its sampling points
// from the same menuRow call.
TEST (KitLookAndFeel, MenuRowGeometry)
{
    auto lf = makeLookAndFeel();
    lf.menuScale = 1.5f;
    // At scale 1.5 the row loses 3 × 1.5 = 4.5 units on each side but an unscaled 1 unit at top
    // and bottom. The tick column is 22 × 1.5 = 33 wide and the arrow column 24 × 1.5 = 36. The
    // text column takes what is left: 291 - 33 - 36 = 222.
    const auto m = lf.menuRow ({ 0, 10, 300, 42 }, true);
    EXPECT_EQ (m.row, juce::Rectangle<float> (4.5f, 11.0f, 291.0f, 40.0f));
    EXPECT_EQ (m.tickColumn, juce::Rectangle<float> (4.5f, 11.0f, 33.0f, 40.0f));
    EXPECT_EQ (m.tickCentre, juce::Point<float> (21.0f, 31.0f));
    EXPECT_FLOAT_EQ (m.tickDiameter, 10.5f);
    EXPECT_EQ (m.arrowColumn, juce::Rectangle<float> (259.5f, 11.0f, 36.0f, 40.0f));
    EXPECT_EQ (m.textColumn, juce::Rectangle<float> (37.5f, 11.0f, 222.0f, 40.0f));

    lf.menuScale = 1.0f;
    // Without a submenu the arrow column is empty and the text column runs to the row's right
    // edge. The row is 16 - 2 = 14 high, which limits the tick column to 14 as well.
    const auto flat = lf.menuRow ({ 0, 0, 200, 16 }, false);
    EXPECT_FLOAT_EQ (flat.tickColumn.getWidth(), 14.0f);  // the row's height when below 22
    EXPECT_TRUE (flat.arrowColumn.isEmpty());
    EXPECT_FLOAT_EQ (flat.textColumn.getRight(), flat.row.getRight());
}

TEST (KitLookAndFeel, MenuRowPixels)
{
    const auto& p = pal();
    auto lf = makeLookAndFeel();
    // Row state with the colours expected at two points: rowFill near the right edge, and dot at
    // the centre of the tick. Where the row is not ticked, dot equals the fill because nothing is
    // drawn there.
    struct Case
    {
        bool active, highlighted, ticked;
        juce::Colour rowFill, dot;
    };
    const Case cases[] = {
        { true, false, false, p.panel, p.panel },
        { true, true, false, p.text, p.text },
        { true, false, true, p.panel, p.accent },
        { true, true, true, p.text, p.textOnLight },
        // An inactive row is never filled, even when reported highlighted.
        { false, true, false, p.panel, p.panel },
        { false, true, true, p.panel, p.accent },
    };
    for (float menuScale : { 1.0f, 1.5f })
    {
        lf.menuScale = menuScale;
        const int rowH = (int) std::nearbyint (28.0f * menuScale);
        const juce::Rectangle<int> area (0, 0, 240, rowH);
        const auto m = lf.menuRow (area, false);
        for (const auto& c : cases)
        {
            for (float pixelScale : { 1.0f, 2.0f })
            {
                // The picture starts out in the panel colour, so a row that is left unfilled reads
                // as panel. Passing no shortcut and no submenu keeps the right-hand sampling point
                // free of glyphs and arrows.
                const auto image = kittest::render (240, rowH, pixelScale, p.panel, [&] (juce::Graphics& g)
                { lf.drawPopupMenuItem (g, area, false, c.active, c.highlighted, c.ticked, false, "Item", {}, nullptr, nullptr); });
                EXPECT_TRUE (kittest::near (kittest::pixelAt (image, m.row.getRight() - 3.0f, m.row.getCentreY(), pixelScale), c.rowFill));
                EXPECT_TRUE (kittest::near (kittest::pixelAt (image, m.tickCentre.x, m.tickCentre.y, pixelScale), c.dot))
                    << "active " << c.active << " highlighted " << c.highlighted << " ticked " << c.ticked;
            }
        }
    }
}

namespace
{
using testsupport::GlyphRecorder;
} // namespace

TEST (KitLookAndFeel, ShortcutTextTakesTheRowColourAtAlphaSeventyPercent)
{
    // The shortcut is drawn in the row's text colour with its alpha set to 0.7, also on a
    // disabled row, whose own text is textDim at 0.55.
    const auto& p = pal();
    auto lf = makeLookAndFeel();
    struct Case
    {
        bool active, highlighted;
        juce::Colour text;
    };
    const Case cases[] = { { true, false, p.text }, { true, true, p.textOnLight }, { false, false, p.textDim.withAlpha (0.55f) },
                           { false, true, p.textDim.withAlpha (0.55f) } };
    for (const auto& c : cases)
    {
        // The recorder stands in for the drawing context and notes the colour of each glyph, which
        // avoids reading colours back from antialiased pixels.
        juce::Image image (juce::Image::ARGB, 240, 28, true);
        GlyphRecorder recorder (image);
        juce::Graphics g (recorder);
        lf.drawPopupMenuItem (g, { 0, 0, 240, 28 }, false, c.active, c.highlighted, false, false, "U", "Z", nullptr, nullptr);

        // Item text and shortcut are one character each, so two glyphs are expected, the item's
        // first. The assertion stops the test before the indexing below if there are fewer.
        ASSERT_EQ (recorder.glyphs.size(), 2u);
        EXPECT_EQ (recorder.glyphs[0].colour, c.text) << "active " << c.active << " highlighted " << c.highlighted;
        // The alpha is replaced, not multiplied: on a disabled row the shortcut ends at 0.7, where
        // multiplying would give 0.55 × 0.7 = 0.385. The shortcut there is therefore more opaque
        // than the item text.
        EXPECT_EQ (recorder.glyphs[1].colour, c.text.withAlpha (0.7f)) << "active " << c.active << " highlighted " << c.highlighted;
    }
}

TEST (KitLookAndFeel, PrimaryButtonRule)
{
    struct Case
    {
        const char* text;
        const char* id;
        bool toggled;
        bool primary;
    };
    // A button is primary through its exact text, the id "primary" or its toggle state. "ok" and
    // "Save as" show that the text match is case-sensitive and covers the whole string, and
    // "Later" appears twice to show the toggle state deciding.
    const Case cases[] = { { "OK", "", false, true },        { "Save", "", false, true },
                           { "Update", "primary", false, true }, { "Later", "", true, true },
                           { "Cancel", "", false, false },    { "ok", "", false, false },
                           { "Save as", "", false, false },   { "Later", "secondary", false, false } };

    const auto& p = pal();
    auto lf = makeLookAndFeel();
    for (const auto& c : cases)
    {
        juce::TextButton button (c.text);
        button.setComponentID (c.id);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setBounds (0, 0, 90, 30);
        EXPECT_EQ (vantle::LookAndFeel::isPrimary (button), c.primary) << c.text;

        struct Look
        {
            bool highlighted, down;
            juce::Colour face;
        };
        // Pressed takes precedence over highlighted: the last two rows expect the same colour,
        // darkened from the resting face and not from the hover face.
        const Look looks[] = {
            { false, false, c.primary ? p.text : p.face },
            { true, false, c.primary ? p.text.darker (0.08f) : p.faceHover },
            { false, true, (c.primary ? p.text : p.face).darker (0.15f) },
            { true, true, (c.primary ? p.text : p.face).darker (0.15f) },
        };
        for (const auto& look : looks)
        {
            for (float scale : { 1.0f, 2.0f })
            {
                // The red backdrop exposes pixels that were never painted. Green is passed as the
                // button's background colour and appears in no expected value, so the face has to
                // come from the palette and not from the argument.
                const auto image = kittest::render (90, 30, scale, juce::Colours::red, [&] (juce::Graphics& g)
                { lf.drawButtonBackground (g, button, juce::Colours::green, look.highlighted, look.down); });
                EXPECT_TRUE (kittest::near (kittest::pixelAt (image, 45.0f, 15.0f, scale), look.face)) << c.text;
                if (scale == 2.0f)
                {
                    // The outline runs along the shape inset by one unit; outside it, nothing is drawn.
                    EXPECT_TRUE (kittest::near (kittest::pixelAt (image, 45.0f, 1.0f, scale), c.primary ? p.text : p.faceEdge))
                        << c.text;
                    EXPECT_EQ (kittest::pixelAt (image, 45.0f, 0.2f, scale), juce::Colours::red);
                }
            }
        }

        // The text is black on a primary face, light on the others.
        const auto image = kittest::render (90, 30, 2.0f, juce::Colours::black, [&] (juce::Graphics& g)
        {
            lf.drawButtonBackground (g, button, {}, false, false);
            lf.drawButtonText (g, button, false, false);
        });
        // The scanned block is in pixels at two per unit, so it covers units 20 to 70 across and
        // 10 to 20 down. That lies well inside the 90 by 30 button, which keeps the black backdrop
        // out of the darkest value.
        float darkest = 1.0f, brightest = 0.0f;
        for (int y = 20; y < 40; ++y)
            for (int x = 40; x < 140; ++x)
            {
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
            }
        if (c.primary)
            EXPECT_LT (darkest, 0.1f) << c.text;
        else
            EXPECT_GT (brightest, 0.8f) << c.text;
    }
}

TEST (KitLookAndFeel, TooltipLayout)
{
    auto lf = makeLookAndFeel();
    // Taking the layout by value keeps it independent of later calls on the same instance.
    const auto single = lf.tooltipLayout ("PREVIOUS PRESET");
    EXPECT_EQ (single.getNumLines(), 1);
    // Needed before indexing: JUCE's owned array returns a null pointer for a missing element, and
    // the next lines dereference it.
    ASSERT_GT (single.getLine (0).runs.size(), 0);
    EXPECT_EQ (single.getLine (0).runs[0]->font.getTypefacePtr(), kittest::embeddedFonts().bold);
    EXPECT_FLOAT_EQ (single.getLine (0).runs[0]->font.getHeight(), 14.0f);
    EXPECT_EQ (single.getLine (0).runs[0]->colour, pal().text);

    const auto two = lf.tooltipLayout ("UNDO\nCtrl+Z");
    ASSERT_GE (two.getNumLines(), 2);
    // The last run of the last line belongs to the body however many lines the layout ends up
    // with, so the check does not depend on line numbering.
    const auto& bodyRun = *two.getLine (two.getNumLines() - 1).runs.getLast();
    EXPECT_EQ (bodyRun.font.getTypefacePtr(), kittest::embeddedFonts().regular);
    EXPECT_FLOAT_EQ (bodyRun.font.getHeight(), 13.5f);
    EXPECT_EQ (bodyRun.colour, pal().textDim);

    // Long bodies wrap at 320.
    const auto longTip = lf.tooltipLayout ("THE SPECTRUM\nThe filled trace is the average (SPEED), the thin white line the "
                                           "highest level each frequency has reached (PEAK).");
    EXPECT_LE (longTip.getWidth(), 320.0f);
    // One heading line plus a body broken at least once makes three.
    EXPECT_GE (longTip.getNumLines(), 3);
}

TEST (KitLookAndFeel, TooltipLayoutKeptForOneTextFollowsANewTextAndNewFaces)
{
    // The look-and-feel keeps the last layout: asking again for another text, then for the first
    // one, then with the faces swapped must lay each out as a fresh look-and-feel does.
    auto lf = makeLookAndFeel();
    const juce::String shortTip ("UNDO\nCtrl+Z"), longTip ("THE SPECTRUM\nThe filled trace is the average.");
    auto sameAsFresh = [] (const juce::TextLayout& a, const juce::TextLayout& b)
    {
        return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() && a.getNumLines() == b.getNumLines()
            && a.getLine (0).runs[0]->font.getTypefacePtr() == b.getLine (0).runs[0]->font.getTypefacePtr();
    };
    // The order covers a changed text, a return to the earlier text, and a direct repeat.
    for (const auto& tip : { shortTip, longTip, shortTip, shortTip })
        EXPECT_TRUE (sameAsFresh (lf.tooltipLayout (tip), makeLookAndFeel().tooltipLayout (tip))) << tip;

    // The text is the one asked for last, so the changed faces are the only reason to lay it out
    // again. The heading uses the bold slot, which now holds the regular face.
    std::swap (lf.fonts.regular, lf.fonts.bold);
    const auto swapped = lf.tooltipLayout (shortTip);
    EXPECT_EQ (swapped.getLine (0).runs[0]->font.getTypefacePtr(), kittest::embeddedFonts().regular);
}

TEST (KitLookAndFeel, TooltipBoundsFlipAtTheAreaCentreAndStayInside)
{
    auto lf = makeLookAndFeel();
    const juce::String tip ("ENGAGE\nSwitches the analysis on and off.");
    const auto layout = lf.tooltipLayout (tip);
    // The box is the layout rounded up to whole units plus 24 across and 16 down. Deriving it from
    // the layout keeps the expected rectangles free of font-dependent numbers.
    const int tw = (int) std::ceil (layout.getWidth()) + 24;
    const int th = (int) std::ceil (layout.getHeight()) + 16;
    const juce::Rectangle<int> area (0, 0, 1000, 800);

    struct Case
    {
        juce::Point<int> pos;
        juce::Rectangle<int> expected;
    };
    // Unflipped, the box starts 24 right of and 6 below the pointer; flipped, it ends 12 left of
    // or 6 above it. At x = 700 in an area 1000 wide the right edge is 700 - 12 = 688. The flip
    // needs a position strictly beyond the centre, so x = 500 still gives 524.
    const Case cases[] = {
        { { 100, 100 }, { 124, 106, tw, th } },                      // right of and below the pointer
        { { 700, 100 }, { 700 - tw - 12, 106, tw, th } },            // right half: to the left
        { { 100, 600 }, { 124, 600 - th - 6, tw, th } },             // bottom half: above
        { { 700, 600 }, { 700 - tw - 12, 600 - th - 6, tw, th } },   // both
        { { 500, 400 }, { 524, 406, tw, th } },                      // at the centre: not flipped
        { { 990, 10 }, { 990 - tw - 12, 16, tw, th } },
        { { 980, 400 }, { 980 - tw - 12, 406, tw, th } },
        { { 10, 790 }, { 34, 790 - th - 6, tw, th } },
    };
    for (const auto& c : cases)
    {
        auto expected = c.expected.constrainedWithin (area);
        EXPECT_EQ (lf.getTooltipBounds (tip, c.pos, area), expected) << c.pos.toString();
    }

    // Never outside the area, even when the area is smaller than the tooltip or offset.
    for (auto parent : { juce::Rectangle<int> (0, 0, 1000, 800), juce::Rectangle<int> (200, 150, 120, 40),
                         juce::Rectangle<int> (-300, -200, 400, 300) })
    {
        // The sweep begins and ends about 50 units outside the area, so pointers beyond its edges
        // are covered too.
        for (int x = parent.getX() - 50; x <= parent.getRight() + 50; x += 17)
            for (int y = parent.getY() - 50; y <= parent.getBottom() + 50; y += 13)
            {
                const auto b = lf.getTooltipBounds (tip, { x, y }, parent);
                EXPECT_TRUE (parent.contains (b)) << parent.toString() << " at " << x << ", " << y << ": " << b.toString();
            }
    }
    // An area too small for the tooltip shrinks it to the area's full size instead of letting it
    // overhang.
    const auto squeezed = lf.getTooltipBounds (tip, { 210, 160 }, { 200, 150, 120, 40 });
    EXPECT_EQ (squeezed.getWidth(), 120);
    EXPECT_EQ (squeezed.getHeight(), 40);
}

namespace
{
const juce::String displayTip ("THE SPECTRUM\nThe filled trace is the average (SPEED), the thin white line the highest "
                               "level each frequency has reached (PEAK). Point at a peak to read its frequency, note "
                               "and level; click to start the peak line again.");

/** A tooltip of w × h units drawn by `draw` on a busy picture 40 and 30 units larger, at `scale`
    pixels a unit, with its top left at (16, 12) units or, when given, at `deviceOrigin` pixels. */
juce::Image tooltipOnBackground (juce::Image::PixelFormat format, int w, int h, float scale,
                                 const std::function<void (juce::Graphics&)>& draw,
                                 std::optional<juce::Point<float>> deviceOrigin = {})
{
    auto image = kittest::busyBackground (format, juce::roundToInt ((float) (w + 40) * scale),
                                          juce::roundToInt ((float) (h + 30) * scale));
    juce::Graphics g (image);
    const auto origin = deviceOrigin.value_or (juce::Point<float> (16.0f, 12.0f) * scale);
    // Scaling comes first, so the origin counts in device pixels: at scale 2 the default is (32,
    // 24). The clip set next is in tooltip units because the transform already applies.
    g.addTransform (juce::AffineTransform::scale (scale).translated (origin));
    g.reduceClipRegion (0, 0, w, h);
    draw (g);
    return image;
}
} // namespace

TEST (KitLookAndFeel, TooltipFromItsPictureLooksLikeTheTooltipDrawnDirectly)
{
    // The display's tooltip at its real size, over a busy background, into both kinds of window
    // picture, at 100 %, 150 % and 200 %: only rounding may tell the two apart.
    auto lf = makeLookAndFeel();
    const auto bounds = lf.getTooltipBounds (displayTip, { 0, 0 }, { 0, 0, 1000, 800 });
    // Makes sure the text has wrapped into a tall tooltip before its rendering is compared.
    ASSERT_GT (bounds.getHeight(), 60);
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (float scale : { 1.0f, 1.5f, 2.0f })
        {
            const int w = bounds.getWidth(), h = bounds.getHeight();
            const auto kept = tooltipOnBackground (format, w, h, scale, [&] (juce::Graphics& g) { lf.drawTooltip (g, displayTip, w, h); });
            const auto again = tooltipOnBackground (format, w, h, scale, [&] (juce::Graphics& g)
            {
                // JUCE draws images at the context's current opacity, so a kept picture copied
                // without resetting it would come out at 30 percent and miss the tolerance.
                g.setColour (juce::Colours::white.withAlpha (0.3f));  // whatever colour the context holds
                lf.drawTooltip (g, displayTip, w, h);
            });
            const auto direct = tooltipOnBackground (format, w, h, scale, [&] (juce::Graphics& g) { lf.drawTooltipDirectly (g, displayTip, w, h); });
            // The comparisons with this picture rest on the helper giving the same pattern for the
            // same format and size.
            const auto background = kittest::busyBackground (format, direct.getWidth(), direct.getHeight());
            // Guards the comparisons below, which would also pass if both ways of drawing left the
            // background untouched.
            ASSERT_GT (kittest::maxChannelDifference (direct, background), 100) << "the tooltip draws something";
            EXPECT_LE (kittest::maxChannelDifference (kept, direct), 2) << format << " at " << scale;
            EXPECT_LE (kittest::maxChannelDifference (again, direct), 2) << format << " at " << scale << ", painted again";
            // The panel covers its middle; outside the tooltip the background is untouched.
            EXPECT_EQ (kittest::pixelAt (kept, 16.0f + (float) w - 3.0f, 12.0f + (float) h / 2.0f, scale), vantle::palette().panel);
            EXPECT_EQ (kittest::pixelAt (kept, 16.0f + (float) w + 2.0f, 12.0f + (float) h / 2.0f, scale),
                       kittest::pixelAt (background, 16.0f + (float) w + 2.0f, 12.0f + (float) h / 2.0f, scale));
        }
}

TEST (KitLookAndFeel, TooltipPictureBetweenPixelsLandsOnTheNearestWholePixel)
{
    // At a scale that is not whole, a tooltip at an odd place starts between device pixels
    // (17 × 1.25 = 21.25, 11 × 1.25 = 13.75): its picture is copied to the nearest whole pixel
    // (21, 14), not resampled.
    auto lf = makeLookAndFeel();
    // At 1.25 this size is exactly 250 by 75 pixels, so the fractional origin is the only thing
    // that can put the picture between pixels.
    const int w = 200, h = 60;
    const juce::String tip ("RANGE\nHow many dB the display shows, down from its top line.");
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto kept = tooltipOnBackground (format, w, h, 1.25f, [&] (juce::Graphics& g) { lf.drawTooltip (g, tip, w, h); },
                                               juce::Point<float> (21.25f, 13.75f));
        const auto direct = tooltipOnBackground (format, w, h, 1.25f, [&] (juce::Graphics& g) { lf.drawTooltipDirectly (g, tip, w, h); },
                                                 juce::Point<float> (21.0f, 14.0f));
        EXPECT_LE (kittest::maxChannelDifference (kept, direct), 2) << format;
    }
}

TEST (KitLookAndFeel, TooltipPictureFollowsANewTextSizeScaleAndFaces)
{
    // One look-and-feel paints a series of tooltips, each differing from the one before in one
    // thing only; each must look like the same tooltip drawn directly by a fresh look-and-feel,
    // never like the picture of the one before.
    struct Case
    {
        juce::String tip;
        int w, h;
        float scale;
        bool swappedFaces;
    };
    const juce::String undo ("UNDO\nCtrl+Z");
    // The order is part of the test, since a case is meaningful only against the one before it.
    // The last one is 110 × 1.25 = 137.5 pixels high, so it also covers a picture that does not
    // end on a whole pixel.
    const Case cases[] = {
        { displayTip, 344, 110, 1.0f, false },
        { displayTip, 344, 110, 1.0f, false },   // the same again
        { undo, 344, 110, 1.0f, false },         // a new text
        { undo, 120, 44, 1.0f, false },          // a new size
        { undo, 120, 44, 2.0f, false },          // a new scale
        { undo, 120, 44, 2.0f, true },           // new faces
        { undo, 120, 44, 2.0f, false },          // the faces back
        { displayTip, 120, 44, 2.0f, false },    // a new text at the old size
        { displayTip, 344, 110, 1.25f, false },  // size and scale at once
    };

    auto lf = makeLookAndFeel();
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // Undoes the swap of an earlier case. The instance itself is kept, so whatever it
        // remembers from the previous tooltip is still there to be wrongly reused.
        lf.fonts = kittest::embeddedFonts();
        auto fresh = makeLookAndFeel();
        if (c.swappedFaces)
        {
            std::swap (lf.fonts.regular, lf.fonts.bold);
            std::swap (fresh.fonts.regular, fresh.fonts.bold);
        }
        const auto kept = tooltipOnBackground (juce::Image::RGB, c.w, c.h, c.scale,
                                               [&] (juce::Graphics& g) { lf.drawTooltip (g, c.tip, c.w, c.h); });
        const auto direct = tooltipOnBackground (juce::Image::RGB, c.w, c.h, c.scale,
                                                 [&] (juce::Graphics& g) { fresh.drawTooltipDirectly (g, c.tip, c.w, c.h); });
        EXPECT_LE (kittest::maxChannelDifference (kept, direct), 2) << "case " << i;
    }
}
