// The editor-side runs of the host: the editor in a window of its own while the signal plays in
// real time on the host's audio thread, and the editor rendered to a PNG after playing.
#include "tools/host/RunLoop.h"

#include "tools/host/AnalysisReport.h"

#include "processor/PluginProcessor.h"

#include "editor/VantleEditor.h"
#include "platform/WindowSystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace host
{

bool displayAvailable()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}

namespace
{
// The window a DAW would give the plug-in's editor. Closing it ends the run.
class EditorWindow final : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow (SPCZProduct::name, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        if (editor->isResizable())
        {
            setResizable (true, false);
            if (auto* limits = editor->getConstrainer())
                setResizeLimits (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(),
                                 limits->getMaximumHeight());
        }
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }
};

// The message-thread side of an editor run: every tick reads how far the audio thread got,
// prints the reports, services MIDI learn requests and ends the run when the signal is over.
// In picture mode it also drives the editor's frame loop, since an editor that is not on the
// screen does not run its own timer.
class EditorTicker final : private juce::Timer
{
public:
    EditorTicker (Session& s, AnalysisReport& r, VantleEditor* drive) : session (s), report (r), driven (drive) {}
    ~EditorTicker() override { stopTimer(); }

    void start() { startTimerHz (VantleEditor::displayHz); }

    int ticks() const noexcept { return driven != nullptr ? drivenTicks : 0; }
    int ticksPerSecond() const noexcept { return 1000 / juce::jmax (1, tickInterval); }

private:
    void timerCallback() override
    {
        tickInterval = getTimerInterval();

        if (driven != nullptr)
        {
            driven->timerCallback();
            ++drivenTicks;

            // At the editor's own rate: slower once it idles, faster again when it wakes.
            const int interval = 1000 / juce::jmax (1, driven->currentTickRate());
            if (interval != getTimerInterval())
                startTimer (interval);
        }
        report.tick (session.samplesDone());
        session.serviceLearn();
        if (session.finished() || interrupted())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    Session& session;
    AnalysisReport& report;
    VantleEditor* driven;
    int drivenTicks = 0;
    int tickInterval = 0;  // of the tick that came last
};

VantleEditor* createEditor (Session& session, Failure& failure)
{
    auto* editor = session.processor().createEditorIfNeeded();
    auto* vantle = dynamic_cast<VantleEditor*> (editor);
    if (vantle == nullptr)
    {
        delete editor;
        failure = { "the plug-in did not create its editor", 1 };
        return nullptr;
    }
    // The editor owns MIDI learn while it is open: the --learn requests go through it.
    session.handLearnTo ([safe = juce::Component::SafePointer<VantleEditor> (vantle)] (const juce::String& id)
    {
        if (safe != nullptr)
            safe->learn (id);
    });
    return vantle;
}
} // namespace

namespace
{
double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// The message thread's CPU time over a window run, from two seconds after the window opened
// (the first pictures are built by then) to its end, printed as a share of one core.
// The wait is a timer of its own, stopped when the run ends: a run shorter than the wait leaves
// nothing pending behind it.
struct MessageThreadLoad : private juce::Timer
{
    double cpu0 = -1.0, wall0 = 0.0;

    ~MessageThreadLoad() override { stopTimer(); }

    void start() { startTimer (2000); }

    void timerCallback() override
    {
        stopTimer();
        cpu0 = threadCpuSeconds();
        wall0 = juce::Time::getMillisecondCounterHiRes();
    }

    void print() const
    {
        if (cpu0 < 0.0)
            return;
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        if (wall <= 0.0)
            return;
        std::printf ("message thread: %.3f s of CPU in %.3f s (%.2f %% of a core)\n", cpu, wall, 100.0 * cpu / wall);
        std::fflush (stdout);
    }
};
} // namespace

int runWindow (Session& session)
{
    // What a DAW does with X errors: it ignores them.
    spcz::platform::ignoreWindowSystemErrors();

    Failure failure;
    auto* editor = createEditor (session, failure);
    if (editor == nullptr)
    {
        printError (failure.message);
        return failure.exitCode;
    }

    AnalysisReport report (session.processor(), session.sampleRate(), session.options().reportEvery, false);
    {
        EditorWindow window (editor); // owns the editor from here on
        AudioThread audio (session);
        EditorTicker ticker (session, report, nullptr);
        if (! audio.begin())
            return 1;
        ticker.start();
        std::printf ("window: the editor is open; close it to stop\n");
        std::fflush (stdout);
        MessageThreadLoad load;
        load.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
        load.print();
        audio.stopThread (2000);
    } // the window and the editor go before the session's processor
    session.applyQueuedControlChanges();
    report.finish (session.samplesDone());
    return 0;
}

int runPng (Session& session)
{
    const auto file = session.options().pngFile;
    if (file.isDirectory() || ! file.getParentDirectory().isDirectory())
    {
        printError ("PNG output \"" + file.getFullPathName() + "\" cannot be written (no such folder)");
        return 1;
    }

    Failure failure;
    std::unique_ptr<VantleEditor> editor (createEditor (session, failure));
    if (editor == nullptr)
    {
        printError (failure.message);
        return failure.exitCode;
    }

    // The editor is not on the screen, so its own timer does not run: the ticker calls its
    // frame tick at the editor's rate while the audio thread plays the signal in real time.
    AnalysisReport report (session.processor(), session.sampleRate(), session.options().reportEvery, false);
    int ticks = 0, lastRate = 0;
    {
        AudioThread audio (session);
        EditorTicker ticker (session, report, editor.get());
        if (! audio.begin())
            return 1;
        ticker.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
        audio.stopThread (2000);
        ticks = ticker.ticks();
        lastRate = ticker.ticksPerSecond();
    }
    session.applyQueuedControlChanges();
    editor->timerCallback();
    report.finish (session.samplesDone());

    // The picture: the editor at K times its design size, whatever size it opened at.
    const double scale = session.options().scale;
    const auto bounds = editor->getLocalBounds();
    const float snapshotScale = (float) (scale * VantleEditor::designWidth / juce::jmax (1, bounds.getWidth()));
    const auto image = editor->createComponentSnapshot (bounds, true, snapshotScale);

    juce::PNGImageFormat png;
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        printError ("PNG output \"" + file.getFullPathName() + "\" cannot be written");
        return 1;
    }
    out.flush();
    std::printf ("png: %s (%d x %d)\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    std::printf ("frames: %d ticks, the last at %d per second\n", ticks, lastRate);

    if (session.options().printReadout)
        std::printf ("readout: %s\n", editor->readoutTexts().joinIntoString (" | ").toRawUTF8());
    std::fflush (stdout);

    editor.reset(); // before the processor
    return 0;
}


} // namespace host
