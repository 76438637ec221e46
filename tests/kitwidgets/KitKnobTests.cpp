/*
 * Tests a rotary knob at four levels: the sizes KnobGeometry::make derives, the texts and boxes
 * knobLayout places, the pixels KnobPainter draws, and the Knob slider itself under mouse and key
 * events. Most pixel tests take their sample points from KnobGeometry, render at a known scale and
 * compare colours there, so a change of proportions moves the samples too, while the geometry
 * tests pin the proportions as plain numbers. The window tests share a fixture that opens a host
 * window, puts a fresh knob in it with make() and feeds it events through send(). That fixture
 * keeps its own clock, and the gaps in it decide whether two presses count as one double click.
 */
#include "kit/KitKnob.h"

#include "KitWidgetsSupport.h"
#include "platform/WindowSystem.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using kittest::embeddedKitFonts;
using vantlekit::Finish;
using vantlekit::KnobGeometry;
using vantlekit::KnobSize;

namespace
{
// Blue (0xF2 = 242) is the strongest channel of this colour, which is why the tests that measure
// faint arc or glow colour on black read getBlue().
const juce::Colour accent (0xFF5FD0F2);
constexpr float pi = juce::MathConstants<float>::pi;

// Gives the colour as hex text with its alpha, for the messages of failed pixel comparisons, where
// the expected tolerance alone would not tell how far off the pixel was.
std::string show (juce::Colour c) { return c.toDisplayString (true).toStdString(); }
} // namespace

//==============================================================================
TEST (KnobGeometry, PearlMediumAt72)
{
    // The expected numbers fit a unit u = 72 / 160 = 0.45 and a medium factor of 1.18: the arc is
    // 4 * 0.45 * 1.18 = 2.124 wide. Its radius is 36 - 3 * 0.45 - 2.124 / 2 = 33.588, which keeps
    // the outer edge of the stroke inside the diameter.
    const auto g = KnobGeometry::make (Finish::pearl, 72.0f, KnobSize::medium);
    EXPECT_FLOAT_EQ (g.diameter, 72.0f);
    EXPECT_NEAR (g.arcWidth, 2.124f, 0.001f);
    EXPECT_NEAR (g.trackWidth, 2.124f, 0.001f);
    EXPECT_NEAR (g.glowWidth, 4.248f, 0.001f);
    EXPECT_NEAR (g.arcRadius, 33.588f, 0.001f);
    EXPECT_NEAR (g.faceRadius, 28.278f, 0.001f);
    // The pointer's ends are stored as fractions of the face radius, not as lengths, so they are
    // multiplied out here: 0.72 * 28.278 = 20.36 and 0.91 * 28.278 = 25.73.
    EXPECT_NEAR (g.pointerFrom * g.faceRadius, 20.36f, 0.01f);
    EXPECT_NEAR (g.pointerTo * g.faceRadius, 25.73f, 0.01f);
    EXPECT_NEAR (g.pointerWidth, 1.593f, 0.001f);
    EXPECT_NEAR (g.shadowSize, 7.2f, 0.0001f);
    // Pearl has neither a dot nor a window, and a radius of zero says so. The glass pearl and pill
    // checks in the next test cover the finishes where these are set.
    EXPECT_FLOAT_EQ (g.dotRadius, 0.0f);
    EXPECT_FLOAT_EQ (g.windowRadius, 0.0f);
}

TEST (KnobGeometry, OtherSizesAndFinishes)
{
    // The fields after size are the expected results, in the order in which the loop compares
    // them. Rows are filled by position, so a new field has to be added at the same place in each
    // row.
    struct Case { Finish finish; float d; KnobSize size; float arcWidth, trackWidth, glow, arcRadius, faceRadius, pointerWidth, shadow; };
    // The pearl rows show how the floors feed into the radii. At 160 the arc radius is 80 - 3 - 4
    // / 2 = 75. At 40 the arc would be 4 * 0.25 * 1.55 = 1.55 wide, the floor makes it 2, and the
    // radius follows from the widened stroke: 20 - 0.75 - 1 = 18.5.
    const Case cases[] = {
        // pearl, large, 160: u = 1, k = 1
        { Finish::pearl, 160.0f, KnobSize::large, 4.0f, 4.0f, 8.0f, 75.0f, 65.0f, 3.0f, 16.0f },
        // pearl, inline, 40: u = 0.25, k = 1.55; the floors of 2, 2 and 1.5 and no glow
        { Finish::pearl, 40.0f, KnobSize::inlineRow, 2.0f, 2.0f, 0.0f, 18.5f, 14.4f, 1.5f, 4.0f },
        // pearl, medium, 20: every floor
        { Finish::pearl, 20.0f, KnobSize::medium, 2.0f, 2.0f, 4.0f, 8.625f, 5.625f, 1.5f, 3.0f },
        // glass, large, 160
        { Finish::glass, 160.0f, KnobSize::large, 3.2f, 3.2f, 7.68f, 75.4f, 66.8f, 2.6f, 12.0f },
        // gradient, large, 160: track = 4 + arc
        { Finish::gradient, 160.0f, KnobSize::large, 3.0f, 7.0f, 7.8f, 74.5f, 62.0f, 3.0f, 10.0f },
        // outline, large, 160
        { Finish::outline, 160.0f, KnobSize::large, 2.6f, 1.4f, 7.8f, 74.0f, 68.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto g = KnobGeometry::make (c.finish, c.d, c.size);
        // The rows share one set of expectations, so the message has to name the row. The enums
        // are printed by their integer values.
        const auto where = "finish " + std::to_string ((int) c.finish) + " size " + std::to_string ((int) c.size);
        EXPECT_NEAR (g.arcWidth, c.arcWidth, 0.001f) << where;
        EXPECT_NEAR (g.trackWidth, c.trackWidth, 0.001f) << where;
        EXPECT_NEAR (g.glowWidth, c.glow, 0.001f) << where;
        EXPECT_NEAR (g.arcRadius, c.arcRadius, 0.001f) << where;
        EXPECT_NEAR (g.faceRadius, c.faceRadius, 0.001f) << where;
        EXPECT_NEAR (g.pointerWidth, c.pointerWidth, 0.001f) << where;
        EXPECT_NEAR (g.shadowSize, c.shadow, 0.001f) << where;
    }

    // Glass pearl is checked apart because its arc lies inside the face: the radius is counted
    // inwards from the face edge, 78 - 1.7 - 4 = 72.3. It also has a window of 0.7 of the face,
    // 54.6, which the table has no column for.
    const auto gp = KnobGeometry::make (Finish::glassPearl, 160.0f, KnobSize::large);
    EXPECT_FLOAT_EQ (gp.faceRadius, 78.0f);
    EXPECT_FLOAT_EQ (gp.arcRadius, 78.0f - 1.7f - 4.0f);
    EXPECT_FLOAT_EQ (gp.windowRadius, 78.0f * 0.7f);
    EXPECT_FLOAT_EQ (gp.glowWidth, 0.0f);
    EXPECT_FLOAT_EQ (KnobGeometry::make (Finish::pill, 160.0f, KnobSize::large).dotRadius, 4.2f);
}

TEST (KnobBounds, BoundsForEachSize)
{
    struct Case { KnobSize size; juce::Point<float> centre; float d; juce::Rectangle<int> want; };
    // A medium knob gets 40 units of room on each side for its texts: at centre x 96 and diameter
    // 72 the left edge is 96 - 36 - 40 = 20 and the width 72 + 80 = 152. The inline row has a
    // fractional centre and still yields whole pixels: its box runs from y 34 to 67 and so
    // encloses the circle, which spans 35.25 to 65.25.
    const Case cases[] = {
        { KnobSize::medium, { 96, 498 }, 72, { 20, 439, 152, 117 } },
        { KnobSize::medium, { 244, 498 }, 72, { 168, 439, 152, 117 } },
        { KnobSize::large, { 100, 100 }, 80, { 20, 32, 160, 154 } },
        { KnobSize::inlineRow, { 100.5f, 50.25f }, 30, { 31, 34, 147, 33 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vantlekit::Knob::boundsFor (c.size, c.centre, c.d), c.want) << (int) c.size;
}

//==============================================================================
TEST (KnobLayout, PearlMediumTextsAndBoxes)
{
    const auto& fonts = embeddedKitFonts();
    // The space in the value matters: the layout splits the text there into the number "4.5" and
    // the unit "dB/oct", which become two separate entries.
    const vantlekit::KnobTexts texts { "Tilt", "4.5 dB/oct", "round 1 kHz", "0", "6" };   // name, value, caption, low, high
    // This is the knob's centre inside its own bounds. For the first row of the bounds test it is
    // 96 - 20 = 76 and 498 - 439 = 59, so the boxes below are in the component's coordinates.
    const juce::Point<float> c (76, 59);
    const auto dark = juce::Colour (0xFF1D1F24);

    const auto l = vantlekit::knobLayout (fonts, Finish::pearl, KnobSize::medium, c, 72, texts, {}, accent, dark);
    // The entries come in a fixed order: name, number, unit, caption, low label, high label. The
    // tests address them by index, and a part that is absent shifts the later ones down.
    ASSERT_EQ (l.texts.size(), 6u);
    ASSERT_EQ (l.shapes.size(), 1u);
    EXPECT_EQ (l.shapes[0], juce::Rectangle<float> (40, 23, 72, 72));

    const auto& name = l.texts[0];
    EXPECT_EQ (name.text, "TILT");
    // The name box is as wide as the component and sits above the circle: the circle's top is at
    // 59 - 36 = 23 and the box starts 21 units higher, at 2. Texts are converted to upper case by
    // the layout, not by the caller.
    EXPECT_EQ (name.area, juce::Rectangle<float> (0, 2, 152, 15));
    EXPECT_FLOAT_EQ (name.font.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (name.font.getExtraKerningFactor(), 0.18f);
    EXPECT_EQ (name.colour, juce::Colour (0xFFF4F4F5));
    EXPECT_TRUE (name.halo);
    EXPECT_EQ (name.haloColour, juce::Colours::black.withAlpha (0.42f));

    // W is the pearl face radius from the geometry test and h the number's height, 0.56 * 28.278 =
    // 15.84. The number is sized by the face rather than by the diameter, so that it fits within
    // the ring.
    const float W = 28.278f, h = 0.56f * W;
    const auto& number = l.texts[1];
    EXPECT_EQ (number.text, "4.5");
    EXPECT_NEAR (number.font.getHeight(), h, 0.01f);
    EXPECT_NEAR (number.area.getX(), 76 - 0.9f * W, 0.01f);
    // With a unit below it the number moves up: its box starts 0.75 h above the centre and is 1.2
    // h high, so it ends 0.45 h below the centre. That is exactly where the unit's box begins, and
    // the two offsets have to change together.
    EXPECT_NEAR (number.area.getY(), 59 - 0.75f * h, 0.01f);
    EXPECT_NEAR (number.area.getWidth(), 1.8f * W, 0.01f);
    EXPECT_NEAR (number.area.getHeight(), 1.2f * h, 0.01f);
    EXPECT_EQ (number.colour, dark);
    EXPECT_TRUE (number.halo);
    // The halo contrasts with its text: the dark number gets a white one at 0.35, while the light
    // name above the knob got a black one at 0.42.
    EXPECT_EQ (number.haloColour, juce::Colours::white.withAlpha (0.35f));

    const auto& unit = l.texts[2];
    EXPECT_EQ (unit.text, "DB/OCT");
    EXPECT_FLOAT_EQ (unit.font.getHeight(), 8.0f);
    EXPECT_FLOAT_EQ (unit.font.getExtraKerningFactor(), 0.16f);
    EXPECT_NEAR (unit.area.getY(), 59 + 0.45f * h, 0.01f);
    EXPECT_FLOAT_EQ (unit.area.getHeight(), 12.0f);
    EXPECT_EQ (unit.colour, dark.withMultipliedAlpha (0.75f));

    const auto& caption = l.texts[3];
    EXPECT_EQ (caption.text, "ROUND 1 KHZ");
    EXPECT_EQ (caption.area, juce::Rectangle<float> (0, 98, 152, 12));
    EXPECT_FLOAT_EQ (caption.font.getHeight(), 9.5f);
    EXPECT_EQ (caption.colour, juce::Colour (0xFFA7A9B0));

    EXPECT_EQ (l.texts[4].text, "0");
    // The range labels sit at the lower left and right of the circle, 0.7 r sideways and 0.86 r
    // down. The low label is right-aligned and the high one left-aligned, so both texts hug the
    // knob and longer ones grow away from it.
    EXPECT_NEAR (l.texts[4].area.getX(), 76 - 0.7f * 36 - 62, 0.001f);
    EXPECT_NEAR (l.texts[4].area.getY(), 59 + 0.86f * 36 - 6, 0.001f);
    EXPECT_EQ (l.texts[4].justification, juce::Justification::centredRight);
    EXPECT_EQ (l.texts[5].text, "6");
    EXPECT_NEAR (l.texts[5].area.getX(), 76 + 0.7f * 36 + 6, 0.001f);
    EXPECT_EQ (l.texts[5].justification, juce::Justification::centredLeft);
}

TEST (KnobLayout, InksFollowTheState)
{
    const auto& fonts = embeddedKitFonts();
    // Caption and range stay empty here, so the layouts hold just the name and the value parts.
    // That is why the counts below are small, and why index 1 is the number throughout.
    vantlekit::KnobTexts texts;
    texts.name = "Speed";
    texts.value = "1.40 s";
    const auto dark = juce::Colour (0xFF1D1F24);
    const juce::Colour faint (0xFF6C6E76);

    vantlekit::State held;
    held.down = true;
    auto l = vantlekit::knobLayout (fonts, Finish::pearl, KnobSize::medium, { 76, 59 }, 72, texts, held, accent, dark);
    // With dark ink inside the knob a held value takes a darkened accent, which stays readable on
    // the light face. Light ink goes the other way, towards white, as the glass case further down
    // shows.
    EXPECT_EQ (l.texts[1].colour, accent.darker (0.45f));

    vantlekit::State off;
    off.disabled = true;
    l = vantlekit::knobLayout (fonts, Finish::pearl, KnobSize::medium, { 76, 59 }, 72, texts, off, accent, dark);
    // Disabled overrides the ink of the name outside the knob as well as that of the value inside
    // it.
    EXPECT_EQ (l.texts[0].colour, faint);
    EXPECT_EQ (l.texts[1].colour, faint);

    // A value without a space has no unit and sits centred on the knob (f = 0.6).
    texts.value = "60";
    l = vantlekit::knobLayout (fonts, Finish::pearl, KnobSize::medium, { 76, 59 }, 72, texts, {}, accent, dark);
    ASSERT_EQ (l.texts.size(), 2u);
    // Without a unit the 1.2 h box starts 0.6 h above the centre, half of its own height, and so
    // is centred: 59 - 0.6 * 15.84 = 49.5.
    EXPECT_NEAR (l.texts[1].area.getY(), 59 - 0.6f * 0.56f * 28.278f, 0.01f);

    // A long number shrinks, to no less than 0.55 of its height.
    texts.value = "12345678901234 Hz";
    l = vantlekit::knobLayout (fonts, Finish::pearl, KnobSize::medium, { 76, 59 }, 72, texts, {}, accent, dark);
    // The number's box is 1.8 * 28.278 = 50.9 wide, too narrow for fourteen digits at full height.
    // The text is long enough to hit the lower limit, so the expected height does not depend on
    // the font's exact widths.
    EXPECT_NEAR (l.texts[1].font.getHeight(), 0.55f * 0.56f * 28.278f, 0.01f);

    // Finishes 0 and 1 put the whole value below the knob.
    texts.value = "1.40 s";
    l = vantlekit::knobLayout (fonts, Finish::gradient, KnobSize::medium, { 76, 59 }, 72, texts, {}, accent, dark);
    ASSERT_EQ (l.texts.size(), 2u);
    EXPECT_EQ (l.texts[1].text, "1.40 S");
    // The value starts 2 units under the circle, 59 + 36 + 2 = 97, and is a single entry: for this
    // finish it is not split at the space.
    EXPECT_EQ (l.texts[1].area, juce::Rectangle<float> (0, 97, 152, 15.5f));

    // The inline arrangement: name left, value right, no halo, nothing else.
    texts.caption = "ignored";
    l = vantlekit::knobLayout (fonts, Finish::pearl, KnobSize::inlineRow, { 100, 50 }, 30, texts, {}, accent, dark);
    ASSERT_EQ (l.texts.size(), 2u);
    // The name ends 6 units left of the circle, 33 + 46 = 79 against 100 - 15 = 85, and the value
    // starts 6 units right of it, 115 + 6 = 121. The caption set above must not add a third entry.
    EXPECT_EQ (l.texts[0].area, juce::Rectangle<float> (33, 43, 46, 14));
    EXPECT_EQ (l.texts[1].area, juce::Rectangle<float> (121, 43, 52, 14));
    EXPECT_FALSE (l.texts[0].halo);
    EXPECT_FALSE (l.texts[1].halo);
}

TEST (KnobLayout, ValueTextReplacesTheStaticValue)
{
    vantlekit::Knob knob (embeddedKitFonts(), Finish::pearl, KnobSize::medium, "Tilt", accent);
    knob.centre = { 76, 59 };
    knob.diameter = 72;
    knob.setRange (0.0, 6.0, 0.1);
    knob.setValue (3.0, juce::dontSendNotification);
    // The static text is used while valueText is empty. Once the function is set it wins, and
    // layout() calls it with the current value, 3.0. Its result goes through the same split into
    // number and unit.
    knob.texts.value = "static";
    EXPECT_EQ (knob.layout().texts[1].text, "STATIC");
    knob.valueText = [] (double v) { return juce::String (v, 1) + " dB/oct"; };
    EXPECT_EQ (knob.layout().texts[1].text, "3.0");
    EXPECT_EQ (knob.layout().texts[2].text, "DB/OCT");
}

//==============================================================================
TEST (KnobPainter, CacheIsBuiltPerScaleDiameterAndFinish)
{
    // The painter keeps the parts that depend on scale, diameter and finish in the image `base`
    // and draws the rest on top for each call. One painter serves the whole test, since the cache
    // lives in it.
    vantlekit::KnobPainter painter;
    painter.colour = accent;
    auto drawAt = [&] (float scale, float diameter, float value, vantlekit::State s = {})
    {
        kittest::render (160, 160, scale, juce::Colours::black,
                         [&] (juce::Graphics& g) { painter.draw (g, { 80, 80 }, diameter, value, s); });
        // The address of the pixel data identifies the cached image: the same address means that
        // it was reused, another one that draw() made a new image.
        return painter.base.getPixelData();
    };

    const auto* first = drawAt (1.0f, 72, 0.3f);
    EXPECT_EQ (painter.base.getWidth(), 95);
    EXPECT_EQ (painter.base.getHeight(), 95);
    // baseSize is in drawing units while the image is in pixels. Both are 95 at scale 1, and at
    // scale 2 the same 95 units take 190 pixels.
    EXPECT_FLOAT_EQ (painter.baseSize, 95.0f);

    vantlekit::State busy;
    busy.hover = busy.down = busy.focused = busy.learning = true;
    // Value, state and colour change with each movement or theme and must stay out of the cache
    // key. If one of them entered it, the base would be redrawn on each mouse move.
    EXPECT_EQ (drawAt (1.0f, 72, 0.9f, busy), first) << "value and state do not rebuild";
    painter.colour = juce::Colours::red;
    EXPECT_EQ (drawAt (1.0f, 72, 0.1f), first) << "colour does not rebuild";

    const auto* twice = drawAt (2.0f, 72, 0.1f);
    EXPECT_NE (twice, first);
    EXPECT_EQ (painter.base.getWidth(), 190);
    EXPECT_EQ (drawAt (2.0f, 72, 0.7f), twice);

    const auto* wider = drawAt (2.0f, 80, 0.7f);
    EXPECT_NE (wider, twice) << "a new diameter rebuilds";
    painter.finish = Finish::glass;
    EXPECT_NE (drawAt (2.0f, 80, 0.7f), wider) << "a new finish rebuilds";

    // At this scale and diameter the image would come out very small, so both lower limits are
    // checked with one call.
    drawAt (0.1f, 10, 0.5f);
    EXPECT_GE (painter.base.getWidth(), 4) << "never below 4 x 4 pixels";
    EXPECT_FLOAT_EQ (painter.cachedScale, 0.25f) << "a scale below 0.25 counts as 0.25";
}

TEST (KnobPainter, ArcPointerAndRingsInPixels)
{
    const auto bg = juce::Colour (0xFF000000);
    const juce::Point<float> c (80, 80);
    const auto geo = KnobGeometry::make (Finish::pearl, 72, KnobSize::medium);

    auto paint = [&] (float value, vantlekit::State s)
    {
        vantlekit::KnobPainter painter;
        painter.colour = accent;
        return kittest::render (160, 160, 2.0f, bg, [&] (juce::Graphics& g) { painter.draw (g, c, 72, value, s); });
    };
    // The top of the arc ring (12 o'clock) and the ring just outside it at 6 o'clock.
    const juce::Point<float> top (c.x, c.y - geo.arcRadius);
    // The rings for focus and learning run 2.5 units outside the arc's outer edge, here 33.588 +
    // 1.062 + 2.5 = 37.15 from the centre. Six o'clock lies in the gap of the sweep, so neither
    // track nor arc gets near the sample.
    const float ringRadius = geo.arcRadius + geo.arcWidth / 2.0f + 2.5f;
    const juce::Point<float> bottomRing (c.x, c.y + ringRadius);

    const auto full = paint (1.0f, {});
    const auto none = paint (0.0f, {});
    EXPECT_TRUE (kittest::near (kittest::pixelAt (full, top.x, top.y, 2.0f), accent, 10))
        << show (kittest::pixelAt (full, top.x, top.y, 2.0f));
    EXPECT_LT (kittest::pixelAt (none, top.x, top.y, 2.0f).getBlue(), 140) << "no arc at value 0, only the track";
    // Out-of-range values must look exactly like the nearest end, so this compares pixels for
    // equality instead of allowing a tolerance.
    const auto below = paint (-0.5f, {});
    EXPECT_EQ (kittest::pixelAt (below, top.x, top.y, 2.0f), kittest::pixelAt (none, top.x, top.y, 2.0f)) << "clamped";

    vantlekit::State off;
    off.disabled = true;
    const auto disabled = paint (1.0f, off);
    EXPECT_TRUE (kittest::near (kittest::pixelAt (disabled, top.x, top.y, 2.0f), juce::Colour (0xFF6C6E76), 10))
        << "the arc in inkFaint at full opacity: " << show (kittest::pixelAt (disabled, top.x, top.y, 2.0f));
    // The sample is 14.1 units from the centre, well inside the face of 28.3 and short of the
    // pointer, which starts at 20.4 whatever its angle. It therefore shows the cached base alone.
    const auto face = kittest::pixelAt (full, c.x + 10, c.y + 10, 2.0f);
    const auto faceOff = kittest::pixelAt (disabled, c.x + 10, c.y + 10, 2.0f);
    // The background is black, so drawing the base at opacity 0.45 simply scales each channel by
    // 0.45. On another background this check would have to blend.
    EXPECT_NEAR (faceOff.getGreen(), 0.45 * face.getGreen(), 3.0) << "the cached base at 0.45";

    vantlekit::State learning;
    learning.learning = true;
    EXPECT_TRUE (kittest::near (kittest::pixelAt (paint (0.5f, learning), bottomRing.x, bottomRing.y, 2.0f),
                                juce::Colour (0xFFFFB020), 12));
    vantlekit::State focused;
    focused.focused = true;
    EXPECT_TRUE (kittest::near (kittest::pixelAt (paint (0.5f, focused), bottomRing.x, bottomRing.y, 2.0f),
                                bg.overlaidWith (accent.withAlpha (0.7f)), 12));
    EXPECT_LT (kittest::pixelAt (full, bottomRing.x, bottomRing.y, 2.0f).getBrightness(), 0.2f) << "no ring when idle";

}

TEST (KnobPainter, HoverAndHoldRaiseTheFaceRingAndTheGlow)
{
    const juce::Point<float> c (80, 80);
    const auto geo = KnobGeometry::make (Finish::pearl, 72, KnobSize::medium);
    // Each call uses a new painter, so no cached image carries over between the states being
    // compared.
    auto paint = [&] (float scale, bool hover, bool down, bool disabled)
    {
        vantlekit::State s;
        s.hover = hover;
        s.down = down;
        s.disabled = disabled;
        vantlekit::KnobPainter painter;
        painter.colour = accent;
        return kittest::render (160, 160, scale, juce::Colours::black,
                                [&] (juce::Graphics& g) { painter.draw (g, c, 72, 1.0f, s); });
    };

    // The face ring: a 1-unit white ring centred on the face edge. Just outside the face (on the
    // dark shadow) it brightens the pixel by its alpha: 0.1 when hovered, 0.18 while held.
    const juce::Point<float> outside (c.x - geo.faceRadius - 0.4f, c.y);
    auto ringPixel = [&] (bool hover, bool down, bool disabled)
    { return kittest::pixelAt (paint (4.0f, hover, down, disabled), outside.x, outside.y, 4.0f); };
    const auto idle = ringPixel (false, false, false), hovered = ringPixel (true, false, false),
               held = ringPixel (true, true, false);
    // Recovers the alpha of a white overlay from the pixels before and after. White at alpha a
    // turns a channel u into u + a * (255 - u), so dividing the rise by 255 - u gives a. For
    // example 55 becomes 75 at alpha 0.1, and 20 / 200 = 0.1.
    auto lift = [] (juce::Colour under, juce::Colour over) { return (float) (over.getGreen() - under.getGreen()) / (float) (255 - under.getGreen()); };
    EXPECT_NEAR (lift (idle, hovered), 0.1f, 0.02f) << show (idle) << " -> " << show (hovered);
    EXPECT_NEAR (lift (idle, held), 0.18f, 0.02f) << show (idle) << " -> " << show (held);
    EXPECT_EQ (ringPixel (true, false, true), ringPixel (false, false, true)) << "no face ring on a disabled knob";

    // The glow: just beyond the under-stroke at 12 o'clock only the glow (glowWidth wide) is
    // drawn; its alpha is 0.16, 0.2 when hovered, and 0.256 in the brighter held colour.
    // At scale 8 the sampled pixel row spans 1/8 unit, between the two stroke edges.
    const float underEdge = geo.arcRadius + (geo.arcWidth + 1.6f) / 2.0f, glowEdge = geo.arcRadius + geo.glowWidth / 2.0f;
    // At scale 8 the limit of 0.25 is two pixels. If the geometry makes the band narrower, the
    // test stops here instead of measuring a mixture of strokes.
    ASSERT_GT (glowEdge - underEdge, 0.25f);
    const float r = (underEdge + glowEdge) / 2.0f;
    auto glowPixel = [&] (bool hover, bool down, bool disabled)
    { return kittest::pixelAt (paint (8.0f, hover, down, disabled), c.x, c.y - r, 8.0f); };
    const auto glowIdle = glowPixel (false, false, false), glowHover = glowPixel (true, false, false),
               glowHeld = glowPixel (true, true, false);
    // Guards the ratios below: with a very dark pixel, rounding to whole channel values would
    // swamp them. At alpha 0.16 the accent's blue should give about 0.16 * 242 = 39.
    ASSERT_GT (glowIdle.getBlue(), 20) << show (glowIdle);
    EXPECT_NEAR ((float) glowHover.getBlue() / (float) glowIdle.getBlue(), 0.2f / 0.16f, 0.08f)
        << show (glowIdle) << " -> " << show (glowHover);
    const float heldBlue = (float) accent.brighter (0.18f).getBlue();
    // On black a channel is alpha times colour, so the ratio combines the stronger alpha with the
    // brighter colour. Alpha alone gives 0.256 / 0.16 = 1.6, and the brighter blue adds very
    // little, as it is already near 255.
    EXPECT_NEAR ((float) glowHeld.getBlue() / (float) glowIdle.getBlue(), (0.256f * heldBlue) / (0.16f * (float) accent.getBlue()), 0.1f)
        << show (glowIdle) << " -> " << show (glowHeld);
    EXPECT_LT (glowPixel (true, false, true).getBrightness(), 0.02f) << "no glow and no under-stroke when disabled";
}

TEST (KnobPainter, InsideInkByFinish)
{
    vantlekit::KnobPainter p;
    // A new painter starts with a finish whose inside ink is dark. Glass picks its ink by what
    // lies behind it, light unless brightBehind is set, whereas outline stays light even with
    // brightBehind still on.
    EXPECT_EQ (p.insideInk(), juce::Colour (0xFF1D1F24));
    p.finish = Finish::glass;
    EXPECT_EQ (p.insideInk(), juce::Colour (0xFFF4F4F5));
    p.brightBehind = true;
    EXPECT_EQ (p.insideInk(), juce::Colour (0xFF15171B));
    p.finish = Finish::outline;
    EXPECT_EQ (p.insideInk(), juce::Colour (0xFFF4F4F5));
}

//==============================================================================
TEST (KnobHits, CircleWithFourUnitsToSpare)
{
    vantlekit::Knob knob (embeddedKitFonts(), Finish::pearl, KnobSize::medium, "Tilt", accent);
    knob.setBounds (0, 0, 152, 117);
    knob.centre = { 76, 59 };
    knob.diameter = 72;
    // The radius is 36 and the hit circle 4 units larger, so a distance of 40 is still a hit and
    // 41 is not. The component is far larger than the circle, and without this test clicks on its
    // texts would grab the knob.
    EXPECT_TRUE (knob.hitTest (76 + 40, 59));
    EXPECT_FALSE (knob.hitTest (76 + 41, 59));
    EXPECT_TRUE (knob.hitTest (76, 59 - 40));
    EXPECT_FALSE (knob.hitTest (2, 2)) << "the corners, on the texts, fall through";
}

TEST (KnobSetup, ConstructionState)
{
    vantlekit::Knob knob (embeddedKitFonts(), Finish::pearl, KnobSize::medium, "Speed", accent);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // JUCE measures these angles clockwise from twelve o'clock. The sweep thus starts at the lower
    // left, passes the top at 2 pi and ends at the lower right, 1.5 pi in all, the same range that
    // the arc tests sample.
    EXPECT_NEAR (knob.getRotaryParameters().startAngleRadians, 1.25f * pi, 1e-5f);
    EXPECT_NEAR (knob.getRotaryParameters().endAngleRadians, 2.75f * pi, 1e-5f);
    EXPECT_TRUE (knob.getRotaryParameters().stopAtEnd);
    EXPECT_FALSE (knob.getVelocityBasedMode());
    EXPECT_EQ (knob.getName(), "Speed");
    EXPECT_EQ (knob.getTitle(), "Speed");
    EXPECT_EQ (knob.texts.name, "Speed");
    EXPECT_FLOAT_EQ (knob.diameter, 160.0f);
    EXPECT_TRUE (knob.getWantsKeyboardFocus());
}

//==============================================================================
// A knob in a real window, driven with synthesized mouse and key events through the window's
// peer, so the framework's own mouse tracking, double-click counting and focus handling run.
class KnobInWindow : public ::testing::Test, private juce::Slider::Listener
{
protected:
    void SetUp() override
    {
        // Without a display the test is skipped before a window or knob exists. TearDown still
        // runs then, so it has to cope with an empty knob and a host that never reached the
        // desktop.
        if (! spcz::platform::prepareWindowSystem())
            GTEST_SKIP() << "no display";
        host.setBounds (100, 100, 300, 200);
        host.setWantsKeyboardFocus (false);
        host.addToDesktop (0);
        host.setVisible (true);
        // The peer exists only once the host is on the desktop, so it has to be fetched after
        // addToDesktop().
        peer = host.getPeer();
        make (KnobSize::medium);
    }

    void TearDown() override
    {
        // The knob goes first, while the window it belongs to is still there. It is a child of the
        // host but owned by the fixture, since addAndMakeVisible() by reference takes no
        // ownership.
        knob.reset();
        if (host.isOnDesktop())
            host.removeFromDesktop();
    }

    // Replaces the knob with a new one of the given size at the same spot of the window, so a test
    // can call it again in a loop. Destroying the old knob also takes it out of the host.
    void make (KnobSize size)
    {
        knob = std::make_unique<vantlekit::Knob> (embeddedKitFonts(), Finish::pearl, size, "Tilt", accent);
        knob->setBounds (vantlekit::Knob::boundsFor (size, { 150, 100 }, 72));
        // The knob wants its centre in its own coordinates. For a medium one the bounds start at
        // (74, 41), so the window point (150, 100) becomes (76, 59). The events below are sent in
        // window coordinates and hit that same point.
        knob->centre = juce::Point<float> (150, 100) - knob->getPosition().toFloat();
        knob->diameter = 72;
        // An interval of 0 makes the range continuous, so the drag tests can compare exact
        // proportions. The key test sets its own step.
        knob->setRange (0.0, 6.0, 0.0);
        knob->setValue (0.0, juce::dontSendNotification);
        knob->addListener (this);
        knob->onContextClick = [this] (const juce::MouseEvent&) { ++contexts; };
        host.addAndMakeVisible (*knob);
        // Resetting the counters last drops anything the setup above may have reported, so each
        // size starts counting from zero.
        starts = ends = contexts = 0;
    }

    // Sends one mouse event at a position in the host. `mods` holds the buttons that are down as
    // well as the keys, so a press, a move and a release differ just in how it changes from one
    // call to the next. The clock advances 30 ms per event, whatever the real time is.
    void send (juce::Point<float> pos, juce::ModifierKeys mods)
    {
        time += 30;
        testsupport::sendToWindow (host, pos, mods, time);
    }

    // A press at the knob's centre, moved by `dy` units up in steps, released there.
    void drag (juce::ModifierKeys mods, float up)
    {
        const juce::Point<float> c (150, 100);
        // The pointer first arrives without buttons, from a slightly different place, so that the
        // knob is already under the mouse when the press comes.
        send (c + juce::Point<float> (-3, 0), {});
        send (c, {});
        send (c, mods);
        // The pointer moves in four equal steps rather than one jump, so the knob sees a real
        // drag. With `up` = 0 it stays at the centre and the whole sequence is a plain click.
        for (int i = 1; i <= 4; ++i)
            send (c - juce::Point<float> (0, up * (float) i / 4.0f), mods);
        send (c - juce::Point<float> (0, up), {});
        time += 1000;  // the next press starts a new click
    }

    void doubleClick (juce::ModifierKeys mods) { doubleClick (mods, mods); }

    // Two presses in quick succession at one place, the first with `first`, the second with `second`.
    void doubleClick (juce::ModifierKeys first, juce::ModifierKeys second)
    {
        const juce::Point<float> c (150, 100);
        send (c, {});
        // Each pass sends a press and a release, 30 ms apart, so the two presses are 60 ms apart,
        // close enough to count as a double click.
        for (auto mods : { first, second })
        {
            send (c, mods);
            // The release clears the mouse buttons but keeps keys such as Ctrl or Alt, as if the
            // key were held a little longer than the button.
            send (c, juce::ModifierKeys (mods.getRawFlags() & ~juce::ModifierKeys::allMouseButtonModifiers));
        }
        time += 1000;
    }

    // Slider::Listener requires this one, but the tests read the value from the knob directly and
    // count just the starts and ends of gestures.
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { ++starts; }
    void sliderDragEnded (juce::Slider*) override { ++ends; }

    juce::Component host;
    std::unique_ptr<vantlekit::Knob> knob;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
    int starts = 0, ends = 0, contexts = 0;
};

TEST_F (KnobInWindow, DragSensitivityPerSize)
{
    ASSERT_NE (peer, nullptr);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    struct Case { KnobSize size; float pixelsForFullRange; };
    for (const auto& c : { Case { KnobSize::large, 260.0f }, Case { KnobSize::medium, 220.0f }, Case { KnobSize::inlineRow, 160.0f } })
    {
        make (c.size);
        drag (left, 40.0f);
        // The value moves in proportion to the distance: 40 units on a medium knob give 6 * 40 /
        // 220 = 1.09, on a large one 0.92 and on an inline one 1.5.
        EXPECT_NEAR (knob->getValue(), 6.0 * 40.0 / c.pixelsForFullRange, 0.01) << "size " << (int) c.size;
        EXPECT_EQ (starts, 1);
        EXPECT_EQ (ends, 1);
    }
}

TEST_F (KnobInWindow, ContextClicksNeverMoveTheValue)
{
    ASSERT_NE (peer, nullptr);
    // The value sits in the middle of the range, so an unwanted movement in either direction would
    // show. Taken as a drag, the 60 units below would add 6 * 60 / 220 = 1.64.
    knob->setValue (3.0, juce::dontSendNotification);
    const juce::ModifierKeys contextMods[] = {
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
    };
    int expected = 0;
    for (auto mods : contextMods)
    {
        drag (mods, 60.0f);
        ++expected;
        EXPECT_EQ (contexts, expected) << "the callback runs once, at the press";
        EXPECT_DOUBLE_EQ (knob->getValue(), 3.0);
        EXPECT_EQ (starts, 0) << "no gesture";
        // The flag marks a context press from press to release. If it stayed set, the next
        // ordinary press could be treated as a context one.
        EXPECT_FALSE (knob->contextClick) << "cleared at the release";
    }

    knob->onContextClick = nullptr;
    drag (contextMods[0], 60.0f);
    EXPECT_DOUBLE_EQ (knob->getValue(), 3.0) << "without a callback nothing happens either";
}

TEST_F (KnobInWindow, DoubleClicksResetOnlyWhenPlain)
{
    ASSERT_NE (peer, nullptr);
    // Arguments: reset on double click enabled, value 4.5, and Alt as the key with which a single
    // click resets too. The value 1.0 set below differs from it, so a wrong reset cannot go
    // unnoticed.
    knob->setDoubleClickReturnValue (true, 4.5, juce::ModifierKeys::altModifier);

    knob->setValue (1.0, juce::dontSendNotification);
    doubleClick (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0) << "a right double click";
    doubleClick (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0) << "a Ctrl double click";
    // Each press of a context double click runs the callback, so two such double clicks give four
    // calls. The mixed pairs below add one each, which makes six.
    EXPECT_EQ (contexts, 4);

    // The framework counts a Ctrl press and a plain press (same button) as one double click.
    const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    // Either order must be refused. The plain press may come second, when the framework reports
    // the double click, or first, when the Ctrl press completes it, so looking at the modifiers of
    // one press is not enough.
    doubleClick (ctrlLeft, leftButton);
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0) << "a Ctrl click, then a plain one";
    doubleClick (leftButton, ctrlLeft);
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0) << "a plain click, then a Ctrl one";
    EXPECT_EQ (contexts, 6);

    doubleClick (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_DOUBLE_EQ (knob->getValue(), 4.5) << "a plain double click";

    knob->setValue (1.0, juce::dontSendNotification);
    // No movement is involved: a drag of 0 units is a single click, which resets because of the
    // Alt key given above.
    drag (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 0.0f);
    EXPECT_DOUBLE_EQ (knob->getValue(), 4.5) << "an Alt click";
}

TEST_F (KnobInWindow, ArrowKeysAreChangeGestures)
{
    ASSERT_NE (peer, nullptr);
    knob->setRange (0.0, 6.0, 0.1);
    // Two steps below the maximum, so that two keys reach it and the third has nowhere to go.
    knob->setValue (5.8, juce::dontSendNotification);
    knob->grabKeyboardFocus();
    ASSERT_TRUE (knob->hasKeyboardFocus (false));

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (knob->getValue(), 5.9, 1e-9);
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (ends, 1);

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_NEAR (knob->getValue(), 6.0, 1e-9);
    EXPECT_EQ (starts, 2);
    EXPECT_EQ (ends, 2);

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (knob->getValue(), 6.0, 1e-9);
    // A start without a change would give a host that records gestures an empty one. At the
    // maximum the step is clamped to the same value, and neither counter moves.
    EXPECT_EQ (starts, 2) << "no gesture for a step that changes nothing";

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::leftKey));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_NEAR (knob->getValue(), 5.8, 1e-9);
    // Left and down each step back by 0.1, so the value returns to 5.8 and both counters rise by
    // two.
    EXPECT_EQ (starts, 4);
    EXPECT_EQ (ends, 4);
}

TEST (KnobPainter, PearlTrackFaceEdgeAndPointerColours)
{
    const juce::Point<float> c (80, 80);
    const auto geo = KnobGeometry::make (Finish::pearl, 72, KnobSize::medium);
    // Mid grey instead of black, because the track is made of a dark and a light layer: black
    // strokes would not show on a black background.
    const auto bg = juce::Colour (0xFF808080);
    auto paint = [&] (float value, bool disabled)
    {
        vantlekit::State s;
        s.disabled = disabled;
        vantlekit::KnobPainter painter;
        painter.colour = accent;
        return kittest::render (160, 160, 4.0f, bg, [&] (juce::Graphics& g) { painter.draw (g, c, 72, value, s); });
    };
    const auto idle = paint (0.5f, false);

    // The track at 12 o'clock with no value arc over it: black 0.26 (trackWidth + 1 wide) under
    // white 0.3 (1 wide).
    const auto zero = paint (0.0f, false);
    // In numbers: grey 128 under black at 0.26 becomes about 95, and white at 0.3 over that gives
    // about 143. The sample 0.1 off the centre line sees both layers. The one at 1.3 sees just the
    // black, whose half width is (2.124 + 1) / 2 = 1.56.
    const auto under = bg.overlaidWith (juce::Colours::black.withAlpha (0.26f));
    EXPECT_TRUE (kittest::near (kittest::pixelAt (zero, c.x, c.y - geo.arcRadius - 0.1f, 4.0f),
                                under.overlaidWith (juce::Colours::white.withAlpha (0.3f)), 3))
        << show (kittest::pixelAt (zero, c.x, c.y - geo.arcRadius - 0.1f, 4.0f));
    EXPECT_TRUE (kittest::near (kittest::pixelAt (zero, c.x, c.y - geo.arcRadius - 1.3f, 4.0f), under, 3))
        << show (kittest::pixelAt (zero, c.x, c.y - geo.arcRadius - 1.3f, 4.0f));

    // The face edge: 0xFFB9BDC6, one unit wide just inside the face radius (right side, where no
    // sheen reaches).
    const auto edge = kittest::pixelAt (idle, c.x + geo.faceRadius - 0.4f, c.y, 4.0f);
    EXPECT_TRUE (kittest::near (edge, juce::Colour (0xFFB9BDC6), 3)) << show (edge);

    // The pointer, straight up at value 0.5, from 0.72 to 0.91 of the face radius: 0xFF23252B,
    // inkFaint at full opacity when disabled.
    const float mid = c.y - 0.5f * (geo.pointerFrom + geo.pointerTo) * geo.faceRadius;
    EXPECT_TRUE (kittest::near (kittest::pixelAt (idle, c.x, mid, 4.0f), juce::Colour (0xFF23252B), 3))
        << show (kittest::pixelAt (idle, c.x, mid, 4.0f));
    EXPECT_TRUE (kittest::near (kittest::pixelAt (paint (0.5f, true), c.x, mid, 4.0f), juce::Colour (0xFF6C6E76), 3))
        << show (kittest::pixelAt (paint (0.5f, true), c.x, mid, 4.0f));
    // This point is 1.2 units nearer to the centre than the pointer's start. The round cap reaches
    // back by half the pointer's width, 0.8, so the bright face must show here.
    const float inner = c.y - geo.pointerFrom * geo.faceRadius + 1.2f;   // beyond the round cap
    EXPECT_GT (kittest::pixelAt (idle, c.x, inner, 4.0f).getBrightness(), 0.8f) << "the pointer starts at 0.72 of the face";
}

TEST (KnobPainter, ArcSpansTheWholeSweepAndTheRingsStack)
{
    const juce::Point<float> c (80, 80);
    const auto geo = KnobGeometry::make (Finish::pearl, 72, KnobSize::medium);
    auto paint = [&] (float value, vantlekit::State s, KnobSize size = KnobSize::medium, juce::Colour bg = juce::Colours::black)
    {
        vantlekit::KnobPainter painter;
        painter.colour = accent;
        painter.size = size;
        return kittest::render (160, 160, 4.0f, bg, [&] (juce::Graphics& g) { painter.draw (g, c, 72, value, s); });
    };
    // Reads the pixel at an angle measured clockwise from twelve o'clock, the same way as the
    // knob's sweep. With y growing downwards, angle 0 is straight up and pi is straight below the
    // centre.
    auto onArc = [&] (const juce::Image& im, float angle, float radius)
    { return kittest::pixelAt (im, c.x + radius * std::sin (angle), c.y - radius * std::cos (angle), 4.0f); };

    // At 1 the arc runs from 1.25 pi to 2.75 pi; at 0.5 only to the top; above 1 is clamped.
    const auto full = paint (1.0f, {}), half = paint (0.5f, {}), over = paint (1.7f, {});
    // The outer two angles lie 0.05 radians inside the ends, about 1.7 units along the arc, so the
    // sample is not on the edge where the stroke stops.
    for (float angle : { 1.25f * pi + 0.05f, 1.6f * pi, 2.4f * pi, 2.75f * pi - 0.05f })
        EXPECT_TRUE (kittest::near (onArc (full, angle, geo.arcRadius), accent, 10)) << angle << " " << show (onArc (full, angle, geo.arcRadius));
    EXPECT_FALSE (kittest::near (onArc (half, 2.75f * pi - 0.05f, geo.arcRadius), accent, 60)) << "only the track past the value";
    EXPECT_EQ (onArc (over, 2.4f * pi, geo.arcRadius), onArc (full, 2.4f * pi, geo.arcRadius));
    // This angle lies 0.15 radians past the end, about 5 units along the circle. A value of 1.7
    // that was not clamped would paint the accent there.
    EXPECT_EQ (onArc (over, 2.75f * pi + 0.15f, geo.arcRadius), onArc (full, 2.75f * pi + 0.15f, geo.arcRadius))
        << "nothing drawn past the end";

    // The learn ring is drawn over the focus ring.
    vantlekit::State both;
    both.focused = both.learning = true;
    const float ring = geo.arcRadius + geo.arcWidth / 2.0f + 2.5f;
    EXPECT_TRUE (kittest::near (onArc (paint (0.5f, both), pi, ring), juce::Colour (0xFFFFB020), 6))
        << show (onArc (paint (0.5f, both), pi, ring));

    // The dark under-stroke (arcWidth + 1.6) is drawn only when enabled. Inline knobs have no
    // glow, so just outside the track only the under-stroke lies there.
    const auto inlineGeo = KnobGeometry::make (Finish::pearl, 72, KnobSize::inlineRow);
    ASSERT_FLOAT_EQ (inlineGeo.glowWidth, 0.0f);
    // Averages the outer half widths of track and under-stroke. For diameter 72 these are 3.79 / 2
    // = 1.895 and 4.39 / 2 = 2.195, so the sample lies 2.045 outside the centre line. The gap is
    // 0.3 units, a little over one pixel at scale 4.
    const float between = inlineGeo.arcRadius + (inlineGeo.trackWidth + 1.0f + inlineGeo.arcWidth + 1.6f) / 4.0f;
    const auto grey = juce::Colour (0xFF808080);
    vantlekit::State off;
    off.disabled = true;
    EXPECT_TRUE (kittest::near (onArc (paint (1.0f, {}, KnobSize::inlineRow, grey), 1.6f * pi, between),
                                grey.overlaidWith (juce::Colours::black.withAlpha (0.3f)), 3))
        << show (onArc (paint (1.0f, {}, KnobSize::inlineRow, grey), 1.6f * pi, between));
    EXPECT_EQ (onArc (paint (1.0f, off, KnobSize::inlineRow, grey), 1.6f * pi, between), grey) << "no under-stroke when disabled";
}

TEST_F (KnobInWindow, StateDuringPressesAndFocus)
{
    ASSERT_NE (peer, nullptr);
    const juce::Point<float> c (150, 100);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    send (c + juce::Point<float> (-3, 0), {});
    send (c, {});
    EXPECT_TRUE (knob->state().hover);
    EXPECT_FALSE (knob->state().down);

    send (c, left);
    EXPECT_TRUE (knob->state().hover);
    EXPECT_TRUE (knob->state().down);
    send (c, {});
    // Moves the clock on, so the presses in the loop below are not counted together with this one.
    time += 1000;

    // While a context press is held the knob shows neither hover nor down.
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        send (c, mods);
        EXPECT_TRUE (knob->contextClick);
        EXPECT_FALSE (knob->state().hover);
        EXPECT_FALSE (knob->state().down);
        send (c, {});
        // The mouse never left the knob, so hover has to come back by itself at the release,
        // without another movement.
        EXPECT_TRUE (knob->state().hover) << "hover again after the release";
        time += 1000;
    }

    // Focus shows only while the mouse is elsewhere; learning is what the editor writes.
    knob->grabKeyboardFocus();
    ASSERT_TRUE (knob->hasKeyboardFocus (false));
    EXPECT_FALSE (knob->state().focused) << "under the mouse";
    // A point in the host's corner, outside the knob's bounds. Moving the mouse there leaves the
    // keyboard focus where it was.
    send ({ 10, 10 }, {});
    EXPECT_TRUE (knob->state().focused);
    EXPECT_FALSE (knob->state().learning);
    knob->learning = true;
    EXPECT_TRUE (knob->state().learning);
    knob->setEnabled (false);
    EXPECT_TRUE (knob->state().disabled);
}

TEST (KnobPainter, TickMarksShowOnTheLightGlassPearlFace)
{
    const juce::Point<float> c (100, 100);
    const float d = 160.0f;
    const auto geo = KnobGeometry::make (Finish::glassPearl, d, KnobSize::large);
    vantlekit::KnobPainter painter;
    painter.finish = Finish::glassPearl;
    painter.size = KnobSize::large;
    painter.colour = accent;
    const auto image = kittest::render (200, 200, 2.0f, juce::Colours::black,
                                        [&] (juce::Graphics& g) { painter.draw (g, c, d, 0.0f, {}); });

    // Eleven marks along the sweep, ending just inside the arc: long ones (0.035 d) at the ends
    // and the middle, short ones (0.02 d) between.
    const float outer = geo.arcRadius - geo.arcWidth, sweep = 1.5f * pi;
    // Gives the brightness at the middle of a mark of the given length, at a fraction of the
    // sweep. Fraction 0.5 is at 1.25 pi + 0.75 pi = 2 pi, straight up.
    auto at = [&] (float fraction, float length)
    {
        const float a = 1.25f * pi + fraction * sweep, r = outer - 0.5f * length;
        return kittest::pixelAt (image, c.x + r * std::sin (a), c.y - r * std::cos (a), 2.0f).getBrightness();
    };
    // Eleven marks lie 0.1 apart, so 0.45 falls halfway between two of them and 0.2 falls on a
    // short one. The face is measured first and serves as the reference for both kinds of mark.
    const float face = at (0.45f, 0.02f * d);                  // between two marks
    EXPECT_GT (face, 0.6f) << "the light face";
    EXPECT_LT (at (0.5f, 0.035f * d), face - 0.25f) << "the long middle mark";
    EXPECT_LT (at (0.2f, 0.02f * d), face - 0.12f) << "a short mark";
    EXPECT_GT (at (0.2f, 0.02f * d), at (0.5f, 0.035f * d)) << "short marks are fainter";
}

TEST (KnobPainter, TinyAndZeroDiametersDrawWithoutFault)
{
    // Goes through six finishes with three diameters each, with the rings switched on and a
    // backdrop set. Diameter 0 is the hardest case: radii may shrink to nothing, but the cached
    // image must still have at least 4 pixels per side.
    for (auto finish : { Finish::gradient, Finish::pill, Finish::outline, Finish::glass, Finish::pearl, Finish::glassPearl })
        for (float d : { 0.0f, 1.0f, 6.0f })
        {
            vantlekit::KnobPainter painter;
            painter.finish = finish;
            painter.colour = accent;
            painter.backdrop = juce::Image (juce::Image::RGB, 8, 8, true);
            vantlekit::State s;
            s.hover = s.focused = s.learning = true;
            kittest::render (40, 40, 2.0f, juce::Colours::black, [&] (juce::Graphics& g) { painter.draw (g, { 20, 20 }, d, 0.7f, s); });
            EXPECT_GE (painter.base.getWidth(), 4) << (int) finish << " " << d;
        }
}

TEST (KnobLayout, LargeSizeAndTheOtherFinishes)
{
    const auto& fonts = embeddedKitFonts();
    const vantlekit::KnobTexts texts { "Mix", "40 %", "wet", "dry", "wet" };   // name, value, caption, low, high
    const juce::Point<float> c (200, 150);
    const float d = 110, r = 55;
    const auto light = juce::Colour (0xFFF4F4F5), dim = juce::Colour (0xFFA7A9B0);

    // Large pearl: name 12.5 at cy - r - 26; number 0.40 W; unit 10; caption 10.5 at cy + r + 6,
    // 14 high; range labels 9.5.
    auto l = vantlekit::knobLayout (fonts, Finish::pearl, KnobSize::large, c, d, texts, {}, accent, juce::Colour (0xFF1D1F24));
    ASSERT_EQ (l.texts.size(), 6u);
    // For diameter 110 the unit is 0.6875 and the face radius 44.69, so the number is 0.40 * 44.69
    // = 17.9 high. A large knob uses a smaller share of its face than the 0.56 of a medium one.
    const float W = KnobGeometry::make (Finish::pearl, d, KnobSize::large).faceRadius;
    EXPECT_EQ (l.texts[0].area, juce::Rectangle<float> (c.x - r - 40, c.y - r - 26, d + 80, 16.5f));
    EXPECT_FLOAT_EQ (l.texts[0].font.getHeight(), 12.5f);
    EXPECT_NEAR (l.texts[1].font.getHeight(), 0.40f * W, 0.01f);
    EXPECT_NEAR (l.texts[1].area.getY(), c.y - 0.75f * 0.40f * W, 0.01f);
    EXPECT_FLOAT_EQ (l.texts[2].font.getHeight(), 10.0f);
    EXPECT_EQ (l.texts[3].area, juce::Rectangle<float> (c.x - r - 40, c.y + r + 6, d + 80, 14));
    EXPECT_FLOAT_EQ (l.texts[3].font.getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (l.texts[3].font.getExtraKerningFactor(), 0.14f);
    EXPECT_FLOAT_EQ (l.texts[4].font.getHeight(), 9.5f);
    EXPECT_FLOAT_EQ (l.texts[4].font.getExtraKerningFactor(), 0.1f);
    EXPECT_EQ (l.texts[4].colour, dim);
    EXPECT_TRUE (l.texts[4].halo);

    // Glass with a dark backdrop: the inside ink is light, so a black halo, the unit at 0.7 and,
    // while held, the colour mixed 35 % towards white.
    vantlekit::State held;
    held.down = true;
    l = vantlekit::knobLayout (fonts, Finish::glass, KnobSize::medium, c, d, texts, held, accent, light);
    // The layout goes by the ink it is given: with light ink the held colour is mixed towards
    // white, where the dark ink of the pearl test led to a darkened accent.
    const auto toWhite = accent.interpolatedWith (juce::Colours::white, 0.35f);
    EXPECT_EQ (l.texts[1].colour, toWhite);
    EXPECT_EQ (l.texts[1].haloColour, juce::Colours::black.withAlpha (0.42f));
    EXPECT_TRUE (l.texts[1].halo);
    // The unit follows the held colour of the number and differs just in alpha, 0.7 with light ink
    // against 0.75 with dark.
    EXPECT_EQ (l.texts[2].colour, toWhite.withAlpha (0.7f));

    // Glass pearl measures the number by its window; outline by 0.96 r with height 0.24 d (0.17 d
    // when large) and no halo inside.
    l = vantlekit::knobLayout (fonts, Finish::glassPearl, KnobSize::medium, c, d, texts, {}, accent, light);
    const float window = KnobGeometry::make (Finish::glassPearl, d, KnobSize::medium).windowRadius;
    EXPECT_NEAR (l.texts[1].area.getWidth(), 1.8f * window, 0.01f);
    EXPECT_NEAR (l.texts[1].font.getHeight(), 0.56f * window, 0.01f);
    for (auto size : { KnobSize::medium, KnobSize::large })
    {
        l = vantlekit::knobLayout (fonts, Finish::outline, size, c, d, texts, {}, accent, light);
        // Outline takes the radius itself as its measure: 1.8 * 0.96 * 55 = 95 wide. The height
        // depends on the diameter and size, 0.24 * 110 = 26.4 for medium and 0.17 * 110 = 18.7 for
        // large.
        EXPECT_NEAR (l.texts[1].area.getWidth(), 1.8f * 0.96f * r, 0.01f);
        EXPECT_NEAR (l.texts[1].font.getHeight(), (size == KnobSize::large ? 0.17f : 0.24f) * d, 0.01f);
        EXPECT_FALSE (l.texts[1].halo);
        EXPECT_EQ (l.texts[1].colour, light) << "the plain value ink";
    }

    // Pill, large: value below at 17 with kerning 0.04, caption under it.
    l = vantlekit::knobLayout (fonts, Finish::pill, KnobSize::large, c, d, texts, held, accent, light);
    // Five entries instead of six, because the value below the knob keeps its unit. The caption
    // therefore moves up to index 2.
    ASSERT_EQ (l.texts.size(), 5u);
    const float y1 = c.y + r + 3;
    EXPECT_EQ (l.texts[1].text, "40 %");
    EXPECT_EQ (l.texts[1].area, juce::Rectangle<float> (c.x - r - 40, y1, d + 80, 20));
    EXPECT_FLOAT_EQ (l.texts[1].font.getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (l.texts[1].font.getExtraKerningFactor(), 0.04f);
    EXPECT_EQ (l.texts[1].colour, toWhite) << "held";
    // The caption is placed from the value's font height, 17, plus 2, not from the height of its
    // box, which is 20. With y1 = 208 it starts at 227, one unit above the box's lower edge.
    EXPECT_EQ (l.texts[2].area, juce::Rectangle<float> (c.x - r - 40, y1 + 17 + 2, d + 80, 14));
    EXPECT_EQ (l.texts[2].colour, dim);
}
