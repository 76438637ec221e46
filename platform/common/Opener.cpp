#include "platform/Opener.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <unistd.h>
#endif

namespace spcz::platform
{

namespace
{

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

#if JUCE_MAC
const char* const openerName = "open";
#else
const char* const openerName = "xdg-open";
#endif

// A program's full path from the absolute folders of PATH; empty when there is none.
juce::String findOnPath (const juce::String& program)
{
    if (juce::File::isAbsolutePath (program))
        return program;

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (dir))
            continue;

        const auto candidate = juce::File (dir).getChildFile (program);
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}

class OpenJob : public juce::ThreadPoolJob
{
public:
    OpenJob (juce::String argumentToOpen, juce::String whatToOpen, int boundMs,
             juce::WeakReference<Opener> ownerRef, Opener::Done doneFn)
        : juce::ThreadPoolJob ("Opener"),
          argument (std::move (argumentToOpen)),
          what (std::move (whatToOpen)),
          bound (boundMs),
          owner (std::move (ownerRef)),
          done (std::move (doneFn))
    {
    }

    JobStatus runJob() override
    {
        const auto result = open();
        if (shouldExit())
            return jobHasFinished;

        juce::MessageManager::callAsync ([ownerRef = owner, doneFn = done, result]
        {
            if (ownerRef != nullptr && doneFn)
                doneFn (result);
        });
        return jobHasFinished;
    }

private:
    Opener::Result open()
    {
        const auto run = runProgram ({ openerName, argument }, bound, [this] { return shouldExit(); });
        const juce::String opener (openerName);
        switch (run.outcome)
        {
            case ProgramRun::notFound:
                return { false, opener + ", the program that opens " + what + ", was not found. It comes with the "
                                "xdg-utils package." };
            case ProgramRun::notStarted:
                return { false, opener + " could not be started to open " + what + "." };
            case ProgramRun::exited:
                if (run.exitCode != 0)
                    return { false, opener + " could not open " + what + " (it ended with error "
                                        + juce::String (run.exitCode) + ")." };
                return { true, {} };
            case ProgramRun::stillRunning:
            default:
                return { true, {} };  // still running: it has started something
        }
    }

    const juce::String argument, what;
    const int bound;
    juce::WeakReference<Opener> owner;  // read on the message thread only
    Opener::Done done;
};

#endif

} // namespace

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
ProgramRun runProgram (const juce::StringArray& arguments, int waitMs, const std::function<bool()>& shouldStop)
{
    auto resolved = arguments;
    resolved.set (0, findOnPath (arguments[0]));
    if (resolved[0].isEmpty())
        return { ProgramRun::notFound, 0 };

    juce::ChildProcess child;
    // No output streams: what the program starts (a browser) would keep a pipe open.
    if (! child.start (resolved, 0))
        return { ProgramRun::notStarted, 0 };

    constexpr int sliceMs = 20;
    for (int waited = 0; child.isRunning(); waited += sliceMs)
    {
        if ((shouldStop && shouldStop()) || waited >= waitMs)
            return { ProgramRun::stillRunning, 0 };
        juce::Thread::sleep (sliceMs);
    }
    return { ProgramRun::exited, (int) child.getExitCode() };
}
#endif

Opener::Opener() = default;

Opener::~Opener()
{
    if (pool != nullptr)
        pool->removeAllJobs (true, 2000);
}

bool Opener::isOpenableAddress (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("https://") || address.length() > 2048)
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p == 0x7f || *p == '\\')
            return false;

    return juce::URL (address).getDomain().isNotEmpty();
}

void Opener::openFolder (const juce::File& folder, Done done)
{
    if (! folder.isDirectory())
    {
        juce::MessageManager::callAsync ([self = juce::WeakReference<Opener> (this), done, folder]
        {
            if (self != nullptr && done)
                done ({ false, "The folder " + folder.getFullPathName() + " does not exist and could not be made." });
        });
        return;
    }
    run (folder.getFullPathName(), "the folder " + folder.getFullPathName(), std::move (done));
}

void Opener::openAddress (const juce::String& address, Done done)
{
    if (! isOpenableAddress (address))
    {
        juce::MessageManager::callAsync ([self = juce::WeakReference<Opener> (this), done]
        {
            if (self != nullptr && done)
                done ({ false, "Only https addresses are opened, and this is not one." });
        });
        return;
    }
    run (address, address, std::move (done));
}

void Opener::run (const juce::String& argument, const juce::String& what, Done done)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (1);
    pool->addJob (new OpenJob (argument, what, waitBoundMs, this, std::move (done)), true);
#else
    // Windows: the shell's own open call, which takes the path or address as one argument.
    juce::ignoreUnused (what);
    const bool ok = juce::File::isAbsolutePath (argument) ? juce::File (argument).startAsProcess()
                                                          : juce::URL (argument).launchInDefaultBrowser();
    juce::MessageManager::callAsync ([self = juce::WeakReference<Opener> (this), done, ok]
    {
        if (self != nullptr && done)
            done ({ ok, ok ? juce::String() : juce::String ("The system could not open it.") });
    });
#endif
}

} // namespace spcz::platform
