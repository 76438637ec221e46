// Downloads on disk and the installer hand-off: the private download folder, clean-up that
// spares another instance's live download, installer names, hashing, the progress throttle, the
// second check before opening, and stub openers first on PATH.
#include "UpdateTestSupport.h"

#include "tests/support/MessageLoop.h"
#include "update/DownloadFolder.h"
#include "update/SystemOpen.h"
#include "update/UpdateCard.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using namespace talmsamples::update;
using testsupport::waitFor;

namespace
{
using updatetest::permissionsOf;
using updatetest::randomBytes;

// PATH replaced for the lifetime of the object.
struct PathOverride
{
    // The old value is read in the initialiser list, before setenv overwrites it. PATH is
    // replaced, not extended, so a program outside the given folder is not found by its bare name.
    // It belongs to the whole process, so child processes started meanwhile inherit it.
    explicit PathOverride (const juce::String& path)
        : saved (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        ::setenv ("PATH", path.toRawUTF8(), 1);
    }
    ~PathOverride() { ::setenv ("PATH", saved.toRawUTF8(), 1); }
    const juce::String saved;
};

// A folder holding an `xdg-open` that records its arguments and exits with `status`.
juce::File stubOpener (int status)
{
    // The stub writes the number of its arguments on the first line of the file called and then
    // one argument per line, so a path split at its spaces would show as a count above 1. The test
    // reads that file from the returned folder.
    const auto dir = updatetest::freshFolder ("stub-bin");
    const auto script = dir.getChildFile ("xdg-open");
    // Written aside and renamed, so that a reader never sees half of it.
    const auto called = dir.getChildFile ("called").getFullPathName();
    // mv is given by its full path because PathOverride leaves the stub's folder alone on PATH,
    // while printf is built into the usual shells. The fixed newline keeps the script readable for
    // sh.
    script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + called + ".part\"\n/bin/mv \"" + called
                                + ".part\" \"" + called + "\"\nexit " + juce::String (status) + "\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return dir;
}

// Gives the checker a sized parent component to show its card in, without a plugin editor.
struct Host
{
    Host() { component.setSize (960, 600); }
    juce::Component component;
};

// Replaces the built-in public key with that of the test seed. The download base is a child that
// is not created here, so the code under test has to make it and set its permissions itself.
Settings settingsFor (const Platform& platform)
{
    auto s = Settings::builtIn();
    s.publicKey = updatetest::publicKeyOf (updatetest::testSeed());
    s.downloadBase = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    s.platform = platform;
    return s;
}

// A checker in the `ready` phase with a verified installer in a download folder of its own.
struct Ready
{
    // Skips the check and the download and fills in by hand what they would have left: release,
    // listed size and hash, the file and the phase. The hash comes from externalSha256 and not
    // from sha256Of, so a fault in the checker's own hashing cannot hide itself.
    explicit Ready (const Platform& platform = Platform::linuxX64())
        : checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settingsFor (platform))
    {
        folder = makeDownloadFolder (checker.settings.downloadBase, "SpectrumAnalyzer");
        file = folder.getChildFile (installerFileName ("SpectrumAnalyzer", *Version::parse ("1.1.0"), platform));
        const auto data = randomBytes (70000);
        file.replaceWithData (data.getData(), data.getSize());
        checker.release.name = "Veyrant Spectrum Analyzer";
        checker.release.version = *Version::parse ("1.1.0");
        checker.installer.size = (juce::int64) data.getSize();
        checker.installer.sha256 = updatetest::externalSha256 (data);
        checker.downloaded = file;
        checker.phase = UpdateChecker::ready;
    }

    // The click moves to verifying before it returns, and the outcome arrives later, while waitFor
    // runs. The ASSERT leaves only this method, so a test goes on to its own checks after a
    // timeout.
    void open()
    {
        checker.primaryClicked();  // "Open the installer"
        EXPECT_EQ (checker.phase, UpdateChecker::verifying);
        ASSERT_TRUE (waitFor ([&] { return checker.phase != UpdateChecker::verifying; }));
    }

    // Builds the whole message for an opener failure, including the full path of the kept file, so
    // that the tests compare the exact text.
    juce::String savedAtText (const juce::String& reason) const
    {
        return reason + ". It is saved at " + file.getFullPathName()
               + " -- you can open it from there, or get it from the download page.";
    }

    // Declared before checker, whose constructor takes host.component. Members are destroyed in
    // reverse order, so the component also outlives the checker.
    Host host;
    UpdateChecker checker;
    juce::File folder, file;
};

const juce::String refusedTitle = "The download could not be verified";
const juce::String refusedText = "It did not match the signed update information, so it was deleted and not opened. "
                                 "Try again, or get the installer from the download page.";
} // namespace

//==============================================================================
TEST (DownloadFolder, IsPrivateToTheUser)
{
    // The base does not exist yet, so the 0700 checked below comes from makeDownloadFolder and not
    // from the test.
    const auto base = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    const auto folder = makeDownloadFolder (base, "SpectrumAnalyzer");
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_EQ (permissionsOf (base), 0700);
    EXPECT_EQ (permissionsOf (folder), 0700);
    EXPECT_TRUE (folder.getFileName().startsWith ("SpectrumAnalyzer-"));
    // "SpectrumAnalyzer-" is 17 characters long, so substring (17) is the suffix alone, which has
    // to be lower-case hex.
    EXPECT_TRUE (folder.getFileName().substring (17).containsOnly ("0123456789abcdef"));
    // A second call for the same product gets a folder of its own, so two instances do not write
    // into each other's.
    EXPECT_NE (makeDownloadFolder (base, "SpectrumAnalyzer"), folder);

    const auto defaultBase = defaultDownloadBase();
    EXPECT_EQ (defaultBase.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    // The temp directory can be shared between users, so the user id in the name gives each user a
    // separate base.
    EXPECT_EQ (defaultBase.getFileName(), "Talm Samples Updates-" + juce::String ((int) ::getuid()));
}

TEST (DownloadFolder, ASymlinkOrASharedFolderInItsPlaceIsRefused)
{
    const auto root = updatetest::freshFolder ("base");
    const auto elsewhere = root.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    const auto planted = root.getChildFile ("Talm Samples Updates");
    // Makes planted a link that points to elsewhere. Following it would put downloads in a folder
    // that someone else chose.
    ASSERT_TRUE (elsewhere.createSymbolicLink (planted, true));
    EXPECT_TRUE (prepareDownloadBase (planted).failed());
    EXPECT_EQ (prepareDownloadBase (planted).getErrorMessage(),
               "the download folder " + planted.getFullPathName() + " is not private to this user");
    // An empty juce::File is how makeDownloadFolder reports failure; callers have to test for it
    // before they use the result.
    EXPECT_EQ (makeDownloadFolder (planted, "SpectrumAnalyzer"), juce::File());
    // Shows that the refusal came before anything was written through the link.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    const auto shared = root.getChildFile ("shared");
    shared.createDirectory();
    ::chmod (shared.getFullPathName().toRawUTF8(), 0777);
    // A base with mode 0777 is refused and not quietly tightened, since others may already have
    // put something in it.
    EXPECT_TRUE (prepareDownloadBase (shared).failed());
    EXPECT_EQ (makeDownloadFolder (shared, "SpectrumAnalyzer"), juce::File());
}

TEST (DownloadFolder, CleanUpSparesAnotherInstancesLiveDownload)
{
    const auto base = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    // This folder holds a finished installer and was never locked, so nothing protects it from the
    // clean-up.
    const auto finished = makeDownloadFolder (base, "SpectrumAnalyzer");
    finished.getChildFile ("SpectrumAnalyzer-1.0.9-linux-x64.tar.gz").replaceWithText ("old");
    const auto closedSession = makeDownloadFolder (base, "SpectrumAnalyzer");
    { LiveDownload ended (closedSession); }  // its lock file stays, nobody holds it
    const auto live = makeDownloadFolder (base, "SpectrumAnalyzer");
    // Shares the base but not the product name, to show that the clean-up goes by product.
    const auto otherProduct = makeDownloadFolder (base, "OtherProduct");

    // The other instance holds its folder through its own open file.
    LiveDownload otherInstance (live);
    ASSERT_TRUE (otherInstance.held());
    EXPECT_TRUE (LiveDownload::isHeld (live));
    // A lock file left behind does not count: the folder is live only while someone holds the
    // lock. Without this, folders of ended sessions would pile up.
    EXPECT_FALSE (LiveDownload::isHeld (closedSession));

    // Of the four folders, the two unheld ones of this product go. The held one and the one of the
    // other product stay.
    removeEarlierDownloads (base, "SpectrumAnalyzer");
    EXPECT_FALSE (finished.exists());
    EXPECT_FALSE (closedSession.exists());
    EXPECT_TRUE (live.isDirectory());
    EXPECT_TRUE (otherProduct.isDirectory());
}

TEST (DownloadFolder, InstallerNamesFollowThePlatform)
{
    const auto v = *Version::parse ("1.1.0");
    EXPECT_EQ (installerFileName ("SpectrumAnalyzer", v, Platform::linuxX64()), "SpectrumAnalyzer-1.1.0-linux-x64.tar.gz");
    EXPECT_EQ (installerFileName ("SpectrumAnalyzer", v, Platform::windows()), "SpectrumAnalyzer-1.1.0-Setup.exe");
    EXPECT_EQ (installerFileName ("SpectrumAnalyzer", v, Platform::macOS()), "SpectrumAnalyzer-1.1.0.pkg");
    // The name is built from the parsed version and not from the text as written: "v01.2" loses
    // its v and its leading zero and becomes 1.2.
    EXPECT_EQ (installerFileName ("SpectrumAnalyzer", *Version::parse ("v01.2"), Platform::linuxX64()),
               "SpectrumAnalyzer-1.2-linux-x64.tar.gz");
    // Ties the suite to a Linux build; the opener tests with their shell script stub depend on
    // that too.
    EXPECT_EQ (Platform::thisBuild().key, "linux-x64");
    EXPECT_EQ (Platform::thisBuild().system, "Linux");
    EXPECT_EQ (Platform::windows().key, "win-x64");
    EXPECT_EQ (Platform::macOS().key, "mac-universal");
}

TEST (DownloadFolder, HashesInChunksAndStopsWhenAsked)
{
    // An odd size cannot be a multiple of an even chunk size, so the last read is likely to be a
    // short one.
    const auto data = randomBytes (300001);
    const auto file = updatetest::freshFolder ("hash").getChildFile ("blob");
    file.replaceWithData (data.getData(), data.getSize());
    EXPECT_EQ (sha256Of (file), updatetest::externalSha256 (data));
    // A file that cannot be read gives an empty string, the same result as a cancelled run, so
    // callers must not take it for a hash.
    EXPECT_EQ (sha256Of (file.getSiblingFile ("missing")), "");

    int asked = 0;
    // The callback answers false twice and true the third time. Hashing then stops without asking
    // again, so asked ends at 3.
    EXPECT_EQ (sha256Of (file, [&] { return ++asked > 2; }), "");
    EXPECT_EQ (asked, 3) << "cancellation is not checked between chunks";

    // The hash is compared without regard to case. The size has to match as well: 300000 fails
    // below although the hash is right.
    EXPECT_TRUE (fileMatches (file, 300001, updatetest::externalSha256 (data).toUpperCase()));
    EXPECT_FALSE (fileMatches (file, 300000, updatetest::externalSha256 (data)));
}

TEST (DownloadProgress, ReportsEvery80MsAcrossTheCountersWrap)
{
    struct Row { juce::uint32 now, last; juce::int64 bytes; bool due; };
    // The elapsed time is an unsigned 32-bit difference, which stays right when the counter wraps:
    // 5 minus 0xfffffff0 is 21, below 80, while 100 minus 0xfffffff0 is 116. The second row is
    // exactly 80 ms and already due. In the third, 50 ms is too early, but all 100 bytes are in.
    const Row rows[] = {
        { 1000, 950, 10, false },
        { 1000, 920, 10, true },
        { 1000, 950, 100, true },              // the last report always goes out
        { 5, 0xfffffff0u, 10, false },          // 21 ms across the wrap
        { 100, 0xfffffff0u, 10, true },         // 116 ms across the wrap
        { 0xfffffff0u, 5, 10, true },            // the clock of the first report, 1000 ms back
    };
    for (const auto& row : rows)
        EXPECT_EQ (progressReportDue (row.now, row.last, row.bytes, 100), row.due) << row.now << " " << row.last;
}

//==============================================================================
TEST (InstallerHandOff, AnOpenerThatSucceedsOpensTheInstaller)
{
    Ready r;
    const auto bin = stubOpener (0);
    PathOverride path (bin.getFullPathName());
    r.open();
    EXPECT_EQ (r.checker.phase, UpdateChecker::installerOpen) << r.checker.errorText;
    juce::StringArray called;
    called.addLines (bin.getChildFile ("called").loadFileAsString());
    // Fatal when lines are missing, since the next checks index the count and the path.
    ASSERT_GE (called.size(), 2);
    EXPECT_EQ (called[0], "1") << "the path was split into several arguments";
    EXPECT_EQ (called[1], r.file.getFullPathName());
    // The opener gets the path and not a copy, so the installer has to stay on disk after the
    // hand-off.
    EXPECT_TRUE (r.file.existsAsFile());
}

TEST (InstallerHandOff, AFailingOrMissingOpenerShowsWhereTheFileIsAsATable)
{
    struct Row
    {
        const char* name;
        int status;       // -1: no opener on PATH
        Platform platform;
        juce::String reason;
    };
    // The Windows and macOS rows have a stub that would exit with 0, yet they fail: those
    // platforms do not go through xdg-open. The reason text follows the platform, not the exit
    // code.
    const Row rows[] = {
        { "opener exits 1", 1, Platform::linuxX64(), "Linux would not open the installer" },
        { "opener exits 4", 4, Platform::linuxX64(), "Linux would not open the installer" },
        { "no opener", -1, Platform::linuxX64(), "Linux would not open the installer" },
        { "the Windows shell refusing", 0, Platform::windows(), "Windows would not start the installer" },
        { "no macOS installer app", 0, Platform::macOS(), "macOS would not open the installer" },
    };
    for (const auto& row : rows)
    {
        Ready r (row.platform);
        // An empty folder as the whole PATH means that no opener can be found, even on a machine
        // that has one installed.
        const auto bin = row.status >= 0 ? stubOpener (row.status) : updatetest::freshFolder ("empty-bin");
        PathOverride path (bin.getFullPathName());
        r.open();
        EXPECT_EQ (r.checker.phase, UpdateChecker::failed) << row.name;
        EXPECT_EQ (r.checker.errorTitle, "The installer didn't open") << row.name;
        EXPECT_EQ (r.checker.errorText, r.savedAtText (row.reason)) << row.name;
        // Here the file passed its check and only the opener failed, so it is kept for the user to
        // open by hand. A file that fails the check is deleted instead.
        EXPECT_TRUE (r.file.existsAsFile()) << row.name;
    }
}

TEST (InstallerHandOff, TheSecondCheckCatchesAFileChangedOrGoneAsATable)
{
    struct Row
    {
        const char* name;
        std::function<void (const juce::File&)> change;
    };
    // The rows cover separate ways to fail: the changed byte keeps the size at 70000, so the hash
    // has to catch it, growing gives 70001 bytes, and the last two leave no file to read at the
    // path.
    const Row rows[] = {
        { "one byte changed", [] (const juce::File& f)
          {
              juce::MemoryBlock b;
              f.loadFileAsData (b);
              // Flipping one bit always gives a different byte, whatever the random data holds
              // there.
              b[100] = (char) (b[100] ^ 1);
              f.replaceWithData (b.getData(), b.getSize());
          } },
        { "grown", [] (const juce::File& f) { f.appendText ("x"); } },
        { "vanished", [] (const juce::File& f) { f.deleteFile(); } },
        { "replaced by a folder", [] (const juce::File& f) { f.deleteFile(); f.createDirectory(); } },
    };
    for (const auto& row : rows)
    {
        Ready r;
        const auto bin = stubOpener (0);
        PathOverride path (bin.getFullPathName());
        // The change falls between the finished download and the click, the gap that the second
        // check is there to cover.
        row.change (r.file);
        r.open();
        EXPECT_EQ (r.checker.phase, UpdateChecker::failed) << row.name;
        EXPECT_EQ (r.checker.errorTitle, refusedTitle) << row.name;
        EXPECT_EQ (r.checker.errorText, refusedText) << row.name;
        // The whole download folder goes, not just the file, and the checker forgets its path, so
        // a later click cannot reach it.
        EXPECT_FALSE (r.folder.exists()) << row.name << ": the folder was kept";
        EXPECT_EQ (r.checker.downloaded, juce::File()) << row.name;
        EXPECT_FALSE (bin.getChildFile ("called").exists()) << row.name << ": a changed file was opened";
    }
}

TEST (InstallerHandOff, AFailedCardOpensOnlyAnHttpsPage)
{
    const auto bin = stubOpener (0);
    PathOverride path (bin.getFullPathName());
    struct Row { const char* page; juce::String opened; };
    // Only the first row opens the release's own page. Plain http, an empty page and an address
    // with a space all fall back to the built-in page.
    const Row rows[] = {
        { "https://talmsamples.com/spectrum/1.1", "https://talmsamples.com/spectrum/1.1" },
        { "http://talmsamples.com/spectrum", Settings::builtIn().fallbackPage },
        { "", Settings::builtIn().fallbackPage },
        { "https://talmsamples.com/spectrum 1.1", Settings::builtIn().fallbackPage },  // the opener refuses it
    };
    for (const auto& row : rows)
    {
        // Removes the record of the previous row; otherwise the wait below would end at once on
        // the old file.
        bin.getChildFile ("called").deleteFile();
        Host host;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settingsFor (Platform::linuxX64()));
        checker.release.page = row.page;
        checker.errorTitle = "Download refused";
        // The failed state is set by hand, so the card has to be shown explicitly before it can be
        // clicked and seen to close.
        checker.phase = UpdateChecker::failed;
        checker.showCard();
        checker.primaryClicked();  // "Open download page", then the card closes
        EXPECT_EQ (checker.phase, UpdateChecker::hidden);
        EXPECT_FALSE (checker.getCard()->isVisible());
        // The card closes without waiting for the opener, so its record is polled for. The stub
        // renames it into place, so once it exists it is complete.
        ASSERT_TRUE (waitFor ([&] { return bin.getChildFile ("called").existsAsFile(); })) << row.page;
        juce::StringArray called;
        called.addLines (bin.getChildFile ("called").loadFileAsString());
        EXPECT_EQ (called[0], "1");
        EXPECT_EQ (called[1], row.opened) << row.page;
    }
}

TEST (InstallerHandOff, TheWindowsShellStartRunsInTheResultOnTheMessageThread)
{
    struct Row { const char* name; bool accepts; UpdateChecker::Phase phase; };
    const Row rows[] = {
        { "the shell opens it", true, UpdateChecker::installerOpen },
        { "the shell refuses", false, UpdateChecker::failed },
    };
    for (const auto& row : rows)
    {
        auto windows = Platform::windows();
        int calls = 0;
        bool onMessageThread = false;
        juce::File started;
        // Stands in for the Windows shell, so this path can run on Linux. It has to be set before
        // Ready is built, because settingsFor copies the platform into the settings.
        windows.shellStart = [&] (const juce::File& f)
        {
            ++calls;
            // Hashing happens in the verifying phase, but the shell call has to come back on the
            // message thread. The flag is recorded inside the call, where the thread can still be
            // told.
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            started = f;
            return row.accepts;
        };
        Ready r (windows);
        r.open();
        EXPECT_EQ (r.checker.phase, row.phase) << row.name;
        EXPECT_EQ (calls, 1) << row.name;
        EXPECT_TRUE (onMessageThread) << row.name << ": the shell was asked from a worker thread";
        EXPECT_EQ (started, r.file) << row.name;
        if (! row.accepts)
        {
            EXPECT_EQ (r.checker.errorTitle, "The installer didn't open");
            EXPECT_EQ (r.checker.errorText, r.savedAtText ("Windows would not start the installer"));
        }
    }

    // A file changed since the download never reaches the shell.
    auto windows = Platform::windows();
    int calls = 0;
    windows.shellStart = [&] (const juce::File&) { ++calls; return true; };
    Ready r (windows);
    // Appending one byte makes the file 70001 bytes against a listed 70000, so the check fails
    // before the hand-off and the shell hook is not called.
    r.file.appendText ("x");
    r.open();
    EXPECT_EQ (r.checker.errorTitle, refusedTitle);
    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (r.folder.exists());
}

TEST (DownloadFolder, NothingIsDeletedInABaseFolderOthersCanChange)
{
    Host host;
    // Kept in a variable so that the test and the checker work on the same base folder.
    const auto settings = settingsFor (Platform::linuxX64());
    const auto base = settings.downloadBase;
    ASSERT_TRUE (base.createDirectory());
    // The name has the form the clean-up looks for, product and hex suffix, so in a private base
    // this folder would be removed.
    const auto earlier = base.getChildFile ("SpectrumAnalyzer-0123456789abcdef");
    ASSERT_TRUE (earlier.createDirectory());
    ASSERT_TRUE (earlier.getChildFile ("SpectrumAnalyzer-1.0.9-linux-x64.tar.gz").replaceWithText ("old"));
    ASSERT_EQ (::chmod (base.getFullPathName().toRawUTF8(), 0777), 0);

    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings);
    // Fills in what a successful check would have left, with the installer's host on the allowed
    // list, so that the folder and not the address is what stops the download.
    checker.allowedHosts.add ("downloads.talmsamples.com");
    checker.release.version = *Version::parse ("1.1.0");
    checker.installer.url = "https://downloads.talmsamples.com/spectrum/1.1.0/linux-x64";
    checker.installer.size = 10;
    checker.installer.sha256 = juce::String::repeatedString ("0", 64);
    checker.phase = UpdateChecker::available;
    checker.primaryClicked();  // "Download and install"
    ASSERT_TRUE (waitFor ([&] { return checker.phase == UpdateChecker::failed; }, 10000));
    EXPECT_EQ (checker.errorTitle, "The download didn't finish");
    EXPECT_EQ (checker.errorText, "The update could not be downloaded (the download folder " + base.getFullPathName()
                                      + " is not private to this user). Nothing was installed. Try again, or get the "
                                        "installer from the download page.");
    // The base has to be checked before the clean-up runs. In the other order the earlier download
    // would be gone by the time the base was refused.
    EXPECT_TRUE (earlier.getChildFile ("SpectrumAnalyzer-1.0.9-linux-x64.tar.gz").existsAsFile())
        << "an earlier download was deleted inside a folder open to others";
    // The one folder counted is the earlier download made above.
    EXPECT_EQ (base.getNumberOfChildFiles (juce::File::findDirectories), 1) << "a download folder was made";
}

TEST (DownloadFolder, AFolderOfAnotherUserInItsPlaceIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    const auto foreign = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    ASSERT_TRUE (foreign.createDirectory());
    // The mode is right on purpose, so ownership is the only thing left to object to.
    ASSERT_EQ (::chmod (foreign.getFullPathName().toRawUTF8(), 0700), 0);
    // The test runs as root, whom permission bits would not stop from writing here. The refusal
    // therefore has to come from comparing the owner.
    ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    EXPECT_EQ (prepareDownloadBase (foreign).getErrorMessage(),
               "the download folder " + foreign.getFullPathName() + " is not private to this user");
    EXPECT_EQ (makeDownloadFolder (foreign, "SpectrumAnalyzer"), juce::File());
    EXPECT_EQ (foreign.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (InstallerHandOff, ADownloadPageThatDoesNotOpenSaysWhy)
{
    struct Row
    {
        const char* name;
        int status;  // -1: no opener on PATH
        bool says;
        const char* mentions;
    };
    const Row rows[] = {
        { "the browser opens it", 0, false, "" },
        { "the opener fails", 3, true, "error 3" },
        { "no opener", -1, true, "was not found" },
    };
    for (const auto& row : rows)
    {
        const auto bin = stubOpener (row.status);
        if (row.status < 0)
            bin.getChildFile ("xdg-open").deleteFile();
        PathOverride path (bin.getFullPathName());
        Host host;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settingsFor (Platform::linuxX64()));
        checker.errorTitle = "Couldn't check for updates";
        checker.phase = UpdateChecker::failed;
        checker.showCard();
        checker.primaryClicked();  // "Open download page"
        EXPECT_EQ (checker.phase, UpdateChecker::hidden) << row.name;
        if (row.says)
        {
            ASSERT_TRUE (waitFor ([&] { return checker.phase == UpdateChecker::failed; }, 15000)) << row.name;
            EXPECT_EQ (checker.errorTitle, "The download page was not opened") << row.name;
            EXPECT_TRUE (checker.errorText.contains (row.mentions)) << row.name << ": " << checker.errorText;
            EXPECT_TRUE (checker.getCard()->isVisible()) << row.name;
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return bin.getChildFile ("called").existsAsFile(); })) << row.name;
            testsupport::pump (200);
            EXPECT_EQ (checker.phase, UpdateChecker::hidden) << row.name;
            EXPECT_FALSE (checker.getCard()->isVisible()) << row.name;
        }
    }
}
