// The kit's shared colour sets, typeface pairs and layout records.
//
// Two namespaces share this header: `vantle` (palette, fonts and the layout records of the dark
// keys, preset field, engage key and LED meter) and `vantlekit` (inks, kit fonts and the layout
// records of the skinned keys and knobs, whose texts may carry a halo).
//
// Everything here is for the message thread only; the two colour sets are built once, on first
// use, as function-local statics.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace vantle
{

/** The twelve fixed colours of the kit. Reach the one shared set through palette(). */
struct Palette
{
    juce::Colour ground      { 0xFF000000 };
    juce::Colour face        { 0xFF1B1B1D };
    juce::Colour faceHover   { 0xFF2A2A2E };
    juce::Colour faceEdge    { 0xFF2E2E33 };
    juce::Colour text        { 0xFFF4F4F4 };
    juce::Colour textDim     { 0xFFA9ABB0 };
    juce::Colour textOnLight { 0xFF000000 };
    juce::Colour accent      { 0xFF5FD0F2 };
    juce::Colour warm        { 0xFFFFB020 };
    juce::Colour panel       { 0xFF121214 };
    juce::Colour edge        { 0xFF34353A };
    juce::Colour rule        { 0xFF2A2B30 };
};

/** The one palette of the process, built on the first call. */
const Palette& palette();

/** A regular and a bold typeface; either may be null, and get() then falls back to the
    system sans-serif. */
struct Fonts
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;

    /** The font for one text: the bold or regular face at `height`, with `kerning` as extra
        kerning factor (left untouched when it is 0). */
    juce::Font get (bool bold, float height, float kerning) const;
};

/** One laid-out text of a control, in the control's local coordinates. */
struct TextItem
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    juce::Justification justification { juce::Justification::centred };
    juce::Colour colour;

    /** Bounds of the glyphs that drawing this item would ink: one line cut at the area's width
        (no ellipsis), justified into the area. Empty text gives the empty rectangle. */
    juce::Rectangle<float> ink() const;

    /** Draws the text in its font and colour: one line into the area, justified, no ellipsis. */
    void draw (juce::Graphics& g) const;
};

/** One area a control occupies (a key box, the round engage key, the LED strip). */
struct Shape
{
    juce::Rectangle<float> bounds;
};

/** What one control draws: its texts, then its shapes, in the order it adds them. */
struct Layout
{
    std::vector<TextItem> texts;
    std::vector<Shape> shapes;
};

} // namespace vantle

namespace vantlekit
{

/** The eight fixed inks of the second kit namespace. Reach the shared set through inks(). */
struct Inks
{
    juce::Colour ink      { 0xFFF4F4F5 };
    juce::Colour inkDim   { 0xFFA7A9B0 };
    juce::Colour inkFaint { 0xFF6C6E76 };
    juce::Colour well     { 0xFF0C0D0F };
    juce::Colour body     { 0xFF1B1C20 };
    juce::Colour bodyHigh { 0xFF2A2C31 };
    juce::Colour sheen    { 0x24FFFFFF };
    juce::Colour inkDark  { 0xFF0B0B0D };
};

/** The one set of inks of the process, built on the first call. */
const Inks& inks();

/** The kit's typeface pair; the same rules as vantle::Fonts. */
struct KitFonts
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;

    juce::Font get (bool bold, float height, float kerning) const;
};

/** One laid-out text with an optional halo behind it. */
struct TextItem
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<float> area;
    juce::Justification justification { juce::Justification::centred };
    juce::Colour colour;
    bool halo = false;
    juce::Colour haloColour;

    /** Draws the halo (when set: the text five times in haloColour, at the area moved by
        (0, +1), (+1, 0), (-1, 0), (0, -1) and (0, +1.6)), then the text in its own colour. */
    void draw (juce::Graphics& g) const;

    /** The five halo offsets, in drawing order, in the coordinates of the drawing context. */
    static const std::array<juce::Point<float>, 5>& haloOffsets();
};

/** What one kit control draws: its texts and the areas it occupies. */
struct Layout
{
    std::vector<TextItem> texts;
    std::vector<juce::Rectangle<float>> shapes;
};

} // namespace vantlekit
