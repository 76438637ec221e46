/*
 * Starts the host executable as a child process with its output sent to files, waits for it, and
 * turns what it printed into values tests can check. A Result from runHost feeds lineAfter and
 * reportsOf, which read only its standard output. threadNamesOf and hasEnded look a process up in
 * /proc by id, so they fit the whileRunning callback, when the child has not been waited for yet.
 * writeSineWav stands apart and makes input audio.
 */
#include "HostRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hosttest
{

namespace
{
// Each line loses its newline, and a final newline adds no empty entry: "a\n\nb\n" gives "a", ""
// and "b", and empty text gives no lines.
std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    std::string line;
    while (std::getline (in, line))
        lines.push_back (line);
    return lines;
}
} // namespace

std::vector<std::string> Result::outLines() const { return splitLines (out); }
std::vector<std::string> Result::errLines() const { return splitLines (err); }

namespace
{
// A folder of its own even when several test programs start at the same moment: a name that
// merely does not exist yet could be picked by two of them.
juce::File makeUniqueFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("veyrant-host-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp picks a free name and creates the folder in one step. It overwrites the X characters
    // in place, so pattern holds the real path afterwards.
    if (::mkdtemp (pattern.data()) != nullptr)
        return juce::File (pattern);
    return {};
}
} // namespace

TempFolder::TempFolder()
    : folder (makeUniqueFolder())
{
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

Result runHost (const std::vector<std::string>& args, const std::function<void (int pid)>& whileRunning)
{
    TempFolder temp;
    const auto outPath = temp.path ("stdout.txt");
    const auto errPath = temp.path ("stderr.txt");

    std::vector<std::string> argv { SPCZ_HOST_PATH };
    argv.insert (argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers refer into the strings of argv, so argv must not grow or change from here until
    // the spawn.
    for (auto& a : argv)
        pointers.push_back (a.data());
    pointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // A host that reads standard input sees end of file at once instead of waiting on the
    // terminal.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Files, unlike pipes, need no reader while the child runs, so large output cannot block it
    // during the callback or the wait.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    Result result;
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success. It takes argv[0] as a path
    // and does not search PATH.
    const int spawned = posix_spawn (&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // On this path the callback is not called, and exited, status and signal keep their defaults.
    if (spawned != 0)
    {
        result.err = "could not start " + argv[0];
        return result;
    }

    // Until waitpid collects the child, its process id cannot be reused, even if it has already
    // ended.
    if (whileRunning)
        whileRunning ((int) pid);

    int status = 0;
    // A signal arriving in the test process can interrupt the wait, which then has to be repeated.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // Exit code 3 gives exited true, status 3, signal 0; a kill by signal 9 gives false, -1, 9.
    result.exited = WIFEXITED (status);
    result.status = result.exited ? WEXITSTATUS (status) : -1;
    result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    // Both files must be read before temp goes out of scope and deletes them.
    result.out = temp.file ("stdout.txt").loadFileAsString().toStdString();
    result.err = temp.file ("stderr.txt").loadFileAsString().toStdString();
    return result;
}

std::vector<std::string> threadNamesOf (int pid)
{
    std::vector<std::string> names;
    const juce::File tasks ("/proc/" + juce::String (pid) + "/task");
    for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
        names.push_back (task.getChildFile ("comm").loadFileAsString().trim().toStdString());
    return names;
}

bool hasEnded (int pid)
{
    // /proc/PID/stat: "PID (name) STATE ..."; the name may hold spaces and parentheses.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // Cutting at the last parenthesis copes with such names: "12 (a) b) S 1" leaves "S 1". A
    // missing stat file leaves nothing, which counts as ended.
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trimStart();
    return afterName.isEmpty() || afterName[0] == 'Z' || afterName[0] == 'X';
}

// Keeps the printed order and skips lines that match neither pattern or carry another label.
std::vector<Report> reportsOf (const Result& result, const std::string& label)
{
    // "   1.00 s  main 440.0 HZ  A4  IN TUNE  -6.0 DB  [439.98 Hz, -6.02 dB]  input -6.0 dBFS"
    static const std::regex peakLine (R"(^\s*([0-9.]+) s  (\w+)\s+(.+? K?HZ)  (\S+)  (IN TUNE|[+-]\d+ CENTS)  (\S+ DB)  \[([-0-9.]+) Hz, ([-0-9.]+) dB\].*$)");
    static const std::regex emptyLine (R"(^\s*([0-9.]+) s  (\w+)\s+(no peak|no analysis yet).*$)");

    std::vector<Report> reports;
    for (const auto& line : result.outLines())
    {
        std::smatch m;
        Report r;
        if (std::regex_match (line, m, peakLine))
        {
            r.seconds = std::stod (m[1]);
            r.label = m[2];
            r.hasPeak = true;
            // The display texts and the bracketed numbers are kept apart: the sample line gives
            // hzText "440.0 HZ" but hz 439.98.
            r.hzText = m[3];
            r.note = m[4];
            r.centsText = m[5];
            r.levelText = m[6];
            r.hz = std::stod (m[7]);
            r.db = std::stod (m[8]);
        }
        else if (std::regex_match (line, m, emptyLine))
        {
            // Only time and label are known here, so hasPeak stays false, hz 0 and db -200.
            r.seconds = std::stod (m[1]);
            r.label = m[2];
        }
        else
            continue;
        if (r.label == label)
            reports.push_back (r);
    }
    return reports;
}

std::string lineAfter (const Result& result, const std::string& prefix)
{
    for (const auto& line : result.outLines())
        if (line.rfind (prefix, 0) == 0)
            return line.substr (prefix.size());
    return {};
}

bool writeSineWav (const juce::File& file, double sampleRate, int channels, double seconds, double hz,
                   double amplitude, int bits)
{
    // A JUCE file stream appends to an existing file, so old content has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat& format = file.hasFileExtension ("aiff") ? static_cast<juce::AudioFormat&> (aiff) : wav;
    // The writer takes over the raw stream only on success. On failure the unique_ptr still owns
    // the stream and frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    // Rounding keeps a product just below a whole number from losing a sample.
    const int n = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (channels, n);
    for (int i = 0; i < n; ++i)
    {
        // The phase comes from the index each time, so no error builds up over long files. All
        // channels get the same value.
        const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate));
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

} // namespace hosttest
