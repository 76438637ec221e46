// The second page of the kit sheet: the skinned keys, glyphs, knobs and segmented controls in
// every finish and state.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kitsheet
{
/** The page at `scale` pixels per unit. */
juce::Image renderSkinnedSheet (float scale);
} // namespace kitsheet
