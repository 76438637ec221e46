// The update list as the network delivers it, checked against a test key. The first byte chooses
// the form: even, the rest is the whole received document (the seeds hold documents signed with
// the test key, so mutations meet the signature check from both sides); odd, the rest is a
// payload that the target signs with the test key and wraps as the signing tool does, so the
// search reaches every field rule behind a valid signature.
#include "tests/fuzz/FuzzSupport.h"
#include "update/UpdateList.h"

#include <sodium.h>

#include <string>

namespace
{
using namespace talmsamples::update;

struct TestKey
{
    TestKey()
    {
        fuzz::require (sodium_init() >= 0, "libsodium did not start");
        unsigned char seed[crypto_sign_SEEDBYTES];
        for (size_t i = 0; i < sizeof (seed); ++i)
            seed[i] = (unsigned char) (0x5a ^ i);
        crypto_sign_seed_keypair (publicKey.data(), secretKey, seed);
    }

    std::array<uint8_t, 32> publicKey {};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES] {};
};

const TestKey& testKey()
{
    static const TestKey key;
    return key;
}

std::string base64 (const void* data, size_t size)
{
    return juce::Base64::toBase64 (data, size).toStdString();
}

std::string signedDocument (const uint8_t* payload, size_t size)
{
    const std::string message = std::string (manifestFormat) + "\n" + std::string (reinterpret_cast<const char*> (payload), size);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached (signature, nullptr, reinterpret_cast<const unsigned char*> (message.data()),
                          message.size(), testKey().secretKey);
    const std::string document = std::string ("{\n  \"format\": \"") + manifestFormat + "\",\n  \"payload\": \""
                                 + base64 (payload, size) + "\",\n  \"signature\": \""
                                 + base64 (signature, sizeof (signature)) + "\"\n}\n";
    return document;
}

// What an accepted list must be, whatever it came from: every release has a version, every
// installer an allowed https address, an exact size, a SHA-256 and a usable minimum system.
void requireSound (const Manifest& list)
{
    fuzz::require (! list.allowedHosts.isEmpty(), "an accepted list names no download hosts");
    for (const auto& [key, release] : list.products)
    {
        fuzz::require (! release.version.parts.empty() && release.version.parts.size() <= 4, "an accepted release without a version");
        for (const auto& [platform, installer] : release.platforms)
        {
            fuzz::require (urlAllowed (installer.url, list.allowedHosts), "an accepted installer at an address the list does not allow");
            fuzz::require (installer.size >= 1 && installer.size <= 4294967296LL, "an accepted installer without a size");
            fuzz::require (core_detail::isHex64 (installer.sha256), "an accepted installer without a SHA-256");
            fuzz::require (installer.minOs.isEmpty() || Version::parse (installer.minOs).has_value(), "an accepted installer with a minimum system that is no version");
        }
        for (const auto* platform : { "linux-x64", "mac-universal", "win-x64" })
            evaluate (list, key, *Version::parse ("1.0.0"), platform, Version::parse ("12.0"));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    testKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    if ((data[0] & 1) == 0)
    {
        // The received bytes as they are, as the checker hands them over.
        const auto opened = openManifest (data + 1, size - 1, testKey().publicKey);
        if (opened.refusal == none)
            requireSound (opened.manifest);
        else
            fuzz::require (opened.why.isNotEmpty(), "a refused list gives no reason");
        return 0;
    }

    const auto document = signedDocument (data + 1, size - 1);
    const auto opened = openManifest (document.data(), document.size(), testKey().publicKey);
    if (size == 1)
        fuzz::require (opened.refusal == notAManifest, "a list with an empty payload is not refused as no list");
    else
        fuzz::require (opened.refusal == none || opened.refusal == badContent,
                       "a list signed with the key it is checked against is refused as unsigned or badly signed");
    if (opened.refusal == none)
        requireSound (opened.manifest);
    else
        fuzz::require (opened.why.isNotEmpty(), "a refused list gives no reason");
    return 0;
}
