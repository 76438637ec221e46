#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class SPCZProcessor;

// User preset files: ".spectrumpreset" XML in the user's documents folder.
struct SPCZPresetFile
{
    struct Outcome
    {
        bool ok = false;
        juce::String message;  // a complete sentence for the user; empty when ok
        juce::File file;       // the file written (extension fixed) or examined
    };

    static constexpr const char* extension = ".spectrumpreset";
    static constexpr juce::int64 maxBytes = 1048576;
    static constexpr int maxNameBytes = 255;  // a file name's limit on the usual file systems

    static juce::File defaultFolder();
    static juce::File ensureDefaultFolder();
    static juce::File withExtension (const juce::File& file);
    static juce::String suggestedFileName (const juce::String& presetName);

    static Outcome save (SPCZProcessor& processor, const juce::File& file);
    static Outcome check (const juce::File& file, std::unique_ptr<juce::XmlElement>* xmlOut);
    static Outcome load (SPCZProcessor& processor, const juce::File& file);

    // Test seam: when set, check() calls it between the size test and the read.
    inline static std::function<void (const juce::File&)> afterSizeCheck;

    // Test seam: when set, save() calls it with the target just before writing it.
    inline static std::function<void (const juce::File&)> beforeWrite;
};
