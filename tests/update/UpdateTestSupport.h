// Shared pieces of the update tests: signed lists made by the signing tool, a payload builder,
// and the keys of the committed test seeds.
#pragma once

#include "update/UpdateList.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace updatetest
{

juce::File testSeed();   // the seed the test lists are signed with
juce::File otherSeed();  // a second seed, for lists signed with the wrong key

/** The public key of a seed, as the signing tool prints it. */
std::array<uint8_t, 32> publicKeyOf (const juce::File& seed);

/** 32 bytes from 64 hex digits (white space around them ignored); zeros when they are not. */
std::array<uint8_t, 32> keyFromHex (const juce::String& hex);

/** The signing tool, and one run of it: its exit status and what it wrote to both streams. */
juce::File signingTool();
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};
ToolRun runTool (const juce::StringArray& arguments);

/** The update list for `payload` in the signing tool's form, signed with `seed`, whether or not
    the tool would sign it. */
juce::String signedList (const juce::String& payload, const juce::File& seed = testSeed());

/** The same for a payload of any bytes, written as they are. */
juce::String signedListOfBytes (const juce::MemoryBlock& payloadBytes, const juce::File& seed = testSeed());

/** What the signing tool itself writes for `payload`; empty when it refuses. */
juce::String toolSignedList (const juce::String& payload, const juce::File& seed = testSeed());

/** A valid payload: hosts ["downloads.talmsamples.com"], product "SpectrumAnalyzer" at `version`
    with installers for "linux-x64", "mac-universal" and "win-x64" (1234 bytes each). `edit` may
    change the parsed objects before the text is written. */
struct PayloadParts
{
    juce::DynamicObject& root;
    juce::DynamicObject& product;
    juce::DynamicObject& platforms;
    juce::DynamicObject& installer;  // the "linux-x64" one
};
juce::String payload (const juce::String& version = "1.1.0",
                      const std::function<void (PayloadParts&)>& edit = {});

/** 64 lower-case hex digits of the SHA-256 of `data`, from the system's sha256sum. */
juce::String externalSha256 (const juce::MemoryBlock& data);

/** `n` bytes of noise, the same for the same seed. */
juce::MemoryBlock randomBytes (size_t n, int seed = 42);

/** The permission bits of a file or folder (not following a symlink). */
int permissionsOf (const juce::File& f);

/** A folder of its own under the test's temporary HOME. */
juce::File freshFolder (const juce::String& name);

} // namespace updatetest
