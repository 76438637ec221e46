// SPCZProcessor: factory programs, preset tags, the A/B compare slots, the host state and the
// user preset state.
#include "processor/PluginProcessor.h"
#include "processor/HostStateReader.h"
#include "processor/Presets.h"
#include "processor/StateFormat.h"
#include "processor/StrictNumbers.h"
#include "processor/XmlText.h"

#include <cmath>
#include <limits>

namespace
{
    using namespace spcz::stateformat;

    // Reads a stored number; text that is not wholly a finite number reads as NaN.
    double storedNumber (const juce::var& v)
    {
        if (v.isString())
            return spcz::parseFiniteNumber (v.toString()).value_or (std::numeric_limits<double>::quiet_NaN());
        return (double) v;
    }

    // The stored plain value of a parameter, or the parameter's default when it is missing or
    // not a finite number: a damaged number never reaches a parameter. A finite number beyond
    // what a float holds is kept at the float's limit, so the parameter's range clamps it like
    // any other value out of range.
    float plainOrDefault (const juce::RangedAudioParameter& p, const juce::var& stored)
    {
        const auto v = storedNumber (stored);
        if (std::isfinite (v))
            return (float) juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                                         (double) std::numeric_limits<float>::max(), v);
        return p.convertFrom0to1 (p.getDefaultValue());
    }

    // The plain value the parameter holds once set to v: inside its range, on its steps. The
    // tree must hold exactly that, or the value written next depends on what the parameter held
    // before (the parameter tree writes a value back only when the parameter's value changed).
    float legalPlain (const juce::RangedAudioParameter& p, float v)
    {
        return p.convertFrom0to1 (p.convertTo0to1 (v));
    }

    // A stored integer; anything that is not a finite number inside the int range reads as -1.
    int storedInt (const juce::var& v, int fallback)
    {
        if (v.isVoid())
            return fallback;
        const auto d = storedNumber (v);
        return std::isfinite (d) && d > -2147483648.0 && d < 2147483647.0 ? (int) d : -1;
    }

    // The first child, whatever its tag, whose "id" is the parameter's: the parameter tree
    // connects a parameter to any child that carries its ID.
    juce::ValueTree paramChild (const juce::ValueTree& tree, const juce::String& id)
    {
        return tree.getChildWithProperty (idId, id);
    }
}

//==============================================================================
// Factory programs

int SPCZProcessor::getNumPrograms()
{
    return (int) SPCZPresets::all().size();
}

int SPCZProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

const juce::String SPCZProcessor::getProgramName (int index)
{
    const auto& presets = SPCZPresets::all();
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? juce::String (presets[(size_t) index].name)
                                                                   : juce::String();
}

void SPCZProcessor::changeProgramName (int, const juce::String&) {}

void SPCZProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    programChangeNotice.stateRestored();  // a notice still pending is for an older program

    {
        const juce::ScopedLock whole (undo.operationLock);

        if (juce::MessageManager::existsAndIsCurrentThread())
            undo.checkpoint();

        currentProgram = index;
        userPresetName.clear();
        stagePreset (SPCZPresets::all()[(size_t) index]);
    }

    undo.handOver();

    // A host that changes the program through a parameter of its own may not pass on the values
    // the program set; this makes it read them again.
    programChangeNotice.post();
}

namespace
{
    // Set while the notice tells a value: the listeners it reaches are not a change.
    thread_local bool tellingValues = false;
}

SPCZProcessor::ProgramChangeNotice::ProgramChangeNotice (SPCZProcessor& p) : owner (p)
{
    for (auto* param : owner.getParameters())
        param->addListener (this);
}

SPCZProcessor::ProgramChangeNotice::~ProgramChangeNotice()
{
    cancelPendingUpdate();
    stopTimer();
    for (auto* param : owner.getParameters())
        param->removeListener (this);
}

void SPCZProcessor::ProgramChangeNotice::parameterValueChanged (int, float)
{
    if (! tellingValues)
        ++changes;
}

void SPCZProcessor::ProgramChangeNotice::post()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        stopTimer();
        retell = false;
        announce();
    }
    else
    {
        restoresAtPost = restores.load();
        changesAtPost = changes.load();
        retell = true;
        triggerAsyncUpdate();
    }
}

void SPCZProcessor::ProgramChangeNotice::handleAsyncUpdate()
{
    startTimer (quietMs);  // again if it runs: a program set again waits anew
}

void SPCZProcessor::ProgramChangeNotice::timerCallback()
{
    stopTimer();

    if (! retell.exchange (false) || restoresAtPost.load() != restores.load())
        return;  // the host restored a state or set another program since: this is not news

    retellValues();
    announce();
}

void SPCZProcessor::ProgramChangeNotice::announce()
{
    owner.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void SPCZProcessor::ProgramChangeNotice::retellValues()
{
    const juce::ScopedValueSetter<bool> telling (tellingValues, true);

    for (auto* param : owner.getParameters())
    {
        if (beforeTelling)
            beforeTelling();
        if (changes.load() != changesAtPost.load())
            return;
        param->sendValueChangedMessageToListeners (param->getValue());
    }
}

void SPCZProcessor::resetToDefaults()
{
    {
        const juce::ScopedLock whole (undo.operationLock);
        undo.checkpoint();
        currentProgram = 0;
        userPresetName.clear();
        stagePreset (SPCZPresets::all()[0]);
    }

    undo.handOver();
}

void SPCZProcessor::stagePreset (const SPCZPresets::Preset& preset)
{
    const auto& params = getParameters();

    for (int i = 0; i < params.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
            if (ranged->getParameterID() != "bypass")
                undo.stageValue ((size_t) i, SPCZPresets::targetFor (preset, *ranged), 1.0e-7f);
}

juce::ValueTree SPCZProcessor::committedState()
{
    // The staged values first: one handed over meanwhile is in the tree's copy (see capture).
    const auto staged = undo.stagedValues();
    juce::ValueTree state;
    {
        const juce::ScopedLock sl (midiLearn.stateLock);
        state = apvts.copyState();
    }

    const auto& params = getParameters();

    for (int i = 0; i < params.size() && i < (int) staged.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]); ranged != nullptr && ! std::isnan (staged[(size_t) i]))
            if (auto child = paramChild (state, ranged->getParameterID()); child.isValid())
                child.setProperty (valueId, ranged->convertFrom0to1 (staged[(size_t) i]), nullptr);

    return state;
}

//==============================================================================
// Preset tags

juce::String SPCZProcessor::presetTag() const
{
    const auto name = userPresetName.get();
    return name.isEmpty() ? "program:" + juce::String (currentProgram.load()) : "user:" + name;
}

void SPCZProcessor::applyPresetTag (const juce::String& tag)
{
    if (tag.startsWith ("user:"))
    {
        userPresetName = spcz::xmltext::cleaned (tag.fromFirstOccurrenceOf ("user:", false, false));
    }
    else if (tag.startsWith ("program:"))
    {
        userPresetName.clear();
        const auto n = spcz::parseInteger (tag.fromFirstOccurrenceOf ("program:", false, false)).value_or (0);
        currentProgram = juce::isPositiveAndBelow (n, getNumPrograms()) ? n : 0;
    }
}

//==============================================================================
// Compare slots. Each operation does its state work under the history's operationLock (the
// slots, the histories and the staging of the new values), so a switch, a copy, an undo or a
// host's restore on another thread run one after the other, never into each other; it tells
// the host (hands the staged values over) only after releasing it. compareLock only guards the
// stored slot for readers (the editor, the host's save).

void SPCZProcessor::selectCompareSlot (Slot slot)
{
    {
        const juce::ScopedLock whole (undo.operationLock);
        spcz::Snapshot next;

        {
            const juce::ScopedLock sl (compareLock);

            if (slot == activeSlot.load())
                return;

            auto now = undo.capture();
            next = otherSlot.values.empty() ? now : otherSlot;
            otherSlot = std::move (now);
            activeSlot = slot;

            const juce::ScopedLock hl (undo.stacksLock);
            std::swap (undo.stacks, otherSlotHistory);
        }

        undo.stage (next);  // no checkpoint: a switch is not an undo step
    }

    undo.handOver();
}

void SPCZProcessor::copyAToB()
{
    {
        const juce::ScopedLock whole (undo.operationLock);
        const auto now = undo.capture();
        spcz::Snapshot a;

        {
            const juce::ScopedLock sl (compareLock);

            if (activeSlot.load() == A)
            {
                auto oldB = std::exchange (otherSlot, now);

                if (! oldB.values.empty() && oldB != now)
                {
                    otherSlotHistory.undo.push_back (std::move (oldB));

                    if ((int) otherSlotHistory.undo.size() > undo.getCapacity())
                        otherSlotHistory.undo.erase (otherSlotHistory.undo.begin());
                }

                otherSlotHistory.redo.clear();
                otherSlotHistory.lastKnown = now;
                return;
            }

            a = otherSlot;
        }

        if (a.values.empty() || a == now)
            return;

        undo.checkpoint();
        undo.stage (a);
    }

    undo.handOver();
}

spcz::Snapshot SPCZProcessor::getOtherSlot() const
{
    const juce::ScopedLock sl (compareLock);
    return otherSlot;
}

juce::ValueTree SPCZProcessor::writeCompare() const
{
    const juce::ScopedLock sl (compareLock);

    juce::ValueTree compare (compareType);
    compare.setProperty ("active", activeSlot.load() == B ? "B" : "A", nullptr);

    if (otherSlot.values.empty())
        return compare;

    juce::ValueTree other (otherType);
    other.setProperty ("preset", otherSlot.tag, nullptr);

    const auto& params = getParameters();

    for (int i = 0; i < params.size() && i < (int) otherSlot.values.size(); ++i)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]))
        {
            juce::ValueTree p ("P");
            p.setProperty ("id", withId->getParameterID(), nullptr);
            p.setProperty ("v", (double) otherSlot.values[(size_t) i], nullptr);
            other.appendChild (p, nullptr);
        }
    }

    compare.appendChild (other, nullptr);
    return compare;
}

void SPCZProcessor::readCompare (const juce::ValueTree& compare)
{
    spcz::Snapshot read;
    const auto other = compare.isValid() ? compare.getChildWithName (otherType) : juce::ValueTree();

    if (other.isValid())
    {
        read.tag = other.getProperty ("preset").toString();

        for (auto* p : getParameters())
        {
            const auto d = p->getDefaultValue();
            auto v = d;

            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            {
                const auto entry = other.getChildWithProperty ("id", withId->getParameterID());

                if (entry.isValid() && entry.hasProperty ("v"))
                {
                    const auto stored = storedNumber (entry.getProperty ("v"));
                    v = std::isfinite (stored) ? (float) juce::jlimit (0.0, 1.0, stored) : d;
                }
            }

            read.values.push_back (v);
        }
    }

    const juce::ScopedLock sl (compareLock);
    otherSlot = std::move (read);
    activeSlot = compare.isValid() && compare.getProperty ("active").toString() == "B" ? B : A;
}

//==============================================================================
// Host state

void SPCZProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    // Never half-way through a slot switch: the live values and the stored slot belong together.
    // Staged values count as set: a save made while they are handed over is whole too.
    const juce::ScopedLock whole (undo.operationLock);
    auto state = committedState();

    state.setProperty (programId, currentProgram.load(), nullptr);
    auto compare = writeCompare();
    state.appendChild (compare, nullptr);

    // A state is handed to the host only when the reader takes it back. Should the whole state
    // not pass, the settings and both slots are kept without the mappings and the other slot's
    // preset name (the only texts in it that are not numbers or parameter IDs) rather than lost.
    const auto ids = parameterIds();
    const auto readable = [&ids] (const juce::MemoryBlock& block)
    {
        return spcz::hoststate::read (block.getData(), (int) block.getSize(), ids).isValid();
    };

    juce::MemoryBlock written;

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, written);

    if (! readable (written))
    {
        jassertfalse;
        state.removeChild (state.getChildWithName (MidiLearnManager::mappingsType), nullptr);
        compare.getChildWithName (otherType).removeProperty ("preset", nullptr);
        written.reset();

        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, written);

        if (! readable (written))
            return;
    }

    dest = std::move (written);
}

void SPCZProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreHostState (data, sizeInBytes);
}

juce::StringArray SPCZProcessor::parameterIds() const
{
    juce::StringArray ids;
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->getParameterID());
    return ids;
}

bool SPCZProcessor::restoreHostState (const void* data, int sizeInBytes)
{
    programChangeNotice.restoreBegins();  // first, before the reading takes its time

    const auto ids = parameterIds();

    // Only what the format defines, numbers already read; nothing is touched when it is refused.
    auto tree = spcz::hoststate::read (data, sizeInBytes, ids);

    if (! tree.isValid() || ! tree.hasType (apvts.state.getType()))
        return false;

    const auto program = storedInt (tree.getProperty (programId), 0);
    tree.removeProperty (programId, nullptr);

    auto compare = tree.getChildWithName (compareType);
    if (compare.isValid())
        tree.removeChild (compare, nullptr);

    programChangeNotice.stateRestored();

    {
    const juce::ScopedLock whole (undo.operationLock);

    // Every parameter gets a usable stored value before the tree goes live: a stored value
    // that is not a finite number, and an entry without a value, take the parameter's default
    // (every entry of the parameter, should it be listed twice or under another tag, since the
    // parameter tree reads any child with a parameter's ID), and a parameter without an entry
    // keeps its present value.
    for (auto child : tree)
    {
        if (! child.hasProperty (idId))
            continue;

        if (auto* ranged = apvts.getParameter (child.getProperty (idId).toString()))
        {
            const auto v = child.hasProperty (valueId) ? plainOrDefault (*ranged, child.getProperty (valueId))
                                                       : ranged->convertFrom0to1 (ranged->getDefaultValue());
            child.setProperty (valueId, legalPlain (*ranged, v), nullptr);
        }
    }

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged != nullptr && ! paramChild (tree, ranged->getParameterID()).isValid())
        {
            juce::ValueTree child (paramType);
            child.setProperty (idId, ranged->getParameterID(), nullptr);
            child.setProperty (valueId, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    // The parameter tree sets (and so tells the host of) every parameter whose value in the
    // new tree differs from its own. The tree therefore goes in with the values the parameters
    // hold, and the stored ones are staged, to be handed over once the lock is released.
    const auto& params = getParameters();
    std::vector<float> targets ((size_t) params.size(), std::numeric_limits<float>::quiet_NaN());

    for (int i = 0; i < params.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        auto* raw = ranged != nullptr ? apvts.getRawParameterValue (ranged->getParameterID()) : nullptr;
        auto child = ranged != nullptr ? paramChild (tree, ranged->getParameterID()) : juce::ValueTree();

        if (raw == nullptr || ! child.isValid())
            continue;

        targets[(size_t) i] = ranged->convertTo0to1 ((float) child.getProperty (valueId));
        child.setProperty (valueId, raw->load(), nullptr);
    }

    {
        const juce::ScopedLock sl (midiLearn.stateLock);
        apvts.replaceState (tree);
        midiLearn.restoreFromState();
    }

    currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;

    for (size_t i = 0; i < targets.size(); ++i)
        undo.stageValue (i, targets[i]);

    {
        const juce::ScopedLock sl (compareLock);
        readCompare (compare);

        const juce::ScopedLock hl (undo.stacksLock);
        undo.clear();
        otherSlotHistory = {};
    }
    }

    // The host hears every value that the restore changed, as plain value changes.
    undo.handOver (false);
    return true;
}

//==============================================================================
// User preset state

std::unique_ptr<juce::XmlElement> SPCZProcessor::userPresetXml()
{
    const juce::ScopedLock whole (undo.operationLock);
    auto state = committedState();

    state.setProperty (programId, currentProgram.load(), nullptr);

    auto mappings = state.getChildWithName (MidiLearnManager::mappingsType);
    if (mappings.isValid())
        state.removeChild (mappings, nullptr);

    return state.createXml();
}

bool SPCZProcessor::loadUserPresetState (const juce::XmlElement& xml, const juce::String& name)
{
    if (! xml.hasTagName (apvts.state.getType().toString()))
        return false;

    // The first child, whatever its tag, that carries each parameter's ID, found in one pass
    // over the children and read straight from the element tree.
    const auto& params = getParameters();
    juce::StringArray ids;
    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ids.add (ranged != nullptr ? ranged->getParameterID() : juce::String());
    }

    std::vector<const juce::XmlElement*> stored ((size_t) params.size(), nullptr);

    for (auto* child : xml.getChildIterator())
    {
        const auto i = ids.indexOf (child->getStringAttribute (idId));
        if (i >= 0 && ids[i].isNotEmpty() && stored[(size_t) i] == nullptr)
            stored[(size_t) i] = child;
    }

    {
        const juce::ScopedLock whole (undo.operationLock);
        undo.checkpoint();

        for (int i = 0; i < params.size(); ++i)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
            if (ranged == nullptr || ranged->getParameterID() == "bypass")
                continue;

            auto target = ranged->getDefaultValue();
            const auto* child = stored[(size_t) i];

            if (child != nullptr && child->hasAttribute (valueId))
                target = ranged->convertTo0to1 (plainOrDefault (*ranged, child->getStringAttribute (valueId)));

            undo.stageValue ((size_t) i, target, 1.0e-7f);
        }

        const auto program = xml.hasAttribute (programId)
                                 ? storedInt (xml.getStringAttribute (programId), 0)
                                 : 0;
        currentProgram = juce::isPositiveAndBelow (program, getNumPrograms()) ? program : 0;
        // The name of a file, which need not be UTF-8 or hold only what the states can carry.
        userPresetName = spcz::xmltext::cleaned (name);
    }

    undo.handOver();
    return true;
}
