#include "processor/XmlText.h"

#include <cstring>

namespace spcz::xmltext
{

namespace
{
    constexpr juce::juce_wchar replacement = 0xfffd;
    constexpr juce::juce_wchar notUtf8 = -1;  // a marker, never a character

    bool isContinuation (juce::uint8 b) noexcept { return (b & 0xc0) == 0x80; }

    // Reads one character at text[at], moving at past it; gives notUtf8 for a maximal part of a
    // sequence that is not UTF-8. Surrogates encoded in three bytes read as themselves.
    juce::juce_wchar next (const juce::uint8* text, size_t size, size_t& at) noexcept
    {
        const auto lead = text[at++];

        if (lead < 0x80)
            return lead;

        int extra = 0;
        juce::juce_wchar c = 0;
        juce::uint8 low = 0x80, high = 0xbf;  // the range of the second byte

        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; c = lead & 0x1f; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; c = lead & 0x0f; if (lead == 0xe0) low = 0xa0; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; c = lead & 0x07; if (lead == 0xf0) low = 0x90; if (lead == 0xf4) high = 0x8f; }
        else
            return notUtf8;

        for (int i = 0; i < extra; ++i)
        {
            if (at >= size)
                return notUtf8;

            const auto b = text[at];
            const bool fits = i == 0 ? (b >= low && b <= high) : isContinuation (b);

            if (! fits)
                return notUtf8;  // the bytes read so far are the maximal part; b starts anew

            c = (c << 6) | (juce::juce_wchar) (b & 0x3f);
            ++at;
        }

        return c;
    }

    template <typename Visit>
    void forEachCharacter (const juce::String& name, Visit&& visit)
    {
        const auto* text = reinterpret_cast<const juce::uint8*> (name.toRawUTF8());
        // The bytes as they are stored: the framework's own byte count decodes them, and stops
        // early at some sequences that are not UTF-8.
        const auto size = std::strlen (name.toRawUTF8());

        for (size_t at = 0; at < size;)
        {
            const auto start = at;
            const auto c = next (text, size, at);
            visit (c, start, at);
        }
    }
}

bool canCarry (juce::juce_wchar c) noexcept
{
    return c == 0x09 || c == 0x0a || c == 0x0d
           || (c >= 0x20 && c <= 0xd7ff)
           || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

bool isWholeUtf8 (const char* bytes) noexcept
{
    const auto* b = reinterpret_cast<const juce::uint8*> (bytes);

    while (*b != 0)
    {
        const auto lead = *b++;

        if (lead < 0x80)
            continue;

        const int extra = lead >= 0xf8 ? -1 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : -1;

        if (extra < 0)
            return false;

        juce::uint32 value = lead & (0x3fu >> extra);

        for (int i = 0; i < extra; ++i, ++b)
        {
            if (! isContinuation (*b))
                return false;
            value = (value << 6) | (*b & 0x3fu);
        }

        if (value == 0)
            return false;
    }

    return true;
}

bool isClean (const juce::String& name)
{
    bool clean = true;
    forEachCharacter (name, [&] (juce::juce_wchar c, size_t, size_t) { clean = clean && c != notUtf8 && canCarry (c); });
    return clean;
}

juce::String cleaned (const juce::String& name)
{
    if (isClean (name))
        return name;

    const auto* text = name.toRawUTF8();
    juce::MemoryOutputStream out;

    forEachCharacter (name, [&] (juce::juce_wchar c, size_t start, size_t end)
    {
        if (c != notUtf8 && canCarry (c))
            out.write (text + start, end - start);
        else
            out.writeText (juce::String::charToString (replacement), false, false, nullptr);
    });

    return out.toUTF8();
}

} // namespace spcz::xmltext
