/*
 * Drives controller learning and mapping through the two halves of the manager: processMidi takes
 * messages in, and timerCallback later captures or applies them. Nothing moves until the timer
 * step, so the tests call it by hand in the order they need. A learn runs from listening through
 * captured to learned, and the finished mapping is kept both in the manager and in the processor's
 * state tree. The remaining tests cover moving, removing and restoring mappings, and what happens
 * when the queue is full.
 */
#include "tests/support/ServicesTestUtil.h"

using namespace servicestest;

namespace
{
struct MidiLearn : ::testing::Test
{
    SPCZProcessor p;
    // Refers to the processor's own manager, so it must be declared after p.
    MidiLearnManager& m = p.midiLearn;
    int callbacks = 0;

    void SetUp() override { m.onStateChange = [this] { ++callbacks; }; }
    // The callback captures the fixture, and callbacks is destroyed before p. Clearing it here
    // means a late state change during the processor's destruction cannot reach a dead fixture.
    void TearDown() override { m.onStateChange = nullptr; }

    // Gives an invalid tree when nothing has been stored yet, which one test uses to show that no
    // empty node was created.
    juce::ValueTree mappingsTree() { return p.apvts.state.getChildWithName ("MIDI_MAPPINGS"); }
};
}

TEST_F (MidiLearn, LearnCc20OnChannel3ForTiltAndDriveIt)
{
    m.startLearn();
    EXPECT_EQ (m.state.load(), MidiLearnManager::listening);
    m.processMidi (ccBuffer (3, 20, 99));
    EXPECT_EQ (m.state.load(), MidiLearnManager::listening);  // captured only by the timer
    m.timerCallback();
    EXPECT_EQ (m.state.load(), MidiLearnManager::captured);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);  // the captured message drives nothing
    m.completeLearn ("tilt");
    EXPECT_EQ (m.state.load(), MidiLearnManager::learned);
    // One call for each state change: listening, captured and learned.
    EXPECT_EQ (callbacks, 3);

    int cc = -1, channel = -1;
    ASSERT_TRUE (m.getMappingFor ("tilt", cc, channel));
    EXPECT_EQ (cc, 20);
    EXPECT_EQ (channel, 3);

    // Controller values run from 0 to 127, so 64 becomes 64 / 127 = 0.504 and not exactly a half,
    // while 127 reaches 1.0.
    const struct { int value; float normalised; } cases[] = { { 0, 0.0f }, { 64, 64.0f / 127.0f }, { 127, 1.0f } };
    for (const auto& c : cases)
    {
        sendCc (p, 3, 20, c.value);
        EXPECT_FLOAT_EQ (param (p, "tilt").getValue(), snapped (p, "tilt", c.normalised)) << c.value;
    }

    // Both messages carry 0, so a match on the controller alone or on the channel alone would pull
    // tilt down from the 1.0 left by the last case.
    sendCc (p, 4, 20, 0);  // another channel
    sendCc (p, 3, 21, 0);  // another controller
    EXPECT_FLOAT_EQ (param (p, "tilt").getValue(), 1.0f);

    auto tree = mappingsTree();
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ ((int) tree.getChild (0).getProperty ("cc"), 20);
    EXPECT_EQ ((int) tree.getChild (0).getProperty ("ch"), 3);
    EXPECT_EQ (tree.getChild (0).getProperty ("param").toString(), juce::String ("tilt"));
}

TEST_F (MidiLearn, RelearningMovesAMapping)
{
    learn (p, 3, 20, "tilt");
    learn (p, 3, 20, "speed");  // the controller moves to speed
    int cc = -1, channel = -1;
    EXPECT_FALSE (m.getMappingFor ("tilt", cc, channel));
    EXPECT_EQ (cc, -1);
    ASSERT_TRUE (m.getMappingFor ("speed", cc, channel));
    EXPECT_EQ (cc, 20);

    // A parameter has one controller and a controller has one parameter, so this learn replaces
    // the old entry and the list stays at one. In the comparison below the controller comes first
    // and the channel second.
    learn (p, 1, 5, "speed");  // speed gets another controller
    ASSERT_EQ (m.getMappings().size(), 1u);
    EXPECT_EQ (m.getMappings()[0], (MidiLearnManager::Mapping { 5, 1, "speed" }));

    // The old controller must be dead now: speed stays at 1.4, and only controller 5 takes it to
    // its minimum of 0.1.
    sendCc (p, 3, 20, 0);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f);
    sendCc (p, 1, 5, 0);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 0.1f);
}

TEST_F (MidiLearn, WhileListeningMappedControllersMoveNothingAndTheFirstIsCaptured)
{
    learn (p, 1, 7, "tilt");
    m.startLearn();
    juce::MidiBuffer b;
    // The note comes first in the block and must be passed over. Of the two controllers, the
    // earlier one wins although it is already mapped, and its value of 0 would show in tilt if it
    // were still applied.
    b.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    b.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 1);
    b.addEvent (juce::MidiMessage::controllerEvent (2, 9, 0), 2);
    m.processMidi (b);
    m.timerCallback();
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
    EXPECT_EQ (m.state.load(), MidiLearnManager::captured);
    m.completeLearn ("ref");
    int cc = -1, channel = -1;
    ASSERT_TRUE (m.getMappingFor ("ref", cc, channel));
    EXPECT_EQ (cc, 7);
    EXPECT_EQ (channel, 1);
    EXPECT_FALSE (m.getMappingFor ("tilt", cc, channel));
}

TEST_F (MidiLearn, CompleteWithoutCaptureOrNameChangesNothing)
{
    m.completeLearn ("tilt");
    EXPECT_EQ (callbacks, 0);
    m.startLearn();
    m.completeLearn ("tilt");  // nothing heard yet
    m.processMidi (ccBuffer (1, 1, 1));
    m.timerCallback();
    m.completeLearn ("");
    // The two calls belong to startLearn and to the capture. None of the three failed attempts to
    // complete, whether idle, still listening or with an empty name, reports a change.
    EXPECT_EQ (callbacks, 2);
    EXPECT_TRUE (m.getMappings().empty());
    EXPECT_FALSE (mappingsTree().isValid());

    m.cancel();
    EXPECT_EQ (m.state.load(), MidiLearnManager::idle);
    // Cancelling also drops the captured controller, so a valid name can no longer complete the
    // learn.
    m.completeLearn ("tilt");
    EXPECT_TRUE (m.getMappings().empty());
}

TEST_F (MidiLearn, SixHundredControllersInOneBlockApplyTheFifosFiveHundredEleven)
{
    learn (p, 1, 10, "speed");
    ChangeCounter counter (param (p, "speed"));

    juce::MidiBuffer b;
    // Neighbouring values differ, so every applied message counts as one change. The queue takes
    // 511 of the 600 and the last 89 are lost. The last one applied has index 510, and 510 % 128 =
    // 126, which gives 126 / 127.
    for (int i = 0; i < 600; ++i)
        b.addEvent (juce::MidiMessage::controllerEvent (1, 10, i % 128), i);
    m.processMidi (b);
    m.timerCallback();

    EXPECT_EQ (counter.changes, 511);
    EXPECT_FLOAT_EQ (param (p, "speed").getValue(), snapped (p, "speed", (float) (510 % 128) / 127.0f));

    m.timerCallback();  // nothing left
    EXPECT_EQ (counter.changes, 511);
}

TEST_F (MidiLearn, TwoValuesInOneTickAreAppliedInOrder)
{
    learn (p, 2, 3, "tilt");
    ChangeCounter counter (param (p, "tilt"));
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (2, 3, 10), 0);
    b.addEvent (juce::MidiMessage::controllerEvent (2, 3, 100), 5);
    m.processMidi (b);
    m.timerCallback();
    // Two changes show that both values are passed on rather than just the latest.
    EXPECT_EQ (counter.changes, 2);
    EXPECT_FLOAT_EQ (param (p, "tilt").getValue(), snapped (p, "tilt", 100.0f / 127.0f));
}

TEST_F (MidiLearn, RemoveAndClear)
{
    learn (p, 1, 1, "tilt");
    learn (p, 1, 2, "speed");

    // A ValueTree is a reference to shared data. Without createCopy, before would follow every
    // edit and the comparison could not fail.
    const auto before = mappingsTree().createCopy();
    m.removeMapping ("range");  // no mapping: the tree is untouched
    EXPECT_TRUE (mappingsTree().isEquivalentTo (before));

    m.removeMapping ("tilt");
    EXPECT_EQ (m.getMappings().size(), 1u);
    sendCc (p, 1, 1, 0);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);

    m.clearAllMappings();
    EXPECT_TRUE (m.getMappings().empty());
    juce::MemoryBlock state;
    p.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* maps = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (maps, nullptr);
    // Clearing leaves an empty MIDI_MAPPINGS element in the saved state instead of dropping the
    // element.
    EXPECT_EQ (maps->getNumChildElements(), 0);
}

TEST_F (MidiLearn, RestoreKeepsInvalidEntriesThatDriveNothing)
{
    juce::ValueTree maps ("MIDI_MAPPINGS");
    // A void argument leaves its property out altogether, which is how the last entry below comes
    // to have neither controller, channel nor parameter.
    auto add = [&] (const char* tag, juce::var cc, juce::var ch, juce::var id)
    {
        juce::ValueTree e (tag);
        if (! cc.isVoid()) e.setProperty ("cc", cc, nullptr);
        if (! ch.isVoid()) e.setProperty ("ch", ch, nullptr);
        if (! id.isVoid()) e.setProperty ("param", id, nullptr);
        maps.appendChild (e, nullptr);
    };
    add ("MAP", 200, 1, "tilt");
    add ("MAP", 5, 17, "tilt");
    add ("MAP", 6, 1, "nothing");
    add ("OTHER", 7, 2, "speed");  // any tag
    add ("MAP", {}, {}, {});
    p.apvts.state.appendChild (maps, nullptr);
    // Appending to the tree does not fill the manager's list by itself here; the test asks for it
    // to be read back explicitly. Missing numbers then come out as -1 and a missing name as empty.
    m.restoreFromState();

    const auto got = m.getMappings();
    ASSERT_EQ (got.size(), 5u);
    EXPECT_EQ (got[0], (MidiLearnManager::Mapping { 200, 1, "tilt" }));
    EXPECT_EQ (got[3], (MidiLearnManager::Mapping { 7, 2, "speed" }));
    EXPECT_EQ (got[4], (MidiLearnManager::Mapping { -1, -1, "" }));

    // Sends the value 0 on 2047 of the 2048 channel and controller pairs. The pair left out,
    // controller 7 on channel 2, is the one usable mapping. If 200 or channel 17 were folded into
    // the valid range, tilt would drop from 4.5.
    for (int ch = 1; ch <= 16; ++ch)
        for (int cc = 0; cc < 128; ++cc)
            if (! (ch == 2 && cc == 7))
                m.processMidi (ccBuffer (ch, cc, 0));
    m.timerCallback();
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);

    sendCc (p, 2, 7, 0);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 0.1f);
}

TEST_F (MidiLearn, MappingsSurvivePresetsAndProgramChanges)
{
    learn (p, 3, 20, "tilt");
    p.setCurrentProgram (4);
    p.resetToDefaults();
    auto xml = p.userPresetXml();
    ASSERT_NE (xml, nullptr);
    // The preset carries no mappings, so loading it must leave the existing ones alone instead of
    // reading their absence as an empty list.
    EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_TRUE (p.loadUserPresetState (*xml, "x"));
    EXPECT_EQ (m.getMappings().size(), 1u);
    EXPECT_TRUE (mappingsTree().isValid());
}
