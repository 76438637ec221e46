#include "processor/SafeXml.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace spcz::safexml
{

// Builds the kept elements while the parser reads. Inside an element the shape does not keep,
// only the depth is counted until that element ends.
struct Builder
{
    XML_Parser parser = nullptr;
    const Shape* rootShape = nullptr;
    Limits limits;

    struct Open
    {
        const Shape* shape;  // what is kept below this element; nullptr: its children are not
        Element element;
    };

    std::vector<Open> open;
    int skippedDepth = 0;  // elements open inside the innermost kept one and not kept
    int elements = 0, attributeCount = 0;  // met so far
    std::unique_ptr<Element> root;
    bool refused = false;
    bool beyondCounts = false;  // refused for the document's element or attribute count

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    static bool has (const XML_Char** attributes, const char* name)
    {
        for (auto** a = attributes; *a != nullptr; a += 2)
            if (std::strcmp (*a, name) == 0)
                return true;
        return false;
    }

    static bool fits (const Shape& s, const XML_Char* name)
    {
        return s.tag == nullptr || std::strcmp (s.tag, name) == 0;
    }

    void start (const XML_Char* name, const XML_Char** attributes)
    {
        if (refused)
            return;

        if ((int) open.size() + skippedDepth >= limits.maxDepth)
            return refuse();

        int count = 0;
        for (auto** a = attributes; *a != nullptr; a += 2)
            ++count;

        if (count > limits.maxAttributes)
            return refuse();

        if (++elements > limits.maxElements || (attributeCount += count) > limits.maxAttributeCount)
        {
            beyondCounts = true;
            return refuse();
        }

        if (skippedDepth > 0)
        {
            ++skippedDepth;
            return;
        }

        const Shape* shape = nullptr;

        if (open.empty())
        {
            shape = rootShape;  // the root is kept whatever its name: callers name a wrong one
        }
        else if (const auto* within = open.back().shape)
        {
            for (const auto& child : within->children)
                if (fits (child, name) && (child.required == nullptr || has (attributes, child.required)))
                {
                    shape = &child;
                    break;
                }
        }

        if (shape == nullptr)
        {
            ++skippedDepth;
            return;
        }

        const auto isRoot = open.empty();
        Open o { isRoot && ! fits (*shape, name) ? nullptr : shape,
                 Element (isRoot || shape->tag == nullptr ? juce::String::fromUTF8 (isRoot ? name : shape->keptAs)
                                                         : juce::String (shape->tag)) };

        // The parser has already refused an attribute given twice.
        for (auto** a = attributes; *a != nullptr; a += 2)
            for (const auto* kept : shape->attributes)
                if (std::strcmp (kept, a[0]) == 0)
                {
                    o.element.attributes.emplace_back (kept, juce::String::fromUTF8 (a[1]));
                    break;
                }

        open.push_back (std::move (o));
    }

    void end()
    {
        if (refused)
            return;

        if (skippedDepth > 0)
        {
            --skippedDepth;
            return;
        }

        if (open.empty())
            return;

        auto done = std::move (open.back().element);
        open.pop_back();

        if (open.empty())
            root = std::make_unique<Element> (std::move (done));
        else
            open.back().element.children.push_back (std::move (done));
    }
};

namespace
{
    Builder& builderOf (void* userData) { return *static_cast<Builder*> (userData); }

    void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = builderOf (userData);
        try
        {
            b.start (name, attributes);
        }
        catch (const std::bad_alloc&)
        {
            b.refuse();
        }
    }

    void XMLCALL onEnd (void* userData, const XML_Char*)
    {
        auto& b = builderOf (userData);
        try
        {
            b.end();
        }
        catch (const std::bad_alloc&)
        {
            b.refuse();
        }
    }

    // A document type could declare entities: none of the formats has one, so it is refused
    // as soon as it starts.
    void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        builderOf (userData).refuse();
    }

    void XMLCALL onEntity (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                           const XML_Char*, const XML_Char*, const XML_Char*)
    {
        builderOf (userData).refuse();
    }

    struct ParserDeleter
    {
        void operator() (XML_ParserStruct* p) const { XML_ParserFree (p); }
    };
}

juce::String Element::getStringAttribute (juce::StringRef name) const
{
    const auto* v = find (name);
    return v != nullptr ? *v : juce::String();
}

const juce::String* Element::find (juce::StringRef name) const noexcept
{
    for (const auto& a : attributes)
        if (std::strcmp (name.text.getAddress(), a.first) == 0)
            return &a.second;
    return nullptr;
}

const Element* Element::getChildElement (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) children.size()) ? &children[(size_t) index] : nullptr;
}

std::unique_ptr<juce::XmlElement> Element::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (tagName);

    for (const auto& a : attributes)
        xml->setAttribute (juce::Identifier (a.first), a.second);

    // Prepending costs nothing per child, where appending walks the list each time.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        xml->prependChildElement (it->createXml().release());

    return xml;
}

std::unique_ptr<Element> parse (const void* utf8, size_t numBytes, const Shape& shape, const Limits& limits,
                                Refusal* why)
{
    if (why != nullptr)
        *why = Refusal::notWellFormed;

    if (utf8 == nullptr || numBytes == 0 || numBytes > limits.maxBytes
        || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // The encoding is fixed to UTF-8, whatever the text's declaration says; bytes that are not
    // UTF-8 are a parse error. The parser would still follow a UTF-16 byte-order mark, so text
    // that starts with one (or has a zero byte, as UTF-16 text does) is refused here.
    const auto* bytes = static_cast<const unsigned char*> (utf8);

    if ((numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        || std::memchr (bytes, 0, numBytes) != nullptr)
        return {};

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    Builder b;
    b.parser = parser.get();
    b.rootShape = &shape;
    b.limits = limits;

    XML_SetUserData (parser.get(), &b);
    XML_SetElementHandler (parser.get(), onStart, onEnd);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntity);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser.get(), static_cast<const char*> (utf8), (int) numBytes, XML_TRUE);

    if (why != nullptr && b.beyondCounts)
        *why = Refusal::beyondCounts;

    if (status != XML_STATUS_OK || b.refused || ! b.open.empty())
        return {};

    if (why != nullptr)
        *why = Refusal::none;
    return std::move (b.root);
}

} // namespace spcz::safexml
