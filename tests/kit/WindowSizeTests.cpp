// The stored window scale and the debounced save after resizing.
#include "editor/WindowSize.h"
#include "processor/FileReplace.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <unistd.h>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>

namespace
{
const juce::String app ("SpectrumAnalyzer");

class WindowSizeFile : public ::testing::Test
{
protected:
    void SetUp() override { windowsize::file (app).deleteFile(); }
    void TearDown() override { windowsize::file (app).deleteFile(); }

    static void store (const juce::String& key, const juce::String& text)
    {
        juce::PropertiesFile settings (windowsize::file (app), windowsize::options (app));
        settings.setValue (key, text);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    static juce::String stored (const juce::String& key)
    {
        juce::PropertiesFile settings (windowsize::file (app), windowsize::options (app));
        return settings.getValue (key, "<missing>");
    }
};
} // namespace

TEST (WindowSizeOptions, DescribeAPerUserXmlFileInTalmSamples)
{
    const auto o = windowsize::options (app);
    EXPECT_EQ (o.applicationName, app);
    EXPECT_EQ (o.filenameSuffix, ".settings");
    EXPECT_EQ (o.folderName, "Talm Samples");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_EQ (o.millisecondsBeforeSaving, 0);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);

    // Inside the (temporary) home folder of the tests, with the user's other settings.
    const auto f = windowsize::file (app);
    EXPECT_EQ (f.getFileName(), "SpectrumAnalyzer.settings");
    EXPECT_EQ (f.getParentDirectory().getFileName(), "Talm Samples");
    EXPECT_EQ (f.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    EXPECT_TRUE (f.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFileName().startsWith ("veyrant-test-home-"));
}

// The configuration folder follows XDG_CONFIG_HOME, which need not be ~/.config; an empty or
// relative value is ignored.
TEST (WindowSizeFolder, FollowsAnAbsoluteXdgConfigHomeElseDotConfig)
{
    const juce::String before = juce::String::fromUTF8 (std::getenv ("XDG_CONFIG_HOME"));
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto elsewhere = home.getChildFile ("elsewhere/config");
    const auto dotConfig = home.getChildFile (".config");

    struct Case { juce::String value; bool set; juce::File folder; };
    const Case cases[] {
        { elsewhere.getFullPathName(), true, elsewhere },
        { "", true, dotConfig },
        { "relative/config", true, dotConfig },
        { "~/config", true, dotConfig },
        { "", false, dotConfig },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set ? c.value.toStdString() : std::string ("(unset)"));
        if (c.set)
            ::setenv ("XDG_CONFIG_HOME", c.value.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        elsewhere.deleteRecursively();
        dotConfig.getChildFile ("Talm Samples").deleteRecursively();

        windowsize::save (app, 1.5f);
        const auto expected = c.folder.getChildFile ("Talm Samples/SpectrumAnalyzer.settings");
        EXPECT_EQ (windowsize::file (app), expected);
        EXPECT_TRUE (expected.existsAsFile());
        EXPECT_EQ (elsewhere.getChildFile ("Talm Samples").exists(), c.folder == elsewhere);
        EXPECT_EQ (dotConfig.getChildFile ("Talm Samples").exists(), c.folder == dotConfig);
        EXPECT_FLOAT_EQ (windowsize::load (app), 1.5f);
    }

    // A scale stored under ~/.config is not the one read while the variable points elsewhere.
    ::setenv ("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    elsewhere.deleteRecursively();
    EXPECT_FLOAT_EQ (windowsize::load (app), 1.0f);

    ::setenv ("XDG_CONFIG_HOME", before.toRawUTF8(), 1);
    elsewhere.deleteRecursively();
    dotConfig.getChildFile ("Talm Samples").deleteRecursively();
}

TEST_F (WindowSizeFile, LoadClampsAndFallsBack)
{
    struct Case { const char* text; float expected; };
    const Case cases[] {
        { "3", 2.0f }, { "0.5", 0.75f }, { "1.25", 1.25f }, { "1.3333", 1.3333f }, { "2", 2.0f },
        { "0.75", 0.75f }, { "-1", 0.75f },
        { "wide", 0.75f },     // text that is not a number reads as 0
        { "1e40", 1.0f },      // finite as a double, infinite as a float
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        store (windowsize::scaleKey, c.text);
        EXPECT_FLOAT_EQ (windowsize::load (app), c.expected);
    }
}

TEST_F (WindowSizeFile, MissingFileKeyOrBrokenFileGivesOne)
{
    ASSERT_FALSE (windowsize::file (app).exists());
    EXPECT_FLOAT_EQ (windowsize::load (app), 1.0f);

    store ("somethingElse", "1.5");
    EXPECT_FLOAT_EQ (windowsize::load (app), 1.0f);

    ASSERT_TRUE (windowsize::file (app).replaceWithText ("<PROPERTIES><VALUE name=\"windowScale\" val="));
    EXPECT_FLOAT_EQ (windowsize::load (app), 1.0f);
}

// Whatever stands at the file's path that is not a small regular file reads as no stored scale,
// at once: a FIFO (which would wait for a writer), a device that never ends, a huge file, a
// folder. A save then writes a regular file in its place.
TEST_F (WindowSizeFile, APathThatIsNoSmallRegularFileReadsAsOneAtOnce)
{
    const auto target = windowsize::file (app);
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    const auto path = target.getFullPathName().toStdString();

    struct Case
    {
        const char* name;
        std::function<bool()> make;
    };
    const Case cases[] = {
        { "FIFO", [&] { return ::mkfifo (path.c_str(), 0600) == 0; } },
        { "link to /dev/zero", [&] { return ::symlink ("/dev/zero", path.c_str()) == 0; } },
        { "2 GiB file", [&] { return target.create().wasOk() && ::truncate (path.c_str(), (off_t) 2 << 30) == 0; } },
        { "folder", [&] { return target.createDirectory().wasOk(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.make());

        auto loaded = std::async (std::launch::async, [] { return windowsize::load (app); });
        const auto ready = loaded.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

        if (! ready)
        {
            // Let a reader that waits for a writer go, so that the suite carries on.
            const int fd = ::open (path.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        }

        ASSERT_TRUE (ready) << "the load waited";
        EXPECT_FLOAT_EQ (loaded.get(), 1.0f);

        if (! target.isDirectory())
        {
            windowsize::save (app, 1.25f);
            EXPECT_TRUE (target.existsAsFile() && ! target.isSymbolicLink());
            EXPECT_FLOAT_EQ (windowsize::load (app), 1.25f);
        }

        ::unlink (path.c_str());
        target.deleteRecursively();
    }
}

TEST_F (WindowSizeFile, SaveWritesFourDecimalsClamped)
{
    struct Case { float scale; const char* text; };
    const Case cases[] {
        { 1.3333f, "1.3333" }, { 2.5f, "2.0000" }, { 1.25f, "1.2500" }, { 0.1f, "0.7500" },
        { 1.0f, "1.0000" }, { 0.75f, "0.7500" }, { 1.875f, "1.8750" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        windowsize::save (app, c.scale);
        EXPECT_EQ (stored (windowsize::scaleKey), c.text);
        EXPECT_FLOAT_EQ (windowsize::load (app), juce::String (c.text).getFloatValue());
    }
}

TEST_F (WindowSizeFile, SaveKeepsOtherValues)
{
    store ("lastPresetFolder", "/tmp/presets");
    windowsize::save (app, 1.5f);
    EXPECT_EQ (stored ("lastPresetFolder"), "/tmp/presets");
    EXPECT_EQ (stored (windowsize::scaleKey), "1.5000");
}

TEST_F (WindowSizeFile, ScaleThatIsNotANumberIsNotWritten)
{
    windowsize::save (app, 1.25f);
    windowsize::save (app, std::numeric_limits<float>::quiet_NaN());
    windowsize::save (app, std::numeric_limits<float>::infinity());
    EXPECT_EQ (stored (windowsize::scaleKey), "1.2500");
}

TEST_F (WindowSizeFile, ASaveTheDiskCutsShortKeepsTheStoredFile)
{
    store ("lastPresetFolder", "/tmp/presets");
    windowsize::save (app, 1.25f);
    const auto before = windowsize::file (app).loadFileAsString();

    // The disk takes the first 20 bytes and then reports itself full.
    auto taken = std::make_shared<size_t> (0);
    spcz::files::testIo.write = [taken] (int fd, const void* data, size_t n) -> long
    {
        if (*taken >= 20)
        {
            errno = ENOSPC;
            return -1;
        }
        const auto w = ::write (fd, data, std::min<size_t> (n, 20 - *taken));
        *taken += (size_t) juce::jmax ((long) 0, (long) w);
        return (long) w;
    };
    windowsize::save (app, 2.0f);
    spcz::files::testIo = {};

    EXPECT_EQ (windowsize::file (app).loadFileAsString(), before);
    EXPECT_FLOAT_EQ (windowsize::load (app), 1.25f);
    EXPECT_EQ (stored ("lastPresetFolder"), "/tmp/presets");
}

TEST (WindowSizeScales, AreTheMenuScalesInOrder)
{
    const float expected[] { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
    ASSERT_EQ (windowsize::scales.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (windowsize::scales[i], expected[i]);
}

//==============================================================================
namespace
{
// Stands in for the editor: it arms the save at the end of its construction and restarts the
// timer on every resize from then on.
class Owner : public juce::Component
{
public:
    Owner()
    {
        const float scale = windowsize::load (app);
        setSize (juce::roundToInt (960.0f * scale), juce::roundToInt (600.0f * scale));
        saveSize.action = [this]
        {
            ++writes;
            writtenAtMs = juce::Time::getMillisecondCounterHiRes();
            windowsize::save (app, static_cast<float> (getWidth()) / 960.0f);
        };
        armed = true;
    }

    ~Owner() override { saveSize.stopTimer(); }

    void resized() override
    {
        if (armed)
            saveSize.restart();
    }

    windowsize::SaveSize saveSize;
    bool armed = false;
    int writes = 0;
    double writtenAtMs = 0.0;
};
} // namespace

TEST_F (WindowSizeFile, BurstOfResizesWritesOnceAfterTheLastStep)
{
    store (windowsize::scaleKey, "1.0000");
    Owner owner;
    EXPECT_EQ (owner.getWidth(), 960);
    EXPECT_FALSE (owner.saveSize.isTimerRunning());   // building the window does not save

    // A drag that lasts well over the wait, one step every 60 ms, on the real message loop: every
    // step starts the wait again, so nothing is written while the drag goes on.
    double lastStepMs = 0.0;
    for (int width = 972; width <= 1200; width += 12)
    {
        owner.setSize (width, juce::roundToInt ((float) width * 600.0f / 960.0f));
        lastStepMs = juce::Time::getMillisecondCounterHiRes();
        testsupport::pump (60);
        if (owner.writes != 0)
        {
            // Only a step that came no sooner than the wait after the one before may be written.
            ASSERT_GE (owner.writtenAtMs - lastStepMs, 250.0) << "written during the drag, at width " << width;
            GTEST_SKIP() << "the message loop stood still for " << owner.writtenAtMs - lastStepMs
                         << " ms, longer than the wait: no drag";
        }
    }
    EXPECT_EQ (stored (windowsize::scaleKey), "1.0000");

    // Once the steps stop, the timer fires by itself, half a second after the last one, and once.
    ASSERT_TRUE (testsupport::waitFor ([&] { return owner.writes > 0; })) << "never written";
    EXPECT_GE (owner.writtenAtMs - lastStepMs, 250.0);  // the framework's timers may come a little early
    testsupport::pump (700);
    EXPECT_EQ (owner.writes, 1);
    EXPECT_FALSE (owner.saveSize.isTimerRunning());
    EXPECT_EQ (stored (windowsize::scaleKey), "1.2500");

    Owner reopened;
    EXPECT_EQ (reopened.getWidth(), 1200);
    EXPECT_EQ (reopened.getHeight(), 750);
}

TEST (WindowSizeSaveSize, WithoutActionTheTimerFiresOnceAndStops)
{
    windowsize::SaveSize timer;
    timer.restart();
    ASSERT_TRUE (timer.isTimerRunning());
    EXPECT_TRUE (testsupport::waitFor ([&] { return ! timer.isTimerRunning(); }));
}
