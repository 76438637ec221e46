// Lookup of an embedded resource by its asset file name ("DMSans-Regular.ttf", "scene@2x.jpg",
// ...). Each source file that includes this gets its own file-local copy of `resource`.
#pragma once

#include "BinaryData.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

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

/** The embedded typeface whose asset file name is `fileName`; null when none is embedded. */
[[maybe_unused]] inline juce::Typeface::Ptr embeddedTypeface (const char* fileName)
{
    int size = 0;
    if (const char* data = resource (fileName, size); data != nullptr && size > 0)
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return {};
}

/** The embedded DM Sans regular and bold, as a typeface pair (`vantle::Fonts` or
    `vantlekit::KitFonts`). */
template <typename FontPair>
FontPair embeddedFontPair()
{
    FontPair pair;
    pair.regular = embeddedTypeface ("DMSans-Regular.ttf");
    pair.bold = embeddedTypeface ("DMSans-Bold.ttf");
    return pair;
}
} // namespace
