// The signed update list: its values, the opener that decodes and verifies a received document,
// the address rules, dotted version numbers and the verdict for one build.
//
// Everything here is a pure function of its arguments and may run on any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace talmsamples::update
{

/** A dotted version number of 1 to 4 components, each 0 to 999999. */
struct Version
{
    std::vector<int> parts;

    /** Trims white space and one leading "v" or "V"; digits and single dots only. */
    static std::optional<Version> parse (const juce::String& text);

    /** -1, 0 or +1; a missing component counts as 0, so 1.2 equals 1.2.0. */
    int compare (const Version& other) const;

    /** The components in decimal joined by ".". */
    juce::String toString() const;
};

struct Installer
{
    juce::String url;
    juce::int64 size = 0;
    juce::String sha256;
    juce::String minOs;  // as written in the list
};

struct Release
{
    juce::String key, name, notes, page;
    Version version;
    std::map<juce::String, Installer> platforms;
};

struct Manifest
{
    juce::String issued;
    juce::StringArray allowedHosts;
    std::map<juce::String, Release> products;
};

enum Refusal : int
{
    none = 0,
    notAManifest = 1,
    notSigned = 2,
    badSignature = 3,
    badContent = 4
};

struct Opened
{
    Refusal refusal = none;
    juce::String why;
    Manifest manifest;
};

struct Verdict
{
    enum Kind : int
    {
        upToDate = 0,
        available = 1,
        unknownProduct = 2,
        noInstaller = 3,
        needsNewerSystem = 4
    };

    Kind kind = unknownProduct;
    Version current;
    Release release;
    Installer installer;
};

/** The text of the format field and the first line of every signed message. */
extern const char* const manifestFormat;

/** The longest update list the checker reads, in bytes. */
constexpr int maxListBytes = 1048576;

/** The deepest nesting of arrays and objects a document or payload may have. */
constexpr int maxJsonDepth = 16;

/** The most members one object of a document or payload may hold. */
constexpr int maxJsonMembers = 1024;

/** Decodes a received document, checks its signature against `publicKey` and every field. */
Opened openManifest (const juce::String& text, const std::array<uint8_t, 32>& publicKey);

/** The same for the received bytes as they are; bytes that are not UTF-8 are refused. When
    `shouldStop`, asked while the bytes are read, says to give up, the list is refused with the
    reason "cancelled" and nothing of it is used. */
Opened openManifest (const void* data, size_t size, const std::array<uint8_t, 32>& publicKey,
                     const std::function<bool()>& shouldStop = {});

/** Picks the release for one product, build version, platform and system version. */
Verdict evaluate (const Manifest& list, const juce::String& productKey, const Version& current,
                  const juce::String& platformKey, const std::optional<Version>& systemVersion);

/** Installer downloads: https, port 443 or none, a clean authority, a host from `hosts`. */
bool urlAllowed (const juce::String& url, const juce::StringArray& hosts);

/** Ed25519 check of `signature` over `message` with `publicKey`. */
bool signatureVerifies (const uint8_t* signature, const void* message, size_t messageLength,
                        const std::array<uint8_t, 32>& publicKey);

namespace core_detail
{
bool isHex64 (const juce::String& text);
Opened refuse (Refusal refusal, const juce::String& why);
} // namespace core_detail

} // namespace talmsamples::update
