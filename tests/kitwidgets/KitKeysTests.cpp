#include "kit/KitKeys.h"

#include "KitWidgetsSupport.h"
#include "tests/support/GlyphRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

using kittest::embeddedKitFonts;
using vantlekit::Finish;
using vantlekit::Icon;

namespace
{
const juce::Colour accent (0xFF5FD0F2);     // perceived brightness about 0.75
const juce::Colour darkBlue (0xFF203080);   // well below 0.62

// Fields other than these two keep their defaults, so a table row varies only what it names.
vantlekit::State stateOf (bool hover, bool disabled)
{
    vantlekit::State s;
    s.hover = hover;
    s.disabled = disabled;
    return s;
}

std::string show (juce::Colour c) { return c.toDisplayString (true).toStdString(); }
} // namespace

//==============================================================================
TEST (KitKeyInk, TableOverFinishLitHoverDisabledAndBrightness)
{
    // Expected inks are written out here rather than read from the kit, so a changed colour in the
    // kit makes the table fail.
    const auto ink = juce::Colour (0xFFF4F4F5), inkFaint = juce::Colour (0xFF6C6E76), inkDark = juce::Colour (0xFF0B0B0D);
    const auto darkInk = juce::Colour (0xFF15171B), pearlInk = juce::Colour (0xFF24262C);
    struct Case { Finish finish; bool lit, hover, disabled; juce::Colour colour; juce::Colour want; };
    // The rows show which condition wins. Disabled comes first: a disabled pearl key has the same
    // ink whether or not it is lit and hovered. Among lit keys, pearl and pill pick dark or white
    // ink by the brightness of the key's colour: accent at about 0.75 is above 0.62 and gets dark
    // ink, darkBlue gets white. Hover strengthens the ink of an unlit glass key from 0.92 to full,
    // while an unlit pearl key shows no change.
    const Case cases[] = {
        { Finish::pearl, false, false, true, accent, pearlInk.withAlpha (0.45f) },
        { Finish::pearl, true, true, true, accent, pearlInk.withAlpha (0.45f) },
        { Finish::glass, true, false, true, accent, inkFaint },
        { Finish::gradient, false, true, true, accent, inkFaint },
        { Finish::glassPearl, true, false, false, accent, vantlekit::Draw::accentOnWhite (accent) },
        { Finish::glassPearl, false, true, false, accent, ink },
        { Finish::glassPearl, false, false, false, accent, ink.withAlpha (0.92f) },
        { Finish::glass, false, false, false, accent, ink.withAlpha (0.92f) },
        { Finish::pearl, true, false, false, accent, darkInk },
        { Finish::pearl, true, true, false, darkBlue, juce::Colours::white },
        { Finish::pearl, false, true, false, accent, pearlInk },
        { Finish::pearl, false, false, false, darkBlue, pearlInk },
        { Finish::glass, true, false, false, accent, juce::Colours::white },
        { Finish::gradient, true, false, false, accent, inkDark },
        { Finish::pill, true, false, false, accent, inkDark },
        { Finish::pill, true, false, false, darkBlue, juce::Colours::white },
        { Finish::outline, true, false, false, darkBlue, darkBlue.interpolatedWith (juce::Colours::white, 0.25f) },
        { Finish::gradient, false, true, false, accent, ink },
        { Finish::outline, false, false, false, accent, ink.withAlpha (0.86f) },
        { Finish::pill, false, false, false, accent, ink.withAlpha (0.86f) },
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the others; the message names the
    // inputs because the rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ (vantlekit::Draw::keyInk (c.finish, c.lit, stateOf (c.hover, c.disabled), c.colour), c.want)
            << "finish " << (int) c.finish << " lit " << c.lit << " hover " << c.hover << " disabled " << c.disabled
            << " colour " << show (c.colour);
}

TEST (KitKeyInk, LampColoursByFinishAndState)
{
    struct Case { Finish finish; bool lit, disabled; juce::Colour colour; juce::Colour want; };
    // A disabled lamp counts as off even when lit: the pearl row with both flags set wants the
    // same colour as the unlit one. A lit lamp on pearl turns dark or white by the brightness of
    // the key's colour, since the lit pearl body already has that colour and a lamp of the same
    // colour would hardly show.
    const Case cases[] = {
        { Finish::pearl, true, false, accent, juce::Colour (0xFF15171B) },
        { Finish::pearl, true, false, darkBlue, juce::Colours::white },
        { Finish::pill, true, false, accent, juce::Colour (0xFF15171B) },
        { Finish::gradient, true, false, accent, accent.darker (0.1f) },
        { Finish::glass, true, false, accent, accent },
        { Finish::outline, true, false, accent, accent },
        { Finish::glassPearl, true, false, accent, accent },
        { Finish::pearl, false, false, accent, juce::Colours::black.withAlpha (0.22f) },
        { Finish::pearl, true, true, accent, juce::Colours::black.withAlpha (0.22f) },
        { Finish::glass, false, false, accent, juce::Colours::white.withAlpha (0.35f) },
        { Finish::glassPearl, true, true, accent, juce::Colours::white.withAlpha (0.35f) },
        { Finish::gradient, false, false, accent, juce::Colours::white.withAlpha (0.18f) },
        { Finish::pill, false, false, accent, juce::Colours::white.withAlpha (0.18f) },
        { Finish::outline, true, true, accent, juce::Colours::white.withAlpha (0.18f) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vantlekit::Draw::lampColour (c.finish, c.lit, stateOf (false, c.disabled), c.colour), c.want)
            << "finish " << (int) c.finish << " lit " << c.lit << " disabled " << c.disabled;
}

TEST (KitKeyInk, AccentOnWhiteDarkensJustEnough)
{
    const auto out = vantlekit::Draw::accentOnWhite (accent);
    EXPECT_LE (out.getPerceivedBrightness(), 0.55f);
    // Guards against overshooting: if the result could be brightened by 0.25 and still be at or
    // below 0.55, it was darkened further than needed.
    EXPECT_GT (out.brighter (0.25f).getPerceivedBrightness(), 0.55f) << "one step too many";
    EXPECT_EQ (vantlekit::Draw::accentOnWhite (darkBlue), darkBlue) << "a dark colour stays";

    // White is the far end of the range and needs the most darkening; the alpha check makes sure
    // that it is the colour that gets darker and not its opacity that drops.
    const auto white = vantlekit::Draw::accentOnWhite (juce::Colours::white);
    EXPECT_LE (white.getPerceivedBrightness(), 0.55f);
    EXPECT_EQ (white.getAlpha(), 255);
}

//==============================================================================
TEST (KitKeyDrawing, RadiusAndLabelSizeByHeight)
{
    // The pearl radius is 0.3 of the height up to a cap of 7: 20 gives 6, while 40 would give 12
    // and stops at 7. A pill takes half its height, so its ends are full half circles.
    EXPECT_FLOAT_EQ (vantlekit::Draw::keyRadius (Finish::pearl, 20.0f), 6.0f);
    EXPECT_FLOAT_EQ (vantlekit::Draw::keyRadius (Finish::pearl, 40.0f), 7.0f);
    EXPECT_FLOAT_EQ (vantlekit::Draw::keyRadius (Finish::pill, 20.0f), 10.0f);
    EXPECT_FLOAT_EQ (vantlekit::Draw::keyRadius (Finish::gradient, 40.0f), 5.0f);
    EXPECT_FLOAT_EQ (vantlekit::Draw::keyRadius (Finish::outline, 10.0f), 2.8f);
    // Label size is 0.42 of the height, held between 9 and 12: a height of 20 would give 8.4 and
    // is raised to 9, 26 gives 10.92 unchanged, and 40 would give 16.8 and is cut to 12.
    EXPECT_FLOAT_EQ (vantlekit::Draw::labelSize (20.0f), 9.0f);
    EXPECT_FLOAT_EQ (vantlekit::Draw::labelSize (26.0f), 0.42f * 26.0f);
    EXPECT_FLOAT_EQ (vantlekit::Draw::labelSize (40.0f), 12.0f);
}

TEST (KitKeyDrawing, BodySnapsToThePixelGrid)
{
    const juce::Rectangle<float> r (10.3f, 5.3f, 40.4f, 20.2f);
    struct Case { float scale; juce::Rectangle<float> want; };
    // Position and size are rounded separately, in pixels, and divided by the scale again. At
    // scale 2, x goes 10.3 to 20.6 to 21 and back to 10.5, and the width goes 40.4 to 80.8 to 81
    // and back to 40.5. Rounding the right edge instead (101.4 to 101) would give a width of 40.
    // At 0.25, x goes 2.575 to 3 and back to 12.
    const Case cases[] = {
        { 1.0f, { 10.0f, 5.0f, 40.0f, 20.0f } },
        { 2.0f, { 10.5f, 5.5f, 40.5f, 20.0f } },
        { 0.1f, { 12.0f, 4.0f, 40.0f, 20.0f } },   // below 0.25 counts as 0.25
        { 0.25f, { 12.0f, 4.0f, 40.0f, 20.0f } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vantlekit::Draw::snapped (r, c.scale), c.want) << "scale " << c.scale;
    // 0.5 has to become 1 and 2.5 has to become 3; rounding halves to the even number would give 0
    // and 2.
    EXPECT_EQ (vantlekit::Draw::snapped ({ 0.5f, 1.5f, 2.5f, 3.25f }, 1.0f), juce::Rectangle<float> (1, 2, 3, 3))
        << "halves round away from zero";

    // In pixels at scale 2: the body's left edge sits on the half unit 10.5, i.e. pixel column 21.
    const auto bg = juce::Colour (0xFF102030);
    const auto image = kittest::render (60, 30, 2.0f, bg, [&] (juce::Graphics& g) {
        vantlekit::Draw::keyBody (g, Finish::pearl, r, false, {}, accent);
    });
    // Row 32 is 16 units down, well within a body that spans 5.5 to 25.5. Column 22 is one pixel
    // inside the left edge and column 19 is two pixels outside it.
    const int mid = (int) (2.0f * 16.0f);
    EXPECT_GT (image.getPixelAt (22, mid).getPerceivedBrightness(), 0.6f) << "inside the light body";
    EXPECT_LT (image.getPixelAt (19, mid).getPerceivedBrightness(), 0.3f) << "left of the body";
}

TEST (KitKeyDrawing, PressedBodySinksHalfAUnitLabelStays)
{
    vantlekit::Key key (embeddedKitFonts(), Finish::pearl, "Peak", accent, Icon::none, true);
    key.setBounds (0, 0, 92, 28);
    const auto bg = juce::Colour (0xFF102030);

    auto draw = [&] (bool down, std::vector<testsupport::GlyphRecorder::Glyph>* glyphs)
    {
        juce::Image image (juce::Image::ARGB, 184, 56, true);
        testsupport::GlyphRecorder recorder (image);
        juce::Graphics g (recorder);
        g.fillAll (bg);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        key.paintButton (g, false, down);
        *glyphs = recorder.glyphs;
        return image;
    };
    std::vector<testsupport::GlyphRecorder::Glyph> up, down;
    const auto upImage = draw (false, &up);
    const auto downImage = draw (true, &down);

    ASSERT_EQ (up.size(), 4u) << "PEAK";
    ASSERT_EQ (down.size(), up.size());
    for (size_t i = 0; i < up.size(); ++i)
        EXPECT_EQ (up[i].position, down[i].position) << "the label does not move";

    // The body's bottom edge (key area bottom at 27, pixel row 54 at scale 2) moves one pixel down.
    const int column = 120;  // clear of the label
    auto bodyBottom = [&] (const juce::Image& im)
    {
        int last = -1;
        for (int y = 0; y < im.getHeight(); ++y)
            if (im.getPixelAt (column, y).getPerceivedBrightness() > 0.6f)
                last = y;
        return last;
    };
    EXPECT_EQ (bodyBottom (downImage), bodyBottom (upImage) + 1);

    // The lamp stays where it is. It is the dark dot left of the label: the centre of what is
    // darker than the body beside it (column 44, between the dot and the label) on each row
    // of the body's middle.
    struct Dot { float weight = 0, x = 0, y = 0; };
    auto lampOf = [] (const juce::Image& im)
    {
        Dot dot;
        for (int y = 14; y < 42; ++y)  // clear of the body's top and bottom edges
        {
            const float beside = im.getPixelAt (44, y).getPerceivedBrightness();
            for (int x = 14; x < 44; ++x)
            {
                const float dark = beside - im.getPixelAt (x, y).getPerceivedBrightness();
                if (dark > 0.04f)
                {
                    dot.weight += dark;
                    dot.x += dark * (float) x;
                    dot.y += dark * (float) y;
                }
            }
        }
        if (dot.weight > 0)
        {
            dot.x /= dot.weight;
            dot.y /= dot.weight;
        }
        return dot;
    };
    const auto lampUp = lampOf (upImage), lampDown = lampOf (downImage);
    ASSERT_GT (lampUp.weight, 5.0f) << "no lamp drawn";
    ASSERT_GT (lampDown.weight, 5.0f) << "no lamp drawn when pressed";
    EXPECT_NEAR (lampDown.x, lampUp.x, 0.25f);
    EXPECT_NEAR (lampDown.y, lampUp.y, 0.25f) << "the lamp moved with the body";
}

TEST (KitKeyDrawing, DisabledPearlKeyDrawsAtReducedAlphaWithOffLamp)
{
    vantlekit::Key key (embeddedKitFonts(), Finish::pearl, "Ref", accent, Icon::none, true);
    key.setBounds (0, 0, 84, 28);
    // The key stays toggled on when it is disabled below, so the lamp going off can only come from
    // the disabling.
    key.setToggleState (true, juce::dontSendNotification);
    // Black adds nothing to the sums below, so only the body and the halo remain in them.
    const auto bg = juce::Colour (0xFF000000);

    const auto lit = kittest::render (84, 28, 1.0f, bg, [&] (juce::Graphics& g) { key.paintButton (g, false, false); });
    key.setEnabled (false);
    const auto off = kittest::render (84, 28, 1.0f, bg, [&] (juce::Graphics& g) { key.paintButton (g, false, false); });

    // Body: the lit body fill (accent gradient) at alpha 0.45 over black.
    // Under the body lies the halo (accent at 0.3, itself scaled by 0.45) over black.
    const auto bodyLit = lit.getPixelAt (70, 14), bodyOff = off.getPixelAt (70, 14);
    // The enabled body is opaque and hides the halo, so its pixel gives the body colour alone. At
    // 0.45 the body lets 0.55 of what is beneath it through, and that is the halo at 0.3 × 0.45 =
    // 0.135. For blue, a body of 242 over a halo of 242 gives 108.9 + 18.0, about 127. Leaving out
    // the halo term would miss by 18, far more than the tolerance of 4.
    auto expected = [] (int body, int halo) { return 0.45 * body + 0.55 * 0.3 * 0.45 * halo; };
    EXPECT_NEAR (bodyOff.getRed(), expected (bodyLit.getRed(), accent.getRed()), 4.0) << show (bodyOff) << " vs " << show (bodyLit);
    EXPECT_NEAR (bodyOff.getGreen(), expected (bodyLit.getGreen(), accent.getGreen()), 4.0);
    EXPECT_NEAR (bodyOff.getBlue(), expected (bodyLit.getBlue(), accent.getBlue()), 4.0);

    // Lamp: no glow around the dot (its glow ring is accent at 0.35 when lit and enabled).
    const float d = std::max (0.22f * 26.0f, 4.0f);
    const float cx = 0.5f + 0.25f * 26.0f + (0.9f * 26.0f - 0.25f * 26.0f) / 2.0f;
    // With d = 5.72 and the centre at 15.45, the sample lies 4.58 to the right, in column 20: past
    // the dot itself, within the ring where the glow shows.
    const auto glowLit = lit.getPixelAt ((int) (cx + 0.8f * d), 14);
    const auto glowOff = off.getPixelAt ((int) (cx + 0.8f * d), 14);
    EXPECT_GT (glowLit.getBlue(), glowOff.getBlue() + 40) << "the disabled lamp has no accent glow";
}

//==============================================================================
TEST (KitLabel, ShrinksToAFloorWithNarrowerKerning)
{
    const auto& fonts = embeddedKitFonts();
    const juce::Rectangle<float> wide (0, 0, 400, 20);
    auto f = vantlekit::Draw::labelFont (fonts, "Peak", wide, 12.0f);
    EXPECT_FLOAT_EQ (f.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.14f);

    // Measured in capitals and with the full 0.14 kerning, because that is the width the label
    // would need before any shrinking.
    const float natural = fonts.get (true, 12.0f, 0.14f).getStringWidthFloat ("FREEZE");
    const juce::Rectangle<float> tight (0, 0, natural * 0.85f + 8.0f, 20);
    // Of the box width, 8 units are kept free, so the text has 0.85 of its natural width left and
    // the height shrinks by the same factor, from 12 to 10.2. A label that has to shrink also
    // drops from 0.14 to 0.10 kerning.
    f = vantlekit::Draw::labelFont (fonts, "freeze", tight, 12.0f);
    EXPECT_NEAR (f.getHeight(), 12.0f * 0.85f, 0.01f);
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.10f);

    const juce::Rectangle<float> narrow (0, 0, 20, 20);
    // Only 12 of the 20 units are left for the text, which calls for a factor below 0.72, so the
    // height stops at 8.64 and the label stays too wide for its box.
    f = vantlekit::Draw::labelFont (fonts, "freeze", narrow, 12.0f);
    EXPECT_FLOAT_EQ (f.getHeight(), 12.0f * 0.72f) << "never below 0.72";
}

TEST (KitLabel, LineFeedGivesTwoLinesCentredAsAPair)
{
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    testsupport::GlyphRecorder recorder (image);
    juce::Graphics g (recorder);
    vantlekit::Draw::text (g, embeddedKitFonts(), "ab\ncd", { 0, 0, 120, 60 }, juce::Colours::white, 12.0f);

    // The line feed itself leaves no glyph: entries 0 and 1 are the first line, 2 and 3 the
    // second. The indices below rely on this order.
    ASSERT_EQ (recorder.glyphs.size(), 4u);
    const float firstBaseline = recorder.glyphs[0].position.y, secondBaseline = recorder.glyphs[2].position.y;
    EXPECT_FLOAT_EQ (recorder.glyphs[1].position.y, firstBaseline);
    EXPECT_FLOAT_EQ (recorder.glyphs[3].position.y, secondBaseline);
    EXPECT_LT (firstBaseline, 30.0f);
    EXPECT_GT (secondBaseline, 30.0f);
    // Each line box is 0.92 x 12 + 2 high: the baselines are one box apart, around the centre.
    EXPECT_NEAR (secondBaseline - firstBaseline, 0.92f * 12.0f + 2.0f, 0.01f);

    // The first line sits in the box of height 0.92 x 12 + 2 that ends at the centre: as a single
    // line of that height drawn there.
    juce::Image single (juce::Image::ARGB, 120, 60, true);
    testsupport::GlyphRecorder one (single);
    {
        juce::Graphics g1 (one);
        const float h2 = 0.92f * 12.0f;
        // h2 is 11.04, so the box is 13.04 high and starts at 16.96. The pair of boxes spans 16.96
        // to 43.04, evenly around the centre at 30.
        vantlekit::Draw::text (g1, embeddedKitFonts(), "ab", { 0, 30.0f - (h2 + 2.0f), 120, h2 + 2.0f },
                               juce::Colours::white, h2);
    }
    ASSERT_EQ (one.glyphs.size(), 2u);
    EXPECT_FLOAT_EQ (one.glyphs[0].position.y, firstBaseline);
    EXPECT_FLOAT_EQ (one.glyphs[0].position.x, recorder.glyphs[0].position.x);
}

TEST (KitLabel, TooWideLabelIsCutWithoutEllipsis)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    testsupport::GlyphRecorder recorder (image);
    juce::Graphics g (recorder);
    // Ten capitals do not fit into 40 units even at the smallest label size, so the text has to be
    // cut after it has been shrunk.
    vantlekit::Draw::text (g, embeddedKitFonts(), "resolution", { 0, 0, 40, 20 }, juce::Colours::white, 12.0f);
    for (const auto& glyph : recorder.glyphs)
        EXPECT_LE (glyph.position.x, 40.0f);
    EXPECT_LT (recorder.glyphs.size(), 10u) << "letters past the width are dropped";

    // What is drawn is the start of the label, letter for letter: no ellipsis in place of the end.
    class Numbers : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
        // Notes the font's own glyph number, not a character code, then draws as usual. The
        // numbers can only be compared with others from the same typeface.
        void drawGlyph (int glyph, const juce::AffineTransform& t) override
        {
            glyphs.push_back (glyph);
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
        }
        std::vector<int> glyphs;
    };
    Numbers numbers (image);
    {
        juce::Graphics g2 (numbers);
        vantlekit::Draw::text (g2, embeddedKitFonts(), "resolution", { 0, 0, 40, 20 }, juce::Colours::white, 12.0f);
    }
    juce::Array<int> whole;
    // The offsets are only there because `getGlyphPositions` fills both arrays. The numbers come
    // from the font `labelFont` picks for this box, and from the capitals that are actually drawn.
    juce::Array<float> offsets;
    vantlekit::Draw::labelFont (embeddedKitFonts(), "resolution", { 0, 0, 40, 20 }, 12.0f)
        .getGlyphPositions ("RESOLUTION", whole, offsets);
    // Without this the loop below would pass for a label that draws nothing. The next check makes
    // sure that something was dropped and also keeps the index within `whole`.
    ASSERT_FALSE (numbers.glyphs.empty());
    ASSERT_LT (numbers.glyphs.size(), (size_t) whole.size());
    for (size_t i = 0; i < numbers.glyphs.size(); ++i)
        EXPECT_EQ (numbers.glyphs[i], whole[(int) i]) << "letter " << i;
}

//==============================================================================
TEST (KitIcons, GlyphBoundsForEachIcon)
{
    // The box is deliberately not square: shapes must scale with its smaller side and sit at its
    // centre instead of stretching to the 140 units of height. Stop, for instance, is 48 by 48,
    // from 26 to 74 across and 46 to 94 down.
    const juce::Rectangle<float> box (0, 0, 100, 140);  // s = 100, centre (50, 70)
    struct Case { Icon icon; juce::Rectangle<float> want; };
    const Case cases[] = {
        { Icon::play, { 28, 42, 52, 56 } },
        { Icon::stop, { 26, 46, 48, 48 } },
        { Icon::download, { 20, 36, 60, 69 } },
        { Icon::close, { 23, 43, 54, 54 } },
        { Icon::grip, { 35, 45, 30, 50 } },
        { Icon::power, { 20, 34, 60, 69 } },
        { Icon::snowflake, { 16.1f, 31.2f, 67.8f, 77.6f } },
        { Icon::square, { 20, 40, 60, 60 } },
        { Icon::chevron, { 29, 59, 42, 24 } },
        { Icon::dot, { 32, 52, 36, 36 } },
        { Icon::sine, { 15.5f, 36.5f, 69, 67 } },
        { Icon::triangle, { 15.5f, 35.0f, 69, 69 } },
        { Icon::pulse, { 15.5f, 36.5f, 69, 67 } },
        { Icon::ramp, { 16.5f, 37.5f, 67, 65 } },
    };
    for (const auto& c : cases)
    {
        // All four sides are compared, so a shape of the right size in the wrong place fails as
        // well as one of the wrong size.
        const auto b = vantlekit::iconPath (c.icon, box).getBounds();
        EXPECT_NEAR (b.getX(), c.want.getX(), 1.6f) << "icon " << (int) c.icon;
        EXPECT_NEAR (b.getY(), c.want.getY(), 1.6f) << "icon " << (int) c.icon;
        EXPECT_NEAR (b.getRight(), c.want.getRight(), 1.6f) << "icon " << (int) c.icon;
        EXPECT_NEAR (b.getBottom(), c.want.getBottom(), 1.6f) << "icon " << (int) c.icon;
    }

    // Numbers without a shape, such as a stored value out of range, must give an empty path and
    // not some other icon.
    for (int outside : { 0, -1, 15, 99 })
        EXPECT_TRUE (vantlekit::iconPath ((Icon) outside, box).isEmpty()) << outside;
}

TEST (KitKeys, KeyWithoutGlyphDrawsOnlyItsLabel)
{
    // Both numbers have no icon shape, as tested above; the button must still draw its full label
    // in the ink of an unlit pearl key.
    for (int icon : { 0, 15 })
    {
        juce::Image image (juce::Image::ARGB, 92, 28, true);
        testsupport::GlyphRecorder recorder (image);
        juce::Graphics g (recorder);
        vantlekit::Draw::button (g, embeddedKitFonts(), Finish::pearl, { 0, 0, 92, 28 }, "Peak", false, {}, accent,
                                 (Icon) icon, false);
        EXPECT_EQ (recorder.glyphs.size(), 4u) << icon;
        for (const auto& glyph : recorder.glyphs)
            EXPECT_EQ (glyph.colour, juce::Colour (0xFF24262C));
    }
}

TEST (KitKeys, ConstructionState)
{
    vantlekit::Key key (embeddedKitFonts(), Finish::pearl, "FREEZE", accent, Icon::none, true);
    EXPECT_EQ (key.getButtonText(), "FREEZE");
    EXPECT_EQ (key.getName(), "FREEZE");
    EXPECT_EQ (key.getTitle(), "FREEZE");
    EXPECT_EQ (key.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    key.setBounds (0, 0, 120, 28);
    // The area leaves 0.5 free at the left and right and 1 at the top and bottom: 120 - 1 = 119
    // and 28 - 2 = 26.
    EXPECT_EQ (key.keyArea(), juce::Rectangle<float> (0.5f, 1.0f, 119.0f, 26.0f));
    // Here the same margins would give a width and a height of -1; both have to stop at zero,
    // while the origin stays at (0.5, 1).
    key.setBounds (0, 0, 0, 1);
    EXPECT_EQ (key.keyArea(), juce::Rectangle<float> (0.5f, 1.0f, 0.0f, 0.0f));
}

//==============================================================================
namespace
{
// A software renderer that also records the bounds and the solid colour of every filled path
// (a glyph is one filled path in the key's ink).
class PathRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    // `solid` is needed because a gradient fill also carries a colour value, which says nothing
    // about what is painted.
    struct Fill { juce::Rectangle<float> bounds; juce::Colour colour; bool solid; };

    explicit PathRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    // The fill arrives in a call of its own before the path, so it is remembered here for the next
    // `fillPath`.
    void setFill (const juce::FillType& fill) override
    {
        current = fill;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // The bounds are taken after the transform, so they are in the image's pixels. The callers
        // draw at scale 1, where those equal key units.
        fills.push_back ({ path.getBoundsTransformed (t), current.colour, current.isColour() });
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    std::vector<Fill> fills;
    juce::FillType current;
};

struct Drawn
{
    std::vector<juce::Rectangle<float>> glyphFills;   // solid fills in the ink
    std::vector<testsupport::GlyphRecorder::Glyph> letters;
};

// Draws a key with Draw::button and returns the ink-coloured path fills and the label's letters.
Drawn drawButton (juce::Rectangle<float> r, const juce::String& text, Icon icon, bool lamp)
{
    const auto ink = juce::Colour (0xFF24262C);   // a pearl key, off
    Drawn out;
    juce::Image image (juce::Image::ARGB, 200, 80, true);
    {
        PathRecorder paths (image);
        juce::Graphics g (paths);
        vantlekit::Draw::button (g, embeddedKitFonts(), Finish::pearl, r, text, false, {}, accent, icon, lamp);
        // The body, its edge and its shadow are filled in other colours or gradients, so what
        // passes this filter is the icon. The tests that expect exactly one fill also rely on the
        // letters not arriving as paths.
        for (const auto& f : paths.fills)
            if (f.solid && f.colour == ink)
                out.glyphFills.push_back (f.bounds);
    }
    juce::Image again (juce::Image::ARGB, 200, 80, true);
    // The button is drawn a second time because a graphics context has a single renderer, and
    // paths and letters are recorded by different ones.
    testsupport::GlyphRecorder letters (again);
    {
        juce::Graphics g (letters);
        vantlekit::Draw::button (g, embeddedKitFonts(), Finish::pearl, r, text, false, {}, accent, icon, lamp);
    }
    out.letters = letters.glyphs;
    return out;
}

// The letters Draw::text puts down for `text` in `r` at `height`.
std::vector<testsupport::GlyphRecorder::Glyph> lettersOf (const juce::String& text, juce::Rectangle<float> r, float height)
{
    // The image has the same size as in `drawButton` and no transform is set, so the recorded
    // positions can be compared directly.
    juce::Image image (juce::Image::ARGB, 200, 80, true);
    testsupport::GlyphRecorder letters (image);
    juce::Graphics g (letters);
    vantlekit::Draw::text (g, embeddedKitFonts(), text, r, juce::Colour (0xFF24262C), height);
    return letters.glyphs;
}

// A failed ASSERT leaves only this helper, not the calling test, so the later blocks still run.
// The check for an empty `want` keeps two empty lists from counting as a match.
void expectSameLetters (const std::vector<testsupport::GlyphRecorder::Glyph>& got,
                        const std::vector<testsupport::GlyphRecorder::Glyph>& want, const char* where)
{
    ASSERT_EQ (got.size(), want.size()) << where;
    ASSERT_FALSE (want.empty()) << where;
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_NEAR (got[i].position.x, want[i].position.x, 0.01f) << where << " letter " << i;
        EXPECT_NEAR (got[i].position.y, want[i].position.y, 0.01f) << where << " letter " << i;
    }
}

void expectBox (juce::Rectangle<float> got, juce::Point<float> centre, float side, const char* where)
{
    EXPECT_NEAR (got.getCentreX(), centre.x, 0.01f) << where;
    EXPECT_NEAR (got.getCentreY(), centre.y, 0.01f) << where;
    EXPECT_NEAR (got.getWidth(), side, 0.01f) << where;
    EXPECT_NEAR (got.getHeight(), side, 0.01f) << where;
}
} // namespace

TEST (KitKeys, GlyphAndLabelPlacement)
{
    // Icon::square fills a rounded square of 0.6 of its box, so its bounds give the box.
    {
        // The smaller side is 30, so the icon box is 18.6 and the square 11.16 wide, centred in
        // the key at (60, 20).
        const auto d = drawButton ({ 10, 5, 100, 30 }, "", Icon::square, false);
        ASSERT_EQ (d.glyphFills.size(), 1u);
        expectBox (d.glyphFills[0], { 60, 20 }, 0.6f * 0.62f * 30.0f, "icon only: 0.62 of the smaller side, centred");
        EXPECT_TRUE (d.letters.empty());
    }
    {
        // Tall key (h >= 40): glyph of 0.34 h at (x + w/2, y + 0.38 h), label below it at 10.5.
        const juce::Rectangle<float> r (10, 5, 80, 44);
        // With h = 44 the glyph's centre is at y = 5 + 16.72 = 21.72 and its box is 14.96. The
        // label's box begins at 30.52 and is 14.08 high.
        const auto d = drawButton (r, "Mix", Icon::square, false);
        ASSERT_EQ (d.glyphFills.size(), 1u);
        expectBox (d.glyphFills[0], { 50, 5 + 0.38f * 44 }, 0.6f * 0.34f * 44, "tall key glyph");
        expectSameLetters (d.letters, lettersOf ("Mix", { 10, 5 + 0.58f * 44, 80, 0.32f * 44 }, 10.5f), "tall key label");
    }
    {
        // Short key (h < 40): glyph of 0.42 h at the left, label in the rest at the key's label size.
        const juce::Rectangle<float> r (10, 5, 120, 28);
        // B is 25.2, so the glyph's centre is at x = 10 + 12.6 + 3.36 = 25.96. The label's box
        // starts at 35.2 and is 94.8 wide, and its size of 0.42 × 28 = 11.76 lies within the
        // limits of 9 and 12.
        const float B = 0.9f * 28;
        const auto d = drawButton (r, "Mix", Icon::square, false);
        ASSERT_EQ (d.glyphFills.size(), 1u);
        expectBox (d.glyphFills[0], { 10 + B / 2 + 0.12f * 28, 19 }, 0.6f * 0.42f * 28, "short key glyph");
        expectSameLetters (d.letters, lettersOf ("Mix", { 10 + B, 5, 120 - B, 28 }, 0.42f * 28), "short key label");
    }
    {
        // A lamp takes L = min(w, 0.9 h) at the left; the label continues in what is left, less
        // 0.35 h at the right.
        const juce::Rectangle<float> r (10, 5, 120, 28);
        // The width of 120 is far more than 0.9 h, so L is 25.2. The label gets 120 - 25.2 - 9.8 =
        // 85 units, starting at 35.2.
        const float L = 0.9f * 28;
        const auto d = drawButton (r, "Peak", Icon::none, true);
        expectSameLetters (d.letters, lettersOf ("Peak", { 10 + L, 5, (120 - L) - 0.35f * 28, 28 }, 0.42f * 28),
                           "label beside the lamp");
    }
}

TEST (KitKeyDrawing, PearlBodyColoursInPixels)
{
    // A body on whole units at scale 1, over mid grey, sampled in the middle column.
    const juce::Rectangle<float> r (10, 10, 100, 40);
    // Grey leaves room both ways, so the darkening shadow and the tinting halo can each be told
    // from the background.
    const auto bg = juce::Colour (0xFF808080);
    const auto shadow = juce::Colours::black.withAlpha (0.35f);
    struct Case { bool lit, hover; juce::Colour top, bottom, edge; float highlight; };
    // The two lit rows want the same colours: hover lightens the body of an unlit key only. The
    // highlight line is also weaker on a lit key, 0.45 against 0.95.
    const Case cases[] = {
        { false, false, juce::Colour (0xFFFBFBFC), juce::Colour (0xFFDFE2E7), juce::Colour (0xFFAEB2BB), 0.95f },
        { false, true, juce::Colour (0xFFFFFFFF), juce::Colour (0xFFE9EBEF), juce::Colour (0xFFAEB2BB), 0.95f },
        { true, false, accent.brighter (0.15f), accent.darker (0.12f), accent.darker (0.3f), 0.45f },
        { true, true, accent.brighter (0.15f), accent.darker (0.12f), accent.darker (0.3f), 0.45f },
    };
    for (const auto& c : cases)
    {
        vantlekit::State s;
        s.hover = c.hover;
        const auto image = kittest::render (120, 60, 1.0f, bg, [&] (juce::Graphics& g) {
            vantlekit::Draw::keyBody (g, Finish::pearl, r, c.lit, s, accent);
        });
        // The gradient runs over the 40 units from y = 10 and is read at the middle of a pixel
        // row, hence the 0.5: row 30 lies at 20.5 / 40 = 0.5125 between top and bottom.
        auto body = [&] (int row) { return c.top.interpolatedWith (c.bottom, ((float) row + 0.5f - 10.0f) / 40.0f); };
        const auto where = std::string ("lit ") + (c.lit ? "1" : "0") + " hover " + (c.hover ? "1" : "0");

        EXPECT_TRUE (kittest::near (image.getPixelAt (60, 10), c.edge, 3)) << where << " top edge " << show (image.getPixelAt (60, 10));
        EXPECT_TRUE (kittest::near (image.getPixelAt (60, 11), body (11).overlaidWith (juce::Colours::white.withAlpha (c.highlight)), 3))
            << where << " highlight line " << show (image.getPixelAt (60, 11));
        // Rows near the top, middle and bottom, clear of the edge and highlight lines, so that a
        // wrong colour at either end of the gradient shows.
        for (int row : { 14, 30, 46 })
            EXPECT_TRUE (kittest::near (image.getPixelAt (60, row), body (row), 3))
                << where << " row " << row << " " << show (image.getPixelAt (60, row)) << " want " << show (body (row));
        EXPECT_TRUE (kittest::near (image.getPixelAt (60, 49), c.edge, 3)) << where << " bottom edge";

        // Below the body: the shadow (one unit lower), and when lit the halo on top of it.
        auto under = bg.overlaidWith (shadow);
        // The order matters, as the halo tints the shadow: red goes from 128 to about 83 under the
        // shadow, then to about 87 with 0.3 of the accent's 95 over it.
        if (c.lit)
            under = under.overlaidWith (accent.withAlpha (0.3f));
        EXPECT_TRUE (kittest::near (image.getPixelAt (60, 50), under, 3)) << where << " shadow " << show (image.getPixelAt (60, 50));
        // Above the body only the halo of a lit key.
        EXPECT_TRUE (kittest::near (image.getPixelAt (60, 8), c.lit ? bg.overlaidWith (accent.withAlpha (0.3f)) : bg, 3))
            << where << " halo " << show (image.getPixelAt (60, 8));
    }
}
