// Test entry point: every test program runs with HOME (and the XDG folders) in a fresh
// temporary folder, with JUCE's message machinery set up on the main thread, and with X errors
// left harmless as a host leaves them.
#include "tests/support/TemporaryHome.h"

#include "platform/WindowSystem.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    testsupport::useTemporaryHome ("veyrant-test-home-");

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    // The test programs share one X server with each other: an error about another program's
    // window must not end this one.
    spcz::platform::ignoreWindowSystemErrors();
    const int result = RUN_ALL_TESTS();

    testsupport::removeTemporaryHome ("veyrant-test-home-");
    return result;
}
