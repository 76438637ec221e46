// Spectrum display: a steady frame and a worst-case frame (set + update + paint of the repainted
// areas), against a whole recomposition and one plain copy of the frame measured in the same run;
// and the build of the static layer. At the view's size at 100 % (912 x 296) and 200 %
// (1824 x 592), on the default picture and on the 4-byte store.
//
// The window's picture that paint draws into has the layout of the view's store (as the 4-byte
// window pictures of Windows and of X11 at 24 bits do for Rgb32).
//
// Counters: frame_us (the frame), whole_us (composeWhole), copy_us (drawing the frame picture
// once, unclipped), vs_whole and vs_copy (frame / baseline), area (repainted share of the view).

#include "BinaryData.h"
#include "editor/SceneArt.h"
#include "editor/SpectrumView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
};
} // namespace spczkit

namespace
{

using spczkit::SpectrumView;
using spczkit::SpectrumViewProbe;
using Clock = std::chrono::steady_clock;

const vantlekit::KitFonts& fonts()
{
    static const vantlekit::KitFonts f {
        juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf, (size_t) BinaryData::DMSansRegular_ttfSize),
        juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansBold_ttf, (size_t) BinaryData::DMSansBold_ttfSize)
    };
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

    void frame (const SpectrumView::Picture& source, const SpectrumView::Lights* lights)
    {
        auto p = source;
        view.beginBatch();
        view.set (std::move (p));
        if (lights != nullptr)
            view.setLights (*lights);
        view.endBatch();
        paintDirty();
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

// The two baselines of the same run.
void baselines (Rig& rig, double& whole, double& copy)
{
    whole = microseconds (25, [&] { rig.probe.composeWhole(); });
    juce::Image plain = spczkit::pictures::blank (rig.view.pictureStore(), rig.target.getWidth(),
                                                  rig.target.getHeight(), false);
    copy = microseconds (50, [&]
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

// A steady signal: the noise of a 1.4 s average (about 0.12 dB a frame) on every column, the peak
// line decaying by 0.05 dB a frame toward the average, the lights moving on every second frame.
void DisplaySteadyFrame (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    double whole = 0.0, copy = 0.0;
    baselines (rig, whole, copy);

    std::mt19937 random (1);
    std::normal_distribution<float> jitter (0.0f, 0.12f);
    SpectrumView::Picture p = rig.view.currentPicture();
    int tick = 0;
    double total = 0.0;
    rig.dirtyPixels = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < p.average.size(); ++i)
        {
            p.average[i] = rig.steady[i] + jitter (random);
            rig.peak[i] = std::max (rig.peak[i] - 0.05f, p.average[i]);
        }
        p.peak = rig.peak;
        ++tick;
        const SpectrumView::Lights lights { 0.5f + 0.1f * std::sin ((float) tick * 0.3f),
                                            0.6f + 0.1f * std::sin ((float) tick * 0.2f),
                                            220.0 * (1.0 + 0.02 * std::sin (tick * 0.15)) };
        state.ResumeTiming();

        const auto t0 = Clock::now();
        rig.frame (p, tick % 2 == 0 ? &lights : nullptr);
        total += std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
    }

    report (state, rig, total, whole, copy);
}

// Every column moves by 6 dB, the light and the glow change, and the glow jumps, every frame.
void DisplayWorstFrame (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    double whole = 0.0, copy = 0.0;
    baselines (rig, whole, copy);

    SpectrumView::Picture p = rig.view.currentPicture();
    int tick = 0;
    double total = 0.0;
    rig.dirtyPixels = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        ++tick;
        const float shift = tick % 2 == 0 ? 3.0f : -3.0f;
        for (size_t i = 0; i < p.average.size(); ++i)
        {
            p.average[i] = rig.steady[i] + shift;
            p.peak[i] = rig.steady[i] + 4.0f - shift;
        }
        p.markerDb = -30.0f + shift;
        const SpectrumView::Lights lights { tick % 2 == 0 ? 0.3f : 0.8f, tick % 2 == 0 ? 0.9f : 0.4f,
                                            tick % 2 == 0 ? 220.0 : 2500.0 };
        state.ResumeTiming();

        const auto t0 = Clock::now();
        rig.frame (p, &lights);
        total += std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
    }

    report (state, rig, total, whole, copy);
}

// Building the static layer (scene crop, lit version, glass, grid, labels, tints, rows).
void DisplayBuild (benchmark::State& state)
{
    Rig rig ((float) state.range (0) / 100.0f, storeOf (state.range (1)));
    for (auto _ : state)
        rig.probe.build (rig.scale);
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
BENCHMARK (DisplayWorstFrame)->Apply (sizes)->MinTime (0.5);
BENCHMARK (DisplayBuild)->Apply (sizes)->Iterations (8);
