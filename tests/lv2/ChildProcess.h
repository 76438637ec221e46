// A program started with an argument list (never through a shell), its own additions to the
// environment, and its output collected; stopped by signal when the test is done with it.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace lv2test
{
class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts args[0] (looked up on PATH) with stdout and stderr joined into one pipe.
    bool start (const std::vector<std::string>& args, const std::map<std::string, std::string>& environment = {});

    bool running();
    void writeInput (const std::string& text);
    void closeInput();

    // Reads what the program wrote until it exits or the time is up. Returns true when it exited.
    bool waitForExit (std::chrono::milliseconds timeout);
    // Reads output until it contains text or the time is up.
    bool waitForOutput (const std::string& text, std::chrono::milliseconds timeout);

    // SIGTERM, then SIGKILL when it has not gone within the grace time.
    void stop (std::chrono::milliseconds grace = std::chrono::milliseconds (5000));

    int exitCode() const { return status; }
    const std::string& output() const { return collected; }

private:
    void readAvailable (std::chrono::milliseconds wait);
    bool reap (bool block);

    int pid = -1;
    int outFd = -1;
    int inFd = -1;
    int status = -1;
    std::string collected;
};

// Runs a program to its end (killed after the timeout) and returns its exit code and output.
struct Run
{
    int exitCode = -1;
    bool finished = false;
    std::string output;
};
Run run (const std::vector<std::string>& args, const std::map<std::string, std::string>& environment = {},
         std::chrono::milliseconds timeout = std::chrono::milliseconds (60000));

// True when a program of this name is on PATH.
bool onPath (const std::string& program);
} // namespace lv2test
