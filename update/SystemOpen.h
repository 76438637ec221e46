// Handing a verified installer to the operating system. No shell is involved on Linux and macOS:
// the opener is started with an argument list and its exit status decides.
#pragma once

#include "update/UpdateSettings.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace talmsamples::update
{

/** Opens the installer the system's way; empty on success, else the platform's failure reason.
    An opener that exits with status 0, or is still running after `waitMs` (it then runs what it
    opened), has opened it. Blocks up to `waitMs`, less when `shouldStop` says so: call it off
    the message thread, except for a shell start, which does not wait and belongs on the
    message thread (the Windows shell expects the thread's COM set-up). */
juce::String launchInstaller (const juce::File& installer, const Platform& platform, int waitMs,
                              const std::function<bool()>& shouldStop);

} // namespace talmsamples::update
