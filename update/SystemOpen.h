// Handing a verified installer to the operating system. No shell is involved on
// Linux and macOS: the opener is started with an argument list and its exit status decides.
#pragma once

#include "update/UpdateSettings.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace talmsamples::update
{

/** Starts `arguments` (the program first: a full path, or a name looked up in the absolute
    folders of PATH) and waits up to `waitMs` for its exit
    status, returning early when `shouldStop` says so. True when it exited with status 0, or is
    still running after the wait (the opener then runs the program it opened). */
bool runOpener (const juce::StringArray& arguments, int waitMs, const std::function<bool()>& shouldStop);

/** Opens the installer the system's way; empty on success, else the platform's failure reason.
    Blocks up to `waitMs`: call it off the message thread. */
juce::String launchInstaller (const juce::File& installer, const Platform& platform, int waitMs,
                              const std::function<bool()>& shouldStop);

} // namespace talmsamples::update
