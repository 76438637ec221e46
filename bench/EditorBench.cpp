// The editor's frame: one tick of its frame loop (peaks, FFT work, picture, readout, lights,
// keys) and one full paint of the editor into an image, at 100 % and 200 %, as a ratio to the
// spectrum display's own steady frame (the same picture and lights handed to a lone display in
// one update batch, then its paint) timed in the same run.
#include "editor/EmbeddedResource.h"
#include "editor/SceneArt.h"
#include "editor/SpectrumView.h"
#include "editor/VantleEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

double since (Clock::time_point t0) { return std::chrono::duration<double> (Clock::now() - t0).count(); }


// A processor playing a steady mix of tones and a little noise, its editor ticking on a clock
// that advances 50 ms per frame (the loop's full rate).
class Rig
{
public:
    explicit Rig (float scale)
    {
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<VantleEditor> (processor);
        editor->clockMs = [this] { return nowMs; };
        editor->setScale (scale);
        for (int i = 0; i < 30; ++i)
        {
            feed();
            tick();
        }
    }

    ~Rig() { editor.reset(); }

    // 50 ms of signal through the processor, as the audio thread would deliver it.
    void feed()
    {
        constexpr int block = 480;
        juce::AudioBuffer<float> buffer (4, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < 5; ++b)
        {
            for (int i = 0; i < block; ++i, ++position)
            {
                const double t = (double) position / 48000.0;
                float x = 0.0f;
                for (double hz : { 55.0, 220.0, 880.0, 3520.0 })
                    x += (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * hz * t));
                x += 0.01f * (random.nextFloat() - 0.5f);
                for (int c = 0; c < 4; ++c)
                    buffer.setSample (c, i, c < 2 ? x : 0.5f * x);
            }
            processor.processBlock (buffer, midi);
        }
    }

    void tick()
    {
        nowMs += 50.0;
        editor->timerCallback();
    }

    void paint (juce::Image& image)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    SPCZProcessor processor;
    std::unique_ptr<VantleEditor> editor;
    double nowMs = 1000.0;
    int64_t position = 0;
    juce::Random random { 7 };
};

// A lone display at the editor's place and scale, fed the editor's pictures.
class LoneDisplay
{
public:
    explicit LoneDisplay (float scale) : pixelScale (scale)
    {
        fonts.regular = embeddedTypeface ("DMSans-Regular.ttf");
        fonts.bold = embeddedTypeface ("DMSans-Bold.ttf");
        view = std::make_unique<spczkit::SpectrumView> (fonts, vantle::palette().accent, &scene);
        view->setBounds (VantleEditor::viewBox);
        image = juce::Image (juce::Image::RGB, juce::roundToInt (912.0f * scale), juce::roundToInt (296.0f * scale), true);
    }

    void frame (const spczkit::SpectrumView::Picture& picture, spczkit::SpectrumView::Lights lights)
    {
        auto copy = picture;
        view->beginBatch();
        view->set (std::move (copy));
        view->setLights (lights);
        view->endBatch();

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        view->paintEntireComponent (g, false);
    }

    float pixelScale;
    SceneArt scene;
    vantlekit::KitFonts fonts;
    std::unique_ptr<spczkit::SpectrumView> view;
    juce::Image image;
};
} // namespace

static void BM_EditorFrame (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    Rig rig (scale);
    LoneDisplay display (scale);
    juce::Image image (juce::Image::RGB, rig.editor->getWidth(), rig.editor->getHeight(), true);

    // The display's pictures are built once at its scale before timing.
    display.frame (rig.editor->currentPicture(), {});
    rig.paint (image);

    double tickSeconds = 0.0, paintSeconds = 0.0, displaySeconds = 0.0;
    for (auto _ : state)
    {
        rig.feed();

        auto t0 = Clock::now();
        rig.tick();
        tickSeconds += since (t0);

        t0 = Clock::now();
        rig.paint (image);
        paintSeconds += since (t0);

        const auto& picture = rig.editor->currentPicture();
        t0 = Clock::now();
        display.frame (picture, { 0.6f, 0.5f, 880.0 });
        displaySeconds += since (t0);

        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    const double n = (double) state.iterations();
    const double frame = (tickSeconds + paintSeconds) / n;
    state.counters["tick_us"] = tickSeconds / n * 1.0e6;
    state.counters["paint_us"] = paintSeconds / n * 1.0e6;
    state.counters["frame_us"] = frame * 1.0e6;
    state.counters["display_us"] = displaySeconds / n * 1.0e6;
    state.counters["ratio_to_display"] = frame / (displaySeconds / n);
}
BENCHMARK (BM_EditorFrame)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->MinTime (1.0);

//==============================================================================
// The host program with the editor open in a window (under a display, e.g. xvfb-run) for S
// seconds: its CPU time (user + system) per second of wall time, for the built-in live signal
// (argument 0) and for silence (argument 1), where the frame loop drops to its idle rate, at a
// window scale of 100 % or 200 % (stored in the editor's window-scale file of a home of its own).
// The same run times the host program without its editor (--console) as the baseline: editor_share
// is the editor's part of a core, cpu_per_wall_s minus the baseline's. message_thread_pct is the
// host's own report of its message thread's share of a core from 2 s after the window opened.
#include <sys/resource.h>

#include "editor/WindowSize.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
double childCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// HOME and XDG_CONFIG_HOME in a temporary folder while it lives, for the programs it starts.
struct ScopedHome
{
    ScopedHome()
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        restore ("HOME", home);
        restore ("XDG_CONFIG_HOME", config);
        folder.deleteRecursively();
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    static std::optional<std::string> copyOf (const char* name)
    {
        if (const char* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    const std::optional<std::string> home = copyOf ("HOME");
    const std::optional<std::string> config = copyOf ("XDG_CONFIG_HOME");
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("veyrant-bench-home", {}, false);
};
} // namespace

namespace
{
// CPU seconds per wall second of one run of the host program with these arguments; with the
// editor, also its report of the message thread's share of a core (percent; -1 when none).
double cpuPerWall (const juce::StringArray& command, double& wallSeconds, double& messageThreadPercent)
{
    const double before = childCpuSeconds();
    const auto t0 = Clock::now();
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return -1.0;
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (-1);
    wallSeconds = since (t0);
    messageThreadPercent = -1.0;
    const auto line = output.fromFirstOccurrenceOf ("message thread: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    if (line.contains ("% of a core"))
        messageThreadPercent = line.fromLastOccurrenceOf ("(", false, false).getDoubleValue();
    return (childCpuSeconds() - before) / wallSeconds;
}
} // namespace

static void BM_HostCpuWithEditor (benchmark::State& state)
{
    // 0: the built-in signal; 1: a tone 200 dB down (the analyser still works on it); 2: digital
    // silence, as from a stopped host.
    const int input = (int) state.range (0);
    const int seconds = (int) state.range (1);
    const int percent = (int) state.range (2);
    const auto host = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("veyrant-host");
    const char* display = std::getenv ("DISPLAY");
    if (! host.existsAsFile() || display == nullptr || *display == '\0')
    {
        state.SkipWithError ("needs the host program beside this one and a display");
        return;
    }

    juce::StringArray signal { "--seconds", juce::String (seconds) };
    if (input == 1)
        signal.addArray ({ "--tone", "1000", "--level", "-200", "--no-sidechain" });
    else if (input == 2)
        signal.add ("--silence");
    juce::StringArray withEditor { host.getFullPathName(), "--window" };
    withEditor.addArray (signal);
    juce::StringArray without { host.getFullPathName(), "--console" };
    without.addArray (signal);

    // The host's editor reads and may store its window scale: it gets a home of its own.
    const ScopedHome home;
    windowsize::save ("SpectrumAnalyzer", (float) percent / 100.0f);

    double cpu = 0.0, baseline = 0.0, wall = 0.0, messageThread = 0.0;
    for (auto _ : state)
    {
        double w = 0.0, unused = 0.0, threadPercent = 0.0, none = 0.0;
        const double a = cpuPerWall (withEditor, w, threadPercent);
        const double b = cpuPerWall (without, unused, none);
        if (a < 0.0 || b < 0.0)
        {
            state.SkipWithError ("the host program did not start");
            return;
        }
        cpu += a;
        baseline += b;
        wall += w;
        messageThread += threadPercent;
    }

    const double n = (double) state.iterations();
    state.counters["wall_s"] = wall / n;
    state.counters["cpu_per_wall_s"] = cpu / n;
    state.counters["console_cpu_per_wall_s"] = baseline / n;
    state.counters["editor_share"] = (cpu - baseline) / n;
    state.counters["message_thread_pct"] = messageThread / n;
}
BENCHMARK (BM_HostCpuWithEditor)
    ->ArgNames ({ "input", "seconds", "scale" })
    ->Args ({ 0, 20, 100 })
    ->Args ({ 0, 20, 200 })
    ->Args ({ 1, 20, 100 })
    ->Args ({ 1, 20, 200 })
    ->Args ({ 2, 20, 100 })
    ->Args ({ 2, 20, 200 })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
