// The JSON reader for received documents: a table of accepted documents with the tree each one
// gives, a table of refused ones, and the update list read through it.
#include "UpdateTestSupport.h"

#include "update/JsonReader.h"
#include "update/UpdateList.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>

using namespace talmsamples::update;

namespace
{
// The tables work with 16 open brackets at most: 16 nested arrays are read and 17 are refused. An
// object counts as a level just as an array does.
constexpr int depthLimit = 16;
// Counted for each object on its own, not over the whole document.
constexpr int memberLimit = 1024;

std::optional<Json> read (const std::string& bytes, int maxDepth = depthLimit, int maxMembers = memberLimit)
{
    return readJson (bytes.data(), bytes.size(), maxDepth, maxMembers);
}

// An object of `n` members "k0": 0, "k1": 1, ...
std::string objectOf (int n)
{
    // With n = 2 this gives {"k0":0,"k1":1}, and with n = 0 an empty object. The names all differ,
    // so a refusal can't come from a repeated key.
    std::string object = "{";
    for (int i = 0; i < n; ++i)
        object += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":" + std::to_string (i);
    return object + "}";
}

// Bytes outside printable ASCII in hex.
std::string printable (std::string_view bytes)
{
    std::string out;
    for (const auto c : bytes)
    {
        if ((unsigned char) c >= 0x20 && (unsigned char) c < 0x7f)
            out += c;
        else
        {
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02x", (unsigned char) c);
            out += hex;
        }
    }
    return out;
}

// A tree as text that tells every kind apart: 5 (an integer that fits 32 bits), 5L (one that
// needs 64), d5 (a double), strings with their bytes outside printable ASCII in hex, members
// in their order.
std::string describe (const Json::Value& v)
{
    switch (v.kind())
    {
        case Json::Kind::missing: return "missing";
        case Json::Kind::null:    return "null";
        case Json::Kind::boolean: return v.boolean() ? "true" : "false";
        case Json::Kind::integer:
        {
            const auto i = v.integer();
            return std::to_string (i) + (i >= INT_MIN && i <= INT_MAX ? "" : "L");
        }
        case Json::Kind::real:
        {
            char text[40];
            std::snprintf (text, sizeof (text), "d%.17g", v.real());
            return text;
        }
        case Json::Kind::string:  return "\"" + printable (v.text()) + "\"";
        case Json::Kind::array:
        {
            std::string out = "[";
            for (const auto element : v)
                out += (out.size() > 1 ? "," : "") + describe (element);
            return out + "]";
        }
        case Json::Kind::object:
        {
            std::string out = "{";
            for (const auto member : v)
                out += (out.size() > 1 ? "," : "") + printable (member.name()) + ":" + describe (member);
            return out + "}";
        }
    }
    return "?";
}

std::string nested (int depth)
{
    // nested (3) is [[[]]]. As describe adds no spaces, the same text serves as a document and as
    // its expected tree.
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}
} // namespace

TEST (JsonReader, ReadsEachAcceptedDocumentAsATable)
{
    struct Row
    {
        const char* name;
        std::string document;
        std::string tree;
    };
    const std::vector<Row> rows = {
        { "zero", "0", "0" },
        { "minus zero", "-0", "0" },
        { "white space around", " \t\r\n[ 1 , 2 ]\n ", "[1,2]" },
        { "every kind", R"({"a": [1, 2.5, -3e2, true, false, null, "x"], "b": {}})", "{a:[1,d2.5,d-300,true,false,null,\"x\"],b:{}}" },
        { "members keep their order", R"({"z": 1, "a": 2, "m": 3})", "{z:1,a:2,m:3}" },
        { "one key in two objects", R"({"a": 1, "b": {"a": 2}})", "{a:1,b:{a:2}}" },
        { "a scalar alone", "\"text\"", "\"text\"" },
        { "empty string", "\"\"", "\"\"" },
        { "empty containers", "[[], {}, [[]]]", "[[],{},[[]]]" },
        { "largest int", "2147483647", "2147483647" },
        { "smallest int", "-2147483648", "-2147483648" },
        { "just past int", "2147483648", "2147483648L" },
        { "largest int64", "9223372036854775807", "9223372036854775807L" },
        { "smallest int64", "-9223372036854775808", "-9223372036854775808L" },
        { "past int64 reads as a double", "9223372036854775808", "d9.2233720368547758e+18" },
        { "twenty digits read as a double", "66666666666666666666", "d6.6666666666666664e+19" },
        { "exponent with sign", "1E+2", "d100" },
        { "fraction and exponent", "-0.5e-3", "d-0.00050000000000000001" },
        { "zero exponent", "0e0", "d0" },
        { "largest double", "1.7976931348623157e308", "d1.7976931348623157e+308" },
        { "every simple escape", R"("\"\\\/\b\f\n\r\t")", "\"\"\\/\\x08\\x0c\\x0a\\x0d\\x09\"" },
        { "unicode escapes", R"("\u0041\u00e9\u20AC")", "\"A\\xc3\\xa9\\xe2\\x82\\xac\"" },
        { "a surrogate pair", R"("\ud83c\udfb5")", "\"\\xf0\\x9f\\x8e\\xb5\"" },
        { "highest code point as a pair", R"("\uDBFF\uDFFF")", "\"\\xf4\\x8f\\xbf\\xbf\"" },
        { "escaped delete", R"("\u007f")", "\"\\x7f\"" },
        { "raw UTF-8", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbf\"", "\"\\xc3\\xa9\\xe2\\x82\\xac\\xf0\\x9f\\x8e\\xb5\\xf4\\x8f\\xbf\\xbf\"" },
        { "raw delete", "\"\x7f\"", "\"\\x7f\"" },
        { "brackets inside strings", R"(["[[[{{{", "\"]"])", "[\"[[[{{{\",\"\"]\"]" },
        { "nested 16 deep", nested (16), nested (16) },
        { "an object key with escapes", R"({"k\u00e9y": 1})", "{k\\xc3\\xa9y:1}" },
    };

    for (const auto& row : rows)
    {
        const auto tree = read (row.document);
        ASSERT_TRUE (tree.has_value()) << row.name;
        EXPECT_EQ (describe (tree->root()), row.tree) << row.name;
    }
}

TEST (JsonReader, RefusesEachBadDocumentAsATable)
{
    struct Row
    {
        const char* name;
        std::string document;
    };
    const std::vector<Row> rows = {
        { "empty", "" },
        { "only white space", " \n\t " },
        { "trailing comma in an array", "[1,]" },
        { "trailing comma in an object", R"({"a": 1,})" },
        { "comma alone", "[,]" },
        { "leading comma", "[,1]" },
        { "missing comma", "[1 2]" },
        { "missing colon", R"({"a" 1})" },
        { "key without value", R"({"a"})" },
        { "colon without value", R"({"a":})" },
        { "bare key", "{a: 1}" },
        { "single quotes", "{'a': 1}" },
        { "a number as key", "{1: 1}" },
        { "line comment", "// note\n1" },
        { "block comment", "/* note */ 1" },
        { "comment after the value", "1 // note" },
        { "leading zero", "01" },
        { "negative leading zero", "-01" },
        { "two zeros", "00" },
        { "point without digits after", "1." },
        { "point without digits before", ".5" },
        { "plus sign", "+1" },
        { "exponent without digits", "1e" },
        { "exponent sign without digits", "1e+" },
        { "minus alone", "-" },
        { "hexadecimal", "0x10" },
        { "NaN", "NaN" },
        { "nan", "[nan]" },
        { "Infinity", "Infinity" },
        { "minus Infinity", "-Infinity" },
        { "past a double's range", "1e400" },
        { "past a double's range, negative", "-1e400" },
        { "an exponent past 32 bits", "1e9999999999" },
        { "four hundred digits", std::string (400, '9') },
        { "misspelt true", "tru" },
        { "capital True", "True" },
        { "misspelt null", "nul" },
        { "two values", "1 2" },
        { "two documents", "[1] [2]" },
        { "one bracket too many", "[1]]" },
        { "one brace too many", R"({"a": 1}})" },
        { "closing alone", "]" },
        { "open array", "[" },
        { "open object", "{" },
        { "unclosed nested array", "[[1]" },
        { "mismatched closer", "[1}" },
        { "unterminated string", "\"abc" },
        { "unknown escape", R"("\x41")" },
        { "escape at the end", "\"\\" },
        { "short unicode escape", R"("\u12")" },
        { "unicode escape not hex", R"("\u12G4")" },
        { "lone high surrogate", R"("\ud800")" },
        { "lone low surrogate", R"("\udc00")" },
        { "high surrogate then a letter", R"("\ud800\u0041")" },
        { "high surrogate then text", R"("\ud800x")" },
        { "surrogates reversed", R"("\udc00\ud800")" },
        { "two high surrogates", R"("\ud800\ud800")" },
        { "escaped U+0000", R"("a\u0000b")" },
        { "raw U+0000", std::string ("\"a\0b\"", 5) },
        { "raw control character", "\"a\x01" "b\"" },
        { "raw tab", "\"a\tb\"" },
        { "raw line feed", "\"a\nb\"" },
        { "a continuation byte alone", "\"\x80\"" },
        { "overlong slash", "\"\xc0\xaf\"" },
        { "overlong in three bytes", "\"\xe0\x80\xaf\"" },
        { "overlong in four bytes", "\"\xf0\x80\x80\xaf\"" },
        { "a surrogate in UTF-8", "\"\xed\xa0\x80\"" },
        { "past U+10FFFF", "\"\xf4\x90\x80\x80\"" },
        { "lead byte F5", "\"\xf5\x80\x80\x80\"" },
        { "byte FF", "\"\xff\"" },
        { "sequence cut short", "\"\xe2\x82\"" },
        { "sequence cut by the end", "\"\xe2\x82" },
        { "continuation byte missing", "\"\xc3 \"" },
        { "invalid byte outside strings", "[1]\xff" },
        { "byte order mark", "\xef\xbb\xbf{}" },
        { "NUL between values", std::string ("[1\0]", 4) },
        { "repeated key", R"({"a": 1, "a": 1})" },
        { "repeated key written differently", R"({"a": 1, "\u0061": 2})" },
        { "repeated key deeper", R"({"x": {"b": 1, "c": 2, "b": 3}})" },
        { "empty key", R"({"": 1})" },
        { "nested 17 deep", nested (17) },
        { "nested 17 deep in an object", R"({"a": )" + nested (16) + "}" },
        { "nested 50000 deep", nested (50000) },
        { "50000 open brackets", std::string (50000, '[') },
        { "50000 open objects", [] { std::string s; for (int i = 0; i < 50000; ++i) s += "{\"a\":"; return s; }() },
    };

    for (const auto& row : rows)
    {
        const auto tree = read (row.document);
        EXPECT_FALSE (tree.has_value()) << row.name << " gave " << (tree ? describe (tree->root()) : "");
    }
}

TEST (JsonReader, TheDepthLimitIsTheCallers)
{
    // The depth counts open containers, not values: a lone 7 needs none and passes with a limit of
    // 0, while even an empty array needs one.
    EXPECT_TRUE (read (nested (3), 3).has_value());
    EXPECT_FALSE (read (nested (4), 3).has_value());
    EXPECT_TRUE (read ("7", 0).has_value());
    EXPECT_FALSE (read ("[]", 0).has_value());
}

TEST (JsonReader, AnObjectHoldsAsManyMembersAsAllowedAndNoMore)
{
    const auto full = read (objectOf (memberLimit));
    ASSERT_TRUE (full.has_value());
    ASSERT_EQ (full->root().size(), memberLimit);
    EXPECT_EQ (full->root()["k1023"].integer(), 1023);
    EXPECT_FALSE (read (objectOf (memberLimit + 1)).has_value());
    EXPECT_FALSE (read ("[" + objectOf (3) + "]", depthLimit, 2).has_value());
    EXPECT_TRUE (read ("[" + objectOf (2) + "," + objectOf (2) + "]", depthLimit, 2).has_value());

    // A document the size of the largest reply, of full objects: every member is kept.
    std::string many = "[" + objectOf (memberLimit);
    while (many.size() < 1000000)
        many += "," + objectOf (memberLimit);
    many += "]";
    const auto tree = read (many);
    ASSERT_TRUE (tree.has_value());
    for (const auto object : tree->root())
        ASSERT_EQ (object.size(), memberLimit);
}

TEST (JsonReader, ReadsALongArray)
{
    std::string array = "[0";
    for (int i = 1; i < 300000; ++i)
        array += ",1";
    array += "]";
    const auto list = read (array);
    ASSERT_TRUE (list.has_value());
    EXPECT_EQ (list->root().size(), 300000);
}

//==============================================================================
namespace
{
// Derived from the seed on the first call and kept for the rest of the run, so the returned
// reference stays valid.
const std::array<uint8_t, 32>& testKey()
{
    static const auto key = updatetest::publicKeyOf (updatetest::testSeed());
    return key;
}

juce::String payloadText (const char* installerSize)
{
    // The test payload with the linux-x64 size written as `installerSize`, byte for byte.
    auto text = updatetest::payload ("1.1.0", [] (updatetest::PayloadParts& p) { p.installer.setProperty ("size", "SIZE"); });
    // The marker is replaced together with its quotes, so "SIZE" becomes a bare 01234 or NaN.
    // Setting a number as the property could not give these spellings, since a var holds a value
    // and not its digits.
    return text.replace ("\"SIZE\"", installerSize);
}

// Goes through the overload that takes a pointer and a length. The byte count leaves out the
// terminating NUL, which would otherwise count as part of the document.
Opened openBytes (const juce::String& list)
{
    return openManifest (list.toRawUTF8(), list.getNumBytesAsUTF8(), testKey());
}
} // namespace

// Each payload is signed and then opened, so a reader refusal is seen here as the caller of
// openManifest gets it: as badContent with a reason.
TEST (OpenManifest, ReadsThePayloadWithTheStrictReader)
{
    const juce::String label = "SpectrumAnalyzer linux-x64";
    struct Row
    {
        const char* name;
        juce::String payload;
        Refusal refusal;
        juce::String why;
    };
    // The reason tells two stages apart. Twenty digits are valid JSON and read as a double, so the
    // refusal names the product and its size. 1e400 or 01234 stops the reader itself, which leaves
    // no schema to find. The object of 1024 members also shows that an unknown member is accepted.
    const std::vector<Row> rows = {
        { "size as written", payloadText ("1234"), none, "" },
        { "size of twenty digits", payloadText ("66666666666666666666"), badContent, label + ": no size" },
        { "size past a double's range", payloadText ("1e400"), badContent, "unknown update list schema" },
        { "size with a leading zero", payloadText ("01234"), badContent, "unknown update list schema" },
        { "size NaN", payloadText ("NaN"), badContent, "unknown update list schema" },
        { "a trailing comma", "{\"schema\": 1, \"allowed_hosts\": [\"downloads.talmsamples.com\",], \"products\": {}}", badContent, "unknown update list schema" },
        { "a comment", "{\"schema\": 1, /* x */ \"allowed_hosts\": [\"downloads.talmsamples.com\"], \"products\": {}}", badContent, "unknown update list schema" },
        { "schema twice", "{\"schema\": 1, \"schema\": 1, \"allowed_hosts\": [\"downloads.talmsamples.com\"], \"products\": {}}", badContent, "unknown update list schema" },
        { "a lone surrogate", "{\"schema\": 1, \"issued\": \"\\ud800\", \"allowed_hosts\": [\"downloads.talmsamples.com\"], \"products\": {}}", badContent, "unknown update list schema" },
        { "the smallest list", "{\"schema\": 1, \"allowed_hosts\": [\"downloads.talmsamples.com\"], \"products\": {}}", none, "" },
        { "an object of 1024 members", "{\"schema\": 1, \"allowed_hosts\": [\"downloads.talmsamples.com\"], \"products\": {}, \"x\": " + objectOf (1024) + "}", none, "" },
        { "an object of 1025 members", "{\"schema\": 1, \"allowed_hosts\": [\"downloads.talmsamples.com\"], \"products\": {}, \"x\": " + objectOf (1025) + "}", badContent, "unknown update list schema" },
    };

    for (const auto& row : rows)
    {
        // Every row passes through the same signing call, so the payload text is all that differs
        // between a list that opens and one that is refused.
        const auto list = updatetest::signedList (row.payload);
        ASSERT_TRUE (list.isNotEmpty()) << row.name;
        const auto opened = openManifest (list, testKey());
        EXPECT_EQ (opened.refusal, row.refusal) << row.name << ": " << opened.why;
        EXPECT_EQ (opened.why, row.why) << row.name;
    }
}

TEST (OpenManifest, AGarbledPayloadWithBytesThatAreNotUtf8IsRefused)
{
    // A payload found by fuzzing: a list with runs of 0xb6 bytes where a value should be, once
    // read by a parser that took them for digits of one huge integer.
    const auto file = juce::File (SPCZ_SOURCE_DIR).getChildFile ("tests/update/garbled-payload.bin");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // An empty or cut file would be refused as well, and the test would then pass without trying
    // the garbled bytes.
    ASSERT_GT (bytes.getSize(), 1000u);

    // Signed from the block of bytes, because a juce::String is meant for valid text and is no
    // place for these.
    const auto list = updatetest::signedListOfBytes (bytes);
    ASSERT_TRUE (list.isNotEmpty());
    const auto opened = openBytes (list);
    EXPECT_EQ (opened.refusal, badContent);
    EXPECT_EQ (opened.why, "unknown update list schema");
    // A refused payload must not leave products behind for a caller that looks at the manifest
    // anyway.
    EXPECT_TRUE (opened.manifest.products.empty());

    // One invalid byte in an otherwise good payload is enough.
    const auto good = updatetest::payload();
    juce::MemoryBlock oneBad (good.toRawUTF8(), good.getNumBytesAsUTF8());
    // indexOf counts characters while the block is indexed by bytes. The two agree only while
    // everything before the word is ASCII, so keep it that way if the test payload changes.
    const auto at = good.indexOf ("Faster");
    ASSERT_GT (at, 0);
    // 0xff occurs nowhere in valid UTF-8. It replaces one letter, so the length and all the JSON
    // syntax around it stay as they were.
    oneBad[(size_t) at] = (char) 0xff;
    const auto refused = openBytes (updatetest::signedListOfBytes (oneBad));
    EXPECT_EQ (refused.refusal, badContent);
    EXPECT_EQ (refused.why, "unknown update list schema");
}

TEST (OpenManifest, ReceivedBytesThatAreNotUtf8AreNotAManifest)
{
    const auto list = updatetest::signedList (updatetest::payload());
    // The untouched list has to open first. Otherwise the refusals below could have a cause other
    // than the added member.
    ASSERT_EQ (openBytes (list).refusal, none);

    // The same signed list with an extra member holding one byte that is not UTF-8, as bytes
    // straight from the connection.
    const auto cut = list.lastIndexOfChar ('}');
    // The last brace closes the outermost object. Cutting there and trimming the white space lets
    // a comma and a new member follow the last one, before the object is closed again.
    ASSERT_GT (cut, 0);
    std::string bytes = list.substring (0, cut).trimEnd().toStdString() + ",\n  \"x\": \"\xff\"\n}\n";
    const auto opened = openManifest (bytes.data(), bytes.size(), testKey());
    // The fault is now in the outer document and not in the payload it carries, hence notAManifest
    // where the tests above get badContent.
    EXPECT_EQ (opened.refusal, notAManifest);
    EXPECT_EQ (opened.why, "not a Talm Samples update manifest");

    // And with a key written twice.
    std::string twice = list.substring (0, cut).trimEnd().toStdString() + ",\n  \"format\": \"talm-update-manifest/1\"\n}\n";
    const auto repeated = openManifest (twice.data(), twice.size(), testKey());
    // This text is valid UTF-8, so the second "format" member is what gets it refused.
    EXPECT_EQ (repeated.refusal, notAManifest);
    EXPECT_EQ (repeated.why, "not a Talm Samples update manifest");
}

//==============================================================================
TEST (JsonReader, GivesUpWhenAskedToStop)
{
    // A document the size of the largest reply, read by a caller that asks to stop the third
    // time it is asked; a caller that never asks gets the whole tree.
    std::string many = "[" + objectOf (memberLimit);
    int objects = 1;
    for (; many.size() < 1000000; ++objects)
        many += "," + objectOf (memberLimit);
    many += "]";

    int asked = 0;
    const auto stopThirdTime = [&asked] { return ++asked >= 3; };
    EXPECT_FALSE (readJson (many.data(), many.size(), depthLimit, memberLimit, stopThirdTime).has_value());
    EXPECT_EQ (asked, 3);

    int askedAgain = 0;
    const auto tree = readJson (many.data(), many.size(), depthLimit, memberLimit, [&askedAgain] { ++askedAgain; return false; });
    ASSERT_TRUE (tree.has_value());
    EXPECT_GT (askedAgain, 10);
    EXPECT_EQ (tree->root().size(), objects);
}

TEST (JsonReader, FindsMembersByTheirBytes)
{
    const auto tree = read (R"({"k\u00e9y": 1, "key": 2, "Key": 3, "k": {"key": 4}})");
    ASSERT_TRUE (tree.has_value());
    const auto root = tree->root();
    EXPECT_EQ (root["k\xc3\xa9y"].integer(), 1);
    EXPECT_EQ (root["key"].integer(), 2);
    EXPECT_EQ (root["Key"].integer(), 3);
    EXPECT_EQ (root["k"]["key"].integer(), 4);
    EXPECT_EQ (root["ke"].kind(), Json::Kind::missing);
    EXPECT_EQ (root["keys"].kind(), Json::Kind::missing);
    EXPECT_EQ (root["key"]["key"].kind(), Json::Kind::missing);

    // Names repeated in an object of any size are refused, however far apart they are.
    for (const int members : { 2, 8, 9, 100, 1000 })
    {
        EXPECT_TRUE (read (objectOf (members)).has_value()) << members;
        for (const int repeated : { 0, members / 2, members - 1 })
        {
            auto object = objectOf (members);
            object.insert (object.size() - 1, ",\"k" + std::to_string (repeated) + "\":0");
            EXPECT_FALSE (read (object).has_value()) << members << " members, k" << repeated << " again";
        }
    }
}

TEST (OpenManifest, StopsReadingWhenAskedTo)
{
    // A large accepted list: every product of the test payload copied under 1000 names.
    auto text = updatetest::payload ("1.1.0", [] (updatetest::PayloadParts& p)
    {
        auto products = p.root.getProperty ("products");
        for (int i = 0; i < 1000; ++i)
            products.getDynamicObject()->setProperty ("Product" + juce::String (i), p.root.getProperty ("products")["SpectrumAnalyzer"]);
    });
    const auto list = updatetest::signedList (text);
    ASSERT_EQ (openBytes (list).refusal, none);

    int asked = 0;
    const auto opened = openManifest (list.toRawUTF8(), list.getNumBytesAsUTF8(), testKey(), [&asked] { return ++asked >= 2; });
    EXPECT_NE (opened.refusal, none);
    EXPECT_EQ (opened.why, "cancelled");
    EXPECT_TRUE (opened.manifest.products.empty());
    EXPECT_EQ (asked, 2);

    const auto whole = openManifest (list.toRawUTF8(), list.getNumBytesAsUTF8(), testKey(), [] { return false; });
    EXPECT_EQ (whole.refusal, none);
    EXPECT_EQ (whole.manifest.products.size(), 1001u);
}
