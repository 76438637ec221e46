// The kit's rotary control: a juce::Slider in a rotary drag style, painted by a KnobPainter
// (a static picture cached per device scale, diameter and finish, plus live arc, pointer and
// rings), with its texts laid out as data by knobLayout. A right-button or Ctrl press is a
// context click: it goes to onContextClick and never moves the value.
//
// Message thread only.
#pragma once

#include "kit/KitBase.h"
#include "kit/KitKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantlekit
{

/** Knob sizes: the factor that scales strokes and the arrangement of the texts. */
enum class KnobSize : int
{
    large = 0,     // k 1.0: name above, value and caption below or inside, larger type
    medium = 1,    // k 1.18: as large with smaller type
    inlineRow = 2  // k 1.55: name at the left, value at the right, nothing else
};

/** The static texts of a knob; empty strings are not laid out. */
struct KnobTexts
{
    juce::String name, value, caption, low, high;
};

/** Every stroke and radius of a knob, scaled from its diameter, finish and size. */
struct KnobGeometry
{
    float diameter = 0.0f;
    float arcRadius = 0.0f;
    float trackWidth = 0.0f;
    float arcWidth = 0.0f;
    float glowWidth = 0.0f;
    float faceRadius = 0.0f;
    float pointerFrom = 0.0f;  // fractions of faceRadius
    float pointerTo = 0.0f;
    float pointerWidth = 0.0f;
    float dotRadius = 0.0f;
    float shadowSize = 0.0f;
    float windowRadius = 0.0f;

    static KnobGeometry make (Finish finish, float diameter, KnobSize size);
};

/** Draws a knob: a cached static picture (track, shadow, face, sheen) and the live layers (value
    arc, pointer, hover, focus and learn rings). */
struct KnobPainter
{
    Finish finish = Finish::pearl;
    KnobSize size = KnobSize::medium;
    juce::Colour colour;
    bool bipolar = false;
    float startAngle = 1.25f * juce::MathConstants<float>::pi;
    float endAngle = 2.75f * juce::MathConstants<float>::pi;

    juce::Image base;
    juce::Image sheen;
    juce::Image backdrop;
    juce::Image frost;
    bool brightBehind = false;
    float cachedScale = 0.0f, cachedDiameter = 0.0f;
    float baseSize = 0.0f, sheenSize = 0.0f;
    Finish cachedFinish = Finish::pearl;

    /** Paints the knob centred at `centre` for `proportion` (0..1) of the range. */
    void draw (juce::Graphics& g, juce::Point<float> centre, float diameter, float proportion, const State& state);

    /** The ink of texts inside the face. */
    juce::Colour insideInk() const;

    void ensureCache (const KnobGeometry& geometry, float scale);
    void makeFrost (const KnobGeometry& geometry, float scale);
    void paintBase (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geometry);
    void paintSheen (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geometry);
    static void pearlDisc (juce::Graphics& g, juce::Point<float> c, float radius);
    void paintWindow (juce::Graphics& g, juce::Point<float> c, float radius);
    void drawArc (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geometry, float v, const State& state);
    void drawPointer (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geometry, float v, const State& state);
    void drawRim (juce::Graphics& g, juce::Point<float> c, const KnobGeometry& geometry, const State& state);
};

/** The texts and the one shape (the knob's square) of a knob. */
Layout knobLayout (const KitFonts& fonts, Finish finish, KnobSize size, juce::Point<float> centre, float diameter,
                   const KnobTexts& texts, const State& state, juce::Colour colour, juce::Colour insideInk);

class Knob : public juce::Slider
{
public:
    Knob (const KitFonts& fonts, Finish finish, KnobSize size, juce::String name, juce::Colour colour);

    /** The texts for the current value and state. */
    Layout layout() const;

    State state() const;

    /** The smallest integer rectangle holding a knob of this size and its texts. */
    static juce::Rectangle<int> boundsFor (KnobSize size, juce::Point<float> centre, float diameter);

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    KnobPainter painter;
    KnobTexts texts;
    std::function<juce::String (double)> valueText;
    std::function<juce::String (double)> captionText;
    std::function<void (const juce::MouseEvent&)> onContextClick;
    const KitFonts& fonts;
    const KnobSize size;
    float diameter = 160.0f;
    juce::Point<float> centre;
    bool contextClick = false;
    bool learning = false;

private:
    // A press of the current run of clicks was a context press: the double click that the run
    // completes is ignored (the framework reports a double click after the release, with no
    // buttons held, and counts a Ctrl press and a plain press as one double click).
    bool contextInClicks = false;
};

} // namespace vantlekit
