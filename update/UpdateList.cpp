/*
 * Turns the bytes of an update list into a Manifest and decides from it what one build is offered.
 * openManifest reads the outer JSON, rebuilds the signed message from the decoded payload and
 * checks its signature, and only then parses the payload and copies its fields. A refused document
 * comes back with an empty manifest, so the refusal has to be looked at first. evaluate repeats
 * none of the address, size or hash checks and relies on openManifest having made them.
 */
#include "update/UpdateList.h"

#include "update/JsonReader.h"

#include <sodium.h>

namespace talmsamples::update
{

// Being part of the signed bytes, this text cannot change without making every list signed under
// the old text fail to verify.
const char* const manifestFormat = "talm-update-manifest/1";

//==============================================================================
std::optional<Version> Version::parse (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar ('v') || t.startsWithChar ('V'))
        t = t.substring (1);

    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.startsWithChar ('.')
        || t.endsWithChar ('.') || t.contains (".."))
        return std::nullopt;

    const auto pieces = juce::StringArray::fromTokens (t, ".", "");
    if (pieces.size() < 1 || pieces.size() > 4)
        return std::nullopt;

    Version v;
    for (const auto& piece : pieces)
    {
        // Six digits keep a component at 999999 or less, well inside an int. Leading zeros are
        // accepted and lost, so "1.02" gives the parts 1 and 2 and equals 1.2.
        if (piece.isEmpty() || piece.length() > 6)
            return std::nullopt;
        v.parts.push_back (piece.getIntValue());
    }
    return v;
}

int Version::compare (const Version& other) const
{
    const auto n = std::max (parts.size(), other.parts.size());
    for (size_t i = 0; i < n; ++i)
    {
        // Components compare as numbers, not text: 1.10 is newer than 1.9 because 10 > 9. For 1.2
        // against 1.2.1 the third pair is 0 and 1, which gives -1.
        const int a = i < parts.size() ? parts[i] : 0;
        const int b = i < other.parts.size() ? other.parts[i] : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

juce::String Version::toString() const
{
    juce::StringArray pieces;
    for (auto p : parts)
        pieces.add (juce::String (p));
    return pieces.joinIntoString (".");
}

//==============================================================================
namespace core_detail
{
bool isHex64 (const juce::String& text)
{
    // Upper-case digits are refused, so an accepted hash has a single spelling.
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}

Opened refuse (Refusal refusal, const juce::String& why)
{
    Opened o;
    o.refusal = refusal;
    o.why = why;
    return o;
}
} // namespace core_detail

//==============================================================================
bool signatureVerifies (const uint8_t* signature, const void* message, size_t messageLength,
                        const std::array<uint8_t, 32>& publicKey)
{
    // Calling this every time is fine: sodium_init returns 1 when the library is already set up,
    // and only a negative result is a failure.
    if (sodium_init() < 0)
        return false;
    // libsodium's order: signature, message, its length, public key.
    return crypto_sign_verify_detached (signature, static_cast<const unsigned char*> (message),
                                        (unsigned long long) messageLength, publicKey.data()) == 0;
}

namespace
{
// What comes from the network is read by our own reader; a document it refuses is a void var,
// like any other text that is not the JSON expected.
juce::var parseBounded (const void* data, size_t size)
{
    // Looking up a property of a void var gives another void var, so a failed parse needs no
    // branch of its own: the callers' isObject tests refuse it.
    return readJson (data, size, maxJsonDepth, maxJsonMembers).value_or (juce::var());
}

bool fromBase64 (const juce::String& text, juce::MemoryBlock& out)
{
    if (text.isEmpty())
        return false;
    juce::MemoryOutputStream stream (out, false);
    const bool ok = juce::Base64::convertFromBase64 (stream, text);
    // The stream may grow the block beyond what it has written. Flushing trims it to the decoded
    // length, which the 64-byte signature test and the signed message both depend on.
    stream.flush();
    return ok;
}

juce::int64 sizeOf (const juce::var& v)
{
    // A size written as a string or a fraction becomes 0, as does a missing one, and the range
    // check in openManifest then refuses it.
    return (v.isInt() || v.isInt64()) ? static_cast<juce::int64> (v) : 0;
}
} // namespace

Opened openManifest (const juce::String& text, const std::array<uint8_t, 32>& publicKey)
{
    return openManifest (text.toRawUTF8(), text.getNumBytesAsUTF8(), publicKey);
}

Opened openManifest (const void* data, size_t size, const std::array<uint8_t, 32>& publicKey)
{
    using core_detail::refuse;

    const auto doc = parseBounded (data, size);
    auto* outer = doc.getDynamicObject();
    if (outer == nullptr || ! doc.isObject() || doc["format"].toString() != manifestFormat
        || ! doc["payload"].isString())
        return refuse (notAManifest, "not a Talm Samples update manifest");

    if (! outer->hasProperty ("signature") || doc["signature"].toString().isEmpty())
        return refuse (notSigned, "the update list is not signed");

    juce::MemoryBlock payload;
    if (! fromBase64 (doc["payload"].toString(), payload) || payload.getSize() == 0)
        return refuse (notAManifest, "the update list's payload is not base64");

    juce::MemoryBlock signature;
    // The length must be checked here, because signatureVerifies receives a bare pointer and reads
    // 64 bytes from it.
    if (! fromBase64 (doc["signature"].toString(), signature) || signature.getSize() != 64)
        return refuse (badSignature, "the update list's signature is malformed");

    // The signature covers the decoded payload bytes exactly as received, after the format text
    // and a newline. Parsing and rewriting the payload first could change its spacing or member
    // order and break the check.
    juce::MemoryBlock message;
    message.append (manifestFormat, std::strlen (manifestFormat));
    message.append ("\n", 1);
    message.append (payload.getData(), payload.getSize());
    if (! signatureVerifies (static_cast<const uint8_t*> (signature.getData()), message.getData(),
                             message.getSize(), publicKey))
        return refuse (badSignature, "the update list's signature does not verify");

    const auto body = parseBounded (payload.getData(), payload.getSize());
    // A missing schema converts to 0 and is refused here too.
    if (! body.isObject() || static_cast<int> (body["schema"]) != 1)
        return refuse (badContent, "unknown update list schema");

    Manifest m;
    m.issued = body["issued"].toString();

    // An entry with capitals is skipped rather than refused, since urlAllowed lowers the address's
    // host and then compares exactly, so such an entry could never match. The hosts must be
    // gathered before the products, whose installer addresses are checked against them.
    if (const auto* hosts = body["allowed_hosts"].getArray())
        for (const auto& h : *hosts)
            if (h.isString() && h.toString().isNotEmpty() && h.toString() == h.toString().toLowerCase())
                m.allowedHosts.add (h.toString());
    if (m.allowedHosts.isEmpty())
        return refuse (badContent, "the update list names no download hosts");

    const auto products = body["products"];
    auto* productsObject = products.getDynamicObject();
    if (! products.isObject() || productsObject == nullptr)
        return refuse (badContent, "the update list has no products");

    // One bad product or platform refuses the whole list, even for builds of other products.
    for (const auto& productProperty : productsObject->getProperties())
    {
        const auto key = productProperty.name.toString();
        const auto& product = productProperty.value;

        Release r;
        r.key = key;
        r.name = product["name"].toString();
        r.notes = product["notes"].toString();
        r.page = product["page"].toString();
        const auto version = Version::parse (product["version"].toString());
        if (! version || r.name.isEmpty())
            return refuse (badContent, key + ": no name or version");
        r.version = *version;

        if (r.page.isNotEmpty() && ! r.page.startsWith ("https://"))
            return refuse (badContent, key + ": the page is not https");

        const auto platforms = product["platforms"];
        auto* platformsObject = platforms.getDynamicObject();
        if (! platforms.isObject() || platformsObject == nullptr)
            return refuse (badContent, key + ": no platforms");

        for (const auto& platformProperty : platformsObject->getProperties())
        {
            const auto label = key + " " + platformProperty.name.toString();
            const auto& entry = platformProperty.value;

            Installer i;
            i.url = entry["url"].toString();
            i.sha256 = entry["sha256"].toString();
            i.minOs = entry["min_os"].toString();
            i.size = sizeOf (entry["size"]);

            if (! urlAllowed (i.url, m.allowedHosts))
                return refuse (badContent, label + ": the installer is not https on an allowed host");
            // The upper bound is 4 GiB (4 * 1024^3 bytes), itself still allowed.
            if (i.size < 1 || i.size > 4294967296LL)
                return refuse (badContent, label + ": no size");
            if (! core_detail::isHex64 (i.sha256))
                return refuse (badContent, label + ": no sha256");
            // An empty min_os means no minimum. Checking the text now ensures that evaluate can
            // parse it later.
            if (i.minOs.isNotEmpty() && ! Version::parse (i.minOs))
                return refuse (badContent, label + ": min_os is not a version");

            r.platforms[platformProperty.name.toString()] = i;
        }
        m.products[key] = r;
    }

    Opened o;
    o.manifest = std::move (m);
    return o;
}

//==============================================================================
Verdict evaluate (const Manifest& list, const juce::String& productKey, const Version& current,
                  const juce::String& platformKey, const std::optional<Version>& systemVersion)
{
    Verdict v;
    v.kind = Verdict::unknownProduct;
    v.current = current;

    const auto product = list.products.find (productKey);
    if (product == list.products.end())
        return v;

    v.release = product->second;
    // This comes before the platform lookup, so a build that is current gets upToDate even if the
    // release has no installer for its system. An older release is never offered.
    if (v.release.version.compare (current) <= 0)
    {
        v.kind = Verdict::upToDate;
        return v;
    }

    const auto platform = v.release.platforms.find (platformKey);
    if (platform == v.release.platforms.end())
    {
        v.kind = Verdict::noInstaller;
        return v;
    }

    v.installer = platform->second;
    const auto minOs = v.installer.minOs.isNotEmpty() ? Version::parse (v.installer.minOs)
                                                      : std::optional<Version>();
    // The system is turned down only when both versions are known: 10.15 against a minimum of 11.0
    // gives needsNewerSystem, while an unknown system version gives available. The installer is
    // filled in either way.
    v.kind = (systemVersion && minOs && systemVersion->compare (*minOs) < 0) ? Verdict::needsNewerSystem
                                                                              : Verdict::available;
    return v;
}

//==============================================================================
bool urlAllowed (const juce::String& url, const juce::StringArray& hosts)
{
    if (! url.startsWith ("https://"))
        return false;

    // The authority ends at the first slash, question mark or hash, so "host:443?a/b" after the
    // scheme leaves "host:443".
    const auto authority = url.fromFirstOccurrenceOf ("://", false, false)
                               .upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);

    // An "@" would make the text before it a user name instead of the host, and a backslash or
    // percent sign can be read differently by different URL parsers.
    if (authority.isEmpty() || authority.containsAnyOf ("@\\ %") || url.containsAnyOf ("\r\n\t "))
        return false;

    auto host = authority.toLowerCase();
    juce::String port;
    bool hasPort = false;
    if (host.containsChar (':'))
    {
        hasPort = true;
        // Splitting at the last colon also turns away a bare IPv6 literal: "[::1]" yields the port
        // "1]", which is not all digits.
        port = host.fromLastOccurrenceOf (":", false, false);
        host = host.upToLastOccurrenceOf (":", false, false);
        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return false;
    }

    if ((hasPort && port != "443") || host.isEmpty())
        return false;

    // The whole host must match, so a listed domain does not admit its subdomains.
    return hosts.contains (host, false);
}

} // namespace talmsamples::update
