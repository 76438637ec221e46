// Spectrum display: a steady frame and a worst-case frame (set + update + paint of the repainted
// areas), against a whole recomposition and one plain copy of the frame measured in the same run;
// and the build of the static layer. At the view's size at 100 % (912 x 296) and 200 %
// (1824 x 592), on the default picture and on the 4-byte store.
//
// The window's picture that paint draws into has the layout of the view's store (as the 4-byte
// window pictures of Windows and of X11 at 24 bits do for Rgb32).
//
// Two steady scenarios:
// - DisplaySteadyFrame: a steady signal as the analyser really delivers it. A real
//   spcz::SpectrumAnalyser (48 kHz, 4096 points, the default speed 1.4 s) is fed a steady mix of
//   four tones and white noise, 2400 samples per tick (the editor's 20 ticks a second); each tick's
//   columns are made by the editor's column rule (one column per unit of the plot width, the
//   highest bin of each column or the interpolated centre bin, default tilt 4.5 dB/oct), with the
//   marker on the analyser's loudest peak and the light and glow driven as the editor drives them
//   (handed over every second tick). The peak line decays by 0.05 dB a tick toward the average
//   (the analyser's own hold does not decay, so the editor's line is stiller than this). 400 ticks
//   are recorded after 3 s of warm-up and played forward and back.
// - DisplaySyntheticJitter: a synthetic spectrum with 0.12 dB of independent noise on every
//   column and frame, the same decaying peak line and lights moving every second frame.
//
// Counters: frame_us (the frame), paint_us (its paint), whole_us (composeWhole, measured between
// the frames of the same loop), copy_us (drawing the frame picture once, unclipped), vs_whole and
// vs_copy (frame / baseline), vs_whole_painted (frame / a whole recomposition and the paint of the
// whole view after it, which is what giving up on a frame would cost), area (repainted share of the view), rects and recomposed
// (rectangles recomposed per frame and their share of the view), moved (share of the average
// trace's columns that moved on the picture per frame).

#include "BinaryData.h"
#include "editor/EmbeddedResource.h"
#include "editor/SceneArt.h"
#include "editor/SpectrumView.h"
#include "editor/VantleEditor.h"
#include "processor/SpecAnalyser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace spczkit
{
struct SpectrumViewProbe
{
    SpectrumView& v;
    void build (float s) { v.build (s); }
    void composeWhole() { v.composeWhole(); }
    const juce::Image& frame() const { return v.frame; }
    const juce::RectangleList<int>& lastList() const { return v.lastList; }
    bool lastWasWhole() const { return v.lastWasWhole; }
    bool needsFull() const { return v.needsFull; }
    size_t recomposed() const { return v.work.size(); }
    const std::vector<float>& avgY() const { return v.drawn.avgY; }
    double recomposedPixels() const
    {
        double n = 0.0;
        for (const auto& r : v.work)
            n += (double) r.getWidth() * r.getHeight();
        return n;
    }
};
} // namespace spczkit

namespace
{

using spczkit::SpectrumView;
using spczkit::SpectrumViewProbe;
using Clock = std::chrono::steady_clock;

const vantlekit::KitFonts& fonts()
{
    static const vantlekit::KitFonts f = embeddedFontPair<vantlekit::KitFonts>();
    return f;
}

SceneArt& scene()
{
    static SceneArt art;
    return art;
}

// A steady spectrum like the built-in mix: a tilted noise floor, the harmonics of an A minor
// chord, a tone near 3 kHz.
std::vector<float> steadySpectrum (int n)
{
    std::vector<float> v ((size_t) n);
    const double roots[] = { 220.0, 261.63, 329.63 };
    for (int i = 0; i < n; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, (i + 0.5) / n);
        double power = std::pow (10.0, (-64.0 - 3.0 * std::log2 (f / 1000.0)) / 10.0);
        for (double r : roots)
            for (int h = 1; h <= 10; ++h)
            {
                const double d = (f - r * h) / 19.0;
                power += std::pow (10.0, (-22.0 - 4.5 * (h - 1)) / 10.0) * std::exp (-d * d);
            }
        const double d = (f - 3100.0) / 19.0;
        power += std::pow (10.0, -3.0) * std::exp (-d * d);
        v[(size_t) i] = (float) (10.0 * std::log10 (power) + 4.5 * std::log2 (f / 1000.0));
    }
    return v;
}

struct Rig
{
    Rig (float s, spczkit::pictures::Store store)
        : scale (s), view (fonts(), juce::Colour (0xFF5FD0F2), &scene()), probe { view },
          target (spczkit::pictures::blank (store, juce::roundToInt (912 * s), juce::roundToInt (296 * s), true))
    {
        view.setBounds (24, 140, 912, 296);
        view.setPictureStore (store);
        steady = steadySpectrum (862);
        peak = steady;
        for (auto& v : peak)
            v += 4.0f;

        SpectrumView::Picture p;
        p.average = steady;
        p.peak = peak;
        p.hasMain = true;
        p.hasMarker = true;
        p.markerHz = 220.0;
        p.markerDb = -30.0f;
        view.set (std::move (p));
        view.setLights ({ 0.5f, 0.6f, 220.0 });
        paintAll();  // builds the layers and composes the first frame
    }

    void paintAll()
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paint (g);
    }

    // Paints what the last update repainted, as the window system would.
    void paintDirty()
    {
        juce::Graphics g (target);
        if (! probe.lastWasWhole() && ! probe.needsFull())
        {
            if (probe.lastList().isEmpty())
                return;
            g.reduceClipRegion (probe.lastList());
            for (const auto& r : probe.lastList())
                dirtyPixels += (double) r.getWidth() * r.getHeight();
        }
        else
            dirtyPixels += (double) target.getWidth() * target.getHeight();
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paint (g);
    }

    float scale;
    SpectrumView view;
    SpectrumViewProbe probe;
    juce::Image target;
    std::vector<float> steady, peak;
    double dirtyPixels = 0.0;
};

template <typename F>
double microseconds (int reps, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < reps; ++i)
    {
        const auto t0 = Clock::now();
        f();
        times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

// The plain-copy baseline of the same run.
double copyBaseline (Rig& rig)
{
    juce::Image plain = spczkit::pictures::blank (rig.view.pictureStore(), rig.target.getWidth(),
                                                  rig.target.getHeight(), false);
    return microseconds (50, [&]
    {
        juce::Graphics g (plain);
        g.drawImageAt (rig.probe.frame(), 0, 0);
    });
}

void report (benchmark::State& state, Rig& rig, double frameTotal, double whole, double copy)
{
    const double frame = frameTotal / (double) state.iterations();
    state.counters["frame_us"] = frame;
    state.counters["whole_us"] = whole;
    state.counters["copy_us"] = copy;
    state.counters["vs_whole"] = frame / whole;
    state.counters["vs_copy"] = frame / copy;
    state.counters["area"] = rig.dirtyPixels / (double) state.iterations()
                           / ((double) rig.target.getWidth() * rig.target.getHeight());
}

spczkit::pictures::Store storeOf (int64_t i)
{
    return i == 0 ? spczkit::pictures::Store::standard : spczkit::pictures::Store::rgb32;
}

// Runs the frames that next() makes (a picture and, or null, the lights) and times each one;
// every eighth frame a whole recomposition of the state just drawn is timed too, outside the
// frame's time, so that both figures see the same load on the machine. The whole recomposition
// redraws what the frame picture already shows, so it does not disturb the frames.
template <typename Next>
void runFrames (benchmark::State& state, Rig& rig, Next&& next)
{
    const double copy = copyBaseline (rig);
    double total = 0.0, wholeTotal = 0.0, wholePaint = 0.0;
    int wholeRuns = 0;
    int64_t count = 0;
    double rects = 0.0, pixels = 0.0, painting = 0.0, moved = 0.0;
    std::vector<float> before;
    rig.dirtyPixels = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        SpectrumView::Picture p;
        const SpectrumView::Lights* lights = next (p);
        state.ResumeTiming();

        before = rig.probe.avgY();
        const auto t0 = Clock::now();
        rig.view.beginBatch();
        rig.view.set (std::move (p));
        if (lights != nullptr)
            rig.view.setLights (*lights);
        rig.view.endBatch();
        const auto t1 = Clock::now();
        rig.paintDirty();
        const auto t2 = Clock::now();
        total += std::chrono::duration<double, std::micro> (t2 - t0).count();
        painting += std::chrono::duration<double, std::micro> (t2 - t1).count();
        rects += (double) rig.probe.recomposed();
        {
            const auto& after = rig.probe.avgY();
            int changed = 0, shown = 0;
            for (size_t i = 0; i < std::min (before.size(), after.size()); ++i)
                if (std::isfinite (before[i]) || std::isfinite (after[i]))
                {
                    ++shown;
                    changed += ! (before[i] == after[i]);
                }
            moved += shown > 0 ? (double) changed / shown : 0.0;
        }
        pixels += rig.probe.recomposedPixels();

        if (++count % 8 == 0)
        {
            state.PauseTiming();
            const auto w0 = Clock::now();
            rig.probe.composeWhole();
            const auto w1 = Clock::now();
            rig.paintAll();
            wholeTotal += std::chrono::duration<double, std::micro> (w1 - w0).count();
            wholePaint += std::chrono::duration<double, std::micro> (Clock::now() - w1).count();
            ++wholeRuns;
            state.ResumeTiming();
        }
    }

    if (wholeRuns == 0)
    {
        const auto w0 = Clock::now();
        rig.probe.composeWhole();
        wholeTotal = std::chrono::duration<double, std::micro> (Clock::now() - w0).count();
        wholeRuns = 1;
    }

    report (state, rig, total, wholeTotal / wholeRuns, copy);
    if (wholePaint > 0.0)
        state.counters["vs_whole_painted"] = (total / (double) state.iterations())
                                           / ((wholeTotal + wholePaint) / wholeRuns);
    state.counters["rects"] = rects / (double) state.iterations();
    state.counters["paint_us"] = painting / (double) state.iterations();
    state.counters["moved"] = moved / (double) state.iterations();
    state.counters["recomposed"] = pixels / (double) state.iterations()
                                 / ((double) rig.target.getWidth() * rig.target.getHeight());
}

//==============================================================================
// The recorded steady signal.

struct Tick
{
    SpectrumView::Picture picture;
    bool lightsHandedOver = false;
    SpectrumView::Lights lights;
};

// 400 ticks of a steady mix (tones at 110 Hz, 440 Hz, 1 kHz and 3.1 kHz at -12, -18, -20 and
// -24 dBFS, white noise at -40 dBFS RMS) through the analyser at its default settings.
const std::vector<Tick>& steadyTicks()
{
    static const std::vector<Tick> ticks = []
    {
        constexpr double rate = 48000.0;
        constexpr int perTick = 2400, block = 480, warmUp = 60, recorded = 400, columns = 862;
        constexpr float tilt = 4.5f, rangeDb = 90.0f, topDb = 0.0f;

        spcz::SpectrumAnalyser analyser;
        analyser.prepare (rate, 12);
        analyser.setSpeed (1.4f);
        const auto table = VantleEditor::columnTableFor (columns, rate, analyser.size);

        struct Tone { double hz; double db; double phase; };
        Tone tones[] = { { 110.0, -12.0, 0.0 }, { 440.0, -18.0, 0.7 }, { 1000.0, -20.0, 1.9 }, { 3100.0, -24.0, 2.3 } };
        std::mt19937 random (7);
        std::normal_distribution<float> noise (0.0f, std::pow (10.0f, -40.0f / 20.0f));
        std::vector<float> left (block), right (block);

        std::vector<Tick> out;
        std::vector<float> held;
        float lightLevel = 0.0f, glowLevel = 0.0f;
        double glowHz = 1000.0, loudestHz = 1000.0;
        SpectrumView::Lights shown;
        const double seconds = perTick / rate;

        for (int tick = 0; tick < warmUp + recorded; ++tick)
        {
            float blockPeak = 0.0f;
            for (int done = 0; done < perTick; done += block)
            {
                for (int i = 0; i < block; ++i)
                {
                    double v = 0.0;
                    for (auto& t : tones)
                    {
                        v += std::pow (10.0, t.db / 20.0) * std::sin (t.phase);
                        t.phase += 2.0 * juce::MathConstants<double>::pi * t.hz / rate;
                    }
                    left[(size_t) i] = (float) v + noise (random);
                    right[(size_t) i] = (float) v + noise (random);
                    blockPeak = std::max ({ blockPeak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
                }
                analyser.push (left.data(), right.data(), block);
            }

            Tick t;
            auto& p = t.picture;
            p.hasMain = true;
            p.topDb = topDb;
            p.rangeDb = rangeDb;
            p.gridStepDb = 15.0f;
            VantleEditor::fillColumns (table, analyser.average, analyser.size, tilt, p.average);

            // The peak line: held values decaying by 0.05 dB a tick toward the average.
            if (held.size() != p.average.size())
                held = p.average;
            for (size_t i = 0; i < held.size(); ++i)
                held[i] = std::isfinite (p.average[i]) ? std::max (held[i] - 0.05f, p.average[i]) : p.average[i];
            p.peak = held;

            const double upper = std::min (20000.0, rate / 2.0 - rate / (double) analyser.size);
            const auto found = analyser.loudestPeak (20.0, upper);
            if (found.found && found.level > -150.0f)
            {
                p.hasMarker = true;
                p.markerHz = found.frequency;
                p.markerDb = found.level + (float) std::log2 (found.frequency / 1000.0) * tilt;
            }

            // The lights, as the editor drives them.
            float glowTarget = 0.0f;
            int loudest = -1;
            float highest = -1.0e9f;
            for (size_t i = 0; i < p.average.size(); ++i)
                if (std::isfinite (p.average[i]) && p.average[i] > highest)
                {
                    highest = p.average[i];
                    loudest = (int) i;
                }
            if (loudest >= 0)
            {
                loudestHz = 20.0 * std::pow (1000.0, ((double) loudest + 0.5) / (double) p.average.size());
                glowTarget = juce::jlimit (0.0f, 1.0f, ((highest - (topDb - rangeDb)) / rangeDb - 0.3f) / 0.62f);
            }
            const float level = blockPeak > 0.000001f ? 20.0f * std::log10 (blockPeak) + 48.0f : -72.0f;
            const float lightTarget = juce::jlimit (0.0f, 1.0f, level / 48.0f);
            if (lightTarget > lightLevel)
                lightLevel = lightTarget;
            else
                lightLevel += (lightTarget - lightLevel) * (float) (1.0 - std::exp (-seconds / 0.35));
            const double tau = glowTarget > glowLevel ? 0.06 : 0.5;
            glowLevel += (glowTarget - glowLevel) * (float) (1.0 - std::exp (-seconds / tau));
            if (glowLevel < 0.02f)
                glowHz = loudestHz;
            else
                glowHz = std::exp2 (std::log2 (glowHz) + (std::log2 (loudestHz) - std::log2 (glowHz))
                                                         * (1.0 - std::exp (-seconds / 0.12)));
            if (tick % 2 == 0)
                shown = { lightLevel * 0.85f, glowLevel * 0.9f, glowHz };
            t.lights = shown;
            t.lightsHandedOver = true;

            if (tick >= warmUp)
                out.push_back (std::move (t));
        }
        return out;
    }();
    return ticks;
}

// Tick number step of the recorded steady signal played forward and back.
const Tick& steadyTick (int64_t step)
{
    const auto& ticks = steadyTicks();
    const int64_t n = (int64_t) ticks.size();
    const int64_t phase = step % (2 * (n - 1));
    return ticks[(size_t) (phase < n ? phase : 2 * (n - 1) - phase)];
}

// The recorded steady signal, played forward and back.
void DisplaySteadyFrame (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    const auto& first = steadyTick (0);

    rig.view.set (SpectrumView::Picture (first.picture));
    rig.view.setLights (first.lights);
    rig.paintAll();

    int64_t step = 0;
    SpectrumView::Lights lights;
    runFrames (state, rig, [&] (SpectrumView::Picture& p) -> const SpectrumView::Lights*
    {
        ++step;
        const auto& t = steadyTick (step);
        p = t.picture;
        lights = t.lights;
        return &lights;
    });
}

// Synthetic jitter: 0.12 dB of independent noise on every column and frame (more than the dead
// band of 0.3 picture pixels at 3 pixels per dB, so every column moves), the peak line decaying by
// 0.05 dB a frame toward the average, the lights moving on every second frame.
void DisplaySyntheticJitter (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    std::mt19937 random (1);
    std::normal_distribution<float> jitter (0.0f, 0.12f);
    const SpectrumView::Picture first = rig.view.currentPicture();
    int tick = 0;
    SpectrumView::Lights lights;

    runFrames (state, rig, [&] (SpectrumView::Picture& p) -> const SpectrumView::Lights*
    {
        p = first;
        for (size_t i = 0; i < p.average.size(); ++i)
        {
            p.average[i] = rig.steady[i] + jitter (random);
            rig.peak[i] = std::max (rig.peak[i] - 0.05f, p.average[i]);
        }
        p.peak = rig.peak;
        ++tick;
        lights = { 0.5f + 0.1f * std::sin ((float) tick * 0.3f), 0.6f + 0.1f * std::sin ((float) tick * 0.2f),
                   220.0 * (1.0 + 0.02 * std::sin (tick * 0.15)) };
        return tick % 2 == 0 ? &lights : nullptr;
    });
}

// Every column moves by 6 dB, the light and the glow change, and the glow jumps, every frame.
void DisplayWorstFrame (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    const SpectrumView::Picture first = rig.view.currentPicture();
    int tick = 0;
    SpectrumView::Lights lights;

    runFrames (state, rig, [&] (SpectrumView::Picture& p) -> const SpectrumView::Lights*
    {
        p = first;
        ++tick;
        const float shift = tick % 2 == 0 ? 3.0f : -3.0f;
        for (size_t i = 0; i < p.average.size(); ++i)
        {
            p.average[i] = rig.steady[i] + shift;
            p.peak[i] = rig.steady[i] + 4.0f - shift;
        }
        p.markerDb = -30.0f + shift;
        lights = { tick % 2 == 0 ? 0.3f : 0.8f, tick % 2 == 0 ? 0.9f : 0.4f, tick % 2 == 0 ? 220.0 : 2500.0 };
        return &lights;
    });
}

// The view's paint of each steady frame's repainted rectangles into an ARGB picture, as a Linux
// window's picture is, against the framework's own drawing of the same frame picture through the
// same clip (the view's paint before it copied directly), timed alternately in one loop.
// Counters: paint_us, framework_us and vs_framework (paint / framework).
void DisplayPaintIntoWindowPicture (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    const auto& first = steadyTick (0);
    auto window = juce::Image (juce::Image::ARGB, rig.target.getWidth(), rig.target.getHeight(), true);

    rig.view.set (SpectrumView::Picture (first.picture));
    rig.view.setLights (first.lights);
    rig.paintAll();

    auto through = [&] (bool framework)
    {
        juce::Graphics g (window);
        if (! rig.probe.lastWasWhole() && ! rig.probe.needsFull())
            g.reduceClipRegion (rig.probe.lastList());
        g.addTransform (juce::AffineTransform::scale (rig.scale));
        const auto t0 = Clock::now();
        if (framework)
        {
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (rig.probe.frame(), juce::AffineTransform::scale (1.0f / rig.scale));
        }
        else
            rig.view.paint (g);
        return std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
    };

    int64_t step = 0;
    double paint = 0.0, framework = 0.0;
    for (auto _ : state)
    {
        ++step;
        const auto& t = steadyTick (step);
        rig.view.beginBatch();
        rig.view.set (SpectrumView::Picture (t.picture));
        rig.view.setLights (t.lights);
        rig.view.endBatch();

        if (step % 2 == 0)
        {
            paint += through (false);
            framework += through (true);
        }
        else
        {
            framework += through (true);
            paint += through (false);
        }
    }
    state.counters["paint_us"] = paint / (double) state.iterations();
    state.counters["framework_us"] = framework / (double) state.iterations();
    state.counters["vs_framework"] = paint / framework;
}

// Building the static layer (scene crop, lit version, glass, grid, labels, tints, rows).
void DisplayBuild (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    for (auto _ : state)
        rig.probe.build (rig.scale);
}

// How the static layer's build grows with the pixels: built at 100 % and at 200 % alternately in
// one loop; growth = time at 200 % / time at 100 % (four times the pixels).
void DisplayBuildGrowth (benchmark::State& state)
{
    Rig small (1.0f, storeOf (state.range (0)));
    Rig large (2.0f, storeOf (state.range (0)));
    double one = 0.0, two = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        small.probe.build (1.0f);
        const auto t1 = Clock::now();
        large.probe.build (2.0f);
        const auto t2 = Clock::now();
        one += std::chrono::duration<double, std::milli> (t1 - t0).count();
        two += std::chrono::duration<double, std::milli> (t2 - t1).count();
    }
    state.counters["scale1_ms"] = one / (double) state.iterations();
    state.counters["scale2_ms"] = two / (double) state.iterations();
    state.counters["growth"] = two / one;
}

void sizes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "scale", "rgb32" });
    for (int64_t s : { 100, 200 })
        for (int64_t store : { 0, 1 })
            b->Args ({ s, store });
    b->Unit (benchmark::kMicrosecond);
}

} // namespace

BENCHMARK (DisplaySteadyFrame)->Apply (sizes)->MinTime (0.5);
BENCHMARK (DisplaySyntheticJitter)->Apply (sizes)->MinTime (0.5);
BENCHMARK (DisplayWorstFrame)->Apply (sizes)->MinTime (0.5);
BENCHMARK (DisplayPaintIntoWindowPicture)->Apply (sizes)->MinTime (0.5);
BENCHMARK (DisplayBuild)->Apply (sizes)->Iterations (8);
BENCHMARK (DisplayBuildGrowth)->ArgName ("rgb32")->Arg (0)->Arg (1)->Iterations (8)->Unit (benchmark::kMillisecond);
