// Header logo: a steady paint (the frame of the current glow step already composed) against one
// plain draw of a picture of the same size into the same target, and the first paint at a new
// pixel scale (backdrop, glow, letters and the frame built) against the steady paint, at 100 %
// and 200 %. Both pairs are timed alternately in one loop.
//
// Counters: paint_us and draw_us with steady_vs_draw (expected near 1: a steady paint is one
// picture draw), build_us with build_vs_steady (what a scale change costs once).
#include "editor/EmbeddedResource.h"
#include "editor/LogoView.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>


namespace
{
using benchtiming::timed;
} // namespace

static void BM_LogoPaint (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    SceneArt scene;
    const auto fonts = embeddedFontPair<vantle::Fonts>();
    motion::LogoView logo (scene, fonts, "SPECTRUM ANALYZER");
    logo.setBounds (282, 44, 396, 94);

    juce::Image target (juce::Image::RGB, juce::roundToInt (396 * scale), juce::roundToInt (94 * scale), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    auto paint = [&] { logo.paintEntireComponent (g, false); };
    paint();
    const auto same = logo.frame (logo.getGlowStep()).createCopy();

    // A second logo that is made to rebuild on every round: it alternates between two scales.
    motion::LogoView rebuilt (scene, fonts, "SPECTRUM ANALYZER");
    rebuilt.setBounds (282, 44, 396, 94);
    juce::Image other (juce::Image::RGB, target.getWidth(), target.getHeight(), true);
    juce::Graphics go (other);
    go.addTransform (juce::AffineTransform::scale (scale));
    juce::Image nudged (juce::Image::RGB, target.getWidth() + 1, target.getHeight() + 1, true);
    juce::Graphics gn (nudged);
    gn.addTransform (juce::AffineTransform::scale (scale * 1.01f));

    double steady = 0.0, draw = 0.0, build = 0.0;
    for (auto _ : state)
    {
        steady += timed (paint);
        draw += timed ([&]
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (same, juce::AffineTransform::scale (1.0f / scale), false);
        });
        rebuilt.paintEntireComponent (gn, false);  // moves it off this scale, untimed
        build += timed ([&] { rebuilt.paintEntireComponent (go, false); });
    }
    const double n = static_cast<double> (state.iterations());
    state.counters["paint_us"] = steady / n * 1.0e6;
    state.counters["draw_us"] = draw / n * 1.0e6;
    state.counters["build_us"] = build / n * 1.0e6;
    state.counters["steady_vs_draw"] = steady / draw;
    state.counters["build_vs_steady"] = build / steady;
}
BENCHMARK (BM_LogoPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
