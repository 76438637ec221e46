/*
 * Turns outside text into numbers by trimming it to the number itself, then letting
 * std::from_chars read it and demanding that nothing is left over. Both public functions go
 * through the same template and differ only in type and format; the double version also filters
 * the result.
 */
#include "processor/StrictNumbers.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace spcz
{

namespace
{
    // The text without surrounding white space and without one leading "+" that starts the
    // number; an empty view when nothing is left.
    std::string_view numberPart (std::string_view s)
    {
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

        while (! s.empty() && isSpace (s.front()))
            s.remove_prefix (1);
        while (! s.empty() && isSpace (s.back()))
            s.remove_suffix (1);

        // from_chars takes no leading "+", so it is cut here. "+-5" keeps its plus and thus fails
        // instead of becoming -5.
        if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+')
            s.remove_prefix (1);

        return s;
    }

    template <typename T, typename... Format>
    std::optional<T> parseWhole (const juce::String& text, Format... format)
    {
        const auto utf8 = text.toUTF8();
        // sizeInBytes counts the terminating zero, hence the - 1.
        const auto s = numberPart (std::string_view (utf8.getAddress(), utf8.sizeInBytes() - 1));

        if (s.empty())
            return std::nullopt;

        T value {};
        const auto [end, ec] = std::from_chars (s.data(), s.data() + s.size(), value, format...);

        if (ec != std::errc() || end != s.data() + s.size())
            return std::nullopt;

        return value;
    }
}

std::optional<double> parseFiniteNumber (const juce::String& text)
{
    const auto v = parseWhole<double> (text, std::chars_format::general);
    // The general format also reads "inf" and "nan", so a successful parse can still be
    // non-finite.
    return v.has_value() && std::isfinite (*v) ? v : std::nullopt;
}

std::optional<int> parseInteger (const juce::String& text)
{
    return parseWhole<int> (text, 10);
}

} // namespace spcz
