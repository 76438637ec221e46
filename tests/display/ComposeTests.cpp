// Compositing: relighting, trace runs with analytic coverage, fill, bypassed look, overlays.

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

using namespace displaytest;
using spczkit::SpectrumView;
using spczkit::SpectrumViewProbe;

namespace
{

// Gives each test a view with the scene, built at scale 1, and a probe into its layers and
// geometry. Tests either draw a trace onto a black picture of their own or set a picture and
// lights, compose the whole frame and compare pixels of the layers.
class Compose : public testing::Test
{
protected:
    void SetUp() override
    {
        view = makeView (true);
        // The probe is an aggregate holding a reference, so it is brace-initialised first and then
        // copied into the allocation.
        probe = std::make_unique<SpectrumViewProbe> (SpectrumViewProbe { *view });
        // The frame size and the plot edges that the helpers below read come from the build, so it
        // has to precede them.
        probe->build (1.0f);
    }

    // A cleared picture of the frame's size. Starting from zero, a pixel shows directly what
    // weight a white trace was blended with.
    juce::Image black() const
    {
        return juce::Image (juce::Image::RGB, probe->frame().getWidth(), probe->frame().getHeight(), true);
    }

    // A level trace at height y. The vector is indexed by picture column, not plot column, and the
    // columns outside the plot hold NaN, which means no value.
    std::vector<float> flat (float y) const
    {
        std::vector<float> ys ((size_t) probe->frame().getWidth(), noValue);
        for (int c = probe->plotX0(); c < probe->plotX1(); ++c)
            ys[(size_t) c] = y;
        return ys;
    }

    // The probe refers to the view; declared after it, it is destroyed first.
    std::unique_ptr<SpectrumView> view;
    std::unique_ptr<SpectrumViewProbe> probe;
};

TEST_F (Compose, FlatTraceCoverage)
{
    auto picture = black();
    // The trace is 1.6 rows thick around 100.25, so it runs from 99.45 to 101.05: 0.55 of row 99,
    // all of row 100 and 0.05 of row 101. Rounding 0.55 * 256 = 140.8 gives 141.
    probe->drawSpans (picture, flat (100.25f), juce::Colours::white, 1.0f, 1.6f, picture.getBounds());

    // Coverage 0.55, 1 and 0.05: weights 141, 256 and 13.
    EXPECT_EQ (picture.getPixelAt (300, 98), juce::Colours::black);
    EXPECT_EQ (picture.getPixelAt (300, 99).getRed(), spczkit::blend::channel (0, 255, 141));
    EXPECT_EQ (picture.getPixelAt (300, 100).getRed(), 255);
    EXPECT_EQ (picture.getPixelAt (300, 101).getRed(), spczkit::blend::channel (0, 255, 13));
    EXPECT_EQ (picture.getPixelAt (300, 102), juce::Colours::black);

    // Nothing left or right of the plot.
    EXPECT_EQ (picture.getPixelAt (probe->plotX0() - 1, 100), juce::Colours::black);
    // plotX1 is exclusive: the column before it is still fully drawn.
    EXPECT_EQ (picture.getPixelAt (probe->plotX1(), 100), juce::Colours::black);
    EXPECT_EQ (picture.getPixelAt (probe->plotX1() - 1, 100).getRed(), 255);
}

// A value between two NaN columns has no neighbour to join, yet it must still show as one column
// of the trace's thickness.
TEST_F (Compose, IsolatedValueIsADot)
{
    auto picture = black();
    std::vector<float> ys ((size_t) picture.getWidth(), noValue);
    ys[400] = 150.5f;
    ys[402] = 60.0f;  // its neighbours are NaN too
    probe->drawSpans (picture, ys, juce::Colours::white, 1.0f, 2.0f, picture.getBounds());

    for (int x = 398; x <= 404; ++x)
        for (int y = 40; y < 200; ++y)
        {
            // Width 2 around 150.5 spans 149.5 to 151.5 and touches three rows, two of them half
            // covered. Around 60.0 it spans 59 to 61 exactly, so row 61 stays black. Column 401
            // stays black too: the gap is not bridged.
            const bool inDot = (x == 400 && (y == 149 || y == 150 || y == 151))
                            || (x == 402 && (y == 59 || y == 60));
            EXPECT_EQ (picture.getPixelAt (x, y) != juce::Colours::black, inDot) << x << ", " << y;
        }
}

TEST_F (Compose, RunClippedByThePlotTopKeepsItsCoverageInside)
{
    auto picture = black();
    const float top = (float) probe->plotTop();
    // The run reaches from 0.6 rows above the plot top to exactly one row below it. The part above
    // is cut off, but the first row must keep its full coverage rather than being thinned by the
    // cut.
    probe->drawSpans (picture, flat (top + 0.2f), juce::Colours::white, 1.0f, 1.6f, picture.getBounds());
    EXPECT_EQ (picture.getPixelAt (300, probe->plotTop() - 1), juce::Colours::black);
    EXPECT_EQ (picture.getPixelAt (300, probe->plotTop()).getRed(), 255);  // 0.8 + 0.2 rows: full
    EXPECT_EQ (picture.getPixelAt (300, probe->plotTop() + 1), juce::Colours::black);
}

TEST_F (Compose, ZeroLightLeavesTheBaseAndFullLightGivesTheLitScene)
{
    // The first light acts on rows, the second is the glow and the third is the glow's frequency.
    // With both strengths at zero every blend weight is zero, so the mixed layers must match the
    // unlit ones byte for byte.
    view->setLights ({ 0.0f, 0.0f, 1000.0 });
    probe->composeWhole();
    EXPECT_TRUE (sameBytes (probe->mixed(), probe->base()));
    EXPECT_TRUE (sameBytes (probe->mixedTinted(), probe->baseTinted()));

    view->setLights ({ 1.0f, 0.0f, 1000.0 });
    probe->composeWhole();
    ASSERT_EQ (probe->drawn().lightAlpha, 256);
    // Row 21 has the full row weight, so (256 * 256) >> 8 = 256 and the blend returns the lit
    // colour exactly. In a row with a smaller weight the comparison below would not hold.
    ASSERT_EQ (probe->lightRows()[21], 256);
    for (int x = probe->plotX0(); x < probe->plotX1(); ++x)
    {
        ASSERT_EQ (probe->mixed().getPixelAt (x, 21), probe->lit().getPixelAt (x, 21)) << x;
        ASSERT_EQ (probe->mixedTinted().getPixelAt (x, 21), probe->litTinted().getPixelAt (x, 21)) << x;
    }
}

TEST_F (Compose, GlowBrightensItsColumnsInTheLowerPlot)
{
    // The row light is off, so any difference from the base comes from the glow alone.
    view->setLights ({ 0.0f, 1.0f, 1000.0 });
    probe->composeWhole();
    const auto& state = probe->drawn();
    // Truncated to a column, so it may lie up to a pixel left of the true centre; the check of its
    // strength below accepts 255 as well as 256.
    const int centre = (int) state.glowCentre;
    EXPECT_NEAR (state.glowCentre, probe->xOf (1000.0), 0.001f);
    EXPECT_EQ (state.glowX1 - state.glowX0, 148 + 1);
    EXPECT_GE (state.glow[(size_t) centre], 255);
    EXPECT_EQ (state.glow[(size_t) state.glowX0 - 1], 0);

    // Above the glow rows nothing changes; below them the centre column is the lit scene.
    EXPECT_EQ (probe->mixed().getPixelAt (centre, 25), probe->base().getPixelAt (centre, 25));
    EXPECT_EQ (probe->mixed().getPixelAt (centre, 200), probe->lit().getPixelAt (centre, 200));
    EXPECT_EQ (probe->mixed().getPixelAt (state.glowX0 - 5, 200), probe->base().getPixelAt (state.glowX0 - 5, 200));
}

TEST_F (Compose, AbsentAverageLeavesTheUnfilledLayerAndNoTint)
{
    // The picture claims to have a main spectrum but brings no values. The view has to treat it as
    // absent: the fill starts at the plot bottom, leaving it no rows, and the frame equals the
    // untinted layer.
    SpectrumView::Picture p;
    p.hasMain = true;  // but no columns
    view->set (std::move (p));
    probe->composeWhole();
    EXPECT_FALSE (probe->drawn().showMain);
    EXPECT_EQ (probe->drawn().fillTop[300], probe->plotBottom());
    EXPECT_TRUE (sameBytes (probe->frame(), probe->mixed()));
}

TEST_F (Compose, FillUsesTheTintedLayerBelowTheTrace)
{
    SpectrumView::Picture p;
    p.hasMain = true;
    // With the peak trace off, only the average and its fill can change the plot pixels sampled
    // here.
    p.peakOn = false;
    // One value for each plot column at scale 1, at 3 rows per dB.
    p.average.assign (862, -45.0f);  // y = 8 + 135 = 143
    view->set (std::move (p));
    probe->composeWhole();
    // The fill starts at the first row whose centre is not above the trace: row 143 has its centre
    // at 143.5, while row 142 has it at 142.5 and stays unfilled.
    EXPECT_EQ (probe->drawn().fillTop[300], 143);  // ceil (143 - 0.5)
    EXPECT_EQ (probe->frame().getPixelAt (300, 200), probe->mixedTinted().getPixelAt (300, 200));
    EXPECT_EQ (probe->frame().getPixelAt (300, 100), probe->mixed().getPixelAt (300, 100));
    // Outside the plot the fill rule changes nothing: the tinted layer is the plain one there.
    EXPECT_EQ (probe->frame().getPixelAt (20, 200), probe->base().getPixelAt (20, 200));
}

TEST_F (Compose, BypassedLook)
{
    SpectrumView::Picture p;
    p.hasMain = true;
    p.peakOn = false;
    p.bypassed = true;
    p.average.assign (862, -45.0f);
    view->set (std::move (p));
    // Both lights are fully on, yet the expected colours below start from the unlit base: bypass
    // has to override them.
    view->setLights ({ 1.0f, 1.0f, 1000.0 });
    probe->composeWhole();

    // The unlit background with the accent at weight 20 in the fill; the trace at 35 %.
    const auto b = probe->base().getPixelAt (300, 200);
    const auto f = probe->frame().getPixelAt (300, 200);
    EXPECT_EQ (f.getRed(), spczkit::blend::channel (b.getRed(), accent.getRed(), 20));
    EXPECT_EQ (f.getGreen(), spczkit::blend::channel (b.getGreen(), accent.getGreen(), 20));
    EXPECT_EQ (f.getBlue(), spczkit::blend::channel (b.getBlue(), accent.getBlue(), 20));
    EXPECT_EQ (probe->frame().getPixelAt (300, 100), probe->base().getPixelAt (300, 100));

    // Row 143 is 0.8 covered by the run from 142.2 to 143.8, at alpha 0.35.
    const auto under = probe->base().getPixelAt (300, 143);
    const auto line = probe->frame().getPixelAt (300, 143);
    // 0.8 * 0.35 * 256 = 71.68, rounded to 72. Row 143 is also the first filled row, so the
    // expected colour blends the fill first and then the trace over it; swapping the two would
    // give a different result.
    const int k = juce::roundToInt (0.8f * 0.35f * 256.0f);
    EXPECT_EQ (line.getGreen(), spczkit::blend::channel (
                                    spczkit::blend::channel (under.getGreen(), accent.getGreen(), 20),
                                    accent.getGreen(), k));
}

TEST_F (Compose, ReferenceOnWithoutDataShowsTheLegendOnly)
{
    SpectrumView::Picture p;
    p.hasMain = true;
    p.refOn = true;
    // At -80 dB the trace lies at row 8 + 240 = 248, well away from the legend pixels read below.
    p.average.assign (862, -80.0f);
    view->set (std::move (p));
    probe->composeWhole();
    EXPECT_FALSE (probe->drawn().showRef);

    // The INPUT swatch in the accent at (50..63, 18..21).
    const auto swatch = probe->frame().getPixelAt (56, 19);
    EXPECT_NEAR (swatch.getGreen(), accent.getGreen(), 3);
    EXPECT_NEAR (swatch.getBlue(), accent.getBlue(), 3);
    EXPECT_EQ (probe->frame().getPixelAt (56, 40), probe->mixed().getPixelAt (56, 40));
}

TEST_F (Compose, OverlaysStayInsideThePlot)
{
    // A marker at the plot's left edge and above the top line: its ring would reach the margins.
    SpectrumView::Picture p;
    p.hasMain = true;
    p.average.assign (862, -80.0f);
    p.hasMarker = true;
    p.markerHz = 20.0;
    p.markerDb = 10.0f;
    view->set (std::move (p));
    probe->composeWhole();
    ASSERT_TRUE (probe->drawn().markerShown);
    for (int y = 0; y < 20; ++y)
        for (int x = 30; x < 50; ++x)
            if (x < probe->plotX0() || y < probe->plotTop())
            {
                ASSERT_EQ (probe->frame().getPixelAt (x, y), probe->base().getPixelAt (x, y)) << x << ", " << y;
            }

    // A marker with a non-finite level is absent.
    auto q = view->currentPicture();
    q.markerDb = std::numeric_limits<float>::infinity();
    view->set (std::move (q));
    EXPECT_FALSE (probe->drawn().markerShown);
}

// The marker's ring is whole wherever the peak lies: at the top line (a 0 dBFS tone), at the
// 20 Hz edge, in the corner, at the bottom right. It is as tall as it is wide, a ring's size,
// and it lies inside the plot.
TEST (MarkerRing, WholeInsideThePlotAtEveryEdge)
{
    struct Case
    {
        double hz;
        float db;
        const char* where;
    };
    // The levels 10 and -200 lie outside the plot, at rows -22 and 608 at scale 1, so the ring has
    // to be moved in rather than merely trimmed.
    const Case cases[] = {
        { 1000.0, -45.0f, "middle" },
        { 10000.0, 0.0f, "top line" },
        { 20.0, -30.0f, "20 Hz edge" },
        { 20.0, 10.0f, "top left corner" },
        { 20000.0, -200.0f, "bottom right corner" },
    };

    for (const float s : { 1.0f, 2.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.where) + " at scale " + juce::String (s));
            // A new view for each case, so that no marker or layer from the previous one enters
            // the comparison.
            auto view = makeView (true);
            SpectrumViewProbe probe { *view };
            probe.build (s);

            SpectrumView::Picture p;
            p.hasMain = true;
            p.average.assign (862, -80.0f);
            // Passes a copy, because p is used again below with the marker added.
            view->set (SpectrumView::Picture (p));
            probe.composeWhole();
            // An Image is a shared handle to its pixels; without a deep copy the next composition
            // could alter this reference picture too.
            const auto without = probe.frame().createCopy();

            p.hasMarker = true;
            p.markerHz = c.hz;
            p.markerDb = c.db;
            view->set (std::move (p));
            probe.composeWhole();
            ASSERT_TRUE (probe.drawn().markerShown);

            // The bounding box of all pixels that differ between the frames with and without the
            // marker. Nothing else in the picture changes, so this box is the ring.
            juce::Rectangle<int> ring;
            for (int y = 0; y < without.getHeight(); ++y)
                for (int x = 0; x < without.getWidth(); ++x)
                    if (probe.frame().getPixelAt (x, y) != without.getPixelAt (x, y))
                        ring = ring.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : ring.getUnion ({ x, y, 1, 1 });

            EXPECT_GE (ring.getWidth(), (int) (12.0f * s)) << ring.toString();
            // A ring cut at one edge would be narrower than tall or the reverse. One cut equally
            // on both sides in a corner would pass this check, which is why the minimum width is
            // tested as well.
            EXPECT_NEAR (ring.getHeight(), ring.getWidth(), 1) << ring.toString();
            EXPECT_GE (ring.getX(), probe.plotX0());
            // getRight and getBottom are exclusive, like plotX1 and plotBottom, so equality still
            // means inside.
            EXPECT_LE (ring.getRight(), probe.plotX1());
            EXPECT_GE (ring.getY(), probe.plotTop());
            EXPECT_LE (ring.getBottom(), probe.plotBottom());
        }
    }
}

} // namespace

namespace
{

// Runs the relighting check once for each picture store, since the pixel layout in memory may
// differ between them.
class Relight : public testing::TestWithParam<spczkit::pictures::Store>
{
};

TEST_P (Relight, EveryChannelFollowsTheBlendRule)
{
    auto view = makeView (true);
    // Chosen before the build, so that the layers are created in this store.
    view->setPictureStore (GetParam());
    SpectrumViewProbe probe { *view };
    probe.build (1.0f);
    // Half row light and a strong glow together, so that both sources take part in the weight
    // computed below.
    view->setLights ({ 0.5f, 0.75f, 1000.0 });
    probe.composeWhole();

    const auto& state = probe.drawn();
    ASSERT_EQ (state.lightAlpha, 128);

    const juce::Image::BitmapData b0 (probe.base(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b1 (probe.lit(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData t0 (probe.baseTinted(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData t1 (probe.litTinted(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData m0 (probe.mixed(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData m1 (probe.mixedTinted(), juce::Image::BitmapData::readOnly);

    int checked = 0;
    for (int r = probe.plotTop(); r < probe.plotBottom(); r += 7)
        for (int c = probe.plotX0(); c < probe.plotX1(); c += 3)
        {
            // The row's own weight scaled by the light: a full row gives (256 * 128) >> 8 = 128.
            const int a = (probe.lightRows()[(size_t) r] * state.lightAlpha) >> 8;
            const int g = (c >= state.glowX0 && c < state.glowX1 && probe.glowRows()[(size_t) r] > 0)
                            ? (state.glow[(size_t) c] * probe.glowRows()[(size_t) r]) >> 8 : 0;
            // The stronger source wins and the two are not added, which keeps the weight within
            // 256: 128 from the light and 100 from the glow give 128.
            const int w = std::max (a, g);
            // Compares raw bytes at the same index in all layers, so the channel order does not
            // matter. A fourth byte, where the store has one, is left out.
            for (int j = 0; j < 3; ++j)
            {
                ASSERT_EQ (m0.getPixelPointer (c, r)[j],
                           spczkit::blend::channel (b0.getPixelPointer (c, r)[j], b1.getPixelPointer (c, r)[j], w))
                    << c << ", " << r;
                ASSERT_EQ (m1.getPixelPointer (c, r)[j],
                           spczkit::blend::channel (t0.getPixelPointer (c, r)[j], t1.getPixelPointer (c, r)[j], w))
                    << c << ", " << r;
            }
            ++checked;
        }
    // Guards against a plot so small or empty that the loops would pass without testing much.
    EXPECT_GT (checked, 5000);
}

INSTANTIATE_TEST_SUITE_P (Display, Relight,
                          testing::Values (spczkit::pictures::Store::standard, spczkit::pictures::Store::rgb32));

} // namespace
