// Saving and loading preset files through the file dialog. The system dialog on Linux is an
// external program (zenity); a stand-in first on PATH records what it was asked and answers
// for the user.
#include "tests/editor/MenuFixture.h"

#include <csignal>

namespace
{

// Drives the editor's Save and Load commands through a real child process that stands in for the
// system file dialog. Test and script talk through files in the stub folder: the test writes the
// answer and, if needed, a hold marker, and the script leaves its arguments, working directory and
// process ids there. The answer must be in place before a dialog opens. Results come back through
// the message loop, so the tests wait for an effect they can see, or let the loop run for a while
// when nothing should happen.
class Choosers : public commandstest::MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ::unsetenv ("KDE_FULL_SESSION");
        stubs = std::make_unique<commandstest::StubPath>();
        const auto dir = stubs->folder.getFullPathName();
        // The arguments are written before the process id, so once an id shows up in `pids` they
        // can be read. With a `hold` file present the script waits for `release`, at most 500 x
        // 0.02 = 10 seconds, so a failed test cannot leave it running for long. A non-empty answer
        // is printed with exit code 0, as for a chosen file; otherwise exit code 1 means
        // cancelled.
        stubs->add ("zenity",
                    "dir='" + dir + "'\n"
                    "pwd > \"$dir/cwd\"\n"
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args.$$\"\n"
                    "cp \"$dir/args.$$\" \"$dir/args\"\n"
                    "echo $$ >> \"$dir/pids\"\n"
                    "if [ -e \"$dir/hold\" ]; then\n"
                    "  i=0; while [ ! -e \"$dir/release\" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
                    "fi\n"
                    "echo $$ >> \"$dir/finished\"\n"
                    "if [ -s \"$dir/answer\" ]; then cat \"$dir/answer\"; exit 0; fi\n"
                    "exit 1\n");
        folder = SPCZPresetFile::ensureDefaultFolder();
    }

    void TearDown() override
    {
        MenuTest::TearDown();
        stubs.reset();
    }

    void answer (const juce::File& file) { stubs->file ("answer").replaceWithText (file.getFullPathName()); }
    // The script tests for a non-empty file, so an empty answer leads to the exit code for cancel.
    void answerCancel() { stubs->file ("answer").replaceWithText ({}); }

    juce::StringArray lastArgs() { return juce::StringArray::fromLines (stubs->file ("args").loadFileAsString().trimEnd()); }
    // In the order the dialogs were started, so index 0 is the first one.
    juce::StringArray pids() { return juce::StringArray::fromLines (stubs->file ("pids").loadFileAsString().trimEnd()); }

    // Waits until the stand-in dialog has been asked `count` times in all and has answered.
    bool dialogAnswered (int count)
    {
        // The count runs over the whole test because `finished` is only appended to. A test with
        // several dialogs has to pass the running total.
        return testsupport::waitFor ([&]
        {
            return juce::StringArray::fromLines (stubs->file ("finished").loadFileAsString().trimEnd()).size() >= count;
        });
    }

    // Runs the message loop long enough for a finished dialog's result to arrive.
    void settle() { testsupport::pump (400); }

    // A preset file written by another instance whose range is 120 dB.
    juce::File widePreset()
    {
        // A separate processor, so the settings of the one under test stay as they are and a later
        // change to them can only come from loading.
        SPCZProcessor other;
        other.apvts.getParameter ("range")->setValueNotifyingHost (1.0f);
        const auto outcome = SPCZPresetFile::save (other, folder.getChildFile ("Wide.spectrumpreset"));
        // An EXPECT, because ASSERT can only be used in functions that return void and this one
        // returns the file.
        EXPECT_TRUE (outcome.ok) << outcome.message;
        return outcome.file;
    }

    void chooseFromMenu (int id)
    {
        // Cleared so that the size check counts only the menu opened by this call. The menu is
        // then answered directly with an item id, as if the user had picked it.
        shown.clear();
        editor->headerKeyClicked ("Menu");
        ASSERT_EQ (shown.size(), 1u);
        shown[0].done (id);
    }

    static bool processGone (const juce::String& pid)
    {
        // Killed and not yet reaped counts as gone too.
        const auto stat = juce::File ("/proc/" + pid + "/stat").loadFileAsString();
        // The process name stands in parentheses and may contain some itself, so the state is read
        // after the last one. "123 (zenity) Z 1" leaves "Z 1", a zombie. An empty text means the
        // process entry no longer exists.
        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
    }

    std::unique_ptr<commandstest::StubPath> stubs;
    juce::File folder;
};

} // namespace

// Item 20003 loads and 20002 saves.
TEST_F (Choosers, LoadDialogOpensInThePresetsFolderAndLoadsTheChosenFile)
{
    answer (widePreset());
    chooseFromMenu (20003);
    ASSERT_TRUE (dialogAnswered (1));
    // The script ending is not enough: the result still has to travel through the message loop and
    // be loaded. Range 2 is the 120 dB setting stored in the file.
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor->readSettings().range == 2; }));

    const auto args = lastArgs();
    EXPECT_TRUE (args.contains ("--file-selection"));
    EXPECT_TRUE (args.contains ("--title=Load preset"));
    EXPECT_TRUE (args.contains ("--file-filter=*.spectrumpreset"));
    EXPECT_FALSE (args.contains ("--save"));
    // The folder is handed over as the dialog's working directory, so the script's own record of
    // it is what counts.
    EXPECT_EQ (stubs->file ("cwd").loadFileAsString().trim(), folder.getFullPathName());

    auto& field = VantleEditorProbe::presetField (*editor);
    EXPECT_EQ (field.presetName, "Wide");
    EXPECT_EQ (field.tag, "USER");
    EXPECT_TRUE (commandstest::openBoxes().empty());
}

TEST_F (Choosers, SaveDialogSuggestsThePresetsNameAndAsksBeforeReplacing)
{
    struct Case
    {
        int program;
        // When not empty, this name is suggested in place of the program's own, as in the third
        // case with program 5.
        const char* userName;
        const char* suggested;
    };
    const Case cases[] = {
        { 1, "", "Balance.spectrumpreset" },
        { 0, "", "Init.spectrumpreset" },
        { 5, "Evening mix", "Evening mix.spectrumpreset" },
    };

    int asked = 0;
    for (const auto& c : cases)
    {
        processor->setCurrentProgram (c.program);
        processor->userPresetName = c.userName;
        // Cancelling writes no file, so the cases do not affect each other.
        answerCancel();
        editor->headerKeyClicked ("Save");
        ASSERT_TRUE (dialogAnswered (++asked));

        const auto args = lastArgs();
        EXPECT_TRUE (args.contains ("--save")) << c.suggested;
        EXPECT_TRUE (args.contains ("--confirm-overwrite")) << c.suggested;
        EXPECT_TRUE (args.contains ("--title=Save preset")) << c.suggested;
        EXPECT_TRUE (args.contains ("--file-filter=*.spectrumpreset")) << c.suggested;
        // Only the bare file name is passed. Together with the working directory checked next, it
        // places the suggestion in the presets folder.
        EXPECT_TRUE (args.contains (juce::String ("--filename=") + c.suggested)) << args.joinIntoString (" ");
        EXPECT_EQ (stubs->file ("cwd").loadFileAsString().trim(), folder.getFullPathName());
    }
}

TEST_F (Choosers, SavingWritesTheFileAndTheFieldShowsIt)
{
    processor->setCurrentProgram (1);
    // The normalised value 1 selects the last range, index 2, which is looked for in the saved
    // file below.
    processor->apvts.getParameter ("range")->setValueNotifyingHost (1.0f);
    answer (folder.getChildFile ("Balance.spectrumpreset"));
    chooseFromMenu (20002);
    ASSERT_TRUE (dialogAnswered (1));
    ASSERT_TRUE (testsupport::waitFor ([&] { return folder.getChildFile ("Balance.spectrumpreset").existsAsFile(); }));
    // The file can appear before the editor has updated its field, so the loop runs on a little.
    settle();

    EXPECT_EQ (VantleEditorProbe::presetField (*editor).presetName, "Balance");
    EXPECT_EQ (VantleEditorProbe::presetField (*editor).tag, "USER");

    // Loaded into a fresh processor, so the range can only have come from the file.
    SPCZProcessor other;
    ASSERT_TRUE (SPCZPresetFile::load (other, folder.getChildFile ("Balance.spectrumpreset")).ok);
    EXPECT_EQ (other.readSettings().range, 2);
}

TEST_F (Choosers, CancellingChangesNothingAndSaysNothing)
{
    answerCancel();
    editor->headerKeyClicked ("Save");
    ASSERT_TRUE (dialogAnswered (1));
    chooseFromMenu (20003);
    ASSERT_TRUE (dialogAnswered (2));
    // A cancelled dialog leaves no effect to wait for, so the loop gets a fixed time in which a
    // wrong reaction would show.
    settle();

    EXPECT_TRUE (commandstest::openBoxes().empty());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_TRUE (processor->userPresetName.isEmpty());
}

TEST_F (Choosers, ADamagedFileIsReportedInOneBox)
{
    const auto broken = folder.getChildFile ("Broken.spectrumpreset");
    // The root element is never closed. The range inside it is readable, so applying part of the
    // file would show up as range 2 in the check further down.
    broken.replaceWithText ("<SpectrumAnalyzer product=\"SpectrumAnalyzer\"><PARAM id=\"range\" value=\"2\"/>");
    answer (broken);
    chooseFromMenu (20003);
    ASSERT_TRUE (dialogAnswered (1));
    ASSERT_TRUE (testsupport::waitFor ([] { return ! commandstest::openBoxes().empty(); }));

    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0]->getName(), "The preset was not loaded");
    EXPECT_EQ (commandstest::boxText (*boxes[0]),
               "The preset was not loaded. \"Broken.spectrumpreset\" is damaged or incomplete, so it was not loaded.");
    EXPECT_EQ (commandstest::buttonTexts (*boxes[0]), (std::vector<std::string> { "OK" }));
    EXPECT_EQ (processor->readSettings().range, 1);
    // Shows that Escape closes the box, and leaves none open behind the test.
    EXPECT_TRUE (commandstest::dismissWith (*boxes[0], juce::KeyPress::escapeKey));
}

TEST_F (Choosers, AUserFileRemovedSinceTheMenuWasBuiltIsReported)
{
    // Written before the menu opens, so the menu lists it. As the only user preset it has the id
    // 10000 used below.
    const auto wide = widePreset();
    editor->headerKeyClicked ("Menu");
    ASSERT_EQ (shown.size(), 1u);
    wide.deleteFile();
    shown[0].done (10000);

    // No waiting here: this path has no dialog process, and the box is there as soon as the menu's
    // answer returns.
    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (commandstest::boxText (*boxes[0]),
               "The preset was not loaded. \"Wide.spectrumpreset\" could not be found.");
}

TEST_F (Choosers, ANameWithoutTheExtensionNeverReplacesTheFileItLeadsTo)
{
    const auto existing = folder.getChildFile ("Mix.spectrumpreset");
    // Not a preset at all, so any write to the file would change this text.
    existing.replaceWithText ("kept as it was");
    answer (folder.getChildFile ("Mix"));  // the dialog asked about "Mix", which does not exist
    editor->headerKeyClicked ("Save");
    ASSERT_TRUE (dialogAnswered (1));
    ASSERT_TRUE (testsupport::waitFor ([] { return ! commandstest::openBoxes().empty(); }));

    const auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (commandstest::boxText (*boxes[0]),
               "The preset was not saved. \"Mix.spectrumpreset\" already exists, so the preset was not saved "
               "over it. Choose that file to replace it, or choose another name.");
    EXPECT_EQ (existing.loadFileAsString(), "kept as it was");
    // The bare name must not be written either; the save is refused as a whole.
    EXPECT_FALSE (folder.getChildFile ("Mix").exists());
    EXPECT_TRUE (processor->userPresetName.isEmpty());
}

TEST_F (Choosers, TheHostsWorkingDirectoryIsKept)
{
    const auto hostDirectory = juce::File::createTempFile ("host-cwd");
    // createTempFile only picks an unused name, so the directory has to be made.
    hostDirectory.createDirectory();
    const auto before = juce::File::getCurrentWorkingDirectory();
    hostDirectory.setAsCurrentWorkingDirectory();

    answer (widePreset());
    chooseFromMenu (20003);
    // Checked right after the dialog is started. The working directory belongs to the whole
    // process, so it may be changed only while the dialog is being launched, not for as long as it
    // is open.
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), hostDirectory);
    ASSERT_TRUE (dialogAnswered (1));
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor->readSettings().range == 2; }));

    // The dialog ran in the presets folder, and the process is back where it was.
    EXPECT_EQ (stubs->file ("cwd").loadFileAsString().trim(), folder.getFullPathName());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), hostDirectory);

    // Restored before the directory is deleted, so that later tests do not run in one that is
    // gone.
    before.setAsCurrentWorkingDirectory();
    hostDirectory.deleteRecursively();
}

TEST_F (Choosers, ASecondDialogClosesTheFirst)
{
    const auto wide = widePreset();
    // Both dialogs would give this same file as their answer. If the save dialog still got
    // through, it would overwrite the preset, and comparing with this text would reveal it.
    const auto wideText = wide.loadFileAsString();
    stubs->file ("hold").create();
    answer (wide);

    editor->headerKeyClicked ("Save");
    // The script records its id before it starts to wait, so at this point the first dialog is
    // open and held.
    ASSERT_TRUE (testsupport::waitFor ([&] { return pids().size() == 1; }));
    auto* first = VantleEditorProbe::chooser (*editor);

    chooseFromMenu (20003);
    ASSERT_TRUE (testsupport::waitFor ([&] { return pids().size() == 2; }));
    EXPECT_NE (VantleEditorProbe::chooser (*editor), first);
    // Gone while `hold` is still in force, so it was closed from outside and did not end by
    // itself.
    EXPECT_TRUE (testsupport::waitFor ([&] { return processGone (pids()[0]); }));

    // Lets the remaining load dialog answer.
    stubs->file ("release").create();
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor->readSettings().range == 2; }));
    settle();
    EXPECT_EQ (wide.loadFileAsString(), wideText);  // the save dialog never answered
    EXPECT_TRUE (commandstest::openBoxes().empty());
}

TEST_F (Choosers, ClosingTheEditorClosesItsDialogAndItsResultIsDropped)
{
    stubs->file ("hold").create();
    // A real answer is ready, so a dialog that survived the editor would have something to save.
    answer (folder.getChildFile ("Late.spectrumpreset"));
    editor->headerKeyClicked ("Save");
    ASSERT_TRUE (testsupport::waitFor ([&] { return pids().size() == 1; }));

    editor.reset();
    EXPECT_TRUE (testsupport::waitFor ([&] { return processGone (pids()[0]); }));
    // Released only after the editor is gone, giving a late result every chance to arrive before
    // the checks.
    stubs->file ("release").create();
    settle();

    EXPECT_FALSE (folder.getChildFile ("Late.spectrumpreset").exists());
    EXPECT_TRUE (processor->userPresetName.isEmpty());
    EXPECT_TRUE (commandstest::openBoxes().empty());
}

TEST_F (Choosers, ClosingAnEditorClosesOnlyItsOwnBoxes)
{
    // Declared before its editor, so it is still alive when that editor is destroyed.
    SPCZProcessor otherProcessor;
    auto other = std::make_unique<VantleEditor> (otherProcessor);

    editor->showMessage ("Mine", "first");
    other->showMessage ("Theirs", "second");
    ASSERT_EQ (commandstest::openBoxes().size(), 2u);

    // Must take down the box named Mine and leave the other, although both belong to the same
    // process.
    editor.reset();
    const auto left = commandstest::openBoxes();
    ASSERT_EQ (left.size(), 1u);
    EXPECT_EQ (left[0]->getName(), "Theirs");

    other.reset();
    EXPECT_TRUE (commandstest::openBoxes().empty());
}
