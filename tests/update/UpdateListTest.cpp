// The update list: version numbers, the address rule, every refusal of a received document
// (each made by the signing tool, then tampered with where the case says so) and the verdict.
#include "UpdateTestSupport.h"

#include "update/DownloadFolder.h"
#include "update/UpdateChecker.h"
#include "update/UpdateList.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace talmsamples::update;
using updatetest::payload;
using updatetest::PayloadParts;
using updatetest::signedList;
using updatetest::toolSignedList;

namespace
{
// The key pair's public half is derived once, on the first call, and kept in a function-local
// static, so the returned reference stays valid for the whole run. It has to match the seed that
// signedList uses by default, otherwise the cases that expect acceptance would fail with
// badSignature.
const std::array<uint8_t, 32>& testKey()
{
    static const auto key = updatetest::publicKeyOf (updatetest::testSeed());
    return key;
}

// Text that is not JSON gives a void var rather than an error, so the helpers below pass in text
// they know to be well formed.
juce::var parse (const juce::String& text) { return juce::JSON::parse (text); }

// Changes one top-level field of a finished list without signing again, so the old signature stays
// beside the new value. The document must be a JSON object, because the object pointer is used
// without a null check. Calls can be nested to put two faults into one document.
juce::String withField (const juce::String& document, const juce::String& name, const juce::var& value)
{
    auto v = parse (document);
    v.getDynamicObject()->setProperty (name, value);
    return juce::JSON::toString (v);
}

// Turns a base64 field back into raw bytes so that a test can change them; encode is the way back.
// The conversion's result is not looked at, so the text has to be valid base64.
juce::MemoryBlock decode (const juce::String& base64)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    juce::Base64::convertFromBase64 (out, base64);
    // The stream grows the block in larger steps than it writes, and flushing trims the block to
    // the bytes really written. Without it the returned block could carry extra bytes at the end,
    // which would spoil both the signature length and the bytes being signed.
    out.flush();
    return b;
}

juce::String encode (const juce::MemoryBlock& b)
{
    return juce::Base64::toBase64 (b.getData(), b.getSize());
}

// The payload's bytes changed after signing.
juce::String tamperedPayload()
{
    const auto list = signedList (payload());
    auto bytes = decode (parse (list)["payload"].toString());
    // Flipping the lowest bit is certain to change the byte, for example 0x61 to 0x60, whereas
    // writing a fixed value might not. The bytes are then encoded again, so the payload is still
    // good base64 and the signature is what has to catch the change.
    bytes[bytes.getSize() / 2] = (char) (bytes[bytes.getSize() / 2] ^ 0x01);
    return withField (list, "payload", encode (bytes));
}

// Makes two different faults. With the default of 64 the length stays right and one bit is
// flipped, so the signature fails to verify; with another length the bytes are cut or extended, so
// it is refused as malformed before any verification.
juce::String tamperedSignature (int newLength = 64)
{
    const auto list = signedList (payload());
    auto sig = decode (parse (list)["signature"].toString());
    if (newLength == 64)
        sig[5] = (char) (sig[5] ^ 0x40);
    else
        sig.setSize ((size_t) newLength, true);
    // The true passed to setSize fills added bytes with zero, so the 65-byte case is the genuine
    // signature plus one zero byte, and the 63-byte case is the genuine one without its last byte.
    return withField (list, "signature", encode (sig));
}

// A correct Ed25519 signature over the payload alone, without the format line.
juce::String signedOverPayloadOnly()
{
    const auto list = signedList (payload());
    const auto bytes = decode (parse (list)["payload"].toString());
    // The same seed as for the test key is used, so the key pair is right and the signed message
    // is the one thing that differs. This shows that the format line is part of what is signed.
    const auto seedHex = updatetest::testSeed().loadFileAsString().trim();
    unsigned char seed[32], pk[32], sk[64], sig[64];
    // Two hex digits make one byte: i = 0 reads characters 0 and 1, i = 31 reads characters 62 and
    // 63. The seed file must therefore hold at least 64 digits once the white space around them is
    // trimmed.
    for (int i = 0; i < 32; ++i)
        seed[i] = (unsigned char) seedHex.substring (i * 2, i * 2 + 2).getHexValue32();
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure, so only a negative result counts as an error. The empty string returned then trips
    // the isNotEmpty assertion in the table test instead of passing as a refusal.
    if (sodium_init() < 0)
        return {};
    crypto_sign_seed_keypair (pk, sk, seed);
    // The length output may be null because a detached Ed25519 signature has a fixed size of 64
    // bytes. The secret key is the 64-byte form that the seed call has just filled in, so the two
    // calls must stay in this order.
    crypto_sign_detached (sig, nullptr, static_cast<const unsigned char*> (bytes.getData()), bytes.getSize(), sk);
    return withField (list, "signature", juce::Base64::toBase64 (sig, 64));
}

// Builds arrays inside one another with the innermost one empty, so nested (2) is "[[]]". An
// object wrapped around the result adds one more level to the depth.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}

// Applies the edit before the list is signed, unlike withField, which changes it afterwards. The
// signature is therefore valid for the faulty content, and the checks behind the signature check
// are reached.
juce::String listWith (const std::function<void (PayloadParts&)>& edit)
{
    return signedList (payload ("1.1.0", edit));
}

// The installer being edited is the linux-x64 one, as the expected messages show, so its faults
// are reported under that platform and the other platforms stay as they were.
void setInstaller (PayloadParts& p, const char* field, const juce::var& value)
{
    p.installer.setProperty (field, value);
}
} // namespace

//==============================================================================
TEST (Version, ParsesAndPrintsAsATable)
{
    struct Row { const char* text; const char* printed; };  // printed null: no version
    // The rows fix the limits: one to four components of at most six digits, an optional single v
    // or V, and white space at the ends but not inside. Leading zeros are dropped, so "01.2"
    // prints "1.2", while the number of components is kept, so "2" does not become "2.0".
    const Row rows[] = {
        { "1.2.3", "1.2.3" }, { " v2 ", "2" }, { "V1.0", "1.0" }, { "01.2", "1.2" },
        { "1.2.3.4", "1.2.3.4" }, { "999999.0", "999999.0" },
        { "", nullptr }, { "v", nullptr }, { "1..2", nullptr }, { ".1", nullptr }, { "1.", nullptr },
        { "1.2.3.4.5", nullptr }, { "1234567", nullptr }, { "1.a", nullptr }, { "-1", nullptr },
        { "1 .2", nullptr }, { "vv1", nullptr },
    };
    for (const auto& row : rows)
    {
        const auto v = Version::parse (row.text);
        // A missing version is turned into a marker text on both sides, so one string comparison
        // covers accepted and refused rows and a failure prints readably.
        const juce::String printed = v ? v->toString() : juce::String ("(none)");
        EXPECT_EQ (printed, juce::String (row.printed != nullptr ? row.printed : "(none)")) << "'" << row.text << "'";
    }
}

TEST (Version, ComparesComponentByComponent)
{
    struct Row { const char* a; const char* b; int expected; };
    // Missing components count as zero, so 1.2 equals 1.2.0 while 1.0 is below 1.0.1. Components
    // compare as numbers and not as text: 1.10 is above 1.9 because 10 is greater than 9.
    const Row rows[] = {
        { "1.2", "1.2.0", 0 }, { "1.10", "1.9", 1 }, { "1.0", "1.0.1", -1 }, { "2", "1.999999", 1 },
        { "0.9.9", "1", -1 }, { "v1.2", "1.2", 0 }, { "1.2.3.4", "1.2.3.5", -1 },
    };
    for (const auto& row : rows)
    {
        // Both results are dereferenced unchecked, so each row has to hold two parseable versions.
        // The comparison must return exactly -1, 0 or 1, because the expected value is matched and
        // not merely its sign.
        EXPECT_EQ (Version::parse (row.a)->compare (*Version::parse (row.b)), row.expected) << row.a << " vs " << row.b;
        // Swapping the sides must negate the result, which catches an ordering that looks right
        // from one side only.
        EXPECT_EQ (Version::parse (row.b)->compare (*Version::parse (row.a)), -row.expected) << row.b << " vs " << row.a;
    }
}

TEST (UrlAllowed, AcceptsOnlyHttpsOnAListedHostAsATable)
{
    const juce::StringArray hosts { "downloads.talmsamples.com" };
    struct Row { const char* url; bool allowed; };
    // The host is compared without regard to case but the scheme is not, so "HTTPS" is refused. A
    // port may be left out or be exactly 443; a bare colon is refused. User information is refused
    // even when the host after the @ is listed, and a listed name that merely begins a longer host
    // name does not match.
    const Row rows[] = {
        { "https://downloads.talmsamples.com/a.tar.gz", true },
        { "https://downloads.talmsamples.com:443/a", true },
        { "https://DOWNLOADS.talmsamples.com/a", true },
        { "https://downloads.talmsamples.com", true },
        { "https://downloads.talmsamples.com?x=1", true },
        { "http://downloads.talmsamples.com/a", false },
        { "HTTPS://downloads.talmsamples.com/a", false },
        { "ftp://downloads.talmsamples.com/a", false },
        { "https://downloads.talmsamples.com:8443/a", false },
        { "https://downloads.talmsamples.com:/a", false },
        { "https://downloads.talmsamples.com:44x/a", false },
        { "https://user@downloads.talmsamples.com/a", false },
        { "https://user:pw@downloads.talmsamples.com/a", false },
        { "https://evil.example/@downloads.talmsamples.com", false },
        { "https://downloads.talmsamples.com.evil.example/a", false },
        { "https://downloads%2etalmsamples.com/a", false },
        { "https://downloads.talmsamples.com\\@evil/a", false },
        { "https://downloads.talmsamples.com/a b", false },
        { "https://downloads.talmsamples.com/a\nb", false },
        { "https://127.0.0.1/a", false },
        { "https://[::1]/a", false },
        { "https:///a", false },
        { "https://:443/a", false },
        { "", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (urlAllowed (row.url, hosts), row.allowed) << row.url;

    // A numeric address is judged like any other host: it was refused in the table because it was
    // not listed, and it passes once it is. With an empty host list nothing passes.
    EXPECT_TRUE (urlAllowed ("https://127.0.0.1/a", { "127.0.0.1" }));
    EXPECT_FALSE (urlAllowed ("https://downloads.talmsamples.com/a", {}));
}

TEST (UrlAllowed, TheListsOwnAddressNeedsHttpsAndPort443)
{
    // This rule takes no host list, because the list that would name the hosts has not been
    // fetched yet when its own address is checked.
    EXPECT_TRUE (UpdateChecker::urlAllowedForManifest ("https://updates.talmsamples.com/updates/manifest.json"));
    EXPECT_TRUE (UpdateChecker::urlAllowedForManifest ("https://updates.talmsamples.com:443/updates/manifest.json"));
    EXPECT_FALSE (UpdateChecker::urlAllowedForManifest ("http://updates.talmsamples.com/updates/manifest.json"));
    EXPECT_FALSE (UpdateChecker::urlAllowedForManifest ("https://updates.talmsamples.com:8443/updates/manifest.json"));
    EXPECT_FALSE (UpdateChecker::urlAllowedForManifest ("https://me@updates.talmsamples.com/updates/manifest.json"));
    // The built-in address has to pass the rule that is applied to it, so a change to the setting
    // that breaks the scheme, the port or the path shows up here.
    EXPECT_TRUE (UpdateChecker::urlAllowedForManifest (Settings::builtIn().manifestUrl));
    EXPECT_TRUE (Settings::builtIn().manifestUrl.endsWith ("/updates/manifest.json"));
}

//==============================================================================
TEST (OpenManifest, AcceptsAListTheToolSigned)
{
    const auto opened = openManifest (toolSignedList (payload()), testKey());
    ASSERT_EQ (opened.refusal, none) << opened.why;
    EXPECT_TRUE (opened.why.isEmpty());
    EXPECT_EQ (opened.manifest.issued, "2026-12-01");
    EXPECT_EQ (opened.manifest.allowedHosts, juce::StringArray { "downloads.talmsamples.com" });
    const auto& release = opened.manifest.products.at ("SpectrumAnalyzer");
    EXPECT_EQ (release.key, "SpectrumAnalyzer");
    EXPECT_EQ (release.name, "Veyrant Spectrum Analyzer");
    EXPECT_EQ (release.version.toString(), "1.1.0");
    EXPECT_EQ (release.platforms.size(), 3u);
    EXPECT_EQ (release.platforms.at ("linux-x64").size, 1234);
}

TEST (OpenManifest, TheBuiltInKeyRefusesTheTestList)
{
    // The list is the one accepted above and only the key differs. The test would also fail if the
    // built-in key were ever replaced by the one belonging to the test seed.
    const auto opened = openManifest (signedList (payload()), kUpdatePublicKey);
    EXPECT_EQ (opened.refusal, badSignature);
}

TEST (OpenManifest, RefusesEachFaultWithItsTextAsATable)
{
    // Faults within an installer are reported under the product key and the platform, separated by
    // a space; faults of the product itself carry the product key alone.
    const juce::String label = "SpectrumAnalyzer linux-x64";
    const juce::String notHttps = label + ": the installer is not https on an allowed host";
    struct Row
    {
        const char* name;
        // A function rather than a finished string, so each document is built when its row is
        // reached and a failing builder is reported under that row's name.
        std::function<juce::String()> document;
        Refusal refusal;
        juce::String why;
    };
    // Rows using withField alter the list after signing, rows using listWith sign the faulty
    // content. Limits are tested from both sides: a size of 4294967296 passes and one more is
    // refused. Depth counts the enclosing object, so 16 arrays in a document make 17 levels and
    // are refused, while 15 in a payload make 16 and pass. Unusable hosts are skipped, and the
    // list is refused only when none remain.
    const std::vector<Row> rows = {
        { "tampered payload", [] { return tamperedPayload(); }, badSignature, "the update list's signature does not verify" },
        { "tampered signature", [] { return tamperedSignature(); }, badSignature, "the update list's signature does not verify" },
        { "wrong key", [] { return signedList (payload(), updatetest::otherSeed()); }, badSignature, "the update list's signature does not verify" },
        { "signed without the format line", [] { return signedOverPayloadOnly(); }, badSignature, "the update list's signature does not verify" },
        { "signature of 63 bytes", [] { return tamperedSignature (63); }, badSignature, "the update list's signature is malformed" },
        { "signature of 65 bytes", [] { return tamperedSignature (65); }, badSignature, "the update list's signature is malformed" },
        { "signature not base64", [] { return withField (signedList (payload()), "signature", "%%%%"); }, badSignature, "the update list's signature is malformed" },
        { "empty signature", [] { return withField (signedList (payload()), "signature", ""); }, notSigned, "the update list is not signed" },
        { "no signature", [] { auto v = parse (signedList (payload())); v.getDynamicObject()->removeProperty ("signature"); return juce::JSON::toString (v); }, notSigned, "the update list is not signed" },
        { "next format", [] { return withField (signedList (payload()), "format", "talm-update-manifest/2"); }, notAManifest, "not a Talm Samples update manifest" },
        { "format in upper case", [] { return withField (signedList (payload()), "format", "TALM-UPDATE-MANIFEST/1"); }, notAManifest, "not a Talm Samples update manifest" },
        { "payload a number", [] { return withField (signedList (payload()), "payload", 12); }, notAManifest, "not a Talm Samples update manifest" },
        { "not JSON", [] { return juce::String ("<html>hello</html>"); }, notAManifest, "not a Talm Samples update manifest" },
        { "a JSON array", [] { return juce::String ("[1, 2]"); }, notAManifest, "not a Talm Samples update manifest" },
        { "document nested 50000 deep", [] { return "{\"format\": \"talm-update-manifest/1\", \"payload\": \"eA==\", \"x\": " + nested (50000) + "}"; }, notAManifest, "not a Talm Samples update manifest" },
        { "document nested 17 deep", [] { return "{\"format\": \"talm-update-manifest/1\", \"payload\": \"eA==\", \"signature\": \"eA==\", \"x\": " + nested (16) + "}"; }, notAManifest, "not a Talm Samples update manifest" },
        { "payload not base64", [] { return withField (signedList (payload()), "payload", "!!!!"); }, notAManifest, "the update list's payload is not base64" },
        { "payload empty", [] { return withField (signedList (payload()), "payload", ""); }, notAManifest, "the update list's payload is not base64" },
        { "payload nested 50000 deep", [] { return signedList ("{\"schema\": 1, \"x\": " + nested (50000) + "}"); }, badContent, "unknown update list schema" },
        { "schema 2", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("schema", 2); }); }, badContent, "unknown update list schema" },
        { "payload an array", [] { return signedList ("[{\"schema\": 1}]"); }, badContent, "unknown update list schema" },
        { "payload not JSON", [] { return signedList ("schema=1"); }, badContent, "unknown update list schema" },
        { "hosts mixed case or empty", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("allowed_hosts", juce::Array<juce::var> { "Downloads.talmsamples.com", "" }); }); }, badContent, "the update list names no download hosts" },
        { "hosts not an array", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("allowed_hosts", "downloads.talmsamples.com"); }); }, badContent, "the update list names no download hosts" },
        { "hosts of numbers", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("allowed_hosts", juce::Array<juce::var> { 1, 2 }); }); }, badContent, "the update list names no download hosts" },
        { "products missing", [] { return listWith ([] (PayloadParts& p) { p.root.removeProperty ("products"); }); }, badContent, "the update list has no products" },
        { "products an array", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("products", juce::Array<juce::var> { 1 }); }); }, badContent, "the update list has no products" },
        { "five-part version", [] { return signedList (payload ("1.2.3.4.5")); }, badContent, "SpectrumAnalyzer: no name or version" },
        { "two dots in a row", [] { return signedList (payload ("1..2")); }, badContent, "SpectrumAnalyzer: no name or version" },
        { "seven-digit component", [] { return signedList (payload ("1.1234567")); }, badContent, "SpectrumAnalyzer: no name or version" },
        { "empty version", [] { return signedList (payload ("")); }, badContent, "SpectrumAnalyzer: no name or version" },
        { "empty name", [] { return listWith ([] (PayloadParts& p) { p.product.setProperty ("name", ""); }); }, badContent, "SpectrumAnalyzer: no name or version" },
        { "page over http", [] { return listWith ([] (PayloadParts& p) { p.product.setProperty ("page", "http://talmsamples.com"); }); }, badContent, "SpectrumAnalyzer: the page is not https" },
        { "platforms missing", [] { return listWith ([] (PayloadParts& p) { p.product.removeProperty ("platforms"); }); }, badContent, "SpectrumAnalyzer: no platforms" },
        { "platforms a string", [] { return listWith ([] (PayloadParts& p) { p.product.setProperty ("platforms", "linux"); }); }, badContent, "SpectrumAnalyzer: no platforms" },
        { "installer over http", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "url", "http://downloads.talmsamples.com/a"); }); }, badContent, notHttps },
        { "installer on port 8443", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "url", "https://downloads.talmsamples.com:8443/a"); }); }, badContent, notHttps },
        { "installer with a user", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "url", "https://me@downloads.talmsamples.com/a"); }); }, badContent, notHttps },
        { "installer on another host", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "url", "https://mirror.elsewhere.test/a"); }); }, badContent, notHttps },
        { "installer url a number", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "url", 443); }); }, badContent, notHttps },
        { "size as a string", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "size", "1234"); }); }, badContent, label + ": no size" },
        { "size 0", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "size", 0); }); }, badContent, label + ": no size" },
        { "size 4294967297", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "size", (juce::int64) 4294967297LL); }); }, badContent, label + ": no size" },
        { "size a fraction", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "size", 12.5); }); }, badContent, label + ": no size" },
        { "size missing", [] { return listWith ([] (PayloadParts& p) { p.installer.removeProperty ("size"); }); }, badContent, label + ": no size" },
        { "sha256 in upper case", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "sha256", juce::String::repeatedString ("AB", 32)); }); }, badContent, label + ": no sha256" },
        { "sha256 of 63 digits", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "sha256", juce::String::repeatedString ("a", 63)); }); }, badContent, label + ": no sha256" },
        { "sha256 an array", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "sha256", juce::Array<juce::var> {}); }); }, badContent, label + ": no sha256" },
        { "min_os not a version", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "min_os", "ten"); }); }, badContent, label + ": min_os is not a version" },
        // Accepted edge values.
        { "size 4294967296", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "size", (juce::int64) 4294967296LL); }); }, none, "" },
        { "explicit port 443", [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "url", "https://downloads.talmsamples.com:443/a"); }); }, none, "" },
        { "version with v and spaces", [] { return signedList (payload (" v2 ")); }, none, "" },
        { "empty products", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("products", new juce::DynamicObject()); }); }, none, "" },
        { "empty platforms", [] { return listWith ([] (PayloadParts& p) { p.product.setProperty ("platforms", new juce::DynamicObject()); }); }, none, "" },
        { "one good host among bad", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("allowed_hosts", juce::Array<juce::var> { "Bad.Host", "", "downloads.talmsamples.com" }); }); }, none, "" },
        { "brackets inside strings", [] { return listWith ([] (PayloadParts& p) { p.product.setProperty ("notes", "\"[" + nested (200) + "{{{{\\"); }); }, none, "" },
        { "nested 16 deep", [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("extra", parse (nested (15))); }); }, none, "" },
    };

    for (const auto& row : rows)
    {
        const auto document = row.document();
        // An empty document means that the builder itself failed. It must stop the test here, or
        // the row could pass for the wrong reason.
        ASSERT_TRUE (document.isNotEmpty()) << row.name;
        // The same key is used for every row, which is why the row with the wrong key changes the
        // signing seed instead.
        const auto opened = openManifest (document, testKey());
        EXPECT_EQ (opened.refusal, row.refusal) << row.name << ": " << opened.why;
        EXPECT_EQ (opened.why, row.why) << row.name;
        if (row.refusal != none)
        {
            // A refused list must hand over nothing, even when the fault lies in the last field of
            // an installer and the hosts and earlier fields had already been read by then.
            EXPECT_TRUE (opened.manifest.products.empty() && opened.manifest.allowedHosts.isEmpty()) << row.name;
        }
    }
}

// Documents with two faults at once: the first check that fails names the refusal.
TEST (OpenManifest, RefusesWithTheFirstFailingCheckAsATable)
{
    const juce::String label = "SpectrumAnalyzer linux-x64";
    // This is valid base64 of valid JSON, so when it replaces the payload it gets past the base64
    // check and can fail only at the signature or at the schema. The rows capture it by value
    // because their functions run later.
    const auto schema2 = juce::Base64::toBase64 (juce::String ("{\"schema\": 2}"));
    struct Row
    {
        const char* name;
        std::function<juce::String()> document;
        juce::String why;
    };
    // Read from top to bottom, the rows fix the order of the checks, from the format line down to
    // min_os. The payload's content is not judged before the signature holds: an unsigned payload
    // of schema 2 is reported as a signature fault. "eA==" decodes to the single byte "x", so it
    // is good base64 of the wrong length and counts as malformed.
    const std::vector<Row> rows = {
        { "wrong format, no signature",
          [] { return withField (withField (signedList (payload()), "format", "talm-update-manifest/2"), "signature", ""); },
          "not a Talm Samples update manifest" },
        { "no signature, payload not base64",
          [] { return withField (withField (signedList (payload()), "signature", ""), "payload", "!!!!"); },
          "the update list is not signed" },
        { "payload not base64, signature malformed",
          [] { return withField (withField (signedList (payload()), "payload", "!!!!"), "signature", "%%%%"); },
          "the update list's payload is not base64" },
        { "signature malformed, payload of another schema",
          [schema2] { return withField (withField (signedList (payload()), "payload", schema2), "signature", "eA=="); },
          "the update list's signature is malformed" },
        { "unsigned payload of another schema",
          [schema2] { return withField (signedList (payload()), "payload", schema2); },
          "the update list's signature does not verify" },
        { "another schema, no hosts",
          [] { return listWith ([] (PayloadParts& p) { p.root.setProperty ("schema", 2); p.root.removeProperty ("allowed_hosts"); }); },
          "unknown update list schema" },
        { "no hosts, no products",
          [] { return listWith ([] (PayloadParts& p) { p.root.removeProperty ("allowed_hosts"); p.root.removeProperty ("products"); }); },
          "the update list names no download hosts" },
        { "no name, page over http",
          [] { return listWith ([] (PayloadParts& p) { p.product.setProperty ("name", ""); p.product.setProperty ("page", "http://a.test"); }); },
          "SpectrumAnalyzer: no name or version" },
        { "page over http, no platforms",
          [] { return listWith ([] (PayloadParts& p) { p.product.setProperty ("page", "http://a.test"); p.product.removeProperty ("platforms"); }); },
          "SpectrumAnalyzer: the page is not https" },
        { "installer over http, size 0",
          [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "url", "http://downloads.talmsamples.com/a"); setInstaller (p, "size", 0); }); },
          label + ": the installer is not https on an allowed host" },
        { "size 0, sha256 in upper case",
          [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "size", 0); setInstaller (p, "sha256", juce::String::repeatedString ("AB", 32)); }); },
          label + ": no size" },
        { "sha256 in upper case, min_os not a version",
          [] { return listWith ([] (PayloadParts& p) { setInstaller (p, "sha256", juce::String::repeatedString ("AB", 32)); setInstaller (p, "min_os", "ten"); }); },
          label + ": no sha256" },
    };
    // The text is compared and not the refusal kind, since several checks share a kind: a wrong
    // format and a payload that is not base64 both give notAManifest, so the kind would not tell
    // which check came first.
    for (const auto& row : rows)
        EXPECT_EQ (openManifest (row.document(), testKey()).why, row.why) << row.name;
}

// A JSON number keeps its value and not its spelling, so 1.10 without quotes cannot be told from
// 1.1. A version with such an ending has to be written as a string.
TEST (OpenManifest, ReadsAVersionWrittenAsANumberByItsText)
{
    // "version" is read as text; 2.5 as a JSON number reads "2.5".
    const auto opened = openManifest (listWith ([] (PayloadParts& p) { p.product.setProperty ("version", 2.5); }), testKey());
    ASSERT_EQ (opened.refusal, none);
    EXPECT_EQ (opened.manifest.products.at ("SpectrumAnalyzer").version.toString(), "2.5");
}

//==============================================================================
TEST (Evaluate, PicksTheVerdictAsATable)
{
    // The list offers version 1.1.0, with a minimum system of 12 on linux-x64 and no win-x64
    // installer at all, so this single list can produce each of the verdicts in the table.
    const auto list = openManifest (listWith ([] (PayloadParts& p)
    {
        p.installer.setProperty ("min_os", "12");
        p.platforms.removeProperty ("win-x64");
    }), testKey());
    ASSERT_EQ (list.refusal, none);
    // A reference into the opened list, which therefore has to stay alive for as long as the rows
    // are evaluated.
    const auto& m = list.manifest;

    struct Row
    {
        const char* name;
        const char* product;
        const char* current;
        const char* platform;
        // Empty means that the system's version could not be determined. The minimum is then not
        // enforced and the update is offered.
        std::optional<Version> system;
        Verdict::Kind kind;
        bool withInstaller;
    };
    // Versions are compared before an installer is looked up: 1.1.0 on win-x64 is up to date
    // although no installer exists there, and 1.0.0 on win-x64 gives noInstaller. The system check
    // comes last: 11.7 is below 12 and is refused, while 12.0 equals 12 and passes.
    const Row rows[] = {
        { "newer", "SpectrumAnalyzer", "1.0.0", "mac-universal", std::nullopt, Verdict::available, true },
        { "equal", "SpectrumAnalyzer", "1.1", "mac-universal", std::nullopt, Verdict::upToDate, false },
        { "older", "SpectrumAnalyzer", "1.2.0", "mac-universal", std::nullopt, Verdict::upToDate, false },
        { "equal without installer", "SpectrumAnalyzer", "1.1.0", "win-x64", std::nullopt, Verdict::upToDate, false },
        { "no installer for the platform", "SpectrumAnalyzer", "1.0.0", "win-x64", std::nullopt, Verdict::noInstaller, false },
        { "unknown product", "OtherProduct", "1.0.0", "mac-universal", std::nullopt, Verdict::unknownProduct, false },
        { "system too old", "SpectrumAnalyzer", "1.0.0", "linux-x64", Version::parse ("11.7"), Verdict::needsNewerSystem, true },
        { "system unknown", "SpectrumAnalyzer", "1.0.0", "linux-x64", std::nullopt, Verdict::available, true },
        { "system just new enough", "SpectrumAnalyzer", "1.0.0", "linux-x64", Version::parse ("12.0"), Verdict::available, true },
    };
    for (const auto& row : rows)
    {
        const auto v = evaluate (m, row.product, *Version::parse (row.current), row.platform, row.system);
        EXPECT_EQ (v.kind, row.kind) << row.name;
        EXPECT_EQ (v.current.toString(), Version::parse (row.current)->toString()) << row.name;
        // An empty address stands for no installer. It is filled in for needsNewerSystem as well
        // as for available, so a filled address alone does not mean that the update can be
        // installed.
        EXPECT_EQ (v.installer.url.isNotEmpty(), row.withInstaller) << row.name;
        // The release is filled in whenever the product is known, also when it is up to date or
        // has no installer for the platform.
        EXPECT_EQ (v.release.key.isNotEmpty(), row.kind != Verdict::unknownProduct) << row.name;
    }

    // A list without products is accepted as a list, so the missing product shows up in the
    // verdict and not as a refusal.
    const auto empty = openManifest (listWith ([] (PayloadParts& p) { p.root.setProperty ("products", new juce::DynamicObject()); }), testKey());
    ASSERT_EQ (empty.refusal, none);
    EXPECT_EQ (evaluate (empty.manifest, "SpectrumAnalyzer", *Version::parse ("1.0"), "linux-x64", std::nullopt).kind,
               Verdict::unknownProduct);
}

TEST (Evaluate, ReadsTheSystemVersionFromTheLastNumberedWord)
{
    // The words are searched from the end, so the "Pro" in "Windows 8.1 Pro" is passed over and
    // 8.1 is found. A word has to be a version as a whole: "1.2.x" is not shortened to 1.2, and
    // the result is then empty, as it is for a name without numbers.
    EXPECT_EQ (versionFromSystemName ("Mac OSX 14.2.1")->toString(), "14.2.1");
    EXPECT_EQ (versionFromSystemName ("Windows 10")->toString(), "10");
    EXPECT_EQ (versionFromSystemName ("Windows 8.1 Pro")->toString(), "8.1");
    EXPECT_FALSE (versionFromSystemName ("Linux").has_value());
    EXPECT_FALSE (versionFromSystemName ("Foo 1.2.x").has_value());
}

TEST (OpenManifest, DamagedDocumentsAreRefusedWithoutHarm)
{
    // Every damage the network can do to a signed list: cut short anywhere, a byte changed
    // anywhere (including bytes that are not UTF-8), as the checker decodes a reply.
    const auto list = signedList (payload());
    // Works on the UTF-8 bytes without the closing zero, so each position that can be picked is a
    // byte of the document.
    const juce::MemoryBlock original (list.toRawUTF8(), list.getNumBytesAsUTF8());
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    juce::Random random (1234);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // Each round starts from a fresh copy, so a document carries one damage and not the sum of
        // the earlier ones. One round in three cuts the list short, which makes 1000 cuts and 2000
        // changed bytes.
        auto damaged = original;
        // The random length runs from 0 to one below the full size, so a cut loses at least one
        // byte and may leave an empty document.
        if (i % 3 == 0)
            damaged.setSize ((size_t) random.nextInt ((int) original.getSize()));
        else
            damaged[(size_t) random.nextInt ((int) original.getSize())] = (char) random.nextInt (256);

        const auto opened = openManifest (damaged.toString(), testKey());
        if (opened.refusal == none)
        {
            // Only damage outside what is signed and parsed may pass (white space made white space),
            // and it must give the same release.
            ++accepted;
            // An assertion, because the lookups below would throw if the product were missing.
            ASSERT_EQ (opened.manifest.products.size(), 1u);
            EXPECT_EQ (opened.manifest.products.at ("SpectrumAnalyzer").version.toString(), "1.1.0");
            EXPECT_EQ (opened.manifest.products.at ("SpectrumAnalyzer").platforms.size(), 3u);
        }
        else
        {
            // A refusal has to carry a text and leave no products behind, whatever the damage was.
            EXPECT_TRUE (opened.why.isNotEmpty());
            EXPECT_TRUE (opened.manifest.products.empty());
        }
    }
    // Some acceptances are expected: a changed byte is drawn from 256 values and so keeps its old
    // value about once in 256 tries, roughly 8 times in 2000. The limit of a tenth of all rounds
    // leaves room for these and for harmless white space, yet fails if damage were accepted
    // widely.
    EXPECT_LT (accepted, 300);
}
