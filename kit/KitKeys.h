// The skinned kit's shared enumerations, its key component and the free drawing functions that
// paint keys (body, lamp, glyph, label). The knob painter and the segmented control reuse the
// inks, the glass body, the label writer, accentOnWhite and the glyphs.
//
// Message thread only; colours come from vantlekit::inks() and a few fixed body colours.
#pragma once

#include "kit/KitBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantlekit
{

/** The surface finish of a kit control. */
enum class Finish : int
{
    gradient = 0,    // dark gradient body
    pill = 1,        // fully rounded flat body
    outline = 2,     // translucent body with a thin outline
    glass = 3,       // translucent glass body
    pearl = 4,       // light pearl body, tinted with the key colour when lit
    glassPearl = 5   // glass when off, pearl when on
};

/** The interaction state handed to every kit painter. */
struct State
{
    bool hover = false;     // the mouse is over the control (or dragging it)
    bool down = false;      // a mouse button is held on the control
    bool disabled = false;  // the component is not enabled
    bool focused = false;   // keyboard focus (knob and segmented control only)
    bool learning = false;  // pending target of a MIDI learn (knob only)
};

/** The kit glyphs built by iconPath. */
enum class Icon : int
{
    none = 0,
    play = 1,
    stop = 2,
    download = 3,
    close = 4,
    grip = 5,
    power = 6,
    snowflake = 7,
    square = 8,
    chevron = 9,
    dot = 10,
    sine = 11,
    triangle = 12,
    pulse = 13,
    ramp = 14
};

/** The glyph of `icon` centred in `r`, as an outline to fill (stroked glyphs are already turned
    into outlines). Values outside 1..14 give an empty path. */
juce::Path iconPath (Icon icon, juce::Rectangle<float> r);

namespace Draw
{
/** A whole key in `r`: body, optional lamp at the left end, optional glyph, label. */
void button (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> r,
             const juce::String& text, bool lit, const State& state, juce::Colour colour, Icon icon,
             bool lamp);

/** The key body alone, snapped to the device pixel grid, 0.5 lower while pressed. */
void keyBody (juce::Graphics& g, Finish finish, juce::Rectangle<float> r, bool lit, const State& state,
              juce::Colour colour);

/** The glass and pearl bodies on an already snapped rectangle; `alpha` scales every colour. */
void glassBody (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool lit, const State& state,
                juce::Colour colour, float alpha);
void pearlBody (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool lit, const State& state,
                juce::Colour colour, float alpha);

/** The colour of a key's label and glyph. */
juce::Colour keyInk (Finish finish, bool lit, const State& state, juce::Colour colour);

/** The colour of a key's lamp dot (without its glow). */
juce::Colour lampColour (Finish finish, bool lit, const State& state, juce::Colour colour);

/** The body's corner radius for a key of height `h`. */
float keyRadius (Finish finish, float h);

/** `r` snapped to the pixel grid of a context with physical pixel scale `scale` (at least
    0.25): each of x, y, w, h becomes round(v · p) / p, halves away from zero. */
juce::Rectangle<float> snapped (juce::Rectangle<float> r, float scale);

/** The label size of a key of height `h` without a glyph: 9 when 0.42 h is below 9, else
    min(12, 0.42 h). */
float labelSize (float h);

/** The font a kit label of `height` uses in `r`: bold with kerning 0.14, shrunk (to no less than
    0.72 of the height, kerning 0.10) when the upper-case text is wider than r.width − 8. */
juce::Font labelFont (const KitFonts& fonts, const juce::String& text, juce::Rectangle<float> r, float height);

/** A kit label: upper case, bold, centred, shrunk to fit; a line feed splits it into two lines
    of 0.92 × the height, centred as a pair. */
void text (juce::Graphics& g, const KitFonts& fonts, const juce::String& text, juce::Rectangle<float> r,
           juce::Colour colour, float height);

/** `c` darkened in steps of 0.25 (at most six) until its perceived brightness is at most 0.55. */
juce::Colour accentOnWhite (juce::Colour c);
} // namespace Draw

/** A kit key: a button drawn by Draw::button. Its on/off state is the toggle state, its label
    the button text. */
class Key : public juce::Button
{
public:
    Key (const KitFonts& fonts, Finish finish, juce::String name, juce::Colour colour, Icon icon, bool lamp);

    /** The rectangle Draw::button paints into: the local bounds shrunk by 0.5 at the left and
        right and 1 at the top and bottom. */
    juce::Rectangle<float> keyArea() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const KitFonts& fonts;
    const Finish finish;
    const juce::Colour colour;
    const Icon icon;
    const bool lamp;
};

} // namespace vantlekit
