// What the plug-in writes, it reads back: names that came from files or hosts, and any number of
// MIDI mappings the state can hold, give a preset file and a host state that load again and
// write the same bytes again.
#include "tests/support/ServicesTestUtil.h"
#include "processor/HostStateReader.h"
#include "processor/PresetFile.h"
#include "processor/SafeXml.h"
#include "processor/XmlText.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

using namespace servicestest;

namespace
{
using Mappings = std::vector<MidiLearnManager::Mapping>;

// A string holding these bytes as they are, UTF-8 or not (as a file name on disk may).
juce::String bytes (const std::string& b)
{
    return juce::String::fromUTF8 (b.data(), (int) b.size());
}

std::string bytesOf (const juce::String& s)
{
    return std::string (s.toRawUTF8());
}

juce::String chars (std::initializer_list<juce::juce_wchar> cs)
{
    juce::String s;
    for (auto c : cs)
        s += juce::String::charToString (c);
    return s;
}

const juce::String fffd = chars ({ 0xfffd });

std::string hex (const juce::String& s)
{
    std::string out;
    for (auto c : bytesOf (s))
        out += juce::String::toHexString ((int) (unsigned char) c).paddedLeft ('0', 2).toStdString() + " ";
    return out;
}

juce::MemoryBlock readAll (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// Writes a file whose name is exactly these bytes, the way any program on the system may.
juce::File fileNamed (const juce::File& dir, const juce::String& name, const std::string& content)
{
    const auto path = bytesOf (dir.getFullPathName()) + "/" + bytesOf (name);
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE (fd, 0) << hex (name);
    if (fd >= 0)
    {
        EXPECT_EQ (::write (fd, content.data(), content.size()), (ssize_t) content.size());
        ::close (fd);
    }
    return juce::File (bytes (path));
}

const std::string handMadePreset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SpectrumAnalyzer program=\"3\" product=\"SpectrumAnalyzer\">\n"
    "  <PARAM id=\"tilt\" value=\"1.5\"/>\n"
    "  <PARAM id=\"speed\" value=\"2.5\"/>\n"
    "</SpectrumAnalyzer>\n";

// The processor's state with its mappings replaced by these, as a host would hand it back.
juce::MemoryBlock stateWithMappings (SPCZProcessor& p, const Mappings& maps)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (p).getData(), (int) stateOf (p).getSize());
    xml->deleteAllChildElementsWithTagName ("MIDI_MAPPINGS");
    auto* list = new juce::XmlElement ("MIDI_MAPPINGS");
    for (const auto& m : maps)
    {
        auto* e = list->createNewChildElement ("MAP");
        e->setAttribute ("cc", m.cc);
        e->setAttribute ("ch", m.channel);
        e->setAttribute ("param", m.paramID);
    }
    xml->insertChildElement (list, 0);
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary (*xml, m);
    return m;
}

Mappings plusOne (Mappings m, const MidiLearnManager::Mapping& x)
{
    m.push_back (x);
    return m;
}

std::string textOfState (const juce::MemoryBlock& m)
{
    return m.getSize() > 8 ? std::string (static_cast<const char*> (m.getData()) + 8, m.getSize() - 9) : std::string();
}

const char* const ids[] = { "tilt", "speed", "range", "resolution", "source", "peak", "ref", "bypass" };

// Every controller on every channel, each driving a parameter.
Mappings everyController()
{
    Mappings maps;
    for (int ch = 1; ch <= 16; ++ch)
        for (int cc = 0; cc < 128; ++cc)
            maps.push_back ({ cc, ch, ids[(size_t) (cc + ch) % 8] });
    return maps;
}

// As many mappings as a state holds, half of them out of range (they drive nothing).
Mappings halfOutOfRange()
{
    auto maps = everyController();
    for (size_t i = 0; i < maps.size(); i += 2)
        maps[i].cc += 200;
    maps[1].channel = 17;
    maps[3].channel = 0;
    maps[5].cc = -1;
    return maps;
}
} // namespace

// The rule for names: bytes read as UTF-8 (a surrogate as one character); a character that XML
// 1.0 cannot carry, and each maximal run of bytes that is not UTF-8, becomes one U+FFFD; the rest
// stays. What comes out passes the framework's writer and the parser unchanged.
TEST (NameCleaning, TheRule)
{
    struct Case { const char* what; juce::String in, out; };
    std::vector<Case> cases = {
        { "plain", "Kick check", "Kick check" },
        { "empty", "", "" },
        { "tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd" },
        { "U+0001", bytes ("a\x01" "b"), "a" + fffd + "b" },
        { "U+001F", bytes ("a\x1f" "b"), "a" + fffd + "b" },
        { "U+007F and a C1 control stay", chars ({ 'a', 0x7f, 0x85, 'b' }), chars ({ 'a', 0x7f, 0x85, 'b' }) },
        { "U+FFFE", chars ({ 'a', 0xfffe, 'b' }), "a" + fffd + "b" },
        { "U+FFFF", chars ({ 0xffff }), fffd },
        { "U+FFFD stays", fffd, fffd },
        { "a lone high surrogate, as a string from UTF-16 or UTF-32 holds it", chars ({ 'a', 0xd800, 'b' }), "a" + fffd + "b" },
        { "a lone low surrogate", chars ({ 0xdfff }), fffd },
        { "a surrogate pair written as two characters", chars ({ 0xd83d, 0xde00 }), fffd + fffd },
        { "4-byte UTF-8 stays", chars ({ 0x1f600, ' ', 0x10ffff, 0x1fffe }), chars ({ 0x1f600, ' ', 0x10ffff, 0x1fffe }) },
        { "Latin-1 bytes", bytes ("caf\xe9"), "caf" + fffd },
        { "Latin-1 bytes before more text", bytes ("caf\xe9 au lait"), "caf" + fffd + " au lait" },
        { "a lone continuation byte", bytes ("a\x80" "b"), "a" + fffd + "b" },
        { "0xFF", bytes ("\xff"), fffd },
        { "a 4-byte sequence cut short is one run", bytes ("\xf0\x9f\x98" "a"), fffd + "a" },
        { "a 2-byte sequence cut off at the end", bytes ("a\xc3"), "a" + fffd },
        { "an overlong slash", bytes ("\xc0\xaf"), fffd + fffd },
        { "above U+10FFFF", bytes ("\xf4\x90\x80\x80"), fffd + fffd + fffd + fffd },
    };

    juce::String everyControl, everyControlCleaned;
    for (juce::juce_wchar c = 1; c < 32; ++c)
    {
        everyControl += juce::String::charToString (c);
        everyControlCleaned += (c == '\t' || c == '\n' || c == '\r') ? juce::String::charToString (c) : fffd;
    }
    cases.push_back ({ "every control character", everyControl, everyControlCleaned });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto got = spcz::xmltext::cleaned (c.in);
        EXPECT_EQ (bytesOf (got), bytesOf (c.out)) << hex (got);
        EXPECT_TRUE (spcz::xmltext::isClean (got));
        EXPECT_EQ (spcz::xmltext::isClean (c.in), bytesOf (c.in) == bytesOf (c.out));
        EXPECT_EQ (bytesOf (spcz::xmltext::cleaned (got)), bytesOf (got));

        juce::XmlElement e ("E");
        e.setAttribute ("name", got);
        const auto text = e.toString (juce::XmlElement::TextFormat().withoutHeader()).toStdString();
        const auto back = spcz::safexml::parse (text.data(), text.size(), spcz::safexml::Shape { "E", { "name" }, {} });
        ASSERT_NE (back, nullptr) << text;
        EXPECT_EQ (bytesOf (back->getStringAttribute ("name")), bytesOf (got));
    }
}

// Each name enters as a file's name (loading a preset so named) or inside a host's state, with
// each set of mappings a state may hold. The preset saved under that name and the host state
// load again, and the second write gives the bytes of the first.
TEST (WrittenReadsBack, PresetFilesAndHostStatesLoadAgainAndWriteTheSameBytes)
{
    const auto surrogate = chars ({ 0xd800 });
    juce::String longestSaved;  // the longest name a preset file takes (255 bytes with the extension), in 4-byte characters
    for (int i = 0; i < (SPCZPresetFile::maxNameBytes - 15) / 4; ++i)
        longestSaved += chars ({ 0x1f600 });
    juce::String longestTag;  // the longest preset name a state's other slot takes
    for (int i = 0; i < 1019; ++i)
        longestTag += chars ({ 0x10348 });

    juce::String everyControl, everyControlCleaned;
    for (juce::juce_wchar c = 1; c < 32; ++c)
    {
        everyControl += juce::String::charToString (c);
        everyControlCleaned += (c == '\t' || c == '\n' || c == '\r') ? juce::String::charToString (c) : fffd;
    }

    enum class Entry { fileName, hostState };
    struct Case
    {
        const char* what;
        Entry entry;
        juce::String name, cleanedName;
        std::function<Mappings()> mappings;
    };

    const Case cases[] = {
        { "plain name, no mappings", Entry::fileName, "Kick check", "Kick check", [] { return Mappings(); } },
        { "one mapping", Entry::fileName, "Kick", "Kick", [] { return Mappings { { 20, 3, "tilt" } }; } },
        { "every controller mapped", Entry::fileName, "Full", "Full", everyController },
        { "as many mappings as a state holds, half out of range", Entry::fileName, "Half", "Half", halfOutOfRange },
        { "every control character", Entry::fileName, everyControl, everyControlCleaned, [] { return Mappings(); } },
        { "a lone surrogate", Entry::fileName, "x" + surrogate, "x" + fffd, [] { return Mappings { { 1, 1, "speed" } }; } },
        { "U+FFFE and U+FFFF", Entry::fileName, chars ({ 'a', 0xfffe, 0xffff }), "a" + fffd + fffd, [] { return Mappings(); } },
        { "a file name that is not UTF-8: a character above U+10FFFF", Entry::fileName, bytes ("x\xf4\x90\x80\x80"), "x" + fffd + fffd + fffd + fffd, everyController },
        { "a file name that is not UTF-8: a surrogate pair in two 3-byte parts", Entry::fileName, bytes ("\xed\xa0\xbd\xed\xb8\x80"), fffd + fffd, [] { return Mappings(); } },
        { "a name that starts with a tilde", Entry::fileName, "~mix", "~mix", [] { return Mappings(); } },
        { "4-byte UTF-8", Entry::fileName, chars ({ 'K', 0x1f941 }), chars ({ 'K', 0x1f941 }), [] { return Mappings(); } },
        { "the longest file name", Entry::fileName, longestSaved, longestSaved, [] { return Mappings(); } },
        { "4-byte UTF-8 in a host's state", Entry::hostState, chars ({ 0x1f600, '<', '&', '"' }), chars ({ 0x1f600, '<', '&', '"' }), halfOutOfRange },
        { "the longest name in a host's state", Entry::hostState, longestTag, longestTag, everyController },
    };

    juce::TemporaryFile tempDir;
    const auto dir = tempDir.getFile();
    ASSERT_TRUE (dir.createDirectory().wasOk());
    for (const auto* sub : { "in", "a", "b" })
        ASSERT_TRUE (dir.getChildFile (sub).createDirectory().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        SPCZProcessor p;
        {
            const auto withMaps = stateWithMappings (p, c.mappings());
            ASSERT_TRUE (p.restoreHostState (withMaps.getData(), (int) withMaps.getSize()));
            ASSERT_EQ (p.midiLearn.getMappings(), c.mappings());
        }

        if (c.entry == Entry::fileName)
        {
            const auto in = fileNamed (dir.getChildFile ("in"), c.name + ".spectrumpreset", handMadePreset);
            const auto loaded = SPCZPresetFile::load (p, in);
            ASSERT_TRUE (loaded.ok) << loaded.message;
        }
        else
        {
            // A state whose other slot carries the name, in the form the framework writes.
            const auto base = stateWithMappings (p, c.mappings());
            auto xml = juce::AudioProcessor::getXmlFromBinary (base.getData(), (int) base.getSize());
            auto* other = new juce::XmlElement ("OTHER");
            other->setAttribute ("preset", "user:" + c.name);
            for (const auto* id : ids)
            {
                auto* e = other->createNewChildElement ("P");
                e->setAttribute ("id", id);
                e->setAttribute ("v", 0.25);
            }
            auto* compare = xml->getChildByName ("COMPARE");
            compare->setAttribute ("active", "B");
            compare->addChildElement (other);
            juce::MemoryBlock m;
            juce::AudioProcessor::copyXmlToBinary (*xml, m);
            ASSERT_TRUE (p.restoreHostState (m.getData(), (int) m.getSize()));
            p.selectCompareSlot (SPCZProcessor::A);
        }

        EXPECT_EQ (bytesOf (p.userPresetName.get()), bytesOf (c.cleanedName)) << hex (p.userPresetName.get());

        // The name now travels in the other slot's preset tag.
        p.selectCompareSlot (SPCZProcessor::B);

        // Host state: written, read by a fresh instance, written again.
        const auto first = stateOf (p);
        SPCZProcessor q;
        ASSERT_TRUE (q.restoreHostState (first.getData(), (int) first.getSize()));
        const auto second = stateOf (q);
        EXPECT_TRUE (second == first);
        EXPECT_EQ (q.midiLearn.getMappings(), p.midiLearn.getMappings());
        q.selectCompareSlot (SPCZProcessor::A);
        EXPECT_EQ (bytesOf (q.userPresetName.get()), bytesOf (c.cleanedName));

        // Preset file: saved under the name the user gave, loaded, saved again elsewhere.
        if (c.entry == Entry::fileName)
        {
            const auto inA = juce::File (bytes (bytesOf (dir.getChildFile ("a").getFullPathName()) + "/" + bytesOf (c.name)));
            const auto saved = SPCZPresetFile::save (p, inA);
            ASSERT_TRUE (saved.ok) << saved.message;

            SPCZProcessor r;
            const auto again = SPCZPresetFile::load (r, saved.file);
            ASSERT_TRUE (again.ok) << again.message;
            EXPECT_EQ (values (r), values (p));
            EXPECT_EQ (bytesOf (r.userPresetName.get()), bytesOf (c.cleanedName));

            const auto inB = juce::File (bytes (bytesOf (dir.getChildFile ("b").getFullPathName()) + "/" + bytesOf (c.name)));
            const auto savedAgain = SPCZPresetFile::save (r, inB);
            ASSERT_TRUE (savedAgain.ok) << savedAgain.message;
            EXPECT_TRUE (readAll (saved.file) == readAll (savedAgain.file));

            saved.file.deleteFile();
            savedAgain.file.deleteFile();
        }
    }

    dir.deleteRecursively();
}

// The mappings a state holds are those a state can hold: 16 x 128. A learn at the limit takes
// the place of the oldest mapping that drives nothing; a state with more (as an earlier version
// could write) keeps the ones that drive something. Every state written reads back.
TEST (WrittenReadsBack, MappingsStayWithinWhatAStateHolds)
{
    // 2048 mappings of tilt, every other one out of range (the first of them on controller 200).
    Mappings tiltHalfOut;
    for (int ch = 1; ch <= 16; ++ch)
        for (int cc = 0; cc < 128; ++cc)
            tiltHalfOut.push_back ({ cc % 2 == 0 ? cc + 200 : cc, ch, "tilt" });
    Mappings tiltAll;
    for (int ch = 1; ch <= 16; ++ch)
        for (int cc = 0; cc < 128; ++cc)
            tiltAll.push_back ({ cc, ch, "tilt" });

    auto without = [] (Mappings m, size_t index) { m.erase (m.begin() + (std::ptrdiff_t) index); return m; };

    struct Case
    {
        const char* what;
        Mappings stored;
        std::function<void (SPCZProcessor&)> action;
        Mappings expected;
        std::pair<int, int> driving;  // a channel and controller that must drive speed afterwards
    };
    const Case cases[] = {
        { "a learn at the limit replaces the oldest mapping that drives nothing", tiltHalfOut,
          [] (SPCZProcessor& p) { learn (p, 1, 0, "speed"); },
          plusOne (without (tiltHalfOut, 0), { 0, 1, "speed" }), { 1, 0 } },
        { "a learn of a controller that is mapped replaces that mapping", tiltAll,
          [] (SPCZProcessor& p) { learn (p, 3, 5, "speed"); },
          plusOne (without (tiltAll, 2 * 128 + 5), { 5, 3, "speed" }), { 3, 5 } },
        { "a state with one mapping too many keeps those that drive something",
          plusOne (tiltHalfOut, { 7, 9, "speed" }), {},
          without (plusOne (tiltHalfOut, { 7, 9, "speed" }), 0), { 9, 7 } },
        { "a state with twice as many keeps the later of each controller",
          [&] { auto m = tiltAll; for (auto x : tiltAll) m.push_back ({ x.cc, x.channel, "speed" }); return m; }(), {},
          [&] { Mappings m; for (auto x : tiltAll) m.push_back ({ x.cc, x.channel, "speed" }); return m; }(), { 16, 127 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SPCZProcessor p;
        const auto stored = stateWithMappings (p, c.stored);
        ASSERT_TRUE (p.restoreHostState (stored.getData(), (int) stored.getSize()));
        if (c.action)
            c.action (p);

        EXPECT_EQ (p.midiLearn.getMappings(), c.expected);

        const auto first = stateOf (p);
        SPCZProcessor q;
        ASSERT_TRUE (q.restoreHostState (first.getData(), (int) first.getSize()));
        EXPECT_TRUE (stateOf (q) == first);
        EXPECT_EQ (q.midiLearn.getMappings(), c.expected);

        sendCc (q, c.driving.first, c.driving.second, 0);
        EXPECT_FLOAT_EQ (plain (q, "speed"), 0.1f);
    }
}

// A learn for an ID that names no parameter is no mapping: the learn ends as cancelled.
TEST (WrittenReadsBack, LearningWhatIsNoParameterCancels)
{
    SPCZProcessor p;
    learn (p, 1, 1, "tilt");
    const auto before = p.midiLearn.getMappings();
    const auto state = stateOf (p);

    int calls = 0;
    p.midiLearn.onStateChange = [&] { ++calls; };
    learn (p, 2, 2, bytes ("nothing\x01"));
    p.midiLearn.onStateChange = nullptr;

    EXPECT_EQ (p.midiLearn.state.load(), MidiLearnManager::idle);
    EXPECT_EQ (calls, 3);  // listening, captured, idle
    EXPECT_EQ (p.midiLearn.getMappings(), before);
    EXPECT_TRUE (stateOf (p) == state);
}

// A host's state whose mapping names no parameter, with a long text that would grow when written
// (every character but ASCII is written as a character reference): the mapping is dropped as it
// comes in, and the state written afterwards is small and reads back.
TEST (WrittenReadsBack, MappingsOfNoParameterAreDroppedOnTheWayIn)
{
    SPCZProcessor source;
    learn (source, 1, 2, "tilt");
    const auto good = stateOf (source);
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (good.getData(), 4));
    auto text = std::string (static_cast<const char*> (good.getData()) + 8, length);
    std::string e200k;
    for (int i = 0; i < 200000; ++i)
        e200k += "\xc3\xa9";
    const auto at = text.find ("<MIDI_MAPPINGS>");
    ASSERT_NE (at, std::string::npos);
    text.insert (at + 15, "<MAP cc=\"3\" ch=\"1\" param=\"" + e200k + "\"/>");
    const auto hostile = spcz::hoststate::wrapText (text.data(), text.size());
    ASSERT_GT (hostile.getSize(), 400000u);

    SPCZProcessor p;
    ASSERT_TRUE (p.restoreHostState (hostile.getData(), (int) hostile.getSize()));
    EXPECT_EQ (p.midiLearn.getMappings(), (Mappings { { 2, 1, "tilt" } }));

    const auto written = stateOf (p);
    EXPECT_LT (written.getSize(), 4096u);
    SPCZProcessor q;
    EXPECT_TRUE (q.restoreHostState (written.getData(), (int) written.getSize()));
}

// The writers check what they write against their readers: whatever reaches them, a state the
// host stores loads again, and a preset file that would not load is not written.
TEST (WrittenReadsBack, WhatTheReaderWouldRefuseIsNotWritten)
{
    {
        SCOPED_TRACE ("host state with a name set around the ways names come in");
        SPCZProcessor p;
        gesture (p, "tilt", 2.0f);
        p.userPresetName = bytes ("bad\x01");
        p.selectCompareSlot (SPCZProcessor::B);
        gesture (p, "speed", 3.0f);

        const auto state = stateOf (p);
        SPCZProcessor q;
        ASSERT_TRUE (q.restoreHostState (state.getData(), (int) state.getSize()));
        EXPECT_EQ (values (q), values (p));
        EXPECT_EQ (q.getOtherSlot().values, p.getOtherSlot().values);
        EXPECT_EQ (q.activeSlot.load(), SPCZProcessor::B);
    }
    {
        SCOPED_TRACE ("preset with a text the reader refuses");
        juce::TemporaryFile tempDir;
        const auto dir = tempDir.getFile();
        ASSERT_TRUE (dir.createDirectory().wasOk());
        const auto target = dir.getChildFile ("Mine.spectrumpreset");
        ASSERT_TRUE (target.replaceWithText ("old"));

        SPCZProcessor p;
        p.apvts.state.setProperty ("note", bytes ("a\x02"), nullptr);
        const auto saved = SPCZPresetFile::save (p, target);
        EXPECT_FALSE (saved.ok);
        EXPECT_TRUE (saved.message.isNotEmpty());
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_TRUE (p.userPresetName.isEmpty());
        dir.deleteRecursively();
    }
}

// A file whose name is not whole UTF-8 (here Latin-1) is neither loaded nor saved to: the
// framework's file and string functions would read such a path past its end. The message names
// the file by its cleaned name.
TEST (WrittenReadsBack, AFileNameThatIsNotUtf8IsRefusedByName)
{
    juce::TemporaryFile tempDir;
    const auto dir = tempDir.getFile();
    ASSERT_TRUE (dir.createDirectory().wasOk());
    const auto folder = bytesOf (dir.getFullPathName());

    struct Case { const char* what; std::string name; bool whole; };
    const Case cases[] = {
        { "Latin-1", "caf\xe9", false },
        { "a lone continuation byte", "a\x80" "b", false },
        { "a sequence cut short before the extension", "ab\xf0\x9f", false },
        { "an overlong zero", "a\xc0\x80", false },
        { "a surrogate is whole, and cleaned", "x\xed\xa0\x80", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (spcz::xmltext::isWholeUtf8 ((c.name + ".spectrumpreset").c_str()), c.whole);
        if (c.whole)
            continue;

        SPCZProcessor p;
        gesture (p, "tilt", 2.0f);
        const auto before = values (p);

        const auto in = fileNamed (dir, bytes (c.name + ".spectrumpreset"), handMadePreset);
        const auto loaded = SPCZPresetFile::load (p, in);
        EXPECT_FALSE (loaded.ok);
        const auto shown = "\"" + spcz::xmltext::cleaned (bytes (c.name + ".spectrumpreset")) + "\"";
        EXPECT_TRUE (loaded.message.startsWith (shown)) << loaded.message;
        EXPECT_EQ (values (p), before);
        EXPECT_TRUE (p.userPresetName.isEmpty());

        const auto target = folder + "/" + c.name + "-saved";
        const auto saved = SPCZPresetFile::save (p, juce::File (bytes (target)));
        EXPECT_FALSE (saved.ok);
        EXPECT_TRUE (saved.message.isNotEmpty());
        EXPECT_NE (::access ((target + ".spectrumpreset").c_str(), F_OK), 0);
        EXPECT_NE (::access (target.c_str(), F_OK), 0);
        EXPECT_TRUE (p.userPresetName.isEmpty());

        ::unlink ((folder + "/" + c.name + ".spectrumpreset").c_str());
    }
}

// A state holding values between a parameter's steps or outside its range is written back the
// same by every instance that reads it, whatever that instance held before.
TEST (WrittenReadsBack, AStateIsWrittenBackTheSameWhateverTheInstanceHeldBefore)
{
    auto state = [] (const char* speed, const char* tilt, const char* range, const char* peak)
    {
        const auto text = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SpectrumAnalyzer program=\"0\">")
                          + "<PARAM id=\"speed\" value=\"" + speed + "\"/><PARAM id=\"tilt\" value=\"" + tilt
                          + "\"/><PARAM id=\"range\" value=\"" + range + "\"/><PARAM id=\"peak\" value=\"" + peak
                          + "\"/><COMPARE active=\"A\"/></SpectrumAnalyzer>";
        return spcz::hoststate::wrapText (text.data(), text.size());
    };

    const juce::MemoryBlock inputs[] = {
        state ("1.399999737739563", "2.5", "1", "1"),  // just off a step of speed
        state ("0.333", "2.35", "1.7", "0.5"),          // between steps
        state ("9", "-3", "7", "2"),                     // outside the ranges
        [] { const std::string t = "<SpectrumAnalyzer><PARAM id=\"tilt\"/><PARAM id=\"speed\" value=\"\"/></SpectrumAnalyzer>";
             return spcz::hoststate::wrapText (t.data(), t.size()); }(),  // entries without a value
    };
    const juce::MemoryBlock befores[] = { state ("1.4", "4.5", "1", "1"), state ("3", "1", "0", "0"), state ("0.1", "6", "2", "1"),
                                          state ("5", "0", "0", "0") };

    for (const auto& in : inputs)
    {
        SPCZProcessor p;
        ASSERT_TRUE (p.restoreHostState (in.getData(), (int) in.getSize()));
        const auto written = stateOf (p);

        for (const auto& before : befores)
        {
            SPCZProcessor q;
            ASSERT_TRUE (q.restoreHostState (before.getData(), (int) before.getSize()));
            ASSERT_TRUE (q.restoreHostState (written.getData(), (int) written.getSize()));
            EXPECT_TRUE (stateOf (q) == written) << textOfState (stateOf (q)) << "\n" << textOfState (written);
            ASSERT_TRUE (q.restoreHostState (in.getData(), (int) in.getSize()));
            EXPECT_TRUE (stateOf (q) == written) << textOfState (stateOf (q)) << "\n" << textOfState (written);
        }
    }

    // An entry without a value, or with an empty one, gives the parameter its default.
    SPCZProcessor p;
    ASSERT_TRUE (p.restoreHostState (befores[1].getData(), (int) befores[1].getSize()));
    ASSERT_TRUE (p.restoreHostState (inputs[3].getData(), (int) inputs[3].getSize()));
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f);
    EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f);
}

// Held to the limit, a list drops what drives nothing: a later mapping that names no parameter
// does not take a controller from the parameter mapped to it before.
TEST (WrittenReadsBack, AMappingOfNoParameterTakesNoControllerAtTheLimit)
{
    SPCZProcessor p;
    Mappings tiltAll;
    for (int ch = 1; ch <= 16; ++ch)
        for (int cc = 0; cc < 128; ++cc)
            tiltAll.push_back ({ cc, ch, "tilt" });

    juce::ValueTree maps ("MIDI_MAPPINGS");
    for (const auto& m : plusOne (tiltAll, { 0, 1, "nothing" }))
    {
        juce::ValueTree e ("MAP");
        e.setProperty ("cc", m.cc, nullptr);
        e.setProperty ("ch", m.channel, nullptr);
        e.setProperty ("param", m.paramID, nullptr);
        maps.appendChild (e, nullptr);
    }
    p.apvts.state.appendChild (maps, nullptr);
    p.midiLearn.restoreFromState();

    EXPECT_EQ (p.midiLearn.getMappings(), tiltAll);
    sendCc (p, 1, 0, 0);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 0.0f);
}
