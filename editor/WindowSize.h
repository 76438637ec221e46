// The editor's window scale, remembered per user in a small properties file, and the timer that
// writes it a moment after the user stops resizing.
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>

namespace windowsize
{

/** Name of the one stored value: the editor width divided by 960, as text with four decimals. */
inline constexpr const char* scaleKey = "windowScale";

inline constexpr float minScale = 0.75f;
inline constexpr float maxScale = 2.0f;

/** The window scales the settings menu offers, in menu order. */
inline constexpr std::array<float, 5> scales { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

/** Properties-file options: suffix ".settings", folder "Talm Samples", per user, written at once
    (no save delay), XML. The editor passes "SpectrumAnalyzer". */
juce::PropertiesFile::Options options (const juce::String& applicationName);

/** Where the file lives. On macOS and Windows the framework's place for the options above
    ("Talm Samples" in Application Support or in the user's application data); on Linux
    "Talm Samples" inside the user's configuration folder: XDG_CONFIG_HOME when it holds an
    absolute path, else ~/.config. */
juce::File file (const juce::String& applicationName);

#if JUCE_LINUX || JUCE_BSD
/** The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else ~/.config
    (an empty or relative value is ignored, as the base directory rules say). */
juce::File configFolder();
#endif

/** The values stored in the settings file `target`; none when it is missing, not a regular file
    of a settings file's size, or not a properties file. */
juce::PropertySet storedValues (const juce::File& target);

/** Sets `key` to `value` in the settings file `target`, keeping the file's other values. The file
    is written whole or not at all: a failed write leaves the old file. */
void storeValue (const juce::File& target, const juce::String& key, const juce::String& value);

/** The stored scale, clamped to 0.75..2.0; 1.0 when the file or the value is missing, or when the
    value is not a finite number. */
float load (const juce::String& applicationName);

/** Stores `scale` clamped to 0.75..2.0, with four decimals, keeping the file's other values.
    A scale that is not finite is not written. A failed write leaves the old file. */
void save (const juce::String& applicationName, float scale);

/** The editor's debounce timer for saving the size: every resize calls restart(); when the user
    has stopped for `delayMs`, the callback stops the timer and calls `action` once. The editor
    keeps one as a member (VantleEditor::SaveSize) and stops it in its destructor. */
class SaveSize : public juce::Timer
{
public:
    static constexpr int delayMs = 500;

    /** What a save does; empty until the owner sets it. */
    std::function<void()> action;

    /** (Re)starts the wait: call it from every resize once the owner has armed the save. */
    void restart() { startTimer (delayMs); }

    void timerCallback() override
    {
        stopTimer();
        if (action)
            action();
    }
};

} // namespace windowsize
