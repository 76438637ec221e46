#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace spcz::safexml
{

// Bounds for a document that came from outside.
//
// The counts of the whole document bound the parser's own work: it keeps every distinct name it
// meets in tables of its own, so a text of many distinct names costs it more per byte than one
// of a few names repeated. The largest state the plug-in writes holds about 2070 elements and
// 6200 attributes (2048 MIDI mappings of three attributes each, the parameters twice over); the
// counts leave four times that for what a newer version may add.
struct Limits
{
    size_t maxBytes = 1048576;       // the whole text
    int maxDepth = 32;               // elements inside each other, the root counting as 1
    int maxAttributes = 64;          // attributes of one element
    int maxElements = 8192;          // elements in the whole document
    int maxAttributeCount = 24576;   // attributes in the whole document
};

// What a reader takes from a document: an element's name, the attributes it reads and the
// child elements it reads below it. Every other element (with all it holds) and every other
// attribute is checked for well-formedness and skipped without being built or named, so a
// document of unknown names costs no more than one of known names and leaves nothing behind.
// The names are held by pointer, also in the elements kept: give it names that last (literals).
struct Shape
{
    const char* tag = nullptr;            // nullptr: an element of any name (see keptAs)
    std::vector<const char*> attributes;  // the attributes kept, by name
    std::vector<Shape> children;          // the child elements kept; the first that fits wins
    const char* keptAs = nullptr;         // with tag nullptr: the name such an element is kept
                                          // under, so that no name from the text is kept
    const char* required = nullptr;       // when set: an element without this attribute is skipped
};

// One element kept from a document: its name (as written for the root and for a shape's own
// name, the shape's keptAs for an element of any name), the kept attributes in the document's
// order and the kept children in order. The names are plain text: nothing here is interned.
class Element
{
public:
    explicit Element (juce::String name) : tagName (std::move (name)) {}

    const juce::String& getTagName() const noexcept { return tagName; }
    bool hasTagName (juce::StringRef name) const noexcept { return tagName == name; }

    int getNumAttributes() const noexcept { return (int) attributes.size(); }
    bool hasAttribute (juce::StringRef name) const noexcept { return find (name) != nullptr; }
    // The attribute's text; empty when the element has none of that name.
    juce::String getStringAttribute (juce::StringRef name) const;

    int getNumChildElements() const noexcept { return (int) children.size(); }
    const Element* getChildElement (int index) const noexcept;
    const std::vector<Element>& getChildren() const noexcept { return children; }

    // The kept part as the framework's element tree. Its names are interned, so call it only on
    // an element whose name, like every kept attribute's, is one the reader knows.
    std::unique_ptr<juce::XmlElement> createXml() const;

private:
    friend struct Builder;

    const juce::String* find (juce::StringRef name) const noexcept;

    juce::String tagName;
    std::vector<std::pair<const char*, juce::String>> attributes;  // names from the Shape
    std::vector<Element> children;
};

// Parses UTF-8 XML text that came from outside (preset files, host states) and keeps what the
// shape names. The root is kept whatever its name, with the attributes the shape names; its
// children are read only when its name is the shape's (or the shape takes any name).
//
// Refuses, with a null result: text above the size limit, text that is not well-formed XML or
// not valid UTF-8, a document type (and with it every entity declaration), an element nested
// deeper than the limit, an element with more attributes than the limit, more elements or
// attributes in all than the limits, and an attribute given twice on one element. Character
// data, comments and processing instructions are checked but not kept: none of the formats
// read here carries text.
//
// The parser (libexpat) reads the text in one pass without recursion, and stops at the first
// element beyond a limit; only the shape's elements are built, so neither the stack nor the
// time depends on the nesting, and no name from the text is interned.
//
// When why is given, it tells a refusal for the document's counts (beyondCounts: the text may be
// well-formed, but it holds more than any of the formats) from every other (notWellFormed).
enum class Refusal { none, notWellFormed, beyondCounts };
std::unique_ptr<Element> parse (const void* utf8, size_t numBytes, const Shape& shape, const Limits& limits = {},
                                Refusal* why = nullptr);

} // namespace spcz::safexml
