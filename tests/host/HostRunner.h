#pragma once

// Runs the built host program with an argument list (no shell) and collects its exit status,
// standard output and standard error separately.

#include <juce_core/juce_core.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace hosttest
{

struct Result
{
    bool exited = false;     // ended through exit (not a signal)
    int status = -1;         // exit status when exited
    int signal = 0;          // the signal that ended it otherwise
    std::string out, err;

    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;
};

// Runs SPCZ_HOST_PATH with args; the output files go to a temporary folder of the test.
// whileRunning, when set, is called with the program's process id before it is waited for.
Result runHost (const std::vector<std::string>& args, const std::function<void (int pid)>& whileRunning = {});

// The names of the threads of a running process (Linux: /proc/PID/task/*/comm).
std::vector<std::string> threadNamesOf (int pid);

// Whether a child that runHost has not waited for yet has ended (a zombie, or gone).
bool hasEnded (int pid);

// One analyser report line, as the host prints it.
struct Report
{
    double seconds = 0.0;
    std::string label;    // "main" or "ref"
    bool hasPeak = false;
    std::string hzText, note, centsText, levelText;
    double hz = 0.0, db = -200.0;
};

std::vector<Report> reportsOf (const Result& result, const std::string& label);

// The text after "prefix" on the first stdout line starting with it ("" when none).
std::string lineAfter (const Result& result, const std::string& prefix);

// A fresh folder for one test's files, removed when the object goes.
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }
    juce::File folder;
};

// Writes a sine of hz at amplitude to a WAV file (or an AIFF file when the name ends in .aiff),
// with the given bits per sample.
bool writeSineWav (const juce::File& file, double sampleRate, int channels, double seconds, double hz,
                   double amplitude, int bits = 24);

} // namespace hosttest
