// Preparing the window system before the first window opens.
#pragma once

namespace spcz::platform
{

/** Makes sure the first window the framework opens does not fail on a bare X server.

    On an X server without a window manager (a plain Xvfb, as in CI) the window-manager atoms
    (WM_PROTOCOLS, WM_DELETE_WINDOW, WM_STATE, ...) do not exist yet; JUCE only looks them up, gets
    atom 0, and the X server rejects the first window with a BadAtom error. This creates those
    atoms and hands them to the framework. Harmless when a window manager already made them.

    Call it on the message thread after the framework is initialised (for example right after a
    juce::ScopedJuceInitialiser_GUI) and before any component goes on the desktop. Returns false
    on Linux when no X display can be opened (no windows can be shown); true otherwise, and
    always true on other platforms, where there is nothing to prepare. */
bool prepareWindowSystem();

} // namespace spcz::platform
