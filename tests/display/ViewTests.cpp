// Taking pictures and lights, batches, dirty rectangles, the pointer and the click.

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

using namespace displaytest;
using spczkit::SpectrumView;
using spczkit::SpectrumViewProbe;

namespace
{

//==============================================================================
// Lights

struct LightStep
{
    // Passed as the light of setLights, deliberately including values outside 0 to 1 and values
    // that are not finite.
    float given;
    float stored;  // what the view keeps afterwards
    bool updates;  // whether an update ran
};

// A new light is first compared, unrounded, with the stored one and ignored if it is too close;
// otherwise it is clamped and rounded to a multiple of 1/32. The steps place the edge of the dead
// band above 0.02 and no higher than 0.02875.
TEST (Lights, QuantisationAndDeadBand)
{
    // The order matters: each step starts from what the step before it left stored. 0.52 is
    // ignored only because 0.5 is stored at that point.
    const LightStep steps[] = {
        { 0.01f, 0.0f, false },        // from 0, inside the dead band
        { 0.03f, 0.03125f, true },     // the smallest step
        { 0.05f, 0.03125f, false },    // 0.01875 away: ignored
        { 0.06f, 0.0625f, true },      // 0.02875 away: 0.06 x 32 = 1.92 -> 2/32
        { 0.5f, 0.5f, true },
        { 0.52f, 0.5f, false },
        { 0.53f, 0.53125f, true },     // 0.03 away; 16.96 -> 17/32
        { -1.0f, 0.0f, true },         // below 0 stores 0
        { 5.0f, 1.0f, true },          // above 1 stores 1
        { 0.99f, 1.0f, false },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, true },       // not finite: absent
        { std::numeric_limits<float>::infinity(), 0.0f, false },       // still absent
        { 0.515625f, 0.53125f, true }, // 16.5 rounds half away from zero -> 17/32
    };

    auto view = makeView (false);
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);

    for (const auto& step : steps)
    {
        const int before = probe.updateRuns();
        // Glow and frequency stay constant, so only the light can cause an update.
        view->setLights ({ step.given, 0.0f, 1000.0 });
        EXPECT_FLOAT_EQ (view->currentLights().light, step.stored) << "light " << step.given;
        EXPECT_EQ (probe.updateRuns() > before, step.updates) << "light " << step.given;
    }

    // The glow follows the same rule.
    view->setLights ({ 0.0f, 0.03f, 1000.0 });
    // The first glow call also drops the light left by the table from 0.53125 to 0. Only the glow
    // is checked here, so that does not matter.
    EXPECT_FLOAT_EQ (view->currentLights().glow, 0.03125f);
    view->setLights ({ 0.0f, 0.05f, 1000.0 });
    EXPECT_FLOAT_EQ (view->currentLights().glow, 0.03125f);
    view->setLights ({ 0.0f, -3.0f, 1000.0 });
    EXPECT_FLOAT_EQ (view->currentLights().glow, 0.0f);
}

// Frequency changes are measured as distance along the logarithmic axis from the stored value, and
// anything under 3 units is ignored. Measuring from the stored value and not from the last one
// offered is what lets a slow drift add up until it is accepted.
TEST (Lights, GlowFrequencyDoesNotCreep)
{
    auto view = makeView (false);
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);

    view->setLights ({ 0.0f, 0.5f, 1000.0 });
    ASSERT_DOUBLE_EQ (view->currentLights().hz, 1000.0);

    // 862 units for three decades: 3 units are a factor of 1000^(3/862) = 1.0243.
    const int before = probe.updateRuns();
    view->setLights ({ 0.0f, 0.5f, 1020.0 });  // 2.5 units
    EXPECT_DOUBLE_EQ (view->currentLights().hz, 1000.0);
    // Also 2.5 units from 1000. Had 1020 been stored, this would be about 5 units away and would
    // have been taken, so the pair shows that the ignored value left no trace.
    view->setLights ({ 0.0f, 0.5f, 980.0 });
    EXPECT_DOUBLE_EQ (view->currentLights().hz, 1000.0);
    EXPECT_EQ (probe.updateRuns(), before);

    view->setLights ({ 0.0f, 0.5f, 1030.0 });  // 3.7 units
    // An accepted frequency is kept exactly as given, without rounding to a step.
    EXPECT_DOUBLE_EQ (view->currentLights().hz, 1030.0);
    EXPECT_EQ (probe.updateRuns(), before + 1);

    // A non-finite frequency keeps the one stored.
    view->setLights ({ 0.0f, 0.75f, std::numeric_limits<double>::quiet_NaN() });
    // The parts of a light are judged separately: a bad frequency does not discard the new glow
    // that came with it.
    EXPECT_DOUBLE_EQ (view->currentLights().hz, 1030.0);
    EXPECT_FLOAT_EQ (view->currentLights().glow, 0.75f);

    // Without glow a change of frequency alone does nothing.
    view->setLights ({ 0.0f, 0.0f, 1030.0 });
    // Read after the glow has gone to 0, so the update for switching it off is not counted.
    const int off = probe.updateRuns();
    // Nearly 200 units away, far beyond the dead band, so it is the missing glow that keeps the
    // update from running.
    view->setLights ({ 0.0f, 0.0f, 5000.0 });
    EXPECT_EQ (probe.updateRuns(), off);
}

TEST (Lights, NonFiniteGlowFrequencyNeverReachesTheColumns)
{
    auto view = makeView (false);
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);
    // Full glow, so the frequency does decide which columns are drawn. No finite frequency has
    // been passed before this, so the view must fall back on the one it already holds.
    view->setLights ({ 0.0f, 1.0f, std::numeric_limits<double>::infinity() });
    view->setLights ({ 0.0f, 1.0f, -std::numeric_limits<double>::infinity() });
    const auto& state = probe.drawn();
    EXPECT_GE (state.glowX0, probe.plotX0());
    EXPECT_LE (state.glowX1, probe.plotX1());
    // The column limits alone could look right after clamping, so the centre is checked too.
    EXPECT_TRUE (std::isfinite (state.glowCentre));
}

//==============================================================================
// Pictures

TEST (Pictures, EqualPictureWithNaNInEqualPlacesMakesNoUpdate)
{
    auto view = makeView (false);
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);

    // A fixed seed gives the same picture on every run.
    std::mt19937 random (3);
    auto p = picture (862, random);
    // NaN never equals itself, so a plain comparison of the values would call two identical
    // pictures different and update each time.
    p.average[10] = p.average[400] = noValue;
    p.peak[11] = noValue;
    p.hasMarker = true;
    p.markerHz = 440.0;
    p.markerDb = -20.0f;
    // Copied before the move below, which empties p.
    auto copy = p;
    view->set (std::move (p));
    EXPECT_TRUE (p.average.empty());  // moved out

    // Both counters are read after the first set, so only the second, equal picture is measured.
    const int updates = probe.updateRuns(), repaints = probe.repaintRequests();
    view->set (std::move (copy));
    EXPECT_EQ (probe.updateRuns(), updates);
    EXPECT_EQ (probe.repaintRequests(), repaints);

    // A NaN against a number differs.
    auto other = view->currentPicture();
    // The other gaps stay in place, so this one value is the only difference.
    other.average[10] = -30.0f;
    view->set (std::move (other));
    EXPECT_EQ (probe.updateRuns(), updates + 1);
}

TEST (Pictures, NewRangeRebuildsTheStaticLayer)
{
    auto view = makeView (false);
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);

    SpectrumView::Picture p;
    p.rangeDb = 60.0f;
    p.gridStepDb = 10.0f;
    view->set (std::move (p));
    // A negative scale marks the static layer as out of date. It is not rebuilt by set itself;
    // that waits for the next paint.
    EXPECT_LT (probe.builtScale(), 0.0f);
    EXPECT_TRUE (probe.needsFull());
    EXPECT_TRUE (probe.lastWasWhole());

    // The next paint builds again and composes everything.
    auto target = spczkit::pictures::blank (view->pictureStore(), 912, 296, true);
    juce::Graphics g (target);
    // Painting rebuilds the layer at the scale of the Graphics, here 1, and then copies the frame.
    // The target has the frame's size at that scale, which is why the bytes can be compared
    // directly below.
    view->paint (g);
    EXPECT_FLOAT_EQ (probe.builtScale(), 1.0f);
    EXPECT_FALSE (probe.needsFull());
    EXPECT_TRUE (sameBytes (target, probe.frame()));
}

TEST (Pictures, BatchDefersTheUpdateAndRunsItOnce)
{
    auto view = makeView (false);
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);
    std::mt19937 random (4);

    const int before = probe.updateRuns();
    // Batches nest. Only the end that matches the first begin runs the deferred update, and it
    // covers the picture and the lights in one run.
    view->beginBatch();
    view->beginBatch();
    view->set (picture (862, random));
    view->setLights ({ 0.5f, 0.5f, 3000.0 });
    // The changes are recorded as pending while the update count stands still.
    EXPECT_TRUE (probe.pending());
    EXPECT_EQ (probe.updateRuns(), before);
    view->endBatch();
    EXPECT_EQ (probe.updateRuns(), before);
    view->endBatch();
    EXPECT_EQ (probe.updateRuns(), before + 1);
    EXPECT_FALSE (probe.pending());

    view->endBatch();  // unbalanced: ignored
    view->beginBatch();
    view->endBatch();  // nothing pending: nothing runs
    EXPECT_EQ (probe.updateRuns(), before + 1);
}

//==============================================================================
// Dirty rectangles

class Dirty : public testing::TestWithParam<float>
{
protected:
    // Gives the view a full picture at the tested scale before each test, so the next set differs
    // from it only by what the test alters and the dirty list shows just that.
    void SetUp() override
    {
        view = makeView (false);
        probe = std::make_unique<SpectrumViewProbe> (SpectrumViewProbe { *view });
        probe->prepare (GetParam());
        std::mt19937 random (9);
        first = picture (862, random, 0.0f);
        // set takes the picture by move, so a copy goes in and `first` stays whole for the tests
        // to start from.
        auto p = first;
        view->set (std::move (p));
    }

    // Declared before the probe, so it is destroyed after it; the probe is made from this view.
    std::unique_ptr<SpectrumView> view;
    std::unique_ptr<SpectrumViewProbe> probe;
    SpectrumView::Picture first;
};

TEST_P (Dirty, OneChangedColumnGivesOneSmallRectangle)
{
    const float s = GetParam();
    auto p = first;
    // The middle one of 862 columns. With the plot's left edge at 40 it lies at view x 471.
    p.average[431] += 12.0f;
    view->set (std::move (p));

    // A repaint of the whole view would make the checks on the list meaningless.
    ASSERT_FALSE (probe->lastWasWhole());
    const auto& list = probe->lastList();
    ASSERT_EQ (list.getNumRectangles(), 1);
    const auto r = list.getRectangle (0);
    // Column 431 of the plot covers picture columns (471 .. 472) x s; with the neighbours
    // whose runs share its ends, a handful of columns.
    EXPECT_LE (r.getWidth(), (int) std::ceil (6 * s));
    EXPECT_LE (r.getX(), (int) (471 * s));
    EXPECT_GE (r.getRight(), (int) (472 * s));
    // The rectangle is limited in height as well: only the part of the column that the curve moved
    // through is included.
    EXPECT_LT (r.getHeight(), probe->plotBottom() - probe->plotTop());
}

TEST_P (Dirty, FullWidthChangeIsSplitIntoStrips)
{
    const float s = GetParam();
    auto p = first;
    for (auto& v : p.average)
        v += 5.0f;
    view->set (std::move (p));

    const auto& list = probe->lastList();
    // Strips are 220 units wide but at least 8 pixels: 220 pixels at scale 1 and 440 at scale 2.
    // The plot then needs at least four of them, since 862 / 220 rounds up to 4.
    const int strip = std::max (8, juce::roundToInt (220.0f * s));
    ASSERT_GE (list.getNumRectangles(), (probe->plotX1() - probe->plotX0() + strip - 1) / strip);
    int covered = 0;
    for (const auto& r : list)
    {
        // getRight is one past the last pixel, so the boundary check subtracts 1. Pixels 40 to 259
        // at scale 1 give 0 / 220 and 219 / 220, both strip 0.
        EXPECT_LE (r.getWidth(), strip);
        // No rectangle crosses a strip boundary.
        EXPECT_EQ ((r.getX() - probe->plotX0()) / strip, (r.getRight() - 1 - probe->plotX0()) / strip);
        covered += r.getWidth();
    }
    // Not an equality, because rectangles stacked in the same strip would count its width more
    // than once.
    EXPECT_GE (covered, probe->plotX1() - probe->plotX0());
}

TEST_P (Dirty, TagChangeRepaintsTheWholeView)
{
    for (int flag = 0; flag < 3; ++flag)
    {
        // Starts from the picture the view holds, so the flags add up over the rounds. Each round
        // still changes the tags: FROZEN appears, BYPASSED replaces it, then INPUT and REF join.
        auto p = view->currentPicture();
        if (flag == 0) p.frozen = ! p.frozen;
        if (flag == 1) p.bypassed = ! p.bypassed;
        if (flag == 2) p.refOn = ! p.refOn;
        view->set (std::move (p));
        EXPECT_TRUE (probe->lastWasWhole()) << flag;
        EXPECT_FALSE (probe->needsFull()) << flag;  // composed at once
    }
}

TEST_P (Dirty, LightChangeRedrawsOnlyTheBandRows)
{
    view->setLights ({ 0.5f, 0.0f, 1000.0 });
    const auto& list = probe->lastList();
    // The changed band spans the full plot width, so it is split into at least four strips like
    // any wide change.
    ASSERT_GE (list.getNumRectangles(), 4);
    const auto box = list.getBounds();
    EXPECT_EQ (box.getX(), probe->plotX0());
    EXPECT_EQ (box.getRight(), probe->plotX1());
    EXPECT_GE (box.getY(), probe->plotTop());
    EXPECT_LT (box.getBottom(), probe->plotBottom());  // the band's weight fades out above the bottom
}

// Runs each TEST_P at both scales under the suite name Display/Dirty, which keeps it apart from
// the plain Dirty tests below.
INSTANTIATE_TEST_SUITE_P (Display, Dirty, testing::Values (1.0f, 2.0f));

TEST (Dirty, EmptyPlotOnlyStoresTheState)
{
    // Too narrow for the margins: the plot would start at 40 and end 10 before the right edge, at
    // 35.
    auto view = makeView (false, { 24, 140, 45, 20 });
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);
    ASSERT_GE (probe.plotX0(), probe.plotX1());
    std::mt19937 random (1);
    view->set (picture (10, random));
    view->setLights ({ 1.0f, 1.0f, 500.0 });
    EXPECT_TRUE (probe.lastList().isEmpty());
    // The state is still recorded although nothing is composed, so later changes are compared with
    // the latest values.
    EXPECT_TRUE (probe.drawn().valid);
    EXPECT_FLOAT_EQ (probe.drawn().glowLevel, 1.0f);
}

TEST (Dirty, ZeroSizedViewStillBuildsPictures)
{
    auto view = makeView (false, { 0, 0, 0, 0 });
    SpectrumViewProbe probe { *view };
    probe.prepare (2.0f);
    // JUCE does not allow an image without size, so each side is held at one pixel, whatever the
    // scale.
    EXPECT_EQ (probe.frame().getWidth(), 1);
    EXPECT_EQ (probe.frame().getHeight(), 1);
    int pointerCalls = 0;
    view->onPointer = [&pointerCalls] (double) { ++pointerCalls; };

    std::mt19937 random (1);
    view->set (picture (10, random));
    EXPECT_EQ (view->currentPicture().average.size(), 10u) << "the picture is taken";
    EXPECT_TRUE (view->currentPicture().hasMain);
    view->setLights ({ 1.0f, 1.0f, 500.0 });
    EXPECT_TRUE (probe.lastList().isEmpty()) << "nothing to recompose in an empty plot";

    // The pointer is never over a plot that has no size.
    view->mouseMove (mouseAt (*view, { 0.0f, 0.0f }));
    // 0 stands for no pointer over the plot.
    EXPECT_EQ (view->pointerFrequency(), 0.0);
    EXPECT_EQ (pointerCalls, 0);

    // Painting it is harmless, and the pictures keep their one pixel.
    juce::Image target (juce::Image::RGB, 4, 4, true);
    {
        // The scope ends the Graphics before the target's pixels are read.
        juce::Graphics g (target);
        view->paintEntireComponent (g, false);
    }
    EXPECT_EQ (probe.frame().getWidth(), 1);
    EXPECT_EQ (probe.frame().getHeight(), 1);
    EXPECT_EQ (target.getPixelAt (3, 3), juce::Colour (0xFF000000)) << "nothing drawn outside the view";
}

//==============================================================================
// Pointer and click

TEST (Pointer, ReportsFrequenciesAndLeavingOnce)
{
    auto view = makeView (false);
    std::vector<double> reported;
    view->onPointer = [&] (double hz) { reported.push_back (hz); };

    // Exactly on the left edge of the plot, which already counts as inside and gives 20 Hz.
    view->mouseMove (mouseAt (*view, { 40.0f, 100.0f }));
    view->mouseMove (mouseAt (*view, { 40.0f + 431.0f, 100.0f }));
    view->mouseDrag (mouseAt (*view, { 40.0f + 431.0f, 120.0f }));  // same x: nothing new
    view->mouseMove (mouseAt (*view, { 20.0f, 100.0f }));           // into the margin
    view->mouseMove (mouseAt (*view, { 10.0f, 100.0f }));
    view->mouseExit (mouseAt (*view, { -1.0f, 100.0f }));

    // Five moves and an exit give three reports: two frequencies and one 0 for leaving. Further
    // movement in the margin and the exit itself add nothing.
    ASSERT_EQ (reported.size(), 3u);
    EXPECT_NEAR (reported[0], 20.0, 1e-9);
    EXPECT_NEAR (reported[1], 20.0 * std::sqrt (1000.0), 1e-6);  // 632.46 Hz at half the width
    EXPECT_EQ (reported[2], 0.0);
    EXPECT_EQ (view->pointerFrequency(), 0.0);

    // The pointer's frame update runs once per move, after the editor's reaction.
    SpectrumViewProbe probe { *view };
    probe.prepare (1.0f);
    // A run count is not negative, so a callback that never came would fail the check below.
    int updatesSeen = -1;
    view->onPointer = [&] (double) { updatesSeen = probe.updateRuns(); };
    const int before = probe.updateRuns();
    view->mouseMove (mouseAt (*view, { 300.0f, 100.0f }));
    // The callback still sees the old count, so whatever the editor changes in reaction to the
    // pointer is in place before the view updates.
    EXPECT_EQ (updatesSeen, before);
    EXPECT_EQ (probe.updateRuns(), before + 1);
    EXPECT_GE (probe.drawn().pointerX, 299.0f);
}

struct ClickCase
{
    const char* name;
    juce::ModifierKeys mods;
    // Where the button went down. The release is at the same point in each case, so this decides
    // the drag distance.
    juce::Point<float> down;
    bool clicks;
};

// A click needs the left button, no Control and a drag of no more than about 3 units. The small
// drag of (2, 2) is 2.83 long and passes; 4 units sideways do not. Shift makes no difference.
TEST (Pointer, OnlyAPlainClickCallsOnClick)
{
    using M = juce::ModifierKeys;
    const juce::Point<float> up { 300.0f, 100.0f };
    const ClickCase cases[] = {
        { "left", M (M::leftButtonModifier), up, true },
        { "left, small drag", M (M::leftButtonModifier), up + juce::Point<float> (2.0f, 2.0f), true },
        { "left, drag over 3", M (M::leftButtonModifier), up + juce::Point<float> (4.0f, 0.0f), false },
        { "right", M (M::rightButtonModifier), up, false },
        { "control+left", M (M::leftButtonModifier | M::ctrlModifier), up, false },
        { "shift+left", M (M::leftButtonModifier | M::shiftModifier), up, true },
    };

    auto view = makeView (false);
    for (const auto& c : cases)
    {
        int clicks = 0;
        // Set anew for each case, because it refers to a counter that ends with the loop body.
        view->onClick = [&] { ++clicks; };
        view->mouseUp (mouseAt (*view, up, c.mods, c.down));
        EXPECT_EQ (clicks, c.clicks ? 1 : 0) << c.name;
    }

   #if ! JUCE_MAC
    // Here Control+left is not a popup-menu click, yet it is not a plain click either.
    EXPECT_FALSE (M (M::leftButtonModifier | M::ctrlModifier).isPopupMenu());
   #endif

    // Also drops the last lambda, whose counter no longer exists. The call after it passes if it
    // simply returns.
    view->onClick = nullptr;
    view->mouseUp (mouseAt (*view, up, M (M::leftButtonModifier)));  // no callback: nothing
}

} // namespace
