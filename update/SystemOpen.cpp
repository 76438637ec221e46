/*
 * Turns a platform's way of starting things into one call with a text result. launchInstaller()
 * picks a command line or the platform's own shell function, and opened() runs the command line
 * and judges its outcome.
 */
#include "update/SystemOpen.h"

#include "platform/Opener.h"

namespace talmsamples::update
{

namespace
{
bool opened (const juce::StringArray& arguments, int waitMs, const std::function<bool()>& shouldStop)
{
   #if ! JUCE_WINDOWS
    const auto run = spcz::platform::runProgram (arguments, waitMs, shouldStop);
    return (run.outcome == spcz::platform::ProgramRun::exited && run.exitCode == 0)
        || run.outcome == spcz::platform::ProgramRun::stillRunning;
   #else
    // On Windows no program is run from here, so the two opener cases report failure there.
    juce::ignoreUnused (arguments, waitMs, shouldStop);
    return false;
   #endif
}
} // namespace

juce::String launchInstaller (const juce::File& installer, const Platform& platform, int waitMs,
                              const std::function<bool()>& shouldStop)
{
    bool started = false;
    if (installer.existsAsFile())
    {
        switch (platform.start)
        {
            case Platform::Start::systemInstaller:
                started = opened ({ "/usr/bin/open", "-b", "com.apple.installer", installer.getFullPathName() },
                                  waitMs, shouldStop);
                break;
            case Platform::Start::opener:
                started = opened ({ "xdg-open", installer.getFullPathName() }, waitMs, shouldStop);
                break;
            case Platform::Start::shell:
                // A platform without a shell function counts as a failed start.
                started = platform.shellStart != nullptr && platform.shellStart (installer);
                break;
        }
    }
    // A missing installer file also ends here with startFailure, because started stays false.
    return started ? juce::String() : platform.startFailure;
}

} // namespace talmsamples::update
