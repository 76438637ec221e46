#include "update/UpdateChecker.h"

#include "update/DownloadFolder.h"
#include "update/SeenLists.h"
#include "update/SystemOpen.h"
#include "update/UpdateCard.h"
#include "update/Workers.h"

namespace talmsamples::update
{

namespace
{
const char* const checkFailedTitle = "Couldn't check for updates";
// The failed card's text for an update list that did not arrive, in the words of what happened.
juce::String listFetchFailure (const Connection::Got& got)
{
    using F = Connection::Failure;
    const juce::String later = " Try again later, or get the latest version from the download page.";
    const juce::String online = " Check your internet connection and try again, or get the latest version from "
                                "the download page.";
    switch (got.failure)
    {
        case F::identity:
            return "The update server's identity could not be checked (" + got.detail + "), so nothing was taken "
                   "from it. A network that intercepts secure connections, or a server posing as ours, causes this. "
                   "Try again on another network, or get the latest version from the download page.";
        case F::none:  // reached only with a status other than 200
        case F::answered:
            return "The update server answered with an error (" + juce::String (got.status) + ")." + later;
        case F::redirected:
            return "The update server answered with a redirect (" + juce::String (got.status)
                   + "), which is refused: the update list is only read from its own address." + later;
        case F::tooLarge:
            return "The update server's reply was larger than an update list can be, so it was not read." + later;
        case F::cutShort:
            return "The update list did not arrive whole: " + got.error + "." + online;
        case F::tooLate:
            return "The update server was too slow: " + got.error + "." + online;
        case F::noAnswer:
        case F::cancelled:
        case F::tooSlow:
        case F::writeFailed:
            break;
    }
    return "No answer from the update server (" + got.error + ")." + online;
}
} // namespace

//==============================================================================
UpdateChecker::Job::Job (std::function<void (Job&)> w, int g, juce::WeakReference<UpdateChecker> o)
    : juce::Thread ("Talm Samples updater"), work (std::move (w)), generation (g), owner (std::move (o))
{
}

UpdateChecker::Job::~Job() = default;

void UpdateChecker::Job::run()
{
    if (work)
        work (*this);
}

//==============================================================================
UpdateChecker::UpdateChecker (juce::String key, juce::String v, juce::Component& h,
                              juce::LookAndFeel* lnf, Settings s)
    : productKey (std::move (key)), version (std::move (v)), host (h), lookAndFeel (lnf),
      settings (std::move (s))
{
    // The weak-reference master is made lazily by the framework, without a lock: make it here,
    // on the message thread, before any job can copy a reference.
    juce::WeakReference<UpdateChecker> first (this);
    juce::ignoreUnused (first);
    host.addComponentListener (this);
}

UpdateChecker::~UpdateChecker()
{
    // The worker is stopped before anything it reports to is taken apart.
    stopJob();
    host.removeComponentListener (this);
    if (card != nullptr)
        host.removeChildComponent (card.get());
    // Results still queued on the message thread find a null reference from here on.
    masterReference.clear();
    job.reset();
    card.reset();
}

void UpdateChecker::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The card's bounds are relative to the host, so a mere move changes nothing.
    if (wasResized && card != nullptr)
        card->setBounds (host.getLocalBounds());
}

//==============================================================================
void UpdateChecker::startJob (std::function<void (Job&)> work)
{
    // With a job present, stopJob() raises the generation once and the next line raises it again:
    // 4 becomes 6, and results stamped 4 are dropped.
    stopJob();
    generation += 1;
    job = std::make_unique<Job> (std::move (work), generation, juce::WeakReference<UpdateChecker> (this));
    job->startThread();
}

void UpdateChecker::stopJob()
{
    if (job == nullptr)
        return;
    job->signalThreadShouldExit();
    job->connection.cancel();
    // Never waits for the worker, which may sit in a blocking call until it returns: it then finds
    // the job cancelled and ends. It can no longer reach the checker (its results carry an old
    // generation and a weak reference); its job object is kept until its thread has ended.
    workers::adopt (std::move (job));
    generation += 1;
}

void UpdateChecker::post (Job& j, std::function<void (UpdateChecker&)> result)
{
    // Owner and generation are copied out of the job, because the job may be gone when the
    // callback runs. The generation is compared inside the callback, so a stop that happens
    // between posting and running still counts.
    auto owner = j.owner;
    const int generationThen = j.generation;
    juce::MessageManager::callAsync ([owner, generationThen, result = std::move (result)]
    {
        if (auto* checker = owner.get())
            if (checker->generation == generationThen)
                result (*checker);
    });
}

void UpdateChecker::fail (const juce::String& title, const juce::String& text)
{
    // The texts must be set before showCard(), which copies them into the card.
    errorTitle = title;
    errorText = text;
    phase = failed;
    showCard();
}

//==============================================================================
bool UpdateChecker::urlAllowedForManifest (const juce::String& url)
{
    // The host list consists of the address's own domain, so it sets no limit on which host is
    // used here.
    return urlAllowed (url, { juce::URL (url).getDomain().toLowerCase() });
}

void UpdateChecker::checkNow()
{
    if (isBusy (phase))
    {
        showCard();
        return;
    }

    const auto parsed = Version::parse (version);
    if (! parsed)
    {
        fail (checkFailedTitle, "This build's version (" + version + ") is not a version number.");
        return;
    }

    release = {};
    allowedHosts.clear();
    downloaded = juce::File();
    phase = checking;
    showCard();

    const auto address = settings.manifestUrl;
    const auto publicKey = settings.publicKey;
    const auto platform = settings.platform;
    const auto systemVersion = thisOsVersion();
    const auto key = productKey;
    const auto current = *parsed;
    const auto deadlineMs = settings.listDeadlineMs;
    const auto seen = newestIssueSeen (settings.settingsFile);

    startJob ([address, publicKey, platform, systemVersion, key, current, deadlineMs, seen] (Job& j)
    {
        const auto refuse = [&j] (const juce::String& text)
        {
            post (j, [text] (UpdateChecker& c) { c.fail (checkFailedTitle, text); });
        };

        // The address is checked before anything is sent to it.
        if (! urlAllowedForManifest (address))
        {
            refuse ("The update address is not https, so it was not contacted. Please get the latest version "
                    "from the download page.");
            return;
        }

        j.connection.deadlineMs = deadlineMs;
        const auto got = j.connection.get (address, maxListBytes);
        if (j.connection.isCancelled())
            return;

        if (got.failure != Connection::Failure::none || got.status != 200)
        {
            refuse (listFetchFailure (got));
            return;
        }

        // Read with the stop request as a cancel point: a large list never holds up a stop.
        const auto opened = openManifest (got.body.getData(), got.body.getSize(), publicKey,
                                          [&j] { return j.stopping(); });
        if (j.stopping())
            return;
        if (opened.refusal != none)
        {
            refuse ("The update information could not be verified (" + opened.why
                    + "), so nothing was downloaded. Please get the latest version from the download page.");
            return;
        }

        // A genuine list older than one already accepted is a replay: it would offer an older release.
        const auto issued = issueDateOf (opened.manifest.issued);
        if (seen && issued && issued->compare (*seen) < 0)
        {
            refuse ("The update server sent an older update list (issued " + *issued + ") than one already seen (issued "
                    + *seen + "), so it was not used. Try again later, or get the latest version from the download page.");
            return;
        }

        const auto verdict = evaluate (opened.manifest, key, current, platform.key, systemVersion);
        const auto hosts = opened.manifest.allowedHosts;
        post (j, [verdict, hosts, platform, systemVersion, issued] (UpdateChecker& c)
        {
            if (issued)
                rememberIssueSeen (c.settings.settingsFile, *issued);
            c.allowedHosts = hosts;
            c.checked (verdict, platform, systemVersion);
        });
    });
}

void UpdateChecker::checked (const Verdict& verdict, const Platform& platform,
                             const std::optional<Version>& systemVersion)
{
    // Set before the switch, since both the card's texts and the download page are taken from the
    // release.
    release = verdict.release;
    installer = verdict.installer;
    const auto os = platform.system;

    switch (verdict.kind)
    {
        case Verdict::upToDate:
        // A product that the manifest does not list is shown as up to date, not as an error.
        case Verdict::unknownProduct:
            phase = upToDate;
            showCard();
            break;
        case Verdict::available:
            phase = available;
            showCard();
            break;
        case Verdict::noInstaller:
            fail ("Version " + release.version.toString() + " is available",
                  "There is no installer for " + os + " in this update yet. Please get it from the download page.");
            break;
        case Verdict::needsNewerSystem:
            fail ("Version " + release.version.toString() + " needs a newer " + os,
                  "It needs " + os + " " + installer.minOs + " or later"
                      + (systemVersion ? ", and this computer has " + systemVersion->toString() : juce::String())
                      + ". The version you have keeps working.");
            break;
    }
}

//==============================================================================
void UpdateChecker::showCard()
{
    // The card is made on first use and kept for later phases; closing it only hides it.
    if (card == nullptr)
    {
        card = std::make_unique<Overlay> (*this);
        if (lookAndFeel != nullptr)
            card->setLookAndFeel (lookAndFeel);
    }

    if (phase == hidden)
    {
        card->setVisible (false);
        return;
    }

    if (card->getParentComponent() != &host)
        host.addChildComponent (card.get());
    // Bounds and visibility come before configure(), which lays out for the current size and takes
    // the keyboard focus only when the card is showing.
    card->setBounds (host.getLocalBounds());
    card->setVisible (true);
    card->toFront (false);
    card->configure();
}

void UpdateChecker::closeCard()
{
    // Closing during a busy phase cancels the work and can wait as long as stopJob() does. In the
    // ready phase the downloaded file and its path are left as they are.
    if (isBusy (phase))
        stopJob();
    phase = hidden;
    if (card != nullptr)
        card->setVisible (false);
}

void UpdateChecker::primaryClicked()
{
    if (phase == available)
        startDownload();
    else if (phase == ready)
        openInstaller();
    else if (phase == failed)
    {
        openDownloadPage();
        closeCard();
    }
    else
        closeCard();
}

void UpdateChecker::hashRefused()
{
    fail ("The download could not be verified",
          "It did not match the signed update information, so it was deleted and not opened. Try again, "
          "or get the installer from the download page.");
}

//==============================================================================
void UpdateChecker::startDownload()
{
    const auto chosen = installer;
    const auto key = productKey;
    const auto releaseVersion = release.version;
    const auto platform = settings.platform;
    const auto base = settings.downloadBase;
    const bool allowed = urlAllowed (chosen.url, allowedHosts);
    const auto minRate = settings.minDownloadBytesPerSecond;
    const auto graceMs = settings.downloadGraceMs;

    received = 0;
    fraction = 0.0;
    phase = downloading;
    showCard();

    startJob ([allowed, base, key, releaseVersion, platform, chosen, minRate, graceMs] (Job& j)
    {
        if (! allowed)
        {
            post (j, [] (UpdateChecker& c) { c.fail ("Download refused", "The installer's address is not one we trust."); });
            return;
        }

        const auto didNotFinish = [&j] (const juce::String& reason)
        {
            post (j, [reason] (UpdateChecker& c)
            {
                c.fail ("The download didn't finish",
                        "The update could not be downloaded (" + reason + "). Nothing was installed. Try again, "
                        "or get the installer from the download page.");
            });
        };

        // Nothing is deleted in a base folder that others could change under us.
        const auto prepared = prepareDownloadBase (base);
        if (prepared.failed())
        {
            didNotFinish (prepared.getErrorMessage());
            return;
        }
        removeEarlierDownloads (base, key);
        const auto folder = makeDownloadFolder (base, key);
        if (folder == juce::File())
        {
            didNotFinish ("could not write to " + base.getFullPathName());
            return;
        }
        const LiveDownload live (folder);
        const auto target = folder.getChildFile (installerFileName (key, releaseVersion, platform));

        auto lastReport = juce::Time::getMillisecondCounter() - 1000u;
        const auto size = chosen.size;
        const auto progress = [&j, &lastReport, size] (juce::int64 bytes)
        {
            if (j.threadShouldExit())
                return false;
            const auto now = juce::Time::getMillisecondCounter();
            if (! progressReportDue (now, lastReport, bytes, size))
                return true;
            lastReport = now;
            post (j, [bytes, size] (UpdateChecker& c)
            {
                c.received = bytes;
                c.fraction = size < 1 ? 0.0 : (double) bytes / (double) size;
                if (c.card != nullptr)
                    c.card->refreshProgress();
            });
            return true;
        };

        j.connection.minBytesPerSecond = minRate;
        j.connection.rateGraceMs = graceMs;
        const auto got = j.connection.download (chosen.url, target, chosen.size, progress);
        if (j.connection.isCancelled())
        {
            folder.deleteRecursively();
            return;
        }
        if (got.status != 200 || got.error.isNotEmpty())
        {
            folder.deleteRecursively();
            didNotFinish (got.error.isNotEmpty() ? got.error : "the update server answered " + juce::String (got.status));
            return;
        }

        post (j, [] (UpdateChecker& c) { c.phase = verifying; c.showCard(); });

        const bool ok = fileMatches (target, chosen.size, chosen.sha256, [&j] { return j.stopping(); });
        if (j.stopping())
        {
            folder.deleteRecursively();
            return;
        }
        if (ok)
        {
            post (j, [target] (UpdateChecker& c) { c.downloaded = target; c.phase = ready; c.showCard(); });
            return;
        }
        folder.deleteRecursively();
        post (j, [] (UpdateChecker& c) { c.hashRefused(); });
    });
}

void UpdateChecker::openInstaller()
{
    const auto file = downloaded;
    const auto chosen = installer;
    const auto platform = settings.platform;
    const int waitMs = settings.openerWaitMs;
    phase = verifying;
    showCard();

    // An opener's exit status is waited for on the worker; the shell start returns at once and
    // runs in the result, on the message thread.
    const bool waitsForOpener = platform.start != Platform::Start::shell;

    startJob ([file, chosen, platform, waitMs, waitsForOpener] (Job& j)
    {
        // Checked again right before it is opened: a file changed since the download is never opened.
        const bool ok = fileMatches (file, chosen.size, chosen.sha256, [&j] { return j.stopping(); });
        if (j.stopping())
            return;
        const auto waited = ok && waitsForOpener
                                ? launchInstaller (file, platform, waitMs, [&j] { return j.stopping(); })
                                : juce::String();
        post (j, [ok, waited, file, platform, waitsForOpener] (UpdateChecker& c)
        {
            if (! ok)
            {
                if (file.getParentDirectory().isAChildOf (c.settings.downloadBase))
                    file.getParentDirectory().deleteRecursively();
                c.downloaded = juce::File();
                c.hashRefused();
                return;
            }
            const auto error = waitsForOpener ? waited : launchInstaller (file, platform, 0, {});
            if (error.isEmpty())
            {
                c.phase = installerOpen;
                c.showCard();
            }
            else
            {
                c.fail ("The installer didn't open",
                        error + ". It is saved at " + file.getFullPathName()
                            + " -- you can open it from there, or get it from the download page.");
            }
        });
    });
}

void UpdateChecker::openDownloadPage()
{
    // Only an https page is opened. A listed page the opener would refuse (a space or a control
    // character in it) gives way to the built-in page rather than opening nothing.
    const auto page = release.page.startsWith ("https://") && spcz::platform::Opener::isOpenableAddress (release.page)
                          ? release.page
                          : settings.fallbackPage;
    // The card closes at once; it comes back only to say why the page did not open, and only
    // while nothing else has taken its place. The opener drops the result once the checker is gone.
    pageOpener.openAddress (page, [this] (const spcz::platform::Opener::Result& result)
    {
        if (! result.ok && phase == hidden)
            fail ("The download page was not opened", result.message);
    });
}

} // namespace talmsamples::update
