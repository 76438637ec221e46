// Replacing a file's contents: whole or not at all, on a disk that takes less than it is given.
#include "tests/support/ServicesTestUtil.h"
#include "processor/FileReplace.h"
#include "processor/PresetFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace servicestest;

namespace
{
// The tests share spcz::files::testIo, a global set of hooks that stand in for the write and sync
// calls. A test sets the hook it needs after any setup write that has to succeed.
struct FileReplace : ::testing::Test
{
    // Used for its unique path; SetUp makes a folder there.
    juce::TemporaryFile tempDir;
    juce::File dir;

    void SetUp() override
    {
        dir = tempDir.getFile();
        ASSERT_TRUE (dir.createDirectory().wasOk());
    }
    void TearDown() override
    {
        // The hooks outlive the fixture, so a failing write left in place would reach the next
        // test. GoogleTest runs TearDown even when an ASSERT ended the body early.
        spcz::files::testIo = {};
        dir.deleteRecursively();
    }

    // Every name in the folder: a temporary file left behind shows up here.
    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
            out.add (f.getFileName());
        // Folder order is up to the file system, hence the sort. The false makes it
        // case-sensitive.
        out.sort (false);
        return out;
    }

    // A write seam that takes at most `total` bytes in all, in pieces of at most `piece`, and
    // then fails as a full disk does.
    static void diskTaking (size_t total, size_t piece)
    {
        // The hook runs after this function has returned, so it captures by value. The count sits
        // behind a shared pointer so that it lasts from call to call, and a lambda that isn't
        // mutable can still change it.
        auto taken = std::make_shared<size_t> (0);
        spcz::files::testIo.write = [=] (int fd, const void* data, size_t n) -> long
        {
            const auto room = total - *taken;
            if (room == 0)
            {
                errno = ENOSPC;
                return -1;
            }
            // With a total of 8192 and a large piece, a 9000-byte request takes 8192 and comes
            // back short; the next call finds no room and fails with ENOSPC.
            const auto now = std::min ({ n, piece, room });
            const auto w = ::write (fd, data, now);
            // A failed write returns -1, which would wrap around as a size_t and spoil the count.
            if (w > 0)
                *taken += (size_t) w;
            return (long) w;
        };
    }
};

// Runs the named test again in a private mount namespace in which `mountScript` has made "$1"
// a mount point; the inner run finds that point in SPCZ_MOUNTED. Where user namespaces or
// mounts are not allowed the test is skipped. Returns the point inside the inner run, and an
// empty file in the outer one (which has then checked the inner run's result).
juce::File mountedPoint (const juce::File& scratch, const char* testName, const juce::String& mountScript)
{
    const auto mounted = juce::SystemStats::getEnvironmentVariable ("SPCZ_MOUNTED", {});
    if (mounted.isNotEmpty())
        return juce::File (mounted);

    const auto point = scratch.getChildFile ("disk");
    EXPECT_TRUE (point.createDirectory().wasOk());
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    const juce::StringArray args { "unshare", "-rm", "sh", "-c",
                                   mountScript + " || exit 77; SPCZ_MOUNTED=\"$1\" exec \"$2\" --gtest_filter=\"$3\"",
                                   "sh", point.getFullPathName(), self.getFullPathName(), testName };
    if (! child.start (args))
    {
        ADD_FAILURE() << "unshare could not be started";
        return {};
    }
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    const auto code = child.getExitCode();
    if (code == 77 || output.contains ("unshare: "))
    {
        std::cout << "[  SKIPPED ] no private mount here: " << output << std::endl;
        return {};
    }
    EXPECT_EQ (code, 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    return {};
}

// The texts differ in both letter and length, so a mixed or cut-off file can't equal either. 9000
// is also more than the 8192 bytes the full-disk test allows.
const std::string oldText (5000, 'o');
const std::string newText (9000, 'n');
} // namespace

TEST_F (FileReplace, ReplacesTheContentsAndLeavesNothingElse)
{
    const auto target = dir.getChildFile ("a.state");
    ASSERT_TRUE (target.replaceWithText (oldText));

    const auto r = spcz::files::replaceContents (target, newText.data(), newText.size());
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.error, 0);
    EXPECT_EQ (target.loadFileAsString().toStdString(), newText);
    EXPECT_EQ (names(), juce::StringArray ("a.state"));
}

TEST_F (FileReplace, WritesThatComeUpShortAreContinued)
{
    // 1 MiB is far more than needed, so the piece size alone matters: 9000 bytes in sevens take at
    // least 1286 writes, the last of 5 bytes.
    diskTaking (1 << 20, 7);
    const auto target = dir.getChildFile ("a.state");
    ASSERT_TRUE (spcz::files::replaceContents (target, newText.data(), newText.size()).ok);
    EXPECT_EQ (target.loadFileAsString().toStdString(), newText);
}

TEST_F (FileReplace, AFullDiskKeepsTheOldFileWholeAndSaysSo)
{
    const auto target = dir.getChildFile ("a.state");
    ASSERT_TRUE (target.replaceWithText (oldText));

    // The first 8192 bytes fit, in one short write; the rest does not.
    diskTaking (8192, 1 << 20);
    const auto r = spcz::files::replaceContents (target, newText.data(), newText.size());
    EXPECT_FALSE (r.ok);
    // The code must be the one from the failed write, not something left in errno by a later call.
    EXPECT_EQ (r.error, ENOSPC);
    EXPECT_EQ (spcz::files::describe (r.error), juce::String ("the disk is full"));
    EXPECT_EQ (target.loadFileAsString().toStdString(), oldText);
    EXPECT_EQ (names(), juce::StringArray ("a.state"));
}

TEST_F (FileReplace, AFailedFlushKeepsTheOldFile)
{
    const auto target = dir.getChildFile ("a.state");
    ASSERT_TRUE (target.replaceWithText (oldText));

    // The write hook stays unset, so the bytes go out normally and the flush is what fails. For
    // the old file to survive, the flush has to come before the target is replaced.
    spcz::files::testIo.sync = [] (int) { errno = EIO; return -1; };
    const auto r = spcz::files::replaceContents (target, newText.data(), newText.size());
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, EIO);
    EXPECT_EQ (target.loadFileAsString().toStdString(), oldText);
    EXPECT_EQ (names(), juce::StringArray ("a.state"));
}

TEST_F (FileReplace, AWriteThatTakesNothingIsAFailure)
{
    const auto target = dir.getChildFile ("a.state");
    // Returning 0 reports neither progress nor an error code. A loop that merely retried would
    // never end, so this must count as a failure.
    spcz::files::testIo.write = [] (int, const void*, size_t) -> long { return 0; };
    EXPECT_FALSE (spcz::files::replaceContents (target, newText.data(), newText.size()).ok);
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (names().isEmpty());
}

TEST_F (FileReplace, TheFileKeepsItsPermissions)
{
    const auto target = dir.getChildFile ("a.state");
    ASSERT_TRUE (target.replaceWithText (oldText));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_TRUE (spcz::files::replaceContents (target, newText.data(), newText.size()).ok);
    struct stat st {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. The new contents must not widen
    // access to a file its owner had closed to others.
    EXPECT_EQ (st.st_mode & 0777, 0600u);
}

TEST_F (FileReplace, AMissingFolderOrAFolderInTheWayFails)
{
    const auto missing = dir.getChildFile ("no").getChildFile ("a.state");
    auto r = spcz::files::replaceContents (missing, newText.data(), newText.size());
    EXPECT_FALSE (r.ok);
    // ENOENT also means that the parent folder isn't created on the caller's behalf.
    EXPECT_EQ (r.error, ENOENT);

    const auto folder = dir.getChildFile ("taken");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The entry keeps the folder from being empty, so it can't be removed by a plain delete to
    // make way.
    ASSERT_TRUE (folder.getChildFile ("x").create().wasOk());
    r = spcz::files::replaceContents (folder, newText.data(), newText.size());
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (names(), juce::StringArray ("taken"));
}

//==============================================================================
// Preset saves through the seam, and on a real full disk.

TEST_F (FileReplace, APresetSaveOnAFullDiskSaysSoAndKeepsTheOldPreset)
{
    SPCZProcessor p;
    gesture (p, "tilt", 1.0f);
    const auto target = dir.getChildFile ("Kick.spectrumpreset");
    ASSERT_TRUE (SPCZPresetFile::save (p, target).ok);
    const auto before = target.loadFileAsString();

    // The new value and name make the second save distinguishable: the file must keep the first
    // contents, and the failed save must not change the processor's preset name to that of the
    // file.
    gesture (p, "tilt", 5.0f);
    p.userPresetName = "Other";
    diskTaking (100, 1 << 20);
    const auto out = SPCZPresetFile::save (p, target);
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, "The preset could not be written to " + target.getFullPathName()
                                + ". The disk is full; free some space and try again.");
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_EQ (p.userPresetName.get(), juce::String ("Other"));
    EXPECT_EQ (names(), juce::StringArray ("Kick.spectrumpreset"));
}

TEST_F (FileReplace, NothingSavesAPresetTheLoaderWouldRefuseAsTooLarge)
{
    SPCZProcessor p;
    // The property's value alone is maxBytes characters long, and its name and the other settings
    // come on top, so the total goes over the limit.
    p.apvts.state.setProperty ("bulk", juce::String::repeatedString ("x", (int) SPCZPresetFile::maxBytes), nullptr);
    const auto target = dir.getChildFile ("Big.spectrumpreset");
    const auto out = SPCZPresetFile::save (p, target);
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, juce::String ("The settings are too large to be saved as a preset."));
    EXPECT_FALSE (target.exists());
}

// The same save on a real, full disk: a 64 KiB memory file system in a private mount
// namespace, where the test program runs itself (see mountedPoint); where user namespaces or
// mounts are not allowed, the test is skipped.
TEST_F (FileReplace, APresetSaveOnARealFullDiskKeepsTheOldPreset)
{
    const auto disk = mountedPoint (dir, "FileReplace.APresetSaveOnARealFullDiskKeepsTheOldPreset",
                                    "mount -t tmpfs -o size=64k tmpfs \"$1\"");
    if (disk == juce::File())
        return;
    SPCZProcessor p;
    gesture (p, "tilt", 1.0f);
    const auto target = disk.getChildFile ("Kick.spectrumpreset");
    ASSERT_TRUE (SPCZPresetFile::save (p, target).ok);
    const auto before = target.loadFileAsString();

    // Fill the disk.
    {
        const auto fill = disk.getChildFile ("fill");
        juce::FileOutputStream out (fill);
        std::vector<char> block (4096, 0);
        while (out.write (block.data(), block.size()) && out.getStatus().wasOk())
            out.flush();
    }

    gesture (p, "tilt", 5.0f);
    const auto out = SPCZPresetFile::save (p, target);
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, "The preset could not be written to " + target.getFullPathName()
                                + ". The disk is full; free some space and try again.");
    EXPECT_EQ (target.loadFileAsString(), before);
    ASSERT_TRUE (SPCZPresetFile::load (p, target).ok);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 1.0f);

    juce::StringArray left;
    for (const auto& f : disk.findChildFiles (juce::File::findFilesAndDirectories, false))
        left.add (f.getFileName());
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ("Kick.spectrumpreset", "fill"));
}

//==============================================================================
// Long names, and saves refused for what really went wrong.

namespace
{
juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (piece), times);
}

const juce::String advice[] = {
    "The name is too long for the folder; choose a shorter one.",
    "Check that the folder is not read-only.",
    "The disk is full; free some space and try again.",
    "The folder is no longer there; choose another folder.",
};
} // namespace

// A name with the extension takes up to 255 bytes, however many characters that is: every
// name the folder takes saves, the temporary file's name included, and a longer one is
// refused as too long, leaving nothing behind.
TEST_F (FileReplace, ALongPresetNameSavesUpToWhatTheFolderTakesAndIsRefusedAsTooLongBeyond)
{
    if (::pathconf (dir.getFullPathName().toRawUTF8(), _PC_NAME_MAX) != 255)
        GTEST_SKIP() << "this file system does not take 255-byte names";

    struct Case
    {
        juce::String stem;
        bool fits;  // stem + ".spectrumpreset" (15 bytes) is at most 255 bytes
    };
    const Case cases[] = {
        { repeated ("a", 200), true },  { repeated ("a", 219), true },  { repeated ("a", 230), true },
        { repeated ("a", 240), true },  { repeated ("a", 241), false }, { repeated ("a", 300), false },
        { repeated ("\xc3\xa9", 120), true }, { repeated ("\xc3\xa9", 121), false },  // 2-byte characters
        { repeated ("\xf0\x9f\x8e\xb9", 60), true }, { repeated ("\xf0\x9f\x8e\xb9", 61), false },  // 4-byte ones
    };

    SPCZProcessor p;
    for (const auto& c : cases)
    {
        const auto bytes = (int) c.stem.getNumBytesAsUTF8();
        const auto target = dir.getChildFile (c.stem + ".spectrumpreset");
        const auto out = SPCZPresetFile::save (p, target);
        EXPECT_EQ (out.ok, c.fits) << bytes << " bytes: " << out.message;

        if (c.fits)
        {
            EXPECT_TRUE (SPCZPresetFile::load (p, target).ok) << bytes;
            EXPECT_EQ (names(), juce::StringArray (target.getFileName())) << bytes;
            target.deleteFile();
        }
        else
        {
            EXPECT_TRUE (out.message.endsWith (advice[0])) << bytes << ": " << out.message;
            EXPECT_TRUE (names().isEmpty()) << bytes << ": " << names().joinIntoString (", ");
        }
    }
}

// The name the save chooser offers, from a preset name of any length, is one the folder takes.
TEST_F (FileReplace, TheSuggestedNameOfAnyPresetNameSaves)
{
    if (::pathconf (dir.getFullPathName().toRawUTF8(), _PC_NAME_MAX) != 255)
        GTEST_SKIP() << "this file system does not take 255-byte names";

    const juce::String presetNames[] = { repeated ("a", 400), repeated ("\xe2\x82\xac", 200),
                                    "Low / " + repeated ("\xf0\x9f\x8e\xb9", 100), repeated ("x\xc3\xa9", 150) };
    SPCZProcessor p;
    for (const auto& name : presetNames)
    {
        const auto suggested = SPCZPresetFile::suggestedFileName (name);
        EXPECT_TRUE (name.contains (suggested)) << suggested;
        EXPECT_GE (suggested.length(), 60) << suggested;  // cut, not emptied
        const auto target = dir.getChildFile (suggested + ".spectrumpreset");
        const auto out = SPCZPresetFile::save (p, target);
        EXPECT_TRUE (out.ok) << suggested.getNumBytesAsUTF8() << " bytes: " << out.message;
        target.deleteFile();
    }
}

// The folder goes away between choosing the file and writing it.
TEST_F (FileReplace, APresetSaveIntoAFolderThatWentAwaySaysSo)
{
    const auto folder = dir.getChildFile ("Presets");
    SPCZProcessor p;
    SPCZPresetFile::beforeWrite = [] (const juce::File& target) { target.getParentDirectory().deleteRecursively(); };
    const auto out = SPCZPresetFile::save (p, folder.getChildFile ("Kick.spectrumpreset"));
    SPCZPresetFile::beforeWrite = nullptr;
    EXPECT_FALSE (out.ok);
    EXPECT_TRUE (out.message.endsWith (advice[3])) << out.message;
    EXPECT_TRUE (names().isEmpty());
}

// A read-only disk for real (root is not refused by a folder's permissions): a memory file
// system mounted read-only in a private mount namespace, with a preset saved on it before.
TEST_F (FileReplace, APresetSaveOnAReadOnlyDiskSaysSoAndKeepsTheOldPreset)
{
    const auto disk = mountedPoint (dir, "FileReplace.APresetSaveOnAReadOnlyDiskSaysSoAndKeepsTheOldPreset",
                                    "mount -t tmpfs -o size=256k tmpfs \"$1\" && printf old > \"$1/Kick.spectrumpreset\" "
                                    "&& mount -o remount,ro \"$1\"");
    if (disk == juce::File())
        return;

    SPCZProcessor p;
    const auto target = disk.getChildFile ("Kick.spectrumpreset");
    const auto out = SPCZPresetFile::save (p, target);
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, "The preset could not be written to " + target.getFullPathName() + ". " + advice[1]);
    EXPECT_EQ (target.loadFileAsString(), juce::String ("old"));
    EXPECT_EQ (p.userPresetName.get(), juce::String());
}
