// Opening a folder in the system's file browser or a web page in the browser.
//
// On Linux the framework's File::startAsProcess and URL::launchInDefaultBrowser hand the path or
// address to /bin/sh inside a command line and call it a success as soon as the fork works. This
// starts the desktop's opener (xdg-open) directly with the folder or the address as its one
// argument, waits for it on a worker thread, and reports what happened on the message thread.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace spcz::platform
{

/** How a program started by runProgram ended. */
struct ProgramRun
{
    enum Outcome
    {
        notFound,      // no such program in the absolute folders of PATH
        notStarted,    // found, but it could not be started
        exited,        // it ended with exitCode
        signalled,     // a signal ended it; exitCode holds the signal's number
        stillRunning   // still running after the wait, or the wait was stopped
    };

    Outcome outcome = notFound;
    int exitCode = 0;
};

#if ! JUCE_WINDOWS
/** Linux and macOS: starts `arguments` with no shell and no output streams: the program first (a full path, or a
    name looked up in the absolute folders of PATH only, so the working directory never decides
    which program runs), then its arguments, each passed as it is. Waits up to `waitMs` for its
    exit, returning early when `shouldStop` says so; a program still running then is reaped by a
    later call once it has ended, through a handle of its own (never by its process number, which
    the system may have given to another process by then). The program gets the standard streams
    on /dev/null and none of the host's other descriptors. Blocks: call it off the message
    thread. */
ProgramRun runProgram (const juce::StringArray& arguments, int waitMs, const std::function<bool()>& shouldStop);
#endif

class Opener
{
public:
    struct Result
    {
        bool ok = false;
        juce::String message;  // a sentence for the user; empty when ok
    };

    using Done = std::function<void (const Result&)>;

    Opener();
    ~Opener();  // stops waiting (within a moment); a result not yet delivered is dropped

    /** Opens an existing folder (an absolute path). `done` runs later on the message thread,
        unless this object is gone by then. */
    void openFolder (const juce::File& folder, Done done);

    /** Opens an https address; any other address is refused without starting anything. */
    void openAddress (const juce::String& address, Done done);

    /** True for an https address with a host and no spaces or control characters. */
    static bool isOpenableAddress (const juce::String& address);

    /** How long the opener may run before it counts as started: an opener that hands over to a
        program running in the foreground does not return until that program ends. */
    int waitBoundMs = 10000;

private:
    void run (const juce::String& argument, const juce::String& what, Done done);

    std::unique_ptr<juce::ThreadPool> pool;  // made on first use

    JUCE_DECLARE_WEAK_REFERENCEABLE (Opener)
    JUCE_DECLARE_NON_COPYABLE (Opener)
};

} // namespace spcz::platform
