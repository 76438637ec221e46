// The kit's one-of-n choice control: equal segments in one rounded body, one selected, chosen by
// releasing the mouse on a segment or with the left and right arrow keys.
//
// Message thread only. The owner may write `selected` directly (and repaint) to follow a bound
// value; that does not call onChange.
#pragma once

#include "kit/KitBase.h"
#include "kit/KitKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vantlekit
{

namespace Draw
{
/** The whole control: body, segments with dividers, selected segment, labels or glyphs. */
void segmented (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> r,
                const juce::StringArray& labels, int selected, int hover, const State& state, juce::Colour colour,
                const std::vector<Icon>& icons);

/** The ink of segment label `i`. */
juce::Colour segmentInk (Finish finish, bool selected, const State& state, juce::Colour colour);
} // namespace Draw

class Segmented : public juce::Component
{
public:
    Segmented (const KitFonts& fonts, Finish finish, juce::StringArray labels, juce::Colour colour);

    /** The segment under local x: floor(x / (width / max(n, 1))) clamped to 0..n − 1; −1 when
        there are no labels or the control has no width. */
    int segmentAt (float x) const;

    /** The rectangle Draw::segmented paints into. */
    juce::Rectangle<float> bodyArea() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    std::function<void (int)> onChange;
    std::vector<Icon> icons;
    const KitFonts& fonts;
    const Finish finish;
    const juce::StringArray labels;
    const juce::Colour colour;
    int selected = 0;
    int hover = -1;

private:
    void choose (int index);
};

} // namespace vantlekit
