// Scene art and readout background: the cost of SceneArt::lit on the spectrum display's crop
// and of building the readout's cached background, each as a ratio to one plain copy of a
// picture of the same size (juce::Image::createCopy) timed in the same run.
#include "editor/Readout.h"
#include "editor/SceneArt.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

// Seconds per plain copy of a picture of this size, averaged over at least 20 ms.
double secondsPerCopy (const juce::Image& picture)
{
    int reps = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    while (elapsed < std::chrono::milliseconds (20) || reps < 10)
    {
        auto copy = picture.createCopy();
        benchmark::DoNotOptimize (copy.getPixelData());
        ++reps;
        elapsed = Clock::now() - start;
    }
    return std::chrono::duration<double> (elapsed).count() / reps;
}

SceneArt& sharedScene()
{
    static SceneArt scene;
    return scene;
}

template <typename Work>
void timeAgainstCopy (benchmark::State& state, const juce::Image& sameSize, Work&& work)
{
    const double copyBefore = secondsPerCopy (sameSize);
    double total = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        work();
        total += std::chrono::duration<double> (Clock::now() - t0).count();
    }
    const double copy = 0.5 * (copyBefore + secondsPerCopy (sameSize));
    const double perOp = total / static_cast<double> (state.iterations());
    state.counters["copy_us"] = copy * 1.0e6;
    state.counters["op_us"] = perOp * 1.0e6;
    state.counters["ratio_to_copy"] = perOp / copy;
    state.counters["pixels"] = sameSize.getWidth() * sameSize.getHeight();
}
} // namespace

// The lit layer of the spectrum display (912 x 296 design units at 24, 140).
static void BM_SceneLit (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    const juce::Rectangle<float> viewBox { 24.0f, 140.0f, 912.0f, 296.0f };
    const auto crop = sharedScene().crop (viewBox, scale);

    timeAgainstCopy (state, crop, [&]
    {
        auto lit = SceneArt::lit (crop, scale, viewBox.getY());
        benchmark::DoNotOptimize (lit.getPixelData());
    });
}
BENCHMARK (BM_SceneLit)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// How the lit layer's cost grows with the pixels: the display's crop lit at scale 1 and at
// scale 2 (four times the pixels), alternately in one loop; growth = time at 2 / time at 1.
static void BM_SceneLitGrowth (benchmark::State& state)
{
    const juce::Rectangle<float> viewBox { 24.0f, 140.0f, 912.0f, 296.0f };
    const auto small = sharedScene().crop (viewBox, 1.0f);
    const auto large = sharedScene().crop (viewBox, 2.0f);
    double one = 0.0, two = 0.0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        auto a = SceneArt::lit (small, 1.0f, viewBox.getY());
        auto t1 = Clock::now();
        auto b = SceneArt::lit (large, 2.0f, viewBox.getY());
        auto t2 = Clock::now();
        benchmark::DoNotOptimize (a.getPixelData());
        benchmark::DoNotOptimize (b.getPixelData());
        one += std::chrono::duration<double> (t1 - t0).count();
        two += std::chrono::duration<double> (t2 - t1).count();
    }
    const double n = static_cast<double> (state.iterations());
    state.counters["scale1_ms"] = one / n * 1.0e3;
    state.counters["scale2_ms"] = two / n * 1.0e3;
    state.counters["growth"] = two / one;
}
BENCHMARK (BM_SceneLitGrowth)->Unit (benchmark::kMillisecond)->MinTime (1.0);

// The readout's cached background (scene crop, glass, outline, opaque copy) at 640, 448.
static void BM_ReadoutBackground (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    vantlekit::KitFonts fonts;
    spczkit::Readout readout (fonts, juce::Colour (0xFF5FD0F2), &sharedScene());
    readout.setBounds (640, 448, 296, 88);
    const auto sameSize = sharedScene().crop (readout.getBounds().toFloat(), scale);

    timeAgainstCopy (state, sameSize, [&]
    {
        auto background = readout.renderBackground (scale);
        benchmark::DoNotOptimize (background.getPixelData());
    });
}
BENCHMARK (BM_ReadoutBackground)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
