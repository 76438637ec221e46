#pragma once

#include <juce_core/juce_core.h>

namespace internprobe
{

// Whether the framework's string pool (behind every juce::Identifier) holds the text. A pool
// without it keeps the very string it is handed, sharing its characters; one that has it hands
// back its own, older copy. The probe interns the text itself, so probe each name once.
inline bool isInterned (const juce::String& text)
{
    const juce::String fresh (text.toRawUTF8());
    const juce::Identifier pooled (fresh);
    return pooled.getCharPointer().getAddress() != fresh.getCharPointer().getAddress();
}

// A name no one has used before.
inline juce::String uniqueName (const char* prefix)
{
    return prefix + juce::Uuid().toString();
}

} // namespace internprobe
