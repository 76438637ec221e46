/*
 * Adapts the kit's controls to undo and to context clicks. The knob times its wheel steps and
 * suspends the undo history for those that continue a burst. The choice row and the foot key
 * decide at the press whether it is a context press, remember that until the release, and keep the
 * kit's or JUCE's own handling from seeing such a gesture, so it can open a menu without changing
 * a value.
 */
#include "editor/ProductWidgets.h"

#include "processor/UndoHistory.h"

#include <cmath>

namespace spczkit
{

namespace
{
// A press that asks for the learn menu: the right button, or the Control key with any button.
bool isContextPress (const juce::ModifierKeys& mods)
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}
} // namespace

RoomKnob::RoomKnob (const vantlekit::KitFonts& kitFonts, vantlekit::Finish finish, vantlekit::KnobSize knobSize,
                    juce::String label, juce::Colour colour, juce::Point<float> c, float d)
    : vantlekit::Knob (kitFonts, finish, knobSize, label, colour),
      clockMs ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    // The centre arrives in the parent's coordinates and is stored relative to the knob's bounds,
    // where hitTest needs it.
    diameter = d;
    const auto bounds = vantlekit::Knob::boundsFor (knobSize, c, d);
    setBounds (bounds);
    centre = c - bounds.getPosition().toFloat();
}

void RoomKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double now = clockMs();
    if (history == nullptr)
    {
        lastWheelMs = now;
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }

    // The gap is measured from the previous step, not from the start of the burst: steps at 0, 600
    // and 1200 ms are one burst although it lasts longer than burstGapMs. The very early initial
    // lastWheelMs lets the first step count as a new burst.
    const double gap = now - lastWheelMs;
    lastWheelMs = now;
    if (gap < burstGapMs)
    {
        // The suspension lasts until the end of this block and so has to enclose the slider's own
        // handling of the wheel.
        const spcz::UndoHistory::ScopedSuspend suspend (*history);
        juce::Slider::mouseWheelMove (e, wheel);
    }
    else
    {
        juce::Slider::mouseWheelMove (e, wheel);
    }
}

bool RoomKnob::hitTest (int x, int y)
{
    // Only a circle reaching 4 units past the knob's edge takes the mouse, so the corners of the
    // bounds let clicks through: a diameter of 40 gives a radius of 24.
    return hypotf ((float) x - centre.x, (float) y - centre.y) <= diameter * 0.5f + 4.0f;
}

void RoomKnob::paint (juce::Graphics& g) { vantlekit::Knob::paint (g); }

void RoomKnob::valueChanged() { repaint(); }

//==============================================================================
ChoiceKeys::ChoiceKeys (const vantlekit::KitFonts& kitFonts, vantlekit::Finish kitFinish, juce::String name,
                        juce::StringArray choices, juce::Colour rowColour)
    : vantlekit::Segmented (kitFonts, kitFinish, std::move (choices), rowColour)
{
    setName (name);
    setTitle (name);
}

void ChoiceKeys::mouseDown (const juce::MouseEvent& e)
{
    // Decided once at the press, because the button or the Control key may already be up when the
    // release arrives. An ordinary press is not passed to the kit here; only its release is.
    contextDown = isContextPress (e.mods);
    if (contextDown && onContextClick)
        onContextClick();
}

void ChoiceKeys::mouseUp (const juce::MouseEvent& e)
{
    if (! contextDown)
        vantlekit::Segmented::mouseUp (e);
    // Cleared after either kind of release, so that the next gesture starts afresh.
    contextDown = false;
}

juce::String ChoiceKeys::tooltipAt (float x)
{
    const int count = labels.size();
    const float segment = (float) getWidth() / (float) std::max (count, 1);
    // A row 300 wide with 3 choices has segments of 100, so x = 250 gives index 2. The limits keep
    // an extreme quotient within int range, and a row without width uses index 0.
    int index = segment > 0.0f ? (int) juce::jlimit (-1.0e6f, 1.0e6f, x / segment) : 0;
    index = std::min (std::max (index, 0), count - 1);  // -1 without choices: the row's own tip
    if (index >= 0 && index < choiceTips.size())
        return choiceTips[index];
    return juce::SettableTooltipClient::getTooltip();
}

juce::String ChoiceKeys::getTooltip()
{
    return tooltipAt ((float) getMouseXYRelative().x);
}

//==============================================================================
FootKey::FootKey (const vantlekit::KitFonts& kitFonts, vantlekit::Finish kitFinish, juce::String name, juce::String label,
                  juce::Colour keyColour, bool withLamp)
    : vantlekit::Key (kitFonts, kitFinish, label, keyColour, vantlekit::Icon::none, withLamp)
{
    setName (name);
    setTitle (name);
}

void FootKey::mouseDown (const juce::MouseEvent& e)
{
    // Kept for the drag and the release, which must be withheld from the button as well.
    contextPress = isContextPress (e.mods);
    if (contextPress)
    {
        // The focus that the press took has already shown the key as held; a context press
        // never holds it.
        showUnpressed();
        if (onContextClick)
            onContextClick();
        return;
    }
    juce::Button::mouseDown (e);
}

void FootKey::showUnpressed()
{
    setState (isMouseOver (true) ? juce::Button::buttonOver : juce::Button::buttonNormal);
}

void FootKey::mouseDrag (const juce::MouseEvent& e)
{
    // A context press that moves must not turn into a press of the key.
    if (contextPress)
        return;
    juce::Button::mouseDrag (e);
}

void FootKey::mouseUp (const juce::MouseEvent& e)
{
    if (contextPress)
    {
        // Reset before the look is refreshed; the button never saw the press, so it must not see
        // this release either.
        contextPress = false;
        showUnpressed();
        return;
    }
    juce::Button::mouseUp (e);
}

} // namespace spczkit
