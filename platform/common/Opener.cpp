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

// The opener's full path from the absolute folders of PATH (relative entries are skipped, so the
// working directory never decides which program runs); empty when there is none.
juce::String findOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (dir))
            continue;

        const auto candidate = juce::File (dir).getChildFile (openerName);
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
        const auto program = findOpener();
        if (program.isEmpty())
            return { false, juce::String (openerName) + ", the program that opens " + what
                                + ", was not found. It comes with the xdg-utils package." };

        juce::ChildProcess child;
        // No output streams: the opener's children (the browser) would keep a pipe open.
        if (! child.start (juce::StringArray { program, argument }, 0))
            return { false, juce::String (openerName) + " could not be started to open " + what + "." };

        for (int waited = 0; child.isRunning(); waited += sliceMs)
        {
            if (shouldExit() || waited >= bound)
                return { true, {} };  // still running: it has started something
            juce::Thread::sleep (sliceMs);
        }

        const auto code = child.getExitCode();
        if (code != 0)
            return { false, juce::String (openerName) + " could not open " + what + " (it ended with error "
                                + juce::String (code) + ")." };
        return { true, {} };
    }

    static constexpr int sliceMs = 20;

    const juce::String argument, what;
    const int bound;
    juce::WeakReference<Opener> owner;  // read on the message thread only
    Opener::Done done;
};

#endif

} // namespace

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
