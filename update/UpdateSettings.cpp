#include "update/UpdateSettings.h"

#include "editor/WindowSize.h"
#include "update/DownloadFolder.h"

namespace talmsamples::update
{

namespace
{
// The release key's public half, from the build setting SPCZ_RELEASE_PUBLIC_KEY (64 hex digits,
// checked when the build is configured). Its private half is kept off the repository and signs
// each release's update list with the veyrant-signlist tool (see README).
#ifndef SPCZ_RELEASE_PUBLIC_KEY
 #error "SPCZ_RELEASE_PUBLIC_KEY is set by the build (cmake/ReleaseKey.cmake)"
#endif

constexpr int hexDigit (char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

constexpr std::array<uint8_t, 32> keyFromHex (const char (&hex)[65])
{
    std::array<uint8_t, 32> key {};
    for (size_t i = 0; i < key.size(); ++i)
    {
        const int high = hexDigit (hex[2 * i]), low = hexDigit (hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw "the release key is not 64 hex digits";  // stops the compilation
        key[i] = (uint8_t) (high * 16 + low);
    }
    return key;
}

constexpr auto releaseKey = keyFromHex (SPCZ_RELEASE_PUBLIC_KEY);
} // namespace

const std::array<uint8_t, 32> kUpdatePublicKey = releaseKey;

Platform Platform::macOS()
{
    // The values follow the order of Platform's fields, so reordering those means editing all
    // three factories. The last one leaves shellStart empty.
    return { "mac-universal", "macOS", ".pkg", Start::systemInstaller, "macOS would not open the installer", {} };
}

Platform Platform::windows()
{
    Platform p { "win-x64", "Windows", "-Setup.exe", Start::shell, "Windows would not start the installer", {} };
   #if JUCE_WINDOWS
    // Set only in Windows builds; elsewhere this Platform still says Start::shell but its
    // shellStart is empty, and calling it would throw.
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
