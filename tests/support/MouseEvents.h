// Synthesized mouse events for driving components in tests.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace testsupport
{

/** A mouse event of the main mouse source on `component` at `position` (component units), with
    the given modifier flags, pressed at `down` (at `position` when not given). */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = {},
                                    std::optional<juce::Point<float>> down = std::nullopt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             down.value_or (position), now, 1, false);
}

} // namespace testsupport
