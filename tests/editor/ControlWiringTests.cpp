// The editor's controls in a real window under the display server: synthesized mouse, wheel and
// key events go through the window's peer, so the framework's own mouse handling, click counting,
// focus and the slider attachments all run as they do for a user.

#include "tests/editor/CommandsSupport.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/TooltipTexts.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MouseEvents.h"

#include "processor/Parameters.h"

#include <gtest/gtest.h>

namespace
{
using Probe = VantleEditorProbe;

// Button flags passed as the modifiers of a synthesized event. Flags without a button mean the
// pointer moves or a button is let go.
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
// Control with the left button is a context click in these tests, on every platform. JUCE itself
// treats it as a popup click on macOS only, so the controls have to recognise it themselves.
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys ctrlMiddle (juce::ModifierKeys::middleButtonModifier | juce::ModifierKeys::ctrlModifier);

// Counts a parameter's change gestures as a host sees them.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters in the destructor, so the parameter must outlive
    // the counter. A counter local to a test body meets this, because the processor is destroyed
    // later, in TearDown. Changes made before the counter is declared are not counted, so tests
    // set their starting values first.
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++values; }
    // The conditional yields one of the two counters itself, and the increment goes to that one.
    // Separate counts show a gesture that was begun but not ended, which a single total would
    // hide.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? starts : ends); }
    juce::AudioProcessorParameter& parameter;
    int starts = 0, ends = 0, values = 0;
};

// Fixture that turns the editor into something a test can click. Positions are in editor
// coordinates, and the helpers advance one event clock that the tests also move by hand. Menus the
// editor wants to open are recorded instead of shown, so a test can count them, read them and pick
// an item.
class ControlsInWindow : public editortest::EditorTest
{
protected:
    void SetUp() override
    {
        editortest::EditorTest::SetUp();
        // The editor must be on the desktop before any event is sent, because the events go
        // through its window peer. Without a display the skip leaves out the test body, but
        // GoogleTest still runs TearDown.
        if (! editortest::showOnDesktop (*editor))
            GTEST_SKIP() << "no display";
        // Replaces the real menu, which would open a window and wait for a choice. The completion
        // callback is kept with the menu, so a test can later call it with an item number as if
        // the user had picked that item.
        editor->launchMenu = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                     std::function<void (int)> done)
        {
            // This total runs through the whole test, while the list below may be cleared between
            // clicks. Tests therefore compare it with a value taken just before.
            ++menus;
            shown.push_back ({ menu, options, std::move (done) });
        };
        // Parks the pointer in the top left corner with no button down, so that each test starts
        // from the same known position.
        send ({ 5, 5 }, {});
    }

    void TearDown() override
    {
        // The current modifiers are static and outlive the editor. A test that stops between a
        // press and its release would otherwise leave a button held for the next one.
        juce::ModifierKeys::currentModifiers = {};
        editortest::EditorTest::TearDown();
    }

    // The id has to be one of the processor's parameters, because the lookup result is
    // dereferenced directly. getValue() on the result is normalised to 0..1; convertFrom0to1 turns
    // it into the plain value.
    juce::RangedAudioParameter& param (const char* id) { return *processor->apvts.getParameter (id); }

    void send (juce::Point<float> pos, juce::ModifierKeys mods)
    {
        // Each event is 40 ms after the one before. Two presses with one release between them are
        // thus 80 ms apart, close enough to count as a double click.
        time += 40;
        testsupport::sendToWindow (*editor, pos, mods, time);
    }

    // One complete click: move there, press, optionally drag a little, release, park. With
    // moveBeforeRelease the pointer ends (6, 3) away from the press, about 6.7 pixels, to imitate
    // an unsteady hand.
    void click (juce::Point<float> pos, juce::ModifierKeys mods = left, bool moveBeforeRelease = false)
    {
        // A move without a button comes first, so the control sees the pointer arrive before it is
        // pressed.
        send (pos, {});
        send (pos, mods);
        if (moveBeforeRelease)
        {
            send (pos + juce::Point<float> (3, 2), mods);
            send (pos + juce::Point<float> (6, 3), mods);
        }
        // Clears the button bits and leaves the keyboard bits: Control with left becomes Control
        // alone, as when the user lets go of the mouse while still holding the key. The release
        // happens where the pointer last was, so it adds no movement.
        send (pos + (moveBeforeRelease ? juce::Point<float> (6, 3) : juce::Point<float>()),
              juce::ModifierKeys (mods.getRawFlags() & ~juce::ModifierKeys::allMouseButtonModifiers));
        time += 1000;  // the next press is a new click
        send ({ 5, 5 }, {});
    }

    void doubleClick (juce::Point<float> pos)
    {
        // The pause comes after the second release instead of between the clicks, so the presses
        // stay 80 ms apart and the framework counts them as one double click.
        send (pos, {});
        send (pos, left);
        send (pos, {});
        send (pos, left);
        send (pos, {});
        time += 1000;
    }

    // Presses, moves up in four equal steps and releases at the last position. Up is subtracted
    // because y grows downwards: with up = 44 the pointer is 11, 22, 33 and then 44 pixels above
    // the start.
    void dragUp (juce::Point<float> from, float up)
    {
        send (from, {});
        send (from, left);
        for (int i = 1; i <= 4; ++i)
            send (from - juce::Point<float> (0, up * (float) i / 4.0f), left);
        send (from - juce::Point<float> (0, up), {});
        time += 1000;
    }

    void wheel (juce::Point<float> pos, float deltaY)
    {
        time += 40;  // distinct event times: the slider drops a wheel event with the time of the one before
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        // The desktop's pointer is moved to the same place as the event, so a control that asks
        // where the mouse is gets an answer that agrees with the wheel event.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (pos).roundToInt());
        editor->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, pos, time, details);
    }

    // Centre of one segment in a row of equally wide ones. In a box 150 wide with three segments
    // each is 50 wide, so index 2 lies 50 * 2.5 = 125 from the left edge.
    static juce::Point<float> segment (juce::Rectangle<int> box, int index, int count)
    {
        const float w = (float) box.getWidth() / (float) count;
        return { (float) box.getX() + w * ((float) index + 0.5f), (float) box.getCentreY() };
    }

    // Knob centres in editor coordinates, the sum of the bounds and inner centre checked in the
    // first test: 20 + 76 = 96 and 439 + 59 = 498 for tilt, 168 + 76 = 244 for speed. If the
    // layout moves, these have to move with it.
    const juce::Point<float> tilt { 96, 498 }, speed { 244, 498 };
    // Starts at the real time and from then on advances only by the amounts the helpers and tests
    // add, so click spacing does not depend on how fast the test runs.
    juce::int64 time = juce::Time::currentTimeMillis();
    int menus = 0;
    std::vector<commandstest::ShownMenu> shown;
};
} // namespace

//==============================================================================
TEST_F (ControlsInWindow, EveryControlIsBuiltPlacedAndNamed)
{
    auto& t = Probe::tiltKnob (*editor);
    EXPECT_EQ (t.getBounds(), juce::Rectangle<int> (20, 439, 152, 117));
    EXPECT_EQ (t.centre, juce::Point<float> (76, 59));
    EXPECT_FLOAT_EQ (t.diameter, 72.0f);
    EXPECT_EQ (t.getName(), "Tilt");
    EXPECT_EQ (t.painter.finish, vantlekit::Finish::pearl);
    EXPECT_EQ (t.history, &processor->undo);
    // The two knob boxes overlap by four pixels: tilt reaches x = 172 and speed begins at 168. The
    // centres the tests click are well away from that strip.
    EXPECT_EQ (Probe::speedKnob (*editor).getBounds(), juce::Rectangle<int> (168, 439, 152, 117));
    // One attachment for each knob. The rows and keys take their state from the frame loop, which
    // is why the automation tests further down wait for a frame before they look at them.
    EXPECT_EQ (Probe::attachmentCount (*editor), 2u);
    EXPECT_EQ (editor->knob ("tilt"), &t);
    EXPECT_EQ (editor->knob ("speed"), &Probe::speedKnob (*editor));
    // The lookup by id knows the knobs only; a parameter shown by a choice row gives null.
    EXPECT_EQ (editor->knob ("range"), nullptr);

    EXPECT_EQ (Probe::rangeKeys (*editor).getName(), "Range");
    EXPECT_EQ (Probe::rangeKeys (*editor).getBounds(), VantleEditor::rangeBox);
    EXPECT_EQ (Probe::resolutionKeys (*editor).getName(), "Resolution");
    EXPECT_EQ (Probe::sourceKeys (*editor).getName(), "Source");
    EXPECT_EQ (Probe::sourceKeys (*editor).labels, SPCZParams::sourceNames());
    EXPECT_EQ (Probe::sourceKeys (*editor).getBounds(), VantleEditor::sourceBox);

    // Holds a reference to the editor's own key, so the loop examines the real control and not a
    // copy. RESET is the one without a lamp: it triggers an action and has no on state to show.
    struct Key { spczkit::FootKey& key; const char* name; const char* label; bool lamp; juce::Rectangle<int> box; };
    for (const auto& k : { Key { Probe::peakKey (*editor), "Peak", "PEAK", true, VantleEditor::peakBox },
                           Key { Probe::resetKey (*editor), "Reset", "RESET", false, VantleEditor::resetBox },
                           Key { Probe::refKey (*editor), "Ref", "REF", true, VantleEditor::refBox },
                           Key { Probe::freezeKey (*editor), "Freeze", "FREEZE", true, VantleEditor::freezeBox } })
    {
        EXPECT_EQ (k.key.getName(), k.name);
        EXPECT_EQ (k.key.getButtonText(), k.label);
        EXPECT_EQ (k.key.lamp, k.lamp);
        EXPECT_EQ (k.key.getBounds(), k.box);
    }
}

TEST_F (ControlsInWindow, KnobDragIsOneGestureAndHostAutomationMovesTheKnob)
{
    GestureCount gestures (param ("tilt"));
    dragUp (tilt, 44.0f);
    // The expectation is 6.0 units for 220 pixels of travel, so 44 pixels add 1.2 to the default
    // 4.5 and give 5.7. The tolerance is just over one 0.1 step, to allow for rounding to the
    // step.
    EXPECT_NEAR (param ("tilt").convertFrom0to1 (param ("tilt").getValue()), 4.5 + 6.0 * 44.0 / 220.0, 0.11);
    // Four separate drag moves lie between press and release, yet the host must see a single begin
    // and a single end.
    EXPECT_EQ (gestures.starts, 1);
    EXPECT_EQ (gestures.ends, 1);

    param ("speed").setValueNotifyingHost (param ("speed").convertTo0to1 (3.0f));
    // No wait is needed here: a JUCE slider attachment updates its slider directly when the
    // parameter changes on the message thread.
    EXPECT_NEAR (Probe::speedKnob (*editor).getValue(), 3.0, 0.01);
}

TEST_F (ControlsInWindow, DoubleClickReturnsEachKnobToItsDefault)
{
    // Both knobs are first moved off their defaults, since a reset from the default itself would
    // prove nothing.
    param ("tilt").setValueNotifyingHost (param ("tilt").convertTo0to1 (1.0f));
    param ("speed").setValueNotifyingHost (param ("speed").convertTo0to1 (4.0f));
    GestureCount gestures (param ("tilt"));

    doubleClick (tilt);
    EXPECT_NEAR (param ("tilt").convertFrom0to1 (param ("tilt").getValue()), 4.5, 1e-4);
    // Only the balance is checked. The presses that make up the double click may open gestures of
    // their own, so the number is left open, but each one begun has to be ended.
    EXPECT_EQ (gestures.starts, gestures.ends);
    doubleClick (speed);
    EXPECT_NEAR (param ("speed").convertFrom0to1 (param ("speed").getValue()), 1.4, 1e-3);

    param ("tilt").setValueNotifyingHost (param ("tilt").convertTo0to1 (2.0f));
    // Alt with a single click is the second way to the default. The pause left by the double click
    // before it keeps this press from joining that click sequence.
    click (tilt, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_NEAR (param ("tilt").convertFrom0to1 (param ("tilt").getValue()), 4.5, 1e-4) << "Alt-click";
}

TEST_F (ControlsInWindow, ArrowKeyOnAKnobIsOneGestureAndOneUndoStep)
{
    auto& knob = Probe::tiltKnob (*editor);
    knob.grabKeyboardFocus();
    // Stops the test here if focus was refused, because the key press below goes to the window and
    // reaches the knob only through keyboard focus.
    ASSERT_TRUE (knob.hasKeyboardFocus (false));
    GestureCount gestures (param ("tilt"));

    editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (param ("tilt").convertFrom0to1 (param ("tilt").getValue()), 4.6, 1e-4);
    EXPECT_EQ (gestures.starts, 1);
    EXPECT_EQ (gestures.ends, 1);

    // A single undo has to bring back the default, which shows that the key press was recorded as
    // a transaction of its own.
    processor->undo.undo();
    EXPECT_NEAR (param ("tilt").convertFrom0to1 (param ("tilt").getValue()), 4.5, 1e-4);
}

TEST_F (ControlsInWindow, KnobContextClicksOpenTheLearnMenuAndNeverMoveTheKnob)
{
    GestureCount gestures (param ("tilt"));
    for (auto mods : { right, ctrlLeft })
    {
        const int before = menus;
        send (tilt, {});
        send (tilt, mods);
        // Drags 40 pixels up with the context buttons held. By the scale of the drag test a plain
        // drag would add about 1.1, so a knob that still followed the mouse would fail the value
        // check below.
        send (tilt - juce::Point<float> (0, 40), mods);
        send (tilt - juce::Point<float> (0, 40), {});
        time += 1000;
        // Press, drag and release together open one menu, so the drag must not open another.
        EXPECT_EQ (menus, before + 1);
        EXPECT_NEAR (param ("tilt").convertFrom0to1 (param ("tilt").getValue()), 4.5, 1e-4);
    }
    // A gesture opened and closed without a value change would still reach the host, so the starts
    // are checked as well as the value.
    EXPECT_EQ (gestures.starts, 0);
}

TEST_F (ControlsInWindow, EveryLearnableControlOpensTheLearnMenuOfItsOwnParameter)
{
    struct Case
    {
        const char* what;
        juce::Point<float> where;
        const char* id;
        std::string header;
        bool ctrlWithAnyButton;  // the engage key takes Control with the left button only
    };
    const Case cases[] = {
        { "tilt knob", tilt, "tilt", "Tilt", true },
        { "speed knob", speed, "speed", "Speed", true },
        { "range row", segment (VantleEditor::rangeBox, 0, 3), "range", "Range", true },
        { "resolution row", segment (VantleEditor::resolutionBox, 2, 3), "resolution", "Resolution", true },
        { "source row", segment (VantleEditor::sourceBox, 3, 5), "source", "Source", true },
        { "PEAK", VantleEditor::peakBox.getCentre().toFloat(), "peak", "Peak Hold", true },
        { "REF", VantleEditor::refBox.getCentre().toFloat(), "ref", "Ref", true },
        { "engage key", { 917, 572 }, "bypass", "Bypass", false },
    };

    // Snapshot of the normalised value of every parameter, not just the clicked one, so a click
    // that changes a neighbouring control is noticed too. Exact comparison is fine because nothing
    // should have been written.
    auto values = [this]
    {
        std::vector<float> v;
        for (auto* p : processor->getParameters())
            v.push_back (p->getValue());
        return v;
    };
    const auto before = values();

    for (const auto& c : cases)
    {
        std::vector<juce::ModifierKeys> presses { right, ctrlLeft };
        if (c.ctrlWithAnyButton)
            presses.push_back (ctrlMiddle);

        for (auto mods : presses)
        {
            // Emptied before each click, so the size check and shown[0] below refer to this click
            // and not to an earlier menu.
            shown.clear();
            click (c.where, mods);
            // Has to stop the test on failure: the following lines read the first element, which
            // would not exist if no menu had been requested.
            ASSERT_EQ (shown.size(), 1u) << c.what << " " << mods.getRawFlags();
            EXPECT_EQ (commandstest::describe (shown[0].menu).front(), "[header] " + c.header) << c.what;

            // Calls the stored completion with the chosen item number, as the menu would. The
            // pending id then proves that the menu belongs to this control's parameter and not
            // just that its header reads right.
            shown[0].done (1);  // "MIDI Learn"
            EXPECT_EQ (editor->pendingLearn(), c.id) << c.what;
            // Ends the learn before the next press, so a pending id found there cannot be left
            // over from this one.
            editor->cancelLearn();
            EXPECT_EQ (values(), before) << c.what << ": a context click changes no parameter";
        }
    }
}

//==============================================================================
TEST_F (ControlsInWindow, ChoiceRowsSetTheirParameterInOneGesture)
{
    GestureCount range (param ("range")), source (param ("source"));

    click (segment (VantleEditor::rangeBox, 2, 3));
    EXPECT_EQ (param ("range").getCurrentValueAsText(), "120 DB");
    // Both ends are checked: the parameter's text and the row's own selection, which has to change
    // with the click.
    EXPECT_EQ (Probe::rangeKeys (*editor).selected, 2);
    EXPECT_EQ (range.starts, 1);
    EXPECT_EQ (range.ends, 1);

    click (segment (VantleEditor::sourceBox, 4, 5));
    EXPECT_EQ (param ("source").getCurrentValueAsText(), "R");
    EXPECT_EQ (source.starts, 1);

    click (segment (VantleEditor::resolutionBox, 0, 3));
    EXPECT_EQ (param ("resolution").getCurrentValueAsText(), "2048");

    // An arrow key on a focused row is a choice as well.
    Probe::sourceKeys (*editor).grabKeyboardFocus();
    // From choice 4, \"R\", the left arrow goes one back to choice 3, \"L\". It counts as a second
    // gesture on the source, after the click above.
    editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (param ("source").getCurrentValueAsText(), "L");
    EXPECT_EQ (source.starts, 2);

    // Host automation moves the row on a frame of the running loop.
    param ("range").setValueNotifyingHost (param ("range").convertTo0to1 (0.0f));
    // The row picks up a change from outside on a later frame, so the message loop has to run
    // until it does; an immediate comparison would be too early.
    EXPECT_TRUE (testsupport::waitFor ([this] { return Probe::rangeKeys (*editor).selected == 0; }));
}

TEST_F (ControlsInWindow, AFocusedRowStepsOnlyOnPlainArrowsAndPassesShortcutsOn)
{
    // Arrows with a modifier are the host's shortcuts (nudge, select, move a region): the row
    // leaves them alone and the window reports them unused, so the host gets them.
    auto& row = Probe::sourceKeys (*editor);
    auto& source = param ("source");
    source.setValueNotifyingHost (source.convertTo0to1 (2.0f));
    ASSERT_TRUE (testsupport::waitFor ([&] { return row.selected == 2; }));
    row.grabKeyboardFocus();
    ASSERT_TRUE (testsupport::waitFor ([&] { return row.hasKeyboardFocus (false); }, 1000));

    using M = juce::ModifierKeys;
    for (const int code : { juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        for (const int mods : { (int) M::shiftModifier, (int) M::ctrlModifier, (int) M::altModifier,
                                (int) M::commandModifier, M::ctrlModifier | M::shiftModifier,
                                M::altModifier | M::shiftModifier })
        {
            EXPECT_FALSE (editor->getPeer()->handleKeyPress (juce::KeyPress (code, M (mods), 0)))
                << "key " << code << " mods " << mods;
            EXPECT_EQ (row.selected, 2) << "key " << code << " mods " << mods;
            EXPECT_EQ (source.getCurrentValueAsText(), "SIDE") << "key " << code << " mods " << mods;
        }

    // The plain arrows still step it, and are used.
    EXPECT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (source.getCurrentValueAsText(), "L");
    EXPECT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (source.getCurrentValueAsText(), "SIDE");
    EXPECT_TRUE (row.hasKeyboardFocus (false));
}

TEST_F (ControlsInWindow, ARowChoosesOnReleaseAndOnlyInsideItself)
{
    GestureCount range (param ("range"));
    const auto first = segment (VantleEditor::rangeBox, 0, 3);

    send (first, {});
    send (first, left);
    // The row starts on index 1, \"90 DB\", and the press is on index 0, so a choice made too
    // early would show at once.
    EXPECT_EQ (Probe::rangeKeys (*editor).selected, 1) << "a press alone chooses nothing";
    EXPECT_EQ (param ("range").getCurrentValueAsText(), "90 DB");
    send (first, {});
    EXPECT_EQ (Probe::rangeKeys (*editor).selected, 0);
    EXPECT_EQ (param ("range").getCurrentValueAsText(), "60 DB");
    time += 1000;

    // Pressed on the third choice, released below the row: nothing chosen.
    const auto third = segment (VantleEditor::rangeBox, 2, 3);
    send (third, {});
    send (third, left);
    // The pointer is dragged 40 pixels below the press position before the release, which takes it
    // off the row. The button is still down on the way, so the row sees a drag leaving it.
    send (third + juce::Point<float> (0, 40), left);
    send (third + juce::Point<float> (0, 40), {});
    EXPECT_EQ (Probe::rangeKeys (*editor).selected, 0);
    EXPECT_EQ (param ("range").getCurrentValueAsText(), "60 DB");
    // The one gesture is from the first half. The abandoned press must neither choose nor open a
    // gesture.
    EXPECT_EQ (range.starts, 1);
}

TEST_F (ControlsInWindow, HostAutomationMovesTheRowsAndKeysOnTheRunningFrameLoop)
{
    // Takes plain values and converts them, since the host interface works with 0..1. For a choice
    // parameter the plain value is the index.
    auto set = [this] (const char* id, float plain) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (plain)); };
    set ("range", 0.0f);
    set ("resolution", 2.0f);
    set ("source", 3.0f);
    set ("peak", 0.0f);
    set ("ref", 1.0f);

    // All the conditions sit in one predicate, so the wait ends only at a moment when every
    // control agrees with its parameter.
    EXPECT_TRUE (testsupport::waitFor ([this]
    {
        return Probe::rangeKeys (*editor).selected == 0 && Probe::resolutionKeys (*editor).selected == 2
            && Probe::sourceKeys (*editor).selected == 3 && ! Probe::peakKey (*editor).getToggleState()
            && ! Probe::resetKey (*editor).isEnabled() && Probe::refKey (*editor).getToggleState();
    }));

    set ("peak", 1.0f);
    EXPECT_TRUE (testsupport::waitFor ([this]
    {
        // Turning the peak line on again has to re-enable RESET as well; the first half saw it
        // disabled.
        return Probe::peakKey (*editor).getToggleState() && Probe::resetKey (*editor).isEnabled();
    }));
}

TEST_F (ControlsInWindow, ContextClickOnARowOpensTheLearnMenuInsteadOfChoosing)
{
    GestureCount range (param ("range"));
    for (auto mods : { right, ctrlLeft })
    {
        const int before = menus;
        // Clicks index 0 while index 1 is selected, so a context click that also made a choice
        // would change both the selection and the text.
        click (segment (VantleEditor::rangeBox, 0, 3), mods);
        EXPECT_EQ (menus, before + 1);
        EXPECT_EQ (Probe::rangeKeys (*editor).selected, 1);
        EXPECT_EQ (param ("range").getCurrentValueAsText(), "90 DB");
    }
    EXPECT_EQ (range.starts, 0);
}

// With the pointer resting on each control, the control the tooltip window asks shows that
// control's text; on a choice row, the text of the segment under the pointer.
TEST_F (ControlsInWindow, EveryControlShowsItsTooltipUnderThePointer)
{
    using editortest::choiceTooltipTexts;
    using editortest::tooltipText;

    // Moves the real pointer and then asks the deepest component there. The move matters for the
    // rows: getTooltip() takes no position, so a row has to look at the pointer to know which
    // segment is meant.
    auto tipAt = [this] (juce::Point<float> at)
    {
        const auto screen = editor->localPointToGlobal (at).roundToInt();
        juce::Desktop::setMousePosition (screen);
        auto* under = editor->getComponentAt (at.roundToInt());
        auto* client = dynamic_cast<juce::TooltipClient*> (under);
        // A component that offers no tooltip gives a readable phrase in place of an empty string,
        // so a failed comparison says what was hit.
        return client != nullptr ? client->getTooltip() : juce::String ("(no tooltip client here)");
    };

    struct Case
    {
        juce::Point<float> at;
        const char* control;
    };
    const Case cases[] = {
        { { 480, 288 }, "spectrum display" }, { { 788, 470 }, "readout" },      { tilt, "tilt knob" },
        { speed, "speed knob" },              { { 254, 20 }, "Menu" },          { { 286, 20 }, "Save" },
        { { 412, 20 }, "preset field" },      { { 538, 20 }, "Previous preset" }, { { 570, 20 }, "Next preset" },
        { { 698, 20 }, "A" },                 { { 730, 20 }, "B" },             { { 770, 20 }, "A>B" },
        { { 818, 20 }, "Undo" },              { { 850, 20 }, "Redo" },          { { 890, 20 }, "Settings" },
        { { 922, 20 }, "Help" },              { { 916, 572 }, "engage key" },   { { 406, 572 }, "PEAK" },
        { { 504, 572 }, "RESET" },            { { 598, 572 }, "REF" },          { { 710, 572 }, "FREEZE" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tipAt (c.at), tooltipText (c.control)) << c.control;

    struct Row
    {
        juce::Rectangle<int> box;
        spczkit::ChoiceKeys& keys;
        const char* control;
    };
    const Row rows[] = {
        { VantleEditor::rangeBox, Probe::rangeKeys (*editor), "range row" },
        { VantleEditor::resolutionBox, Probe::resolutionKeys (*editor), "resolution row" },
        { VantleEditor::sourceBox, Probe::sourceKeys (*editor), "source row" },
    };
    for (const auto& row : rows)
    {
        // The number of texts also serves as the number of segments, so the expected list must
        // have one text for each choice of the row.
        const auto texts = choiceTooltipTexts (row.control);
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ (tipAt (segment (row.box, i, texts.size())), texts[i]) << row.control << " " << i;

        // Beyond the last segment the last one's text; a row without a text per choice shows its own.
        EXPECT_EQ (row.keys.tooltipAt ((float) row.box.getWidth() + 50.0f), texts[texts.size() - 1]) << row.control;
        // Leaves the row with fewer texts than choices. The last segment then has none of its own
        // and the row's general tooltip has to appear. The change ends with the test, since each
        // test builds a new editor.
        row.keys.choiceTips = { "only one" };
        EXPECT_EQ (tipAt (segment (row.box, texts.size() - 1, texts.size())), tooltipText (row.control)) << row.control;
    }
}

//==============================================================================
TEST_F (ControlsInWindow, PeakKeyFlipsAtHalfAndItsContextClickOpensTheLearnMenu)
{
    const auto peakKey = VantleEditor::peakBox.getCentre().toFloat();
    GestureCount gestures (param ("peak"));

    // 0.3 is a raw normalised value a host may send. It is below half and counts as off, so the
    // click turns the parameter fully on, to 1.0.
    param ("peak").setValueNotifyingHost (0.3f);
    click (peakKey);
    EXPECT_FLOAT_EQ (param ("peak").getValue(), 1.0f);
    EXPECT_EQ (gestures.starts, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (Probe::peakKey (*editor).getToggleState());

    // Exactly 0.5 is the edge case and counts as on, so the click goes to 0.0. Flipping to 1 -
    // value would leave it at 0.5.
    param ("peak").setValueNotifyingHost (0.5f);
    click (peakKey);
    EXPECT_FLOAT_EQ (param ("peak").getValue(), 0.0f);
    EXPECT_FALSE (Probe::peakKey (*editor).getToggleState());
    EXPECT_FALSE (Probe::resetKey (*editor).isEnabled()) << "RESET only while the peak line is on";

    // Each kind of context click is tried both still and with a slight movement, because a button
    // decides on release whether it was clicked and the pointer has moved by then.
    for (auto mods : { right, ctrlLeft })
        for (bool moved : { false, true })
        {
            const int before = menus;
            click (peakKey, mods, moved);
            EXPECT_EQ (menus, before + 1);
            EXPECT_FLOAT_EQ (param ("peak").getValue(), 0.0f) << "moved " << moved;
        }
    // Two gestures from the two plain clicks. The four context clicks add none, and neither do the
    // direct parameter changes, which send a value without a gesture.
    EXPECT_EQ (gestures.starts, 2);

    click (VantleEditor::refBox.getCentre().toFloat());
    EXPECT_FLOAT_EQ (param ("ref").getValue(), 1.0f);
    EXPECT_TRUE (Probe::refKey (*editor).getToggleState());
}

TEST_F (ControlsInWindow, FreezeTwiceFreezesAndReleases)
{
    const auto freeze = VantleEditor::freezeBox.getCentre().toFloat();
    click (freeze);
    // Checks the processor's flag and the key's lamp state separately, since either could change
    // without the other.
    EXPECT_TRUE (processor->frozen.load());
    EXPECT_TRUE (Probe::freezeKey (*editor).getToggleState());
    click (freeze);
    EXPECT_FALSE (processor->frozen.load());
    EXPECT_FALSE (Probe::freezeKey (*editor).getToggleState());
}

TEST_F (ControlsInWindow, ContextClicksOnResetFreezeAndTheDisplayDoNothing)
{
    playFor (0.5, editortest::tone (1000.0, -12.0));
    // Baseline for the checks below: the restart request must be down before the clicks, or its
    // state afterwards would say nothing about them.
    ASSERT_FALSE (processor->mainAnalyser.resetPeakNext);

    const juce::Point<float> places[] = { VantleEditor::resetBox.getCentre().toFloat(),
                                          VantleEditor::freezeBox.getCentre().toFloat(),
                                          VantleEditor::viewBox.getCentre().toFloat() };
    // Three places, two kinds of context click, each still and moved: twelve clicks in all, judged
    // together afterwards.
    for (auto where : places)
        for (auto mods : { right, ctrlLeft })
            for (bool moved : { false, true })
                click (where, mods, moved);

    EXPECT_EQ (menus, 0);
    EXPECT_FALSE (processor->frozen.load());
    EXPECT_FALSE (processor->mainAnalyser.resetPeakNext) << "the peak hold was not restarted";

    click (places[0]);
    EXPECT_TRUE (processor->mainAnalyser.resetPeakNext) << "a plain click on RESET restarts it";
    // Plays on so that the analyser can take up the restart asked for by RESET. If the flag were
    // still up, the check after the next click would pass without the display having done
    // anything.
    playFor (0.2, editortest::tone (1000.0, -12.0));
    click (places[2]);
    EXPECT_TRUE (processor->mainAnalyser.resetPeakNext) << "so does a plain click on the display";
}

TEST_F (ControlsInWindow, AContextPressNeverShowsAFootKeyHeld)
{
    struct Key { spczkit::FootKey& key; juce::Rectangle<int> box; const char* name; };
    const Key keys[] = { { Probe::peakKey (*editor), VantleEditor::peakBox, "PEAK" },
                         { Probe::resetKey (*editor), VantleEditor::resetBox, "RESET" },
                         { Probe::refKey (*editor), VantleEditor::refBox, "REF" },
                         { Probe::freezeKey (*editor), VantleEditor::freezeBox, "FREEZE" } };
    // A disabled button does not go down under any press, so RESET has to be enabled for its part
    // of the loop to mean something.
    ASSERT_TRUE (Probe::resetKey (*editor).isEnabled());

    for (const auto& k : keys)
        for (auto mods : { right, ctrlLeft })
            for (bool moved : { false, true })
            {
                const auto at = k.box.getCentre().toFloat();
                // End point of the press, either the same spot or about 3.6 pixels away. The
                // button state is read both before and after this movement, since a drag event can
                // also set a button to its down state.
                const auto end = at + (moved ? juce::Point<float> (3, 2) : juce::Point<float>());
                send (at, {});
                send (at, mods);
                EXPECT_NE (k.key.getState(), juce::Button::buttonDown) << k.name << " while held";
                send (end, mods);
                EXPECT_NE (k.key.getState(), juce::Button::buttonDown) << k.name << " while held";
                send (end, juce::ModifierKeys (mods.getRawFlags() & ~juce::ModifierKeys::allMouseButtonModifiers));
                // The pointer still rests on the key, so the hover state is what must remain:
                // neither stuck down nor back to normal.
                EXPECT_EQ (k.key.getState(), juce::Button::buttonOver) << k.name << " after the release";
                time += 1000;
            }

    // A plain press does show the key held.
    const auto at = VantleEditor::freezeBox.getCentre().toFloat();
    // Counter-check for the loop above: with a plain left press the down state does appear, so its
    // absence there is due to the kind of click.
    send (at, {});
    send (at, left);
    EXPECT_EQ (Probe::freezeKey (*editor).getState(), juce::Button::buttonDown);
    send (at, {});
    EXPECT_TRUE (processor->frozen.load());
}

TEST_F (ControlsInWindow, DraggingOverTheDisplayOnlyMovesTheReadout)
{
    // Ten portions of 50 ms give half a second of signal. They are paced by the editor's own
    // timer, because the window is showing and its frame loop is part of what is tested.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (playOnTimer (50.0, editortest::tone (1000.0, -12.0)));
    ASSERT_FALSE (processor->mainAnalyser.resetPeakNext);

    const auto from = VantleEditor::viewBox.getCentre().toFloat();
    send (from, {});
    send (from, left);
    // Moves right in steps of 20 pixels up to 120, far enough that the release cannot pass for a
    // click.
    for (int i = 1; i <= 6; ++i)
        send (from + juce::Point<float> (20.0f * (float) i, 0), left);
    // Has to be read before the release, while the button is still down.
    EXPECT_TRUE (editor->readoutView().atPointer) << "the readout follows the pointer during the drag";
    send (from + juce::Point<float> (120, 0), {});

    EXPECT_FALSE (processor->mainAnalyser.resetPeakNext) << "a drag does not restart the peak hold";
    EXPECT_EQ (menus, 0);
    EXPECT_FALSE (processor->frozen.load());
}

TEST_F (ControlsInWindow, EngageKeyClickedWhileBypassedMakesTheDisplayFollowTheAudioAgain)
{
    param ("bypass").setValueNotifyingHost (1.0f);
    // Six frames, 300 ms of tone, give the display time to take over the bypassed state while
    // audio keeps arriving.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (playOnTimer (50.0, editortest::tone (1000.0, -12.0)));
    EXPECT_TRUE (editor->currentPicture().bypassed);
    EXPECT_TRUE (editor->currentPicture().average.empty()) << "nothing is analysed while bypassed";
    EXPECT_FALSE (Probe::engageKey (*editor).engaged);

    GestureCount gestures (param ("bypass"));
    click ({ 917, 572 });
    // Tests the side of one half and not an exact value, which is how an on/off parameter is read.
    EXPECT_LT (param ("bypass").getValue(), 0.5f);
    EXPECT_EQ (gestures.starts, 1);
    EXPECT_TRUE (Probe::engageKey (*editor).engaged);

    bool follows = false;
    // Allows up to 40 frames, two seconds of tone, since the analysis has to fill again after the
    // bypass. The loop ends at the first frame that meets all the conditions.
    for (int i = 0; i < 40 && ! follows; ++i)
    {
        ASSERT_TRUE (playOnTimer (50.0, editortest::tone (1000.0, -12.0)));
        const auto view = editor->readoutView();
        // Everything must hold in the same frame: not bypassed, an average present, and a readout
        // value within 20 Hz of the 1000 Hz tone.
        follows = ! editor->currentPicture().bypassed && ! editor->currentPicture().average.empty()
               && view.hasValue && std::abs (view.hz - 1000.0) < 20.0;
    }
    EXPECT_TRUE (follows) << "the display shows the tone again";
}

//==============================================================================
TEST_F (ControlsInWindow, AWheelBurstIsOneUndoStep)
{
    auto& knob = Probe::tiltKnob (*editor);
    double now = 10000.0;
    // The knob measures the pauses between wheel steps with this clock, so the test sets them to
    // the millisecond. It is separate from the event times the wheel helper sends.
    knob.clockMs = [&now] { return now; };
    auto value = [this] { return param ("tilt").convertFrom0to1 (param ("tilt").getValue()); };
    GestureCount gestures (param ("tilt"));

    // Steps at 10000, 10200, 10400 and 10600 ms. Each pause is 200 ms, well under the 650 ms that
    // starts a new burst.
    for (int i = 0; i < 4; ++i, now += 200.0)
        wheel (tilt, 0.25f);
    const double afterBurst = value();
    EXPECT_GT (afterBurst, 4.5 + 0.3);
    // Host gestures and undo steps are counted differently: four gestures here, but a single undo
    // step below.
    EXPECT_EQ (gestures.starts, 4) << "the host sees one gesture per wheel step";
    EXPECT_EQ (gestures.ends, 4);

    processor->undo.undo();
    EXPECT_NEAR (value(), 4.5, 1e-4) << "one undo step returns to before the whole burst";
}

TEST_F (ControlsInWindow, TwoBurstsAreTwoStepsSplitExactlyAtTheGap)
{
    auto& knob = Probe::tiltKnob (*editor);
    double now = 10000.0;
    knob.clockMs = [&now] { return now; };
    auto value = [this] { return param ("tilt").convertFrom0to1 (param ("tilt").getValue()); };

    wheel (tilt, 0.25f);
    // The steps fall at 10000, 10649, 11299 and 11399 ms. The pauses of 649 and 650 ms lie on
    // either side of the limit, so a limit off by one, or a comparison that excludes 650 itself,
    // fails the test.
    now += 649.0;
    wheel (tilt, 0.25f);  // 649 ms: the same burst
    const double first = value();
    now += 650.0;
    wheel (tilt, 0.25f);  // 650 ms: a new burst
    now += 100.0;
    wheel (tilt, 0.25f);
    EXPECT_GT (value(), first);

    // The first undo takes back the third and fourth step together, the second one the first and
    // second. A wrong split would stop at a different value in between.
    processor->undo.undo();
    EXPECT_NEAR (value(), first, 1e-4);
    processor->undo.undo();
    EXPECT_NEAR (value(), 4.5, 1e-4);
}

TEST_F (ControlsInWindow, AWheelStepWithoutAHistoryStillMovesTheKnob)
{
    // The knob's undo history is an optional pointer. Without one the step must still reach the
    // parameter; it is just not grouped for undo.
    Probe::tiltKnob (*editor).history = nullptr;
    wheel (tilt, 0.25f);
    EXPECT_GT (param ("tilt").convertFrom0to1 (param ("tilt").getValue()), 4.6);
}

//==============================================================================
TEST_F (ControlsInWindow, TheLearnMarkFollowsThePendingLearn)
{
    auto& t = Probe::tiltKnob (*editor);
    auto& s = Probe::speedKnob (*editor);
    // The running frame loop sets and clears the marks.
    Probe::setLearnTarget (*editor, "speed");
    // Sets the learn state directly, so no MIDI input is needed. The target is named first, so
    // that the first frame to see the listening state already knows which control is meant.
    processor->midiLearn.state.store (MidiLearnManager::listening);
    EXPECT_TRUE (testsupport::waitFor ([&] { return s.learning; }));
    EXPECT_FALSE (t.learning);

    processor->midiLearn.state.store (MidiLearnManager::learned);
    EXPECT_TRUE (testsupport::waitFor ([&] { return ! s.learning; })) << "no mark once learned";

    Probe::setLearnTarget (*editor, "tilt");
    processor->midiLearn.state.store (MidiLearnManager::listening);
    EXPECT_TRUE (testsupport::waitFor ([&] { return t.learning; }));
    EXPECT_FALSE (s.learning);

    Probe::setLearnTarget (*editor, "range");
    // Learning goes on, but for a parameter without a knob. The tilt mark must therefore go out
    // because of the change of target and not because the state changed.
    EXPECT_TRUE (testsupport::waitFor ([&] { return ! t.learning; })) << "a row shows no mark";
    EXPECT_FALSE (s.learning);
    // Puts the state and the target back, so nothing is pending when the editor closes.
    processor->midiLearn.state.store (MidiLearnManager::idle);
    Probe::setLearnTarget (*editor, {});
}

TEST_F (ControlsInWindow, ThreeQuickResizesStoreTheScaleOnceByTheRealTimer)
{
    int saves = 0;
    auto& timer = Probe::saveSize (*editor);
    // The original action is copied before it is replaced, and the new one counts and then calls
    // it. The scale is thus really stored and can be read back at the end.
    auto store = timer.action;
    timer.action = [&] { ++saves; store(); };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    editor->setSize (1000, 625);
    // The pauses of 100 ms are shorter than the 500 ms delay, so each resize has to restart the
    // timer. The check after the last pause comes about 350 ms after the first resize.
    testsupport::pump (100);
    editor->setSize (1100, 688);
    testsupport::pump (100);
    editor->setSize (1200, 750);
    const auto lastResize = juce::Time::getMillisecondCounterHiRes();
    testsupport::pump (150);
    // A slow build (a sanitizer's) can take longer than the debounce between two resizes; then
    // the burst this test is about never happened.
    if (lastResize - started > 450.0)
        GTEST_SKIP() << "the three resizes took " << lastResize - started << " ms";
    EXPECT_EQ (saves, 0) << "still within 500 ms of the last resize";

    EXPECT_TRUE (testsupport::waitFor ([&] { return saves > 0; }));
    // Waits longer than the delay once more. If the earlier resizes had left saves of their own
    // pending, they would arrive now and raise the count above one.
    testsupport::pump (700);
    EXPECT_EQ (saves, 1);
    // 1200 pixels are stored as 1.25, which makes the unscaled width 960. The fixture deletes this
    // file before and after each test, so the value can only come from this one.
    EXPECT_FLOAT_EQ (windowsize::load ("SpectrumAnalyzer"), 1.25f);
}

// What the controls show once the host has set every parameter to a value other than its
// default, on a frame of the editor's own running loop: the knobs' value texts as they are
// drawn, the rows' selections and the keys' states.
TEST_F (ControlsInWindow, SettingsReachTheControlsOnTheNextFrame)
{
    auto set = [this] (const char* id, float plain) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (plain)); };
    set ("tilt", 0.0f);
    set ("speed", 2.5f);
    set ("range", 2.0f);
    set ("resolution", 0.0f);
    set ("source", 4.0f);
    set ("peak", 0.0f);
    set ("ref", 1.0f);

    auto& tiltKnob = Probe::tiltKnob (*editor);
    auto& speedKnob = Probe::speedKnob (*editor);
    ASSERT_TRUE (testsupport::waitFor ([&] { return Probe::sourceKeys (*editor).selected == 4; }));
    EXPECT_EQ (tiltKnob.layout().texts[1].text, "0.0");
    EXPECT_EQ (speedKnob.layout().texts[1].text, "2.5");
    EXPECT_DOUBLE_EQ (tiltKnob.valueToProportionOfLength (tiltKnob.getValue()), 0.0) << "the pointer at the left end";
    EXPECT_EQ (Probe::rangeKeys (*editor).selected, 2);
    EXPECT_EQ (Probe::resolutionKeys (*editor).selected, 0);
    EXPECT_FALSE (Probe::peakKey (*editor).getToggleState());
    EXPECT_FALSE (Probe::resetKey (*editor).isEnabled());
    EXPECT_TRUE (Probe::refKey (*editor).getToggleState());
    EXPECT_FALSE (Probe::freezeKey (*editor).getToggleState());
}

TEST (ChoiceKeysAlone, WithoutChoicesTheRowShowsItsOwnTooltip)
{
    vantlekit::KitFonts fonts;
    // The fourth argument is the list of choices, empty here, so there is no segment a position
    // could fall on. The fonts are declared first and so outlive the row that is given them.
    spczkit::ChoiceKeys row (fonts, vantlekit::Finish::pearl, "Empty", {}, juce::Colours::white);
    row.setSize (100, 30);
    row.setTooltip ("ROW\nThe row.");
    // A text is present although there is no choice for it. The number of choices has to decide,
    // or the row would show a tooltip for a segment that does not exist.
    row.choiceTips = { "FIRST\nA choice that is not there." };
    EXPECT_EQ (row.tooltipAt (10.0f), "ROW\nThe row.");
    // A position left of the row goes the same way: with no choices there is no first segment to
    // clamp to.
    EXPECT_EQ (row.tooltipAt (-10.0f), "ROW\nThe row.");
}
