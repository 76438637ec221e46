// The frame loop: elapsed time, the meters' cadence, the idle rule and the tick rate.
#include "tests/editor/EditorFixture.h"

using editortest::EditorTest;


// Elapsed time is held on odd ticks and handed to the meters on even ones, so each held value is
// read after an odd tick, where it covers that tick alone. The first tick has no earlier time to
// measure from and counts as 1/30 s, whatever the clock says.
TEST_F (EditorTest, FirstTickAssumesAThirtiethAndLongGapsAreClamped)
{
    tick (50.0);  // not a meter tick: the time stays held
    EXPECT_FALSE (VantleEditorProbe::meterTick (*editor));
    EXPECT_DOUBLE_EQ (VantleEditorProbe::heldSeconds (*editor), 1.0 / 30.0);

    tick (50.0);  // meter tick: handed over
    EXPECT_TRUE (VantleEditorProbe::meterTick (*editor));
    EXPECT_DOUBLE_EQ (VantleEditorProbe::heldSeconds (*editor), 0.0);

    tick (60000.0);  // a minute hidden
    EXPECT_DOUBLE_EQ (VantleEditorProbe::heldSeconds (*editor), 0.25);

    // An even tick, which empties the held time so that the backwards step is measured by itself.
    tick (50.0);
    tick (-5000.0);  // a clock that runs backwards
    EXPECT_DOUBLE_EQ (VantleEditorProbe::heldSeconds (*editor), 0.0);
    // Another even tick. The odd one after it holds exactly its own 1 ms, which shows that the
    // loop measures from the clock's new, earlier time; measured from the time before the jump, it
    // would still come out as 0.
    tick (1.0);
    tick (1.0);
    EXPECT_NEAR (VantleEditorProbe::heldSeconds (*editor), 0.001, 1e-9);
}

// Each tick takes the engine's peaks and resets them to 0, but the meters move on even ticks only.
// The louder of the two takes must survive until then, or a short peak on an odd tick would never
// be seen. Here 0.5 beats 0.1 and shows as -6.02 dB, and the side input's 0.25 shows as -12.04 dB.
// A channel without signal reads -100 dB.
TEST_F (EditorTest, MetersMoveEverySecondTickWithTheHeldPeaks)
{
    auto& meter = VantleEditorProbe::inMeter (*editor);
    auto& ref = VantleEditorProbe::refMeter (*editor);

    processor->engine.mainLeftPeak = 0.5f;
    processor->engine.sideRightPeak = 0.25f;
    tick (50.0);
    EXPECT_FLOAT_EQ (meter.levelL, -100.0f);
    EXPECT_FLOAT_EQ (processor->engine.mainLeftPeak.load(), 0.0f);  // taken by the tick

    processor->engine.mainLeftPeak = 0.1f;
    tick (50.0);
    EXPECT_NEAR (meter.levelL, 20.0f * std::log10 (0.5f), 1e-4);  // the higher of both ticks
    EXPECT_NEAR (ref.levelR, 20.0f * std::log10 (0.25f), 1e-4);
    EXPECT_FLOAT_EQ (meter.levelR, -100.0f);

    // These are ticks three to six. The first is odd, so the meter still reads -100 dB; the next
    // moves it to 0 dB for a peak of 1.0, where it stays.
    for (int i = 0; i < 4; ++i)
    {
        processor->engine.mainRightPeak = 1.0f;
        tick (50.0);
        EXPECT_EQ (VantleEditorProbe::meterTick (*editor), i % 2 == 1) << i;
        EXPECT_FLOAT_EQ (meter.levelR, i == 0 ? -100.0f : 0.0f) << i;
    }
}

TEST_F (EditorTest, SilenceGoesIdleAfterASecondAndSoundWakesIt)
{
    if (! editortest::showOnDesktop (*editor))
        GTEST_SKIP() << "no display";
    if (juce::Component::getApproximateScaleFactorForComponent (editor.get()) > 1.0)
        GTEST_SKIP() << "the display is scaled";
    EXPECT_EQ (editor->getTimerInterval(), 50);

    const int ticks = ticksUntilIdle();
    // Just over a second of quiet input with an unchanged picture.
    EXPECT_GE (ticks, 20);
    EXPECT_LE (ticks, 22);
    EXPECT_GT (VantleEditorProbe::quietSeconds (*editor), 1.0);
    EXPECT_EQ (editor->getTimerInterval(), 250);

    const auto before = editor->currentPicture().average;
    for (int i = 0; i < 3; ++i)
    {
        play (50.0, editortest::silence());
        EXPECT_TRUE (VantleEditorProbe::idling (*editor));
        EXPECT_TRUE (VantleEditorProbe::meterTick (*editor)) << "every idle tick feeds the meters";
    }
    const auto& after = editor->currentPicture().average;
    ASSERT_EQ (before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        if (! std::isnan (before[i]))
        {
            EXPECT_FLOAT_EQ (before[i], after[i]);
        }

    play (250.0, editortest::tone (1000.0, -20.0));
    EXPECT_FALSE (VantleEditorProbe::idling (*editor));
    EXPECT_EQ (editor->getTimerInterval(), 50);
}

// After a tone stops, the average keeps falling long after its trace has reached the bottom of
// the plot. The editor's own timer, on a clock that moves with the audio played, must slow to the
// idle rate about a second after the display last changed, not when the falling stops.
TEST_F (EditorTest, AfterAToneTheLoopIdlesOnceTheDisplayStandsStill)
{
    if (! editortest::showOnDesktop (*editor))
        GTEST_SKIP() << "no display";
    if (juce::Component::getApproximateScaleFactorForComponent (editor.get()) > 1.0)
        GTEST_SKIP() << "the display is scaled";

    auto& view = VantleEditorProbe::view (*editor);
    auto snapshot = [&view] { return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f); };
    // Compares pixel by pixel over the first picture's size, so both must be equally large; the
    // view is not resized during the test.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // The first test shows a gap cut to 0.25 s, so this is the longest step that still counts in
    // full.
    constexpr double stepMs = 250.0;  // audio and clock per tick
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (playOnTimer (stepMs, editortest::tone (1000.0, -6.0)));
    ASSERT_EQ (editor->getTimerInterval(), 50);

    auto shown = snapshot();
    double seconds = 0.0, lastChange = 0.0;
    // Ends at the first change of the timer's interval; the 90 s limit keeps a loop that never
    // goes idle from hanging the test.
    while (editor->getTimerInterval() == 50 && seconds < 90.0)
    {
        ASSERT_TRUE (playOnTimer (stepMs, editortest::silence())) << "the timer stopped at " << seconds << " s";
        seconds += stepMs / 1000.0;
        auto now = snapshot();
        if (! same (now, shown))
            lastChange = seconds;
        shown = now;
    }

    EXPECT_EQ (editor->getTimerInterval(), 250) << "still at the full rate after " << seconds << " s";
    EXPECT_GT (lastChange, 5.0) << "the trace fell for a while";
    // The quiet time must exceed 1 s, which takes five steps of 0.25 s, or 1.25 s. The limit of
    // 1.6 s leaves room for one step more.
    EXPECT_LE (seconds - lastChange, 1.6) << "the display stood still from " << lastChange << " s, idle at " << seconds << " s";
}

// Even at -60 dB the input counts as sound: the quiet time is still 0 after two seconds, rather
// than merely short of the limit.
TEST_F (EditorTest, AQuietToneKeepsTheFullRate)
{
    playFor (2.0, editortest::tone (1000.0, -60.0));
    EXPECT_FALSE (VantleEditorProbe::idling (*editor));
    EXPECT_DOUBLE_EQ (VantleEditorProbe::quietSeconds (*editor), 0.0);
}

// The silence lasts longer than the one second needed, yet the changing picture holds off the idle
// state. Once frozen, the loop still needs a whole second, so the silence before the freeze earned
// no credit.
TEST_F (EditorTest, AFadingPictureKeepsRunningAndAFrozenOneSettles)
{
    playFor (1.0, editortest::tone (1000.0, -20.0));
    playFor (1.5, editortest::silence());  // the average still falls
    EXPECT_FALSE (VantleEditorProbe::idling (*editor));

    processor->frozen = true;
    const int ticks = ticksUntilIdle();
    EXPECT_GE (ticks, 20);
    EXPECT_LE (ticks, 22);
}

// The rate halves once width times pixels per unit passes 1440: 720 at 2.0 is exactly 1440 and
// keeps 20, while 721 gives 1442 and drops to 10. Idling overrides the size, so even 3840 pixels
// give 4.
TEST (EditorRate, HalvedOnLargeEditorsAndFourWhileIdle)
{
    struct Case { bool idle; double pixelsPerUnit; int width; int rate; };
    const Case cases[] = {
        { false, 1.0, 960, 20 },  { false, 1.0, 1440, 20 }, { false, 1.0, 1536, 10 },
        { false, 2.0, 720, 20 },  { false, 2.0, 721, 10 },  { false, 2.0, 960, 10 },  { false, 1.25, 1920, 10 },
        { true, 1.0, 960, 4 },    { true, 2.0, 1920, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VantleEditor::tickRate (c.idle, c.pixelsPerUnit, c.width), c.rate)
            << c.idle << " " << c.pixelsPerUnit << " " << c.width;
}

// Resizing must reset the interval at once, in both directions. Hiding stops the timer, and
// showing the editor again restores the rate for its current size.
TEST_F (EditorTest, ALargeWindowTicksTenTimesASecond)
{
    if (! editortest::showOnDesktop (*editor))
        GTEST_SKIP() << "no display";
    if (juce::Component::getApproximateScaleFactorForComponent (editor.get()) > 1.0)
        GTEST_SKIP() << "the display is scaled";

    editor->setSize (1536, 960);
    EXPECT_EQ (editor->getTimerInterval(), 100);
    editor->setSize (1440, 900);
    EXPECT_EQ (editor->getTimerInterval(), 50);

    editor->setVisible (false);
    EXPECT_FALSE (editor->isTimerRunning());
    editor->setVisible (true);
    EXPECT_EQ (editor->getTimerInterval(), 50);
}

TEST_F (EditorTest, NotShowingStopsTheTimer)
{
    EXPECT_FALSE (editor->isShowing());
    EXPECT_FALSE (editor->isTimerRunning());
}
