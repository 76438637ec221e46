// The update service over real HTTPS, inside a namespace of its own with only a loopback network:
// a TLS server on 127.0.0.1:443 with a test CA that replaces the system's CA bundle, and a hosts
// file naming the update and download hosts. The outer test builds the fixture and runs the
// inner tests (DISABLED_ here, so that they run only there) under `unshare -rmn`.
#include "EditorProbe.h"
#include "UpdateTestSupport.h"

#include "editor/VantleEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/MessageLoop.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace talmsamples::update;
using testsupport::pump;
using testsupport::waitFor;


namespace
{
bool run (const juce::StringArray& args, juce::String* output = nullptr, int timeoutMs = 60000)
{
    juce::ChildProcess p;
    if (! p.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto out = p.readAllProcessOutput();
    if (output != nullptr)
        *output = out;
    return p.waitForProcessToFinish (timeoutMs) && p.getExitCode() == 0;
}

const char* const listHost = "updates.talmsamples.com";
const char* const downloadHost = "downloads.talmsamples.com";
const char* const otherHost = "mirror.elsewhere.test";

bool makeFixture (const juce::File& dir)
{
    const auto path = [&] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    dir.getChildFile ("server.ext").replaceWithText (juce::String ("subjectAltName=DNS:") + listHost + ",DNS:"
                                                      + downloadHost + ",DNS:" + otherHost + "\nbasicConstraints=CA:FALSE\n",
                                                      false, false, "\n");
    dir.getChildFile ("hosts").replaceWithText (juce::String ("127.0.0.1 localhost\n127.0.0.1 ") + listHost + " "
                                                 + downloadHost + " " + otherHost + "\n",
                                                 false, false, "\n");
    const auto source = juce::File (SPCZ_SOURCE_DIR).getChildFile ("tests/update");
    source.getChildFile ("tls_server.py").copyFileTo (dir.getChildFile ("tls_server.py"));
    dir.getChildFile ("www").getChildFile (listHost).getChildFile ("updates").createDirectory();
    dir.getChildFile ("www").getChildFile (downloadHost).createDirectory();
    dir.getChildFile ("www").getChildFile (otherHost).createDirectory();
    const juce::String ec = "ec_paramgen_curve:prime256v1";
    return run ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", path ("ca.key"),
                  "-out", path ("ca.pem"), "-days", "2", "-subj", "/CN=Veyrant Update Test CA" })
        && run ({ "openssl", "req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", path ("server.key"),
                  "-out", path ("server.csr"), "-subj", juce::String ("/CN=") + listHost })
        && run ({ "openssl", "x509", "-req", "-in", path ("server.csr"), "-CA", path ("ca.pem"), "-CAkey", path ("ca.key"),
                  "-CAcreateserial", "-out", path ("server.pem"), "-days", "2", "-extfile", path ("server.ext") });
}

juce::File fixture()
{
    const auto* dir = std::getenv ("SPCZ_HTTPS_FIXTURE");
    return dir != nullptr ? juce::File (dir) : juce::File();
}

juce::File served (const char* host, const juce::String& path)
{
    return fixture().getChildFile ("www").getChildFile (host).getChildFile (path.trimCharactersAtStart ("/"));
}

juce::StringArray requestLog()
{
    juce::StringArray lines;
    lines.addLines (fixture().getChildFile ("www/requests.log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

void publishList (const juce::String& payloadText, const juce::File& seed = updatetest::testSeed())
{
    served (listHost, "/updates/manifest.json").replaceWithText (updatetest::signedList (payloadText, seed), false, false, "\n");
}

Settings insideSettings()
{
    auto s = Settings::builtIn();  // the built-in address, served here by the test server
    s.publicKey = updatetest::publicKeyOf (updatetest::testSeed());
    s.downloadBase = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    return s;
}

struct Host
{
    Host() { component.setSize (960, 600); }
    juce::Component component;
};

bool settled (const UpdateChecker& c)
{
    return ! UpdateChecker::isBusy (c.phase);
}
} // namespace

//==============================================================================
TEST (HttpsEndToEnd, RunsInsideALoopbackOnlyNamespace)
{
    if (! run ({ "unshare", "-rmn", "true" }))
        GTEST_SKIP() << "unshare -rmn is not permitted here: the HTTPS tests did not run";
    const auto dir = updatetest::freshFolder ("https");
    ASSERT_TRUE (makeFixture (dir)) << "openssl could not make the test certificates";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::String output;
    const bool ok = run ({ "unshare", "-rmn", "sh",
                           juce::File (SPCZ_SOURCE_DIR).getChildFile ("tests/update/https-namespace.sh").getFullPathName(),
                           dir.getFullPathName(), self.getFullPathName(), "--gtest_also_run_disabled_tests",
                           "--gtest_filter=DISABLED_InsideNamespace.*" },
                         &output, 300000);
    std::cout << output << std::flush;  // the inner run's report
    EXPECT_TRUE (ok) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ]")) << output;
    EXPECT_FALSE (output.contains ("[  SKIPPED ]")) << output;
}

//==============================================================================
class DISABLED_InsideNamespace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (fixture() == juce::File())
            GTEST_SKIP() << "runs only inside the test namespace";
        fixture().getChildFile ("www/requests.log").deleteFile();
    }
};

TEST_F (DISABLED_InsideNamespace, TheCheckerFetchesAndVerifiesASignedList)
{
    publishList (updatetest::payload ("1.1.0"));
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, insideSettings());
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::available) << checker.errorText;
    EXPECT_EQ (checker.release.version.toString(), "1.1.0");
    EXPECT_EQ (checker.installer.url, "https://downloads.talmsamples.com/spectrum/linux-x64");
    EXPECT_EQ (checker.allowedHosts, juce::StringArray { downloadHost });
    const auto log = requestLog();
    ASSERT_EQ (log.size(), 1);
    EXPECT_EQ (log[0], "updates.talmsamples.com /updates/manifest.json no-cache");
}

TEST_F (DISABLED_InsideNamespace, AListNotSignedWithTheBuiltInKeyIsRefused)
{
    publishList (updatetest::payload ("1.1.0"));
    Host host;
    auto settings = insideSettings();
    settings.publicKey = kUpdatePublicKey;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings);
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::failed);
    EXPECT_EQ (checker.errorText, "The update information could not be verified (the update list's signature does not "
                                  "verify), so nothing was downloaded. Please get the latest version from the download page.");
}

TEST_F (DISABLED_InsideNamespace, AMissingListIsA404AndAnOlderReleaseIsUpToDate)
{
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, insideSettings());
    served (listHost, "/updates/manifest.json").deleteFile();
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.errorText, "No answer from the update server (the update server answered 404). Check your internet "
                                  "connection and try again, or get the latest version from the download page.");

    publishList (updatetest::payload ("0.9"));
    checker.closeCard();
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::upToDate);
}

TEST_F (DISABLED_InsideNamespace, TwoChecksInARow)
{
    publishList (updatetest::payload ("1.1.0"));
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, insideSettings());
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::available);
    publishList (updatetest::payload ("1.2.0"));
    checker.closeCard();
    checker.checkNow();
    EXPECT_EQ (checker.phase, UpdateChecker::checking);
    EXPECT_TRUE (checker.release.key.isEmpty()) << "the last check's release is still shown";
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::available);
    EXPECT_EQ (checker.release.version.toString(), "1.2.0");
    EXPECT_EQ (requestLog().size(), 2);
}

TEST_F (DISABLED_InsideNamespace, ClosingTheCardMidCheckThenCheckingAgainDropsTheFirstResult)
{
    publishList (updatetest::payload ("1.1.0"));
    served (listHost, "/updates/manifest.json.stall").replaceWithText ("");
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, insideSettings());
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return requestLog().size() == 1; }, 30000));
    checker.closeCard();  // stops the stalled job
    EXPECT_FALSE (checker.hasJob());
    served (listHost, "/updates/manifest.json.stall").deleteFile();
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::available);
    pump (200);
    EXPECT_EQ (checker.phase, UpdateChecker::available);
}

TEST_F (DISABLED_InsideNamespace, ClosingTheEditorDuringACheck)
{
    publishList (updatetest::payload ("1.1.0"));
    served (listHost, "/updates/manifest.json.stall").replaceWithText ("");
    {
        SPCZProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* vantle = dynamic_cast<VantleEditor*> (editor.get());
        ASSERT_NE (vantle, nullptr);
        VantleEditorProbe::chooseMainItem (*vantle, 20005);  // "Check for updates…"
        EXPECT_EQ (VantleEditorProbe::updates (*vantle).phase, UpdateChecker::checking);
        ASSERT_TRUE (waitFor ([&] { return requestLog().size() == 1; }, 30000));
        pump (100);
        editor.reset();  // cancels the request and waits for the worker
    }
    pump (200);  // queued results, if any, find no checker
    served (listHost, "/updates/manifest.json.stall").deleteFile();
    SUCCEED();
}
