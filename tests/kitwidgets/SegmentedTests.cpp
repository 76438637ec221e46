#include "kit/Segmented.h"

#include "KitWidgetsSupport.h"
#include "tests/support/GlyphRecorder.h"

#include <gtest/gtest.h>

#include <vector>

using kittest::embeddedKitFonts;
using vantlekit::Finish;

namespace
{
// Both the colour handed to each control and the base of the expected selection colours, so the
// two cannot drift apart.
const juce::Colour accent (0xFF5FD0F2);

// A control together with the log of its callbacks. The callback captures this, so a Row has to
// stay where it was constructed and must not be copied or moved.
struct Row
{
    // The default width of 210 gives three labels 70 units each, which the x positions in the
    // tests rely on.
    explicit Row (juce::StringArray labels, int width = 210)
        : control (embeddedKitFonts(), Finish::pearl, std::move (labels), accent)
    {
        control.setBounds (0, 0, width, 30);
        control.onChange = [this] (int i) { changes.push_back (i); };
    }

    // Sends the release alone, without a press before it: the choice is expected to depend on
    // where the button comes up.
    void release (float x, float y = 15.0f)
    {
        control.mouseUp (kittest::mouseEvent (control, { x, y }, {}));
    }

    vantlekit::Segmented control;
    std::vector<int> changes;
};
} // namespace

TEST (Segmented, HitTestingPerSegment)
{
    Row row ({ "60 DB", "90 DB", "120 DB" });
    struct Case { float x; int segment; };
    // 210 / 3 = 70, and a boundary belongs to the segment on its right: 69.99 is in 0 and 70 in 1.
    // Positions outside are clamped to the end segments, so 400 gives 2 and -5 gives 0.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 69.0f, 0 }, Case { 69.99f, 0 }, Case { 70.0f, 1 },
                           Case { 139.9f, 1 }, Case { 140.0f, 2 }, Case { 209.0f, 2 }, Case { 400.0f, 2 }, Case { -5.0f, 0 } })
        EXPECT_EQ (row.control.segmentAt (c.x), c.segment) << c.x;
}

TEST (Segmented, ChoosesOnReleaseInsideOnly)
{
    Row row ({ "60 DB", "90 DB", "120 DB" });
    row.control.mouseDown (kittest::mouseEvent (row.control, { 150, 15 }, {}));
    EXPECT_EQ (row.control.selected, 0) << "a press does nothing";

    row.release (150);
    EXPECT_EQ (row.control.selected, 2);
    EXPECT_EQ (row.changes, std::vector<int> ({ 2 }));

    row.release (150);
    EXPECT_EQ (row.changes.size(), 1u) << "the selected segment again: no callback";

    row.release (30, 40);
    row.release (-1, 15);
    row.release (230, 15);
    EXPECT_EQ (row.control.selected, 2) << "released outside";

    row.control.setEnabled (false);
    row.release (30);
    EXPECT_EQ (row.control.selected, 2) << "disabled";
    EXPECT_EQ (row.changes.size(), 1u);

    // The editor writes `selected` to follow its parameter: the control then goes by it, so a
    // release on that segment is no change and the arrows step from it.
    row.control.setEnabled (true);
    row.control.selected = 1;
    row.release (100);
    EXPECT_EQ (row.changes.size(), 1u) << "segment 1 is the selected one now";
    EXPECT_TRUE (row.control.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (row.control.selected, 0);
    EXPECT_EQ (row.changes, std::vector<int> ({ 2, 0 }));
}

TEST (Segmented, ArrowKeysAreConsumedAtBothEnds)
{
    Row row ({ "A", "B", "C" });
    EXPECT_TRUE (row.control.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (row.control.selected, 0);
    EXPECT_TRUE (row.changes.empty());

    EXPECT_TRUE (row.control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (row.control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (row.control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (row.control.selected, 2);
    EXPECT_EQ (row.changes, std::vector<int> ({ 1, 2 }));

    EXPECT_FALSE (row.control.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (row.control.keyPressed (juce::KeyPress ('a')));

    // With a modifier the arrows are someone else's shortcut: not used, nothing chosen.
    row.control.selected = 1;
    using M = juce::ModifierKeys;
    for (const int code : { juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        for (const int mods : { (int) M::shiftModifier, (int) M::ctrlModifier, (int) M::altModifier,
                                (int) M::commandModifier, M::shiftModifier | M::altModifier })
            EXPECT_FALSE (row.control.keyPressed (juce::KeyPress (code, M (mods), 0))) << code << " " << mods;
    EXPECT_EQ (row.control.selected, 1);
    EXPECT_EQ (row.changes, std::vector<int> ({ 1, 2 }));
}

TEST (Segmented, EmptyAndZeroWidthControlsIgnoreInput)
{
    Row empty ({});
    // With no labels -1 means no segment, but selected stays 0, so selected is not proof that a
    // label exists at that index.
    EXPECT_EQ (empty.control.segmentAt (10), -1);
    empty.release (10);
    EXPECT_TRUE (empty.control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (empty.control.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (empty.changes.empty()) << "never an index outside the labels";
    EXPECT_EQ (empty.control.selected, 0);

    // It still draws its body and one selected segment without a label.
    const auto image = kittest::render (210, 30, 1.0f, juce::Colours::black,
                                        [&] (juce::Graphics& g) { empty.control.paint (g); });
    EXPECT_TRUE (kittest::near (image.getPixelAt (105, 15), accent, 24)) << image.getPixelAt (105, 15).toDisplayString (true);

    // Labels alone are not enough: at width 0 no segment has any extent, and hit testing, hover
    // and release must all cope with the -1.
    Row thin ({ "A", "B" }, 0);
    EXPECT_EQ (thin.control.segmentAt (0), -1);
    thin.control.mouseMove (kittest::mouseEvent (thin.control, { 0, 0 }, {}));
    EXPECT_EQ (thin.control.hover, -1);
    thin.release (0, 0);
    EXPECT_TRUE (thin.changes.empty());
    // Painting only has to return here, and no pixel is checked. The image is 1 wide because a
    // picture cannot have a width of 0.
    kittest::render (1, 30, 1.0f, juce::Colours::black, [&] (juce::Graphics& g) { thin.control.paint (g); });
}

TEST (Segmented, PearlColoursInPixels)
{
    Row row ({ "60 DB", "90 DB", "120 DB" });
    row.control.selected = 1;
    const auto bg = juce::Colours::black;
    juce::Image image (juce::Image::ARGB, 210, 30, true);
    // Keeps the position and colour of each glyph while the drawing still reaches the image, so
    // exact label inks can be compared without the blended edges of the letters.
    testsupport::GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.fillAll (bg);
        row.control.paint (g);
    }

    // The selected segment is a cyan gradient; the well around it is light grey.
    EXPECT_TRUE (kittest::near (image.getPixelAt (105, 15), accent, 24)) << image.getPixelAt (105, 15).toDisplayString (true);
    const auto well = image.getPixelAt (20, 4);
    EXPECT_GT (well.getPerceivedBrightness(), 0.85f);
    EXPECT_LT (std::abs ((int) well.getRed() - (int) well.getBlue()), 12);

    // Labels: dark ink on the selected segment, 0xFF3A3D45 on the others.
    int dark = 0, grey = 0;
    for (const auto& glyph : recorder.glyphs)
    {
        // Segment 1 of three lies between x 70 and 140, so a glyph's position tells whether its
        // label is the selected one.
        if (glyph.position.x > 70 && glyph.position.x < 140)
            dark += glyph.colour == juce::Colour (0xFF15171B) ? 1 : 0;
        else
            grey += glyph.colour == juce::Colour (0xFF3A3D45) ? 1 : 0;
    }
    EXPECT_EQ (dark, 4);   // "90 DB" without its space
    // Four glyphs from "60 DB" and five from "120 DB", again without the spaces.
    EXPECT_EQ (grey, 9);

    // No divider left of the hovered segment; one left of the segment after it.
    Row four ({ "A", "B", "C", "D" }, 200);
    four.control.selected = 0;
    four.control.hover = 2;
    const auto im = kittest::render (200, 30, 1.0f, bg, [&] (juce::Graphics& g) { four.control.paint (g); });
    // The body loses half a unit on each side and the inner area another 2.5, which leaves 194
    // units, or 48.5 for each of the four segments.
    const float sw = (200.0f - 1.0f - 5.0f) / 4.0f;
    // A divider may straddle pixel columns, so the darkest of the three columns around the edge is
    // taken.
    auto darkest = [&] (float edge)
    {
        float least = 1.0f;
        for (int x = (int) edge - 1; x <= (int) edge + 1; ++x)
            least = std::min (least, im.getPixelAt (x, 15).getPerceivedBrightness());
        return least;
    };
    const float left = 0.5f + 2.5f;
    // The hovered segment begins at 3 + 97 = 100 and the one after it at 3 + 145.5 = 148.5; only
    // the second edge may be darker than the well.
    EXPECT_GT (darkest (left + 2.0f * sw), darkest (left + 3.0f * sw) + 0.03f) << "a divider only left of the fourth";

    // Disabled: the selected label in 0xFF24262C at 0.45, the others unchanged.
    row.control.setEnabled (false);
    juce::Image off (juce::Image::ARGB, 210, 30, true);
    testsupport::GlyphRecorder offRecorder (off);
    {
        juce::Graphics g (offRecorder);
        // Only glyph colours are read from this picture, so no background is filled first.
        row.control.paint (g);
    }
    for (const auto& glyph : offRecorder.glyphs)
        if (glyph.position.x > 70 && glyph.position.x < 140)
            EXPECT_EQ (glyph.colour, juce::Colour (0xFF24262C).withAlpha (0.45f));
        else
            EXPECT_EQ (glyph.colour, juce::Colour (0xFF3A3D45));
}

TEST (Segmented, PearlWellSelectionAndDividerColours)
{
    // 210 x 30: the body is (0.5, 1, 209, 28); the inner area starts 2.5 in, segments 68 wide.
    Row row ({ "A", "B", "C" });
    // An opaque colour unlike the well, so the disabled layers at 0.45 give a result that can be
    // calculated.
    const auto bg = juce::Colour (0xFF202020);
    auto paint = [&] (float scale)
    { return kittest::render (210, 30, scale, bg, [&] (juce::Graphics& g) { row.control.paint (g); }); };
    const auto wellTop = juce::Colour (0xFFE6E8EC), wellBottom = juce::Colour (0xFFF6F7F9), edge = juce::Colour (0xFFAEB2BB);
    // The gradient runs over the body's height, from y 1 to y 29: y 15 is 14 / 28, halfway between
    // the two colours.
    auto well = [&] (float y) { return wellTop.interpolatedWith (wellBottom, (y - 1.0f) / 28.0f); };
    auto show = [] (juce::Colour c) { return c.toDisplayString (true).toStdString(); };

    const auto image = paint (1.0f);
    // The well, darker at the top, in an unselected segment away from its label.
    for (int y : { 5, 15, 25 })
        EXPECT_TRUE (kittest::near (image.getPixelAt (195, y), well ((float) y + 0.5f), 3))
            << "row " << y << " " << show (image.getPixelAt (195, y)) << " want " << show (well ((float) y + 0.5f));
    EXPECT_TRUE (kittest::near (image.getPixelAt (195, 1), edge, 3)) << "outline " << show (image.getPixelAt (195, 1));
    EXPECT_TRUE (kittest::near (image.getPixelAt (195, 28), edge, 3)) << "outline " << show (image.getPixelAt (195, 28));

    // The selected segment: the colour brightened by 0.15 at its top (y 3.5), darkened by 0.1 at
    // its bottom (y 26.5).
    const auto selTop = accent.brighter (0.15f), selBottom = accent.darker (0.1f);
    for (int y : { 6, 15, 24 })
    {
        // The selection has its own gradient, 23 units high: row 15 has its centre at 15.5, which
        // is 12 / 23 of the way down. Column 12 is inside segment 0 and left of its label.
        const auto want = selTop.interpolatedWith (selBottom, ((float) y + 0.5f - 3.5f) / 23.0f);
        EXPECT_TRUE (kittest::near (image.getPixelAt (12, y), want, 3))
            << "selected row " << y << " " << show (image.getPixelAt (12, y)) << " want " << show (want);
    }

    // Dividers, at scale 2 where the 1-unit divider at x 138.5 covers two whole pixel columns:
    // black at 0.12 over the well left of segment 2; none left of segment 1 (right after the
    // selected one).
    const auto twice = paint (2.0f);
    // At scale 2 pixel row 30 covers y 15 to 15.5, hence the well colour at 15.25.
    const auto divided = well (15.25f).overlaidWith (juce::Colours::black.withAlpha (0.12f));
    EXPECT_TRUE (kittest::near (twice.getPixelAt (277, 30), divided, 3)) << show (twice.getPixelAt (277, 30)) << " want " << show (divided);
    // Row 10 has its centre at y 5.25, above a divider 11.5 high around y 15, so the bare well
    // shows.
    EXPECT_TRUE (kittest::near (twice.getPixelAt (277, 10), well (5.25f), 3)) << "the divider is hi/2 high, centred";
    // Column 142 starts at x 71, the edge between segments 0 and 1, where a divider would have
    // been.
    EXPECT_TRUE (kittest::near (twice.getPixelAt (142, 30), well (15.25f), 3)) << "no divider after the selected segment";

    // Disabled: every layer at 0.45.
    row.control.setEnabled (false);
    const auto off = paint (1.0f);
    // Nothing but the well is painted at this point, so a single blend over the background gives
    // the expected colour.
    const auto wantOff = bg.overlaidWith (well (15.5f).withAlpha (0.45f));
    EXPECT_TRUE (kittest::near (off.getPixelAt (195, 15), wantOff, 3)) << show (off.getPixelAt (195, 15)) << " want " << show (wantOff);
}

TEST (Segmented, ConstructionState)
{
    Row row ({ "60 DB", "90 DB", "120 DB" });
    EXPECT_EQ (row.control.selected, 0);
    EXPECT_EQ (row.control.hover, -1);
    EXPECT_TRUE (row.control.icons.empty());
    EXPECT_EQ (row.control.labels, juce::StringArray ({ "60 DB", "90 DB", "120 DB" }));
    EXPECT_EQ (row.control.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (row.control.getWantsKeyboardFocus());
    // Inset by half a unit at the sides and one unit at the top and bottom.
    EXPECT_EQ (row.control.bodyArea(), juce::Rectangle<float> (0.5f, 1.0f, 209.0f, 28.0f));

    // Hover follows the pointer and is cleared when it leaves.
    row.control.mouseMove (kittest::mouseEvent (row.control, { 100, 15 }, {}));
    EXPECT_EQ (row.control.hover, 1);
    row.control.mouseMove (kittest::mouseEvent (row.control, { 150, 15 }, {}));
    EXPECT_EQ (row.control.hover, 2);
    // Clamping would place x 250 in segment 2, so -1 shows that leaving clears the hover whatever
    // the position.
    row.control.mouseExit (kittest::mouseEvent (row.control, { 250, 15 }, {}));
    EXPECT_EQ (row.control.hover, -1);
}
