#include "tests/support/ServicesTestUtil.h"
#include "processor/HostStateReader.h"

#include <functional>

using namespace servicestest;

namespace
{
using Mappings = std::vector<MidiLearnManager::Mapping>;

// A processor with something in every part of its state: parameters, a program, two MIDI
// mappings and slot B active with A's settings in the other slot.
void configure (SPCZProcessor& p)
{
    // The program comes before the two gestures, so slot A ends up as program 7 with tilt moved to
    // 2.3 and bypass on. The tests later look for exactly this mix in the parked slot.
    p.setCurrentProgram (7);
    gesture (p, "tilt", 2.3f);
    gesture (p, "bypass", 1.0f);
    // The order of the two learns is the order of the saved MAP elements: the layout test expects
    // tilt with controller 20 on channel 3 as the first child.
    learn (p, 3, 20, "tilt");
    learn (p, 1, 7, "speed");
    // The switch parks A's settings in the other slot under the tag "program:7". Program 11 must
    // follow it, or both slots would hold the same settings and a mix-up between them would go
    // unnoticed.
    p.selectCompareSlot (SPCZProcessor::B);
    p.setCurrentProgram (11);
    gesture (p, "range", 0.0f);
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& m)
{
    // Gives null when the block lacks JUCE's header or its text does not parse, so callers that
    // dereference the result at once rely on the block being a good one.
    return juce::AudioProcessor::getXmlFromBinary (m.getData(), (int) m.getSize());
}

juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary (xml, m);
    return m;
}

// The binary wrapper around any text, well-formed or not.
juce::MemoryBlock wrapText (const std::string& text)
{
    return spcz::hoststate::wrapText (text.data(), text.size());
}

// The text inside a wrapped state.
std::string textOf (const juce::MemoryBlock& m)
{
    // JUCE's wrapper is a four-byte marker, a four-byte little-endian text length, then the text,
    // which is why the length is read at offset 4 and the text at offset 8. The length leaves out
    // the closing zero byte. There is no check here, so the block must be well formed and at least
    // eight bytes long.
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (m.getData(), 4));
    return std::string (static_cast<const char*> (m.getData()) + 8, length);
}

std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is changed. A missing match is reported as a test failure and the text
    // comes back unedited; without that report, a change in the saved layout would quietly turn a
    // crafted case into a second test of the good state.
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace (at, from.size(), to);
    return text;
}

juce::XmlElement* childWithId (juce::XmlElement& parent, const char* tag, const char* id)
{
    // Looks at direct children only and returns the first match, or null. The parent keeps
    // ownership of the element, so the pointer is good only as long as the parent's tree is.
    for (auto* c : parent.getChildWithTagNameIterator (tag))
        if (c->getStringAttribute ("id") == id)
            return c;
    return nullptr;
}
}

TEST (HostState, RoundTripIntoAFreshInstanceRestoresEverything)
{
    SPCZProcessor a;
    configure (a);
    const auto state = stateOf (a);

    SPCZProcessor b;
    // Gives the fresh instance a speed of its own and a gesture before the restore, so the later
    // checks show that old values are overwritten and that the undo list ends up empty.
    gesture (b, "speed", 4.0f);
    restore (b, state);

    EXPECT_EQ (values (b), values (a));
    EXPECT_EQ (b.getCurrentProgram(), a.getCurrentProgram());
    EXPECT_EQ (b.getCurrentProgram(), 11);
    EXPECT_EQ (b.midiLearn.getMappings(), a.midiLearn.getMappings());
    EXPECT_EQ (b.midiLearn.getMappings().size(), 2u);
    EXPECT_EQ (b.activeSlot.load(), SPCZProcessor::B);
    EXPECT_EQ (b.getOtherSlot(), a.getOtherSlot());
    EXPECT_EQ (b.getOtherSlot().tag, juce::String ("program:7"));
    EXPECT_TRUE (b.undo.undoEntries().empty());
    EXPECT_TRUE (b.userPresetName.isEmpty());

    // The restored mapping drives its parameter, and switching to A brings A's settings.
    sendCc (b, 3, 20, 127);
    EXPECT_FLOAT_EQ (param (b, "tilt").getValue(), 1.0f);
    // The controller message above moved tilt to its maximum in slot B only. Slot A must still
    // answer with its own 2.3, which shows that the two slots do not share values after a restore.
    b.selectCompareSlot (SPCZProcessor::A);
    EXPECT_EQ (b.getCurrentProgram(), 7);
    EXPECT_NEAR (plain (b, "tilt"), 2.3f, 1e-4);

    // Both histories start empty.
    EXPECT_TRUE (b.undo.undoEntries().empty());
}

TEST (HostState, StateLayoutHasProgramMappingsAndCompareLast)
{
    SPCZProcessor a;
    configure (a);
    auto xml = xmlOf (stateOf (a));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("SpectrumAnalyzer"));
    EXPECT_EQ (xml->getIntAttribute ("program"), 11);

    // The last child is fetched by index rather than by name, because the position of COMPARE is
    // itself part of what is checked.
    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_TRUE (last->hasTagName ("COMPARE"));
    EXPECT_EQ (last->getStringAttribute ("active"), juce::String ("B"));

    auto* other = last->getChildByName ("OTHER");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getNumChildElements(), 8);
    auto* tilt = childWithId (*other, "P", "tilt");
    ASSERT_NE (tilt, nullptr);
    // With tilt running from 0 to 6, the plain value 2.3 is stored as 2.3 / 6 = 0.3833. PARAM
    // elements hold plain values instead, so the two kinds of number must not be swapped.
    EXPECT_NEAR (tilt->getDoubleAttribute ("v"), 2.3 / 6.0, 1e-6);  // normalised, not plain

    auto* maps = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (maps, nullptr);
    EXPECT_EQ (maps->getNumChildElements(), 2);
    EXPECT_EQ (maps->getChildElement (0)->getIntAttribute ("cc"), 20);
    EXPECT_EQ (maps->getChildElement (0)->getIntAttribute ("ch"), 3);
    EXPECT_EQ (maps->getChildElement (0)->getStringAttribute ("param"), juce::String ("tilt"));
}

TEST (HostState, StateWithoutCompareLeavesTheOtherSlotEmptyWithAActive)
{
    SPCZProcessor a;
    configure (a);
    auto xml = xmlOf (stateOf (a));
    xml->removeChildElement (xml->getChildByName ("COMPARE"), true);

    SPCZProcessor b;
    // Slot B is made active first, so that ending on A can only come from the restore and not from
    // the starting state.
    b.selectCompareSlot (SPCZProcessor::B);
    restore (b, wrap (*xml));
    EXPECT_EQ (b.activeSlot.load(), SPCZProcessor::A);
    EXPECT_TRUE (b.getOtherSlot().values.empty());

    b.selectCompareSlot (SPCZProcessor::B);  // the next switch copies the current settings
    EXPECT_EQ (values (b), values (a));
}

// Bad or crafted host states: each either changes nothing at all, or restores what it can with
// the documented clamping while the mappings and the other slot it carries stay intact.
TEST (HostState, CraftedStates)
{
    SPCZProcessor source;
    configure (source);
    const auto good = stateOf (source);
    const auto goodMappings = source.midiLearn.getMappings();
    const auto goodOther = source.getOtherSlot();

    using Edit = std::function<juce::MemoryBlock()>;
    using Check = std::function<void (SPCZProcessor&)>;
    auto edited = [&] (std::function<void (juce::XmlElement&)> f)
    {
        return [&good, f]
        {
            auto xml = xmlOf (good);
            f (*xml);
            return wrap (*xml);
        };
    };
    // The good state's text with its first occurrence of from replaced by to.
    auto textEdit = [&good] (std::string from, std::string to)
    {
        return [&good, from, to] { return wrapText (replaced (textOf (good), from, to)); };
    };
    auto deep = [] (const std::string& head, int levels, const std::string& tail)
    {
        std::string t = head;
        for (int i = 0; i < levels; ++i)
            t += "<a>";
        for (int i = 0; i < levels; ++i)
            t += "</a>";
        return t + tail;
    };
    auto setParam = [] (const char* id, const char* value)
    {
        return [=] (juce::XmlElement& x) { childWithId (x, "PARAM", id)->setAttribute ("value", value); };
    };
    auto setV = [] (const char* id, const char* value)
    {
        return [=] (juce::XmlElement& x) { childWithId (*x.getChildByName ("COMPARE")->getChildByName ("OTHER"), "P", id)->setAttribute ("v", value); };
    };

    struct Case { const char* name; Edit bytes; bool accepted; Check check; };
    const Case cases[] = {
        { "empty", [] { return juce::MemoryBlock(); }, false, {} },
        { "random bytes", []
          {
              juce::MemoryBlock m (4096);
              juce::Random r (42);
              r.fillBitsRandomly (m.getData(), m.getSize());
              return m;
          }, false, {} },
        { "truncated", [&] { return juce::MemoryBlock (good.getData(), good.getSize() / 2); }, false, {} },
        { "cut inside the header", [&] { return juce::MemoryBlock (good.getData(), 6); }, false, {} },
        { "declared length beyond the data", [&]
          {
              auto m = good;
              static_cast<juce::uint32*> (m.getData())[1] = 0x7fffffff;
              return m;
          }, false, {} },
        { "plain XML text", [] { juce::MemoryBlock m; m.append ("<SpectrumAnalyzer/>", 19); return m; }, false, {} },
        { "document type with entities", [&]
          {
              auto text = replaced (textOf (good), "<SpectrumAnalyzer ", "<SpectrumAnalyzer x=\"&l1;\" ");
              return wrapText ("<!DOCTYPE SpectrumAnalyzer [<!ENTITY l0 \"lollollollollollollollollollol\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">]>" + text);
          }, false, {} },
        { "document type without entities", [&] { return wrapText ("<!DOCTYPE SpectrumAnalyzer>" + textOf (good)); }, false, {} },
        { "nesting 26000 levels deep", [&] { return wrapText (deep ("<SpectrumAnalyzer>", 26000, "</SpectrumAnalyzer>")); }, false, {} },
        { "nesting deeper than the limit inside the compare slot", textEdit ("<COMPARE active=\"B\">", deep ("<COMPARE active=\"B\">", 40, "")), false, {} },
        { "a processing instruction followed by text, alone", [] { return wrapText ("<?x?>a"); }, false, {} },
        { "an unterminated character reference at the very end", [&]
          {
              const auto text = textOf (good);
              return wrapText (text.substr (0, text.find ("/>")) + " x=\"&#x");
          }, false, {} },
        { "0xFF inside a closing tag", textEdit ("</COMPARE>", "</COMPA\xffRE>"), false, {} },
        { "0xFF inside an attribute value", textEdit ("preset=\"program:7\"", "preset=\"program:\xff\""), false, {} },
        { "a zero byte inside the text", textEdit ("preset=\"program:7\"", std::string ("preset=\"program:\0\"", 19)), false, {} },
        { "an attribute given twice", textEdit ("id=\"tilt\" value=\"", "id=\"tilt\" value=\"1.0\" value=\""), false, {} },
        { "an id given twice", textEdit ("id=\"tilt\"", "id=\"bypass\" id=\"peak\""), false, {} },
        { "COMPARE given twice", textEdit ("<COMPARE ", "<COMPARE active=\"A\"/><COMPARE "), false, {} },
        { "MIDI_MAPPINGS given twice", textEdit ("<MIDI_MAPPINGS>", "<MIDI_MAPPINGS/><MIDI_MAPPINGS>"), false, {} },
        { "OTHER given twice", textEdit ("<OTHER ", "<OTHER preset=\"program:3\"/><OTHER "), false, {} },
        { "a P id given twice", textEdit ("<P id=\"tilt\"", "<P id=\"tilt\" v=\"0.1\"/><P id=\"tilt\""), false, {} },
        { "100,000 attributes on the root", [&]
          {
              std::string attributes;
              for (int i = 0; i < 100000; ++i)
                  attributes += " a" + std::to_string (i) + "=\"\"";
              return wrapText (replaced (textOf (good), "<SpectrumAnalyzer ", "<SpectrumAnalyzer" + attributes + " "));
          }, false, {} },
        { "text above the preset limit", [&]
          {
              return wrapText (replaced (textOf (good), "<SpectrumAnalyzer ", "<SpectrumAnalyzer junk=\"" + std::string (1048576, 'j') + "\" "));
          }, false, {} },
        { "a preset tag longer than any file name is dropped, the slot's settings kept", edited ([] (juce::XmlElement& x)
          {
              x.getChildByName ("COMPARE")->getChildByName ("OTHER")->setAttribute ("preset", "user:" + juce::String::repeatedString ("n", 5000));
          }), true, [&] (SPCZProcessor& p)
          {
              EXPECT_EQ (p.getOtherSlot().values, goodOther.values);
              EXPECT_TRUE (p.getOtherSlot().tag.isEmpty());
              EXPECT_EQ (values (p), values (source));
          } },
        { "foreign XML", [] { return wrap (juce::XmlElement ("SomethingElse")); }, false, {} },
        { "unknown ids", edited ([] (juce::XmlElement& x)
          {
              auto* p = x.createNewChildElement ("PARAM");
              p->setAttribute ("id", "bogus");
              p->setAttribute ("value", 3.0);
              auto* v = x.getChildByName ("COMPARE")->getChildByName ("OTHER")->createNewChildElement ("P");
              v->setAttribute ("id", "bogus");
              v->setAttribute ("v", 0.5);
          }), true, [&] (SPCZProcessor& p)
          {
              EXPECT_EQ (values (p), values (source));
              EXPECT_EQ (p.getOtherSlot(), goodOther);
          } },
        { "tilt out of range", edited (setParam ("tilt", "99")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 6.0f); } },
        { "speed below range", edited (setParam ("speed", "-5")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "speed"), 0.1f); } },
        { "source index out of range", edited (setParam ("source", "17")), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.readSettings().source, (spcz::Source) 4); } },
        { "tilt nan", edited (setParam ("tilt", "nan")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f); } },
        { "tilt inf", edited (setParam ("tilt", "inf")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f); } },
        { "speed 1e999", edited (setParam ("speed", "1e999")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f); } },
        { "tilt 1e300, finite but beyond a float", edited (setParam ("tilt", "1e300")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 6.0f); } },
        { "speed -1e300", edited (setParam ("speed", "-1e300")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "speed"), 0.1f); } },
        { "speed -inf", edited (setParam ("speed", "-inf")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f); } },
        { "tilt listed twice, the second nan", edited ([] (juce::XmlElement& x)
          {
              auto* p = x.createNewChildElement ("PARAM");
              p->setAttribute ("id", "tilt");
              p->setAttribute ("value", "nan");
          }), false, {} },
        { "tilt 1e9999999999", edited (setParam ("tilt", "1e9999999999")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f); } },
        { "tilt as words", edited (setParam ("tilt", "2 dB")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f); } },
        { "tilt with spaces and a plus sign", edited (setParam ("tilt", " +2.5 ")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 2.5f); } },
        { "tilt nan in a child of another tag", edited ([] (juce::XmlElement& x)
          {
              auto* p = x.createNewChildElement ("P");
              p->setAttribute ("id", "tilt");
              p->setAttribute ("value", "nan");
          }), true, [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (plain (p, "tilt"), 4.5f); } },
        { "a child of another tag is dropped", edited ([] (juce::XmlElement& x)
          {
              x.removeChildElement (childWithId (x, "PARAM", "speed"), true);
              auto* p = x.createNewChildElement ("SETTING");
              p->setAttribute ("id", "speed");
              p->setAttribute ("value", "2.5");
          }), true, [] (SPCZProcessor& p)
          {
              EXPECT_FLOAT_EQ (plain (p, "speed"), 1.4f);  // no PARAM for speed: it keeps its value
              auto again = xmlOf (stateOf (p));
              EXPECT_EQ (again->getChildByName ("SETTING"), nullptr);
          } },
        { "what a newer version adds anywhere is skipped, the rest read", edited ([] (juce::XmlElement& x)
          {
              x.setAttribute ("formatVersion", 7);
              auto* compare = x.getChildByName ("COMPARE");
              auto* other = compare->getChildByName ("OTHER");
              other->setAttribute ("colour", "blue");
              other->getChildByName ("P")->setAttribute ("unit", "dB");
              other->getChildByName ("P")->createNewChildElement ("CURVE")->setAttribute ("points", "1 2");
              compare->createNewChildElement ("SLOT_C")->createNewChildElement ("P")->setAttribute ("id", "tilt");
              auto* mappings = x.getChildByName ("MIDI_MAPPINGS");
              mappings->setAttribute ("mode", "relative");
              mappings->getChildElement (0)->createNewChildElement ("RANGE")->setAttribute ("lo", 0);
              childWithId (x, "PARAM", "speed")->createNewChildElement ("AUTOMATION")->createNewChildElement ("POINT");
              auto* layout = x.createNewChildElement ("LAYOUT");
              for (int i = 0; i < 20; ++i)
                  layout = layout->createNewChildElement ("PANEL");  // nesting within the parser's depth
          }), true, [&] (SPCZProcessor& p)
          {
              EXPECT_EQ (values (p), values (source));
              EXPECT_EQ (p.getOtherSlot(), goodOther);
              EXPECT_EQ (p.activeSlot.load(), SPCZProcessor::B);
          } },
        { "unknown attributes and children are not kept", edited ([] (juce::XmlElement& x)
          {
              const auto junk = juce::String::repeatedString ("j", 150000);
              x.setAttribute ("junk", junk);
              childWithId (x, "PARAM", "tilt")->setAttribute ("junk", junk);
              x.getChildByName ("COMPARE")->setAttribute ("junk", junk);
              x.getChildByName ("COMPARE")->getChildByName ("OTHER")->createNewChildElement ("EXTRA")->setAttribute ("junk", junk);
              x.getChildByName ("MIDI_MAPPINGS")->getChildElement (0)->setAttribute ("junk", junk);
              x.createNewChildElement ("EXTRA")->setAttribute ("junk", junk);
          }), true, [] (SPCZProcessor& p)
          {
              const auto again = stateOf (p);
              EXPECT_LT (again.getSize(), 2000u);
              EXPECT_EQ (textOf (again).find ("junk"), std::string::npos);
              EXPECT_EQ (textOf (again).find ("EXTRA"), std::string::npos);
          } },
        { "a processing instruction followed by text inside the root", textEdit ("<COMPARE ", "<?x?>a<COMPARE "), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.activeSlot.load(), SPCZProcessor::B); } },
        { "program 1e9999999999", edited ([] (juce::XmlElement& x) { x.setAttribute ("program", "1e9999999999"); }), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.getCurrentProgram(), 0); } },
        { "other slot v 1e9999999999", edited (setV ("tilt", "1e9999999999")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (p.getOtherSlot().values[0], param (p, "tilt").getDefaultValue()); } },
        { "other slot tag with a program number beyond an int", edited ([] (juce::XmlElement& x) { x.getChildByName ("COMPARE")->getChildByName ("OTHER")->setAttribute ("preset", "program:99999999999999999999"); }), true,
          [] (SPCZProcessor& p)
          {
              p.selectCompareSlot (SPCZProcessor::A);
              EXPECT_EQ (p.getCurrentProgram(), 0);
          } },
        { "missing PARAM", edited ([] (juce::XmlElement& x) { x.removeChildElement (childWithId (x, "PARAM", "tilt"), true); }), true,
          [] (SPCZProcessor& p)
          {
              EXPECT_FLOAT_EQ (plain (p, "tilt"), 0.7f);  // keeps its value
              auto again = xmlOf (stateOf (p));
              EXPECT_NE (childWithId (*again, "PARAM", "tilt"), nullptr);  // and is saved again
          } },
        { "other slot v nan", edited (setV ("tilt", "nan")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (p.getOtherSlot().values[0], param (p, "tilt").getDefaultValue()); } },
        { "other slot v inf", edited (setV ("speed", "inf")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (p.getOtherSlot().values[1], param (p, "speed").getDefaultValue()); } },
        { "other slot v above 1", edited (setV ("tilt", "7")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (p.getOtherSlot().values[0], 1.0f); } },
        { "other slot v 1e300", edited (setV ("tilt", "1e300")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (p.getOtherSlot().values[0], 1.0f); } },
        { "other slot v -1e300", edited (setV ("speed", "-1e300")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (p.getOtherSlot().values[1], 0.0f); } },
        { "other slot v negative", edited (setV ("tilt", "-3")), true,
          [] (SPCZProcessor& p) { EXPECT_FLOAT_EQ (p.getOtherSlot().values[0], 0.0f); } },
        { "program 99", edited ([] (juce::XmlElement& x) { x.setAttribute ("program", 99); }), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.getCurrentProgram(), 0); } },
        { "program -1", edited ([] (juce::XmlElement& x) { x.setAttribute ("program", -1); }), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.getCurrentProgram(), 0); } },
        { "program 1e300", edited ([] (juce::XmlElement& x) { x.setAttribute ("program", "1e300"); }), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.getCurrentProgram(), 0); } },
        { "program missing", edited ([] (juce::XmlElement& x) { x.removeAttribute ("program"); }), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.getCurrentProgram(), 0); } },
        { "other slot tag program:-1", edited ([] (juce::XmlElement& x) { x.getChildByName ("COMPARE")->getChildByName ("OTHER")->setAttribute ("preset", "program:-1"); }), true,
          [] (SPCZProcessor& p)
          {
              p.selectCompareSlot (SPCZProcessor::A);
              EXPECT_EQ (p.getCurrentProgram(), 0);
          } },
        { "other slot tag bogus", edited ([] (juce::XmlElement& x) { x.getChildByName ("COMPARE")->getChildByName ("OTHER")->setAttribute ("preset", "bogus"); }), true,
          [] (SPCZProcessor& p)
          {
              p.selectCompareSlot (SPCZProcessor::A);
              EXPECT_EQ (p.getCurrentProgram(), 11);  // unknown tag: name and index unchanged
          } },
        { "active slot unknown", edited ([] (juce::XmlElement& x) { x.getChildByName ("COMPARE")->setAttribute ("active", "C"); }), true,
          [] (SPCZProcessor& p) { EXPECT_EQ (p.activeSlot.load(), SPCZProcessor::A); } },
        { "mapping with cc 200", edited ([] (juce::XmlElement& x)
          {
              auto* m = x.getChildByName ("MIDI_MAPPINGS")->createNewChildElement ("MAP");
              m->setAttribute ("cc", 200);
              m->setAttribute ("ch", 1);
              m->setAttribute ("param", "ref");
          }), true, [] (SPCZProcessor& p)
          {
              EXPECT_EQ (p.midiLearn.getMappings().size(), 3u);
              sendCc (p, 1, 200 & 0x7f, 127);  // controller 72 is not mapped
              EXPECT_FLOAT_EQ (plain (p, "ref"), 0.0f);
              auto again = xmlOf (stateOf (p));
              EXPECT_EQ (again->getChildByName ("MIDI_MAPPINGS")->getNumChildElements(), 3);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The target has its own, different settings, mappings and other slot.
        SPCZProcessor p;
        gesture (p, "tilt", 0.7f);
        learn (p, 5, 1, "peak");
        p.selectCompareSlot (SPCZProcessor::B);
        gesture (p, "speed", 0.5f);
        p.selectCompareSlot (SPCZProcessor::A);
        const auto before = p.undo.capture();
        const auto mappingsBefore = p.midiLearn.getMappings();
        const auto otherBefore = p.getOtherSlot();
        const auto historyBefore = p.undo.undoEntries().size();

        const auto bytes = c.bytes();
        EXPECT_EQ (p.restoreHostState (bytes.getData(), (int) bytes.getSize()), c.accepted);

        for (auto v : values (p))
            EXPECT_TRUE (std::isfinite (v));

        if (! c.accepted)
        {
            EXPECT_EQ (p.undo.capture(), before);
            EXPECT_EQ (p.midiLearn.getMappings(), mappingsBefore);
            EXPECT_EQ (p.getOtherSlot(), otherBefore);
            EXPECT_EQ (p.activeSlot.load(), SPCZProcessor::A);
            EXPECT_EQ (p.undo.undoEntries().size(), historyBefore);
            continue;
        }

        auto mappings = p.midiLearn.getMappings();
        mappings.resize (juce::jmin (mappings.size(), goodMappings.size()));
        EXPECT_EQ (mappings, goodMappings);
        EXPECT_EQ (p.getOtherSlot().values.size(), goodOther.values.size());
        EXPECT_TRUE (p.undo.undoEntries().empty());
        c.check (p);
    }
}
