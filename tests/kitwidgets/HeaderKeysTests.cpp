/*
 * Tests the header's buttons from their computed values through to their pixels and mouse
 * handling. State is set directly on public fields, and hover and press are passed as arguments,
 * so layouts and colours can be compared without a window; paintButton is then rendered off-screen
 * and sampled to show that the paint agrees with them. Expected colours are taken from the shared
 * palette and follow it when it changes. Mouse handling of the engage key is tested twice: by
 * calling its handlers with made-up events, and by sending a whole gesture through a desktop
 * window, which is skipped where there is no display.
 */
#include "kit/HeaderKeys.h"

#include "KitWidgetsSupport.h"
#include "platform/WindowSystem.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <memory>

using kittest::embeddedFonts;

namespace
{
const auto& pal() { return vantle::palette(); }

/** Draws a key's face at scale 1 and 2 and reads a pixel inside the face, clear of its text. */
void expectFacePixel (juce::Button& key, std::function<void (juce::Graphics&)> paint, juce::Colour expected,
                      const char* what)
{
    // An opaque backdrop makes translucency visible. A disabled face at alpha 0.6 lets 0.4 of it
    // through, so the red channel, 51 here, adds 20.4 to the result; the expected colour is
    // composited the same way before the comparison.
    const auto background = juce::Colour (0xFF336699);
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = kittest::render (key.getWidth(), key.getHeight(), scale, background, paint);
        // The position is in key units, 4 in from the left edge at half height, and stays the same
        // for both scales.
        const auto got = kittest::pixelAt (image, 4.0f, (float) key.getHeight() / 2.0f, scale);
        EXPECT_TRUE (kittest::near (got, kittest::over (background, expected)))
            << what << " at scale " << scale << ": got " << got.toDisplayString (true) << ", want "
            << kittest::over (background, expected).toDisplayString (true);
    }
}
} // namespace

//==============================================================================
TEST (DarkKey, ConstructionState)
{
    vantle::DarkKey key (embeddedFonts(), "Undo", vantle::Icon::undo, {});
    EXPECT_EQ (key.getName(), "Undo");
    EXPECT_EQ (key.getTitle(), "Undo");
    EXPECT_FALSE (key.lit);
    EXPECT_FALSE (key.getWantsKeyboardFocus());
    EXPECT_EQ (key.icon, vantle::Icon::undo);
    // Compares addresses: the key refers to the caller's fonts and holds no copy, so the fonts
    // must outlive it.
    EXPECT_EQ (&key.fonts, &embeddedFonts());
}

TEST (DarkKey, LabelKeyLayoutAndGlyphKeyLayout)
{
    vantle::DarkKey label (embeddedFonts(), "A>B", vantle::Icon::none, "A>B");
    label.setBounds (0, 0, 44, 28);
    auto l = label.layout();
    ASSERT_EQ (l.texts.size(), 1u);
    EXPECT_EQ (l.texts[0].text, "A>B");
    EXPECT_EQ (l.texts[0].area, juce::Rectangle<float> (0, 0, 44, 28));
    EXPECT_EQ (l.texts[0].justification, juce::Justification::centred);
    EXPECT_FLOAT_EQ (l.texts[0].font.getHeight(), 12.0f);
    // A bold face may report itself through the style flag or through the name of its typeface, so
    // either one is accepted.
    EXPECT_TRUE (l.texts[0].font.isBold() || l.texts[0].font.getTypefaceStyle().containsIgnoreCase ("bold"));
    EXPECT_FLOAT_EQ (l.texts[0].font.getExtraKerningFactor(), 0.06f);
    EXPECT_EQ (l.texts[0].colour, pal().text);
    ASSERT_EQ (l.shapes.size(), 1u);
    EXPECT_EQ (l.shapes[0].bounds, juce::Rectangle<float> (0, 0, 44, 28));

    // A plain field write is enough, because the layout is worked out from the current state when
    // it is asked for.
    label.lit = true;
    EXPECT_EQ (label.layout().texts[0].colour, pal().textOnLight);

    vantle::DarkKey glyph (embeddedFonts(), "Menu", vantle::Icon::menu, {});
    glyph.setBounds (0, 0, 28, 28);
    l = glyph.layout();
    // The glyph does not appear in the layout: a key with an icon and no label reports its face
    // shape and nothing else.
    EXPECT_TRUE (l.texts.empty());
    ASSERT_EQ (l.shapes.size(), 1u);
}

TEST (DarkKey, FaceColourByState)
{
    struct Case
    {
        bool lit, enabled, highlighted, down;
        juce::Colour face;
    };
    const auto& p = pal();
    // The rows fix an order of precedence. Disabled wins over everything and ignores hover and
    // press; next, lit picks the text colour and ignores hover; otherwise hover picks the face. A
    // press then darkens whichever colour an enabled key ended up with.
    const Case cases[] = {
        { false, true, false, false, p.face },
        { false, true, true, false, p.faceHover },
        { false, true, false, true, p.face.darker (0.15f) },
        { false, true, true, true, p.faceHover.darker (0.15f) },
        { true, true, false, false, p.text },
        { true, true, true, false, p.text },
        { true, true, true, true, p.text.darker (0.15f) },
        { false, false, false, false, p.face.withAlpha (0.6f) },
        { false, false, true, true, p.face.withAlpha (0.6f) },
        { true, false, false, false, p.face.withAlpha (0.6f) },
        { true, false, true, true, p.face.withAlpha (0.6f) },
    };

    for (const auto& c : cases)
    {
        vantle::DarkKey key (embeddedFonts(), "A", vantle::Icon::none, "A");
        key.setBounds (0, 0, 28, 28);
        key.lit = c.lit;
        key.setEnabled (c.enabled);
        EXPECT_EQ (key.faceColour (c.highlighted, c.down), c.face);
        // Hands the same two flags to the paint, so a paintButton that chose its face differently
        // from faceColour would fail here.
        expectFacePixel (key, [&] (juce::Graphics& g) { key.paintButton (g, c.highlighted, c.down); }, c.face,
                         "dark key face");
    }
}

// A lit key normally has dark ink on a light face. Disabling it swaps the face for the dimmed dark
// one, where dark ink would hardly show, so the ink has to change to the dimmed light colour as
// well.
TEST (DarkKey, DisabledLitKeyKeepsLightInkOnItsDimmedFace)
{
    const auto& p = pal();
    vantle::DarkKey key (embeddedFonts(), "B", vantle::Icon::none, "B");
    key.setBounds (0, 0, 28, 28);
    key.lit = true;
    EXPECT_EQ (key.inkColour(), p.textOnLight);
    key.setEnabled (false);
    EXPECT_EQ (key.inkColour(), p.text.withAlpha (0.35f));

    // In pixels: the brightest pixel of the label stands well clear of the dark face.
    for (float scale : { 1.0f, 2.0f })
    {
        // On black, whatever brightness the image has comes from the key itself.
        const auto image = kittest::render (28, 28, scale, juce::Colours::black,
                                            [&] (juce::Graphics& g) { key.paintButton (g, false, false); });
        float brightest = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
        // Brightness runs from 0 to 1, so the label must beat the composited face by a quarter of
        // the full range. Comparing with the face as it looks on black matters, as its alpha of
        // 0.6 darkens it.
        const auto faceOnBlack = kittest::over (juce::Colours::black, p.face.withAlpha (0.6f)).getBrightness();
        EXPECT_GT (brightest, faceOnBlack + 0.25f) << "scale " << scale;
    }
}

TEST (DarkKey, LabelColourInTheLayoutAndInkByState)
{
    // The layout gives the label the colour of its face (dark on a lit key); the paint draws it
    // in the ink colour, which a disabled key dims whether it is lit or not.
    const auto& p = pal();
    struct Case
    {
        bool lit, enabled;
        juce::Colour layoutColour, ink;
    };
    // The two colours agree while the key is enabled and part when it is disabled. The last row is
    // the furthest apart: the layout keeps textOnLight, but the ink is the light text colour at
    // 0.35.
    const Case cases[] = { { false, true, p.text, p.text },
                           { true, true, p.textOnLight, p.textOnLight },
                           { false, false, p.text, p.text.withAlpha (0.35f) },
                           { true, false, p.textOnLight, p.text.withAlpha (0.35f) } };
    for (const auto& c : cases)
    {
        vantle::DarkKey key (embeddedFonts(), "A", vantle::Icon::none, "A");
        key.setBounds (0, 0, 28, 28);
        key.lit = c.lit;
        key.setEnabled (c.enabled);
        ASSERT_EQ (key.layout().texts.size(), 1u);
        EXPECT_EQ (key.layout().texts[0].colour, c.layoutColour) << "lit " << c.lit << " enabled " << c.enabled;
        EXPECT_EQ (key.inkColour(), c.ink) << "lit " << c.lit << " enabled " << c.enabled;
    }
}

TEST (DarkKey, OnlyAnUnlitKeyHasAnOutline)
{
    // Just inside the top edge, away from the corners, the outline (1 unit thick, centred on the
    // half-pixel line) covers the face at scale 2.
    const auto& p = pal();
    const auto background = juce::Colour (0xFF336699);
    struct Case
    {
        bool lit, enabled;
        juce::Colour edge;
    };
    // An unlit key shows the edge colour undimmed even when disabled. A lit key shows its bare
    // face there, which for a disabled one is translucent and has to be composited first.
    const Case cases[] = { { false, true, p.faceEdge },
                           { true, true, kittest::over (background, p.text) },
                           { false, false, p.faceEdge },
                           { true, false, kittest::over (background, p.face.withAlpha (0.6f)) } };
    for (const auto& c : cases)
    {
        vantle::DarkKey key (embeddedFonts(), "A", vantle::Icon::none, "A");
        key.setBounds (0, 0, 28, 28);
        key.lit = c.lit;
        key.setEnabled (c.enabled);
        const auto image = kittest::render (28, 28, 2.0f, background,
                                            [&] (juce::Graphics& g) { key.paintButton (g, false, false); });
        // The outline covers y 0 to 1, which is pixel rows 0 and 1 at scale 2. The sample at 0.75
        // x 2 = 1.5 falls in the second of them.
        const auto got = kittest::pixelAt (image, 14.0f, 0.75f, 2.0f);
        EXPECT_TRUE (kittest::near (got, c.edge, 3))
            << "lit " << c.lit << " enabled " << c.enabled << ": got " << got.toDisplayString (true) << ", want "
            << c.edge.toDisplayString (true);
    }
}

TEST (DarkKey, GlyphIsCentredAndDimmedWhenDisabled)
{
    // The menu glyph's middle line crosses the key's centre.
    vantle::DarkKey key (embeddedFonts(), "Menu", vantle::Icon::menu, {});
    key.setBounds (0, 0, 28, 28);
    const auto background = juce::Colours::black;
    for (bool enabled : { true, false })
    {
        key.setEnabled (enabled);
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = kittest::render (28, 28, scale, background,
                                                [&] (juce::Graphics& g) { key.paintButton (g, false, false); });
            // The 1.6-unit line covers 80 % of the pixel row at scale 1 and whole rows at scale 2.
            const auto face = kittest::over (background, key.faceColour (false, false));
            // Dimmed ink is translucent too, so it is laid over the face that has already been
            // composited, in the order the paint uses.
            const auto inked = face.overlaidWith (enabled ? pal().text : pal().text.withAlpha (0.35f));
            // The line is centred on y = 14 and spans 13.2 to 14.8, so it fills 0.8 of the row
            // from 14 to 15. At scale 2 it spans 26.4 to 29.6 and covers row 28 completely.
            const auto expected = face.interpolatedWith (inked, scale == 1.0f ? 0.8f : 1.0f);
            EXPECT_TRUE (kittest::near (kittest::pixelAt (image, 14.0f, 14.0f, scale), expected, 4))
                << "enabled " << enabled << " scale " << scale;
        }
    }
}

//==============================================================================
TEST (PresetField, TextAreasFromTheMeasuredTagWidth)
{
    const auto& fonts = embeddedFonts();
    vantle::PresetField field (fonts);
    EXPECT_EQ (field.getName(), "Preset");
    EXPECT_EQ (field.getTitle(), "Preset");
    EXPECT_TRUE (field.presetName.isEmpty());
    EXPECT_TRUE (field.tag.isEmpty());

    struct Case
    {
        int width;
        const char* name;
        const char* tag;
    };
    // Width 216 leaves room for both texts, 40 is too narrow for them, and 0 with empty texts
    // drives the sums below zero, where the clamps take over. Mixed case in the input shows that
    // both texts are put in capitals.
    const Case cases[] = { { 216, "Mix / Pink noise", "factory" }, { 216, "My preset", "USER" }, { 216, "Init", "" },
                           { 40, "Narrow", "FACTORY" }, { 0, "", "" } };

    for (const auto& c : cases)
    {
        field.setBounds (0, 0, c.width, 28);
        field.presetName = c.name;
        field.tag = c.tag;
        const auto l = field.layout();
        ASSERT_EQ (l.texts.size(), 2u);

        // Measured with the tag's own size and kerning, and after the change to capitals, so the
        // expected areas follow the real font instead of fixed numbers.
        const auto tagW = fonts.get (true, 9.0f, 0.18f).getStringWidthFloat (juce::String (c.tag).toUpperCase());
        const auto w = (float) c.width;
        const auto& name = l.texts[0];
        const auto& tag = l.texts[1];

        EXPECT_EQ (name.text, juce::String (c.name).toUpperCase());
        EXPECT_EQ (name.colour, pal().text);
        EXPECT_EQ (name.justification, juce::Justification::centredLeft);
        EXPECT_FLOAT_EQ (name.font.getHeight(), 13.0f);
        EXPECT_FLOAT_EQ (name.font.getExtraKerningFactor(), 0.06f);
        EXPECT_FLOAT_EQ (name.area.getX(), 12.0f);
        // With a tag 40 wide in a field of 216, the name gets 204 - 70 = 134 units and ends at
        // 146. In the field of 40 the difference is negative, so the width becomes 0.
        EXPECT_FLOAT_EQ (name.area.getWidth(), juce::jmax (0.0f, juce::jmax (0.0f, w - 12.0f) - (tagW + 30.0f)));
        EXPECT_FLOAT_EQ (name.area.getHeight(), 28.0f);

        EXPECT_EQ (tag.text, juce::String (c.tag).toUpperCase());
        EXPECT_EQ (tag.colour, pal().textDim);
        EXPECT_EQ (tag.justification, juce::Justification::centredRight);
        EXPECT_FLOAT_EQ (tag.font.getHeight(), 9.0f);
        EXPECT_FLOAT_EQ (tag.font.getExtraKerningFactor(), 0.18f);
        EXPECT_FLOAT_EQ (tag.area.getX(), w - 12.0f - (tagW + 4.0f));
        // For the same tag the box starts at 216 - 12 - 44 = 160 and is 204 - 160 = 44 wide. At
        // field width 0 with no tag it starts at -16; the inner clamp makes the right edge 0 and
        // not -12, so the width is 16.
        EXPECT_FLOAT_EQ (tag.area.getWidth(), juce::jmax (0.0f, juce::jmax (0.0f, w - 12.0f) - tag.area.getX()));

        // These plain relations are checked at the roomy width, where none of the clamps takes
        // effect.
        if (c.width == 216)
        {
            // The tag box keeps its measured width, ends 12 before the edge, 14 after the name area.
            EXPECT_NEAR (tag.area.getWidth(), tagW + 4.0f, 1e-3);
            EXPECT_NEAR (tag.area.getRight(), 204.0f, 1e-3);
            EXPECT_NEAR (tag.area.getX() - name.area.getRight(), 14.0f, 1e-3);
        }
        ASSERT_EQ (l.shapes.size(), 1u);
        EXPECT_EQ (l.shapes[0].bounds, field.getLocalBounds().toFloat());
    }
}

TEST (PresetField, FaceByState)
{
    vantle::PresetField field (embeddedFonts());
    field.setBounds (0, 0, 216, 28);
    field.presetName = "Init";
    field.tag = "FACTORY";
    const auto& p = pal();
    struct Case
    {
        bool highlighted, down;
        juce::Colour face;
    };
    // Unlike a dark key, a pressed field drops its hover colour: both pressed cases darken the
    // normal face, whether the pointer is over the field or not.
    for (const auto& c : { Case { false, false, p.face }, Case { true, false, p.faceHover },
                           Case { true, true, p.face.darker (0.15f) }, Case { false, true, p.face.darker (0.15f) } })
    {
        EXPECT_EQ (field.faceColour (c.highlighted, c.down), c.face);
        expectFacePixel (field, [&] (juce::Graphics& g) { field.paintButton (g, c.highlighted, c.down); }, c.face,
                         "preset field face");
    }
}

//==============================================================================
TEST (EngageKey, LayoutAndHitArea)
{
    vantle::EngageKey key (embeddedFonts());
    EXPECT_EQ (key.getName(), "Engage");
    EXPECT_EQ (key.getTitle(), "Engage");
    EXPECT_TRUE (key.engaged);
    EXPECT_FALSE ((bool) key.onContext);
    EXPECT_FALSE (key.getWantsKeyboardFocus());

    // The position is far from the origin on purpose of the checks that follow: layout areas and
    // hit points are local to the key, so 800 and 552 must not show up in them.
    key.setBounds (800, 552, 136, 40);
    const auto l = key.layout();
    ASSERT_EQ (l.texts.size(), 1u);
    EXPECT_EQ (l.texts[0].text, "ENGAGE");
    EXPECT_EQ (l.texts[0].area, juce::Rectangle<float> (0, 0, 86, 40));
    EXPECT_EQ (l.texts[0].justification, juce::Justification::centredRight);
    EXPECT_FLOAT_EQ (l.texts[0].font.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (l.texts[0].font.getExtraKerningFactor(), 0.16f);
    EXPECT_EQ (l.texts[0].colour, pal().text);
    ASSERT_EQ (l.shapes.size(), 1u);
    // A circle 34 across starting at (100, 3) has its centre at (117, 20), the point the hit cases
    // are measured from.
    EXPECT_EQ (l.shapes[0].bounds, juce::Rectangle<float> (100, 3, 34, 34));

    struct Hit
    {
        int x, y;
        bool in;
    };
    // The circle's centre is (117, 20); the hit square reaches 21 units from it each way.
    const Hit hits[] = { { 117, 20, true }, { 96, 20, true },  { 95, 20, false }, { 137, 20, true },
                         { 138, 20, false }, { 117, -1, true }, { 117, -2, false }, { 117, 40, true },
                         { 117, 41, false }, { 40, 20, false }, { 85, 20, false }, { 96, -1, true } };
    // The near edge is included and the far edge is not: 117 - 21 = 96 hits and 117 + 21 = 138
    // misses, and vertically -1 hits and 41 misses. The corner (96, -1) hits because the area is a
    // square and not the circle, while points over the label miss.
    for (const auto& h : hits)
        EXPECT_EQ (key.hitTest (h.x, h.y), h.in) << h.x << ", " << h.y;
}

TEST (EngageKey, FaceAndGlyphByState)
{
    const auto& p = pal();
    vantle::EngageKey key (embeddedFonts());
    key.setBounds (0, 0, 136, 40);
    const auto background = juce::Colour (0xFF204060);
    struct Case
    {
        bool engaged, highlighted, down;
        juce::Colour face, glyph;
    };
    // Press darkens the face of an engaged key, but a disengaged one reacts to hover and not to
    // press. The glyph colour depends on engaged alone.
    const Case cases[] = { { true, false, false, p.text, p.textOnLight },
                           { true, true, true, p.text.darker (0.15f), p.textOnLight },
                           { false, false, false, p.face, p.textDim },
                           { false, true, false, p.faceHover, p.textDim },
                           { false, false, true, p.face, p.textDim } };
    for (const auto& c : cases)
    {
        key.engaged = c.engaged;
        for (float scale : { 1.0f, 2.0f })
        {
            // The circle has radius 17. The face sample at (106, 26) is about 12.5 from its centre
            // and so inside the ring, while (99, 1) is about 26 away and has to show the backdrop
            // unchanged.
            const auto image = kittest::render (136, 40, scale, background,
                                                [&] (juce::Graphics& g) { key.paintButton (g, c.highlighted, c.down); });
            // Inside the ring, left of the glyph: the face.
            EXPECT_TRUE (kittest::near (kittest::pixelAt (image, 106.0f, 26.0f, scale), c.face));
            // The vertical stroke of the power glyph passes through (117, 15).
            EXPECT_TRUE (kittest::near (kittest::pixelAt (image, 117.0f, 15.0f, scale), c.glyph, 16))
                << kittest::pixelAt (image, 117.0f, 15.0f, scale).toDisplayString (true);
            // Outside the circle: the background.
            EXPECT_EQ (kittest::pixelAt (image, 99.0f, 1.0f, scale), background);
        }
    }
}

//==============================================================================
// Context presses: synthesized events straight into the key.
class EngageKeyPress : public ::testing::Test
{
protected:
    // The key has no parent and no window here; the two handlers just count, so a test can tell
    // which path a press took.
    void SetUp() override
    {
        key = std::make_unique<vantle::EngageKey> (embeddedFonts());
        key->setBounds (0, 0, 136, 40);
        key->setVisible (true);
        key->onClick = [this] { ++clicks; };
        key->onContext = [this] { ++contexts; };
    }

    // Presses and releases at the circle's centre. The optional drag goes 6 right and 3 down,
    // which stays inside the hit area. JUCE's mouse-up events still carry the button that was
    // held, so the release gets downMods as well.
    void press (juce::ModifierKeys downMods, bool drag)
    {
        const juce::Point<float> at (117, 20);
        key->mouseDown (kittest::mouseEvent (*key, at, downMods));
        if (drag)
            key->mouseDrag (kittest::mouseEvent (*key, at + juce::Point<float> (6, 3), downMods));
        key->mouseUp (kittest::mouseEvent (*key, at, downMods));
    }

    std::unique_ptr<vantle::EngageKey> key;
    int clicks = 0;
    int contexts = 0;
};

TEST_F (EngageKeyPress, RightButtonAndCtrlLeftCallContextAndNeverClick)
{
    const juce::ModifierKeys contextMods[] = {
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier),
    };
    // Grows by one per press, so a handler called twice, or skipped once, fails at the press that
    // caused it.
    int expected = 0;
    for (auto mods : contextMods)
    {
        EXPECT_TRUE (vantle::EngageKey::isContextPress (mods));
        for (bool drag : { false, true })
        {
            press (mods, drag);
            ++expected;
            EXPECT_EQ (contexts, expected);
            EXPECT_EQ (clicks, 0);
            // A context press must not leave the button in its pressed state, or the key would go
            // on looking held down.
            EXPECT_FALSE (key->isDown());
        }
    }
    EXPECT_TRUE (key->engaged);
}

TEST_F (EngageKeyPress, PlainLeftClickClicks)
{
    EXPECT_FALSE (vantle::EngageKey::isContextPress (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), false);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (contexts, 0);
}

TEST_F (EngageKeyPress, ContextPressWithoutHandlerDoesNothing)
{
    // With no handler set, the key has to check before calling, and the press must not fall back
    // to an ordinary click.
    key->onContext = nullptr;
    press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), true);
    press (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), false);
    EXPECT_EQ (clicks, 0);
}

//==============================================================================
// The same presses through a real window, so the framework's own mouse handling (hover,
// dragging over the key) runs: a context press that moves before release must not click.
class EngageKeyInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! spcz::platform::prepareWindowSystem())
            GTEST_SKIP() << "no display";
        host.setBounds (100, 100, 200, 80);
        key = std::make_unique<vantle::EngageKey> (embeddedFonts());
        key->setBounds (20, 20, 136, 40);
        key->onClick = [this] { ++clicks; };
        key->onContext = [this] { ++contexts; };
        host.addAndMakeVisible (*key);
        host.addToDesktop (0);
        host.setVisible (true);
        // The peer exists only once the host is on the desktop, so it is fetched last.
        peer = host.getPeer();
    }

    void TearDown() override
    {
        // Teardown also runs after a skipped setup, when the host was never put on the desktop.
        if (host.isOnDesktop())
            host.removeFromDesktop();
    }

    void send (juce::Point<float> pos, juce::ModifierKeys mods)
    {
        // Moves the clock on by 20 ms per event, so timestamps keep rising within a gesture and
        // from one gesture to the next.
        time += 20;
        testsupport::sendToWindow (host, pos, mods, time);
    }

    void gesture (juce::ModifierKeys downMods, bool move)
    {
        // The key sits at (20, 20) in the host and its circle's centre at (117, 20) in the key,
        // which adds up to (137, 40).
        const juce::Point<float> centre (137, 40);  // the circle's centre in the window
        // Two moves without a button bring the pointer over the key before the press, so hover is
        // in place as it would be with a real mouse.
        send (centre + juce::Point<float> (-4, 0), {});
        send (centre, {});
        send (centre, downMods);
        if (move)
        {
            send (centre + juce::Point<float> (3, 2), downMods);
            send (centre + juce::Point<float> (6, 4), downMods);
        }
        // Released where the last move ended, with no button held, so the release itself adds no
        // further movement.
        send (centre + juce::Point<float> (move ? 6.0f : 0.0f, move ? 4.0f : 0.0f), {});
        // Leaves the key, which starts at (20, 20), so that the next gesture enters it afresh.
        send ({ 5, 5 }, {});
    }

    juce::Component host;
    // Declared after host and therefore destroyed first, while its parent still exists.
    std::unique_ptr<vantle::EngageKey> key;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
    int clicks = 0;
    int contexts = 0;
};

TEST_F (EngageKeyInWindow, MovedContextPressDoesNotToggle)
{
    ASSERT_NE (peer, nullptr);

    // Proves that events sent this way can produce a click at all; without it, a click count that
    // stays the same during the context presses would show little.
    gesture (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), true);
    ASSERT_EQ (clicks, 1) << "a plain press that moves within the key still clicks";

    const juce::ModifierKeys contextMods[] = {
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
    };
    int expectedContexts = 0;
    for (auto mods : contextMods)
    {
        for (bool move : { false, true })
        {
            // Both context presses run still and moved, four gestures in all. Each adds one
            // context call, while the count of 1 from the plain press has to stand.
            gesture (mods, move);
            ++expectedContexts;
            EXPECT_EQ (contexts, expectedContexts);
            EXPECT_EQ (clicks, 1) << "context press, moved " << move;
        }
    }
}
