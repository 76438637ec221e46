/*
 * Builds the plug-in through its factory function and checks its reported name.
 */
#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"

TEST (Smoke, CreatesProcessor)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), juce::String ("Veyrant Spectrum Analyzer"));
}
