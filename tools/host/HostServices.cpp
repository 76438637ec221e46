// The session's use of the processor services: user preset files and MIDI learn.
#include "tools/host/HostSession.h"

#include "processor/PluginProcessor.h"

#include "processor/PresetFile.h"

#include <cstdio>

namespace host
{

bool Session::loadPreset (Failure& failure)
{
    const auto outcome = SPCZPresetFile::load (*spcz, opts.presetFile);
    if (! outcome.ok)
    {
        failure = { "The preset was not loaded: " + outcome.message, 1 };
        return false;
    }
    notes.add ("preset: loaded \"" + juce::String (spcz->userPresetName) + "\" from " + opts.presetFile.getFileName());
    return true;
}

bool Session::applyMappings (Failure&)
{
    if (! opts.mappings.empty())
    {
        // The mappings go into the state child that MIDI learn keeps them in, and MIDI learn
        // reads them back: the road of a restored host state. As after a learn, a controller
        // drives one parameter and a parameter has one controller.
        {
            const juce::ScopedLock lock (spcz->midiLearn.stateLock); // the tree's structure changes
            auto& state = spcz->apvts.state;
            auto list = state.getChildWithName (MidiLearnManager::mappingsType);
            if (! list.isValid())
            {
                list = juce::ValueTree (MidiLearnManager::mappingsType);
                state.appendChild (list, nullptr);
            }
            for (const auto& m : opts.mappings)
            {
                for (int i = list.getNumChildren(); --i >= 0;)
                {
                    const auto child = list.getChild (i);
                    const bool sameController = (int) child.getProperty ("cc", -1) == m.controller
                                                && (int) child.getProperty ("ch", -1) == m.channel;
                    if (sameController || child.getProperty ("param").toString() == m.paramID)
                        list.removeChild (i, nullptr);
                }
                juce::ValueTree map ("MAP");
                map.setProperty ("cc", m.controller, nullptr);
                map.setProperty ("ch", m.channel, nullptr);
                map.setProperty ("param", m.paramID, nullptr);
                list.appendChild (map, nullptr);
                notes.add ("midi: CC " + juce::String (m.controller) + " on channel " + juce::String (m.channel)
                           + " drives \"" + m.paramID + "\"");
            }
        }
        spcz->midiLearn.restoreFromState();
    }

    if (! opts.learn.isEmpty())
    {
        spcz->midiLearn.startLearn();
        notes.add ("midi: learning \"" + opts.learn[0] + "\" from the first controller heard");
    }
    return true;
}

void Session::applyQueuedControlChanges()
{
    spcz->midiLearn.timerCallback();
}

void Session::handLearnTo (std::function<void (const juce::String&)> start)
{
    learnStarter = std::move (start);
    if (learnStarter && learnIndex < opts.learn.size())
        learnStarter (opts.learn[learnIndex]);
}

void Session::serviceLearn()
{
    if (learnIndex >= opts.learn.size())
        return;

    auto& learn = spcz->midiLearn;
    const auto state = learn.state.load();
    const auto id = opts.learn[learnIndex];

    if (learnStarter)
    {
        // The editor completes the learn it started; Escape in the editor cancels it.
        if (state == MidiLearnManager::idle)
            std::printf ("midi: learning \"%s\" was cancelled in the editor\n", id.toRawUTF8());
        else if (state != MidiLearnManager::learned)
            return;
    }
    else
    {
        if (state != MidiLearnManager::captured)
            return;
        learn.completeLearn (id);
    }

    ++learnIndex;
    int cc = -1, channel = -1;
    if (state != MidiLearnManager::idle && learn.getMappingFor (id, cc, channel))
        std::printf ("midi: learned \"%s\" from CC %d on channel %d\n", id.toRawUTF8(), cc, channel);
    std::fflush (stdout);

    if (learnIndex < opts.learn.size())
    {
        if (learnStarter)
            learnStarter (opts.learn[learnIndex]);
        else
            learn.startLearn();
    }
}


} // namespace host
