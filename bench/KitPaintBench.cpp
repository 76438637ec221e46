// The tooltip and the level meter: a paint from their kept pictures against drawing the same
// thing directly with paths and glyphs, into the same target, at 100 % and 200 %, into an ARGB
// target (the window's picture on X11 with shared memory) and an RGB one (args: scale, 1 = RGB).
// Both are timed alternately in one loop, for the whole widget and for the part a window
// repaints most often (a 24-unit strip of the display under the tooltip; one dot and the level
// text of the meter).
//
// Counters: kept_us and direct_us (whole), strip_kept_us and strip_direct_us (the part), with
// kept_vs_direct and strip_kept_vs_direct.
#include "editor/EmbeddedResource.h"
#include "kit/KitLookAndFeel.h"
#include "kit/LedMeter.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using benchtiming::timed;

const char* const displayTip =
    "THE SPECTRUM\nThe filled trace is the average (SPEED), the thin white line the highest level each "
    "frequency has reached (PEAK). Point at a peak to read its frequency, note and level; click to start "
    "the peak line again.";

/** Times `kept` and `direct` alternately, each on a saved state of `g` clipped to `area`. */
template <typename Kept, typename Direct>
void pairOfPaints (benchmark::State& state, juce::Graphics& g, juce::Rectangle<int> whole, juce::Rectangle<int> part,
                   Kept&& kept, Direct&& direct)
{
    auto through = [&g] (juce::Rectangle<int> area, auto& paint)
    {
        return timed ([&]
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (area);
            paint (g);
        });
    };
    double keptWhole = 0.0, directWhole = 0.0, keptPart = 0.0, directPart = 0.0;
    for (auto _ : state)
    {
        keptWhole += through (whole, kept);
        directWhole += through (whole, direct);
        keptPart += through (part, kept);
        directPart += through (part, direct);
    }
    const double n = static_cast<double> (state.iterations());
    state.counters["kept_us"] = keptWhole / n * 1.0e6;
    state.counters["direct_us"] = directWhole / n * 1.0e6;
    state.counters["strip_kept_us"] = keptPart / n * 1.0e6;
    state.counters["strip_direct_us"] = directPart / n * 1.0e6;
    state.counters["kept_vs_direct"] = keptWhole / directWhole;
    state.counters["strip_kept_vs_direct"] = keptPart / directPart;
}
} // namespace

static void BM_TooltipPaint (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    vantle::LookAndFeel lf (embeddedFontPair<vantle::Fonts>());
    const auto bounds = lf.getTooltipBounds (displayTip, { 0, 0 }, { 0, 0, 1000, 800 });
    const int w = bounds.getWidth(), h = bounds.getHeight();

    juce::Image target (state.range (1) != 0 ? juce::Image::RGB : juce::Image::ARGB, (int) std::ceil ((float) w * scale), (int) std::ceil ((float) h * scale), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    pairOfPaints (state, g, { 0, 0, w, h }, { w / 2, 0, 24, h },
                  [&] (juce::Graphics& gc) { lf.drawTooltip (gc, displayTip, w, h); },
                  [&] (juce::Graphics& gc) { lf.drawTooltipDirectly (gc, displayTip, w, h); });
}
BENCHMARK (BM_TooltipPaint)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

static void BM_LedMeterPaint (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    const auto fonts = embeddedFontPair<vantle::Fonts>();
    vantle::LedMeter meter (fonts, "IN");
    meter.setBounds (0, 0, 120, 56);
    meter.push (std::pow (10.0f, -12.0f / 20.0f), std::pow (10.0f, -20.0f / 20.0f), 0.0);  // 12 and 9 dots

    juce::Image target (state.range (1) != 0 ? juce::Image::RGB : juce::Image::ARGB, (int) std::ceil (120.0f * scale), (int) std::ceil (56.0f * scale), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    // What one live tick repaints: the 12th dot of the upper row and the level text below.
    const auto dot = juce::Rectangle<int> (83, 20, 7, 6);
    pairOfPaints (state, g, meter.getLocalBounds(), dot.getUnion ({ 0, 41, 120, 13 }),
                  [&] (juce::Graphics& gc) { meter.paint (gc); },
                  [&] (juce::Graphics& gc) { meter.paintDirectly (gc); });
}
BENCHMARK (BM_LedMeterPaint)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
