// A host that saves the plug-in's state from inside its own parameter callbacks, on the thread
// that is changing the parameters: every state it gets holds the settings from before the
// operation or from after it, whole, never some parameters of each.
#include "tests/support/ServicesTestUtil.h"

#include "processor/PresetFile.h"

using namespace servicestest;

namespace
{
// What a host gets back from a state: the live values, the active slot, the stored slot and
// the program, read by a fresh instance.
struct Held
{
    std::vector<float> live;
    int active = 0;
    spcz::Snapshot other;
    int program = 0;

    bool operator== (const Held& h) const
    {
        return live == h.live && active == h.active && other == h.other && program == h.program;
    }
};

Held heldIn (const juce::MemoryBlock& state)
{
    SPCZProcessor probe;
    restore (probe, state);
    return { values (probe), (int) probe.activeSlot.load(), probe.getOtherSlot(), probe.getCurrentProgram() };
}

juce::String describe (const Held& h)
{
    juce::String s;
    s << "active " << (h.active == 0 ? "A" : "B") << ", program " << h.program << ", live [";
    for (auto v : h.live)
        s << v << " ";
    s << "], other " << h.other.tag << " [";
    for (auto v : h.other.values)
        s << v << " ";
    return s + "]";
}

struct Case
{
    const char* name;
    std::function<void (SPCZProcessor&)> prepare;
    std::function<void (SPCZProcessor&)> operation;
};
} // namespace

TEST (StateDuringHostCalls, AStateSavedInsideAParameterCallbackHoldsTheOldOrTheNewSettingsWhole)
{
    const auto presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("spcz-callback", ".spectrumpreset");
    {
        SPCZProcessor other;
        other.setCurrentProgram (12);
        setPlain (other, "tilt", 0.5f);
        ASSERT_TRUE (SPCZPresetFile::save (other, presetFile).ok);
    }

    const auto none = [] (SPCZProcessor&) {};
    const auto toB = [] (SPCZProcessor& p) { p.selectCompareSlot (SPCZProcessor::B); };
    // An undo step that spans every parameter: a program change made in the editor.
    const auto programmed = [] (SPCZProcessor& p) { p.setCurrentProgram (12); };

    const Case cases[] = {
        { "switch to B", none, toB },
        { "switch back to A", toB, [] (SPCZProcessor& p) { p.selectCompareSlot (SPCZProcessor::A); } },
        { "A>B with B live", toB, [] (SPCZProcessor& p) { p.copyAToB(); } },
        { "undo", programmed, [] (SPCZProcessor& p) { p.undo.undo(); } },
        { "redo", [programmed] (SPCZProcessor& p) { programmed (p); p.undo.undo(); }, [] (SPCZProcessor& p) { p.undo.redo(); } },
        { "program change", none, [] (SPCZProcessor& p) { p.setCurrentProgram (12); } },
        { "reset to defaults", none, [] (SPCZProcessor& p) { p.resetToDefaults(); } },
        { "preset load", none, [presetFile] (SPCZProcessor& p) { ASSERT_TRUE (SPCZPresetFile::load (p, presetFile).ok); } },
    };

    for (const auto& c : cases)
    {
        SPCZProcessor p;
        twoDistinctSlots (p);
        c.prepare (p);
        const auto before = heldIn (stateOf (p));

        std::vector<juce::MemoryBlock> saved;
        {
            const CallbackHost host (p, [&] { saved.push_back (stateOf (p)); });
            c.operation (p);
        }
        const auto after = heldIn (stateOf (p));

        ASSERT_FALSE (before == after) << c.name << ": the operation changed nothing";
        ASSERT_FALSE (saved.empty()) << c.name << ": the host heard nothing";

        for (size_t i = 0; i < saved.size(); ++i)
        {
            const auto held = heldIn (saved[i]);
            EXPECT_TRUE (held == before || held == after) << c.name << ", save " << i << ": " << describe (held)
                                                          << "\n  before: " << describe (before)
                                                          << "\n  after:  " << describe (after);
        }
    }

    presetFile.deleteFile();
}
