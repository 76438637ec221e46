#include "processor/SafeXml.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace spcz::safexml
{

namespace
{
    // One element being read, with the children read so far (owned here until the element
    // ends, then handed to it in order).
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    struct Builder
    {
        XML_Parser parser = nullptr;
        Limits limits;
        std::vector<Open> open;
        std::unique_ptr<juce::XmlElement> root;
        bool refused = false;

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void start (const XML_Char* name, const XML_Char** attributes)
        {
            if (refused)
                return;

            if ((int) open.size() >= limits.maxDepth)
                return refuse();

            int count = 0;
            for (auto** a = attributes; *a != nullptr; a += 2)
                ++count;

            if (count > limits.maxAttributes)
                return refuse();

            // The element tree takes only names that it would write back itself.
            const auto tag = juce::String::fromUTF8 (name);
            if (! juce::XmlElement::isValidXmlName (tag))
                return refuse();

            auto element = std::make_unique<juce::XmlElement> (tag);

            // The parser has already refused an attribute given twice, so every name is new
            // and setAttribute never replaces one.
            for (auto** a = attributes; *a != nullptr; a += 2)
            {
                const auto attributeName = juce::String::fromUTF8 (a[0]);
                if (! juce::XmlElement::isValidXmlName (attributeName))
                    return refuse();
                element->setAttribute (juce::Identifier (attributeName), juce::String::fromUTF8 (a[1]));
            }

            open.push_back ({ std::move (element), {} });
        }

        void end()
        {
            if (refused || open.empty())
                return;

            auto done = std::move (open.back());
            open.pop_back();

            // Prepending costs nothing per child, where appending walks the list each time.
            for (auto it = done.children.rbegin(); it != done.children.rend(); ++it)
                done.element->prependChildElement (it->release());

            if (open.empty())
                root = std::move (done.element);
            else
                open.back().children.push_back (std::move (done.element));
        }
    };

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

std::unique_ptr<juce::XmlElement> parse (const void* utf8, size_t numBytes, const Limits& limits)
{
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
    b.limits = limits;

    XML_SetUserData (parser.get(), &b);
    XML_SetElementHandler (parser.get(), onStart, onEnd);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntity);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser.get(), static_cast<const char*> (utf8), (int) numBytes, XML_TRUE);

    if (status != XML_STATUS_OK || b.refused || ! b.open.empty())
        return {};

    return std::move (b.root);
}

} // namespace spcz::safexml
