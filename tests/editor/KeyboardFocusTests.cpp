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
    }

    void TearDown() override
    {
        thief.reset();
        if (editor != nullptr)
            hostWindow.removeChildComponent (editor.get());
        hostWindow.removeFromDesktop();
        MenuTest::TearDown();
    }

    // The test programs that run at the same time share the display and may take its focus at
    // any moment, so a scenario that failed is tried again a few times. Without the editor taking
    // the keyboard back it fails every time.
    static bool succeedsWithin (int attempts, const std::function<bool()>& scenario)
    {
        for (int i = 0; i < attempts; ++i)
        {
            if (scenario())
                return true;
            testsupport::pump (200);
        }
        return false;
    }

    bool focusTheEditor()
    {
        thief.reset();
        commandstest::closeAllBoxesOfTheTest();
        shown.clear();
        editor->grabKeyboardFocus();
        return testsupport::waitFor ([&] { return editor->hasKeyboardFocus (true); }, 1000);
    }

    // What a clicked menu does to the focus: a window of its own takes it, and when that window
    // goes the focus goes to the desktop.
    bool menuTakesTheFocus()
    {
        thief = std::make_unique<juce::Component>();
        thief->setWantsKeyboardFocus (true);
        thief->setBounds (1200, 100, 200, 200);
        if (! editortest::showOnDesktop (*thief))
            return false;
        thief->grabKeyboardFocus();
        const bool taken = testsupport::waitFor ([&] { return thief->hasKeyboardFocus (false); }, 1000);
        testsupport::pump (100);
        return taken && ! editor->hasKeyboardFocus (true);
    }

    // The user clicks a header key and its menu, which takes the focus, then picks an item.
    bool headerMenuTakesTheFocus (const juce::String& key)
    {
        editor->headerKeyClicked (key);
        return shown.size() == 1 && menuTakesTheFocus();
    }

    // A learn of the tilt knob waits for its controller, and the editor has the keyboard.
    bool learningTiltWithTheFocus()
    {
        editor->cancelLearn();
        editor->learnChosen ("tilt", 1);
        return focusTheEditor();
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

    // The one message box open now, once it has the keyboard, dismissed with `keyCode`.
    static bool dismissTheBox (int keyCode)
    {
        const auto boxes = commandstest::openBoxes();
        return boxes.size() == 1
            && testsupport::waitFor ([&] { return boxes[0]->hasKeyboardFocus (true); }, 1000)
            && commandstest::dismissWith (*boxes[0], keyCode);
    }

    const juce::KeyPress escape { juce::KeyPress::escapeKey };
    const juce::KeyPress undoKey { 'z', juce::ModifierKeys::commandModifier, 0 };

    juce::Component hostWindow;
    std::unique_ptr<juce::Component> thief;
};

} // namespace

TEST_F (KeyboardAfterMenus, EscapeCancelsALearnChosenFromAKnobsMenu)
{
    EXPECT_TRUE (succeedsWithin (5, [&]
    {
        editor->cancelLearn();
        if (! focusTheEditor())
            return false;
        editor->showLearnMenu ("tilt");
        if (shown.size() != 1 || ! menuTakesTheFocus())
            return false;
        menuGoes();
        shown[0].done (1);  // "MIDI Learn"
        return editor->pendingLearn() == "tilt" && press (escape) && editor->pendingLearn().isEmpty()
            && processor->midiLearn.state.load() == MidiLearnManager::idle;
    }));
}

TEST_F (KeyboardAfterMenus, UndoWorksAfterAPresetChosenFromTheMenu)
{
    EXPECT_TRUE (succeedsWithin (5, [&]
    {
        processor->setCurrentProgram (0);
        processor->undo.clear();
        if (! focusTheEditor())
            return false;
        if (! headerMenuTakesTheFocus ("Menu"))
            return false;
        menuGoes();
        shown[0].done (3);  // "Mix / Fast Look"
        return processor->getProgramName (processor->getCurrentProgram()) == "Mix / Fast Look"
            && ! processor->undo.availability().redo && press (undoKey) && processor->undo.availability().redo;
    }));
}

TEST_F (KeyboardAfterMenus, UndoWorksAfterTheAboutBoxIsDismissed)
{
    EXPECT_TRUE (succeedsWithin (5, [&]
    {
        setParameter ("range", 1.0f);
        processor->undo.clear();
        editor->setParam ("range", 2.0f);
        if (! focusTheEditor())
            return false;
        if (! headerMenuTakesTheFocus ("Settings"))
            return false;
        menuGoes();
        shown[0].done (1);  // "About …": the box takes the keyboard
        return dismissTheBox (juce::KeyPress::returnKey) && press (undoKey) && processor->readSettings().range == 1;
    }));
}

TEST_F (KeyboardAfterMenus, AFailureBoxGivesTheKeyboardBackWhenItGoes)
{
    const auto missing = SPCZPresetFile::ensureDefaultFolder().getChildFile ("Gone.spectrumpreset");
    EXPECT_TRUE (succeedsWithin (5, [&]
    {
        editor->cancelLearn();
        if (! focusTheEditor())
            return false;
        editor->learnChosen ("speed", 1);
        editor->loadPresetFile (missing);
        // The Escape that closes the box is the box's, and leaves the learn pending.
        return dismissTheBox (juce::KeyPress::escapeKey) && editor->pendingLearn() == "speed" && press (escape)
            && editor->pendingLearn().isEmpty();
    }));
}

TEST_F (KeyboardAfterMenus, AMenuClosedWithoutAChoiceLeavesTheFocusWhereTheUserPutIt)
{
    // The user closed the menu by clicking into another window: that window keeps the keyboard.
    EXPECT_TRUE (succeedsWithin (5, [&]
    {
        if (! focusTheEditor())
            return false;
        if (! headerMenuTakesTheFocus ("Settings"))
            return false;
        shown[0].done (0);
        testsupport::pump (100);
        return thief->hasKeyboardFocus (false) && ! editor->hasKeyboardFocus (true);
    }));
}

TEST_F (KeyboardAfterMenus, EscapeReachesTheEditorAfterAFileDialog)
{
    // The system dialog is an external program (a stand-in first on PATH, cancelled once the
    // test lets it go); a window of the test's own takes the focus as the dialog's window does.
    ::unsetenv ("KDE_FULL_SESSION");
    commandstest::StubPath stubs;
    const auto release = stubs.file ("release");
    stubs.add ("zenity", "while [ ! -e '" + release.getFullPathName() + "' ]; do sleep 0.02; done\nexit 1\n");

    EXPECT_TRUE (succeedsWithin (5, [&]
    {
        release.deleteFile();
        if (! learningTiltWithTheFocus())
            return false;
        editor->headerKeyClicked ("Save");
        if (! menuTakesTheFocus())
            return false;
        menuGoes();
        release.create();
        testsupport::pump (500);  // the dialog ends and its result arrives
        return editor->pendingLearn() == "tilt" && press (escape) && editor->pendingLearn().isEmpty();
    }));
}

TEST_F (KeyboardAfterMenus, TheNoticesTakeTheKeyboardEscapeClosesThemAndTheEditorHasItAgain)
{
    auto& notices = VantleEditorProbe::notices (*editor);
    EXPECT_TRUE (succeedsWithin (5, [&]
    {
        notices.dismiss();
        if (! learningTiltWithTheFocus())
            return false;
        if (! headerMenuTakesTheFocus ("Settings"))
            return false;
        menuGoes();

        // What the framework does when the user picks an item that has an action of its own: the
        // menu's callback gets the item's id, and the action runs on a later turn of the loop.
        const juce::PopupMenu::Item* item = nullptr;
        for (juce::PopupMenu::MenuItemIterator it (shown[0].menu); it.next();)
            if (it.getItem().text == juce::String::fromUTF8 ("Third-party notices\xe2\x80\xa6"))
                item = &it.getItem();
        if (item == nullptr || item->action == nullptr)
            return false;
        const auto action = item->action;
        shown[0].done (item->itemID);
        if (! testsupport::waitFor ([&] { return editor->hasKeyboardFocus (true); }, 500))
            return false;  // the window has the keyboard back before the overlay opens
        juce::MessageManager::callAsync (action);
        if (! testsupport::waitFor ([&] { return notices.isVisible() && notices.hasKeyboardFocus (true); }, 500))
            return false;

        // A window system that activates the window late gives the focus back to the
        // component that had it before the menu; the overlay shown over it takes it again.
        editor->grabKeyboardFocus();
        if (! testsupport::waitFor ([&] { return notices.hasKeyboardFocus (true); }, 500))
            return false;

        // The Escape right after opening is the overlay's: it closes it and leaves the learn.
        if (! press (escape) || notices.isVisible() || editor->pendingLearn() != "tilt")
            return false;

        // Now the editor has the keyboard: the next Escape cancels the learn.
        return editor->hasKeyboardFocus (false) && press (escape) && editor->pendingLearn().isEmpty();
    }));
}
