#include "update/JsonReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include <sodium.h>

namespace talmsamples::update
{

//==============================================================================
Json::Kind Json::Value::kind() const
{
    return (doc == nullptr || index == noNode) ? Kind::missing : doc->nodes[index].kind;
}

bool Json::Value::boolean() const
{
    return kind() == Kind::boolean && doc->nodes[index].flag;
}

juce::int64 Json::Value::integer() const
{
    return kind() == Kind::integer ? doc->nodes[index].integer : 0;
}

double Json::Value::real() const
{
    return kind() == Kind::real ? doc->nodes[index].real : 0.0;
}

std::string_view Json::Value::text() const
{
    return kind() == Kind::string ? doc->view (doc->nodes[index].text) : std::string_view();
}

std::string_view Json::Value::name() const
{
    if (kind() == Kind::missing || doc->nodes[index].nameAt == noNode)
        return {};
    return doc->bytes.data() + doc->nodes[index].nameAt;
}

int Json::Value::size() const
{
    return (isArray() || isObject()) ? (int) doc->nodes[index].box.size : 0;
}

Json::Value Json::Value::operator[] (std::string_view memberName) const
{
    if (isObject())
        for (const auto member : *this)
            if (member.name() == memberName)
                return member;
    return {};
}

Json::Value::Iterator& Json::Value::Iterator::operator++()
{
    index = doc->after (index);
    return *this;
}

Json::Value::Iterator Json::Value::begin() const
{
    // A container's first element or member is the node right after it.
    return { doc, size() > 0 ? index + 1 : noNode };
}

Json::Value::Iterator Json::Value::end() const
{
    return { doc, size() > 0 ? doc->nodes[index].box.end : noNode };
}

juce::var Json::Value::toVar() const
{
    switch (kind())
    {
        case Kind::boolean: return boolean();
        case Kind::integer:
        {
            const auto i = integer();
            return (i >= INT_MIN && i <= INT_MAX) ? juce::var ((int) i) : juce::var (i);
        }
        case Kind::real:    return real();
        case Kind::string:  return toText();
        case Kind::array:   return juce::Array<juce::var>();
        case Kind::object:  return new juce::DynamicObject();
        case Kind::missing:
        case Kind::null:
        default:            return {};
    }
}

juce::String Json::Value::toText() const
{
    if (isString())
    {
        const auto t = text();
        return juce::String::fromUTF8 (t.data(), (int) t.size());
    }
    return toVar().toString();
}

int Json::Value::toInt() const
{
    return static_cast<int> (toVar());
}

//==============================================================================
namespace
{
// SipHash-1-3 of `size` bytes under a key drawn once per process: names chosen to collide in a
// hash table would need the key.
uint64_t nameHash (const char* data, size_t size)
{
    static const auto key = []
    {
        std::array<uint64_t, 2> k { 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull };
        if (sodium_init() >= 0)
            randombytes_buf (k.data(), sizeof (k));
        return k;
    }();

    const auto rotl = [] (uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;
    const auto round = [&]
    {
        v0 += v1; v1 = rotl (v1, 13); v1 ^= v0; v0 = rotl (v0, 32);
        v2 += v3; v3 = rotl (v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl (v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl (v1, 17); v1 ^= v2; v2 = rotl (v2, 32);
    };
    const auto word = [] (const char* at, size_t n)
    {
        uint64_t m = 0;
        for (size_t i = 0; i < n; ++i)
            m |= (uint64_t) (unsigned char) at[i] << (8 * i);
        return m;
    };

    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        const auto m = word (data + i, 8);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    const auto last = word (data + i, size - i) | ((uint64_t) size << 56);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}
} // namespace

class JsonBuilder
{
public:
    JsonBuilder (const unsigned char* begin, const unsigned char* finish, const std::function<bool()>& stop)
        : p (begin), end (finish), lastPoll (begin), shouldStop (stop)
    {
        // A decoded string or name with its ending zero byte is shorter than its text between
        // quotes, so the text block never needs more than the document's size; every value but
        // the last takes at least two bytes, so the nodes are reserved once (their memory is only
        // touched as it is used).
        const auto size = (size_t) (finish - begin);
        doc.bytes.resize (size);
        base = w = doc.bytes.data();
        doc.nodes.reserve (std::min<size_t> (size / 2 + 1, (size_t) 1 << 20));
    }

    std::optional<Json> document (int maxDepth, int maxMembers)
    {
        if (! read (maxDepth, maxMembers))
            return std::nullopt;
        doc.bytes.resize ((size_t) (w - base));
        return std::move (doc);
    }

private:
    using Node = Json::Node;
    using Span = Json::Span;
    using Kind = Json::Kind;
    static constexpr uint32_t noNode = Json::noNode;

    // One frame per open array or object.
    struct Frame
    {
        uint32_t node = 0;
        bool isObject = false;
        uint32_t count = 0;        // elements or members so far
        uint32_t keyAt = 0;        // the name of the member whose value comes next
        size_t namesFrom = 0;      // where this object's names start in `names`
        uint32_t stamp = 0;        // marks this object's entries in the table of its depth
    };

    // The names of the open objects, and one hash table per depth of the names of the object
    // open at that depth: a slot belongs to that object when it carries the object's stamp.
    struct Name
    {
        Span span;
        uint64_t hash;
    };
    struct Slot
    {
        uint32_t stamp = 0;
        uint32_t name = 0;
    };

    Json doc;
    std::vector<Frame> open;
    std::vector<Name> names;  // the member names of every open object, innermost last
    std::vector<std::vector<Slot>> tables;
    uint32_t stamps = 0;

    const unsigned char* p;
    const unsigned char* const end;
    const unsigned char* lastPoll;
    char* base = nullptr;  // the text block, as large as the document
    char* w = nullptr;     // where the next decoded byte goes
    const std::function<bool()>& shouldStop;

    static constexpr std::ptrdiff_t pollBytes = 16384;

    bool stopped()
    {
        if (! shouldStop || p - lastPoll < pollBytes)
            return false;
        lastPoll = p;
        return shouldStop();
    }

    Node& node (uint32_t i) { return doc.nodes[i]; }

    // A node for the value that starts here, joined to the innermost open container.
    uint32_t newValue()
    {
        const auto i = (uint32_t) doc.nodes.size();
        doc.nodes.emplace_back();
        if (! open.empty())
        {
            auto& top = open.back();
            ++top.count;
            if (top.isObject)
                node (i).nameAt = top.keyAt;
        }
        return i;
    }

    bool read (int maxDepth, int maxMembers)
    {
        for (;;)
        {
            // Read a value, opening frames until one is complete.
            if (stopped())
                return false;
            skipSpace();
            if (p == end || doc.nodes.size() >= (size_t) noNode - 1)
                return false;

            const auto v = newValue();
            if (*p == '[' || *p == '{')
            {
                if ((int) open.size() >= maxDepth)
                    return false;
                const bool isObject = *p == '{';
                node (v).kind = isObject ? Kind::object : Kind::array;
                node (v).box = { 0, v + 1 };
                ++p;
                skipSpace();
                if (p != end && *p == (isObject ? '}' : ']'))
                    ++p;
                else
                {
                    // Filled in place: a frame built aside and copied in costs more than
                    // the rest of an empty array's reading.
                    auto& f = open.emplace_back();
                    f.node = v;
                    f.isObject = isObject;
                    f.namesFrom = names.size();
                    if (isObject && ! memberKey (f, maxMembers))
                        return false;
                    continue;
                }
            }
            else if (! scalar (node (v)))
                return false;

            // Close every frame that ends here.
            for (;;)
            {
                if (open.empty())
                {
                    skipSpace();
                    return p == end;
                }

                auto& top = open.back();
                skipSpace();
                if (p == end)
                    return false;

                if (*p == ',')
                {
                    ++p;
                    if (top.isObject)
                    {
                        skipSpace();
                        if (! memberKey (top, maxMembers))
                            return false;
                    }
                    break; // the next value of the same frame
                }

                if (*p != (top.isObject ? '}' : ']'))
                    return false;
                ++p;
                node (top.node).box = { top.count, (uint32_t) doc.nodes.size() };
                if (top.isObject)
                    names.resize (top.namesFrom);
                open.pop_back();
            }
        }
    }

    // Enters the newest name among those of the innermost object; false when the object
    // already has a member of that name. A small object compares its few names directly; a
    // larger one keeps them in the hash table of its depth.
    bool enterName (Frame& frame)
    {
        static constexpr uint32_t small = 8;
        const auto from = (uint32_t) frame.namesFrom;
        const auto newest = (uint32_t) (names.size() - 1);
        const auto count = newest - from + 1;
        const auto newName = doc.view (names[newest].span);

        if (count <= small)
        {
            for (auto n = from; n < newest; ++n)
                if (doc.view (names[n].span) == newName)
                    return false;
            return true;
        }

        const auto depth = open.size() - 1;
        if (tables.size() <= depth)
            tables.resize (depth + 1);
        auto& table = tables[depth];

        names[newest].hash = hashOf (names[newest].span);
        if (count == small + 1 || (size_t) count * 2 > table.size())
        {
            // Grow when needed, and enter the object's earlier names under a new stamp.
            if ((size_t) count * 2 > table.size())
                table.assign (std::max<size_t> (64, table.size() * 2), Slot {});
            frame.stamp = ++stamps;
            for (auto n = from; n < newest; ++n)
            {
                if (count == small + 1)
                    names[n].hash = hashOf (names[n].span);
                place (table, frame.stamp, n);
            }
        }
        return place (table, frame.stamp, newest);
    }

    uint64_t hashOf (Span s) const
    {
        const auto v = doc.view (s);
        return nameHash (v.data(), v.size());
    }

    bool place (std::vector<Slot>& table, uint32_t stamp, uint32_t n)
    {
        const auto& name = names[n];
        const auto mask = table.size() - 1;
        for (auto i = (size_t) name.hash & mask;; i = (i + 1) & mask)
        {
            auto& slot = table[i];
            if (slot.stamp != stamp)
            {
                slot = { stamp, n };
                return true;
            }
            const auto& other = names[slot.name];
            if (other.hash == name.hash && doc.view (other.span) == doc.view (name.span))
                return false;
        }
    }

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

    // `"key"` then `:`; keys are non-empty, and an object holds no more than `maxMembers`.
    bool memberKey (Frame& frame, int maxMembers)
    {
        if ((int) frame.count >= maxMembers)
            return false;
        Span key {};
        if (p == end || *p != '"' || ! string (key) || key.length == 0)
            return false;
        skipSpace();
        if (p == end || *p != ':')
            return false;
        ++p;
        *w++ = 0;
        frame.keyAt = key.at;
        names.push_back ({ key, 0 });
        return enterName (frame);
    }

    bool scalar (Node& n)
    {
        switch (*p)
        {
            case '"':
                n.kind = Kind::string;
                n.text = {};
                return string (n.text);
            case 't': n.kind = Kind::boolean; n.flag = true;  return literal ("true");
            case 'f': n.kind = Kind::boolean; n.flag = false; return literal ("false");
            case 'n': n.kind = Kind::null; return literal ("null");
            default:  return number (n);
        }
    }

    static bool isDigit (unsigned char c) { return c >= '0' && c <= '9'; }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number (Node& n)
    {
        const auto* start = p;
        const bool negative = p != end && *p == '-';
        if (negative)
            ++p;
        if (p == end || ! isDigit (*p))
            return false;
        uint64_t magnitude = 0;  // of the integer part, while it has at most 18 digits
        const auto* digits = p;
        if (*p == '0')
            ++p;
        else
            while (p != end && isDigit (*p))
                magnitude = magnitude * 10 + (uint64_t) (*p++ - '0');
        const bool short18 = p - digits <= 18;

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

        if (integral && short18)
        {
            n.kind = Kind::integer;
            n.integer = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
            return true;
        }
        if (integral)
        {
            std::int64_t i = 0;
            const auto r = std::from_chars (first, last, i);
            if (r.ec == std::errc() && r.ptr == last)
            {
                n.kind = Kind::integer;
                n.integer = i;
                return true;
            }
            if (r.ec != std::errc::result_out_of_range)
                return false;
            // Too big for 64 bits: read as a double like any other number.
        }

        double d = 0.0;
        const auto r = std::from_chars (first, last, d);
        if (r.ec != std::errc() || r.ptr != last || ! std::isfinite (d))
            return false;
        n.kind = Kind::real;
        n.real = d;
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

    static void appendUtf8 (char*& out, std::uint32_t c)
    {
        if (c < 0x80)
            *out++ = (char) c;
        else if (c < 0x800)
        {
            *out++ = (char) (0xc0 | (c >> 6));
            *out++ = (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            *out++ = (char) (0xe0 | (c >> 12));
            *out++ = (char) (0x80 | ((c >> 6) & 0x3f));
            *out++ = (char) (0x80 | (c & 0x3f));
        }
        else
        {
            *out++ = (char) (0xf0 | (c >> 18));
            *out++ = (char) (0x80 | ((c >> 12) & 0x3f));
            *out++ = (char) (0x80 | ((c >> 6) & 0x3f));
            *out++ = (char) (0x80 | (c & 0x3f));
        }
    }

    // One escape after the backslash.
    bool escape (char*& out)
    {
        if (p == end)
            return false;
        switch (*p++)
        {
            case '"':  *out++ = '"';  return true;
            case '\\': *out++ = '\\'; return true;
            case '/':  *out++ = '/';  return true;
            case 'b':  *out++ = '\b'; return true;
            case 'f':  *out++ = '\f'; return true;
            case 'n':  *out++ = '\n'; return true;
            case 'r':  *out++ = '\r'; return true;
            case 't':  *out++ = '\t'; return true;
            case 'u':  break;
            default:   return false;
        }

        std::uint32_t unit = 0;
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
    bool multiByte (char*& out)
    {
        const unsigned char lead = *p;
        int more = 0;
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

        if (end - p <= more)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i)
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;
        std::memcpy (out, p, (size_t) more + 1);
        out += more + 1;
        p += more + 1;
        return true;
    }

    // A string from its opening quote, decoded into the text block.
    bool string (Span& out)
    {
        const auto from = (uint32_t) (w - base);
        ++p;
        for (;;)
        {
            // Plain ASCII goes over in runs.
            const auto* run = p;
            while (p != end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
                ++p;
            std::memcpy (w, run, (size_t) (p - run));
            w += p - run;

            if (p == end)
                return false;
            const unsigned char c = *p;
            if (c == '"')
            {
                ++p;
                out = { from, (uint32_t) (w - base) - from };
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\')
            {
                ++p;
                if (! escape (w))
                    return false;
            }
            else if (! multiByte (w))
                return false;
        }
    }
};

//==============================================================================
std::optional<Json> readJson (const void* data, size_t size, int maxDepth, int maxMembers,
                              const std::function<bool()>& shouldStop)
{
    if (data == nullptr || size == 0 || size > (size_t) INT_MAX || maxDepth < 0 || maxMembers < 0)
        return std::nullopt;
    const auto* begin = static_cast<const unsigned char*> (data);
    return JsonBuilder (begin, begin + size, shouldStop).document (maxDepth, maxMembers);
}

} // namespace talmsamples::update
