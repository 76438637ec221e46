#include "platform/Opener.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <memory>
 #include <mutex>
 #include <poll.h>
 #include <spawn.h>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <vector>
 #if JUCE_LINUX
  #include <sys/syscall.h>
 #endif

extern char** environ;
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
        // An empty or relative entry would let the working directory decide what runs: with PATH
        // "/usr/bin::bin" only /usr/bin is searched.
        if (! juce::File::isAbsolutePath (dir))
            continue;

        const auto candidate = juce::File (dir).getChildFile (program);
        // A file without execute permission is passed over, so a usable one in a later folder is
        // still found.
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
        // A wait cut short by the destructor comes back as stillRunning, which open() reports as
        // ok, so the result is dropped here instead of delivered.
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
            case ProgramRun::signalled:
                return { false, opener + " could not open " + what + " (it was ended by signal "
                                    + juce::String (run.exitCode) + ")." };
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
namespace
{
#if defined (__GLIBC__)
 #if __GLIBC_PREREQ (2, 34)
  #define SPCZ_SPAWN_CLOSEFROM 1
 #endif
#endif
#ifndef SPCZ_SPAWN_CLOSEFROM
 #define SPCZ_SPAWN_CLOSEFROM 0
#endif

#if JUCE_LINUX && defined (SYS_pidfd_open)
 #ifndef P_PIDFD
  #define P_PIDFD 3
 #endif
 #define SPCZ_CHILD_HANDLES 1
#else
 #define SPCZ_CHILD_HANDLES 0
#endif

// A started program, waited for through a handle of its own where the system has one (Linux: a
// pidfd, opened right after the start, while the child cannot have been reaped yet by anyone but
// the host). A process number is only ever waited for during the bounded wait right after the
// start; a number kept for later could by then belong to another process (the host may reap
// children itself, and the number is reused), so only handles are kept.
class Child
{
public:
    enum class State { running, ended, gone };

    explicit Child (pid_t p) : pid (p)
    {
       #if SPCZ_CHILD_HANDLES
        handle = (int) ::syscall (SYS_pidfd_open, pid, 0);  // close-on-exec, like every pidfd
       #endif
    }

    ~Child()
    {
        if (handle >= 0)
            ::close (handle);
    }

    bool hasHandle() const { return handle >= 0; }

    /** Does not block. `ended` fills `result`; `gone` means someone else reaped it. */
    State poll (ProgramRun& result)
    {
       #if SPCZ_CHILD_HANDLES
        if (handle >= 0)
        {
            siginfo_t info {};
            if (::waitid ((idtype_t) P_PIDFD, (id_t) handle, &info, WEXITED | WNOHANG) != 0)
            {
                if (errno == EINTR)
                    return State::running;
                if (errno != EINVAL)
                    return State::gone;
                // A kernel that opens pidfds but cannot wait on them: the number, for now only.
                ::close (handle);
                handle = -1;
                return poll (result);
            }
            if (info.si_pid == 0)
                return State::running;
            result = (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
                         ? ProgramRun { ProgramRun::signalled, info.si_status }
                         : ProgramRun { ProgramRun::exited, info.si_status };
            return State::ended;
        }
       #endif
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR))
            return State::running;
        if (r != pid)
            return State::gone;
        result = WIFSIGNALED (status) ? ProgramRun { ProgramRun::signalled, WTERMSIG (status) }
                                      : ProgramRun { ProgramRun::exited, WIFEXITED (status) ? WEXITSTATUS (status) : 0 };
        return State::ended;
    }

    /** Waits up to `ms` for it to end (returns early when it does, where there is a handle). */
    void pause (int ms) const
    {
        if (handle >= 0)
        {
            pollfd ready { handle, POLLIN, 0 };
            ::poll (&ready, 1, ms);
        }
        else
            juce::Thread::sleep (ms);
    }

private:
    const pid_t pid;
    int handle = -1;

    JUCE_DECLARE_NON_COPYABLE (Child)
};

// Programs still running when their wait ended, with a handle: reaped, once they have ended, by
// the next run. One without a handle is left to the host rather than waited for by its number.
std::mutex unreapedLock;
std::vector<std::unique_ptr<Child>> unreaped;

void reapEnded()
{
    const std::lock_guard<std::mutex> lock (unreapedLock);
    for (auto it = unreaped.begin(); it != unreaped.end();)
    {
        ProgramRun ignored;
        it = (*it)->poll (ignored) == Child::State::running ? it + 1 : unreaped.erase (it);
    }
}
} // namespace

ProgramRun runProgram (const juce::StringArray& arguments, int waitMs, const std::function<bool()>& shouldStop)
{
    reapEnded();

    auto resolved = arguments;
    resolved.set (0, findOnPath (arguments[0]));
    if (resolved[0].isEmpty())
        return { ProgramRun::notFound, 0 };

    // Started with the arguments as they are, no shell, and no output streams (what the program
    // starts, a browser, would keep a pipe open); the framework's child process reports a program
    // ended by a signal as a success, so this waits for it itself.
    std::vector<std::string> strings;
    for (const auto& a : resolved)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : strings)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);

    // The program gets nothing else of the host's: its files, sockets and pipes (the host's and
    // every plug-in's, opened without close-on-exec) are closed in the child.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
   #if SPCZ_SPAWN_CLOSEFROM
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
   #elif defined (POSIX_SPAWN_CLOEXEC_DEFAULT)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
   #else
    #error "no way to close the host's descriptors in a started program"
   #endif

    // The host's threads may block or catch signals; the program starts with neither.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, flags);

    pid_t pid = 0;
    const int spawned = ::posix_spawn (&pid, strings[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (spawned != 0)
        return { ProgramRun::notStarted, 0 };

    auto child = std::make_unique<Child> (pid);
    constexpr int sliceMs = 20;
    for (int waited = 0;; waited += sliceMs)
    {
        ProgramRun ended;
        switch (child->poll (ended))
        {
            case Child::State::ended:   return ended;
            case Child::State::gone:    return { ProgramRun::stillRunning, 0 };  // reaped by the host: it did start
            case Child::State::running: break;
        }

        if ((shouldStop && shouldStop()) || waited >= waitMs)
        {
            if (child->hasHandle())
            {
                const std::lock_guard<std::mutex> lock (unreapedLock);
                unreaped.push_back (std::move (child));
            }
            return { ProgramRun::stillRunning, 0 };
        }
        child->pause (sliceMs);
    }
}
#endif

Opener::Opener() = default;

Opener::~Opener()
{
    // Drops queued jobs and asks the running one to stop, which runProgram notices at its next
    // look, about 20 ms later. The wait for this is limited to 2 seconds.
    if (pool != nullptr)
        pool->removeAllJobs (true, 2000);
}

bool Opener::isOpenableAddress (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("https://") || address.length() > 2048)
        return false;

    // Refuses everything up to and including the space (0x20), delete, and the backslash, which
    // some parsers read as a slash and so could see another host.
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
    // With one thread, requests run in turn: a second waits until the first ends or reaches its
    // bound. The pool deletes the job (true), and waitBoundMs is copied now, so changing it
    // affects later requests only.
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
