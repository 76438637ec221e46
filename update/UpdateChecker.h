// The editor-owned update service: checks the signed update list, downloads and verifies a newer
// installer, hands it to the system, and shows every step on its card over the host component.
//
// Each network or file step runs as a job on a worker thread ("Talm Samples updater"); starting a
// job stops the previous one. A job never touches the checker: it posts its results, which run
// on the message thread only while the checker exists and no newer job has started.
#pragma once

#include "platform/Opener.h"
#include "update/Connection.h"
#include "update/UpdateList.h"
#include "update/UpdateSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace talmsamples::update
{

class UpdateChecker : public juce::ComponentListener
{
public:
    enum Phase : int
    {
        hidden = 0,
        checking = 1,
        upToDate = 2,
        available = 3,
        downloading = 4,
        verifying = 5,
        ready = 6,
        installerOpen = 7,
        failed = 8
    };

    static bool isBusy (Phase p) { return p == checking || p == downloading || p == verifying; }

    class Job : public juce::Thread
    {
    public:
        Job (std::function<void (Job&)> work, int generation, juce::WeakReference<UpdateChecker> owner);
        ~Job() override;
        void run() override;

        std::function<void (Job&)> work;
        const int generation;
        const juce::WeakReference<UpdateChecker> owner;  // made on the message thread
        Connection connection;

        /** Whether the job was asked to stop. */
        bool stopping() const { return threadShouldExit() || connection.isCancelled(); }
    };

    class Overlay;

    UpdateChecker (juce::String productKey, juce::String version, juce::Component& host,
                   juce::LookAndFeel* lookAndFeel, Settings settings = Settings::builtIn());
    ~UpdateChecker() override;

    /** "Check for updates…": starts a check, or brings back the card of a running job. */
    void checkNow();

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void startJob (std::function<void (Job&)> work);
    void stopJob();

    /** Worker thread: runs `result` on the message thread if the checker still exists and
        `job` is still its current job. */
    static void post (Job& job, std::function<void (UpdateChecker&)> result);

    void checked (const Verdict& verdict, const Platform& platform, const std::optional<Version>& systemVersion);

    void showCard();
    void closeCard();
    void primaryClicked();
    void startDownload();
    void openInstaller();
    void openDownloadPage();
    void hashRefused();

    /** The update list's own address: https, port 443 or none, a clean authority. */
    static bool urlAllowedForManifest (const juce::String& url);

    Overlay* getCard() const { return card.get(); }
    bool hasJob() const { return job != nullptr; }
    int currentGeneration() const { return generation; }

    //==============================================================================
    // The state the card shows. Written only on the message thread.
    const juce::String productKey;
    const juce::String version;
    juce::Component& host;
    juce::LookAndFeel* const lookAndFeel;
    const Settings settings;

    Phase phase = hidden;
    Release release;
    Installer installer;
    juce::StringArray allowedHosts;
    juce::File downloaded;
    double fraction = 0.0;
    juce::int64 received = 0;
    juce::String errorTitle, errorText;

private:
    void fail (const juce::String& title, const juce::String& text);

    std::unique_ptr<Overlay> card;
    std::unique_ptr<Job> job;
    int generation = 0;
    spcz::platform::Opener pageOpener;  // the download page, in the user's browser

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

} // namespace talmsamples::update
