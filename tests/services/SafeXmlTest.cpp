// The parser for XML from outside: what it keeps, and the bounds it refuses.
#include "processor/SafeXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The length is passed explicitly, so a zero byte inside the text reaches the parser instead of
// ending it there. Without a second argument the default limits apply.
std::unique_ptr<juce::XmlElement> parse (const std::string& text, spcz::safexml::Limits limits = {})
{
    return spcz::safexml::parse (text.data(), text.size(), limits);
}

// Writes all opening tags first, then as many closing tags, so nested (2) is one element inside
// another. The text is well formed at any depth above zero, which leaves a limit as the only
// ground for refusal.
std::string nested (int levels)
{
    std::string t;
    for (int i = 0; i < levels; ++i)
        t += "<e>";
    for (int i = 0; i < levels; ++i)
        t += "</e>";
    return t;
}

// Numbers the names so that withAttributes (2) carries a0 and a1, each holding its own index.
// Distinct names keep the rule against repeated attributes out of the limit test.
std::string withAttributes (int count)
{
    std::string t = "<e";
    for (int i = 0; i < count; ++i)
        t += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return t + "/>";
}
} // namespace

TEST (SafeXml, KeepsElementsAttributesAndTheirOrder)
{
    const auto root = parse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><R a=\"1 &amp; 2\" b=\"&#x41;\">"
                             "<X id=\"x\"/>text<?pi data?><Y id=\"y\"><Z/></Y><X id=\"z\"/></R>\n");
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), juce::String ("R"));
    EXPECT_EQ (root->getStringAttribute ("a"), juce::String ("1 & 2"));
    // The reference is hexadecimal: 41 is 65, the letter A.
    EXPECT_EQ (root->getStringAttribute ("b"), juce::String ("A"));
    // juce::XmlElement counts text nodes as children too, so 3 also proves that the loose text
    // between the first X and Y was dropped.
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("id"), juce::String ("x"));
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("id"), juce::String ("y"));
    EXPECT_EQ (root->getChildElement (2)->getStringAttribute ("id"), juce::String ("z"));
    EXPECT_TRUE (root->getChildElement (1)->getChildElement (0)->hasTagName ("Z"));
}

TEST (SafeXml, ReadsUtf8Text)
{
    // The escapes hold a two-byte character (c3 a9) and a three-byte one (e2 82 ac), so both
    // lengths are covered.
    const auto root = parse ("<R name=\"Kick \xc3\xa9\xe2\x82\xac\"/>");
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("Kick \xc3\xa9\xe2\x82\xac")));
}

TEST (SafeXml, NestingUpToTheLimitIsReadAndOneLevelMoreIsRefused)
{
    spcz::safexml::Limits limits;
    limits.maxDepth = 6;
    EXPECT_NE (parse (nested (6), limits), nullptr);
    EXPECT_EQ (parse (nested (7), limits), nullptr);
    // At seven bytes a level this is 700000 bytes of well-formed text, refused under the default
    // limits.
    EXPECT_EQ (parse (nested (100000)), nullptr);  // no stack is used per level either way
}

TEST (SafeXml, AttributesUpToTheLimitAreReadAndOneMoreIsRefused)
{
    spcz::safexml::Limits limits;
    limits.maxAttributes = 10;
    const auto root = parse (withAttributes (10), limits);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumAttributes(), 10);
    EXPECT_EQ (root->getStringAttribute ("a9"), juce::String ("9"));
    EXPECT_EQ (parse (withAttributes (11), limits), nullptr);
}

TEST (SafeXml, TextAboveTheSizeLimitIsRefusedUnread)
{
    spcz::safexml::Limits limits;
    limits.maxBytes = 20;
    // Six bytes stand before the digits and three after them: ten digits make 19, twelve make 21.
    // Both texts are well formed, so only the size decides.
    EXPECT_NE (parse ("<R a=\"0123456789\"/>", limits), nullptr);  // 19 bytes
    EXPECT_EQ (parse ("<R a=\"012345678901\"/>", limits), nullptr);  // 21 bytes
}

TEST (SafeXml, RefusesWhatIsNotWellFormedOrNotSafe)
{
    // The text is a std::string because the UTF-16 row contains zero bytes, which a plain C string
    // would cut short.
    const struct { const char* name; std::string text; } cases[] = {
        { "empty", "" },
        { "only white space", "  \n" },
        { "text alone", "hello" },
        { "processing instruction and text", "<?x?>a" },
        { "cut off", "<R><X/>" },
        { "mismatched closing tag", "<R></S>" },
        { "two roots", "<R/><S/>" },
        { "attribute given twice", "<R a=\"1\" a=\"2\"/>" },
        { "attribute without quotes", "<R a=1/>" },
        { "unterminated character reference at the end", "<R a=\"&#x" },
        { "character reference to nothing", "<R a=\"&#x0;\"/>" },
        { "undefined entity", "<R a=\"&bogus;\"/>" },
        { "document type", "<!DOCTYPE R><R/>" },
        { "document type with an entity", "<!DOCTYPE R [<!ENTITY e \"x\">]><R a=\"&e;\"/>" },
        { "external entity", "<!DOCTYPE R [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><R>&e;</R>" },
        { "0xFF in a closing tag", "<R></R\xff>" },
        { "0xFF in a value", "<R a=\"\xff\"/>" },
        { "overlong UTF-8", "<R a=\"\xc0\xaf\"/>" },
        { "UTF-8 surrogate", "<R a=\"\xed\xa0\x80\"/>" },
        { "zero byte", std::string ("<R a=\"\0\"/>", 9) },
        { "UTF-16 with a byte-order mark", std::string ("\xff\xfe<\0R\0/\0>\0", 10) },
        { "encoding declared as Latin-1 with Latin-1 bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R a=\"\xe9\"/>" },
    };

    // The default limits apply to every row, and the row's name is printed when the parser accepts
    // its text.
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text), nullptr) << c.name;
}
