// The update service over real HTTPS, inside a namespace of its own with only a loopback network:
// a TLS server on 127.0.0.1:443 with a test CA that replaces the system's CA bundle, and a hosts
// file naming the update and download hosts. The outer test builds the fixture and runs the
// inner tests (DISABLED_ here, so that they run only there) under `unshare -rmn`.
#include "EditorProbe.h"
#include "UpdateTestSupport.h"

#include "editor/VantleEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/MessageLoop.h"
#include "update/DownloadFolder.h"
#include "update/UpdateCard.h"
#include "update/UpdateChecker.h"
#include "update/Workers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace talmsamples::update;
using testsupport::pump;
using testsupport::waitFor;


namespace
{
// Reads the output to its end before waiting, so a child that prints a lot cannot block on a full
// pipe. The output is handed over even when the command fails, so the caller can print it. True
// means that the process ended with exit code 0.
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
// Hosts answered with a certificate that must be refused, and one the name server never answers.
const char* const selfSignedHost = "selfsigned.talmsamples.test";
const char* const expiredHost = "expired.talmsamples.test";
const char* const wrongNameHost = "wrongname.talmsamples.test";
const char* const silentHost = "silent.talmsamples.test";

// A certificate for `host` (in `names`), signed by the test CA with the given dates, or by itself.
bool makeCertificate (const juce::File& dir, const juce::String& host, const juce::String& names, bool selfSigned,
                      const juce::String& start = {}, const juce::String& end = {})
{
    const auto path = [&] (const juce::String& name) { return dir.getChildFile (name).getFullPathName(); };
    const juce::String ec = "ec_paramgen_curve:prime256v1";
    dir.getChildFile (host + ".ext").replaceWithText ("subjectAltName=DNS:" + names + "\nbasicConstraints=CA:FALSE\n",
                                                      false, false, "\n");
    if (selfSigned)
        return run ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", path (host + ".key"),
                      "-out", path (host + ".pem"), "-days", "2", "-subj", "/CN=" + host,
                      "-addext", "subjectAltName=DNS:" + names });
    if (! run ({ "openssl", "req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", path (host + ".key"),
                 "-out", path (host + ".csr"), "-subj", "/CN=" + host }))
        return false;
    if (start.isEmpty())
        return run ({ "openssl", "x509", "-req", "-in", path (host + ".csr"), "-CA", path ("ca.pem"), "-CAkey",
                      path ("ca.key"), "-CAcreateserial", "-out", path (host + ".pem"), "-days", "2", "-extfile",
                      path (host + ".ext") });
    // Dates of our choosing need the CA command and its small database.
    dir.getChildFile ("ca.cnf").replaceWithText ("[ca]\ndefault_ca=test\n[test]\ndatabase=" + path ("index.txt")
                                                 + "\nnew_certs_dir=" + dir.getFullPathName() + "\nserial=" + path ("serial")
                                                 + "\ndefault_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n",
                                                 false, false, "\n");
    dir.getChildFile ("index.txt").create();
    dir.getChildFile ("serial").replaceWithText ("1000\n");
    return run ({ "openssl", "ca", "-batch", "-notext", "-config", path ("ca.cnf"), "-cert", path ("ca.pem"), "-keyfile",
                  path ("ca.key"), "-in", path (host + ".csr"), "-out", path (host + ".pem"), "-startdate", start,
                  "-enddate", end, "-extfile", path (host + ".ext") });
}

bool makeFixture (const juce::File& dir)
{
    const auto path = [&] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    dir.getChildFile ("server.ext").replaceWithText (juce::String ("subjectAltName=DNS:") + listHost + ",DNS:"
                                                      + downloadHost + ",DNS:" + otherHost + "\nbasicConstraints=CA:FALSE\n",
                                                      false, false, "\n");
    dir.getChildFile ("hosts").replaceWithText (juce::String ("127.0.0.1 localhost\n127.0.0.1 ") + listHost + " "
                                                 + downloadHost + " " + otherHost + " " + selfSignedHost + " "
                                                 + expiredHost + " " + wrongNameHost + "\n",
                                                 false, false, "\n");
    dir.getChildFile ("other-hosts").replaceWithText (juce::String (selfSignedHost) + "\n" + expiredHost + "\n"
                                                       + wrongNameHost + "\n", false, false, "\n");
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
                  "-CAcreateserial", "-out", path ("server.pem"), "-days", "2", "-extfile", path ("server.ext") })
        && makeCertificate (dir, selfSignedHost, selfSignedHost, true)
        && makeCertificate (dir, expiredHost, expiredHost, false, "20200101000000Z", "20200102000000Z")
        && makeCertificate (dir, wrongNameHost, "someone-else.test", false);
}

// An unset variable gives an empty juce::File, which SetUp takes as the sign that the test is not
// running inside the namespace.
juce::File fixture()
{
    const auto* dir = std::getenv ("SPCZ_HTTPS_FIXTURE");
    return dir != nullptr ? juce::File (dir) : juce::File();
}

// Where the test server finds the file for host and path (its folder made).
juce::File served (const char* host, const juce::String& path)
{
    // The leading slash has to go, because getChildFile takes a path that starts with one as
    // absolute and would leave the fixture.
    const auto f = fixture().getChildFile ("www").getChildFile (host).getChildFile (path.trimCharactersAtStart ("/"));
    f.getParentDirectory().createDirectory();
    return f;
}

// One line per request, with host, path and the cache header. A missing log reads as empty text
// and gives no lines, so tests can poll this before the first request.
juce::StringArray requestLog()
{
    juce::StringArray lines;
    lines.addLines (fixture().getChildFile ("www/requests.log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// Signs the payload and puts it where the built-in address looks for it. The default seed belongs
// to the public key in insideSettings, so such a list verifies unless a test changes the key.
void publishList (const juce::String& payloadText, const juce::File& seed = updatetest::testSeed())
{
    served (listHost, "/updates/manifest.json").replaceWithText (updatetest::signedList (payloadText, seed), false, false, "\n");
}

Settings insideSettings()
{
    auto s = Settings::builtIn();  // the built-in address, served here by the test server
    s.publicKey = updatetest::publicKeyOf (updatetest::testSeed());
    s.downloadBase = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    s.settingsFile = updatetest::freshFolder ("settings").getChildFile ("SpectrumAnalyzer.settings");
    return s;
}

// The unnamed namespace keeps this apart from the Host in DownloadTest.cpp, so the two can be
// linked into one program.
struct Host
{
    Host() { component.setSize (960, 600); }
    juce::Component component;
};

// True for a failure as well as for a success, so callers check the phase once the wait is over.
bool settled (const UpdateChecker& c)
{
    return ! UpdateChecker::isBusy (c.phase);
}
} // namespace

//==============================================================================
TEST (HttpsEndToEnd, RunsInsideALoopbackOnlyNamespace)
{
    // Tries the same unshare options on a command that does nothing. Where user namespaces are
    // switched off, the test is skipped and not reported as a failure of the update code.
    if (! run ({ "unshare", "-rmn", "true" }))
        GTEST_SKIP() << "unshare -rmn is not permitted here: the HTTPS tests did not run";
    const auto dir = updatetest::freshFolder ("https");
    ASSERT_TRUE (makeFixture (dir)) << "openssl could not make the test certificates";

    // The inner tests live in this same program, which is started again with a filter that picks
    // only them.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::String output;
    // The script gets the fixture folder, this program and the test flags, in that order. The
    // inner run has a limit of 300000 ms, since it covers several downloads and waits.
    const bool ok = run ({ "unshare", "-rmn", "sh",
                           juce::File (SPCZ_SOURCE_DIR).getChildFile ("tests/update/https-namespace.sh").getFullPathName(),
                           dir.getFullPathName(), self.getFullPathName(), "--gtest_also_run_disabled_tests",
                           "--gtest_filter=DISABLED_InsideNamespace.*" },
                         &output, 300000);
    std::cout << output << std::flush;  // the inner run's report
    EXPECT_TRUE (ok) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ]")) << output;
    // GoogleTest exits with 0 when tests are skipped, so a run without its fixture would look like
    // a success if only the exit code were checked.
    EXPECT_FALSE (output.contains ("[  SKIPPED ]")) << output;
}

//==============================================================================
class DISABLED_InsideNamespace : public ::testing::Test
{
protected:
    // A skip here also keeps the test body from running. Clearing the log lets each test count its
    // own requests from zero; the files under www stay and are shared by the tests.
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
    // The allowed hosts start out empty and come from the verified list, so they can be relied on
    // only after a successful check.
    EXPECT_EQ (checker.allowedHosts, juce::StringArray { downloadHost });
    const auto log = requestLog();
    ASSERT_EQ (log.size(), 1);
    // The last word is the cache header the server saw: a check asks caches on the way not to
    // answer with an old list.
    EXPECT_EQ (log[0], "updates.talmsamples.com /updates/manifest.json no-cache");
}

TEST_F (DISABLED_InsideNamespace, AListNotSignedWithTheBuiltInKeyIsRefused)
{
    publishList (updatetest::payload ("1.1.0"));
    Host host;
    auto settings = insideSettings();
    // The list is still signed with the test seed, but the checker now holds the key that ships in
    // the program. The list is well formed, so the signature is the one thing that does not fit.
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
    EXPECT_EQ (checker.errorText, "The update server answered with an error (404). Try again later, or get the latest "
                                  "version from the download page.");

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
    // checkNow sets the phase before it returns, without waiting for the worker.
    EXPECT_EQ (checker.phase, UpdateChecker::checking);
    // The old release is cleared when a check starts. Otherwise the card could show 1.1.0 while
    // the new list is still on its way, or after that check fails.
    EXPECT_TRUE (checker.release.key.isEmpty()) << "the last check's release is still shown";
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::available);
    EXPECT_EQ (checker.release.version.toString(), "1.2.0");
    // Both checks reached the server, so the second answer did not come from a cache.
    EXPECT_EQ (requestLog().size(), 2);
}

TEST_F (DISABLED_InsideNamespace, ClosingTheCardMidCheckThenCheckingAgainDropsTheFirstResult)
{
    publishList (updatetest::payload ("1.1.0"));
    // While a file with this suffix exists, the server takes the request but holds back the reply,
    // which keeps the check in progress for as long as the test needs.
    served (listHost, "/updates/manifest.json.stall").replaceWithText ("");
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, insideSettings());
    checker.checkNow();
    // The request has to be in the log before the card is closed. Otherwise the job might be
    // stopped before it had opened a connection, which is an easier case.
    ASSERT_TRUE (waitFor ([&] { return requestLog().size() == 1; }, 30000));
    checker.closeCard();  // stops the stalled job
    EXPECT_FALSE (checker.hasJob());
    // Has to go before the second check, which would stall as well.
    served (listHost, "/updates/manifest.json.stall").deleteFile();
    checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
    EXPECT_EQ (checker.phase, UpdateChecker::available);
    // Gives a late result from the first job time to arrive through the message loop; it must not
    // disturb the state of the second check.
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
        editor.reset();  // cancels the request; the worker is not waited for
    }
    pump (200);  // queued results, if any, find no checker
    served (listHost, "/updates/manifest.json.stall").deleteFile();
    SUCCEED();
}

//==============================================================================
namespace
{
juce::MemoryBlock installerBytes (size_t n)
{
    return updatetest::randomBytes (n, 7);
}

// Publishes release 1.1.0 whose linux-x64 installer is at `url` with the given size and hash,
// serves `served` bytes there, and runs a check that finds it.
struct Offered
{
    // Listed and served bytes are separate, so a test can publish the size and hash of one set and
    // serve another. The constructor runs a whole check, so a test can go straight to the
    // download.
    Offered (const juce::MemoryBlock& listed, const juce::MemoryBlock& servedBytes,
             const Settings& settings = insideSettings(),
             const juce::String& path = "/spectrum/SpectrumAnalyzer-1.1.0-linux-x64.tar.gz")
        : checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings)
    {
        const auto url = juce::String ("https://") + downloadHost + path;
        const auto sha = updatetest::externalSha256 (listed);
        const auto size = (juce::int64) listed.getSize();
        // The callback changes the installer entry before the list is signed, so the signature
        // stays valid for the new values.
        publishList (updatetest::payload ("1.1.0", [&] (updatetest::PayloadParts& p)
        {
            p.installer.setProperty ("url", url);
            p.installer.setProperty ("size", size);
            p.installer.setProperty ("sha256", sha);
        }));
        served (downloadHost, path).replaceWithData (servedBytes.getData(), servedBytes.getSize());
        checker.checkNow();
        // Kept as a flag because a constructor cannot use the fatal ASSERT macros; each test
        // asserts it first.
        ready = waitFor ([&] { return settled (checker); }, 30000) && checker.phase == UpdateChecker::available;
    }

    // Returns true once the download has ended, also when it failed. False means that the click
    // did not start a download or that it took longer than 60 s.
    bool download()
    {
        checker.primaryClicked();  // "Download and install"
        return checker.phase == UpdateChecker::downloading
            && waitFor ([&] { return settled (checker); }, 60000);
    }

    // Looks on disk and not at the checker's state, so a folder left behind shows even when the
    // checker has forgotten it.
    juce::Array<juce::File> folders() const
    {
        return checker.settings.downloadBase.findChildFiles (juce::File::findDirectories, false, "SpectrumAnalyzer-*");
    }

    // Built first and destroyed last, since the checker is given its component.
    Host host;
    UpdateChecker checker;
    bool ready = false;
};
} // namespace

TEST_F (DISABLED_InsideNamespace, AListedHostServesTheInstallerWhichIsVerifiedAndKept)
{
    const auto bytes = installerBytes (300000);
    Offered offer (bytes, bytes);
    ASSERT_TRUE (offer.ready) << offer.checker.errorText;
    ASSERT_TRUE (offer.download());
    auto& c = offer.checker;
    EXPECT_EQ (c.phase, UpdateChecker::ready) << c.errorText;
    ASSERT_TRUE (c.downloaded.existsAsFile());
    EXPECT_EQ (c.downloaded.getFileName(), "SpectrumAnalyzer-1.1.0-linux-x64.tar.gz");
    juce::MemoryBlock kept;
    c.downloaded.loadFileAsData (kept);
    EXPECT_TRUE (kept == bytes);
    // The count and the fraction have to reach their final values although progress reports are
    // throttled.
    EXPECT_EQ (c.received, 300000);
    EXPECT_DOUBLE_EQ (c.fraction, 1.0);
    // Two levels up, because each download sits in a folder of its own inside the base.
    EXPECT_EQ (c.downloaded.getParentDirectory().getParentDirectory(), c.settings.downloadBase);
    EXPECT_EQ (updatetest::permissionsOf (c.settings.downloadBase), 0700);
    EXPECT_EQ (updatetest::permissionsOf (c.downloaded.getParentDirectory()), 0700);
    // The hold lasts only while the download runs. If it stayed, the next clean-up would take the
    // folder for a live download and keep it.
    EXPECT_FALSE (LiveDownload::isHeld (c.downloaded.getParentDirectory())) << "the finished download is still held";

    // A second download of the same product replaces the first folder, verified as it was.
    const auto first = c.downloaded.getParentDirectory();
    // Puts the phase back by hand, so the same verified release can be downloaded again without
    // another check.
    c.phase = UpdateChecker::available;
    ASSERT_TRUE (offer.download());
    EXPECT_EQ (c.phase, UpdateChecker::ready);
    // The clean-up before a new download removes the earlier folder, so finished installers do not
    // pile up.
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (offer.folders().size(), 1);
}

TEST_F (DISABLED_InsideNamespace, AWrongHashOrSizeIsRefusedAndNothingIsKept)
{
    struct Row
    {
        const char* name;
        juce::MemoryBlock listed, servedBytes;
        juce::String title, text;
    };
    const auto bytes = installerBytes (200000);
    auto changed = bytes;
    // Keeps the length at 200000, so the size check passes and only the hash can tell the
    // difference.
    changed[1000] = (char) (changed[1000] ^ 1);
    auto longer = bytes;
    longer.append ("x", 1);
    // Copies all but the last byte, which gives the 199999 bytes named in the expected text.
    juce::MemoryBlock shorter (bytes.getData(), bytes.getSize() - 1);
    const juce::String verify = "It did not match the signed update information, so it was deleted and not opened. "
                                "Try again, or get the installer from the download page.";
    // The texts differ by cause: a size problem is reported as an unfinished download with its
    // reason, a wrong hash as a failed verification.
    const auto unfinished = [] (const juce::String& reason)
    {
        return "The update could not be downloaded (" + reason + "). Nothing was installed. Try again, or get the "
                                                                 "installer from the download page.";
    };
    const std::vector<Row> rows = {
        { "wrong hash", bytes, changed, "The download could not be verified", verify },
        { "one byte more", bytes, longer, "The download didn't finish", unfinished ("the download is larger than the update list says") },
        { "one byte less", bytes, shorter, "The download didn't finish", unfinished ("the download stopped part way (199999 of 200000 bytes)") },
    };
    for (const auto& row : rows)
    {
        Offered offer (row.listed, row.servedBytes);
        ASSERT_TRUE (offer.ready) << row.name;
        ASSERT_TRUE (offer.download()) << row.name;
        EXPECT_EQ (offer.checker.phase, UpdateChecker::failed) << row.name;
        EXPECT_EQ (offer.checker.errorTitle, row.title) << row.name;
        EXPECT_EQ (offer.checker.errorText, row.text) << row.name;
        // A refused download takes its folder with it, and the checker keeps no path to it.
        EXPECT_EQ (offer.folders().size(), 0) << row.name << ": a refused download was kept";
        EXPECT_EQ (offer.checker.downloaded, juce::File()) << row.name;
    }
}

TEST_F (DISABLED_InsideNamespace, AnInstallerOnAnUnlistedHostIsNeverFetched)
{
    const auto bytes = installerBytes (1000);
    Offered offer (bytes, bytes);
    ASSERT_TRUE (offer.ready);
    // The file is there to be fetched, so an empty log for this host shows a refusal and not a
    // missing file.
    served (otherHost, "/a.tar.gz").replaceWithData (bytes.getData(), bytes.getSize());
    // Changed after the list was verified, so the list's own check cannot catch it. This reaches
    // the separate host check made when the download starts.
    offer.checker.installer.url = juce::String ("https://") + otherHost + "/a.tar.gz";  // not on the list's hosts
    // True although the download is refused, because a failure also counts as settled.
    ASSERT_TRUE (offer.download());
    EXPECT_EQ (offer.checker.phase, UpdateChecker::failed);
    EXPECT_EQ (offer.checker.errorTitle, "Download refused");
    EXPECT_EQ (offer.checker.errorText, "The installer's address is not one we trust.");
    for (const auto& line : requestLog())
        EXPECT_FALSE (line.startsWith (otherHost)) << line;
    // The address is refused without leaving a download folder behind.
    EXPECT_EQ (offer.folders().size(), 0);

    // The list itself may not name such an address either.
    publishList (updatetest::payload ("1.1.0", [] (updatetest::PayloadParts& p)
    {
        // This list carries a valid signature, so it is turned down for its content: a signed list
        // still has to keep the installer on one of its allowed hosts.
        p.installer.setProperty ("url", juce::String ("https://") + otherHost + "/a.tar.gz");
    }));
    offer.checker.closeCard();
    offer.checker.checkNow();
    ASSERT_TRUE (waitFor ([&] { return settled (offer.checker); }, 30000));
    // The reason names the product and platform of the entry, so a bad list can be traced to the
    // line that caused it.
    EXPECT_EQ (offer.checker.errorText,
               "The update information could not be verified (SpectrumAnalyzer linux-x64: the installer is not https on "
               "an allowed host), so nothing was downloaded. Please get the latest version from the download page.");
}

TEST_F (DISABLED_InsideNamespace, CancellingADownloadLeavesNoFolderAndNoCard)
{
    const auto bytes = installerBytes (100000);
    Offered offer (bytes, bytes);
    ASSERT_TRUE (offer.ready);
    served (downloadHost, "/spectrum/SpectrumAnalyzer-1.1.0-linux-x64.tar.gz.stall").replaceWithText ("");
    offer.checker.primaryClicked();
    ASSERT_TRUE (waitFor ([&] { return requestLog().joinIntoString ("\n").contains (downloadHost); }, 30000));
    ASSERT_TRUE (waitFor ([&] { return offer.folders().size() == 1; }));
    EXPECT_TRUE (LiveDownload::isHeld (offer.folders()[0])) << "a download in progress is not marked live";
    ASSERT_TRUE (offer.checker.getCard()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));  // Escape = Cancel
    EXPECT_EQ (offer.checker.phase, UpdateChecker::hidden);
    // The worker, never waited for, deletes its folder as soon as it sees the cancellation.
    EXPECT_TRUE (waitFor ([&] { return offer.folders().isEmpty(); }, 5000));
    pump (300);
    EXPECT_EQ (offer.checker.phase, UpdateChecker::hidden);
    EXPECT_FALSE (offer.checker.getCard()->isVisible());
    served (downloadHost, "/spectrum/SpectrumAnalyzer-1.1.0-linux-x64.tar.gz.stall").deleteFile();
}

TEST_F (DISABLED_InsideNamespace, ADiskTooSmallForTheDownloadIsReportedAndCleared)
{
    auto settings = insideSettings();
    // This folder has room for 131072 bytes, about a third of the 400000 that follow, so the write
    // fails part way through.
    settings.downloadBase = fixture().getChildFile ("small").getChildFile ("Talm Samples Updates");  // 128 KiB
    const auto bytes = installerBytes (400000);
    Offered offer (bytes, bytes, settings);
    ASSERT_TRUE (offer.ready);
    ASSERT_TRUE (offer.download());
    EXPECT_EQ (offer.checker.phase, UpdateChecker::failed);
    EXPECT_EQ (offer.checker.errorTitle, "The download didn't finish");
    EXPECT_EQ (offer.checker.errorText, "The update could not be downloaded (could not write the download (is the disk "
                                        "full?)). Nothing was installed. Try again, or get the installer from the download page.");
    // Removing the partial file matters most here, as it would go on filling a disk that is
    // already full.
    EXPECT_EQ (offer.folders().size(), 0);
}

//==============================================================================
namespace
{
// Describes the reply the test server gives for host and path in place of a file (tls_server.py).
void describeReply (const char* host, const juce::String& path, const juce::String& json)
{
    served (host, path + ".reply").replaceWithText (json, false, false, "\n");
}

// Rewrites the hosts file in place (the namespace's /etc/hosts is bound to this very file).
void writeHosts (const juce::String& text)
{
    juce::FileOutputStream out (fixture().getChildFile ("hosts"));
    out.setPosition (0);
    out.truncate();
    out.writeText (text, false, false, "\n");
}

const juce::String listPath = "/updates/manifest.json";
const juce::String installerPath = "/spectrum/SpectrumAnalyzer-1.1.0-linux-x64.tar.gz";
} // namespace

namespace
{
// One way for a check or a download to go wrong, and what the failed card must say.
struct Case
{
    const char* name;
    juce::String listUrl;         // empty: the built-in address
    juce::String listReply;       // a reply description for the list, or none
    juce::String installerReply;  // a reply description for the installer: the case downloads
    juce::String title, text;
    int listDeadlineMs = 30000;
    juce::int64 minRate = 0;      // the download's minimum average rate...
    int graceMs = 0;              // ...after this long
};

void expectCard (const Case& row)
{
    fixture().getChildFile ("www/requests.log").deleteFile();
    served (listHost, listPath + ".reply").deleteFile();
    served (downloadHost, installerPath + ".reply").deleteFile();
    auto settings = insideSettings();
    if (row.listUrl.isNotEmpty())
        settings.manifestUrl = row.listUrl;
    settings.listDeadlineMs = row.listDeadlineMs;
    settings.minDownloadBytesPerSecond = row.minRate;
    settings.downloadGraceMs = row.graceMs;
    const auto bytes = installerBytes (1000);
    if (row.installerReply.isEmpty())
    {
        publishList (updatetest::payload ("1.1.0"));
        if (row.listReply.isNotEmpty())
            describeReply (listHost, listPath, row.listReply);
        Host host;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings);
        checker.checkNow();
        ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 15000)) << row.name;
        EXPECT_EQ (checker.phase, UpdateChecker::failed) << row.name;
        EXPECT_EQ (checker.errorTitle, row.title) << row.name;
        EXPECT_EQ (checker.errorText, row.text) << row.name;
        EXPECT_TRUE (checker.release.key.isEmpty()) << row.name;
        EXPECT_FALSE (checker.settings.downloadBase.exists()) << row.name;
    }
    else
    {
        Offered offer (bytes, bytes, settings, installerPath);
        ASSERT_TRUE (offer.ready) << row.name << ": " << offer.checker.errorText;
        describeReply (downloadHost, installerPath, row.installerReply);
        ASSERT_TRUE (offer.download()) << row.name;
        EXPECT_EQ (offer.checker.phase, UpdateChecker::failed) << row.name;
        EXPECT_EQ (offer.checker.errorTitle, row.title) << row.name;
        EXPECT_EQ (offer.checker.errorText, row.text) << row.name;
        EXPECT_TRUE (offer.folders().isEmpty()) << row.name << ": a refused download was kept";
    }
    for (const auto& line : requestLog())
        EXPECT_FALSE (line.startsWith (otherHost)) << row.name << ": a redirect was followed";
    served (listHost, listPath + ".reply").deleteFile();
    served (downloadHost, installerPath + ".reply").deleteFile();
}

const juce::String checkTitle = "Couldn't check for updates";
const juce::String downloadTitle = "The download didn't finish";

juce::String didNotDownload (const juce::String& reason)
{
    return "The update could not be downloaded (" + reason + "). Nothing was installed. Try again, or get the installer "
           "from the download page.";
}
} // namespace

TEST_F (DISABLED_InsideNamespace, EachRefusalSaysWhatHappenedAndLeavesNothingBehindAsATable)
{
    const auto identity = [] (const juce::String& why)
    {
        return "The update server's identity could not be checked (" + why + "), so nothing was taken from it. A network "
               "that intercepts secure connections, or a server posing as ours, causes this. Try again on another "
               "network, or get the latest version from the download page.";
    };
    const juce::String tooLarge = "The update server's reply was larger than an update list can be, so it was not read. "
                                  "Try again later, or get the latest version from the download page.";
    const auto downloadTooLarge = didNotDownload ("the download is larger than the update list says");
    const auto at = [] (const char* host) { return juce::String ("https://") + host + listPath; };
    const Case rows[] = {
        { "self-signed", at (selfSignedHost), {}, {}, checkTitle, identity ("its certificate is not from a trusted authority") },
        { "expired", at (expiredHost), {}, {}, checkTitle, identity ("its certificate has expired") },
        { "wrong host name", at (wrongNameHost), {}, {}, checkTitle, identity ("its certificate is for another name") },
        { "plain http", juce::String ("http://") + listHost + listPath, {}, {}, checkTitle,
          "The update address is not https, so it was not contacted. Please get the latest version from the download page." },
        { "redirect to another host", {},
          juce::String (R"({"status": 302, "headers": {"Location": "https://)") + otherHost + listPath + "\"}}", {},
          checkTitle, "The update server answered with a redirect (302), which is refused: the update list is only read "
                      "from its own address. Try again later, or get the latest version from the download page." },
        { "list length over the limit", {}, R"({"length": 1048577, "body": "{}", "hold": true})", {}, checkTitle, tooLarge },
        { "list body over the limit, no length", {}, R"({"length": null, "bodySize": 1048577})", {}, checkTitle, tooLarge },
        { "installer length over the listed size", {}, {}, R"({"length": 1001, "bodySize": 10, "hold": true})",
          downloadTitle, downloadTooLarge },
        { "installer body over the listed size, no length", {}, {}, R"({"length": null, "bodySize": 1001})",
          downloadTitle, downloadTooLarge },
    };
    for (const auto& row : rows)
        expectCard (row);
}

TEST_F (DISABLED_InsideNamespace, TheDeadlineTheRateFloorAndACutShortBodyEachHaveTheirOwnTextAsATable)
{
    const juce::String online = " Check your internet connection and try again, or get the latest version from the "
                                "download page.";
    Case rows[] = {
        { "a list trickled past its deadline", {}, R"({"bodySize": 4000, "trickle": [10, 100]})", {}, checkTitle,
          "The update server was too slow: the reply took longer than 0.4 seconds." + online },
        { "a list shorter than its length", {}, R"({"length": 1000, "bodySize": 300})", {}, checkTitle,
          "The update list did not arrive whole: the reply stopped part way (300 of 1000 bytes)." + online },
        { "a download trickled below the rate floor", {}, {}, R"({"bodySize": 1000, "trickle": [10, 50]})",
          downloadTitle, didNotDownload ("the download was slower than 100 KB a second") },
        { "a download shorter than its length", {}, {}, R"({"length": 1000, "bodySize": 300})",
          downloadTitle, didNotDownload ("the download stopped part way (300 of 1000 bytes)") },
    };
    rows[0].listDeadlineMs = 400;
    rows[2].minRate = 100000;
    rows[2].graceMs = 300;
    for (const auto& row : rows)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        expectCard (row);
        // Ended by the limit, not by the server's own end seconds later.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0) << row.name;
    }
}

TEST_F (DISABLED_InsideNamespace, AnOlderListAfterANewerOneIsRefusedAndTheSameDateIsFine)
{
    const auto issuedOn = [] (const char* version, const char* date)
    {
        return updatetest::payload (version, [date] (updatetest::PayloadParts& p) { p.root.setProperty ("issued", date); });
    };
    const auto settings = insideSettings();
    struct Step
    {
        const char* version;
        const char* issued;
        UpdateChecker::Phase phase;
    };
    const Step steps[] = {
        { "1.2.0", "2026-12-20", UpdateChecker::available },
        { "1.1.0", "2026-01-01", UpdateChecker::failed },    // replayed
        { "1.2.0", "2026-12-20", UpdateChecker::available },  // the same date again
        { "1.1.0", "2026-12-19T23:59:59Z", UpdateChecker::failed },
    };
    for (const auto& step : steps)
    {
        publishList (issuedOn (step.version, step.issued));
        Host host;  // a new checker each time: what was seen is kept in the settings file
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings);
        checker.checkNow();
        ASSERT_TRUE (waitFor ([&] { return settled (checker); }, 30000));
        EXPECT_EQ (checker.phase, step.phase) << step.issued << ": " << checker.errorText;
        if (step.phase == UpdateChecker::failed)
        {
            EXPECT_EQ (checker.errorTitle, "Couldn't check for updates");
            EXPECT_EQ (checker.errorText, "The update server sent an older update list (issued "
                                              + juce::String (step.issued).substring (0, 10)
                                              + ") than one already seen (issued 2026-12-20), so it was not used. Try "
                                                "again later, or get the latest version from the download page.");
        }
        else
            EXPECT_EQ (checker.release.version.toString(), step.version);
    }
}

TEST_F (DISABLED_InsideNamespace, CancelAndCloseNeverWaitForASilentNameServer)
{
    // The card's Cancel, while the name of the list's host is being looked up.
    {
        Host host;
        auto settings = insideSettings();
        settings.manifestUrl = juce::String ("https://") + silentHost + listPath;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings);
        checker.checkNow();
        pump (300);
        ASSERT_EQ (checker.phase, UpdateChecker::checking) << checker.errorText;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        checker.closeCard();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 50.0) << "Cancel waited for the name server";
        EXPECT_EQ (checker.phase, UpdateChecker::hidden);
        // The worker does not wait for the lookup either: it ends as soon as it sees the cancellation.
        EXPECT_TRUE (waitFor ([] { return workers::reap() == 0; }, 2000));
    }

    // Closing the editor, whose checker asks the built-in address, made unknown to the hosts file.
    const auto hosts = fixture().getChildFile ("hosts").loadFileAsString();
    writeHosts (hosts.replace (juce::String (" ") + listHost, ""));
    {
        SPCZProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* vantle = dynamic_cast<VantleEditor*> (editor.get());
        ASSERT_NE (vantle, nullptr);
        VantleEditorProbe::chooseMainItem (*vantle, 20005);  // "Check for updates…"
        pump (300);
        EXPECT_EQ (VantleEditorProbe::updates (*vantle).phase, UpdateChecker::checking);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 100.0) << "closing waited for the name server";
    }
    writeHosts (hosts);
    EXPECT_TRUE (waitFor ([] { return workers::reap() == 0; }, 2000));
    pump (200);  // queued results, if any, find no checker
    EXPECT_TRUE (requestLog().isEmpty()) << "a request reached a server";
}
