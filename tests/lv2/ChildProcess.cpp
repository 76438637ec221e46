/*
 * Forks a program with pipes on its stdin, stdout and stderr and gathers its output without a
 * reader thread. Output moves only while a caller is inside waitForExit or waitForOutput, which
 * call readAvailable in steps of 20 ms. The pid is positive from a successful start until reap has
 * collected the exit status, so even the query running() can change state. The free function run
 * chains start, closeInput and waitForExit for programs that need no input.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lv2test
{
ChildProcess::~ChildProcess()
{
    stop (std::chrono::milliseconds (2000));
    if (outFd >= 0) ::close (outFd);
    if (inFd >= 0) ::close (inFd);
}

bool ChildProcess::start (const std::vector<std::string>& args, const std::map<std::string, std::string>& environment)
{
    if (args.empty() || pid > 0)
        return false;

    // Everything the child needs is built before fork: after it, only async-signal-safe calls.
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto eq = entry.find ('=');
        // An override replaces the inherited entry: with PATH given, the old "PATH=..." is dropped
        // here and the new one is added below, so the name occurs once.
        if (eq != std::string::npos && environment.count (entry.substr (0, eq)) != 0)
            continue;
        envText.push_back (entry);
    }
    for (const auto& [key, value] : environment)
        envText.push_back (key + "=" + value);
    // These pointers lead into envText and argText, so they are taken only once those vectors have
    // stopped growing.
    std::vector<char*> envp, argv;
    for (auto& e : envText) envp.push_back (e.data());
    envp.push_back (nullptr);
    std::vector<std::string> argText (args);
    for (auto& a : argText) argv.push_back (a.data());
    argv.push_back (nullptr);

    int out[2], in[2];
    // Close-on-exec removes the original descriptors from the new program, while the dup2 copies
    // on 0, 1 and 2 survive. Without it the child would hold a write end of its own stdin and
    // never see end of file there.
    if (::pipe2 (out, O_CLOEXEC) != 0)
        return false;
    if (::pipe2 (in, O_CLOEXEC) != 0)
    {
        ::close (out[0]); ::close (out[1]);
        return false;
    }

    pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (in[0], 0);
        ::dup2 (out[1], 1);
        ::dup2 (out[1], 2);
        ::setpgid (0, 0);
        ::execvpe (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    ::close (out[1]);
    ::close (in[0]);
    if (pid < 0)
    {
        ::close (out[0]); ::close (in[1]);
        return false;
    }
    // Non-blocking mode on this end lets readAvailable drain the pipe and return when it is empty.
    outFd = out[0];
    inFd = in[1];
    ::fcntl (outFd, F_SETFL, O_NONBLOCK);
    return true;
}

bool ChildProcess::reap (bool block)
{
    if (pid <= 0)
        return true;
    int s = 0;
    const auto r = ::waitpid (pid, &s, block ? 0 : WNOHANG);
    if (r == pid)
    {
        // A normal exit keeps its code; death by signal becomes 128 plus the signal number, so
        // SIGKILL (9) gives 137. A failed exec shows as 127.
        status = WIFEXITED (s) ? WEXITSTATUS (s) : 128 + (WIFSIGNALED (s) ? WTERMSIG (s) : 0);
        // Forgetting the pid keeps later calls from signalling an unrelated process that has been
        // given the same number.
        pid = -1;
        return true;
    }
    return false;
}

bool ChildProcess::running() { return ! reap (false); }

void ChildProcess::writeInput (const std::string& text)
{
    if (inFd < 0)
        return;
    // Writing to a program that has closed its stdin would otherwise kill the test process;
    // ignored, the signal turns into a failed write that ends the loop.
    const auto previous = std::signal (SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < text.size())
    {
        const auto n = ::write (inFd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += (size_t) n;
    }
    std::signal (SIGPIPE, previous);
}

void ChildProcess::closeInput()
{
    if (inFd >= 0)
        ::close (inFd);
    inFd = -1;
}

void ChildProcess::readAvailable (std::chrono::milliseconds wait)
{
    // With the output at its end there is nothing to poll, so sleeping keeps the callers' loops
    // from spinning.
    if (outFd < 0)
    {
        ::usleep ((useconds_t) std::chrono::duration_cast<std::chrono::microseconds> (wait).count());
        return;
    }
    pollfd p { outFd, POLLIN, 0 };
    if (::poll (&p, 1, (int) wait.count()) <= 0)
        return;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (outFd, buffer, sizeof (buffer));
        if (n > 0)
        {
            collected.append (buffer, (size_t) n);
            continue;
        }
        // Zero means every write end is closed; a negative result on an empty pipe leaves the
        // descriptor open for the next call.
        if (n == 0)
        {
            ::close (outFd);
            outFd = -1;
        }
        break;
    }
}

bool ChildProcess::waitForExit (std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until)
    {
        // Reading while waiting matters: a child blocked on a full pipe would never get to exit.
        readAvailable (std::chrono::milliseconds (20));
        if (! running())
        {
            while (outFd >= 0)
                readAvailable (std::chrono::milliseconds (20));
            return true;
        }
    }
    return false;
}

bool ChildProcess::waitForOutput (const std::string& text, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (collected.find (text) == std::string::npos && std::chrono::steady_clock::now() < until)
    {
        readAvailable (std::chrono::milliseconds (20));
        // Nothing more can arrive once the pipe has ended and the process is gone, so the
        // remaining time is not waited out.
        if (outFd < 0 && ! running())
            break;
    }
    return collected.find (text) != std::string::npos;
}

void ChildProcess::stop (std::chrono::milliseconds grace)
{
    if (pid <= 0 || ! running())
        return;
    ::kill (pid, SIGTERM);
    if (waitForExit (grace))
        return;
    ::kill (pid, SIGKILL);
    reap (true);
}

Run run (const std::vector<std::string>& args, const std::map<std::string, std::string>& environment,
         std::chrono::milliseconds timeout)
{
    ChildProcess child;
    Run result;
    if (! child.start (args, environment))
        return result;
    child.closeInput();
    result.finished = child.waitForExit (timeout);
    if (! result.finished)
        child.stop();
    result.exitCode = child.exitCode();
    result.output = child.output();
    return result;
}

bool onPath (const std::string& program)
{
    const char* path = std::getenv ("PATH");
    if (path == nullptr)
        return false;
    std::string dirs (path);
    size_t start = 0;
    while (start <= dirs.size())
    {
        // The last entry has no colon, so end is clamped to the length. For "/bin:/usr", start
        // goes 0, 5, 10, and 10 exceeds the length 9.
        const auto end = std::min (dirs.find (':', start), dirs.size());
        const auto candidate = dirs.substr (start, end - start) + "/" + program;
        if (::access (candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace lv2test
