// The header keys, the preset and settings menus, the About box, the keyboard shortcuts and the
// switch commands, with the menus recorded instead of shown.
#include "tests/editor/MenuFixture.h"

using commandstest::describe;
using commandstest::ellipsis;
using Lines = std::vector<std::string>;

namespace
{

// Each test plays the user: press() clicks a header key and pumps the message loop, the menu it
// asks for lands in `shown`, and calling that entry's `done` with an item id stands for the
// choice. Results are then read from the processor, the editor's keys or the open boxes.
class Commands : public commandstest::MenuTest
{
protected:
    // A name that matches no key fails the test but still has to return a reference, so the first
    // header key stands in and the test runs on. That fallback needs at least one key in the
    // header.
    vantle::DarkKey& key (const char* name)
    {
        for (auto* k : VantleEditorProbe::headerKeys (*editor))
            if (k->getName() == name)
                return *k;
        ADD_FAILURE() << "no key " << name;
        return *VantleEditorProbe::headerKeys (*editor).front();
    }

    // Clicks a header key the way the framework does for a click, and waits until its callback ran.
    void press (const char* name)
    {
        bool ran = false;
        auto& k = key (name);
        // The editor's own callback is kept and run first inside the wrapper, so once `ran` is
        // true its handling is complete. The key must already have a callback, since calling an
        // empty std::function throws.
        auto installed = k.onClick;
        k.onClick = [&] { installed(); ran = true; };
        k.triggerClick();
        // triggerClick() only posts a message, so the callback runs while waitFor pumps the loop.
        // A failed ASSERT here leaves press() alone and not the calling test, so tests that index
        // `shown` assert its size first.
        ASSERT_TRUE (testsupport::waitFor ([&] { return ran; }));
        // The wrapper holds references to locals of this function and must not stay on the key
        // after it returns.
        k.onClick = installed;
    }

    // Without text the file is created with zero length, which is enough for it to be listed in
    // the menu, though loading it is refused with a message.
    juce::File presetFile (const juce::String& stem, const juce::String& text = {})
    {
        auto file = SPCZPresetFile::ensureDefaultFolder().getChildFile (stem + SPCZPresetFile::extension);
        if (text.isEmpty())
            file.create();
        else
            file.replaceWithText (text);
        return file;
    }

    // The processor's program and the name shown in the editor's field are read separately, so a
    // test can tell a changed program from a field that was not refreshed.
    juce::String program() { return processor->getProgramName (processor->getCurrentProgram()); }
    juce::String fieldName() { return VantleEditorProbe::presetField (*editor).presetName; }
};

// The menu lines every preset menu starts with for a fresh processor. An item's id is the program
// index plus one: "Init #1" is program 0 and "Pink Flat #5" is program 4. This leaves 0 free,
// which a popup menu returns when it is closed without a choice.
const Lines factoryPart {
    "Init #1 ticked",
    "---",
    "Mix >",
    "  Balance #2",
    "  Fast Look #3",
    "  No Tilt #4",
    "  Pink Flat #5",
    "Low >",
    "  Kick and 808 #6",
    "  Sub Detail #7",
    "Stereo >",
    "  Mid #8",
    "  Side #9",
    "Ref >",
    "  Compare #10",
    "  Slow Compare #11",
    "Detail >",
    "  Resonance #12",
    "  Deep 120 #13",
    "  Close 60 #14",
    "  Peaks Off #15",
    "---",
};

// The first list is taken by value, so appending to it leaves factoryPart unchanged for the other
// tests.
Lines joined (Lines a, const Lines& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

} // namespace

//==============================================================================
TEST_F (Commands, MenuKeyShowsPresetsUserFilesAndActions)
{
    press ("Menu");
    ASSERT_EQ (shown.size(), 1u);

    // With no saved files the User sub-menu holds one disabled line with id -1, which no action
    // answers to. The actions start at 20001, just above the last id a user file can get.
    const Lines expected = joined (factoryPart, {
        "User >",
        "  No saved presets yet #-1 off",
        "---",
        "Reset to default #20001",
        "Save preset" + ellipsis + " #20002",
        "Load preset" + ellipsis + " #20003",
        "Open presets folder #20004",
        "---",
        "Check for updates" + ellipsis + " #20005",
    });
    EXPECT_EQ (describe (shown[0].menu), expected);
}

TEST_F (Commands, PresetFieldMenuHasNoActions)
{
    VantleEditorProbe::presetField (*editor).triggerClick();
    // The click arrives through the message loop, so the test waits for the recorded menu itself.
    ASSERT_TRUE (testsupport::waitFor ([&] { return ! shown.empty(); }));
    EXPECT_EQ (describe (shown[0].menu), joined (factoryPart, { "User >", "  No saved presets yet #-1 off" }));
}

TEST_F (Commands, UserFilesAreListedInNaturalOrderIgnoringCase)
{
    // The files are created out of order on purpose of the sort: by plain characters "Preset 10"
    // would come before "preset 2", while natural order compares 2 with 10 as numbers and ignores
    // the capital.
    presetFile ("Preset 10");
    presetFile ("preset 2");
    presetFile ("Alpha");
    // Three entries that must stay out of the menu: a file with another extension, a folder with
    // the right extension, and a preset inside a sub-folder, which a recursive search would find.
    SPCZPresetFile::ensureDefaultFolder().getChildFile ("notes.txt").replaceWithText ("x");
    SPCZPresetFile::ensureDefaultFolder().getChildFile ("Folder.spectrumpreset").createDirectory();
    SPCZPresetFile::ensureDefaultFolder().getChildFile ("Deeper").getChildFile ("Hidden.spectrumpreset").create();

    // A loaded user preset: its file is ticked and the factory preset is not.
    processor->userPresetName = "preset 2";

    // Passing false leaves out the actions, so the User sub-menu is the end of the list: its name
    // and three files make the last four lines. Ids are given after sorting, from 10000 up.
    const auto menu = editor->buildMainMenu (false);
    auto lines = describe (menu);
    ASSERT_GE (lines.size(), 4u);
    EXPECT_EQ (lines.front(), "Init #1");
    const Lines user (lines.end() - 4, lines.end());
    EXPECT_EQ (user, (Lines { "User >", "  Alpha #10000", "  preset 2 #10001 ticked", "  Preset 10 #10002" }));
}

TEST_F (Commands, OneUserFileGetsTheFirstUserId)
{
    presetFile ("Only");
    const auto lines = describe (editor->buildMainMenu (false));
    EXPECT_EQ (lines.back(), "  Only #10000");
}

TEST_F (Commands, AFolderTooFullForTheIdsListsWhatFitsAndSaysSo)
{
    // Ids 10000 .. 20000 hold 10001 files; 20001 on are the actions.
    for (int i = 0; i < 10003; ++i)
        presetFile ("p" + juce::String (i));

    // The actions are included so that a user id running past 20000 would collide with "Reset to
    // default" at 20001. With 10003 files, two do not fit.
    const auto lines = describe (editor->buildMainMenu (true));
    int userItems = 0;
    int highestUserId = 0;
    // Only lines starting with two spaces and a small "p" are counted. Factory items such as "
    // Pink Flat" start with a capital, so they do not add to the total.
    for (const auto& line : lines)
        if (line.rfind ("  p", 0) == 0)
        {
            ++userItems;
            highestUserId = std::max (highestUserId, std::stoi (line.substr (line.find ('#') + 1)));
        }
    EXPECT_EQ (userItems, 10001);
    EXPECT_EQ (highestUserId, 20000);

    const auto note = std::find_if (lines.begin(), lines.end(),
                                    [] (const std::string& l) { return l.find ("10001 of 10003") != std::string::npos; });
    ASSERT_NE (note, lines.end());
    EXPECT_NE (note->find (" off"), std::string::npos);
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Reset to default #20001"), lines.end());

    // The last listed item (natural order: p10000 is the 10001st) loads that file.
    editor->chooseMainItem (20000);
    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    // The files are empty, so none of them can load, and the message names the file that the id
    // reached: 20000 - 10000 = 10000, the zero-based place of p10000.
    EXPECT_EQ (commandstest::boxText (*boxes[0]),
               "The preset was not loaded. \"p10000.spectrumpreset\" is empty, so it was not loaded.");
}

TEST_F (Commands, MenuChoicesRunTheirItems)
{
    press ("Menu");
    ASSERT_EQ (shown.size(), 1u);

    // Id 3 is program index 2. Moving away from Init first also means that a later wrong fall back
    // to program 0 would be noticed.
    shown[0].done (3);
    EXPECT_EQ (program(), "Mix / Fast Look");
    EXPECT_EQ (fieldName(), "Mix / Fast Look");  // the keys follow at once

    // Ids with nothing behind them: 0 for a closed menu, -1 for the disabled lines, both ends of
    // the user range while no file exists, 20006 just past the last action, and one far beyond.
    // None may change the program or open a box.
    for (int nothing : { 0, -1, 10000, 20000, 20006, 30000 })
    {
        shown[0].done (nothing);
        EXPECT_EQ (program(), "Mix / Fast Look") << nothing;
        EXPECT_TRUE (commandstest::openBoxes().empty()) << nothing;
    }

    shown[0].done (20001);
    EXPECT_EQ (program(), "Init");
    // A setting is checked beside the name, since the name alone would not show that the
    // parameters were reset.
    EXPECT_FLOAT_EQ (processor->readSettings().speed, 1.4f);
}

TEST_F (Commands, AMenuResultAfterTheEditorIsGoneDoesNothing)
{
    press ("Menu");
    press ("Settings");
    editor->showLearnMenu ("range");
    ASSERT_EQ (shown.size(), 3u);

    // The recorded functions outlive the editor, as a real menu's callback can. Each must notice
    // that the editor is gone before touching it.
    editor.reset();

    // These ids would all act on a living editor: load program 2, open the About box and start
    // learning. The checks below would therefore show a choice that still got through.
    shown[0].done (3);
    shown[1].done (1);
    shown[2].done (1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (commandstest::openBoxes().empty());
    EXPECT_EQ (processor->midiLearn.state.load(), MidiLearnManager::idle);
}

//==============================================================================
TEST_F (Commands, StepPresetWrapsAndLeavesAUserPresetForAnEnd)
{
    struct Case
    {
        const char* from;  // a program name, or "user" for a loaded user preset
        int delta;
        const char* to;
    };
    // Steps follow the menu's order across group borders and wrap at both ends. A loaded user
    // preset has no place in that order, so a step back goes to the last program and a step
    // forward to the first.
    const Case cases[] = {
        { "Init", -1, "Detail / Peaks Off" },
        { "Init", 1, "Mix / Balance" },
        { "Detail / Peaks Off", 1, "Init" },
        { "Mix / Pink Flat", 1, "Low / Kick and 808" },
        { "Low / Kick and 808", -1, "Mix / Pink Flat" },
        { "user", -1, "Detail / Peaks Off" },
        { "user", 1, "Init" },
    };

    for (const auto& c : cases)
    {
        if (juce::String (c.from) == "user")
        {
            // Index 3 is "No Tilt". Stepping from it would give "Fast Look" or "Pink Flat", so the
            // expected ends prove that the program under the user preset is not the starting
            // point.
            processor->setCurrentProgram (3);  // the file came from somewhere in the middle
            processor->userPresetName = "Mine";
        }
        else
        {
            for (int i = 0; i < processor->getNumPrograms(); ++i)
                if (processor->getProgramName (i) == c.from)
                    processor->setCurrentProgram (i);
        }

        press (c.delta < 0 ? "Previous preset" : "Next preset");
        EXPECT_EQ (program(), c.to) << c.from << " " << c.delta;
        EXPECT_EQ (fieldName(), c.to) << c.from << " " << c.delta;
    }
}

TEST (PresetSteps, AnEmptyOrderGoesNowhereAndAnUnknownProgramCountsAsTheFirst)
{
    // An empty order has no program to give, so the result is -1 whatever the direction.
    EXPECT_EQ (VantleEditor::presetAfter ({}, 0, false, 1), -1);
    EXPECT_EQ (VantleEditor::presetAfter ({}, 0, true, -1), -1);
    // 5 is not in the order, so it counts as position 0: one step on gives 7, one step back wraps
    // to 9.
    EXPECT_EQ (VantleEditor::presetAfter ({ 4, 7, 9 }, 5, false, 1), 7);
    EXPECT_EQ (VantleEditor::presetAfter ({ 4, 7, 9 }, 5, false, -1), 9);
    // A step longer than the list wraps too: position 2 plus 4 is 6, and 6 modulo 3 is 0, which
    // holds 4.
    EXPECT_EQ (VantleEditor::presetAfter ({ 4, 7, 9 }, 9, false, 4), 4);
}

TEST_F (Commands, PresetNameIsTheUserPresetOrTheProgram)
{
    processor->setCurrentProgram (1);
    EXPECT_EQ (editor->presetName(), "Mix / Balance");
    // Program 1 is still current here. The user preset's name takes precedence over it.
    processor->userPresetName = "Evening mix";
    EXPECT_EQ (editor->presetName(), "Evening mix");
}

//==============================================================================
TEST_F (Commands, CompareAndUndoKeysReachTheProcessor)
{
    // The value is set before "A>B" so that the copy carries it. Reading 2 after switching to B
    // then shows that B received A's settings.
    editor->setParam ("range", 2.0f);
    press ("A>B");
    press ("B");
    EXPECT_EQ (processor->activeSlot.load(), SPCZProcessor::B);
    EXPECT_TRUE (VantleEditorProbe::bKey (*editor).lit);
    EXPECT_EQ (processor->readSettings().range, 2);

    editor->setParam ("range", 0.0f);
    // A disabled button ignores a triggered click, so without this tick press() would wait for a
    // callback that never runs.
    tick (50.0);  // the frame loop enables the Undo key
    press ("Undo");
    EXPECT_EQ (processor->readSettings().range, 2);
    press ("Redo");
    EXPECT_EQ (processor->readSettings().range, 0);

    press ("A");
    EXPECT_EQ (processor->activeSlot.load(), SPCZProcessor::A);
    EXPECT_TRUE (VantleEditorProbe::aKey (*editor).lit);
    EXPECT_FALSE (VantleEditorProbe::bKey (*editor).lit);
}

TEST_F (Commands, AnUnknownKeyNameOnlyRefreshesTheKeys)
{
    processor->setCurrentProgram (4);
    // Changing the program directly on the processor does not update the field at once. This check
    // shows the field is stale, so the match below must come from headerKeyClicked().
    EXPECT_NE (fieldName(), "Mix / Pink Flat");
    editor->headerKeyClicked ("Nonsense");
    EXPECT_EQ (fieldName(), "Mix / Pink Flat");
    EXPECT_TRUE (shown.empty());
    EXPECT_TRUE (commandstest::openBoxes().empty());
}

TEST_F (Commands, HeaderMenusOpenAtTheirKeyAtTheMenuScale)
{
    for (const float scale : { 1.0f, 1.5f, 0.75f, 2.0f })
    {
        editor->setScale (scale);
        // Emptied for each scale, so that index 0 is this round's "Menu" and index 1 its
        // "Settings", in the order of the presses.
        shown.clear();
        press ("Menu");
        press ("Settings");
        ASSERT_EQ (shown.size(), 2u);

        // An item is 28 high at scale 1, so 0.75 gives 21 and 1.5 gives 42. Scale 2 is held at 1.5
        // and gives 42 as well.
        const int expectedHeight = scale == 1.0f ? 28 : scale == 0.75f ? 21 : 42;  // menu scale stops at 1.5
        const char* keys[] = { "Menu", "Settings" };
        for (int i = 0; i < 2; ++i)
        {
            const auto& options = shown[(size_t) i].options;
            // The menu belongs to the editor, while its target area is the screen rectangle of the
            // key that opened it.
            EXPECT_EQ (options.getTargetComponent(), editor.get());
            EXPECT_EQ (options.getStandardItemHeight(), expectedHeight) << scale;
            EXPECT_EQ (options.getTargetScreenArea(), key (keys[i]).getScreenBounds()) << keys[i];
        }
    }
}

//==============================================================================
TEST_F (Commands, SettingsMenuOffersTheSizesThatFit)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr || display->userArea.getWidth() != 1920 || display->userArea.getHeight() != 1200)
        GTEST_SKIP() << "needs a 1920 x 1200 screen (xvfb-run -s \"-screen 0 1920x1200x24\")";

    press ("Settings");
    ASSERT_EQ (shown.size(), 1u);
    const Lines expected {
        "Window size >",
        "  75 % #175",
        "  100 % #200 ticked",
        "  125 % #225",
        "  150 % #250",
        "  200 % #300 off",  // 1232 high needed
        "---",
        "[header] MIDI",
        "Right-click a control to learn it #-1 off",
        "Clear all MIDI mappings #2 off",
        "---",
        "Third-party notices" + ellipsis + " #-1",
        "---",
        "About Veyrant Spectrum Analyzer" + ellipsis + " #1",
        "Version " SPCZ_PROJECT_VERSION " #-1 off",
    };
    EXPECT_EQ (describe (shown[0].menu), expected);

    // The current size stays enabled and ticked even where it does not fit.
    shown[0].done (300);
    EXPECT_EQ (editor->getWidth(), 1920);
    EXPECT_EQ (editor->getHeight(), 1200);
    const auto lines = describe (editor->buildSettingsMenu());
    EXPECT_EQ (lines[2], "  100 % #200");
    EXPECT_EQ (lines[5], "  200 % #300 ticked");
}

TEST_F (Commands, ClearAllMappingsIsOfferedOnlyWhileSomethingIsMapped)
{
    // The menu is built anew on each call, so the line reflects the mappings at that moment. A
    // missing line gives an empty string, which fails the comparison.
    auto clearLine = [this]
    {
        for (const auto& line : describe (editor->buildSettingsMenu()))
            if (line.rfind ("Clear all", 0) == 0)
                return line;
        return std::string();
    };
    EXPECT_EQ (clearLine(), "Clear all MIDI mappings #2 off");

    // Learning has to be started before the controller event is processed, as that event is what
    // gets bound to "tilt".
    editor->learnChosen ("tilt", 1);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    processor->midiLearn.processMidi (midi);
    // The mapping is not complete when processMidi() returns, so the state is awaited before the
    // menu is built again.
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor->midiLearn.state.load() == MidiLearnManager::learned; }));
    EXPECT_EQ (clearLine(), "Clear all MIDI mappings #2");

    editor->chooseSettingsItem (2);
    EXPECT_TRUE (processor->midiLearn.getMappings().empty());
}

TEST_F (Commands, SettingsChoicesRunTheirItems)
{
    // Id 225 is 125 %: 960 x 600 at 100 % becomes 1200 x 750.
    editor->chooseSettingsItem (225);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 750);

    // 50 and 100 lie below the size ids, where taking off 100 would leave no usable percentage. Id
    // 2 is absent because it is a real choice, clearing the mappings.
    for (int nothing : { 0, -1, 3, 50, 100 })
        editor->chooseSettingsItem (nothing);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_TRUE (commandstest::openBoxes().empty());

    editor->chooseSettingsItem (1);
    EXPECT_EQ (commandstest::openBoxes().size(), 1u);
}

TEST_F (Commands, AboutBoxNamesTheProductVersionAndMaker)
{
    editor->showAbout();
    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    auto& box = *boxes[0];
    EXPECT_EQ (box.getName(), "Veyrant Spectrum Analyzer");
    EXPECT_EQ (commandstest::boxText (box),
               "Veyrant Spectrum Analyzer. Version " SPCZ_PROJECT_VERSION "\nTalm Samples\nwww.talmsamples.com");
    EXPECT_EQ (commandstest::buttonTexts (box), (std::vector<std::string> { "OK" }));
    EXPECT_EQ (&box.getLookAndFeel(), &VantleEditorProbe::lookAndFeel (*editor));
    EXPECT_TRUE (commandstest::dismissWith (box, juce::KeyPress::returnKey));
}

//==============================================================================
TEST_F (Commands, ShortcutsUndoAndRedoAndLeaveOtherKeys)
{
    // The range starts at 1, so this change leaves one undo step, from 2 back to 1, for the cases
    // below.
    editor->setParam ("range", 2.0f);
    ASSERT_EQ (processor->readSettings().range, 2);

    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        juce::KeyPress key;
        bool used;
        int rangeAfter;
    };
    // The rows run in order on one editor, each starting from the range the row before left. With
    // the command key held, Shift and not the letter's case separates redo from undo: 'Z' without
    // Shift undoes, 'z' with Shift redoes.
    const Case cases[] = {
        { juce::KeyPress ('z'), false, 2 },
        { juce::KeyPress ('Z', shift, 0), false, 2 },
        { juce::KeyPress ('y'), false, 2 },
        { juce::KeyPress (juce::KeyPress::escapeKey), false, 2 },
        { juce::KeyPress ('x', cmd, 0), false, 2 },
        { juce::KeyPress ('z', cmd, 0), true, 1 },
        { juce::KeyPress ('Z', cmd | shift, 0), true, 2 },
        { juce::KeyPress ('Z', cmd, 0), true, 1 },
        { juce::KeyPress ('y', cmd, 0), true, 2 },
        { juce::KeyPress ('z', cmd | shift, 0), true, 2 },  // nothing left to redo: still the shortcut
    };
    for (const auto& c : cases)
    {
        // Returning true claims the key even when nothing changes, while false leaves it for other
        // components to handle.
        EXPECT_EQ (editor->keyPressed (c.key), c.used) << c.key.getTextDescription();
        EXPECT_EQ (processor->readSettings().range, c.rangeAfter) << c.key.getTextDescription();
    }
    // The Undo key follows the shortcut at once.
    EXPECT_TRUE (VantleEditorProbe::undoKey (*editor).isEnabled());
}

//==============================================================================
TEST_F (Commands, SwitchesFlipAroundTheMiddle)
{
    auto* peak = processor->apvts.getParameter ("peak");
    // Values below one half go to 1. Exactly one half counts as on already and goes to 0.
    peak->setValueNotifyingHost (0.3f);
    editor->toggleParam ("peak");
    EXPECT_EQ (peak->getValue(), 1.0f);
    peak->setValueNotifyingHost (0.5f);
    editor->toggleParam ("peak");
    EXPECT_EQ (peak->getValue(), 0.0f);

    // A gesture takes an undo checkpoint first.
    processor->undo.clear();
    // The history was emptied just before, so the undo step found below can only come from this
    // toggle.
    editor->toggleParam ("ref");
    EXPECT_TRUE (processor->readSettings().ref);
    EXPECT_TRUE (processor->undo.availability().undo);

    // Ids that match no parameter are ignored by both calls, and the switch set above keeps its
    // value.
    editor->toggleParam ("nothing");
    editor->setParam ("nothing", 1.0f);
    EXPECT_TRUE (processor->readSettings().ref);

    // setParam() takes the value in the parameter's own units, not the 0 to 1 range used by
    // setValueNotifyingHost() above.
    editor->setParam ("range", 2.0f);
    EXPECT_EQ (processor->readSettings().range, 2);
    editor->setParam ("source", 4.0f);
    EXPECT_EQ (processor->readSettings().source, spcz::R);
}

TEST_F (Commands, EngageKeyFlipsTheBypassAndItsContextClickOpensTheLearnMenu)
{
    auto& key = VantleEditorProbe::engageKey (*editor);
    // Bypass starts on, so one click must turn it off and show the key as engaged, its opposite.
    processor->apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);

    bool clicked = false;
    auto installed = key.onClick;
    key.onClick = [&] { installed(); clicked = true; };
    key.triggerClick();
    ASSERT_TRUE (testsupport::waitFor ([&] { return clicked; }));
    EXPECT_FALSE (processor->readSettings().bypass);
    EXPECT_TRUE (key.engaged);

    // These helpers call the mouse handlers directly, so both menus are recorded by the time they
    // return and no waiting is needed.
    commandstest::rightClick (key);
    commandstest::click (key, juce::ModifierKeys::ctrlModifier);
    ASSERT_EQ (shown.size(), 2u);
    for (const auto& menu : shown)
        EXPECT_EQ (describe (menu.menu).front(), "[header] Bypass");
    // A context click must only open the menu. The Ctrl click uses the left button, so it could
    // otherwise have flipped the bypass as well.
    EXPECT_FALSE (processor->readSettings().bypass);
}

//==============================================================================
TEST (OtherInstances, ClosingAnEditorEndsNothingModalOfTheHostOrAnotherInstance)
{
    // There is no fixture here and `launchMenu` is not replaced, so real windows and a real menu
    // open and the window system must be ready first.
    commandstest::prepareScreen();
    SPCZProcessor firstProcessor, secondProcessor;
    auto first = std::make_unique<VantleEditor> (firstProcessor);
    auto second = std::make_unique<VantleEditor> (secondProcessor);

    // A modal dialog of the host's own, and a box of the other instance.
    juce::Component hostDialog;
    hostDialog.enterModalState (false);
    second->showMessage ("Theirs", "still open");
    first->showMessage ("Mine", "goes with its editor");
    first->headerKeyClicked ("Settings");  // a real menu of the closing editor

    first.reset();
    // Modal states end through the message loop, so a box closed by mistake would only disappear
    // after messages have run.
    testsupport::pump (300);
    // Passing false asks whether the dialog is modal anywhere in the stack. It is not the foremost
    // one, as the other instance's box was opened after it.
    EXPECT_TRUE (hostDialog.isCurrentlyModal (false));
    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0]->getName(), "Theirs");
    // The menu that went away with its editor must not count as a choice.
    EXPECT_EQ (firstProcessor.getCurrentProgram(), 0);

    // The test's own clean-up (the product never ends modal states it did not start).
    hostDialog.exitModalState (0);
    // The remaining box is deleted while the second editor still exists, so that editor has no
    // open box when it is destroyed.
    commandstest::closeAllBoxesOfTheTest();
    juce::PopupMenu::dismissAllActiveMenus();
    second.reset();
}
