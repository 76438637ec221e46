// Opening the presets folder and the manual: the desktop's opener (xdg-open) is a stand-in first
// on PATH that records its arguments and exits as the test asks.
#include "tests/editor/MenuFixture.h"

#include "platform/Opener.h"

#include <optional>

using spcz::platform::Opener;

namespace
{

// The stand-in opener: writes its arguments, one per line, to "opened"; with "hold" present it
// waits for "release" (giving up after 5 s with error 9); with "signal" present it ends itself
// with that signal; otherwise exits with the number in "exit" (0 when there is none).
void addOpenerStub (const commandstest::StubPath& stubs)
{
    const auto dir = stubs.folder.getFullPathName();
    // The arguments and their count are written first and the rename to "opened" comes last, so a
    // test that sees "opened" can read both files complete. The "hold" wait comes before "signal"
    // and "exit", which lets a test combine a held opener with a failure. Both of those are tested
    // with -s, so an empty file counts as none. The sleep after kill keeps the script from running
    // on to exit 0 before the signal takes effect.
    stubs.add ("xdg-open",
               "dir='" + dir + "'\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/opened.tmp\"\n"
               "echo $# > \"$dir/count\"\n"
               "mv \"$dir/opened.tmp\" \"$dir/opened\"\n"
               "if [ -e \"$dir/hold\" ]; then\n"
               "  i=0; while [ ! -e \"$dir/release\" ]; do sleep 0.02; i=$((i+1)); [ $i -lt 250 ] || exit 9; done\n"
               "fi\n"
               "if [ -s \"$dir/signal\" ]; then kill -s $(cat \"$dir/signal\") $$; sleep 5; fi\n"
               "if [ -s \"$dir/exit\" ]; then exit $(cat \"$dir/exit\"); fi\n"
               "exit 0\n");
}

class OpenerTest : public ::testing::Test
{
protected:
    void SetUp() override { addOpenerStub (stubs); }

    // Opens and waits for the result on the message loop.
    std::optional<Opener::Result> openAndWait (const std::function<void (Opener&, Opener::Done)>& open)
    {
        // Stays empty when no result arrives within the wait, so callers assert has_value() before
        // they read it.
        std::optional<Opener::Result> result;
        open (opener, [&] (const Opener::Result& r) { result = r; });
        testsupport::waitFor ([&] { return result.has_value(); });
        return result;
    }

    // The raw text, with the newline the script puts after each argument; expected values
    // therefore end in "\n".
    juce::String opened() { return stubs.file ("opened").loadFileAsString(); }
    // Tells one argument from several: an argument that itself contained a newline would look like
    // two in "opened", but counts as one here.
    juce::String count() { return stubs.file ("count").loadFileAsString().trim(); }

    commandstest::StubPath stubs;
    Opener opener;
    const juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
};

} // namespace

// The name is full of shell syntax: quotes, a semicolon before a touch, two command substitutions,
// a pipe and a redirection. Passed through a shell it would be split and partly run, so the count
// would not be 1 and "pwned" could appear in the home folder.
TEST_F (OpenerTest, AFolderGoesToTheOpenerAsItsOneArgument)
{
    // The slash inside the name makes this two nested folders, the outer one ending in $HOME;
    // createDirectory makes the parent as well.
    const auto folder = home.getChildFile ("Presets; touch \"$HOME/pwned\" $(id) `id` & | > x");
    ASSERT_TRUE (folder.createDirectory());

    const auto result = openAndWait ([&] (Opener& o, Opener::Done done) { o.openFolder (folder, done); });
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok) << result->message;
    EXPECT_EQ (opened(), folder.getFullPathName() + "\n");
    EXPECT_EQ (count(), "1");
    EXPECT_FALSE (home.getChildFile ("pwned").exists());
    EXPECT_FALSE (home.getChildFile ("x").exists());
}

// The &, $(id), semicolon and quotes must arrive neither escaped nor interpreted.
TEST_F (OpenerTest, AnHttpsAddressGoesToTheOpenerAsItIs)
{
    const juce::String address ("https://manual.example.invalid/page?a=1&b=$(id);c='d'");
    const auto result = openAndWait ([&] (Opener& o, Opener::Done done) { o.openAddress (address, done); });
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok) << result->message;
    EXPECT_EQ (opened(), address + "\n");
    EXPECT_EQ (count(), "1");
}

// Each address is tried twice: against the static check, and through openAddress, which must still
// call back, with a failure. The one with a leading dash would otherwise reach the program looking
// like an option.
TEST_F (OpenerTest, OtherAddressesAreRefusedWithoutStartingAnything)
{
    for (const char* address : { "http://example.invalid/", "file:///etc/passwd", "https://", "javascript:alert(1)",
                                 "-https://example.invalid/", "https://example.invalid/a b", "https://example.invalid/\n",
                                 "ftp://example.invalid/", "", "/home" })
    {
        EXPECT_FALSE (Opener::isOpenableAddress (address)) << address;
        const auto result = openAndWait ([&] (Opener& o, Opener::Done done) { o.openAddress (address, done); });
        ASSERT_TRUE (result.has_value()) << address;
        EXPECT_FALSE (result->ok) << address;
        EXPECT_EQ (result->message, "Only https addresses are opened, and this is not one.") << address;
    }
    // Looked at once after the loop, which covers all the addresses: a single start would have
    // left the file behind.
    EXPECT_FALSE (stubs.file ("opened").exists());
    // The counterpart: a check that refused everything would pass the loop but fail here.
    EXPECT_TRUE (Opener::isOpenableAddress ("https://www.example.invalid/veyrant-spectrum-analyzer-manual"));
}

// openFolder is expected to fail on a folder that does not exist, so a caller that wants it made
// has to make it before the call.
TEST_F (OpenerTest, AMissingFolderIsReportedWithoutStartingAnything)
{
    const auto missing = home.getChildFile ("nowhere");
    const auto result = openAndWait ([&] (Opener& o, Opener::Done done) { o.openFolder (missing, done); });
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->message, "The folder " + missing.getFullPathName() + " does not exist and could not be made.");
    EXPECT_FALSE (stubs.file ("opened").exists());
}

// A plain TEST, because the fixture's SetUp would put an xdg-open on the path. The folder is the
// home folder, which exists, so the error can only be about the program.
TEST (OpenerMissing, AMissingOpenerIsReported)
{
    commandstest::StubPath nothingOnPath (true);
    Opener opener;
    std::optional<Opener::Result> result;
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    opener.openFolder (folder, [&] (const Opener::Result& r) { result = r; });
    ASSERT_TRUE (testsupport::waitFor ([&] { return result.has_value(); }));
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->message, "xdg-open, the program that opens the folder " + folder.getFullPathName()
                                    + ", was not found. It comes with the xdg-utils package.");
}

TEST_F (OpenerTest, AnOpenerThatFailsIsReported)
{
    // Written before the opening, since the script reads it during its run.
    stubs.file ("exit").replaceWithText ("4");
    const auto result = openAndWait ([&] (Opener& o, Opener::Done done) { o.openFolder (home, done); });
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->message, "xdg-open could not open the folder " + home.getFullPathName() + " (it ended with error 4).");
}

TEST_F (OpenerTest, AnOpenerEndedByASignalIsReported)
{
    // The framework's child process reads a program that a signal ended as one that exited with 0.
    stubs.file ("signal").replaceWithText ("TERM");
    const auto result = openAndWait ([&] (Opener& o, Opener::Done done) { o.openFolder (home, done); });
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    // TERM is signal 15 on Linux. The message has to name the signal; taken for an exit with 0,
    // this run would be reported as a success.
    EXPECT_EQ (result->message, "xdg-open could not open the folder " + home.getFullPathName() + " (it was ended by signal 15).");
}

TEST_F (OpenerTest, TheMessageThreadRunsOnWhileTheOpenerRuns)
{
    // The stand-in waits for a file that this thread writes only after openFolder returned: an
    // opener waited for on this thread would end with error 9 instead.
    stubs.file ("hold").create();
    std::optional<Opener::Result> result;
    opener.openFolder (home, [&] (const Opener::Result& r) { result = r; });
    // Once "opened" exists the script is running and held at its wait, so the missing result below
    // means still running, not yet to start.
    ASSERT_TRUE (testsupport::waitFor ([&] { return stubs.file ("opened").exists(); }));
    EXPECT_FALSE (result.has_value());
    stubs.file ("release").create();

    ASSERT_TRUE (testsupport::waitFor ([&] { return result.has_value(); }));
    EXPECT_TRUE (result->ok) << result->message;
}

// The bound of 200 ms is far below the 5 s the script holds out. If the Opener waited for the end
// instead, it would get error 9 and ok would be false.
TEST_F (OpenerTest, AnOpenerStillRunningAfterTheBoundCountsAsStarted)
{
    stubs.file ("hold").create();
    opener.waitBoundMs = 200;
    const auto result = openAndWait ([&] (Opener& o, Opener::Done done) { o.openFolder (home, done); });
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok) << result->message;
    // Lets the script that is still waiting end now instead of polling up to its limit after the
    // test.
    stubs.file ("release").create();
}

// The order matters: the script must be running before the Opener is destroyed, and be released
// only afterwards, so that its end falls when nobody is left to report to.
TEST_F (OpenerTest, AResultAfterTheOpenerIsGoneIsDropped)
{
    stubs.file ("hold").create();
    auto owned = std::make_unique<Opener>();
    bool called = false;
    owned->openFolder (home, [&] (const Opener::Result&) { called = true; });
    ASSERT_TRUE (testsupport::waitFor ([&] { return stubs.file ("opened").exists(); }));

    owned.reset();
    stubs.file ("release").create();
    // The script polls every 20 ms, so 300 ms of message loop leaves time for its end to be
    // noticed and a late callback to be delivered.
    testsupport::pump (300);
    EXPECT_FALSE (called);
}

//==============================================================================
namespace
{
class EditorOpens : public commandstest::MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        addOpenerStub (stubs);
    }

    bool opened() { return testsupport::waitFor ([&] { return stubs.file ("opened").exists(); }); }
    juce::String argument() { return stubs.file ("opened").loadFileAsString(); }

    commandstest::StubPath stubs;
};
} // namespace

TEST_F (EditorOpens, HelpOpensTheManualOnTheMakersSite)
{
    editor->headerKeyClicked ("Help");
    ASSERT_TRUE (opened());
    EXPECT_EQ (argument(), "https://www.talmsamples.com/veyrant-spectrum-analyzer-manual\n");
    // A success shows nothing, so the loop runs on for a while to give an unwanted box time to
    // appear.
    testsupport::pump (200);
    EXPECT_TRUE (commandstest::openBoxes().empty());
}

TEST_F (EditorOpens, OpenPresetsFolderMakesTheFolderAndOpensIt)
{
    // The folder must be missing at the start, or the check that it was made would prove nothing.
    ASSERT_FALSE (SPCZPresetFile::defaultFolder().exists());
    editor->headerKeyClicked ("Menu");
    ASSERT_EQ (shown.size(), 1u);
    // Answers the menu as if the item with id 20004 had been chosen.
    shown[0].done (20004);
    ASSERT_TRUE (opened());
    EXPECT_TRUE (SPCZPresetFile::defaultFolder().isDirectory());
    EXPECT_EQ (argument(), SPCZPresetFile::defaultFolder().getFullPathName() + "\n");
}

// Two failures in one test: a program that ends with an error, then one that cannot be found. Each
// box carries a sentence on what was not opened, followed by the Opener's message.
TEST_F (EditorOpens, AFailedOpeningIsShownInABox)
{
    stubs.file ("exit").replaceWithText ("3");
    editor->headerKeyClicked ("Help");
    ASSERT_TRUE (testsupport::waitFor ([] { return ! commandstest::openBoxes().empty(); }));
    auto boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (commandstest::boxText (*boxes[0]),
               "The manual was not opened. xdg-open could not open "
               "https://www.talmsamples.com/veyrant-spectrum-analyzer-manual (it ended with error 3).");
    // The first box must be closed before the second part, which waits for any box and then
    // expects exactly one.
    ASSERT_TRUE (commandstest::dismissWith (*boxes[0], juce::KeyPress::returnKey));

    stubs.file ("xdg-open").deleteFile();
    {
        // This path is in force only inside the block, which lasts until the second box is up.
        commandstest::StubPath nothingOnPath (true);
        editor->chooseMainItem (20004);
        ASSERT_TRUE (testsupport::waitFor ([] { return ! commandstest::openBoxes().empty(); }));
    }
    boxes = commandstest::openBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (commandstest::boxText (*boxes[0]),
               "The presets folder was not opened. xdg-open, the program that opens the folder "
                   + SPCZPresetFile::defaultFolder().getFullPathName().toStdString()
                   + ", was not found. It comes with the xdg-utils package.");
}

TEST_F (EditorOpens, AResultAfterTheEditorIsGoneShowsNothing)
{
    stubs.file ("hold").create();
    // With an exit of 0 no box would be due anyway; the error makes the empty list at the end mean
    // that the result was dropped.
    stubs.file ("exit").replaceWithText ("4");
    editor->headerKeyClicked ("Help");
    ASSERT_TRUE (opened());
    editor.reset();
    stubs.file ("release").create();
    testsupport::pump (300);
    EXPECT_TRUE (commandstest::openBoxes().empty());
}
