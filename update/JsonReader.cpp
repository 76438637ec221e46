/*
 * Parses strict JSON text into JUCE values and returns nothing on the first violation. The entry
 * function checks its limits and hands the bytes to a reader with a single forward cursor. That
 * reader keeps open arrays and objects on its own stack instead of recursing, so deep nesting is
 * bounded by the caller's limit and not by the call stack. Its helpers advance the cursor as they
 * accept input and never step back, so a failed helper ends the whole parse.
 */
#include "update/JsonReader.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace talmsamples::update
{

namespace
{
class Reader
{
public:
    Reader (const unsigned char* begin, const unsigned char* finish) : p (begin), end (finish) {}

    // Alternates between reading a value and storing it. For {"a":[1]} the object frame opens with
    // key a, then the array frame; 1 goes into the array, the closing bracket turns the array into
    // the value, which is stored under a, and the brace closes the object as the result.
    std::optional<juce::var> document (int maxDepth, int maxMembers)
    {
        // One frame per open array or object. A value, once read, goes into the innermost
        // frame; a closed frame is itself the value read.
        struct Frame
        {
            juce::var container;
            bool isObject = false;
            juce::Identifier key;                // the member whose value comes next
            std::unordered_set<std::string> keys; // every key seen in this object
        };
        std::vector<Frame> open;

        for (;;)
        {
            // Read a value, opening frames until one is complete.
            juce::var value;
            skipSpace();
            // Empty or blank input ends here, as does text that stops where a value is due. The
            // helpers called below rely on at least one byte being left.
            if (p == end)
                return std::nullopt;

            if (*p == '[' || *p == '{')
            {
                // Checked before the empty case, so empty containers count towards the depth too.
                // With a limit of 1, [1] is read and [[]] is refused; with 0 only scalars pass.
                if ((int) open.size() >= maxDepth)
                    return std::nullopt;
                Frame f;
                f.isObject = *p == '{';
                f.container = f.isObject ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>());
                ++p;
                skipSpace();
                const char closer = f.isObject ? '}' : ']';
                // Only here may a closer follow an opener directly. After a comma a value or key
                // is required, so [1,] and {"a":1,} fail.
                if (p != end && *p == closer)
                {
                    ++p;
                    value = f.container;
                }
                else
                {
                    // The first key is read before the frame goes on the stack, so an open object
                    // frame always has a key waiting for its value.
                    if (f.isObject && ! memberKey (f.key, f.keys, maxMembers))
                        return std::nullopt;
                    open.push_back (std::move (f));
                    continue;
                }
            }
            else if (! scalar (value))
                return std::nullopt;

            // Store it, then close every frame that ends here.
            for (;;)
            {
                if (open.empty())
                {
                    // The outermost value is complete; only whitespace may follow it.
                    skipSpace();
                    if (p != end)
                        return std::nullopt;
                    return value;
                }

                auto& top = open.back();
                if (top.isObject)
                    top.container.getDynamicObject()->setProperty (top.key, std::move (value));
                else
                    top.container.getArray()->add (std::move (value));

                skipSpace();
                if (p == end)
                    return std::nullopt;

                if (*p == ',')
                {
                    ++p;
                    if (top.isObject)
                    {
                        skipSpace();
                        if (! memberKey (top.key, top.keys, maxMembers))
                            return std::nullopt;
                    }
                    break; // the next value of the same frame
                }

                if (*p != (top.isObject ? '}' : ']'))
                    return std::nullopt;
                ++p;
                // The container is moved out before `pop_back` destroys its frame. `top` is no
                // longer valid after that, and the loop goes round to store the closed container
                // in its parent.
                value = std::move (top.container);
                open.pop_back();
            }
        }
    }

private:
    const unsigned char* p;
    const unsigned char* const end;

    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool literal (const char* word)
    {
        // Checks only the word itself. In "truex" the x is left over, and the caller refuses it
        // because it is no comma, closer or end.
        for (; *word != 0; ++word, ++p)
            if (p == end || *p != (unsigned char) *word)
                return false;
        return true;
    }

    // `"key"` then `:`; keys are non-empty and unique within their object, which holds no more
    // than `maxMembers` of them.
    bool memberKey (juce::Identifier& key, std::unordered_set<std::string>& seen, int maxMembers)
    {
        std::string text;
        // The limit is tested before a key is read: with a limit of 2, the third key fails. An
        // empty object passes even with a limit of 0.
        if ((int) seen.size() >= maxMembers)
            return false;
        if (p == end || *p != '"' || ! string (text) || text.empty())
            return false;
        skipSpace();
        if (p == end || *p != ':')
            return false;
        ++p;
        if (! seen.insert (text).second)
            return false;
        key = juce::Identifier (juce::String::fromUTF8 (text.data(), (int) text.size()));
        return true;
    }

    bool scalar (juce::var& value)
    {
        // Any other first byte goes to `number`, which also rejects input that starts no value at
        // all, such as a stray closing bracket.
        switch (*p)
        {
            case '"':
            {
                std::string text;
                if (! string (text))
                    return false;
                value = juce::String::fromUTF8 (text.data(), (int) text.size());
                return true;
            }
            // The value is set before the word is checked; that does no harm because the caller
            // drops it on false.
            case 't': value = true;  return literal ("true");
            case 'f': value = false; return literal ("false");
            case 'n': value = juce::var(); return literal ("null");
            default:  return number (value);
        }
    }

    static bool isDigit (unsigned char c) { return c >= '0' && c <= '9'; }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number (juce::var& value)
    {
        const auto* start = p;
        if (p != end && *p == '-')
            ++p;
        if (p == end || ! isDigit (*p))
            return false;
        // A leading zero stands alone. In 01 the 1 is left unread, and the caller then fails on
        // it.
        if (*p == '0')
            ++p;
        else
            while (p != end && isDigit (*p))
                ++p;

        // Set to false by a fraction or an exponent, so 1.0 and 1e2 become doubles although their
        // values are whole.
        bool integral = true;
        if (p != end && *p == '.')
        {
            integral = false;
            ++p;
            if (p == end || ! isDigit (*p))
                return false;
            while (p != end && isDigit (*p))
                ++p;
        }
        if (p != end && (*p == 'e' || *p == 'E'))
        {
            integral = false;
            ++p;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || ! isDigit (*p))
                return false;
            while (p != end && isDigit (*p))
                ++p;
        }

        const auto* first = reinterpret_cast<const char*> (start);
        const auto* last = reinterpret_cast<const char*> (p);

        if (integral)
        {
            std::int64_t i = 0;
            const auto r = std::from_chars (first, last, i);
            if (r.ec == std::errc() && r.ptr == last)
            {
                // The smallest fitting type is used: 5 becomes an int, 3000000000 a 64-bit
                // integer, and 9223372036854775808 falls through to double.
                if (i >= INT_MIN && i <= INT_MAX)
                    value = (int) i;
                else
                    value = (juce::int64) i;
                return true;
            }
            if (r.ec != std::errc::result_out_of_range)
                return false;
            // Too big for 64 bits: read as a double like any other number.
        }

        double d = 0.0;
        const auto r = std::from_chars (first, last, d);
        // `from_chars` ignores the locale, so the decimal point is the same on every system. A
        // number beyond the range of double, such as 1e400, is refused and does not become
        // infinity.
        if (r.ec != std::errc() || r.ptr != last || ! std::isfinite (d))
            return false;
        value = d;
        return true;
    }

    static int hexValue (unsigned char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u".
    bool hex4 (std::uint32_t& unit)
    {
        // Testing the length once lets the loop read four bytes without further checks.
        if (end - p < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int h = hexValue (*p++);
            if (h < 0)
                return false;
            // Each digit shifts the earlier ones up by four bits: 00e9 gives 14 * 16 + 9 = 233.
            unit = unit * 16 + (std::uint32_t) h;
        }
        return true;
    }

    // Puts the top bits in the lead byte and six bits in each byte after it: U+20AC becomes e2 82
    // ac. Surrogates must be dealt with before the call, since they are not checked here.
    static void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    // One escape after the backslash.
    bool escape (std::string& out)
    {
        if (p == end)
            return false;
        // The cursor moves past the escape letter here, so `hex4` starts at the first digit.
        switch (*p++)
        {
            case '"':  out += '"';  return true;
            case '\\': out += '\\'; return true;
            case '/':  out += '/';  return true;
            case 'b':  out += '\b'; return true;
            case 'f':  out += '\f'; return true;
            case 'n':  out += '\n'; return true;
            case 'r':  out += '\r'; return true;
            case 't':  out += '\t'; return true;
            case 'u':  break;
            default:   return false;
        }

        std::uint32_t unit = 0;
        // Zero is refused because it would end a JUCE string early and cut the text. A low
        // surrogate is refused here because it may only follow a high one.
        if (! hex4 (unit) || unit == 0 || (unit >= 0xdc00 && unit <= 0xdfff))
            return false;
        if (unit >= 0xd800 && unit <= 0xdbff)
        {
            std::uint32_t low = 0;
            if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                return false;
            p += 2;
            if (! hex4 (low) || low < 0xdc00 || low > 0xdfff)
                return false;
            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
        }
        appendUtf8 (out, unit);
        return true;
    }

    // One well-formed UTF-8 sequence of two to four bytes (no overlong forms, no surrogates,
    // nothing past U+10FFFF), copied to `out`.
    bool multiByte (std::string& out)
    {
        const unsigned char lead = *p;
        int more = 0;
        // Narrowing the second byte rules out bad forms without decoding: e0 needs at least a0 to
        // avoid overlong forms, ed at most 9f to avoid surrogates, and f4 at most 8f to stay
        // within U+10FFFF.
        unsigned char low = 0x80, high = 0xbf; // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)       more = 1;
        else if (lead == 0xe0)                  { more = 2; low = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xec)  more = 2;
        else if (lead == 0xed)                  { more = 2; high = 0x9f; }
        else if (lead >= 0xee && lead <= 0xef)  more = 2;
        else if (lead == 0xf0)                  { more = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  more = 3;
        else if (lead == 0xf4)                  { more = 3; high = 0x8f; }
        else
            return false;

        // The lead byte plus `more` bytes must be present before the ones after it are read, so a
        // sequence cut off by the end of the input fails.
        if (end - p <= more)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i)
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;
        out.append (reinterpret_cast<const char*> (p), (size_t) more + 1);
        p += more + 1;
        return true;
    }

    // A string from its opening quote; `out` gets its UTF-8.
    bool string (std::string& out)
    {
        // Skips the opening quote unchecked, so callers must have seen it. Text is appended to
        // `out`, which they pass in empty.
        ++p;
        for (;;)
        {
            if (p == end)
                return false;
            const unsigned char c = *p;
            if (c == '"')
            {
                ++p;
                return true;
            }
            // Raw control characters, including tab and line feed, must be written as escapes.
            // This also keeps a raw zero byte out of the text.
            if (c < 0x20)
                return false;
            if (c == '\\')
            {
                ++p;
                if (! escape (out))
                    return false;
            }
            else if (c < 0x80)
            {
                out += (char) c;
                ++p;
            }
            else if (! multiByte (out))
                return false;
        }
    }
};
} // namespace

std::optional<juce::var> readJson (const void* data, size_t size, int maxDepth, int maxMembers)
{
    // The `INT_MAX` limit keeps text lengths within int, the type they are cast to for `fromUTF8`;
    // decoding never makes a string longer than its source.
    if (data == nullptr || size == 0 || size > (size_t) INT_MAX || maxDepth < 0 || maxMembers < 0)
        return std::nullopt;
    const auto* begin = static_cast<const unsigned char*> (data);
    return Reader (begin, begin + size).document (maxDepth, maxMembers);
}

} // namespace talmsamples::update
