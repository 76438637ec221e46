// The incrementally kept frame must equal a whole recomposition of the state it claims to show,
// byte for byte, whatever sequence of pictures, lights and pointer moves led there.

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <tuple>

using namespace displaytest;
using spczkit::SpectrumView;
using spczkit::SpectrumViewProbe;
using spczkit::pictures::Store;

namespace
{

struct Case
{
    float scale;
    Store store;
};

std::string nameOf (const testing::TestParamInfo<Case>& info)
{
    return "scale" + std::to_string ((int) std::lround (info.param.scale * 100))
         + (info.param.store == Store::rgb32 ? "_rgb32" : "_standard");
}

class Equivalence : public testing::TestWithParam<Case>
{
};

// Copies the frame, recomposes everything from the drawn state and compares.
void expectFrameMatchesWhole (SpectrumViewProbe& probe, int step)
{
    const auto kept = probe.frame().createCopy();
    probe.recomposeDrawn();
    juce::Point<int> where;
    const bool same = sameBytes (kept, probe.frame(), &where);
    EXPECT_TRUE (same) << "step " << step << ", first difference at " << where.x << ", " << where.y;
    if (! same && std::getenv ("SPCZ_DEBUG") != nullptr)
    {
        int n = 0;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
                if (kept.getPixelAt (x, y) != probe.frame().getPixelAt (x, y) && n++ < 40)
                    std::cerr << x << "," << y << " kept " << kept.getPixelAt (x, y).toString()
                              << " whole " << probe.frame().getPixelAt (x, y).toString() << "\n";
        std::cerr << "differing " << n << "\n";
        for (auto r : probe.lastList())
            std::cerr << "rect " << r.toString() << "\n";
    }
}

TEST_P (Equivalence, IncrementalFrameEqualsWholeRecomposition)
{
    const auto param = GetParam();
    auto view = makeView();
    view->setPictureStore (param.store);
    SpectrumViewProbe probe { *view };
    probe.prepare (param.scale);
    ASSERT_EQ (spczkit::pictures::isRgb32 (probe.frame()), param.store == Store::rgb32);
    ASSERT_EQ (spczkit::pictures::isRgb32 (probe.mixed()), param.store == Store::rgb32);

    // The third run jitters mostly inside the dead band, so that frames change a few scattered
    // columns and the light band alone.
    for (unsigned seed : { 20261227u, 77u, 5u })
    {
    SCOPED_TRACE (seed);
    const float calm = seed == 5u ? 0.06f : 0.4f;
    std::mt19937 random (seed + (unsigned) (param.scale * 10) + (unsigned) param.store);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const int columns = (int) view->plot().getWidth();

    float lift = 0.0f, light = 0.4f, glow = 0.5f;
    double glowHz = 900.0;
    std::vector<float> peak;
    int incremental = 0;

    for (int step = 0; step < 240; ++step)
    {
        view->beginBatch();

        // A jittering spectrum that now and then jumps, a decaying peak line, a reference.
        if (unit (random) < 0.1f)
            lift = (unit (random) - 0.5f) * 30.0f;
        auto p = picture (columns, random, step % 7 == 0 ? 4.0f : calm);
        for (auto& v : p.average)
            v += lift;
        if (peak.size() != p.average.size())
            peak = p.average;
        for (size_t i = 0; i < peak.size(); ++i)
            peak[i] = std::max (peak[i] - 0.7f, p.average[i]);
        p.peak = peak;

        // Gaps, a reference now and then, a marker on the loudest column.
        if (unit (random) < 0.2f)
        {
            const int at = (int) (unit (random) * (float) columns);
            for (int i = at; i < std::min (columns, at + 5); ++i)
                p.average[(size_t) i] = noValue;
        }
        p.refOn = step >= 120 && step < 200;
        p.hasRef = p.refOn && step % 5 != 0;
        p.refSilent = p.refOn && step >= 180;
        if (p.hasRef)
            p.ref = spectrum (columns, 2.0f, random, -8.0f);
        p.peakOn = step < 60 || step >= 80;
        p.frozen = step >= 210 && step < 220;
        p.bypassed = step >= 225 && step < 232;
        p.hasMarker = unit (random) < 0.9f;
        p.markerHz = 20.0 * std::pow (1000.0, (double) unit (random));
        p.markerDb = -10.0f - 60.0f * unit (random);
        if (step % 31 == 0)
            p.markerHz = 20.0;   // at the plot's left edge, its ring reaching into the margin
        if (step % 37 == 0)
            p.markerDb = 12.0f;  // above the top line
        view->set (std::move (p));

        // Lights every second frame; the glow wanders.
        if (step % 2 == 0)
        {
            light = juce::jlimit (0.0f, 1.0f, light + (unit (random) - 0.5f) * 0.3f);
            glow = step % 40 < 5 ? 0.0f : juce::jlimit (0.0f, 1.0f, glow + (unit (random) - 0.5f) * 0.3f);
            glowHz = juce::jlimit (20.0, 20000.0, glowHz * std::pow (2.0, (double) (unit (random) - 0.5f) * 2.0));
            view->setLights ({ light, glow, glowHz });
        }
        view->endBatch();

        // Pointer moves, exits and re-entries between frames.
        const float r = unit (random);
        if (r < 0.3f)
            view->mouseMove (mouseAt (*view, { 30.0f + unit (random) * 890.0f, 4.0f + unit (random) * 290.0f }));
        else if (r < 0.35f)
            view->mouseExit (mouseAt (*view, { -5.0f, -5.0f }));

        if (probe.needsFull())
            probe.composeWhole();  // what the next paint would do
        else
            ++incremental;

        if (step % 12 == 11)
            expectFrameMatchesWhole (probe, step);
    }

    expectFrameMatchesWhole (probe, 240);
    EXPECT_GT (incremental, 150);  // most frames went the incremental way
    }
}

INSTANTIATE_TEST_SUITE_P (Display, Equivalence,
                          testing::Values (Case { 1.0f, Store::standard }, Case { 2.0f, Store::standard },
                                           Case { 1.0f, Store::rgb32 }, Case { 2.0f, Store::rgb32 },
                                           Case { 1.25f, Store::standard }, Case { 1.5f, Store::rgb32 }),
                          nameOf);

// The layers of both stores hold the same colours, so the two stores show the same frame.
TEST (Equivalence, BothStoresComposeTheSameColours)
{
    std::mt19937 random (7);
    auto p = picture (862, random);
    auto a = makeView(), b = makeView();
    a->setPictureStore (Store::standard);
    b->setPictureStore (Store::rgb32);
    auto q = p;
    a->set (std::move (p));
    b->set (std::move (q));
    a->setLights ({ 0.6f, 0.7f, 2000.0 });
    b->setLights ({ 0.6f, 0.7f, 2000.0 });
    SpectrumViewProbe pa { *a }, pb { *b };
    pa.prepare (2.0f);
    pb.prepare (2.0f);

    const auto& fa = pa.frame();
    const auto& fb = pb.frame();
    ASSERT_EQ (fa.getBounds(), fb.getBounds());
    EXPECT_FALSE (spczkit::pictures::isRgb32 (fa));
    EXPECT_TRUE (spczkit::pictures::isRgb32 (fb));

    int differing = 0;
    for (int y = 0; y < fa.getHeight(); ++y)
        for (int x = 0; x < fa.getWidth(); ++x)
            differing += fa.getPixelAt (x, y) != fb.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
}

} // namespace
