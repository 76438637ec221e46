// The parser for XML from outside: what it keeps, and the bounds it refuses.
#include "processor/HostStateReader.h"
#include "processor/SafeXml.h"
#include "tests/support/InternProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace
{
using spcz::safexml::Shape;

// The shape of the documents below: R { a, b } holding X { id } and Y { id } holding Z; e { a0 .. a15 }.
const Shape& testShape (const char* rootTag = "R")
{
    static const Shape r { "R", { "a", "b", "name" }, { { "X", { "id" }, {} }, { "Y", { "id" }, { { "Z", {}, {} } } } } };
    static const Shape e { "e", { "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11" }, {} };
    return std::string_view (rootTag) == "e" ? e : r;
}

std::unique_ptr<spcz::safexml::Element> parse (const std::string& text, spcz::safexml::Limits limits = {})
{
    return spcz::safexml::parse (text.data(), text.size(), testShape (text.rfind ("<e", 0) == 0 ? "e" : "R"), limits);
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

TEST (SafeXml, ElementsAndAttributesInAllUpToTheLimitsAreReadAndOneMoreIsRefused)
{
    spcz::safexml::Limits limits;
    limits.maxElements = 5;
    limits.maxAttributeCount = 7;
    const auto rows = [] (int elements, int attributes)
    {
        std::string t = "<R>";
        for (int i = 1; i < elements; ++i)
            t += i <= attributes ? "<X id=\"" + std::to_string (i) + "\"/>" : "<s/>";  // kept or skipped, all count
        return t + "</R>";
    };
    EXPECT_NE (parse (rows (5, 4), limits), nullptr);
    EXPECT_EQ (parse (rows (6, 4), limits), nullptr);
    EXPECT_EQ (parse ("<R a=\"1\" b=\"2\"><X id=\"1\"/><s c=\"1\" d=\"2\" e=\"3\" f=\"4\"/></R>", limits)->getNumChildElements(), 1);
    EXPECT_EQ (parse ("<R a=\"1\" b=\"2\"><X id=\"1\"/><s c=\"1\" d=\"2\" e=\"3\" f=\"4\" g=\"5\"/></R>", limits), nullptr);
}

// The largest document the plug-in writes (a mapping on every controller of every channel, and
// both parameter lists) is far inside the default limits.
TEST (SafeXml, TheLargestStateThePluginWritesIsWithinTheLimits)
{
    std::string t = "<R a=\"1\">";
    for (int i = 0; i < 16; ++i)
        t += "<X id=\"p\" value=\"1\"/>";
    t += "<M>";
    for (int i = 0; i < 16 * 128; ++i)
        t += "<X cc=\"" + std::to_string (i % 128) + "\" ch=\"" + std::to_string (1 + i / 128) + "\" param=\"tilt\"/>";
    t += "</M><C active=\"A\"><O preset=\"user:x\"/></C></R>";
    EXPECT_NE (parse (t), nullptr);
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

using internprobe::isInterned;
using internprobe::uniqueName;

TEST (SafeXml, TheInternProbeSeesWhatTheFrameworksOwnParserInterns)
{
    const auto tag = uniqueName ("t"), attribute = uniqueName ("a");
    const auto text = "<R><" + tag + " " + attribute + "=\"1\"/></R>";
    const auto parsed = juce::parseXML (text);
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (isInterned (tag));
    EXPECT_TRUE (isInterned (attribute));
    EXPECT_FALSE (isInterned (uniqueName ("n")));
}

TEST (SafeXml, NamesTheShapeDoesNotKeepAreSkippedUnbuiltAndNeverInterned)
{
    const Shape shape { "R", { "a" }, {
        { "X", { "id" }, { { "Z", { "z" }, {} } } },
        { nullptr, { "id" }, {}, "ANY", "id" },
    } };

    // Every place a name the shape does not know can take; the kept part is the same each time.
    const struct { const char* where; std::function<std::string (const std::string&)> text; } cases[] = {
        { "an element inside the root", [] (const std::string& n) { return "<R a=\"1\"><" + n + "/><X id=\"x\"/></R>"; } },
        { "an element with content", [] (const std::string& n) { return "<R a=\"1\"><" + n + " q=\"1\"><X id=\"y\"/></" + n + "><X id=\"x\"/></R>"; } },
        { "an element inside a kept one", [] (const std::string& n) { return "<R a=\"1\"><X id=\"x\"><" + n + "/></X></R>"; } },
        { "an element three levels below one skipped", [] (const std::string& n) { return "<R a=\"1\"><s><t><" + n + "/></t></s><X id=\"x\"/></R>"; } },
        { "an attribute of the root", [] (const std::string& n) { return "<R " + n + "=\"v\" a=\"1\"><X id=\"x\"/></R>"; } },
        { "an attribute of a kept child", [] (const std::string& n) { return "<R a=\"1\"><X " + n + "=\"v\" id=\"x\"/></R>"; } },
        { "an attribute of a skipped element", [] (const std::string& n) { return "<R a=\"1\"><s " + n + "=\"v\"/><X id=\"x\"/></R>"; } },
        { "an element of any name kept under the reader's name", [] (const std::string& n) { return "<R a=\"1\"><X id=\"x\"/><" + n + " id=\"w\"/></R>"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto name = uniqueName ("u");
        const auto text = c.text (name.toStdString());
        const auto root = spcz::safexml::parse (text.data(), text.size(), shape);
        ASSERT_NE (root, nullptr);
        ASSERT_NE (root->createXml(), nullptr);  // what a loader builds from what was kept

        EXPECT_EQ (root->getStringAttribute ("a"), juce::String ("1"));
        EXPECT_EQ (root->getNumAttributes(), 1);
        ASSERT_GE (root->getNumChildElements(), 1);
        EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("id"), juce::String ("x"));
        EXPECT_EQ (root->getChildElement (0)->getNumAttributes(), 1);
        EXPECT_EQ (root->getChildElement (0)->getNumChildElements(), 0);

        for (const auto& child : root->getChildren())
            EXPECT_NE (child.getTagName(), name);

        EXPECT_FALSE (isInterned (name));
    }
}

TEST (SafeXml, AHostStateReadInternsNoNameFromTheText)
{
    const auto tag = uniqueName ("t"), attribute = uniqueName ("a"), mapTag = uniqueName ("m");
    const auto text = ("<SpectrumAnalyzer program=\"1\" " + attribute + "=\"1\"><PARAM id=\"tilt\" value=\"2\"/><" + tag
                       + "/><MIDI_MAPPINGS><" + mapTag + " cc=\"1\" ch=\"1\" param=\"tilt\"/></MIDI_MAPPINGS>"
                       "<COMPARE active=\"A\"><OTHER preset=\"program:1\"><P id=\"tilt\" v=\"0.5\"/><" + tag
                       + "x/></OTHER></COMPARE></SpectrumAnalyzer>").toStdString();
    const auto m = spcz::hoststate::wrapText (text.data(), text.size());
    const auto tree = spcz::hoststate::read (m.getData(), (int) m.getSize(), { "tilt" });
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getChildWithName ("MIDI_MAPPINGS").getNumChildren(), 1);
    EXPECT_FALSE (isInterned (tag));
    EXPECT_FALSE (isInterned (tag + "x"));
    EXPECT_FALSE (isInterned (attribute));
    EXPECT_FALSE (isInterned (mapTag));
}
