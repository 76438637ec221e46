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

} // namespace spcz::platform
