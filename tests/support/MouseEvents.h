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

/** Sends one mouse event to the window `host` (on the desktop) at `pos` (window units) with
    the given buttons and modifiers, at event time `time` milliseconds, through the window's
    peer, so the framework's own mouse tracking, click counting and hover handling run. */
inline void sendToWindow (juce::Component& host, juce::Point<float> pos, juce::ModifierKeys mods, juce::int64 time)
{
    // The framework reads the pointer's screen position from the window system itself.
    juce::Desktop::setMousePosition (host.localPointToGlobal (pos).roundToInt());
    // Keyboard modifiers reach mouse events through the global state, as key events set it.
    juce::ModifierKeys::currentModifiers = mods;
    if (auto* peer = host.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

} // namespace testsupport
