// The programs the plug-in starts (the desktop's opener for a folder, a page or an installer):
// they get the standard streams on /dev/null and none of the host's other descriptors, and one
// left running is later reaped through a handle of its own, never by a process number the
// system may have given to another process meanwhile.
#include "UpdateTestSupport.h"

#include "platform/Opener.h"
#include "tests/support/MessageLoop.h"
#include "update/SystemOpen.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

using namespace talmsamples::update;
using spcz::platform::ProgramRun;
using spcz::platform::runProgram;

namespace
{
// A file of /proc, whose size the system gives as 0, read to its end.
std::string readProc (const juce::String& path)
{
    std::ifstream in (path.toStdString(), std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

// PATH holding only `dir` (and the system's folders) for the lifetime of the object.
struct PathOverride
{
    explicit PathOverride (const juce::File& dir)
        : saved (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        ::setenv ("PATH", (dir.getFullPathName() + ":/usr/bin:/bin").toRawUTF8(), 1);
    }
    ~PathOverride() { ::setenv ("PATH", saved.toRawUTF8(), 1); }
    const juce::String saved;
};

// Descriptors the host holds open without close-on-exec, as hosts and other plug-ins do.
struct HostDescriptors
{
    HostDescriptors()
    {
        if (::pipe (pipe) != 0)
            pipe[0] = pipe[1] = -1;
        file = ::open ("/dev/null", O_RDONLY);
    }
    ~HostDescriptors()
    {
        for (int fd : { pipe[0], pipe[1], file })
            if (fd >= 0)
                ::close (fd);
    }
    int pipe[2] {};
    int file = -1;
};

// The one child of this process whose command line is `command`, once it is there.
pid_t childRunning (const juce::String& command)
{
    pid_t found = 0;
    testsupport::waitFor ([&]
    {
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto pid = entry.getFileName().getIntValue();
            if (pid <= 0)
                continue;
            const juce::String stat (readProc (entry.getChildFile ("stat").getFullPathName()));
            const auto parent = stat.fromLastOccurrenceOf (")", false, false).trim()
                                    .fromFirstOccurrenceOf (" ", false, false).getIntValue();
            auto cmdline = readProc (entry.getChildFile ("cmdline").getFullPathName());  // each argument ends in a zero byte
            std::replace (cmdline.begin(), cmdline.end(), '\0', ' ');
            if (parent == (int) ::getpid() && juce::String (cmdline).trim() == command)
                found = (pid_t) pid;
        }
        return found != 0;
    }, 10000);
    return found;
}

// The descriptors a process has open, in order.
juce::StringArray descriptorsOf (pid_t pid)
{
    juce::StringArray fds;
    for (const auto& fd : juce::File ("/proc/" + juce::String ((int) pid) + "/fd").findChildFiles (juce::File::findFilesAndDirectories, false))
        fds.add (fd.getFileName());
    fds.sortNatural();
    return fds;
}
} // namespace

TEST (ChildProcesses, GetTheStandardStreamsAndNothingElseOfTheHost)
{
    HostDescriptors host;
    ASSERT_GE (host.file, 3);
    ASSERT_GE (host.pipe[1], 3);

    // The desktop's opener is a stand-in that becomes a long sleep, whose descriptors are then
    // those the opener was started with.
    const auto dir = updatetest::freshFolder ("children");
    const auto opener = dir.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nexec /bin/sleep \"$SPCZ_TEST_SLEEP\"\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const PathOverride path (dir);

    const auto installer = dir.getChildFile ("SpectrumAnalyzer-1.1.0-linux-x64.tar.gz");
    ASSERT_TRUE (installer.replaceWithText ("x"));
    spcz::platform::Opener folders;
    folders.waitBoundMs = 0;

    struct Row
    {
        const char* name;
        const char* sleep;             // seconds, so that each row's program is told apart
        std::function<void()> start;   // returns once the program was started
    };
    const std::vector<Row> rows = {
        { "a program run directly", "31.25", [] { runProgram ({ "/bin/sleep", "31.25" }, 0, {}); } },
        { "the installer hand-off", "31.5", [&] { launchInstaller (installer, Platform::linuxX64(), 0, {}); } },
        { "the folder and page opener", "31.75", [&] { folders.openFolder (dir, {}); } },
    };

    for (const auto& row : rows)
    {
        ::setenv ("SPCZ_TEST_SLEEP", row.sleep, 1);
        row.start();
        const auto pid = childRunning (juce::String ("/bin/sleep ") + row.sleep);
        ASSERT_NE (pid, 0) << row.name << ": no program started";
        EXPECT_EQ (descriptorsOf (pid).joinIntoString (" "), "0 1 2") << row.name;
        ::kill (pid, SIGTERM);
    }
    ::unsetenv ("SPCZ_TEST_SLEEP");
}

TEST (ChildProcesses, OneLeftRunningIsNeverWaitedForByItsNumber)
{
    juce::ChildProcess probe;
    if (! probe.start ("unshare -rpf --mount-proc true") || ! probe.waitForProcessToFinish (10000)
        || probe.getExitCode() != 0)
        GTEST_SKIP() << "unshare -rpf is not permitted here: the test did not run";

    // In a process namespace of its own, where this test can choose the number a new process
    // gets.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess inner;
    ASSERT_TRUE (inner.start (juce::StringArray { "unshare", "-rpf", "--mount-proc", self.getFullPathName(),
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=DISABLED_InsideProcessNamespace.*" }));
    const auto output = inner.readAllProcessOutput();
    ASSERT_TRUE (inner.waitForProcessToFinish (60000));
    std::cout << output << std::flush;  // the inner run's report
    EXPECT_EQ (inner.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

namespace
{
bool setLastProcessNumber (pid_t n)
{
    const int fd = ::open ("/proc/sys/kernel/ns_last_pid", O_WRONLY);
    const auto text = std::to_string ((int) n);
    const bool written = fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    if (fd >= 0)
        ::close (fd);
    return written;
}
} // namespace

TEST (DISABLED_InsideProcessNamespace, AReusedNumberOfAChildTheHostReapedIsLeftAlone)
{
    // A program still running when its wait ends is kept to be reaped later.
    const auto run = runProgram ({ "/bin/sleep", "0.3" }, 0, {});
    ASSERT_EQ (run.outcome, ProgramRun::stillRunning);
    const pid_t started = childRunning ("/bin/sleep 0.3");
    ASSERT_GT (started, 1);

    // The host reaps it itself (a host's child handler may), and the system hands its number to
    // a new child of the host's, which ends with status 7.
    int status = 0;
    ASSERT_EQ (::waitpid (started, &status, 0), started);
    ASSERT_TRUE (setLastProcessNumber (started - 1));
    const pid_t other = ::fork();
    if (other == 0)
        ::_exit (7);
    ASSERT_EQ (other, started) << "the namespace did not hand out the number asked for";
    juce::Thread::sleep (100);

    // The next program run reaps what it kept: the host's child is not among it.
    ASSERT_EQ (runProgram ({ "/bin/true" }, 10000, {}).outcome, ProgramRun::exited);
    ASSERT_EQ (::waitpid (other, &status, 0), other) << "the host's child was reaped by the plug-in";
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 7);
}
