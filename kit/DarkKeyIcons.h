#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantle
{

/** The line glyphs of the header keys and the engage key. */
enum class Icon : int
{
    none = 0,
    menu = 1,
    save = 2,
    previous = 3,
    next = 4,
    undo = 5,
    redo = 6,
    settings = 7,
    help = 8,
    power = 9
};

/** One drawing step of a glyph: a path that is either filled or stroked. */
struct IconStroke
{
    juce::Path path;
    bool filled = false;
    float thickness = 0.0f;  // stroke thickness in pixels, 0 for a filled step
};

/** The steps that draw `icon` centred on `area`, in drawing order. Empty for `none` and for any
    value outside the known glyphs. The glyph's unit is one eighteenth of the area's smaller side. */
std::vector<IconStroke> iconStrokes (Icon icon, juce::Rectangle<float> area);

/** Sets `colour` on `g` (always) and draws the glyph centred on `area`. */
void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> area, juce::Colour colour);

} // namespace vantle
