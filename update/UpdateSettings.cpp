#include "update/UpdateSettings.h"

#include "editor/WindowSize.h"
#include "update/DownloadFolder.h"

namespace talmsamples::update
{

// The release key's public half. Its private half is kept off the repository and signs each
// release's update list with the veyrant-signlist tool (see README).
const std::array<uint8_t, 32> kUpdatePublicKey {
    0xcd, 0x52, 0xcc, 0xf0, 0xc9, 0x8a, 0x7f, 0xef, 0xe4, 0x1f, 0x3a, 0x80, 0x5f, 0xb4, 0x46, 0x0e,
    0xc5, 0x66, 0x11, 0x4c, 0xe1, 0xcc, 0x81, 0xf6, 0x40, 0x67, 0xb9, 0x4a, 0x97, 0x4f, 0x95, 0x35
};

Platform Platform::macOS()
{
    return { "mac-universal", "macOS", ".pkg", Start::systemInstaller, "macOS would not open the installer", {} };
}

Platform Platform::windows()
{
    Platform p { "win-x64", "Windows", "-Setup.exe", Start::shell, "Windows would not start the installer", {} };
   #if JUCE_WINDOWS
    p.shellStart = [] (const juce::File& installer) { return installer.startAsProcess(); };
   #endif
    return p;
}

Platform Platform::linuxX64()
{
    return { "linux-x64", "Linux", "-linux-x64.tar.gz", Start::opener, "Linux would not open the installer", {} };
}

Platform Platform::thisBuild()
{
   #if JUCE_WINDOWS
    return windows();
   #elif JUCE_MAC
    return macOS();
   #else
    return linuxX64();
   #endif
}

Settings Settings::builtIn()
{
    Settings s;
    s.manifestUrl = "https://updates.talmsamples.com/updates/manifest.json";
    s.publicKey = kUpdatePublicKey;
    s.fallbackPage = "https://talmsamples.com/downloads";
    s.platform = Platform::thisBuild();
    s.downloadBase = defaultDownloadBase();
    s.settingsFile = windowsize::file ("SpectrumAnalyzer");  // the product's settings file
    return s;
}

} // namespace talmsamples::update
