// Preparing the window system before the first window opens.
#pragma once

namespace spcz::platform
{

/** Call once after the framework is initialised and before the first window goes on the
    desktop. On a bare X server (Xvfb without a window manager) the window-manager atoms do not
    exist yet and JUCE would hand atom 0 to the server (a BadAtom error on the first window); this
    creates them and gives them to the framework. Returns false when no X display can be opened;
    true otherwise, and always true on platforms other than Linux. */
bool prepareWindowSystem();

/** For a program that is not a plug-in inside a host (our host program, the test programs):
    makes errors from the X server harmless, as a host or JUCE's own application class would.
    JUCE leaves X errors to the application when it is built as a plug-in, and Xlib's default
    handler ends the process on the first one. On a shared display an error can come from a
    question about another client's window (the focused one, say) that closed a moment before,
    or from a window manager that lacks a hint. Does nothing on platforms other than Linux. */
void ignoreWindowSystemErrors();

} // namespace spcz::platform
