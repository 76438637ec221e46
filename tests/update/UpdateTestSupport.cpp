#include "UpdateTestSupport.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstring>

namespace updatetest
{

namespace
{
juce::File tool()
{
    return juce::File (SPCZ_BINARY_DIR).getChildFile ("bin/veyrant-signlist");
}

// Gives the program's standard output, or an empty string if it does not start or exits with a
// code other than 0. A successful run that prints nothing looks the same.
juce::String run (const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (! p.start (args, juce::ChildProcess::wantStdOut))
        return {};
    // Reading to the end comes before the wait: a child with much to print could otherwise block
    // on a full pipe and never exit.
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (10000);
    return p.getExitCode() == 0 ? out : juce::String();
}
} // namespace

juce::File testSeed()
{
    return juce::File (SPCZ_SOURCE_DIR).getChildFile ("tests/update/test-list-seed.hex");
}

juce::File otherSeed()
{
    return juce::File (SPCZ_SOURCE_DIR).getChildFile ("tests/update/other-seed.hex");
}

std::array<uint8_t, 32> publicKeyOf (const juce::File& seed)
{
    return keyFromHex (run ({ tool().getFullPathName(), "public", seed.getFullPathName() })
                           .upToFirstOccurrenceOf ("\n", false, false));
}

std::array<uint8_t, 32> keyFromHex (const juce::String& text)
{
    const auto hex = text.trim();
    std::array<uint8_t, 32> key {};
    for (int i = 0; i < 32 && hex.length() == 64; ++i)
        key[(size_t) i] = (uint8_t) hex.substring (i * 2, i * 2 + 2).getHexValue32();
    return key;
}

juce::File signingTool()
{
    return tool();
}

ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray args { tool().getFullPathName() };
    args.addArray (arguments);
    juce::ChildProcess p;
    if (! p.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, {} };
    auto out = p.readAllProcessOutput();
    if (! p.waitForProcessToFinish (10000))
        p.kill();
    return { (int) p.getExitCode(), out };
}

// Signed here as the signing tool signs (its own test shows the two agree byte for byte), so
// that the tests can also sign payloads the tool refuses to sign.
juce::String signedListOfBytes (const juce::MemoryBlock& payloadBytes, const juce::File& seedFile)
{
    if (sodium_init() < 0)
        return {};
    const auto seedKey = keyFromHex (seedFile.loadFileAsString());
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair (publicKey, secretKey, seedKey.data());

    using talmsamples::update::manifestFormat;
    juce::MemoryBlock message (manifestFormat, std::strlen (manifestFormat));
    message.append ("\n", 1);
    message.append (payloadBytes.getData(), payloadBytes.getSize());
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached (signature, nullptr, static_cast<const unsigned char*> (message.getData()),
                          message.getSize(), secretKey);

    return juce::String ("{\n  \"format\": \"") + manifestFormat + "\",\n"
           + "  \"payload\": \"" + juce::Base64::toBase64 (payloadBytes.getData(), payloadBytes.getSize()) + "\",\n"
           + "  \"signature\": \"" + juce::Base64::toBase64 (signature, sizeof (signature)) + "\"\n}\n";
}

juce::String signedList (const juce::String& text, const juce::File& seed)
{
    // The bytes a payload file of this text holds, as toolSignedList writes it.
    juce::TemporaryFile file (".json");
    file.getFile().replaceWithText (text, false, false, "\n");
    juce::MemoryBlock bytes;
    file.getFile().loadFileAsData (bytes);
    return signedListOfBytes (bytes, seed);
}

juce::String toolSignedList (const juce::String& text, const juce::File& seed)
{
    juce::TemporaryFile file (".json"), list (".json");
    file.getFile().replaceWithText (text, false, false, "\n");
    const auto signedRun = runTool ({ "sign", seed.getFullPathName(), file.getFile().getFullPathName(),
                                      list.getFile().getFullPathName() });
    return signedRun.exitCode == 0 ? list.getFile().loadFileAsString() : juce::String();
}

juce::String payload (const juce::String& version, const std::function<void (PayloadParts&)>& edit)
{
    auto* root = new juce::DynamicObject();
    // This var owns the tree by reference count; the raw pointers below stay valid only while
    // their objects hang in it. An edit that removes or replaces a part must not use that part's
    // reference afterwards.
    juce::var rootVar (root);
    root->setProperty ("schema", 1);
    root->setProperty ("issued", "2026-12-01");
    root->setProperty ("allowed_hosts", juce::Array<juce::var> { "downloads.talmsamples.com" });

    auto* products = new juce::DynamicObject();
    root->setProperty ("products", juce::var (products));
    auto* product = new juce::DynamicObject();
    products->setProperty ("SpectrumAnalyzer", juce::var (product));
    product->setProperty ("name", "Veyrant Spectrum Analyzer");
    product->setProperty ("notes", "Faster drawing.\nA new colour.");
    product->setProperty ("page", "https://talmsamples.com/spectrum");
    product->setProperty ("version", version);
    auto* platforms = new juce::DynamicObject();
    product->setProperty ("platforms", juce::var (platforms));

    juce::DynamicObject* linuxInstaller = nullptr;
    for (auto key : { "linux-x64", "mac-universal", "win-x64" })
    {
        auto* installer = new juce::DynamicObject();
        platforms->setProperty (key, juce::var (installer));
        installer->setProperty ("url", juce::String ("https://downloads.talmsamples.com/spectrum/") + key);
        installer->setProperty ("size", 1234);
        installer->setProperty ("sha256", juce::String::repeatedString ("ab", 32));
        installer->setProperty ("min_os", "");
        if (juce::String (key) == "linux-x64")
            linuxInstaller = installer;
    }

    if (edit)
    {
        PayloadParts parts { *root, *product, *platforms, *linuxInstaller };
        edit (parts);
    }
    return juce::JSON::toString (rootVar);
}

juce::String externalSha256 (const juce::MemoryBlock& data)
{
    juce::TemporaryFile file;
    file.getFile().replaceWithData (data.getData(), data.getSize());
    // The tool prints the digest, spaces and the file name, so the cut at the first space keeps
    // the digest alone.
    return run ({ "sha256sum", file.getFile().getFullPathName() }).upToFirstOccurrenceOf (" ", false, false).trim();
}

juce::MemoryBlock randomBytes (size_t n, int seed)
{
    juce::MemoryBlock b (n);
    juce::Random r (seed);
    for (size_t i = 0; i < n; ++i)
        b[i] = (char) r.nextInt (256);
    return b;
}

int permissionsOf (const juce::File& f)
{
    struct stat info {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 0777);
}

juce::File freshFolder (const juce::String& name)
{
    // A name already taken gets a number appended, such as "list2" after "list", so folders left
    // by earlier calls are not reused.
    auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                 .getChildFile ("update-tests").getNonexistentChildFile (name, "", false);
    f.createDirectory();
    return f;
}

} // namespace updatetest
