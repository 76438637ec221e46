#include "processor/MidiLearnManager.h"

#include <algorithm>

namespace
{
    const juce::Identifier mapType ("MAP");
    const juce::Identifier ccId ("cc");
    const juce::Identifier chId ("ch");
    const juce::Identifier paramId ("param");
}

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree)
{
    for (auto& row : table)
        for (auto& entry : row)
            entry.store (nullptr);

    startTimerHz (60);
}

MidiLearnManager::~MidiLearnManager()
{
    stopTimer();
}

void MidiLearnManager::processMidi (const juce::MidiBuffer& midi)
{
    // The state is read once, so a whole block is handled in one mode even if the message thread
    // changes it meanwhile.
    const auto s = state.load();

    if (midi.isEmpty())
        return;

    for (const auto meta : midi)
    {
        // A control change is status 0xB0 .. 0xBF followed by the controller and its value.
        if (meta.numBytes < 3 || (meta.data[0] & 0xf0) != 0xb0)
            continue;

        // The bytes 0xB2, 7, 64 give channel 3, controller 7 and value 64, which is queued below
        // as 64 / 127, about 0.504. Channels count from 1 here, so the table row is channel - 1.
        const int channel = (meta.data[0] & 0x0f) + 1;
        const int cc = meta.data[1] & 0x7f;
        const int value = meta.data[2] & 0x7f;

        if (s == listening)
        {
            // Only the first controller is kept until the timer picks it up. The release store of
            // heard comes last, so a reader that sees it true with an acquire load also sees the
            // matching controller and channel.
            if (! heard.load (std::memory_order_acquire))
            {
                heardCc.store (cc, std::memory_order_relaxed);
                heardChannel.store (channel, std::memory_order_relaxed);
                heard.store (true, std::memory_order_release);
            }
            // While listening, controllers do not move parameters, even those that are already
            // mapped.
            continue;
        }

        if (auto* p = table[(size_t) channel - 1][(size_t) cc].load (std::memory_order_acquire))
        {
            int start1, size1, start2, size2;
            fifo.prepareToWrite (1, start1, size1, start2, size2);

            if (size1 + size2 < 1)
                continue;  // full: the newest value is dropped

            // One free slot may be reported in either block, depending on where the ring wraps, so
            // the start index comes from the block that has it.
            pending[(size_t) (size1 > 0 ? start1 : start2)] = { p, (float) value / 127.0f };
            fifo.finishedWrite (1);
        }
    }
}

void MidiLearnManager::timerCallback()
{
    int start1, size1, start2, size2;
    // Queued values can wrap round the end of the ring: four values from slot 510 come as 510 and
    // 511, then 0 and 1. Reading the first block before the second keeps arrival order, so a
    // controller's latest value is applied last.
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

    for (int i = 0; i < size1; ++i)
        if (auto* p = pending[(size_t) (start1 + i)].parameter)
            p->setValueNotifyingHost (pending[(size_t) (start1 + i)].value);

    for (int i = 0; i < size2; ++i)
        if (auto* p = pending[(size_t) (start2 + i)].parameter)
            p->setValueNotifyingHost (pending[(size_t) (start2 + i)].value);

    // The slots are released only after they were read; released earlier, the audio thread could
    // overwrite them during the loops.
    fifo.finishedRead (size1 + size2);

    if (state.load() == listening && heard.load (std::memory_order_acquire))
    {
        learnedCc = heardCc.load (std::memory_order_relaxed);
        learnedChannel = heardChannel.load (std::memory_order_relaxed);
        heard.store (false);
        state.store (captured);
        notify();
    }
}

void MidiLearnManager::notify()
{
    if (onStateChange)
        onStateChange();
}

void MidiLearnManager::startLearn()
{
    // heard is cleared before listening begins, so a controller left over from an earlier learn is
    // not taken for the new one.
    heard.store (false);
    learnedCc = learnedChannel = -1;
    state.store (listening);
    notify();
}

void MidiLearnManager::cancel()
{
    heard.store (false);
    state.store (idle);
    notify();
}

void MidiLearnManager::completeLearn (const juce::String& paramID)
{
    if (state.load() != captured || learnedCc < 0 || paramID.isEmpty())
        return;

    // Only a parameter of this plug-in can be learned; anything else would be written into the
    // state and drive nothing.
    if (! isParameter (paramID))
        return cancel();

    {
        const juce::ScopedLock sl (stateLock);

        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [&] (const Mapping& m)
                                        {
                                            return (m.cc == learnedCc && m.channel == learnedChannel)
                                                   || m.paramID == paramID;
                                        }),
                        mappings.end());

        // At the limit, the new mapping takes the place of one that drives nothing.
        keepWithin (mappings, (size_t) maxMappings - 1, [this] (const juce::String& id) { return isParameter (id); });
        mappings.push_back ({ learnedCc, learnedChannel, paramID });
        rebuildAtomicTable();
        saveToState();
    }

    state.store (learned);
    notify();
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock sl (stateLock);
    mappings.clear();
    rebuildAtomicTable();
    saveToState();
}

void MidiLearnManager::removeMapping (const juce::String& paramID)
{
    const juce::ScopedLock sl (stateLock);
    const auto before = mappings.size();
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&] (const Mapping& m) { return m.paramID == paramID; }),
                    mappings.end());

    // When nothing matched, the table and the state tree are left untouched.
    if (mappings.size() != before)
    {
        rebuildAtomicTable();
        saveToState();
    }
}

// When it returns false, cc and channel keep the values the caller gave them.
bool MidiLearnManager::getMappingFor (const juce::String& paramID, int& cc, int& channel) const
{
    const juce::ScopedLock sl (stateLock);

    for (const auto& m : mappings)
    {
        if (m.paramID == paramID)
        {
            cc = m.cc;
            channel = m.channel;
            return true;
        }
    }
    return false;
}

std::vector<MidiLearnManager::Mapping> MidiLearnManager::getMappings() const
{
    const juce::ScopedLock sl (stateLock);
    return mappings;
}

void MidiLearnManager::restoreFromState()
{
    const juce::ScopedLock sl (stateLock);

    mappings.clear();

    for (const auto& child : apvts.state.getChildWithName (mappingsType))
    {
        mappings.push_back ({ child.hasProperty (ccId) ? (int) child.getProperty (ccId) : -1,
                              child.hasProperty (chId) ? (int) child.getProperty (chId) : -1,
                              child.getProperty (paramId).toString() });
    }

    keepWithin (mappings, (size_t) maxMappings, [this] (const juce::String& id) { return isParameter (id); });
    rebuildAtomicTable();
}

bool MidiLearnManager::isParameter (const juce::String& paramID) const
{
    return apvts.getParameter (paramID) != nullptr;
}

void MidiLearnManager::keepWithin (std::vector<Mapping>& list, size_t limit,
                                   const std::function<bool (const juce::String&)>& isParameter)
{
    if (list.size() <= limit)
        return;

    // The last mapping of a parameter on each controller and channel is the one that drives it.
    std::array<std::array<int, 128>, 16> last;
    for (auto& row : last)
        row.fill (-1);

    const auto usable = [&] (const Mapping& m)
    {
        return m.channel >= 1 && m.channel <= 16 && m.cc >= 0 && m.cc <= 127 && isParameter (m.paramID);
    };

    for (size_t i = 0; i < list.size(); ++i)
        if (usable (list[i]))
            last[(size_t) list[i].channel - 1][(size_t) list[i].cc] = (int) i;

    auto excess = list.size() - limit;
    std::vector<Mapping> kept;
    kept.reserve (limit);

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& m = list[i];
        const bool drives = usable (m) && last[(size_t) m.channel - 1][(size_t) m.cc] == (int) i;

        if (! drives && excess > 0)
            --excess;
        else
            kept.push_back (m);
    }

    // Should the mappings that drive something still be too many (limit below maxMappings with
    // the learned controller still mapped), the oldest go.
    if (kept.size() > limit)
        kept.erase (kept.begin(), kept.begin() + (std::ptrdiff_t) (kept.size() - limit));

    list = std::move (kept);
}

void MidiLearnManager::rebuildAtomicTable()
{
    // The new table is built aside and then stored entry by entry, so an entry that keeps its
    // parameter is never seen cleared by the audio thread.
    std::array<std::array<juce::RangedAudioParameter*, 128>, 16> next {};

    // Entries with numbers out of range or an unknown parameter are skipped here but remain in the
    // list and are saved again. If two entries share a controller and channel, the later one wins.
    for (const auto& m : mappings)
        if (m.channel >= 1 && m.channel <= 16 && m.cc >= 0 && m.cc <= 127)
            if (auto* p = apvts.getParameter (m.paramID))
                next[(size_t) m.channel - 1][(size_t) m.cc] = p;

    for (size_t ch = 0; ch < 16; ++ch)
        for (size_t cc = 0; cc < 128; ++cc)
            table[ch][cc].store (next[ch][cc], std::memory_order_release);
}

void MidiLearnManager::saveToState()
{
    // The old child is removed first so that the state holds a single list; hoststate::read
    // refuses a state with two. The null undo manager keeps these edits out of any undo record.
    auto old = apvts.state.getChildWithName (mappingsType);
    if (old.isValid())
        apvts.state.removeChild (old, nullptr);

    juce::ValueTree tree (mappingsType);

    for (const auto& m : mappings)
    {
        juce::ValueTree map (mapType);
        map.setProperty (ccId, m.cc, nullptr);
        map.setProperty (chId, m.channel, nullptr);
        map.setProperty (paramId, m.paramID, nullptr);
        tree.appendChild (map, nullptr);
    }

    apvts.state.appendChild (tree, nullptr);
}
