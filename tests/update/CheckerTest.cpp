// The checker's job discipline and its check texts, away from the network: results of an old job
// are dropped, a destroyed checker receives nothing, and each verdict shows its card texts.
#include "LoopbackServer.h"
#include "UpdateTestSupport.h"

#include "tests/support/MessageLoop.h"
#include "update/UpdateCard.h"
#include "update/UpdateChecker.h"
#include "update/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace talmsamples::update;
using testsupport::pump;
using testsupport::waitFor;
using updatetest::LoopbackServer;

namespace
{
struct Host
{
    Host() { component.setSize (960, 600); }
    juce::Component component;
};

// Replaces the built-in public key with the one belonging to the test seed, and moves the download
// folder below a test folder.
Settings testSettings()
{
    auto s = Settings::builtIn();
    s.publicKey = updatetest::publicKeyOf (updatetest::testSeed());
    s.downloadBase = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    return s;
}

} // namespace

// The failure must come from checkNow() itself: the phase is read straight after the call, without
// running the message loop, and no job may have been started.
TEST (Checker, ABuildVersionThatDoesNotParseStartsNoRequest)
{
    // The reply does not matter; the server is there for its list of requests, which must stay
    // empty.
    LoopbackServer server ([] (const std::string&) { return LoopbackServer::Reply {}; });
    Host host;
    auto settings = testSettings();
    settings.manifestUrl = server.url ("/updates/manifest.json");
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0-beta", host.component, nullptr, settings);
    checker.checkNow();
    EXPECT_EQ (checker.phase, UpdateChecker::failed);
    EXPECT_EQ (checker.errorTitle, "Couldn't check for updates");
    EXPECT_EQ (checker.errorText, "This build's version (1.0.0-beta) is not a version number.");
    EXPECT_FALSE (checker.hasJob());
    ASSERT_NE (checker.getCard(), nullptr);
    EXPECT_TRUE (checker.getCard()->isVisible());
    // Gives a request that was started by mistake time to arrive before the list is read.
    pump (100);
    EXPECT_TRUE (server.requests().empty());
}

TEST (Checker, AnAddressThatIsNotHttpsIsRefusedBeforeConnecting)
{
    LoopbackServer server ([] (const std::string&) { return LoopbackServer::Reply {}; });
    Host host;
    auto settings = testSettings();
    settings.manifestUrl = server.url ("/updates/manifest.json");
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings);
    checker.checkNow();
    EXPECT_EQ (checker.phase, UpdateChecker::checking);
    ASSERT_TRUE (waitFor ([&] { return checker.phase == UpdateChecker::failed; }));
    EXPECT_EQ (checker.errorTitle, "Couldn't check for updates");
    EXPECT_EQ (checker.errorText, "The update address is not https, so it was not contacted. Please get the latest "
                                  "version from the download page.");
    EXPECT_TRUE (server.requests().empty()) << "the address was contacted";
}

// The busy phases are set by hand with no job behind them. An unchanged generation number then
// shows that checkNow() neither started a job nor cancelled one.
TEST (Checker, CheckingAgainWhileBusyOnlyBringsBackTheCard)
{
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
    for (auto busy : { UpdateChecker::checking, UpdateChecker::downloading, UpdateChecker::verifying })
    {
        checker.phase = busy;
        const int before = checker.currentGeneration();
        checker.checkNow();
        EXPECT_EQ (checker.phase, busy);
        EXPECT_EQ (checker.currentGeneration(), before) << "a job was started or stopped";
        ASSERT_NE (checker.getCard(), nullptr);
        EXPECT_TRUE (checker.getCard()->isVisible());
        // Hidden again so that the next round proves checkNow() brings the card back, and does not
        // just find it still visible.
        checker.getCard()->setVisible (false);
    }
}

// The work runs on the updater thread, and post() carries a function back to the message thread,
// which is where the checker's fields are changed.
TEST (CheckerJobs, RunOnAThreadNamedTalmSamplesUpdater)
{
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
    juce::String name;
    // Starts as true, the wrong answer, so the last check passes only if the job really wrote to
    // it.
    std::atomic<bool> onMessageThread { true };
    checker.startJob ([&] (UpdateChecker::Job& job)
    {
        name = juce::Thread::getCurrentThread()->getThreadName();
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Posted last: once errorTitle has changed, the thread name written above is complete and
        // can be read without a lock.
        UpdateChecker::post (job, [] (UpdateChecker& c) { c.errorTitle = "posted"; });
    });
    ASSERT_TRUE (waitFor ([&] { return checker.errorTitle == "posted"; }));
    EXPECT_EQ (name, "Talm Samples updater");
    EXPECT_FALSE (onMessageThread.load());
}

// A job belongs to the generation in which it was started, and a posted result is run only if that
// generation is still the current one. The test makes a result wait in the queue while a second
// job takes over.
TEST (CheckerJobs, AResultOfAnOldGenerationIsDropped)
{
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
    std::atomic<bool> firstPosted { false };
    // Needs no lock, since it is changed only inside posted functions, which run on the message
    // thread.
    juce::StringArray ran;
    checker.startJob ([&] (UpdateChecker::Job& job)
    {
        UpdateChecker::post (job, [&] (UpdateChecker&) { ran.add ("first"); });
        // Set after post(), so the loop below ends only when the result is already in the queue.
        // That loop sleeps and does not pump messages, because pumping would deliver "first" while
        // its job is still current.
        firstPosted = true;
    });
    // The first result waits in the message queue while the next job starts.
    while (! firstPosted)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    checker.startJob ([&] (UpdateChecker::Job& job)
    {
        UpdateChecker::post (job, [&] (UpdateChecker&) { ran.add ("second"); });
        UpdateChecker::post (job, [&] (UpdateChecker&) { ran.add ("third"); });
    });
    // Results of one job arrive in the order they were posted, so once "third" is there "second"
    // has run. The extra pumping gives a wrongly kept "first" its chance to appear.
    ASSERT_TRUE (waitFor ([&] { return ran.contains ("third"); }));
    pump (50);
    EXPECT_EQ (ran, (juce::StringArray { "second", "third" }));
}

// Same situation as above, but the generation ends because the user closes the card and not
// because a new job starts.
TEST (CheckerJobs, ClosingTheCardDropsTheRunningJobsResults)
{
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
    std::atomic<bool> posted { false };
    bool ran = false;
    checker.phase = UpdateChecker::checking;
    checker.startJob ([&] (UpdateChecker::Job& job)
    {
        UpdateChecker::post (job, [&] (UpdateChecker&) { ran = true; });
        posted = true;
    });
    while (! posted)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // The result is already queued at this point, so closing has to invalidate it as well as let
    // go of the job.
    checker.closeCard();
    EXPECT_EQ (checker.phase, UpdateChecker::hidden);
    EXPECT_FALSE (checker.hasJob());
    pump (100);
    EXPECT_FALSE (ran);
}

TEST (CheckerJobs, DestroyingTheCheckerDuringASlowReadCancelsItAndDropsResults)
{
    LoopbackServer server ([] (const std::string&)
    {
        LoopbackServer::Reply r;
        r.body = std::string (100000, 'x');
        r.chunkSize = 10;
        r.chunkDelayMs = 100;
        return r;
    });
    Host host;
    auto checker = std::make_unique<UpdateChecker> ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
    std::atomic<bool> ran { false };
    juce::String error;
    std::atomic<bool> workDone { false };
    const auto url = juce::String (server.url ("/slow"));
    checker->startJob ([&, url] (UpdateChecker::Job& job)
    {
        const auto got = job.connection.get (url, 1048576);
        error = got.error;
        UpdateChecker::post (job, [&] (UpdateChecker&) { ran = true; });
        workDone = true;
    });
    ASSERT_TRUE (waitFor ([&] { return server.requests().size() == 1; }));
    pump (150);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    checker.reset();  // cancels, and does not wait for the worker
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 50.0);
    ASSERT_TRUE (waitFor ([&] { return workDone.load(); }, 5000)) << "the worker did not notice the cancellation";
    EXPECT_EQ (error, "cancelled");
    pump (100);
    EXPECT_FALSE (ran.load());
    EXPECT_EQ (host.component.getNumChildComponents(), 0);
}

// Passes finished verdicts straight to checked(), so the texts for Windows and macOS can be tested
// on Linux and without a server.
TEST (Checker, EachVerdictShowsItsCardTextsAsATable)
{
    Release release;
    release.key = "SpectrumAnalyzer";
    release.name = "Veyrant Spectrum Analyzer";
    release.version = *Version::parse ("1.1.0");
    Installer installer;
    installer.url = "https://downloads.talmsamples.com/a";
    installer.size = 10;
    // Both "newer system needed" rows use this value, which is why the Windows text asks for
    // "Windows 12".
    installer.minOs = "12";

    struct Row
    {
        const char* name;
        Verdict::Kind kind;
        Platform platform;
        // The version of the running system, or nullopt when it is not known. The message then
        // leaves out the part about what this computer has.
        std::optional<Version> system;
        UpdateChecker::Phase phase;
        // Compared only for rows that end in failed; the other rows leave them empty because those
        // phases do not use the error texts.
        juce::String title, text;
    };
    // A product that the manifest does not list counts as up to date, not as an error. A missing
    // installer and a system that is too old both use the failed phase, although a newer version
    // was found.
    const Row rows[] = {
        { "up to date", Verdict::upToDate, Platform::linuxX64(), std::nullopt, UpdateChecker::upToDate, "", "" },
        { "unknown product", Verdict::unknownProduct, Platform::linuxX64(), std::nullopt, UpdateChecker::upToDate, "", "" },
        { "available", Verdict::available, Platform::linuxX64(), std::nullopt, UpdateChecker::available, "", "" },
        { "no Linux installer", Verdict::noInstaller, Platform::linuxX64(), std::nullopt, UpdateChecker::failed,
          "Version 1.1.0 is available", "There is no installer for Linux in this update yet. Please get it from the download page." },
        { "no Windows installer", Verdict::noInstaller, Platform::windows(), std::nullopt, UpdateChecker::failed,
          "Version 1.1.0 is available", "There is no installer for Windows in this update yet. Please get it from the download page." },
        { "no macOS installer", Verdict::noInstaller, Platform::macOS(), std::nullopt, UpdateChecker::failed,
          "Version 1.1.0 is available", "There is no installer for macOS in this update yet. Please get it from the download page." },
        { "newer macOS needed", Verdict::needsNewerSystem, Platform::macOS(), Version::parse ("11.7"), UpdateChecker::failed,
          "Version 1.1.0 needs a newer macOS", "It needs macOS 12 or later, and this computer has 11.7. The version you have keeps working." },
        { "newer Windows needed, system unknown", Verdict::needsNewerSystem, Platform::windows(), std::nullopt, UpdateChecker::failed,
          "Version 1.1.0 needs a newer Windows", "It needs Windows 12 or later. The version you have keeps working." },
    };
    for (const auto& row : rows)
    {
        Host host;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
        Verdict v;
        v.kind = row.kind;
        v.current = *Version::parse ("1.0.0");
        v.release = release;
        v.installer = installer;
        checker.checked (v, row.platform, row.system);
        EXPECT_EQ (checker.phase, row.phase) << row.name;
        // The release is taken over for every verdict, including those that offer nothing to
        // install.
        EXPECT_EQ (checker.release.version.toString(), "1.1.0") << row.name;
        if (row.phase == UpdateChecker::failed)
        {
            EXPECT_EQ (checker.errorTitle, row.title) << row.name;
            EXPECT_EQ (checker.errorText, row.text) << row.name;
        }
        ASSERT_NE (checker.getCard(), nullptr) << row.name;
        EXPECT_TRUE (checker.getCard()->isVisible()) << row.name;
    }
}

//==============================================================================
// A worker stuck in a call that does not see the cancellation (a lookup, a disk), for `blockMs`
// or until released.
namespace
{
struct Stuck
{
    std::atomic<bool> release { false };
    std::atomic<bool> ended { false };
};

std::function<void (UpdateChecker::Job&)> stuckFor (std::shared_ptr<Stuck> stuck, int blockMs)
{
    return [stuck, blockMs] (UpdateChecker::Job&)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + blockMs;
        while (! stuck->release && juce::Time::getMillisecondCounterHiRes() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        stuck->ended = true;
    };
}
} // namespace

TEST (CheckerJobs, OnlyTheLastTeardownWaitsAndOnlyForABoundedTime)
{
    // Closing lets a stuck worker go at once; the teardown then waits until it has ended.
    {
        auto stuck = std::make_shared<Stuck>();
        Host host;
        auto checker = std::make_unique<UpdateChecker> ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
        checker->startJob (stuckFor (stuck, 400));
        const auto started = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 50.0) << "the checker waited for its worker";
        EXPECT_FALSE (stuck->ended.load());
        EXPECT_TRUE (workers::settle (5000));
        EXPECT_TRUE (stuck->ended.load()) << "the teardown returned while the worker still ran";
        EXPECT_EQ (workers::reap(), 0);
        EXPECT_FALSE (workers::libraryKeptLoaded());
    }

    // A worker still stuck when the wait runs out is let go, and the library stays loaded for it.
    {
        auto stuck = std::make_shared<Stuck>();
        Host host;
        auto checker = std::make_unique<UpdateChecker> ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
        checker->startJob (stuckFor (stuck, 60000));
        checker.reset();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (workers::settle (150));
        const auto took = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_GE (took, 150.0);
        EXPECT_LT (took, 2000.0);
        EXPECT_TRUE (workers::libraryKeptLoaded());
        EXPECT_FALSE (stuck->ended.load());
        stuck->release = true;
        EXPECT_TRUE (waitFor ([&] { return stuck->ended.load(); }, 5000));
    }
}

// Runs only in a process of its own (started by the test after it), since it tears down the
// framework's shared objects as a host's unloading of the last instance does.
TEST (DISABLED_FrameworkTeardown, WaitsForAWorkerStillRunning)
{
    auto stuck = std::make_shared<Stuck>();
    {
        Host host;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, testSettings());
        checker.startJob (stuckFor (stuck, 400));
    }  // the checker lets its worker go
    EXPECT_FALSE (stuck->ended.load());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::DeletedAtShutdown::deleteAll();  // what the framework does once its last user has gone
    EXPECT_TRUE (stuck->ended.load()) << "the teardown returned while a worker still ran";
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
    EXPECT_FALSE (workers::libraryKeptLoaded());
}

TEST (CheckerJobs, TheFrameworksLastTeardownWaitsForTheWorkersLetGo)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=DISABLED_FrameworkTeardown.*" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << output;
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << output;
}
