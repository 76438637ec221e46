#include "tools/host/RunLoop.h"

#include "tools/host/AnalysisReport.h"

#include "processor/PluginProcessor.h"

#include <csignal>
#include <cstdio>

namespace host
{

void printError (const juce::String& message)
{
    const auto oneLine = message.replaceCharacters ("\r\n", "  ").trim();
    std::fprintf (stderr, "veyrant-host: error: %s\n", oneLine.toRawUTF8());
    std::fflush (stderr);
}

namespace
{
volatile std::sig_atomic_t interruptFlag = 0;

extern "C" void onInterrupt (int);  // a signal handler, with C linkage
extern "C" void onInterrupt (int)
{
    interruptFlag = 1;
}
} // namespace

void catchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    action.sa_flags = (int) (unsigned) SA_RESETHAND; // the second Ctrl-C takes the default way out
    sigaction (SIGINT, &action, nullptr);
}

bool interrupted() { return interruptFlag != 0; }

//==============================================================================
AudioThread::AudioThread (Session& s) : juce::Thread ("veyrant-audio"), session (s) {}

AudioThread::~AudioThread()
{
    stopThread (2000);
}

bool AudioThread::begin()
{
    if (startThread (juce::Thread::Priority::highest))
        return true;
    printError ("the audio thread could not be started");
    return false;
}

void AudioThread::run()
{
    // Block k is processed when the wall clock reaches its start time, as a DAW's audio
    // callback is called once per block of real time.
    const double start = juce::Time::getMillisecondCounterHiRes();
    const double msPerSample = 1000.0 / session.sampleRate();
    while (! threadShouldExit())
    {
        const double due = start + (double) session.samplesDone() * msPerSample;
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (due > now + 0.5)
        {
            wait (juce::jmax (1, (int) (due - now)));
            continue;
        }
        if (! session.processNextBlock())
            break;
    }
    finished = true;
}

//==============================================================================
namespace
{
void printLines (const juce::StringArray& lines)
{
    for (const auto& line : lines)
        std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

// Fast run: on the message thread, blocks up to the next analysis tick, then the tick, then the
// next step is posted behind whatever the message queue holds (MIDI learn's timer among them).
class FastRun
{
public:
    FastRun (Session& s, AnalysisReport& r)
        : session (s), report (r),
          tickEvery (juce::jmax ((juce::int64) 1, (juce::int64) std::llround (s.sampleRate() / s.options().analysisRate)))
    {
    }

    void start() { post(); }

private:
    void post()
    {
        juce::MessageManager::callAsync ([this] { step(); });
    }

    void step()
    {
        const auto target = juce::jmin (session.totalSamples(), (session.samplesDone() / tickEvery + 1) * tickEvery);
        while (session.samplesDone() < target && session.processNextBlock())
        {
        }
        // MIDI learn's timer runs at 60 Hz of wall time; here signal time runs faster, so its
        // tick also comes once per analysis tick and control changes land where they were sent.
        session.applyQueuedControlChanges();
        report.tick (session.samplesDone());
        session.serviceLearn();
        if (session.finished() || interrupted())
            juce::MessageManager::getInstance()->stopDispatchLoop();
        else
            post();
    }

    Session& session;
    AnalysisReport& report;
    juce::int64 tickEvery;
};

// Real-time run: the audio thread streams, a timer on the message thread ticks at the
// analysis rate, as the editor's timer does.
class RealTimeRun final : private juce::Timer
{
public:
    RealTimeRun (Session& s, AnalysisReport& r) : session (s), report (r), audio (s) {}
    ~RealTimeRun() override { stopTimer(); }

    bool start()
    {
        if (! audio.begin())
            return false;
        startTimerHz (juce::jmax (1, juce::roundToInt (session.options().analysisRate)));
        return true;
    }

    void stop()
    {
        stopTimer();
        audio.stopThread (2000);
    }

private:
    void timerCallback() override
    {
        report.tick (session.samplesDone());
        session.serviceLearn();
        if (audio.done() || interrupted())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    Session& session;
    AnalysisReport& report;
    AudioThread audio;
};
} // namespace

int run (const Options& given)
{
    // With a display the editor opens in a window, unless the run is a fast or console one.
    Options options = given;
    const bool png = options.pngFile != juce::File();
    options.window = options.window
                     || (! options.console && ! options.fast && ! png && ! options.listPrograms && displayAvailable());
    const bool window = options.window;
    if (png && (options.pngFile.isDirectory() || ! options.pngFile.getParentDirectory().isDirectory()))
    {
        printError ("PNG output \"" + options.pngFile.getFullPathName() + "\" cannot be written (no such folder)");
        return 1;
    }

    if (window && ! displayAvailable())
    {
        printError ("--window needs a display (DISPLAY is not set); --png FILE renders the editor without one");
        return 1;
    }

    Failure failure;
    auto session = Session::create (options, failure);
    if (session == nullptr)
    {
        printError (failure.message);
        return failure.exitCode;
    }

    auto& plugin = session->plugin();
    if (options.listPrograms)
    {
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            std::printf ("%2d  %s\n", i, plugin.getProgramName (i).toRawUTF8());
        return 0;
    }

    printLines (session->describe());
    std::printf ("%s\n", session->settingsLine ("settings: ").toRawUTF8());
    std::fflush (stdout);

    int status = 0;
    catchInterrupt();
    session->prepare();
    if (window)
        status = runWindow (*session);
    else if (png)
        status = runPng (*session);
    else
    {
        // No editor: the host registers as the analysis consumer, as an open editor does.
        auto& processor = session->processor();
        processor.startAnalysis();
        AnalysisReport report (processor, session->sampleRate(), options.reportEvery, true);
        if (options.fast)
        {
            FastRun fast (*session, report);
            fast.start();
            juce::MessageManager::getInstance()->runDispatchLoop();
        }
        else
        {
            RealTimeRun realTime (*session, report);
            if (realTime.start())
                juce::MessageManager::getInstance()->runDispatchLoop();
            else
                status = 1;
            realTime.stop();
        }
        session->applyQueuedControlChanges(); // the values of the last control changes
        session->serviceLearn();
        report.tick (session->samplesDone());
        report.finish (session->samplesDone());
        processor.stopAnalysis();
    }
    session->release();

    const auto played = session->samplesDone();
    if (interrupted())
        std::printf ("interrupted\n");
    std::printf ("played: %.2f s (%lld samples)\n", (double) played / session->sampleRate(), (long long) played);
    const auto changed = session->changedSamples();
    if (changed == 0)
        std::printf ("pass-through: bit-exact\n");
    else
        std::printf ("pass-through: %lld output samples differ from the input\n", (long long) changed);
    std::printf ("%s\n", session->settingsLine ("final settings: ").toRawUTF8());
    std::fflush (stdout);

    if (! session->writeState (failure))
    {
        printError (failure.message);
        return 1;
    }
    std::fflush (stdout);
    return status;
}

} // namespace host
