// The notices text against the build: every library the plug-in's binaries link has its
// section, no section names a library they do not link, and the JUCE section names the modules
// the shared code really compiles in; every licence file a section cites is carried in full.
#include "update/NoticesOverlay.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
const juce::String rule = juce::String::repeatedString ("=", 78);

struct Section
{
    int number = 0;
    juce::String name, licence;
    juce::StringArray lines;
};

struct Notices
{
    juce::StringArray head;  // everything before the first section
    std::vector<Section> sections;
};

Notices parse (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    Notices result;
    int i = 0;
    for (; i < lines.size() && ! (lines[i] == rule && i + 3 < lines.size() && lines[i + 3] == rule); ++i)
        result.head.add (lines[i]);
    while (i < lines.size())
    {
        Section s;
        s.number = lines[i + 1].upToFirstOccurrenceOf (". ", false, false).getIntValue();
        s.name = lines[i + 1].fromFirstOccurrenceOf (". ", false, false);
        s.licence = lines[i + 2];
        i += 4;
        for (; i < lines.size() && ! (lines[i] == rule && i + 3 < lines.size() && lines[i + 3] == rule); ++i)
            s.lines.add (lines[i]);
        result.sections.push_back (s);
    }
    return result;
}

juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return out;
}

juce::Array<juce::File> built (const juce::String& pattern, int what = juce::File::findFiles)
{
    return juce::File (SPCZ_BINARY_DIR).getChildFile ("VeyrantSpectrumAnalyzer_artefacts")
        .findChildFiles (what, true, pattern);
}

// The text with each line's trailing white space dropped.
juce::String withoutTrailingSpace (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    for (auto& line : lines)
        line = line.trimEnd();
    return lines.joinIntoString ("\n").trim();
}

// The shared objects the plug-in's binaries (every format built) ask the loader for.
std::set<juce::String> neededByThePlugIn (juce::StringArray& binaries)
{
    std::set<juce::String> needed;
    for (const auto& so : built ("*.so"))
    {
        binaries.add (so.getFullPathName());
        juce::StringArray lines;
        lines.addLines (run ({ "readelf", "-d", so.getFullPathName() }));
        for (const auto& line : lines)
        {
            if (! line.contains ("(NEEDED)"))
                continue;
            // A sanitizer build's runtime is part of that test build, never of what ships.
            const auto soname = line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
            if (! soname.startsWith ("libclang_rt."))
                needed.insert (soname);
        }
    }
    return needed;
}

juce::String bodyText (const Section& s) { return s.lines.joinIntoString ("\n"); }

const Section* sectionCalled (const Notices& n, const juce::String& name)
{
    for (const auto& s : n.sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

class NoticesText : public ::testing::Test
{
protected:
    void SetUp() override { notices = parse (talmnotices::Overlay::noticesText()); }
    Notices notices;
};
} // namespace

TEST_F (NoticesText, HasTheTitleTheParagraphTheContentsAndNumberedSections)
{
    ASSERT_GE (notices.head.size(), 6);
    EXPECT_EQ (notices.head[0], "Veyrant Spectrum Analyzer -- third-party notices");
    EXPECT_EQ (notices.head[1], "");
    EXPECT_TRUE (notices.head[2].startsWith ("Veyrant Spectrum Analyzer includes"));
    EXPECT_TRUE (notices.head[3].contains ("require"));
    EXPECT_EQ (notices.head[4], "");
    EXPECT_EQ (notices.head[5], "Contents:");

    ASSERT_GE (notices.sections.size(), 4u);
    for (size_t i = 0; i < notices.sections.size(); ++i)
    {
        const auto& s = notices.sections[i];
        EXPECT_EQ (s.number, (int) i + 1);
        EXPECT_TRUE (s.licence.startsWith ("   ") && s.licence.trim().isNotEmpty()) << s.name;
        EXPECT_TRUE (s.lines.size() > 3) << s.name;
        // Its entry in the contents, with the same licence.
        const auto entry = "   " + juce::String (s.number) + ". " + s.name + " (" + s.licence.trim() + ")";
        EXPECT_EQ (notices.head[6 + (int) i], entry);
    }
    EXPECT_FALSE (talmnotices::Overlay::noticesText().contains ("\r"));
}

TEST_F (NoticesText, SectionsMatchTheLibrariesTheBinariesLink)
{
    juce::StringArray binaries;
    const auto needed = neededByThePlugIn (binaries);
    ASSERT_GE (binaries.size(), 2) << "the VST3 and LV2 binaries";
    ASSERT_FALSE (needed.empty());

    // Each library section says which shared objects it covers.
    std::map<juce::String, juce::String> covered;  // soname -> section
    for (const auto& s : notices.sections)
    {
        for (const auto& line : s.lines)
        {
            if (! line.startsWith ("Linked as: "))
                continue;
            juce::StringArray names;
            names.addTokens (line.fromFirstOccurrenceOf ("Linked as: ", false, false)
                                 .upToFirstOccurrenceOf (" (", false, false), ",", "");
            names.trim();
            for (const auto& n : names)
            {
                EXPECT_EQ (covered.count (n), 0u) << n << " in two sections";
                covered[n] = s.name;
            }
        }
    }

    for (const auto& n : needed)
        EXPECT_EQ (covered.count (n), 1u) << binaries.joinIntoString (", ") << " link " << n
                                          << ", which has no section";
    for (const auto& [n, section] : covered)
    {
        // Whether a module names the dynamic loader itself depends on the compiler's thread-local
        // storage code (gcc's does, clang's with sanitizers does not); glibc's section covers it
        // either way.
        if (n.startsWith ("ld-linux"))
            continue;
        EXPECT_EQ (needed.count (n), 1u) << "the section " << section << " covers " << n
                                         << ", which no binary links";
    }

    // Debian's JUCE takes the image and compression libraries from the system: each is linked and
    // has a section of its own.
    for (const char* soname : { "libz.so.1", "libpng16.so.16", "libjpeg.so.62", "libfreetype.so.6" })
    {
        EXPECT_EQ (needed.count (soname), 1u) << soname;
        EXPECT_EQ (covered.count (soname), 1u) << soname;
    }
}

TEST_F (NoticesText, JuceNamesTheModulesCompiledInAndTheFormatParts)
{
    const auto* juceSection = sectionCalled (notices, "JUCE");
    ASSERT_NE (juceSection, nullptr);
    EXPECT_EQ (notices.sections.front().name, "JUCE");
    const auto body = bodyText (*juceSection);

    // The modules listed, and the shared code's archive members.
    const auto listed = body.fromFirstOccurrenceOf ("Modules compiled in: ", false, false)
                            .upToFirstOccurrenceOf ("\n\n", false, false).replace ("\n", " ");
    juce::StringArray modules;
    modules.addTokens (listed, ",", "");
    modules.trim();
    modules.removeEmptyStrings();
    ASSERT_FALSE (modules.isEmpty());

    const auto archives = built ("*_SharedCode.a");
    ASSERT_EQ (archives.size(), 1);
    juce::StringArray members;
    members.addLines (run ({ "ar", "t", archives[0].getFullPathName() }));
    members.removeEmptyStrings();

    auto belongsTo = [] (const juce::String& member, const juce::String& module)
    {
        return member == module + ".cpp.o" || member.startsWith (module + "_");
    };
    for (const auto& member : members)
        if (member.startsWith ("juce_"))
        {
            bool found = false;
            for (const auto& m : modules)
                found = found || belongsTo (member, m);
            EXPECT_TRUE (found) << member << " is compiled in but not listed";
        }
    for (const auto& m : modules)
    {
        bool found = false;
        for (const auto& member : members)
            found = found || belongsTo (member, m);
        EXPECT_TRUE (found) << m << " is listed but not compiled in";
    }

    // The ISC modules by name, in the heading and the text.
    for (const char* isc : { "juce_core", "juce_events", "juce_audio_basics", "juce_audio_devices" })
    {
        EXPECT_TRUE (juceSection->licence.contains (isc)) << isc;
        EXPECT_TRUE (modules.contains (isc)) << isc;
    }
    EXPECT_TRUE (juceSection->licence.contains ("GPL-3.0"));
    EXPECT_TRUE (body.contains ("License: ISC\n  Permission to use, copy, modify, and distribute"));

    // The VST3 and LV2 builds: the SDK parts JUCE compiles into them.
    const bool vst3 = ! built ("*.vst3", juce::File::findDirectories).isEmpty();
    const bool lv2 = ! built ("*.lv2", juce::File::findDirectories).isEmpty();
    EXPECT_TRUE (vst3 && lv2);
    EXPECT_EQ (vst3, body.contains ("-- VST3 SDK (compiled in by JUCE) --"));
    EXPECT_EQ (lv2, body.contains ("-- LV2 (compiled in by JUCE) --"));
    EXPECT_TRUE (body.contains ("Steinberg Media Technologies"));
    EXPECT_TRUE (body.contains ("David Robillard"));

    // Debian's JUCE has no copies of zlib, libpng and libjpeg of its own.
    EXPECT_FALSE (body.contains ("(included in JUCE)"));
}

TEST_F (NoticesText, TheTypefaceCarriesItsCopyrightAndTheWholeOpenFontLicence)
{
    const auto* font = sectionCalled (notices, "DM Sans typeface");
    ASSERT_NE (font, nullptr);
    EXPECT_EQ (font->licence.trim(), "SIL Open Font License 1.1");

    const auto licence = juce::File (SPCZ_FONT_PACKAGE).getChildFile ("LICENSE_FONT").loadFileAsString();
    ASSERT_TRUE (licence.contains ("SIL OPEN FONT LICENSE Version 1.1"));
    EXPECT_EQ (withoutTrailingSpace (bodyText (*font)), withoutTrailingSpace (licence));
    EXPECT_TRUE (bodyText (*font).trim().startsWith ("Copyright 2014 The DM Sans Project Authors"));
    EXPECT_TRUE (bodyText (*font).contains ("OTHER DEALINGS IN THE FONT SOFTWARE."));
}

TEST_F (NoticesText, EachLinkedLibraryQuotesItsPackagesCopyrightFile)
{
    for (const auto& s : notices.sections)
        for (const auto& line : s.lines)
            if (line.startsWith ("Linked as: "))
            {
                const auto package = line.fromFirstOccurrenceOf ("(Debian package ", false, false)
                                         .upToFirstOccurrenceOf (")", false, false);
                const auto copyright = juce::File ("/usr/share/doc/" + package + "/copyright");
                ASSERT_TRUE (copyright.existsAsFile()) << s.name << ": " << package;

                // The first copyright holder line of the section appears in the package's file.
                for (const auto& l : s.lines)
                    if (l.startsWith ("Copyright: "))
                    {
                        EXPECT_TRUE (copyright.loadFileAsString().contains (l.fromFirstOccurrenceOf ("Copyright: ", false, false)))
                            << s.name << ": " << l;
                        break;
                    }
            }
}

namespace
{
const juce::String commonLicenses = "/usr/share/common-licenses/";

// The licence files the sections cite by their path on a Debian system, in the order cited.
juce::StringArray citedLicenceFiles (const Notices& n)
{
    juce::StringArray cited;
    for (const auto& s : n.sections)
    {
        if (s.name == "Licence texts")
            continue;
        for (const auto& line : s.lines)
            for (auto rest = line.fromFirstOccurrenceOf (commonLicenses, false, false); rest.isNotEmpty();
                 rest = rest.fromFirstOccurrenceOf (commonLicenses, false, false))
            {
                auto name = rest.initialSectionContainingOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_.-");
                while (name.endsWithChar ('.'))
                    name = name.dropLastCharacters (1);
                cited.addIfNotAlreadyThere (name);
            }
    }
    return cited;
}

int occurrences (const juce::String& text, const juce::String& part)
{
    int count = 0;
    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + part.length(), part))
        ++count;
    return count;
}

juce::String runGenerator (const juce::File& licenceFolder, const juce::File& out, int& exitCode)
{
    juce::StringArray command { SPCZ_PYTHON, SPCZ_NOTICES_GENERATOR, "--archive", SPCZ_SHARED_ARCHIVE,
                                "--compiler", SPCZ_CXX_COMPILER, "--juce-modules", SPCZ_JUCE_MODULES,
                                "--fonts", SPCZ_FONT_PACKAGE, "--common-licenses", licenceFolder.getFullPathName(),
                                "--out", out.getFullPathName() };
    for (const auto& format : juce::StringArray::fromTokens (SPCZ_NOTICES_FORMATS, ",", ""))
        command.addArray ({ "--format", format });
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        exitCode = -1;
        return "could not start " + command.joinIntoString (" ");
    }
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    exitCode = (int) process.getExitCode();
    return output;
}
} // namespace

// The GPL, LGPL and the other licences the copyright files refer to by their Debian path must
// travel with the plug-in: each cited file's whole text is in the notices, once.
TEST_F (NoticesText, CarriesTheFullTextOfEveryCitedLicenceFileOnce)
{
    const auto cited = citedLicenceFiles (notices);
    ASSERT_FALSE (cited.isEmpty()) << "the linked libraries' copyright files cite common licences";

    const auto* texts = sectionCalled (notices, "Licence texts");
    ASSERT_NE (texts, nullptr);
    EXPECT_EQ (&notices.sections.back(), texts) << "the licence texts come last";
    const auto body = withoutTrailingSpace (bodyText (*texts));
    const auto whole = withoutTrailingSpace (talmnotices::Overlay::noticesText());

    for (const auto& name : cited)
    {
        const juce::File file (commonLicenses + name);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        const auto licence = withoutTrailingSpace (file.loadFileAsString());
        ASSERT_GT (licence.length(), 1000) << name;
        EXPECT_TRUE (body.contains (licence)) << name << " is cited but its text is not carried";
        EXPECT_EQ (occurrences (whole, licence), 1) << name;
        EXPECT_TRUE (texts->licence.contains (name)) << name;
    }
}

// A cited licence file the build cannot read fails the build instead of leaving a reference to a
// file the user's machine does not have.
TEST (NoticesGenerator, FailsWhenACitedLicenceFileIsMissing)
{
    const auto cited = citedLicenceFiles (parse (talmnotices::Overlay::noticesText()));
    ASSERT_FALSE (cited.isEmpty());

    const auto folder = juce::File::createTempFile ("licences");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& f : juce::File (commonLicenses).findChildFiles (juce::File::findFiles, false))
        ASSERT_TRUE (f.copyFileTo (folder.getChildFile (f.getFileName())));

    // With every file there the generator writes the notices the build embedded.
    const auto out = folder.getSiblingFile (folder.getFileName() + "-notices.txt");
    int exitCode = 0;
    auto output = runGenerator (folder, out, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    EXPECT_EQ (out.loadFileAsString(), talmnotices::Overlay::noticesText());

    // The first and the last cited file missing: the run fails, names the file and writes nothing.
    for (const auto& name : { cited[0], cited[cited.size() - 1] })
    {
        SCOPED_TRACE (name.toStdString());
        ASSERT_TRUE (out.deleteFile());
        const auto aside = folder.getSiblingFile (name + "-aside");
        ASSERT_TRUE (folder.getChildFile (name).moveFileTo (aside));
        output = runGenerator (folder, out, exitCode);
        EXPECT_NE (exitCode, 0) << output;
        EXPECT_TRUE (output.contains (commonLicenses + name)) << output;
        EXPECT_FALSE (out.exists());
        ASSERT_TRUE (aside.moveFileTo (folder.getChildFile (name)));
        ASSERT_TRUE (out.replaceWithText ("placeholder"));
    }
    out.deleteFile();
    folder.deleteRecursively();
}
