// A JSON reader for documents from the network (RFC 8259, nothing more).
//
// It reads without recursion, nests no deeper than a limit and holds no more than a limit of
// members in one object, so its time and memory grow in step with the size of the document
// whatever its shape. It refuses, rather than repairs, anything outside the grammar: trailing
// commas, comments, leading zeros, NaN or Infinity, raw control characters and invalid UTF-8 in
// strings, lone surrogates in \u escapes, numbers out of a double's range, repeated keys within
// one object, and text after the value. It also refuses an empty object key and a string with
// U+0000, which the framework's strings cannot hold.
//
// The result is a tree of its own: one array of nodes and one block of text. Member names stay
// bytes in that block; nothing read is interned (the framework's identifiers live in a global
// pool that never shrinks) and a member is found by comparing its bytes with the name asked for.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmsamples::update
{

class Json
{
public:
    enum class Kind : uint8_t
    {
        missing,  // a member or element that is not there
        null,
        boolean,
        integer,  // no fraction or exponent, and fits 64 bits
        real,     // every other number
        string,
        array,
        object
    };

    /** A handle on one value of a document; valid while the document lives. */
    class Value
    {
    public:
        Value() = default;

        Kind kind() const;
        bool isString() const { return kind() == Kind::string; }
        bool isArray() const  { return kind() == Kind::array; }
        bool isObject() const { return kind() == Kind::object; }

        bool boolean() const;
        juce::int64 integer() const;
        double real() const;

        /** A string's UTF-8 bytes; empty for anything else. */
        std::string_view text() const;

        /** The member's name as UTF-8 bytes when this value is an object's member. */
        std::string_view name() const;

        /** Elements of an array or members of an object; 0 for anything else. */
        int size() const;

        /** The member called `memberName` (bytes compared exactly); missing when there is none
            or this is no object. */
        Value operator[] (std::string_view memberName) const;

        /** The framework's value for a scalar: an int when an integer fits 32 bits, else an
            int64; a double, a bool, a String, void for null and missing. A container gives an
            empty array or object of the framework's. */
        juce::var toVar() const;

        /** toVar()'s text and integer conversions. */
        juce::String toText() const;
        int toInt() const;

        /** The elements of an array or the members of an object, in document order. */
        class Iterator
        {
        public:
            Value operator*() const { return { doc, index }; }
            Iterator& operator++();
            bool operator!= (const Iterator& other) const { return index != other.index; }

        private:
            friend class Value;
            Iterator (const Json* d, uint32_t i) : doc (d), index (i) {}
            const Json* doc = nullptr;
            uint32_t index = 0;
        };

        Iterator begin() const;
        Iterator end() const;

    private:
        friend class Json;
        Value (const Json* d, uint32_t i) : doc (d), index (i) {}
        const Json* doc = nullptr;
        uint32_t index = noNode;
    };

    Value root() const { return { this, 0 }; }

private:
    friend class JsonBuilder;
    static constexpr uint32_t noNode = 0xffffffffu;

    struct Span
    {
        uint32_t at, length;
    };

    // 16 bytes a value: in document order, a container is followed by everything inside it.
    struct Node
    {
        struct Box
        {
            uint32_t size;  // elements or members
            uint32_t end;   // the node after the last one inside
        };

        Kind kind = Kind::null;
        uint32_t nameAt = noNode;  // a member's name in `bytes`, ended by a zero byte
        union
        {
            bool flag;
            juce::int64 integer;
            double real;
            Span text;  // a string in `bytes`
            Box box;
        };

        Node() : integer (0) {}
    };

    std::string_view view (Span s) const { return { bytes.data() + s.at, s.length }; }

    /** The node after `i` and everything inside it. */
    uint32_t after (uint32_t i) const
    {
        const auto k = nodes[i].kind;
        return (k == Kind::array || k == Kind::object) ? nodes[i].box.end : i + 1;
    }

    std::vector<Node> nodes;  // in document order; the root first
    std::string bytes;        // every string and member name, one after the other (strings and
                              // names never hold a zero byte)
};

/** Reads one JSON value from `size` bytes of UTF-8 at `data`, with white space around it and
    nothing else; arrays and objects may nest `maxDepth` deep, an object may hold `maxMembers`
    members. nullopt when the bytes are not such a document, or when `shouldStop`, asked every
    few kilobytes, says to give up. Any thread. */
std::optional<Json> readJson (const void* data, size_t size, int maxDepth, int maxMembers,
                              const std::function<bool()>& shouldStop = {});

} // namespace talmsamples::update
