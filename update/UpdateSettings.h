// Where the update service looks, whom it trusts and how this system names and opens installers.
// The defaults are compiled in; nothing read from a file, the environment or the host's state
// changes the address or the key. Tests build their own settings.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>

namespace talmsamples::update
{

/** The public half of the key that signs the update lists. */
extern const std::array<uint8_t, 32> kUpdatePublicKey;

/** What differs between the systems the plug-in runs on. */
struct Platform
{
    enum class Start
    {
        systemInstaller,  // /usr/bin/open -b com.apple.installer <file>
        opener,           // xdg-open <file>
        shell             // the Windows shell's default action
    };

    juce::String key;              // the platform key looked up in the update list
    juce::String system;           // the system's name in the card texts
    juce::String installerSuffix;  // appended to product key + "-" + version
    Start start = Start::opener;
    juce::String startFailure;     // the reason shown when the system would not open the installer

    /** The shell start: asks the Windows shell to open the file with its default action and
        returns at once; none where there is no such shell. */
    std::function<bool (const juce::File&)> shellStart;

    static Platform macOS();
    static Platform windows();
    static Platform linuxX64();

    /** The traits of the system this build is for. */
    static Platform thisBuild();
};

struct Settings
{
    juce::String manifestUrl;       // the update list's https address
    std::array<uint8_t, 32> publicKey {};
    juce::String fallbackPage;      // opened from a failed card when the release names no https page
    Platform platform;
    juce::File downloadBase;        // the folder that holds one folder per download
    int openerWaitMs = 15000;       // how long a worker waits for the opener's exit status
    int listDeadlineMs = 30000;     // the whole fetch of the update list
    juce::int64 minDownloadBytesPerSecond = 4000;  // the average rate a download must keep...
    int downloadGraceMs = 30000;    // ...once this long has passed since it started
    juce::File settingsFile;        // where the newest accepted list's issue date is remembered

    /** The compiled-in settings of this build. */
    static Settings builtIn();
};

} // namespace talmsamples::update
