// The keyboard after the editor's own menus and boxes. The editor sits in a window of the host's,
// as in a DAW. On Linux a popup menu or a box takes the window system's focus when it is clicked
// and leaves it to the desktop when it goes; a window of the test's own stands in for the menu
// here, and the message boxes are the editor's real ones. Keys are sent to the host's window the
// way the window system delivers them.
#include "tests/editor/MenuFixture.h"

namespace
{

class KeyboardAfterMenus : public commandstest::MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        hostWindow.setBounds (100, 100, 960, 600);
        hostWindow.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 0);
        if (! editortest::showOnDesktop (hostWindow))
            GTEST_SKIP() << "no display";

        editor->grabKeyboardFocus();
        ASSERT_TRUE (testsupport::waitFor ([&] { return editor->hasKeyboardFocus (true); }));
    }

    void TearDown() override
    {
        thief.reset();
        if (editor != nullptr)
            hostWindow.removeChildComponent (editor.get());
        hostWindow.removeFromDesktop();
        MenuTest::TearDown();
    }

    // What a clicked menu does to the focus: a window of its own takes it, and when that window
    // goes the focus goes to the desktop.
    void menuTakesTheFocus()
    {
        thief = std::make_unique<juce::Component>();
        thief->setWantsKeyboardFocus (true);
        thief->setBounds (1200, 100, 200, 200);
        ASSERT_TRUE (editortest::showOnDesktop (*thief));
        thief->grabKeyboardFocus();
        ASSERT_TRUE (testsupport::waitFor ([&] { return thief->hasKeyboardFocus (false); }));
        testsupport::pump (100);
        ASSERT_FALSE (editor->hasKeyboardFocus (true));
    }

    void menuGoes()
    {
        thief.reset();
        testsupport::pump (100);
    }

    // A key as the window system hands it to the host's window; true when something used it.
    bool press (const juce::KeyPress& key)
    {
        testsupport::pump (100);
        auto* peer = hostWindow.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    const juce::KeyPress escape { juce::KeyPress::escapeKey };
    const juce::KeyPress undoKey { 'z', juce::ModifierKeys::commandModifier, 0 };

    juce::Component hostWindow;
    std::unique_ptr<juce::Component> thief;
};

} // namespace

TEST_F (KeyboardAfterMenus, EscapeCancelsALearnChosenFromAKnobsMenu)
{
    editor->showLearnMenu ("tilt");
    ASSERT_EQ (shown.size(), 1u);
    menuTakesTheFocus();
    menuGoes();
    shown[0].done (1);  // "MIDI Learn"
    ASSERT_EQ (editor->pendingLearn(), "tilt");

    EXPECT_TRUE (press (escape));
    EXPECT_TRUE (editor->pendingLearn().isEmpty());
    EXPECT_EQ (processor->midiLearn.state.load(), MidiLearnManager::idle);
}

TEST_F (KeyboardAfterMenus, UndoWorksAfterAPresetChosenFromTheMenu)
{
    editor->headerKeyClicked ("Menu");
    ASSERT_EQ (shown.size(), 1u);
    menuTakesTheFocus();
    menuGoes();
    shown[0].done (3);  // "Mix / Fast Look"
    ASSERT_EQ (processor->getProgramName (processor->getCurrentProgram()), "Mix / Fast Look");
    ASSERT_FALSE (processor->undo.availability().redo);

    EXPECT_TRUE (press (undoKey));
    EXPECT_TRUE (processor->undo.availability().redo);
}

TEST_F (KeyboardAfterMenus, UndoWorksAfterTheAboutBoxIsDismissed)
{
    editor->setParam ("range", 2.0f);
    editor->headerKeyClicked ("Settings");
    ASSERT_EQ (shown.size(), 1u);
    menuTakesTheFocus();
    menuGoes();
    shown[0].done (1);  // "About …": the box takes the keyboard

    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    ASSERT_TRUE (testsupport::waitFor ([&] { return boxes[0]->hasKeyboardFocus (true); }));
    ASSERT_TRUE (commandstest::dismissWith (*boxes[0], juce::KeyPress::returnKey));

    EXPECT_TRUE (press (undoKey));
    EXPECT_EQ (processor->readSettings().range, 1);
}

TEST_F (KeyboardAfterMenus, AFailureBoxGivesTheKeyboardBackWhenItGoes)
{
    editor->learnChosen ("speed", 1);
    editor->loadPresetFile (SPCZPresetFile::ensureDefaultFolder().getChildFile ("Gone.spectrumpreset"));
    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    ASSERT_TRUE (testsupport::waitFor ([&] { return boxes[0]->hasKeyboardFocus (true); }));
    ASSERT_TRUE (commandstest::dismissWith (*boxes[0], juce::KeyPress::escapeKey));
    EXPECT_EQ (editor->pendingLearn(), "speed");  // the Escape that closed the box was the box's

    EXPECT_TRUE (press (escape));
    EXPECT_TRUE (editor->pendingLearn().isEmpty());
}

TEST_F (KeyboardAfterMenus, AMenuClosedWithoutAChoiceLeavesTheFocusWhereTheUserPutIt)
{
    // The user closed the menu by clicking into another window: that window keeps the keyboard.
    editor->headerKeyClicked ("Settings");
    ASSERT_EQ (shown.size(), 1u);
    menuTakesTheFocus();
    shown[0].done (0);
    testsupport::pump (100);
    EXPECT_TRUE (thief->hasKeyboardFocus (false));
    EXPECT_FALSE (editor->hasKeyboardFocus (true));
}
