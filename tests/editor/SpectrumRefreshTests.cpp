// From the analysers to the picture and the readout: the column table, the readout's peak
// search and the marker.
#include "tests/editor/EditorFixture.h"

#include <cmath>

using editortest::EditorTest;

namespace
{
// Average power of bin k: 10^(-k / 1000), so bin k reads -k / 100 dB.
void fillRamp (spcz::SpectrumAnalyser& analyser)
{
    // Call after prepare(), which gives average its size; on an analyser that was not prepared the
    // loop does nothing. The level falls with k, so the loudest bin of a group is its first, and a
    // wrong bin shows up as a wrong level: bin 19 reads -0.19 dB, bin 20 reads -0.2 dB.
    for (size_t k = 0; k < analyser.average.size(); ++k)
        analyser.average[k] = std::pow (10.0f, -(float) k / 1000.0f);
}

// Goes through the analyser's own toDb, so expected and actual values share its conversion and
// rounding.
float rampDb (int k) { return spcz::SpectrumAnalyser::toDb (std::pow (10.0f, -(float) k / 1000.0f)); }
} // namespace

//==============================================================================
TEST_F (EditorTest, ColumnTableAt48kHzAnd4096Points)
{
    // The display's 862 columns divide 20 Hz to 20 kHz in equal ratios, so each is about 0.8 %
    // wider than the one before. Low columns are narrower than a bin and high ones span several;
    // the three columns checked below cover no bin, one bin and many.
    spcz::SpectrumAnalyser analyser;
    // Order 12 means 2^12 = 4096 points: 4096 / 2 + 1 = 2049 bins, spaced 48000 / 4096 = 11.71875
    // Hz.
    analyser.prepare (48000.0, 12);
    fillRamp (analyser);

    const float tilt = 4.5f;
    std::vector<float> out;
    VantleEditorProbe::columnsOf (*editor, analyser, false, tilt, out);

    const auto& table = VantleEditorProbe::columns (*editor);
    ASSERT_EQ (VantleEditorProbe::columnCount (*editor), 862);
    ASSERT_EQ (table.size(), 862u);
    ASSERT_EQ (out.size(), 862u);
    EXPECT_EQ (VantleEditorProbe::columnBins (*editor), 2049);
    EXPECT_DOUBLE_EQ (VantleEditorProbe::columnBinHz (*editor), 11.71875);

    // Column 0 (20 .. 20.16 Hz) is narrower than a bin: interpolated between bins 1 and 2.
    const auto& first = table[0];
    // firstBin above lastBin marks a column with no bin inside. Its edges lie at 1.707 and 1.720
    // bins, so rounding the lower one up gives 2 and the upper one down gives 1.
    EXPECT_EQ (first.firstBin, 2);
    EXPECT_EQ (first.lastBin, 1);
    EXPECT_NEAR (first.centreBin, 1.7135, 1e-4);
    EXPECT_NEAR (first.octavesFrom1k, std::log2 (20.0803 / 1000.0), 1e-4);
    EXPECT_TRUE (first.inRange);
    // About 0.7135, so the level is 0.2865 * -0.01 + 0.7135 * -0.02 = -0.017 dB. The tilt adds
    // -5.638 octaves * 4.5 = -25.37 dB, which makes about -25.39 dB.
    const float frac = (float) (first.centreBin - 1.0);
    EXPECT_NEAR (out[0], (1.0f - frac) * rampDb (1) + frac * rampDb (2) + first.octavesFrom1k * tilt, 1e-4);

    // Column 300 (centre 222.256 Hz) holds bin 19 alone.
    const auto& middle = table[300];
    // Bin 19 is at 222.66 Hz. A column that holds a bin takes that bin's level as it is, without
    // interpolating towards its centre.
    EXPECT_EQ (middle.firstBin, 19);
    EXPECT_EQ (middle.lastBin, 19);
    EXPECT_NEAR (out[300], rampDb (19) + middle.octavesFrom1k * tilt, 1e-4);

    // Column 861 (19840.37 .. 20000 Hz): the loudest of bins 1694 .. 1706.
    const auto& last = table[861];
    // Bin 1694 is at 19851.6 Hz and bin 1706 at 19992.2 Hz; bin 1707 would be past 20 kHz. The
    // result must be the largest of the 13, not their mean, and on the ramp that is the first.
    EXPECT_EQ (last.firstBin, 1694);
    EXPECT_EQ (last.lastBin, 1706);
    EXPECT_NEAR (out[861], rampDb (1694) + last.octavesFrom1k * tilt, 1e-4);

    // Every column is finite at 48 kHz.
    for (float v : out)
        EXPECT_TRUE (std::isfinite (v));
}

// At 32 kHz the spectrum ends at 16 kHz while the display goes on to 20 kHz. A column whose centre
// is at or above 16 kHz must be NaN, the mark for no value, rather than a very low level.
TEST_F (EditorTest, ColumnsAboveNyquistStayEmptyAt32kHz)
{
    spcz::SpectrumAnalyser analyser;
    analyser.prepare (32000.0, 12);
    fillRamp (analyser);

    std::vector<float> out;
    VantleEditorProbe::columnsOf (*editor, analyser, false, 0.0f, out);
    const auto& table = VantleEditorProbe::columns (*editor);

    int empty = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Bin number back to Hz: bins are 32000 / 4096 = 7.8125 Hz apart.
        const double centre = table[i].centreBin * 32000.0 / 4096.0;
        EXPECT_EQ (std::isnan (out[i]), centre >= 16000.0) << i;
        empty += std::isnan (out[i]) ? 1 : 0;
    }
    // From 16 to 20 kHz there are about 28 columns: ln(1.25) / (ln(1000) / 862) = 27.8.
    EXPECT_GT (empty, 20);
    EXPECT_LT (empty, 40);
}

TEST_F (EditorTest, AnEmptySpectrumGivesNoColumns)
{
    spcz::SpectrumAnalyser analyser;  // not prepared
    // Starts with the wrong size and old values, to show that the output is resized and
    // overwritten even when there is nothing to draw.
    std::vector<float> out { 1.0f, 2.0f };
    VantleEditorProbe::columnsOf (*editor, analyser, true, 4.5f, out);
    ASSERT_EQ (out.size(), 862u);
    for (float v : out)
        EXPECT_TRUE (std::isnan (v));
}

TEST_F (EditorTest, ColumnTableFollowsTheResolution)
{
    spcz::SpectrumAnalyser analyser;
    analyser.prepare (48000.0, 12);
    std::vector<float> out;
    VantleEditorProbe::columnsOf (*editor, analyser, false, 0.0f, out);
    // Held as a reference across the change of resolution: the checks after the second prepare
    // rely on the table being rebuilt in place.
    const auto& table = VantleEditorProbe::columns (*editor);
    // Column 47 runs from 29.15 to 29.38 Hz. At 4096 points that is 2.487 to 2.507 bins, with none
    // inside; at 8192 points bin 5 lies at 29.30 Hz, within it.
    EXPECT_LT (table[47].lastBin, table[47].firstBin);  // interpolated at 4096 points

    analyser.prepare (48000.0, 13);
    VantleEditorProbe::columnsOf (*editor, analyser, false, 0.0f, out);
    EXPECT_EQ (VantleEditorProbe::columnBins (*editor), 4097);
    EXPECT_DOUBLE_EQ (VantleEditorProbe::columnBinHz (*editor), 48000.0 / 8192.0);
    EXPECT_EQ (table[47].firstBin, 5);  // a single bin at 8192
    EXPECT_EQ (table[47].lastBin, 5);
}

TEST_F (EditorTest, ResolutionParameterRebuildsTheTableOnTheNextFrame)
{
    playFor (0.3, editortest::tone (1000.0, -12.0));
    EXPECT_EQ (VantleEditorProbe::columnBins (*editor), 2049);

    // Choices are set by index: 2 is the third, 8192 points. The table follows only when a later
    // refresh sees a spectrum with another number of bins.
    setParameter ("resolution", 2.0f);
    playFor (0.3, editortest::tone (1000.0, -12.0));
    EXPECT_EQ (VantleEditorProbe::columnBins (*editor), 4097);
}

//==============================================================================
TEST_F (EditorTest, AToneUnderThePointerIsFoundAsAPeak)
{
    setParameter ("speed", 0.1f);  // the average settles within the test
    playFor (1.5, editortest::tone (60.0, -12.0));
    pointAt (60.0);

    const auto shown = editor->readoutView();
    EXPECT_TRUE (shown.hasValue);
    EXPECT_TRUE (shown.atPointer);
    EXPECT_TRUE (shown.peakFound);
    // The nearest bin to 60 Hz is bin 5 at 58.59 Hz, which is 1.41 Hz off, so the 1 Hz tolerance
    // only passes if the peak is located between bins.
    EXPECT_NEAR (shown.hz, 60.0, 1.0);
    EXPECT_NEAR (shown.db, -12.0, 1.0);

    // The marker sits on the tilted trace; the readout keeps the true level.
    const auto& picture = editor->currentPicture();
    const float tilt = processor->readSettings().tilt;
    EXPECT_TRUE (picture.hasMarker);
    EXPECT_DOUBLE_EQ (picture.markerHz, shown.hz);
    // At 60 Hz the tilt adds log2(0.06) * 4.5 = -18.3 dB, so a tone at -12 dB has its marker near
    // -30.3 dB.
    EXPECT_NEAR (picture.markerDb, shown.db + std::log2 (shown.hz / 1000.0) * tilt, 1e-4);
    EXPECT_LT (picture.markerDb, shown.db - 15.0f);  // four octaves below 1 kHz at 4.5 dB/oct
}

TEST_F (EditorTest, APointerOverAQuietRegionReadsTheLevelThere)
{
    // A noise floor far below the tone makes the region flat: with nothing but the tone's own
    // side lobes there it would hold only the transform's rounding noise.
    playFor (1.0, editortest::withNoise (editortest::tone (60.0, -12.0), -100.0));
    pointAt (5000.0);

    const auto shown = editor->readoutView();
    const double hz = VantleEditorProbe::view (*editor).pointerFrequency();
    EXPECT_TRUE (shown.atPointer);
    EXPECT_FALSE (shown.peakFound);
    EXPECT_DOUBLE_EQ (shown.hz, hz);
    EXPECT_FLOAT_EQ (shown.db, processor->mainAnalyser.levelDbAt (hz));
    EXPECT_TRUE (shown.hasValue);
}

TEST_F (EditorTest, TheLoudestPeakWhileThePointerIsAway)
{
    setParameter ("speed", 0.1f);
    playFor (1.0, editortest::tone (440.0, -6.0));
    // Entering the plot and leaving it again checks that the pointer's reading is given up.
    pointAt (5000.0);
    leavePlot();

    const auto shown = editor->readoutView();
    EXPECT_TRUE (shown.hasValue);
    EXPECT_FALSE (shown.atPointer);
    // peakFound is about a peak under the pointer, so it stays false here although a peak is
    // shown.
    EXPECT_FALSE (shown.peakFound);
    EXPECT_NEAR (shown.hz, 440.0, 1.0);
    EXPECT_NEAR (shown.db, -6.0, 0.5);

    const auto texts = editor->readoutTexts();
    EXPECT_TRUE (texts.contains ("A4")) << texts.joinIntoString (" | ");
    EXPECT_TRUE (texts.contains ("LOUDEST PEAK")) << texts.joinIntoString (" | ");
    EXPECT_TRUE (texts.joinIntoString (" ").contains (" HZ")) << texts.joinIntoString (" | ");

    const auto& picture = editor->currentPicture();
    EXPECT_TRUE (picture.hasMarker);
    EXPECT_NEAR (picture.markerDb, shown.db + std::log2 (shown.hz / 1000.0) * processor->readSettings().tilt, 1e-4);
}

// Covers a tone that is there but below the limit, and then silence; both must leave the readout
// and the marker without a value.
TEST_F (EditorTest, NothingBelowMinus150dBIsShown)
{
    playFor (1.0, editortest::tone (1000.0, -165.0));
    const auto shown = editor->readoutView();
    EXPECT_FALSE (shown.hasValue);
    EXPECT_FALSE (editor->currentPicture().hasMarker);
    EXPECT_TRUE (editor->readoutTexts().contains ("NO PEAK"));

    playFor (0.5, editortest::silence());
    EXPECT_FALSE (editor->readoutView().hasValue);
    EXPECT_FALSE (editor->currentPicture().hasMarker);
}

TEST_F (EditorTest, APointerAboveNyquistHasNoValue)
{
    prepare (32000.0);
    playFor (1.0, editortest::withNoise (editortest::tone (1000.0, -12.0, 32000.0), -100.0));
    pointAt (18000.0);

    const auto shown = editor->readoutView();
    EXPECT_TRUE (shown.atPointer);
    EXPECT_FALSE (shown.hasValue);
    EXPECT_FALSE (editor->currentPicture().hasMarker);
}

TEST_F (EditorTest, TheReadoutsNumbersChangeOnMeterTicksOnly)
{
    setParameter ("speed", 0.1f);  // the average follows the level within a tick or two
    playFor (1.0, editortest::tone (440.0, -6.0));
    auto& readout = VantleEditorProbe::readout (*editor);

    // The tone fades by 3 dB a tick: the readout takes the new level on each meter tick and keeps
    // its numbers in between.
    int meterTicks = 0, updates = 0;
    play (50.0, editortest::tone (440.0, -6.0));
    play (50.0, editortest::tone (440.0, -9.0));  // the fade reaches the analysis window
    // Carries the fade on from the two ticks before: i = 2 plays -12 dB and i = 13 plays -45 dB,
    // so there is a value throughout. Two ticks pass between meter ticks, about 6 dB of fade, well
    // over the 1 dB that counts as an update.
    for (int i = 2; i < 14; ++i)
    {
        const auto before = readout.currentView();
        play (50.0, editortest::tone (440.0, -6.0 - 3.0 * i));
        const auto after = readout.currentView();
        ASSERT_TRUE (after.hasValue) << i;
        if (VantleEditorProbe::meterTick (*editor))
        {
            ++meterTicks;
            updates += std::abs (after.db - before.db) > 1.0f ? 1 : 0;
        }
        else
        {
            EXPECT_FLOAT_EQ (after.db, before.db) << i;
        }
    }
    EXPECT_EQ (meterTicks, 6);
    EXPECT_EQ (updates, meterTicks) << "the readout must follow the level on every meter tick";
}

//==============================================================================
TEST_F (EditorTest, ASilentSidechainHidesTheReference)
{
    // Switching the reference on is not enough: while the sidechain is silent, refOn and refSilent
    // are both true and no trace is supplied.
    setParameter ("ref", 1.0f);
    playFor (1.5, editortest::tone (1000.0, -12.0));  // nothing on the sidechain
    auto picture = editor->currentPicture();
    EXPECT_TRUE (picture.refOn);
    EXPECT_TRUE (picture.refSilent);
    EXPECT_FALSE (picture.hasRef);
    EXPECT_TRUE (picture.ref.empty());

    // The last argument sends the tone to the sidechain; a single 50 ms tick has to bring the
    // reference back.
    play (50.0, editortest::tone (1000.0, -12.0, 48000.0, true));
    // The picture was copied above, so it has to be fetched again to see the new state.
    picture = editor->currentPicture();
    EXPECT_FALSE (picture.refSilent);
    EXPECT_TRUE (picture.hasRef);
    EXPECT_EQ (picture.ref.size(), 862u);
}

TEST_F (EditorTest, PictureCarriesTheSettings)
{
    setParameter ("range", 2.0f);
    setParameter ("peak", 0.0f);
    setParameter ("bypass", 1.0f);
    // Freezing is a field of the processor, not a parameter like the three settings above.
    processor->frozen = true;
    playFor (0.2, editortest::tone (1000.0, -12.0));

    const auto& picture = editor->currentPicture();
    EXPECT_FLOAT_EQ (picture.rangeDb, 120.0f);
    EXPECT_FLOAT_EQ (picture.gridStepDb, 20.0f);
    EXPECT_FLOAT_EQ (picture.topDb, 0.0f);
    EXPECT_FALSE (picture.peakOn);
    EXPECT_TRUE (picture.peak.empty());
    EXPECT_TRUE (picture.bypassed);
    EXPECT_TRUE (picture.frozen);
}

TEST_F (EditorTest, LightsFollowTheInputAndFadeOnBypass)
{
    playFor (1.0, editortest::tone (1000.0, -6.0));
    auto lights = VantleEditorProbe::view (*editor).currentLights();
    EXPECT_GT (lights.light, 0.5f);
    EXPECT_GT (lights.glow, 0.1f);
    EXPECT_NEAR (lights.hz, 1000.0, 60.0);

    setParameter ("bypass", 1.0f);
    // The tone plays on, so only the bypass can bring the lights down.
    playFor (3.0, editortest::tone (1000.0, -6.0));
    lights = VantleEditorProbe::view (*editor).currentLights();
    EXPECT_LT (lights.light, 0.05f);
    EXPECT_LT (lights.glow, 0.05f);
}

TEST_F (EditorTest, LightsMoveOnEverySecondTickOnly)
{
    // A rising level: the light target climbs on every tick, yet the display sees a new value
    // only when the tick count (after this tick) is even.
    auto& view = VantleEditorProbe::view (*editor);
    auto previous = view.currentLights();
    int moves = 0;
    // Eight ticks in a row hold four even counts whatever the count was at the start, so the
    // expected four moves do not depend on it.
    for (int i = 0; i < 8; ++i)
    {
        play (50.0, editortest::tone (1000.0, -40.0 + 4.0 * i));
        const auto now = view.currentLights();
        const bool even = VantleEditorProbe::tickCount (*editor) % 2 == 0;
        if (even)
        {
            EXPECT_GT (now.light, previous.light) << i;
            ++moves;
        }
        else
        {
            EXPECT_FLOAT_EQ (now.light, previous.light) << i;
            EXPECT_FLOAT_EQ (now.glow, previous.glow) << i;
            EXPECT_DOUBLE_EQ (now.hz, previous.hz) << i;
        }
        previous = now;
    }
    EXPECT_EQ (moves, 4);
}

TEST_F (EditorTest, FreezeHoldsTheLightsStill)
{
    playFor (1.0, editortest::tone (1000.0, -6.0));
    processor->frozen = true;
    play (50.0, editortest::tone (1000.0, -6.0));
    // Taken after a tick with freeze already on, so both readings come from the frozen state.
    // Without the freeze, the second of silence would let the lights fall.
    const auto held = VantleEditorProbe::view (*editor).currentLights();

    playFor (1.0, editortest::silence());
    const auto later = VantleEditorProbe::view (*editor).currentLights();
    EXPECT_FLOAT_EQ (later.light, held.light);
    EXPECT_FLOAT_EQ (later.glow, held.glow);
    EXPECT_DOUBLE_EQ (later.hz, held.hz);
    EXPECT_GT (later.light, 0.5f);
}

TEST_F (EditorTest, UndoAndRedoKeysFollowTheHistory)
{
    // The keys are brought up to date by the tick, so each change to the history is followed by
    // one before the keys are checked.
    tick (50.0);
    EXPECT_FALSE (VantleEditorProbe::undoKey (*editor).isEnabled());
    EXPECT_FALSE (VantleEditorProbe::redoKey (*editor).isEnabled());

    auto* tilt = processor->apvts.getParameter ("tilt");
    tilt->beginChangeGesture();  // the history takes its checkpoint here
    tilt->setValueNotifyingHost (tilt->convertTo0to1 (2.0f));
    tilt->endChangeGesture();
    tick (50.0);
    EXPECT_TRUE (VantleEditorProbe::undoKey (*editor).isEnabled());
    EXPECT_FALSE (VantleEditorProbe::redoKey (*editor).isEnabled());

    processor->undo.undo();
    tick (50.0);
    EXPECT_TRUE (VantleEditorProbe::redoKey (*editor).isEnabled());
}

TEST_F (EditorTest, KeysFollowTheProcessor)
{
    tick (50.0);
    EXPECT_TRUE (VantleEditorProbe::engageKey (*editor).engaged);
    EXPECT_EQ (VantleEditorProbe::presetField (*editor).presetName,
               processor->getProgramName (processor->getCurrentProgram()));
    EXPECT_EQ (VantleEditorProbe::presetField (*editor).tag, "FACTORY");

    setParameter ("bypass", 1.0f);
    tick (50.0);
    EXPECT_FALSE (VantleEditorProbe::engageKey (*editor).engaged);

    processor->selectCompareSlot (SPCZProcessor::B);
    tick (50.0);
    EXPECT_FALSE (VantleEditorProbe::aKey (*editor).lit);
    EXPECT_TRUE (VantleEditorProbe::bKey (*editor).lit);

    // A user preset's name takes the place of the program's name and changes the tag with it.
    processor->userPresetName = "My mix";
    tick (50.0);
    EXPECT_EQ (VantleEditorProbe::presetField (*editor).presetName, "My mix");
    EXPECT_EQ (VantleEditorProbe::presetField (*editor).tag, "USER");
}

TEST (EditorUnprepared, NoTraceBeforeTheHostPrepares)
{
    SPCZProcessor processor;
    VantleEditor editor (processor);
    double now = 1000.0;
    // The test drives the clock and calls the timer by hand, 50 ms a step. The processor is never
    // prepared, so the ticks must cope with an empty spectrum.
    editor.clockMs = [&now] { return now; };
    for (int i = 0; i < 5; ++i)
    {
        now += 50.0;
        editor.timerCallback();
    }

    const auto& picture = editor.currentPicture();
    EXPECT_FALSE (picture.hasMain);
    EXPECT_TRUE (picture.average.empty());
    EXPECT_FALSE (picture.hasMarker);
    EXPECT_FALSE (editor.readoutView().hasValue);
    EXPECT_TRUE (editor.readoutTexts().contains ("NO PEAK"));
}
