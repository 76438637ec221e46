// The product's controls on the kit: the knob of "tilt" and "speed" (a wheel burst is one undo
// step), the choice rows of "range", "resolution" and "source" (a context click instead of a
// choice, a tooltip per choice) and the foot keys PEAK, RESET, REF and FREEZE (a context click
// instead of a press). The context clicks open the MIDI-learn menu.
//
// Message thread only.
#pragma once

#include "kit/KitKeys.h"
#include "kit/KitKnob.h"
#include "kit/Segmented.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace spcz
{
class UndoHistory;
}

namespace spczkit
{

class RoomKnob : public vantlekit::Knob
{
public:
    /** A kit knob centred at `centre` (in its parent) with bounds from Knob::boundsFor. */
    RoomKnob (const vantlekit::KitFonts& fonts, vantlekit::Finish finish, vantlekit::KnobSize size, juce::String label,
              juce::Colour colour, juce::Point<float> centre, float diameter);

    /** Wheel steps less than burstGapMs after the previous one change the value without an undo
        checkpoint, so a burst is one undo step. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void valueChanged() override;

    static constexpr double burstGapMs = 650.0;

    spcz::UndoHistory* history = nullptr;
    double lastWheelMs = -1000000000.0;

    // The clock of the wheel bursts (juce::Time::getMillisecondCounterHiRes by default).
    std::function<double()> clockMs;
};

class ChoiceKeys : public vantlekit::Segmented, public juce::SettableTooltipClient
{
public:
    ChoiceKeys (const vantlekit::KitFonts& fonts, vantlekit::Finish finish, juce::String name,
                juce::StringArray choices, juce::Colour colour);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The tooltip of the choice under the pointer, else the row's own. */
    juce::String getTooltip() override;

    /** The tooltip for the pointer at local x. */
    juce::String tooltipAt (float x);

    std::function<void()> onContextClick;
    juce::StringArray choiceTips;
    bool contextDown = false;
};

class FootKey : public vantlekit::Key
{
public:
    FootKey (const vantlekit::KitFonts& fonts, vantlekit::Finish finish, juce::String name, juce::String label,
             juce::Colour colour, bool lamp);

    /** A context press calls onContextClick and never presses the key, even when it moves
        before the release, nor shows it held. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void()> onContextClick;

private:
    // Hover or normal, as the pointer stands: how the key looks through a context press.
    void showUnpressed();

    bool contextPress = false;
};

} // namespace spczkit
