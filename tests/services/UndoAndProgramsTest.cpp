#include "tests/support/ServicesTestUtil.h"
#include "processor/Presets.h"
#include "tests/support/MessageLoop.h"

#include <mutex>

#include <thread>

using namespace servicestest;

namespace
{
// GoogleTest builds a new fixture for each test, so every one starts with default settings, an
// empty history and slot A active. The aliases below only give the tests separate suite names.
struct Fixture : ::testing::Test
{
    SPCZProcessor p;
};

using UndoHistoryTest = Fixture;
using ProgramsTest = Fixture;
using CompareTest = Fixture;
}

TEST (SnapshotTest, EqualityNeedsSameValuesAndTagAndTreatsNaNAsDifferent)
{
    spcz::Snapshot a { { 0.1f, 0.5f }, "program:1" }, b = a;
    EXPECT_EQ (a, b);
    b.tag = "program:2";
    EXPECT_NE (a, b);
    b = a;
    // The leading values are still equal here, so the difference in length alone must make the
    // snapshots unequal.
    b.values.push_back (0.0f);
    EXPECT_NE (a, b);
    b = a;
    b.values[0] = std::numeric_limits<float>::quiet_NaN();
    // NaN never equals itself, so a snapshot that holds one differs even from itself. A comparison
    // of raw bytes would wrongly call the two sides equal.
    EXPECT_NE (b, b);
    EXPECT_TRUE (spcz::Snapshot().isEmpty());
}

// The states are tilt 4.5 with speed 1.4, then tilt 2 with speed 1.4, then tilt 2 with speed 3.
// The first two are stored as checkpoints; the third is merely current, yet two redos must reach
// it again.
TEST_F (UndoHistoryTest, GestureTakesACheckpointThatUndoAndRedoWalk)
{
    gesture (p, "tilt", 2.0f);
    gesture (p, "speed", 3.0f);
    EXPECT_EQ (p.undo.undoEntries().size(), 2u);

    p.undo.undo();
    EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 2.0f);
    EXPECT_TRUE (p.undo.canRedo());

    p.undo.undo();
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
    // -1 means that no stored entry differs from the current state, so there is nothing left to
    // undo.
    EXPECT_EQ (p.undo.firstDifferentFromNow(), -1);

    p.undo.redo();
    p.undo.redo();
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 2.0f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 3.0f);
    EXPECT_FALSE (p.undo.canRedo());
}

TEST_F (UndoHistoryTest, AvailabilityAnswersBothKeysAsTheirOwnQueriesDo)
{
    // Compares the combined answer with the two separate queries, so that neither can drift from
    // the other as the history moves.
    auto expectSame = [this] (const char* when)
    {
        const auto both = p.undo.availability();
        EXPECT_EQ (both.undo, p.undo.firstDifferentFromNow() >= 0) << when;
        EXPECT_EQ (both.redo, p.undo.canRedo()) << when;
    };

    expectSame ("fresh");
    gesture (p, "tilt", 2.0f);
    gesture (p, "speed", 3.0f);
    expectSame ("after two gestures");
    p.undo.undo();
    expectSame ("after one undo");
    p.undo.undo();
    expectSame ("after two undos");
    EXPECT_FALSE (p.undo.availability().undo);
    EXPECT_TRUE (p.undo.availability().redo);
    setPlain (p, "range", 2.0f);  // a change outside a gesture makes redo stale
    expectSame ("after a change without a gesture");
    EXPECT_FALSE (p.undo.availability().redo);
}

// The speed differs in every round, from 0.1 up to 1.38, so no two neighbouring snapshots are
// meant to be equal. With 129 checkpoints for 128 places, taken[0] falls out and taken[1] becomes
// the oldest.
TEST_F (UndoHistoryTest, Capacity129CheckpointsKeep128AndDropTheOldest)
{
    std::vector<spcz::Snapshot> taken;
    for (int i = 0; i < 129; ++i)
    {
        setPlain (p, "speed", 0.1f + 0.01f * (float) i);
        // Captured just before the checkpoint, so taken[i] is the state that checkpoint stores.
        taken.push_back (p.undo.capture());
        p.undo.checkpoint();
    }

    const auto entries = p.undo.undoEntries();
    ASSERT_EQ (entries.size(), 128u);
    EXPECT_EQ (entries.front(), taken[1]);
    EXPECT_EQ (entries.back(), taken[128]);
}

TEST_F (UndoHistoryTest, GestureFromAnotherThreadAddsNothing)
{
    // The parameter itself must still change; only the checkpoint is left out. The join comes
    // before the checks so that they see the finished gesture.
    std::thread host ([this] { gesture (p, "tilt", 1.0f); });
    host.join();
    EXPECT_TRUE (p.undo.undoEntries().empty());
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 1.0f);
}

TEST_F (UndoHistoryTest, SuspendedOrApplyingGesturesAddNothing)
{
    {
        // The guard lives only in this inner block. Its end must bring the suspend count back to
        // 0, or later gestures would go unrecorded too.
        const spcz::UndoHistory::ScopedSuspend s (p.undo);
        gesture (p, "tilt", 1.0f);
    }
    EXPECT_TRUE (p.undo.undoEntries().empty());
    EXPECT_EQ (p.undo.suspended.load(), 0);
}

// The first gesture stores the default state and the second stores tilt 2. The third would store
// tilt 2 again, which equals the top entry, so the count stays at 2.
TEST_F (UndoHistoryTest, GestureWithoutChangeIsNotPushedTwiceAndUndoSkipsEqualEntries)
{
    gesture (p, "tilt", 2.0f);
    auto& tilt = param (p, "tilt");
    tilt.beginChangeGesture();
    tilt.endChangeGesture();
    tilt.beginChangeGesture();
    tilt.endChangeGesture();
    EXPECT_EQ (p.undo.undoEntries().size(), 2u);  // default state, then the state at 2.0

    p.undo.undo();  // the top equals now and is skipped
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
    EXPECT_TRUE (p.undo.undoEntries().empty());
}

TEST_F (UndoHistoryTest, ChangeAfterUndoDropsTheRedoSteps)
{
    gesture (p, "tilt", 2.0f);
    gesture (p, "tilt", 3.0f);
    p.undo.undo();
    p.undo.undo();
    setPlain (p, "speed", 2.0f);  // automation, no gesture
    EXPECT_FALSE (p.undo.canRedo());

    // Redo is called although it is not available: it must leave tilt at 4.5 rather than jump to
    // 2, and no stale steps may remain afterwards.
    p.undo.redo();
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
    EXPECT_TRUE (p.undo.redoEntries().empty());
}

// Undo covers bypass, unlike a program change, which leaves it as it is.
TEST_F (UndoHistoryTest, UndoTurnsBypassBack)
{
    gesture (p, "bypass", 1.0f);
    p.undo.undo();
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 0.0f);
}

TEST_F (UndoHistoryTest, ShortSnapshotsApplyToLeadingParametersAndLongOnesIgnoreTheSurplus)
{
    spcz::Snapshot shortOne { { 0.0f }, {} };
    p.undo.apply (shortOne);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f);

    // Every leading value differs from what the parameter holds, so each one must land on
    // its own parameter; the surplus must neither stop that nor reach anything.
    const auto before = values (p);
    auto longOne = p.undo.capture();
    for (auto& v : longOne.values)
        v = v < 0.5f ? 1.0f : 0.0f;
    const auto leading = longOne.values;
    longOne.values.resize (20, 0.5f);
    p.undo.apply (longOne);

    const auto after = values (p);
    ASSERT_EQ (after.size(), leading.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_NE (after[i], before[i]) << i;
        EXPECT_FLOAT_EQ (after[i], leading[i]) << i;
    }
}

TEST_F (UndoHistoryTest, ClearForgetsEverything)
{
    gesture (p, "tilt", 2.0f);
    // Leaves a redo step behind, so clear has something to forget on that side.
    p.undo.undo();
    p.undo.clear();
    EXPECT_TRUE (p.undo.undoEntries().empty());
    EXPECT_TRUE (p.undo.redoEntries().empty());
    EXPECT_FALSE (p.undo.canRedo());
}

//==============================================================================
TEST (PresetsTable, FifteenProgramsWithTheirSettings)
{
    struct Row { const char* name; float tilt, speed; int range, resolution, source; bool peak, ref; };
    // Rows stand in program order, since the row index is also the program number. Reordering the
    // programs would change what a stored tag such as program:4 selects.
    const Row rows[] = {
        { "Init", 4.5f, 1.4f, 1, 1, 0, true, false },
        { "Mix / Balance", 4.5f, 3.0f, 1, 1, 0, true, false },
        { "Mix / Fast Look", 4.5f, 0.3f, 1, 0, 0, true, false },
        { "Mix / No Tilt", 0.0f, 1.4f, 1, 1, 0, true, false },
        { "Mix / Pink Flat", 3.0f, 1.4f, 1, 1, 0, true, false },
        { "Low / Kick and 808", 4.5f, 1.0f, 1, 2, 1, true, false },
        { "Low / Sub Detail", 4.5f, 2.0f, 0, 2, 0, true, false },
        { "Stereo / Mid", 4.5f, 1.4f, 1, 1, 1, true, false },
        { "Stereo / Side", 4.5f, 1.4f, 1, 1, 2, true, false },
        { "Ref / Compare", 4.5f, 1.4f, 1, 1, 0, true, true },
        { "Ref / Slow Compare", 4.5f, 3.0f, 1, 1, 0, true, true },
        { "Detail / Resonance", 4.5f, 0.5f, 1, 2, 0, true, false },
        { "Detail / Deep 120", 4.5f, 1.4f, 2, 1, 0, true, false },
        { "Detail / Close 60", 4.5f, 1.4f, 0, 1, 0, true, false },
        { "Detail / Peaks Off", 4.5f, 1.4f, 1, 1, 0, false, false },
    };

    SPCZProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 15);
    // Bypass is switched on once, and the loop checks after each program that it is still on.
    setPlain (p, "bypass", 1.0f);

    for (int i = 0; i < 15; ++i)
    {
        const auto& r = rows[i];
        SCOPED_TRACE (r.name);
        EXPECT_EQ (p.getProgramName (i), juce::String (r.name));
        // At i = 7 both calls select program 7, but the round before ended on 6, so a change still
        // takes place.
        p.setCurrentProgram (14 - i);  // start from somewhere else
        p.setCurrentProgram (i);
        EXPECT_EQ (p.getCurrentProgram(), i);
        EXPECT_NEAR (plain (p, "tilt"), r.tilt, 1e-4);
        EXPECT_NEAR (plain (p, "speed"), r.speed, 1e-4);
        EXPECT_EQ ((int) plain (p, "range"), r.range);
        EXPECT_EQ ((int) plain (p, "resolution"), r.resolution);
        EXPECT_EQ ((int) plain (p, "source"), r.source);
        EXPECT_EQ (plain (p, "peak") > 0.5f, r.peak);
        EXPECT_EQ (plain (p, "ref") > 0.5f, r.ref);
        EXPECT_FLOAT_EQ (plain (p, "bypass"), 1.0f);
    }

    EXPECT_EQ (p.getProgramName (15), juce::String());
    EXPECT_EQ (p.getProgramName (-1), juce::String());
}

// The category is the part of the name before the slash: program 0, Init, has none and gives an
// empty string, while program 5 gives Low. The menu order equals the table order, 0 to 14.
TEST (PresetsTable, CategoriesAndMenuOrder)
{
    const auto& all = SPCZPresets::all();
    EXPECT_EQ (SPCZPresets::categoryOf (all[0]), juce::String());
    EXPECT_EQ (SPCZPresets::categoryOf (all[5]), juce::String ("Low"));
    std::vector<int> expected (15);
    std::iota (expected.begin(), expected.end(), 0);
    EXPECT_EQ (SPCZPresets::menuOrder(), expected);
}

TEST_F (ProgramsTest, OutOfRangeProgramsChangeNothing)
{
    // Moves away from the defaults first, so a fallback to program 0 would show up in the
    // comparison.
    gesture (p, "tilt", 2.0f);
    const auto before = p.undo.capture();
    const auto steps = p.undo.undoEntries().size();
    p.setCurrentProgram (15);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.undo.capture(), before);
    EXPECT_EQ (p.undo.undoEntries().size(), steps);
}

// Program 0 is already current here, yet selecting it must still undo the edit to tilt. Bypass
// stays on, and the tag goes back from the user preset to program:0.
TEST_F (ProgramsTest, ProgramZeroResetsAndClearsTheUserPresetName)
{
    gesture (p, "tilt", 2.0f);
    gesture (p, "bypass", 1.0f);
    p.userPresetName = "Kick check";
    p.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 1.0f);
    EXPECT_TRUE (p.userPresetName.isEmpty());
    EXPECT_EQ (p.presetTag(), juce::String ("program:0"));
}

TEST_F (ProgramsTest, SelectingTheCurrentProgramAgainSendsNoChanges)
{
    p.setCurrentProgram (6);
    // Created after the first selection, so it counts only what the second one sends.
    AllChanges changes (p);
    p.setCurrentProgram (6);
    EXPECT_EQ (changes.changes, 0);
}

// The checkpoint holds tilt 2 under program 0. One undo therefore restores the values and the
// program number together, and redo brings back program 5 with its speed of 1.
TEST_F (ProgramsTest, ProgramChangeIsOneUndoStepWithItsName)
{
    gesture (p, "tilt", 2.0f);
    p.setCurrentProgram (5);
    EXPECT_EQ (p.presetTag(), juce::String ("program:5"));

    p.undo.undo();
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 2.0f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.undo.redo();
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 1.0f);
}

// The change itself takes effect, with range 2 from row 12, but adds no undo step. The suspend
// count must be back at 0 afterwards.
TEST_F (ProgramsTest, HostProgramChangeFromAnotherThreadIsNotUndoable)
{
    std::thread host ([this] { p.setCurrentProgram (12); });
    host.join();
    EXPECT_EQ (p.getCurrentProgram(), 12);
    EXPECT_EQ ((int) plain (p, "range"), 2);
    EXPECT_TRUE (p.undo.undoEntries().empty());
    EXPECT_EQ (p.undo.suspended.load(), 0);
}

namespace
{
// A host's side of the processor: the thread of every program-change notice, and the range
// index that the host reads back when it gets one.
struct ProgramNoticeWatcher : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        if (! details.programChanged)
            return;

        auto* range = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[2]);
        const std::scoped_lock sl (lock);
        threads.push_back (std::this_thread::get_id());
        ranges.push_back (range != nullptr ? range->convertFrom0to1 (range->getValue()) : -1.0f);
    }

    size_t count()
    {
        const std::scoped_lock sl (lock);
        return threads.size();
    }

    std::mutex lock;
    std::vector<std::thread::id> threads;
    std::vector<float> ranges;
};
}

TEST_F (ProgramsTest, AProgramSetOnAHostThreadIsAnnouncedOnTheMessageThreadOnce)
{
    ProgramNoticeWatcher host;
    p.addListener (&host);
    std::thread other ([this] { p.setCurrentProgram (12); });  // "Detail / Deep 120": range 2
    other.join();
    EXPECT_EQ (host.count(), 0u) << "announced on the host's own thread";

    EXPECT_TRUE (testsupport::waitFor ([&] { return host.count() > 0; }));
    testsupport::pump (100);
    p.removeListener (&host);

    ASSERT_EQ (host.threads.size(), 1u);
    EXPECT_EQ (host.threads[0], std::this_thread::get_id());
    EXPECT_EQ (host.ranges[0], 2.0f);
}

// A program set on a host's thread has every value told again on the message thread, the
// program's values; unless the host restored a state after it, whose values those are not.
TEST (ProgramNotice, ValuesAreToldAgainOnTheMessageThreadUnlessAStateWasRestoredSince)
{
    juce::MemoryBlock saved;
    {
        SPCZProcessor other;
        other.setCurrentProgram (5);
        saved = stateOf (other);
    }

    for (const bool restoredSince : { false, true })
    {
        SCOPED_TRACE (restoredSince ? "restored since" : "no restore");
        SPCZProcessor p;
        std::vector<std::pair<int, float>> told;  // on the message thread only
        struct Teller : juce::AudioProcessorListener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
            {
                if (juce::MessageManager::existsAndIsCurrentThread())
                    told->emplace_back (index, v);
            }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            std::vector<std::pair<int, float>>* told;
        } teller;
        teller.told = &told;
        p.addListener (&teller);

        std::thread host ([&]
        {
            p.setCurrentProgram (12);
            if (restoredSince)
                restore (p, saved);
        });
        host.join();
        testsupport::pump (200);
        p.removeListener (&teller);

        if (restoredSince)
        {
            EXPECT_TRUE (told.empty()) << told.size() << " values told after the restore";
            continue;
        }

        ASSERT_EQ (told.size(), p.getParameters().size());
        for (const auto& [index, v] : told)
            EXPECT_EQ (v, p.getParameters()[index]->getValue()) << index;
        EXPECT_EQ (told[2].second, param (p, "range").convertTo0to1 (2.0f));  // program 12's range
    }
}

// A host that takes each value told on the message thread as an edit and applies it on its next
// call, as JUCE's VST3 hosting does with what it is told off its own thread. A host restore or
// parameter set that follows a program set on the host's thread, once the notice has arrived or
// while its values are told, stays: no value told for the program comes back over it.
TEST (ProgramNotice, AChangeAfterAProgramSetIsNotOverwrittenByItsValuesToldLater)
{
    juce::MemoryBlock saved;
    std::vector<float> savedValues;
    {
        SPCZProcessor other;
        other.setCurrentProgram (5);
        saved = stateOf (other);
        for (auto* q : other.getParameters())
            savedValues.push_back (q->getValue());
    }

    enum class When { noticeArrived, whileTelling };
    enum class Change { restore, parameterSet };
    const std::pair<When, Change> cases[] = { { When::noticeArrived, Change::restore },
                                              { When::noticeArrived, Change::parameterSet },
                                              { When::whileTelling, Change::restore },
                                              { When::whileTelling, Change::parameterSet } };

    for (const auto& c : cases)
    {
        const When when = c.first;  // plain copies: lambdas below capture them
        const Change change = c.second;
        SCOPED_TRACE (std::string (when == When::noticeArrived ? "after the notice arrived" : "while values are told")
                      + (change == Change::restore ? ", restore" : ", parameter set"));
        SPCZProcessor p;
        auto& tilt = *p.getParameters()[0];

        struct QueuingHost : juce::AudioProcessorListener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
            {
                if (juce::MessageManager::existsAndIsCurrentThread())
                    queued.emplace_back (index, v);
            }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            std::vector<std::pair<int, float>> queued;  // on the message thread only
        } host;
        p.addListener (&host);

        const auto changeOnHostThread = [&]
        {
            std::thread t ([&]
            {
                if (change == Change::restore)
                    restore (p, saved);
                else
                    tilt.setValueNotifyingHost (0.875f);
            });
            t.join();
        };

        bool changed = false;
        if (when == When::whileTelling)
            p.programChangeNotice.beforeTelling = [&]
            {
                if (! std::exchange (changed, true))
                    changeOnHostThread();
            };

        std::thread t ([&p] { p.setCurrentProgram (12); });
        t.join();
        testsupport::pump (10);  // the notice has arrived
        if (when == When::noticeArrived)
            changeOnHostThread();
        testsupport::pump (300);
        p.removeListener (&host);
        const auto setTilt = tilt.getValue();  // as the parameter holds it, on its steps

        // The host's next call.
        for (const auto& [index, v] : host.queued)
            p.getParameters()[index]->setValueNotifyingHost (v);

        if (change == Change::restore)
        {
            for (int i = 0; i < p.getParameters().size(); ++i)
                EXPECT_EQ (p.getParameters()[i]->getValue(), savedValues[(size_t) i]) << i;
        }
        else
        {
            ASSERT_NEAR (setTilt, 0.875f, 0.01f);
            EXPECT_EQ (tilt.getValue(), setTilt);
        }
    }
}

TEST (ProgramNotice, ANoticeStillPendingWhenTheInstanceGoesIsDropped)
{
    ProgramNoticeWatcher host;
    {
        SPCZProcessor p;
        p.addListener (&host);
        std::thread other ([&p] { p.setCurrentProgram (3); });
        other.join();
    }
    testsupport::pump (200);
    EXPECT_EQ (host.count(), 0u);
}

TEST_F (ProgramsTest, ResetToDefaultsIsOneUndoStepAndKeepsBypass)
{
    // Program 9 turns ref on, so the check below can tell that the reset turned it off again.
    p.setCurrentProgram (9);
    setPlain (p, "bypass", 1.0f);
    const auto before = p.undo.undoEntries().size();
    p.resetToDefaults();
    EXPECT_EQ (p.undo.undoEntries().size(), before + 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (plain (p, "ref"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 1.0f);
}

TEST_F (ProgramsTest, PresetTagsRestoreNameAndIndex)
{
    struct Case { const char* tag; int program; const char* name; };
    // The rows run in order on one processor. User tags keep the program number, so rows two and
    // three still show 4 from the first row. Only the first user: prefix is removed, and a number
    // that is out of range or unreadable gives program 0.
    const Case cases[] = {
        { "program:4", 4, "" },
        { "user:Kick check", 4, "Kick check" },
        { "user:user:x", 4, "user:x" },
        { "program:99", 0, "" },
        { "program:-1", 0, "" },
        { "program:abc", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tag);
        p.applyPresetTag (c.tag);
        EXPECT_EQ (p.getCurrentProgram(), c.program);
        EXPECT_EQ (p.userPresetName.get(), juce::String (c.name));
    }

    p.applyPresetTag ("program:7");
    p.applyPresetTag ("user:Mine");
    // Prefixes are matched exactly, so a capital letter or a leading space makes a tag unknown. An
    // unknown or empty tag leaves both the number and the name alone.
    for (const auto* unknown : { "bogus", "", "Program:3", " user:x" })
    {
        p.applyPresetTag (unknown);
        EXPECT_EQ (p.getCurrentProgram(), 7);
        EXPECT_EQ (p.userPresetName.get(), juce::String ("Mine"));
    }
    // With a user preset name set, the tag carries the name and not program 7.
    EXPECT_EQ (p.presetTag(), juce::String ("user:Mine"));
}

//==============================================================================
TEST_F (CompareTest, FirstSwitchToBCopiesAAndTakesNoCheckpoint)
{
    // Gives slot A a program tag and an edited value, so the comparison after the switch covers
    // both parts of the snapshot.
    p.setCurrentProgram (3);
    gesture (p, "speed", 2.5f);
    const auto a = p.undo.capture();
    const auto steps = p.undo.undoEntries().size();

    p.selectCompareSlot (SPCZProcessor::B);
    EXPECT_EQ (p.activeSlot.load(), SPCZProcessor::B);
    EXPECT_EQ (p.undo.capture(), a);
    EXPECT_TRUE (p.undo.undoEntries().empty());  // B's own, empty history

    gesture (p, "tilt", 1.0f);
    p.selectCompareSlot (SPCZProcessor::A);
    EXPECT_EQ (p.undo.capture(), a);
    EXPECT_EQ (p.undo.undoEntries().size(), steps);  // A's history came back
}

// Slot A stays on program 5 and slot B on 9, so each switch must bring back the slot's own tag.
// The ref check shows that B's values return with it.
TEST_F (CompareTest, SlotsKeepTheirPresetNames)
{
    p.setCurrentProgram (5);
    p.selectCompareSlot (SPCZProcessor::B);
    p.setCurrentProgram (9);
    p.selectCompareSlot (SPCZProcessor::A);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    p.selectCompareSlot (SPCZProcessor::B);
    EXPECT_EQ (p.getCurrentProgram(), 9);
    EXPECT_TRUE (plain (p, "ref") > 0.5f);
}

TEST_F (CompareTest, CopyWhileAActiveThenBGivesASettingsWithOneUndoBack)
{
    p.selectCompareSlot (SPCZProcessor::B);
    gesture (p, "tilt", 1.0f);
    const auto oldB = p.undo.capture();
    p.selectCompareSlot (SPCZProcessor::A);
    gesture (p, "speed", 4.0f);
    const auto a = p.undo.capture();
    const auto aSteps = p.undo.undoEntries().size();

    // B is parked at this point, so the copy replaces its stored snapshot and leaves the live
    // settings alone. The old content of B becomes an undo step that shows only after the switch
    // to B.
    p.copyAToB();
    EXPECT_EQ (p.undo.undoEntries().size(), aSteps);  // A's history untouched
    EXPECT_EQ (p.getOtherSlot(), a);

    p.selectCompareSlot (SPCZProcessor::B);
    EXPECT_EQ (p.undo.capture(), a);
    EXPECT_FALSE (p.undo.canRedo());
    EXPECT_TRUE (p.undo.redoEntries().empty());

    p.undo.undo();
    EXPECT_EQ (p.undo.capture(), oldB);
}

// With B active the copy changes the live settings, so it takes one checkpoint of B's own state,
// range 2, and a single undo returns to it.
TEST_F (CompareTest, CopyWhileBActiveIsOneUndoStepInB)
{
    p.setCurrentProgram (4);
    const auto a = p.undo.capture();
    p.selectCompareSlot (SPCZProcessor::B);
    gesture (p, "range", 2.0f);
    const auto ownB = p.undo.capture();

    p.copyAToB();
    EXPECT_EQ (p.undo.capture(), a);
    p.undo.undo();
    EXPECT_EQ (p.undo.capture(), ownB);
}

// The first switch has just filled B from A, so both are equal. The copy is tried from each side,
// since the active slot decides whether it touches the live history or the parked one.
TEST_F (CompareTest, CopyOfEqualSlotsChangesNothing)
{
    p.selectCompareSlot (SPCZProcessor::B);
    const auto steps = p.undo.undoEntries().size();
    p.copyAToB();
    EXPECT_EQ (p.undo.undoEntries().size(), steps);

    p.selectCompareSlot (SPCZProcessor::A);
    p.copyAToB();
    p.selectCompareSlot (SPCZProcessor::B);
    EXPECT_TRUE (p.undo.undoEntries().empty());
}

TEST_F (CompareTest, SelectingTheActiveSlotDoesNothing)
{
    gesture (p, "tilt", 2.0f);
    const auto steps = p.undo.undoEntries().size();
    p.selectCompareSlot (SPCZProcessor::A);
    EXPECT_EQ (p.undo.undoEntries().size(), steps);
    // B is filled only on the first switch to it, so its snapshot is still empty here.
    EXPECT_TRUE (p.getOtherSlot().values.empty());
}
