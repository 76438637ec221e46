// Test entry point: every test program runs with HOME (and the XDG folders) in a fresh
// temporary folder, and with JUCE's message machinery set up on the main thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "veyrant-test-home-XXXXXX").string();
    if (char* made = ::mkdtemp (pattern.data()))
    {
        const std::string home = made;
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    }

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

    if (const char* home = std::getenv ("HOME"); home != nullptr
        && std::string (home).find ("veyrant-test-home-") != std::string::npos)
    {
        std::error_code ignored;
        fs::remove_all (home, ignored);
    }
    return result;
}
