// MIDI learn from a control's context menu, with controllers sent through the processor's audio
// block on a thread of its own and the learn manager's own timer running.
#include "tests/editor/MenuFixture.h"

#include <thread>

using commandstest::describe;
using Lines = std::vector<std::string>;

namespace
{

// The controller is handled on the audio side, but its mapping and parameter change arrive later
// through the message loop. Tests therefore wait for a result, or pump for a while before claiming
// that nothing happened.
class Learn : public commandstest::MenuTest
{
protected:
    // One audio block carrying a controller message, processed on another thread.
    void sendCc (int channel, int controller, int value)
    {
        // The lambda borrows the arguments by reference, which holds because the join below ends
        // the thread before this function returns. After that the block has been processed, though
        // its effect may still be on its way.
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (4, blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0);
            processor->processBlock (buffer, midi);
        });
        audio.join();
    }

    MidiLearnManager& manager() { return processor->midiLearn; }

    // `cc` and `channel` are filled in by the manager when it has a mapping for `id`; the result
    // tells whether it has.
    bool mapped (const char* id, int& cc, int& channel) { return manager().getMappingFor (id, cc, channel); }

    // Needs both the state and a mapping for this very parameter, as the state alone doesn't say
    // which parameter was learned.
    bool learned (const char* id)
    {
        return testsupport::waitFor ([&]
        {
            int cc = -1, channel = -1;
            return manager().state.load() == MidiLearnManager::learned && mapped (id, cc, channel);
        });
    }

    float value (const char* id) { return processor->apvts.getParameter (id)->getValue(); }
};

} // namespace

// Goes through the whole life of a mapping once for each way of opening the menu: learn, drive,
// forget. Each round ends without a mapping and the next uses a new controller number, so nothing
// left from the first can make the second pass. The numbers after # are item ids, and `done` plays
// the user's choice of one.
TEST_F (Learn, EngageKeyLearnsByRightClickAndByCtrlClickAndFollowsTheController)
{
    auto& key = VantleEditorProbe::engageKey (*editor);
    int controller = 20;
    for (const auto& contextClick : commandstest::contextClicks (key))
    {
        shown.clear();
        contextClick();
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (describe (shown[0].menu), (Lines { "[header] Bypass", "MIDI Learn #1", "No MIDI controller mapped #2 off",
                                                      "---", "Clear all MIDI mappings #3" }));
        // A target of one pixel at the mouse makes the menu open at the pointer instead of along
        // the key's edge.
        const auto area = shown[0].options.getTargetScreenArea();
        EXPECT_EQ (area.getWidth(), 1);
        EXPECT_EQ (area.getHeight(), 1);
        EXPECT_EQ (area.getPosition(), juce::Desktop::getMousePosition());
        EXPECT_EQ (shown[0].options.getTargetComponent(), editor.get());

        shown[0].done (1);
        EXPECT_EQ (editor->pendingLearn(), "bypass");
        // While the learn is pending, the same entry offers to cancel it and carries id 4 instead
        // of 1, so a choice can't be mistaken for a new learn.
        EXPECT_EQ (describe (editor->learnMenuFor ("bypass"))[1], "Cancel MIDI Learn #4");

        // Value 0 is enough to learn from: the controller number and channel matter, not the
        // position.
        sendCc (3, controller, 0);
        ASSERT_TRUE (learned ("bypass"));
        int cc = -1, channel = -1;
        ASSERT_TRUE (mapped ("bypass", cc, channel));
        EXPECT_EQ (cc, controller);
        EXPECT_EQ (channel, 3);
        EXPECT_TRUE (editor->pendingLearn().isEmpty());

        // The learned controller drives the parameter, and the key follows on the next frame.
        sendCc (3, controller, 127);
        // The key shows the opposite of the parameter: bypass at 0.5 or more means not engaged. It
        // is redrawn from the parameter by a tick, hence the tick before each check.
        ASSERT_TRUE (testsupport::waitFor ([&] { return value ("bypass") >= 0.5f; }));
        tick (50.0);
        EXPECT_FALSE (key.engaged);
        sendCc (3, controller, 0);
        ASSERT_TRUE (testsupport::waitFor ([&] { return value ("bypass") < 0.5f; }));
        tick (50.0);
        EXPECT_TRUE (key.engaged);

        // Forget it from its own menu.
        shown.clear();
        commandstest::rightClick (key);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (describe (shown[0].menu)[2], "Forget CC " + std::to_string (controller) + " (channel 3) #2");
        shown[0].done (2);
        EXPECT_FALSE (mapped ("bypass", cc, channel));
        // The parameter was last driven to 0, so a mapping that survived would lift it to the top
        // within the pumped time.
        sendCc (3, controller, 127);
        testsupport::pump (100);
        EXPECT_LT (value ("bypass"), 0.5f);

        ++controller;
    }
}

TEST_F (Learn, SpeedMenuShowsItsNameAndNoController)
{
    EXPECT_EQ (describe (editor->learnMenuFor ("speed")),
               (Lines { "[header] Speed", "MIDI Learn #1", "No MIDI controller mapped #2 off", "---",
                        "Clear all MIDI mappings #3" }));
}

// Learned on channel 2 with controller 1, so swapping the two numbers in the menu's text would
// show.
TEST_F (Learn, AMappedRowOffersToForgetItsController)
{
    editor->learnChosen ("range", 1);
    sendCc (2, 1, 0);
    ASSERT_TRUE (learned ("range"));

    editor->showLearnMenu ("range");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (describe (shown[0].menu)[2], "Forget CC 1 (channel 2) #2");
    shown[0].done (2);
    int cc = -1, channel = -1;
    EXPECT_FALSE (mapped ("range", cc, channel));
}

// The menu belongs to "speed", which has no mapping itself, yet its last entry removes those of
// both other parameters.
TEST_F (Learn, ClearAllMappingsFromAnyLearnMenu)
{
    editor->learnChosen ("range", 1);
    sendCc (1, 5, 0);
    ASSERT_TRUE (learned ("range"));
    editor->learnChosen ("tilt", 1);
    sendCc (1, 6, 0);
    ASSERT_TRUE (learned ("tilt"));

    editor->showLearnMenu ("speed");
    ASSERT_EQ (shown.size(), 1u);
    shown[0].done (3);
    EXPECT_TRUE (manager().getMappings().empty());
}

// An unknown id gives an empty menu, and an empty menu must not be opened at all.
TEST_F (Learn, AnUnknownParameterShowsNoMenu)
{
    EXPECT_EQ (editor->learnMenuFor ("nothing").getNumItems(), 0);
    editor->showLearnMenu ("nothing");
    EXPECT_TRUE (shown.empty());
}

// The key counts as used only while a learn is pending; otherwise false is returned so that it can
// go on to others. The controller sent after the cancel proves that the manager has stopped
// listening too, not just the editor.
TEST_F (Learn, EscapeCancelsAPendingLearnAndIsNotUsedOtherwise)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_FALSE (editor->keyPressed (escape));

    editor->learnChosen ("tilt", 1);
    EXPECT_EQ (manager().state.load(), MidiLearnManager::listening);
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_TRUE (editor->pendingLearn().isEmpty());
    EXPECT_EQ (manager().state.load(), MidiLearnManager::idle);

    sendCc (1, 9, 0);
    testsupport::pump (100);
    EXPECT_TRUE (manager().getMappings().empty());
    EXPECT_FALSE (editor->keyPressed (escape));
}

// Recorded menus pile up in `shown`, so the second one, with the cancel entry, is at index 1.
TEST_F (Learn, CancelMidiLearnDropsThePendingLearn)
{
    editor->showLearnMenu ("tilt");
    ASSERT_EQ (shown.size(), 1u);
    shown[0].done (1);
    editor->showLearnMenu ("tilt");
    ASSERT_EQ (shown.size(), 2u);
    shown[1].done (4);
    EXPECT_TRUE (editor->pendingLearn().isEmpty());
    EXPECT_EQ (manager().state.load(), MidiLearnManager::idle);
}

// Only one learn can be pending. The next controller goes to the later choice, and "tilt" gets
// nothing.
TEST_F (Learn, LearnOnAnotherParameterTakesOverThePendingOne)
{
    editor->learnChosen ("tilt", 1);
    editor->learnChosen ("speed", 1);
    sendCc (1, 11, 0);
    ASSERT_TRUE (learned ("speed"));
    int cc = -1, channel = -1;
    EXPECT_FALSE (mapped ("tilt", cc, channel));
}

// The learn is started on the manager directly, so the editor has no parameter waiting. The
// controller ends the listening but must not be mapped to anything.
TEST_F (Learn, AControllerNobodyAskedForMapsNothing)
{
    manager().startLearn();
    sendCc (1, 12, 0);
    ASSERT_TRUE (testsupport::waitFor ([&] { return manager().state.load() == MidiLearnManager::idle; }));
    EXPECT_TRUE (manager().getMappings().empty());
}

// The manager belongs to the processor and outlives the editor. Left listening, it would still
// take the next controller with no editor there to receive it.
TEST_F (Learn, ClosingTheEditorCancelsAPendingLearn)
{
    editor->learnChosen ("tilt", 1);
    editor.reset();
    EXPECT_EQ (manager().state.load(), MidiLearnManager::idle);
    sendCc (1, 13, 0);
    testsupport::pump (100);
    EXPECT_TRUE (manager().getMappings().empty());
}

TEST_F (Learn, TiltKnobLearnsByRightClickAndByCtrlClickAndFollowsTheController)
{
    auto& knob = VantleEditorProbe::tiltKnob (*editor);
    int controller = 30;
    for (const auto& contextClick : commandstest::contextClicks (knob))
    {
        const double before = knob.getValue();
        shown.clear();
        contextClick();
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (knob.getValue(), before);  // a context press never moves the knob
        EXPECT_EQ (describe (shown[0].menu).front(), "[header] Tilt");

        shown[0].done (1);
        // The knob's learning mark is brought up to date by a tick, both when the learn starts and
        // when it ends.
        tick (50.0);
        EXPECT_TRUE (knob.learning);

        sendCc (1, controller, 0);
        ASSERT_TRUE (learned ("tilt"));
        tick (50.0);
        EXPECT_FALSE (knob.learning);

        // Controller values span the knob's range: 127 gives 6.0 and 0 gives 0.0. No tick is sent
        // here, as the value reaches the knob while the test waits.
        sendCc (1, controller, 127);
        EXPECT_TRUE (testsupport::waitFor ([&] { return knob.getValue() == 6.0; }));
        sendCc (1, controller, 0);
        EXPECT_TRUE (testsupport::waitFor ([&] { return knob.getValue() == 0.0; }));

        // Forgets the mapping, so that the second way of opening the menu starts from an unmapped
        // knob as well.
        editor->learnChosen ("tilt", 2);
        ++controller;
    }
}
