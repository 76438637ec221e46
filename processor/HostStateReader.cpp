#include "processor/HostStateReader.h"

#include "processor/MidiLearnManager.h"
#include "processor/SafeXml.h"
#include "processor/StateFormat.h"
#include "processor/StrictNumbers.h"

#include <limits>

namespace spcz::hoststate
{

namespace
{
    constexpr juce::uint32 wrapperMagic = 0x21324356;

    // A preset tag names a factory program or a user preset file.
    constexpr int maxTagLength = 1024;

    using namespace spcz::stateformat;
    using safexml::Element;

    // The part of the text the state format defines; the rest is skipped unread.
    const safexml::Shape& stateShape()
    {
        static const safexml::Shape shape {
            "SpectrumAnalyzer", { "program" }, {
                { "PARAM", { "id", "value" }, {} },
                { "MIDI_MAPPINGS", {}, { { nullptr, { "cc", "ch", "param" }, {}, "MAP" } } },
                { "COMPARE", { "active" }, {
                    { "OTHER", { "preset" }, { { "P", { "id", "v" }, {} } } },
                } },
            }
        };
        return shape;
    }

    juce::var numberOrNaN (const Element& e, const char* name)
    {
        const auto v = parseFiniteNumber (e.getStringAttribute (name));
        return v.has_value() ? *v : std::numeric_limits<double>::quiet_NaN();
    }

    juce::var integerOrMinusOne (const Element& e, const char* name)
    {
        return parseInteger (e.getStringAttribute (name)).value_or (-1);
    }

    // One entry per known parameter: "id" and the number under valueName. Returns false when
    // a parameter's id is given twice; entries for unknown ids are dropped.
    bool readEntry (const Element& e, const juce::Identifier& type, const char* valueName,
                    const juce::StringArray& parameterIds, juce::StringArray& seen, juce::ValueTree& into)
    {
        const auto id = e.getStringAttribute ("id");

        if (! parameterIds.contains (id))
            return true;  // dropped, so only known ids need tracking

        if (seen.contains (id))
            return false;

        seen.add (id);

        juce::ValueTree entry (type);
        entry.setProperty ("id", id, nullptr);
        if (e.hasAttribute (valueName))
            entry.setProperty (valueName, numberOrNaN (e, valueName), nullptr);
        into.appendChild (entry, nullptr);
        return true;
    }

    // The mappings of known parameters, at most MidiLearnManager::maxMappings of them (the
    // ones that drive something kept first); a mapping that names no parameter is dropped.
    void readMappings (const Element& list, const juce::StringArray& parameterIds, juce::ValueTree& into)
    {
        std::vector<MidiLearnManager::Mapping> read;

        for (const auto& child : list.getChildren())
        {
            const auto index = parameterIds.indexOf (child.getStringAttribute ("param"));

            if (index >= 0)
                read.push_back ({ integerOrMinusOne (child, "cc"), integerOrMinusOne (child, "ch"), parameterIds[index] });
        }

        MidiLearnManager::keepWithin (read, (size_t) MidiLearnManager::maxMappings, [] (const juce::String&) { return true; });

        juce::ValueTree mappings (MidiLearnManager::mappingsType);

        for (const auto& m : read)
        {
            juce::ValueTree map (mapType);
            map.setProperty ("cc", m.cc, nullptr);
            map.setProperty ("ch", m.channel, nullptr);
            map.setProperty ("param", m.paramID, nullptr);
            mappings.appendChild (map, nullptr);
        }

        into.appendChild (mappings, nullptr);
    }

    bool readCompare (const Element& compare, const juce::StringArray& parameterIds, juce::ValueTree& into)
    {
        juce::ValueTree out (compareType);
        const auto active = compare.getStringAttribute ("active");
        if (active == "A" || active == "B")
            out.setProperty ("active", active, nullptr);

        bool haveOther = false;

        for (const auto& other : compare.getChildren())
        {
            if (! other.hasTagName (otherType.toString()))
                continue;

            if (std::exchange (haveOther, true))
                return false;

            // A tag longer than any preset name can be names nothing: it is dropped, and the
            // slot's settings are read without it.
            juce::ValueTree o (otherType);
            if (other.hasAttribute ("preset"))
            {
                const auto tag = other.getStringAttribute ("preset");
                if (tag.length() <= maxTagLength)
                    o.setProperty ("preset", tag, nullptr);
            }

            juce::StringArray seen;
            for (const auto& p : other.getChildren())
                if (p.hasTagName (pType.toString()) && ! readEntry (p, pType, "v", parameterIds, seen, o))
                    return false;

            out.appendChild (o, nullptr);
        }

        into.appendChild (out, nullptr);
        return true;
    }

    std::unique_ptr<Element> unwrap (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes < (int) wrapperHeaderBytes + 1
            || juce::ByteOrder::littleEndianInt (data) != wrapperMagic)
            return {};

        const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length == 0 || length > (size_t) sizeInBytes - wrapperHeaderBytes || length > maxTextBytes)
            return {};

        safexml::Limits limits;
        limits.maxBytes = maxTextBytes;
        return safexml::parse (juce::addBytesToPointer (data, wrapperHeaderBytes), length, stateShape(), limits);
    }
}

// The result is numBytes + 9 bytes long: 5 bytes of text give 4 + 4 + 5 + 1 = 14. The size limit
// is not applied here, so unwrap() can refuse what this builds.
juce::MemoryBlock wrapText (const void* text, size_t numBytes)
{
    juce::MemoryBlock m;
    juce::MemoryOutputStream out (m, false);
    out.writeInt ((int) wrapperMagic);
    out.writeInt ((int) numBytes);
    out.write (text, numBytes);
    out.writeByte (0);
    // The stream may have grown the block beyond what was written; flushing trims it to the exact
    // size before it is returned.
    out.flush();
    return m;
}

juce::ValueTree read (const void* data, int sizeInBytes, const juce::StringArray& parameterIds)
{
    const auto xml = unwrap (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (rootType.toString()))
        return {};

    juce::ValueTree tree (rootType);

    if (xml->hasAttribute ("program"))
        tree.setProperty ("program", integerOrMinusOne (*xml, "program"), nullptr);

    juce::StringArray seenParams;
    bool haveMappings = false, haveCompare = false;

    for (const auto& child : xml->getChildren())
    {
        bool ok = true;

        if (child.hasTagName (paramType.toString()))
            ok = readEntry (child, paramType, "value", parameterIds, seenParams, tree);
        else if (child.hasTagName (MidiLearnManager::mappingsType.toString()))
        {
            ok = ! std::exchange (haveMappings, true);
            if (ok)
                readMappings (child, parameterIds, tree);
        }
        else if (child.hasTagName (compareType.toString()))
            ok = ! std::exchange (haveCompare, true) && readCompare (child, parameterIds, tree);

        if (! ok)
            return {};
    }

    return tree;
}

} // namespace spcz::hoststate
