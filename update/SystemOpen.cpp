#include "update/SystemOpen.h"

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace talmsamples::update
{

namespace
{
bool isExecutable (const juce::File& f)
{
   #if JUCE_WINDOWS
    return f.existsAsFile();
   #else
    return f.existsAsFile() && ::access (f.getFullPathName().toRawUTF8(), X_OK) == 0;
   #endif
}

// A program name resolved in the absolute folders of PATH only, so that the working folder never
// decides which program runs; empty when there is none.
juce::String resolve (const juce::String& program)
{
    if (juce::File::isAbsolutePath (program))
        return program;
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (dir))
            if (const auto candidate = juce::File (dir).getChildFile (program); isExecutable (candidate))
                return candidate.getFullPathName();
    return {};
}
} // namespace

bool runOpener (const juce::StringArray& arguments, int waitMs, const std::function<bool()>& shouldStop)
{
    auto resolved = arguments;
    resolved.set (0, resolve (arguments[0]));
    juce::ChildProcess process;
    if (resolved[0].isEmpty() || ! process.start (resolved, 0))
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);
    while (process.isRunning())
    {
        if ((shouldStop && shouldStop()) || (juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
            return true;  // left running: it is busy with what it opened
        juce::Thread::sleep (10);
    }
    return process.getExitCode() == 0;
}

juce::String launchInstaller (const juce::File& installer, const Platform& platform, int waitMs,
                              const std::function<bool()>& shouldStop)
{
    bool started = false;
    switch (platform.start)
    {
        case Platform::Start::systemInstaller:
            started = installer.existsAsFile()
                      && runOpener ({ "/usr/bin/open", "-b", "com.apple.installer", installer.getFullPathName() },
                                    waitMs, shouldStop);
            break;
        case Platform::Start::opener:
            started = installer.existsAsFile()
                      && runOpener ({ "xdg-open", installer.getFullPathName() }, waitMs, shouldStop);
            break;
        case Platform::Start::shell:
           #if JUCE_WINDOWS
            started = installer.existsAsFile() && installer.startAsProcess();
           #else
            started = false;  // there is no Windows shell in this build
           #endif
            break;
    }
    return started ? juce::String() : platform.startFailure;
}

} // namespace talmsamples::update
