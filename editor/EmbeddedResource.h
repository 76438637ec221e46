// Lookup of an embedded resource by its asset file name ("DMSans-Regular.ttf", "scene@2x.jpg",
// ...). Each source file that includes this gets its own file-local copy of `resource`.
#pragma once

#include "BinaryData.h"

#include <juce_core/juce_core.h>

namespace
{
/** The data and size of the resource whose asset file name equals `fileName` (the first match in
    BinaryData::originalFilenames); null and size 0 when none matches. */
[[maybe_unused]] inline const char* resource (const char* fileName, int& size)
{
    size = 0;
    const juce::String wanted (fileName);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (wanted == juce::String (BinaryData::originalFilenames[i]))
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

    return nullptr;
}
} // namespace
