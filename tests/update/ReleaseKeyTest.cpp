// The release key's life: a key made with the signing tool, lists it signs, the plug-in's reader
// that accepts them under that key only, and the tool that refuses to sign or pass what the
// plug-in would refuse.
#include "UpdateTestSupport.h"

#include "update/UpdateList.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>

using namespace talmsamples::update;

namespace
{
// A seed file path in a fresh folder, not made yet.
juce::File newSeedPath()
{
    return updatetest::freshFolder ("release-key").getChildFile ("release.seed");
}

juce::String hexOf (const std::array<uint8_t, 32>& key)
{
    return juce::String::toHexString (key.data(), (int) key.size(), 0);
}
} // namespace

TEST (SigningTool, KeygenWritesAPrivateSeedAndNeverReplacesOne)
{
    const auto seed = newSeedPath();
    const auto made = updatetest::runTool ({ "keygen", seed.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    EXPECT_EQ (updatetest::permissionsOf (seed), 0600);
    const auto seedText = seed.loadFileAsString();
    EXPECT_EQ (seedText.trim().length(), 64);
    EXPECT_TRUE (seedText.trim().containsOnly ("0123456789abcdef"));

    // It prints the public key the seed gives, as "public" does.
    const auto publicHex = made.output.upToFirstOccurrenceOf ("\n", false, false).trim();
    EXPECT_EQ (publicHex, hexOf (updatetest::publicKeyOf (seed)));
    EXPECT_TRUE (made.output.contains ("-DSPCZ_RELEASE_PUBLIC_KEY=" + publicHex));

    // A second key is a new one; an existing file, or a link to one, is left as it is.
    const auto other = newSeedPath();
    ASSERT_EQ (updatetest::runTool ({ "keygen", other.getFullPathName() }).exitCode, 0);
    EXPECT_NE (other.loadFileAsString(), seedText);

    const auto again = updatetest::runTool ({ "keygen", seed.getFullPathName() });
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_TRUE (again.output.contains ("never replaced")) << again.output;
    EXPECT_EQ (seed.loadFileAsString(), seedText);

    const auto link = seed.getSiblingFile ("link.seed");
    ASSERT_TRUE (other.createSymbolicLink (link, true));
    EXPECT_EQ (updatetest::runTool ({ "keygen", link.getFullPathName() }).exitCode, 1);
    EXPECT_EQ (other.loadFileAsString().trim().length(), 64);
}

TEST (SigningTool, SignsOnlyWhatThePluginWouldAccept)
{
    // What it signs is the form the tests sign in, byte for byte.
    const auto good = updatetest::payload();
    const auto signedByTool = updatetest::toolSignedList (good);
    ASSERT_TRUE (signedByTool.isNotEmpty());
    EXPECT_EQ (signedByTool, updatetest::signedList (good));

    struct Row
    {
        const char* name;
        juce::String payload;
        const char* reason;
    };
    const std::vector<Row> rows = {
        { "not JSON", "{\"schema\": 1,", "unknown update list schema" },
        { "schema 2", updatetest::payload ("1.1.0", [] (updatetest::PayloadParts& p) { p.root.setProperty ("schema", 2); }),
          "unknown update list schema" },
        { "a comment the strict reader refuses", good.replace ("{", "{ /* note */ ", false), "unknown update list schema" },
        { "no download hosts", updatetest::payload ("1.1.0", [] (updatetest::PayloadParts& p) { p.root.setProperty ("allowed_hosts", juce::Array<juce::var>()); }),
          "the update list names no download hosts" },
        { "a release without a version", updatetest::payload ("five.0"), "SpectrumAnalyzer: no name or version" },
        { "an installer on another host", updatetest::payload ("1.1.0", [] (updatetest::PayloadParts& p) { p.installer.setProperty ("url", "https://elsewhere.example/x"); }),
          "SpectrumAnalyzer linux-x64: the installer is not https on an allowed host" },
        { "larger than the plug-in reads", updatetest::payload ("1.1.0", [] (updatetest::PayloadParts& p) {
              p.product.setProperty ("notes", juce::String::repeatedString ("x", 800000)); }),
          "the plug-in reads at most 1048576" },
    };

    const auto folder = updatetest::freshFolder ("sign");
    for (const auto& row : rows)
    {
        const auto payloadFile = folder.getChildFile ("payload.json");
        const auto listFile = folder.getChildFile ("list.json");
        ASSERT_TRUE (payloadFile.replaceWithText (row.payload, false, false, "\n"));
        const auto run = updatetest::runTool ({ "sign", updatetest::testSeed().getFullPathName(),
                                                payloadFile.getFullPathName(), listFile.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << row.name;
        EXPECT_TRUE (run.output.contains (row.reason)) << row.name << ": " << run.output;
        EXPECT_FALSE (listFile.exists()) << row.name;
    }
}

TEST (ReleaseKey, AListSignedWithAFreshKeyIsAcceptedUnderThatKeyOnly)
{
    // The ceremony: make a key, sign a list with it, check the list.
    const auto seed = newSeedPath();
    const auto made = updatetest::runTool ({ "keygen", seed.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    const auto publicHex = made.output.upToFirstOccurrenceOf ("\n", false, false).trim();
    const auto freshKey = updatetest::keyFromHex (publicHex);

    const auto list = updatetest::toolSignedList (updatetest::payload(), seed);
    ASSERT_TRUE (list.isNotEmpty());
    const auto listFile = seed.getSiblingFile ("manifest.json");
    ASSERT_TRUE (listFile.replaceWithText (list, false, false, "\n"));

    // The reader a build with that key runs, through its key seam, and this build's own.
    const auto underFresh = openManifest (list.toRawUTF8(), list.getNumBytesAsUTF8(), freshKey);
    EXPECT_EQ (underFresh.refusal, none) << underFresh.why;
    EXPECT_EQ (underFresh.manifest.products.at ("SpectrumAnalyzer").version.toString(), "1.1.0");
    const auto underDefault = openManifest (list.toRawUTF8(), list.getNumBytesAsUTF8(), kUpdatePublicKey);
    EXPECT_EQ (underDefault.refusal, badSignature);
    EXPECT_EQ (Settings::builtIn().publicKey, kUpdatePublicKey);

    // The tool's verdicts: the fresh key accepts, the build's key (its default) refuses.
    const auto accepted = updatetest::runTool ({ "check", listFile.getFullPathName(), publicHex });
    EXPECT_EQ (accepted.exitCode, 0);
    EXPECT_TRUE (accepted.output.startsWith ("accepted: issued 2026-12-01")) << accepted.output;
    EXPECT_TRUE (accepted.output.contains ("SpectrumAnalyzer 1.1.0: linux-x64 mac-universal win-x64")) << accepted.output;

    const auto refused = updatetest::runTool ({ "check", listFile.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (refused.output.trim(), "refused: the update list's signature does not verify");

    // A list the reader refuses for its content is refused by the check the same way.
    const auto badFile = seed.getSiblingFile ("bad.json");
    ASSERT_TRUE (badFile.replaceWithText (updatetest::signedList (updatetest::payload ("five.0"), seed), false, false, "\n"));
    const auto bad = updatetest::runTool ({ "check", badFile.getFullPathName(), publicHex });
    EXPECT_EQ (bad.exitCode, 1);
    EXPECT_EQ (bad.output.trim(), "refused: SpectrumAnalyzer: no name or version");

    EXPECT_EQ (updatetest::runTool ({ "check", listFile.getFullPathName(), "abc" }).exitCode, 2);
}

TEST (ReleaseKey, TheBuildsKeyIsTheConfiguredOne)
{
    EXPECT_EQ (hexOf (kUpdatePublicKey), juce::String (SPCZ_RELEASE_PUBLIC_KEY).toLowerCase());
}
