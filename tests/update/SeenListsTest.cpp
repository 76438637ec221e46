// The newest issue date the update service has accepted, kept in the product's settings file.
#include "UpdateTestSupport.h"

#include "editor/WindowSize.h"
#include "update/SeenLists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace talmsamples::update;

TEST (SeenLists, AnIssueDateIsTheCalendarDateAListBeginsWithAsATable)
{
    struct Row
    {
        const char* issued;
        std::optional<juce::String> date;
    };
    const Row rows[] = {
        { "2026-12-20", juce::String ("2026-12-20") },
        { "2026-12-20T08:30:00Z", juce::String ("2026-12-20") },
        { " 2026-01-01 ", juce::String ("2026-01-01") },
        { "2026-13-01", std::nullopt },
        { "2026-12-32", std::nullopt },
        { "2026-00-10", std::nullopt },
        { "20261220", std::nullopt },
        { "2026-12-20x", std::nullopt },
        { "2026/12/20", std::nullopt },
        { "", std::nullopt },
        { "soon", std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ (issueDateOf (row.issued), row.date) << row.issued;
}

TEST (SeenLists, OnlyANewerDateIsRememberedAndTheFilesOtherValuesStay)
{
    // The product's settings file, as the editor's window scale uses it.
    const auto file = windowsize::file ("SpectrumAnalyzer");
    file.deleteFile();
    windowsize::save ("SpectrumAnalyzer", 1.5f);
    EXPECT_EQ (newestIssueSeen (file), std::nullopt);

    rememberIssueSeen (file, "2026-12-20");
    EXPECT_EQ (newestIssueSeen (file), juce::String ("2026-12-20"));
    rememberIssueSeen (file, "2026-01-01");
    EXPECT_EQ (newestIssueSeen (file), juce::String ("2026-12-20")) << "an older date replaced a newer one";
    rememberIssueSeen (file, "not a date");
    EXPECT_EQ (newestIssueSeen (file), juce::String ("2026-12-20"));
    rememberIssueSeen (file, "2027-02-03");
    EXPECT_EQ (newestIssueSeen (file), juce::String ("2027-02-03"));
    EXPECT_FLOAT_EQ (windowsize::load ("SpectrumAnalyzer"), 1.5f) << "the window scale was lost";

    // And the window scale's own save keeps the date.
    windowsize::save ("SpectrumAnalyzer", 0.75f);
    EXPECT_EQ (newestIssueSeen (file), juce::String ("2027-02-03"));
    file.deleteFile();
}

TEST (SeenLists, AFifoAtTheSettingsPathReadsAsNothingRememberedAtOnce)
{
    // A check reads the remembered date before it starts: a path that would wait for a writer
    // must not hold the check up.
    const auto file = windowsize::file ("SpectrumAnalyzer");
    file.deleteRecursively();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto path = file.getFullPathName().toStdString();
    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);

    auto seen = std::async (std::launch::async, [file] { return newestIssueSeen (file); });
    const auto ready = seen.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! ready)
    {
        // Let a reader that waits for a writer go, so that the suite carries on.
        const int fd = ::open (path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    ASSERT_TRUE (ready) << "the read waited for a writer";
    EXPECT_EQ (seen.get(), std::nullopt);
    ::unlink (path.c_str());
}
