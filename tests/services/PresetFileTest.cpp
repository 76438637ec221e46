#include "tests/support/ServicesTestUtil.h"
#include "processor/PresetFile.h"
#include "tests/support/InternProbe.h"

using namespace servicestest;

namespace
{
struct PresetFiles : ::testing::Test
{
    // Used only for its unused path name. SetUp makes a folder at that path, and TearDown removes
    // it with its contents.
    juce::TemporaryFile tempDir;
    juce::File dir;
    SPCZProcessor p;

    void SetUp() override
    {
        dir = tempDir.getFile();
        ASSERT_TRUE (dir.createDirectory().wasOk());
    }
    void TearDown() override
    {
        // The hook is not part of the fixture and would outlive the test that set it, so it is
        // cleared here even when a test stops early on a failed assertion.
        SPCZPresetFile::afterSizeCheck = nullptr;
        dir.deleteRecursively();
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = dir.getChildFile (name);
        // Written as UTF-8 without a byte order mark, and the null line ending leaves line feeds
        // as they are. The size tests need this, since one added byte would push a file over the
        // limit.
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    // Bytes as they are, valid UTF-8 or not.
    juce::File writeBytes (const juce::String& name, const std::string& bytes)
    {
        auto f = dir.getChildFile (name);
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }

    juce::String expectedMessage (const juce::File& f, const juce::String& tail)
    {
        return "\"" + f.getFileName() + "\"" + tail;
    }
};

// A small document whose entities the framework's parser would expand for a very long time.
const juce::String entityBomb =
    "<!DOCTYPE SpectrumAnalyzer [\n<!ENTITY l0 \"lollollollollollollollollollol\">\n"
    "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">\n]>\n"
    "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1\" x=\"&l1;\"/></SpectrumAnalyzer>";

// Other tests cut this text at the first "speed" and at the last "</" to make incomplete files, so
// both must stay in it. Its tilt of 1.5 also differs from the default 4.5, which makes an unwanted
// load visible.
const juce::String validPreset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SpectrumAnalyzer program=\"3\" product=\"SpectrumAnalyzer\" productName=\"Veyrant Spectrum Analyzer\" presetFormat=\"1\" presetName=\"x\">\n"
    "  <PARAM id=\"tilt\" value=\"1.5\"/>\n"
    "  <PARAM id=\"speed\" value=\"2.5\"/>\n"
    "</SpectrumAnalyzer>\n";
}

TEST (PresetFileNames, WithExtension)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A suffix is replaced when it looks like a real extension: at most 16 characters with its
    // dot, and made of letters and digits. A space or an underscore makes it part of the name, so
    // "a.b_c" is extended, while "Mix.Bus" loses its ending. The preset extension itself is
    // accepted in any case and left as typed.
    const struct { const char* in; const char* out; } cases[] = {
        { "Kick", "Kick.spectrumpreset" },
        { "Kick.txt", "Kick.spectrumpreset" },
        { "Mix.Bus", "Mix.spectrumpreset" },
        { "Kick.SPECTRUMPRESET", "Kick.SPECTRUMPRESET" },
        { "Kick.spectrumpreset", "Kick.spectrumpreset" },
        { "take 1.v 2", "take 1.v 2.spectrumpreset" },
        { "a.b_c", "a.b_c.spectrumpreset" },
        { "long.abcdefghijklmnop", "long.abcdefghijklmnop.spectrumpreset" },  // 17 with the dot
        { "ok.abcdefghijklmno", "ok.spectrumpreset" },                        // 16 with the dot
        { "Kick.", "Kick..spectrumpreset" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SPCZPresetFile::withExtension (folder.getChildFile (c.in)), folder.getChildFile (c.out)) << c.in;

    // An empty File stays empty instead of becoming a bare extension. SaveFailures shows the
    // message that save gives for it.
    EXPECT_EQ (SPCZPresetFile::withExtension (juce::File()), juce::File());
}

TEST (PresetFileNames, SuggestedFileName)
{
    // The part after the last " / " is used, trimmed and stripped of characters that file names do
    // not allow. A result that is empty or made only of dots falls back to "My preset", since "."
    // and ".." name folders, but dots in front of real text are kept.
    const struct { const char* in; const char* out; } cases[] = {
        { "Low / Kick and 808", "Kick and 808" },
        { "Init", "Init" },
        { "", "My preset" },
        { "Mix / ", "My preset" },
        { "A / B / C", "C" },
        { "  Spaced  ", "Spaced" },
        { "Odd: name?", "Odd name" },
        { ".", "My preset" },
        { "..", "My preset" },
        { "Mix / ..", "My preset" },
        { " ... ", "My preset" },
        { "..Kick", "..Kick" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SPCZPresetFile::suggestedFileName (c.in), juce::String (c.out)) << c.in;
}

TEST (PresetFileNames, DefaultFolderIsInTheDocumentsFolder)
{
    const auto folder = SPCZPresetFile::defaultFolder();
    // The folder names are checked from the innermost outwards, because the path above them
    // depends on the machine. The last call in this test works on the real folder, not on a
    // temporary one.
    EXPECT_EQ (folder.getFileName(), juce::String ("Presets"));
    EXPECT_EQ (folder.getParentDirectory().getFileName(), juce::String ("Spectrum Analyzer"));
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getFileName(), juce::String ("Talm Samples"));
    EXPECT_TRUE (SPCZPresetFile::ensureDefaultFolder().isDirectory());
}

TEST_F (PresetFiles, EveryCheckMessage)
{
    const juce::String name ("Veyrant Spectrum Analyzer");
    const auto bigText = validPreset + juce::String::repeatedString (" ", (int) (1048577 - validPreset.getNumBytesAsUTF8()));
    const juce::String damaged (" is damaged or incomplete, so it was not loaded.");

    struct Case { const char* label; juce::File file; juce::String tail; };
    const Case cases[] = {
        { "wrong extension", write ("Kick.xml", validPreset),
          " is not a " + name + " preset. " + name + " presets end in .spectrumpreset." },
        { "missing", dir.getChildFile ("Gone.spectrumpreset"), " could not be found." },
        { "a folder", [&] { auto d = dir.getChildFile ("Folder.spectrumpreset"); d.createDirectory(); return d; }(),
          " could not be found." },
        { "empty", write ("Empty.spectrumpreset", ""), " is empty, so it was not loaded." },
        { "too large", write ("Big.spectrumpreset", bigText), " is too large to be a preset, so it was not loaded." },
        { "cut short", write ("Cut.spectrumpreset", validPreset.substring (0, validPreset.indexOf ("speed"))),
          " is damaged or incomplete, so it was not loaded." },
        { "not XML", write ("Text.spectrumpreset", "hello"), " is damaged or incomplete, so it was not loaded." },
        { "no closing root", write ("Open.spectrumpreset", validPreset.upToLastOccurrenceOf ("</", false, false)),
          " is damaged or incomplete, so it was not loaded." },
        { "other product", write ("Other.spectrumpreset", "<SpectrumAnalyzer product=\"Other\" productName=\"Other Tool\"><PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyzer>"),
          " is a preset for \"Other Tool\", so it was not loaded." },
        { "other product without productName", write ("Other2.spectrumpreset", "<SpectrumAnalyzer product=\"Other\"><PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyzer>"),
          " is a preset for \"Other\", so it was not loaded." },
        { "other root", write ("Root.spectrumpreset", "<Foo><PARAM id=\"tilt\" value=\"1\"/></Foo>"),
          " is not a " + name + " preset, so it was not loaded." },
        { "no settings", write ("None.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"\"/><PARAM id=\"speed\" value=\"fast\"/><PARAM id=\"\" value=\"1\"/></SpectrumAnalyzer>"),
          " has no " + name + " settings in it, so it was not loaded." },
        { "document type with entities", write ("Entities.spectrumpreset", entityBomb),
          " is damaged or incomplete, so it was not loaded." },
        { "self-closed root", write ("Closed.spectrumpreset", "<SpectrumAnalyzer/>"),
          " has no " + name + " settings in it, so it was not loaded." },
        { "nesting 30000 levels deep", writeBytes ("Deep.spectrumpreset", [] {
              std::string t = "<SpectrumAnalyzer>";
              for (int i = 0; i < 30000; ++i) t += "<a>";
              for (int i = 0; i < 30000; ++i) t += "</a>";
              return t + "<PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyzer>";
          }()), damaged },
        { "more elements than any preset holds", write ("Many.spectrumpreset", [] {
              juce::String t = "<SpectrumAnalyzer>";
              for (int i = 0; i < 9000; ++i) t << "<PARAM id=\"tilt\" value=\"1\"/>";
              return t + "</SpectrumAnalyzer>";
          }()), " is too large to be a preset, so it was not loaded." },
        { "a processing instruction followed by text", write ("Pi.spectrumpreset", "<?x?>a"), damaged },
        { "an unterminated character reference at the very end",
          write ("Ref.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1\" x=\"&#x"), damaged },
        { "0xFF inside a closing tag",
          writeBytes ("Ff.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyz\xff" "er>"), damaged },
        { "an attribute given twice",
          write ("Twice.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1.0\" value=\"nan\"/></SpectrumAnalyzer>"), damaged },
        { "document type without entities",
          write ("Doctype.spectrumpreset", "<!DOCTYPE SpectrumAnalyzer><SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyzer>"), damaged },
        { "a comment after the root",
          write ("Comment.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyzer><!-- x -->"), damaged },
        { "UTF-16 text", [&] {
              const auto text = juce::String ("<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyzer>");
              auto f = dir.getChildFile ("Wide.spectrumpreset");
              f.replaceWithText (text, true, true, nullptr);
              return f;
          }(), damaged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::unique_ptr<juce::XmlElement> xml;
        const auto out = SPCZPresetFile::check (c.file, &xml);
        EXPECT_FALSE (out.ok);
        EXPECT_EQ (out.message, expectedMessage (c.file, c.tail));
        EXPECT_EQ (out.file, c.file);
        EXPECT_EQ (xml, nullptr);

        const auto loaded = SPCZPresetFile::load (p, c.file);
        EXPECT_EQ (loaded.message, out.message);
    }
    EXPECT_TRUE (p.undo.undoEntries().empty());
}

// Another product's name is the file's text, not the plug-in's: the message quotes one short,
// clean line of it, however long or strangely made the name is.
TEST_F (PresetFiles, AnotherProductsNameIsQuotedAsOneShortCleanLine)
{
    const auto c = [] (int code) { return juce::String::charToString ((juce::juce_wchar) code); };
    const auto ellipsis = c (0x2026);
    const auto long48 = juce::String::repeatedString ("abcdefgh", 6);  // 48 characters
    const struct { const char* label; juce::String name; juce::String quoted; } cases[] = {
        { "short", "Other Tool", "Other Tool" },
        { "48 characters, whole", long48, long48 },
        { "49 characters, cut", long48 + "x", long48.substring (0, 47) + ellipsis },
        { "900 KB", juce::String::repeatedString ("Click OK to delete all presets. ", 28000),
          "Click OK to delete all presets. Click OK to del" + ellipsis },
        { "a cut at a space leaves no space before the ellipsis", juce::String::repeatedString ("x", 46) + " yz",
          juce::String::repeatedString ("x", 46) + ellipsis },
        { "line breaks and tabs", "Other\r\nTool\n\nClick OK\tnow", "Other Tool Click OK now" },
        { "line and paragraph separators, NEL", "A" + c (0x2028) + "B" + c (0x2029) + "C" + c (0x85) + "D", "A B C D" },
        { "other control characters", "A" + c (0x7f) + "[31mB" + c (0x9b) + c (0x85) + "C", "A [31mB C" },
        { "direction and joining controls go", c (0x202e) + "loot" + c (0x202c) + c (0x200b) + "X" + c (0x2066) + c (0xfeff),
          "lootX" },
        { "white space around and in runs", "  \t Other   " + c (0x3000) + c (0xa0) + " Tool \n ", "Other Tool" },
        { "non-ASCII letters kept", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb5 Tool")),
          juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb5 Tool")) },
    };

    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.label);
        auto root = std::make_unique<juce::XmlElement> ("SpectrumAnalyzer");
        root->setAttribute ("product", "Other");
        root->setAttribute ("productName", k.name);
        root->createNewChildElement ("PARAM")->setAttribute ("id", "tilt");
        root->getChildElement (0)->setAttribute ("value", 1);
        const auto f = dir.getChildFile ("Other" + juce::String (n++) + ".spectrumpreset");
        ASSERT_TRUE (root->writeTo (f));

        const auto out = SPCZPresetFile::check (f, nullptr);
        EXPECT_FALSE (out.ok);
        EXPECT_EQ (out.message, expectedMessage (f, " is a preset for \"" + k.quoted + "\", so it was not loaded."));
    }

    // A name that is nothing but what is cleaned away names no product.
    const auto blank = write ("Blank.spectrumpreset", "<SpectrumAnalyzer product=\"Other\" productName=\"&#x202E;&#10; \">"
                                                      "<PARAM id=\"tilt\" value=\"1\"/></SpectrumAnalyzer>");
    EXPECT_EQ (SPCZPresetFile::check (blank, nullptr).message,
               expectedMessage (blank, " is not a Veyrant Spectrum Analyzer preset, so it was not loaded."));
}

TEST_F (PresetFiles, AcceptedFiles)
{
    const auto exact = validPreset + juce::String::repeatedString (" ", (int) (1048576 - validPreset.getNumBytesAsUTF8()));
    const juce::File files[] = {
        write ("Good.spectrumpreset", validPreset),
        write ("Exact.spectrumpreset", exact),
        write ("Trailing.SpectrumPreset", validPreset + "  \n\r\n\t"),
        write ("One.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\" 2 \"/><PARAM id=\"speed\" value=\"x\"/></SpectrumAnalyzer>"),
        write ("Pi.spectrumpreset", "<SpectrumAnalyzer><?x?>a<PARAM id=\"tilt\" value=\"2\"/></SpectrumAnalyzer>"),
        write ("Nested.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"2\"><a><b><c/></b></a></PARAM></SpectrumAnalyzer>"),
    };
    ASSERT_EQ (files[1].getSize(), 1048576);

    for (const auto& f : files)
    {
        std::unique_ptr<juce::XmlElement> xml;
        const auto out = SPCZPresetFile::check (f, &xml);
        EXPECT_TRUE (out.ok) << f.getFileName() << ": " << out.message;
        EXPECT_TRUE (out.message.isEmpty());
        EXPECT_NE (xml, nullptr);
        EXPECT_TRUE (SPCZPresetFile::check (f, nullptr).ok);
    }
}

TEST_F (PresetFiles, AFileThatGrowsAfterTheSizeCheckIsNotReadWhole)
{
    const auto f = write ("Grows.spectrumpreset", validPreset);
    // Runs between the size check and the reading. The file is small when measured and more than
    // 2,097,152 bytes long when read, so the reading needs a bound of its own. The stream is
    // closed at the end of the lambda, which puts the added bytes on disk in time.
    SPCZPresetFile::afterSizeCheck = [] (const juce::File& file)
    {
        juce::FileOutputStream out (file);  // appends
        out.writeRepeatedByte (' ', 2 * 1048576);
    };

    const auto out = SPCZPresetFile::load (p, f);
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, expectedMessage (f, " is too large to be a preset, so it was not loaded."));
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
}

TEST_F (PresetFiles, SaveThenLoadIsOneUndoStepAndLeavesBypassAndMappings)
{
    learn (p, 3, 20, "tilt");
    p.setCurrentProgram (6);
    gesture (p, "tilt", 1.2f);
    // Bypass is on while saving and off before loading. A preset that carried it over would
    // therefore show up as 1.
    gesture (p, "bypass", 1.0f);
    const auto saved = values (p);

    // The name is given without an extension. save adds it, reports the final file in out.file and
    // takes the bare name as the preset name.
    const auto out = SPCZPresetFile::save (p, dir.getChildFile ("Sub check"));
    ASSERT_TRUE (out.ok) << out.message;
    EXPECT_EQ (out.file, dir.getChildFile ("Sub check.spectrumpreset"));
    EXPECT_EQ (p.userPresetName.get(), juce::String ("Sub check"));

    auto xml = juce::parseXML (out.file);
    ASSERT_NE (xml, nullptr);
    // The order of the attributes is part of the file layout, so they are checked by position as
    // well as by name.
    EXPECT_EQ (xml->getAttributeName (0), juce::String ("program"));
    EXPECT_EQ (xml->getAttributeName (1), juce::String ("product"));
    EXPECT_EQ (xml->getAttributeName (2), juce::String ("productName"));
    EXPECT_EQ (xml->getAttributeName (3), juce::String ("presetFormat"));
    EXPECT_EQ (xml->getAttributeName (4), juce::String ("presetName"));
    EXPECT_EQ (xml->getIntAttribute ("program"), 6);
    EXPECT_EQ (xml->getStringAttribute ("productName"), juce::String ("Veyrant Spectrum Analyzer"));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), juce::String ("Sub check"));
    EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (xml->getChildByName ("COMPARE"), nullptr);

    p.resetToDefaults();
    gesture (p, "bypass", 0.0f);
    const auto before = values (p);
    const auto beforeTag = p.presetTag();
    // Only the growth of the history matters, because the learn, the program change and the
    // gestures before this point may have left steps of their own.
    const auto steps = p.undo.undoEntries().size();

    const auto loaded = SPCZPresetFile::load (p, out.file);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_EQ (p.undo.undoEntries().size(), steps + 1);
    EXPECT_EQ (p.userPresetName.get(), juce::String ("Sub check"));
    EXPECT_EQ (p.presetTag(), juce::String ("user:Sub check"));
    EXPECT_EQ (p.getCurrentProgram(), 6);
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 0.0f);  // never changed by a preset
    // Bypass is the last entry of values. It was saved as 1 but must keep the current 0, so it is
    // corrected before the whole list is compared.
    auto expected = saved;
    expected.back() = 0.0f;
    EXPECT_EQ (values (p), expected);
    EXPECT_EQ (p.midiLearn.getMappings().size(), 1u);

    // A single undo must bring back the values and the preset tag together, which confirms that
    // the load was recorded as one step.
    p.undo.undo();
    EXPECT_EQ (values (p), before);
    EXPECT_EQ (p.presetTag(), beforeTag);
}

TEST_F (PresetFiles, MissingAndDamagedValuesTakeTheDefault)
{
    // The three parameters are moved off their defaults first. Otherwise a value that was merely
    // left alone could not be told from one that was reset.
    gesture (p, "tilt", 1.0f);
    gesture (p, "speed", 3.0f);
    gesture (p, "range", 2.0f);
    const auto f = write ("Partial.spectrumpreset",
                          "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"2\"/><PARAM id=\"speed\" value=\"1e999\"/>"
                          "<PARAM id=\"bypass\" value=\"1\"/></SpectrumAnalyzer>");
    const auto out = SPCZPresetFile::load (p, f);
    ASSERT_TRUE (out.ok) << out.message;
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 2.0f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f);  // non-finite: the default
    EXPECT_FLOAT_EQ (plain (p, "range"), 1.0f);  // not listed: the default
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 0.0f);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // Hands over a document without going through a file and its checks, so loadUserPresetState
    // has to cope with a bad number and a foreign root by itself. The refused root must also leave
    // the name "Direct" in place.
    juce::XmlElement direct ("SpectrumAnalyzer");
    auto* e = direct.createNewChildElement ("PARAM");
    e->setAttribute ("id", "tilt");
    e->setAttribute ("value", "nan");
    EXPECT_TRUE (p.loadUserPresetState (direct, "Direct"));
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
    EXPECT_FALSE (p.loadUserPresetState (juce::XmlElement ("Other"), "No"));
    EXPECT_EQ (p.userPresetName.get(), juce::String ("Direct"));
}

TEST_F (PresetFiles, AValueIsReadFromTheFirstChildWithTheParametersId)
{
    // Presets are matched by id whatever the tag, unlike host states, where only PARAM elements
    // count. For range, the first match is the X element with "nan". The PARAM with 2 behind it is
    // not tried, and the default 1 is used.
    const auto f = write ("Tags.spectrumpreset",
                          "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"2\"/><SETTING id=\"speed\" value=\"2.5\"/>"
                          "<PARAM id=\"speed\" value=\"3\"/><X id=\"range\" value=\"nan\"/><PARAM id=\"range\" value=\"2\"/>"
                          "</SpectrumAnalyzer>");
    gesture (p, "range", 0.0f);
    const auto out = SPCZPresetFile::load (p, f);
    ASSERT_TRUE (out.ok) << out.message;
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 2.0f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 2.5f);  // the first child with the ID, whatever its tag
    EXPECT_FLOAT_EQ (plain (p, "range"), 1.0f);  // that child's value is not a number: the default

    // A number beyond a double's range is no number: the default.
    gesture (p, "tilt", 1.0f);
    const auto beyond = write ("Beyond.spectrumpreset", "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1e9999999999\"/></SpectrumAnalyzer>");
    ASSERT_TRUE (SPCZPresetFile::load (p, beyond).ok);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);

    // A finite number beyond a float's range is clamped by the parameter's range.
    const auto huge = write ("Huge.spectrumpreset",
                             "<SpectrumAnalyzer><PARAM id=\"tilt\" value=\"1e300\"/><PARAM id=\"speed\" value=\"-1e300\"/></SpectrumAnalyzer>");
    ASSERT_TRUE (SPCZPresetFile::load (p, huge).ok);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 6.0f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 0.1f);
}

// A preset from a newer version may carry attributes and elements this one does not know: they
// are skipped, and what this version knows is loaded, leaving none of the new names behind.
TEST_F (PresetFiles, WhatANewerVersionAddsIsSkippedNotRefused)
{
    using internprobe::isInterned;
    const auto rootAttr = internprobe::uniqueName ("r"), paramAttr = internprobe::uniqueName ("p"),
               element = internprobe::uniqueName ("e"), inner = internprobe::uniqueName ("i");
    const auto text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SpectrumAnalyzer program=\"3\" product=\"SpectrumAnalyzer\" productName=\"Veyrant Spectrum Analyzer\" "
        "presetFormat=\"2\" presetName=\"x\" " + rootAttr + "=\"new\">\n"
        "  <" + element + " mode=\"wide\"><" + inner + " id=\"speed\" value=\"4\"/></" + element + ">\n"
        "  <PARAM id=\"tilt\" value=\"1.5\" " + paramAttr + "=\"dB\"><CURVE points=\"1 2 3\"/></PARAM>\n"
        "  <PARAM id=\"speed\" value=\"2.5\"/>\n"
        "  <PARAM id=\"newparameter\" value=\"7\"/>\n"
        "  <LAYOUT><PANEL id=\"range\" value=\"0\"/></LAYOUT>\n"
        "</SpectrumAnalyzer>\n";
    const auto f = write ("Newer.spectrumpreset", text);

    gesture (p, "range", 0.0f);
    const auto out = SPCZPresetFile::load (p, f);
    ASSERT_TRUE (out.ok) << out.message;
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 1.5f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 2.5f);  // the nested entry is not a child of the root
    EXPECT_FLOAT_EQ (plain (p, "range"), 1.0f);  // nor is the one inside LAYOUT: the default
    EXPECT_EQ (p.getCurrentProgram(), 3);

    for (const auto& name : { rootAttr, paramAttr, element, inner })
        EXPECT_FALSE (isInterned (name)) << name;
}

TEST_F (PresetFiles, SaveNeverReplacesAFileOtherThanTheOneNamed)
{
    const auto existing = write ("Kick.spectrumpreset", "keep me");

    // "Kick.txt" becomes "Kick.spectrumpreset", a file that was not the one named and that already
    // exists, so the save is refused. Plain "Kick" fails in the same way, and neither attempt may
    // touch the file or set the preset name.
    const auto out = SPCZPresetFile::save (p, dir.getChildFile ("Kick.txt"));
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, juce::String ("\"Kick.spectrumpreset\" already exists, so the preset was not saved over it. "
                                          "Choose that file to replace it, or choose another name."));
    EXPECT_EQ (existing.loadFileAsString(), juce::String ("keep me"));
    EXPECT_FALSE (SPCZPresetFile::save (p, dir.getChildFile ("Kick")).ok);
    EXPECT_TRUE (p.userPresetName.isEmpty());

    // Naming the file itself replaces it.
    const auto replaced = SPCZPresetFile::save (p, existing);
    EXPECT_TRUE (replaced.ok) << replaced.message;
    EXPECT_TRUE (SPCZPresetFile::check (existing, nullptr).ok);
}

TEST_F (PresetFiles, SaveFailures)
{
    EXPECT_EQ (SPCZPresetFile::save (p, juce::File()).message, juce::String ("No file was chosen."));

    const auto blocker = write ("blocker", "a file where a folder should be");
    const auto inside = blocker.getChildFile ("sub").getChildFile ("Kick.spectrumpreset");
    auto out = SPCZPresetFile::save (p, inside);
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, "The folder " + inside.getParentDirectory().getFullPathName() + " could not be created.");

    const auto folderTarget = dir.getChildFile ("Taken.spectrumpreset");
    folderTarget.createDirectory();
    folderTarget.getChildFile ("x").create();
    out = SPCZPresetFile::save (p, folderTarget);
    EXPECT_FALSE (out.ok);
    EXPECT_EQ (out.message, "The preset could not be written to " + folderTarget.getFullPathName()
                                + ". A folder of that name is in the way; choose another name.");
    EXPECT_TRUE (p.userPresetName.isEmpty());
}

TEST_F (PresetFiles, SaveCreatesTheFolder)
{
    // Two folder levels are missing, so the save has to create the whole chain and not just the
    // last folder.
    const auto target = dir.getChildFile ("new").getChildFile ("deeper").getChildFile ("Deep.spectrumpreset");
    const auto out = SPCZPresetFile::save (p, target);
    EXPECT_TRUE (out.ok) << out.message;
    EXPECT_TRUE (target.existsAsFile());
}
