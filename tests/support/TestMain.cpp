// Test entry point: every test program runs with HOME (and the XDG folders) in a fresh
// temporary folder, and with JUCE's message machinery set up on the main thread.
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    testsupport::useTemporaryHome ("veyrant-test-home-");

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

    testsupport::removeTemporaryHome ("veyrant-test-home-");
    return result;
}
