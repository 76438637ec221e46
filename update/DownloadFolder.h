// Download folders, installer names, hashing and the system's version.
//
// Each download gets a folder of its own, product key + "-" + random hex, inside a base folder.
// On Linux the base folder is private to the user (mode 0700, owned by the user, not a symlink);
// on macOS and Windows it is "Talm Samples Updates" in the per-user temporary folder. A download
// in progress holds a lock file in its folder, so that the clean-up of another instance leaves it.
#pragma once

#include "update/UpdateList.h"
#include "update/UpdateSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace talmsamples::update
{

/** The base folder this build uses by default. */
juce::File defaultDownloadBase();

/** Creates the base folder when missing and checks that it is safe to write into (on Linux: a
    real folder of this user with no access for others). */
juce::Result prepareDownloadBase (const juce::File& base);

/** A new, empty folder for one download inside `base`; none when it cannot be made. */
juce::File makeDownloadFolder (const juce::File& base, const juce::String& productKey);

/** Deletes every earlier download folder of `productKey` in `base`, except those another running
    download still holds. */
void removeEarlierDownloads (const juce::File& base, const juce::String& productKey);

/** Marks a download folder as in use for as long as it lives. */
class LiveDownload
{
public:
    explicit LiveDownload (const juce::File& folder);
    ~LiveDownload();

    bool held() const { return fd >= 0; }

    /** Whether some live download, in this process or another, holds `folder`. */
    static bool isHeld (const juce::File& folder);

    static const char* const lockName;

private:
    int fd = -1;
    JUCE_DECLARE_NON_COPYABLE (LiveDownload)
};

/** product key + "-" + version + the platform's installer suffix. */
juce::String installerFileName (const juce::String& productKey, const Version& version,
                                const Platform& platform);

/** SHA-256 of the file as 64 lower-case hex digits, read in chunks; empty when the file does not
    open or `shouldStop` returned true between two chunks. */
juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop = {});

/** Whether `file` exists, has `size` bytes and the SHA-256 `sha256` (any case). */
bool fileMatches (const juce::File& file, juce::int64 size, const juce::String& sha256,
                  const std::function<bool()>& shouldStop = {});

/** The last word of a system name that begins with a digit, as a version. */
std::optional<Version> versionFromSystemName (const juce::String& systemName);

/** The running system's version, from the framework's system name. */
std::optional<Version> thisOsVersion();

/** Whether a progress report is due: 80 ms since the last one on the wrapping millisecond
    counter, or the final byte count. */
bool progressReportDue (juce::uint32 nowMs, juce::uint32 lastMs, juce::int64 bytes, juce::int64 size);

} // namespace talmsamples::update
