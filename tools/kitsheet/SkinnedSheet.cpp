/*
 * Paints one tall reference picture in a fixed 1280 by 1640 unit space and returns it as an image
 * at the requested scale. A short-lived Page holds the fonts and runs the sections from top to
 * bottom, each taking the y where it starts and handing back the y for the next. Controls are
 * painted straight through the kit's drawing calls with made-up states, so no live components or
 * mouse input are involved. Positions are hand-set constants, so making one section taller pushes
 * down everything below it.
 */
#include "SkinnedSheet.h"

#include "BinaryData.h"
#include "editor/EmbeddedResource.h"
#include "kit/KitBase.h"
#include "kit/KitKeys.h"
#include "kit/KitKnob.h"
#include "kit/Segmented.h"

#include <functional>
#include <vector>

namespace kitsheet
{

namespace
{
using vantlekit::Finish;
using vantlekit::Icon;
using vantlekit::KnobSize;
using vantlekit::State;

// Page size in layout units, not pixels; render multiplies both by the scale. The sections end at
// y = 1633, so only 7 units are spare before the last row is clipped and pageH has to grow.
constexpr int pageW = 1280;
constexpr int pageH = 1640;

// Indexed by the same integer that is cast to Finish, so the order must follow that enum. The
// loops over finishes stop at a literal 6 and need changing along with this list.
const char* const finishNames[] = { "GRADIENT", "PILL", "OUTLINE", "GLASS", "PEARL", "GLASS PEARL" };

// One column of the key grid. Lit sits beside State because the button call takes it as an
// argument of its own.
struct NamedState
{
    const char* name;
    State state;
    bool lit;
};

// The flags are positional, and a pressed look is made with hover and down both true, as when the
// pointer is over the control.
State make (bool hover, bool down, bool disabled, bool focused = false, bool learning = false)
{
    State s;
    s.hover = hover;
    s.down = down;
    s.disabled = disabled;
    s.focused = focused;
    s.learning = learning;
    return s;
}

class Page
{
public:
    Page() : fonts (embeddedFontPair<vantlekit::KitFonts>()) {}

    juce::Image render (float scale)
    {
        // Rounding gives whole pixel sizes at fractional scales: 1.5 gives 1920 by 2460. The
        // transform below then lets all later drawing use page units.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (pageW * scale), juce::roundToInt (pageH * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (vantle::palette().ground);

        // Any scale above 1 takes the larger artwork, so 1.5 shrinks it rather than enlarging the
        // small one. If the picture can't be decoded, the plain ground colour already painted
        // stays as the backdrop.
        const auto scene = scale > 1.0f ? juce::ImageCache::getFromMemory (BinaryData::scene2x_jpg, BinaryData::scene2x_jpgSize)
                                        : juce::ImageCache::getFromMemory (BinaryData::scene1x_jpg, BinaryData::scene1x_jpgSize);
        if (scene.isValid())
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (scene, juce::Rectangle<float> (0, 0, (float) pageW, (float) pageH),
                         juce::RectanglePlacement::fillDestination);
        }

        // The order of these calls is the order on the page, since each result feeds the next. The
        // segmented section comes last and so returns nothing.
        float y = 16.0f;
        y = drawKeys (g, y);
        y = drawGlyphs (g, y);
        y = drawKnobs (g, y);
        drawSegmented (g, y);
        return image;
    }

private:
    void caption (juce::Graphics& g, const juce::String& text, float x, float y, float w, bool bold = false)
    {
        const auto font = fonts.get (bold, bold ? 10.0f : 9.0f, bold ? 0.14f : 0.06f);
        const float tw = font.getStringWidthFloat (text) + 8.0f;
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The dark plate keeps text readable over the scene. It starts 4 units left of the text
        // and is 8 wider than it, leaving 4 on each side, but is never wider than w.
        g.fillRoundedRectangle (x - 4.0f, y, juce::jmin (w, tw), 13.0f, 3.0f);
        g.setColour (bold ? vantle::palette().text : vantle::palette().textDim);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (x, y, w, 13.0f), juce::Justification::centredLeft, false);
    }

    static std::vector<NamedState> keyStates()
    {
        return { { "OFF", make (false, false, false), false },       { "HOVER", make (true, false, false), false },
                 { "DOWN", make (true, true, false), false },        { "LIT", make (false, false, false), true },
                 { "LIT HOVER", make (true, false, false), true },   { "LIT DOWN", make (true, true, false), true },
                 { "DISABLED", make (false, false, true), false },   { "DISABLED LIT", make (false, false, true), true } };
    }

    float drawKeys (juce::Graphics& g, float y)
    {
        caption (g, "KEYS: EVERY FINISH AND STATE (PEAK WITH LAMP, RESET WITHOUT)", 20, y, 600, true);
        y += 20.0f;
        const auto states = keyStates();
        for (size_t i = 0; i < states.size(); ++i)
            caption (g, states[i].name, 120.0f + (float) i * 142.0f, y, 130);
        y += 18.0f;

        for (int f = 0; f < 6; ++f)
        {
            caption (g, finishNames[f], 20, y + 8.0f, 96);
            for (size_t i = 0; i < states.size(); ++i)
            {
                // A pair takes 70 + 4 + 60 = 134 of the 142 unit column, and the headings above
                // use the same formula. The eighth column ends at 1248, inside the page.
                const float x = 120.0f + (float) i * 142.0f;
                const auto& s = states[i];
                vantlekit::Draw::button (g, fonts, (Finish) f, { x, y, 70, 26 }, "PEAK", s.lit, s.state,
                                         vantle::palette().accent, Icon::none, true);
                vantlekit::Draw::button (g, fonts, (Finish) f, { x + 74.0f, y, 60, 26 }, "RESET", s.lit, s.state,
                                         vantle::palette().accent, Icon::none, false);
            }
            y += 40.0f;
        }

        // Label fitting: a long label shrinks, a two-line label, a tall key.
        caption (g, "LABELS: SHRINK TO FIT, TWO LINES, TALL KEY", 20, y, 400);
        y += 18.0f;
        const auto accent = vantle::palette().accent;
        vantlekit::Draw::button (g, fonts, Finish::pearl, { 120, y, 92, 28 }, "RESOLUTION", false, {}, accent, Icon::none, false);
        vantlekit::Draw::button (g, fonts, Finish::pearl, { 230, y, 60, 28 }, "RESOLUTION", false, {}, accent, Icon::none, false);
        // Starting 6 units higher centres the 40 unit keys on the 28 unit ones beside them: both
        // have their middle at y + 14.
        vantlekit::Draw::button (g, fonts, Finish::pearl, { 310, y - 6, 92, 40 }, "PEAK\nHOLD", true, {}, accent, Icon::none, false);
        vantlekit::Draw::button (g, fonts, Finish::pearl, { 420, y - 6, 120, 40 }, "FREEZE", true, {}, accent, Icon::none, true);
        return y + 52.0f;
    }

    float drawGlyphs (juce::Graphics& g, float y)
    {
        caption (g, "GLYPHS: ICON KEYS, ICON WITH LABEL (TALL AND SHORT), INK ON THE FINISHES", 20, y, 700, true);
        y += 20.0f;
        const auto accent = vantle::palette().accent;
        // Icons come from casting 1 to 14, so this range has to match the enum. The differing
        // remainders spread the lit look over different icons: 12 is lit in the upper two rows, 9
        // in the first and last.
        for (int i = 1; i <= 14; ++i)
        {
            const float x = 120.0f + (float) (i - 1) * 76.0f;
            vantlekit::Draw::button (g, fonts, Finish::pearl, { x, y, 34, 34 }, {}, i % 3 == 0, {}, accent, (Icon) i, false);
            vantlekit::Draw::button (g, fonts, Finish::glass, { x + 38.0f, y, 34, 34 }, {}, i % 3 == 0, {}, accent, (Icon) i, false);
            vantlekit::Draw::button (g, fonts, Finish::pearl, { x, y + 42.0f, 72, 44 }, "GLYPH", i % 4 == 0, {}, accent, (Icon) i, false);
            vantlekit::Draw::button (g, fonts, Finish::pearl, { x, y + 94.0f, 72, 26 }, "KEY", i % 4 == 1, {}, accent, (Icon) i, false);
        }
        caption (g, "PEARL / GLASS", 20, y + 10.0f, 96);
        caption (g, "H 44", 20, y + 58.0f, 96);
        caption (g, "H 26", 20, y + 100.0f, 96);
        return y + 140.0f;
    }

    // Draws the knob at centre c with diameter d, then its texts on top. The same finish, size,
    // centre and state go to the layout so the texts match the knob. The caller sets finish and
    // colour beforehand; size is overwritten here and stays on the painter.
    void knobAt (juce::Graphics& g, vantlekit::KnobPainter& painter, KnobSize size, juce::Point<float> c, float d,
                 float value, const State& s, const juce::String& name, const juce::String& valueText)
    {
        painter.size = size;
        painter.draw (g, c, d, value, s);
        vantlekit::KnobTexts texts;
        texts.name = name;
        texts.value = valueText;
        if (size == KnobSize::large)
        {
            texts.caption = "ROUND 1 KHZ";
            texts.low = "0";
            texts.high = "6";
        }
        for (const auto& item : vantlekit::knobLayout (fonts, painter.finish, size, c, d, texts, s, painter.colour,
                                                       painter.insideInk()).texts)
            item.draw (g);
    }

    float drawKnobs (juce::Graphics& g, float y)
    {
        caption (g, "KNOBS (MEDIUM, 72): EVERY FINISH AND STATE", 20, y, 600, true);
        y += 20.0f;
        struct KnobState { const char* name; State state; float value; };
        const KnobState states[] = {
            { "OFF", make (false, false, false), 0.75f },     { "HOVER", make (true, false, false), 0.75f },
            { "DOWN", make (true, true, false), 0.75f },      { "DISABLED", make (false, false, true), 0.75f },
            { "FOCUSED", make (false, false, false, true), 0.5f }, { "LEARNING", make (false, false, false, false, true), 0.5f },
            { "AT 0", make (false, false, false), 0.0f },     { "AT 1", make (false, false, false), 1.0f },
        };
        for (size_t i = 0; i < std::size (states); ++i)
            caption (g, states[i].name, 150.0f + (float) i * 140.0f - 30.0f, y, 120);
        y += 16.0f;

        for (int f = 0; f < 6; ++f)
        {
            caption (g, finishNames[f], 20, y + 50.0f, 96);
            vantlekit::KnobPainter painter;
            painter.finish = (Finish) f;
            painter.colour = vantle::palette().accent;
            for (size_t i = 0; i < std::size (states); ++i)
            {
                const auto& s = states[i];
                // The readout treats the 0 to 1 value as a 0 to 6 range, so 0.75 reads "4.5
                // dB/oct".
                const juce::String text = juce::String (6.0f * s.value, 1) + " dB/oct";
                // With a radius of 36, the knob spans y + 23 to y + 95 of its 124 unit row,
                // leaving space above and below for texts.
                knobAt (g, painter, KnobSize::medium, { 150.0f + (float) i * 140.0f, y + 59.0f }, 72, s.value, s.state, "Tilt", text);
            }
            y += 124.0f;
        }

        caption (g, "SIZES: LARGE 110 WITH CAPTION AND RANGE LABELS, INLINE 28", 20, y, 600);
        y += 40.0f;
        // This painter and the small one keep KnobPainter's default finish; the one between them
        // sets its own. The readouts here are typed by hand, so a changed value needs its text
        // changed too.
        vantlekit::KnobPainter pearl;
        pearl.colour = vantle::palette().accent;
        knobAt (g, pearl, KnobSize::large, { 200, y + 55.0f }, 110, 0.62f, {}, "Tilt", "3.7 dB/oct");
        vantlekit::KnobPainter glass;
        glass.finish = Finish::gradient;
        glass.colour = vantle::palette().accent;
        knobAt (g, glass, KnobSize::large, { 420, y + 55.0f }, 110, 0.3f, {}, "Speed", "0.42 s");
        vantlekit::KnobPainter small;
        small.colour = vantle::palette().accent;
        knobAt (g, small, KnobSize::inlineRow, { 680, y + 30.0f }, 28, 0.4f, {}, "Mix", "40 %");
        knobAt (g, small, KnobSize::inlineRow, { 680, y + 80.0f }, 28, 0.8f, make (true, true, false), "Mix", "80 %");
        return y + 150.0f;
    }

    void drawSegmented (juce::Graphics& g, float y)
    {
        caption (g, "SEGMENTED: EVERY FINISH (SELECTED, HOVERED, DISABLED, EMPTY)", 20, y, 600, true);
        y += 22.0f;
        const juce::StringArray labels { "STEREO", "MID", "SIDE", "L", "R" };
        const std::vector<Icon> none;
        const auto accent = vantle::palette().accent;
        for (int f = 0; f < 6; ++f)
        {
            // Two finishes share a row: integer division picks the row and the remainder the side.
            // For f = 3 that is row 1, 44 units down, at x = 660.
            const float row = y + (float) (f / 2) * 44.0f;
            const float x = f % 2 == 0 ? 20.0f : 660.0f;
            caption (g, finishNames[f], x, row + 8.0f, 96);
            // The two numbers after the labels are the selected and the hovered segment, and -1
            // means none is hovered.
            vantlekit::Draw::segmented (g, fonts, (Finish) f, { x + 90.0f, row, 230, 29 }, labels, 0, 2, {}, accent, none);
            vantlekit::Draw::segmented (g, fonts, (Finish) f, { x + 330.0f, row, 150, 29 }, { "60 DB", "90 DB", "120 DB" }, 1, -1,
                                        make (false, false, true), accent, none);
            // An empty label list with selection 0 checks that the drawing copes with an index
            // that matches no segment.
            vantlekit::Draw::segmented (g, fonts, (Finish) f, { x + 490.0f, row, 60, 29 }, {}, 0, -1, {}, accent, none);
        }
    }

    vantlekit::KitFonts fonts;
};
} // namespace

// Each call builds a new Page, so nothing carries over between scales. The scale must be large
// enough for both sides to round to at least one pixel.
juce::Image renderSkinnedSheet (float scale)
{
    Page page;
    return page.render (scale);
}

} // namespace kitsheet
