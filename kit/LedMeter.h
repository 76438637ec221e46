// A small stereo level meter: a caption, two rows of sixteen LED dots (left above right), the
// letters "L" and "R", and the louder channel's level as text underneath. Its owner feeds it
// block peaks with the elapsed time; the meter applies its own ballistics (instant rise, a fall
// of 26 dB per second) and repaints only the dots and the text that changed. It paints from two
// kept pictures of itself (every dot unlit, every dot lit; the caption and the letters in both),
// made at the context's pixel scale, and draws the level text on top.
#pragma once

#include "kit/KeptPicture.h"
#include "kit/KitBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle
{

class LedMeter : public juce::Component
{
public:
    LedMeter (const Fonts& fonts, juce::String caption);

    /** Feeds the highest absolute sample values of both channels since the last call (linear,
        1.0 = full scale) and the seconds since the last call. A peak that is not a finite
        number reads as silence; a negative or undefined time counts as no time. */
    void push (float peakL, float peakR, double seconds);

    /** The caption, the level text, "L" and "R", then the dot strip. */
    Layout layout() const;

    void paint (juce::Graphics& g) override;

    /** Paints the meter with paths and glyphs, as the kept pictures hold it. */
    void paintDirectly (juce::Graphics& g) const;

    /** Dots per row, the dB the dots cover, the fall rate and the lowest level. */
    static constexpr int dotCount = 16;
    static constexpr float floorDb = -100.0f;
    static constexpr float fallDbPerSecond = 26.0f;

    /** The number of lit dots for a level in dB (0 to 16). */
    static int litDots (float levelDb);

    /** The level text for a level in dB: "-INF DB" at or below -48.5, else one decimal and " DB". */
    static juce::String levelText (float levelDb);

    /** The vertical line of the left (0) or right (1) row of dots. */
    float rowLine (int row) const;

    /** The centre x of dot i. */
    static float dotX (int i) { return 14.0f + 6.6f * (float) i; }

    const Fonts& fonts;
    juce::String caption;
    float levelL = floorDb;
    float levelR = floorDb;
    float readoutDb = floorDb;

protected:
    /** Asks for a repaint of `area`; tests override it to see the exact rectangles. */
    virtual void repaintArea (juce::Rectangle<int> area) { repaint (area); }

private:
    /** The ground, both rows of dots unlit or lit (the last lit dot in the accent) and the
        caption and letters. */
    void drawLook (juce::Graphics& g, bool lit) const;
    void drawDots (juce::Graphics& g, int row, int lit) const;
    juce::Rectangle<float> levelArea() const;

    // The two looks, for the caption and faces they were drawn with; the level text's item,
    // whose font is made with them.
    KeptPicture unlitLook, litLook;
    juce::String lookCaption;
    juce::Typeface::Ptr lookRegular, lookBold;
    TextItem levelItem;
};

} // namespace vantle
