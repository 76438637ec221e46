// A host restores its state on its own thread while the message thread switches compare slots,
// copies A to B, undoes or redoes. Each operation must be whole: whatever the timing, the
// processor ends exactly as if the two had run one after the other, in one order or the other.
// Many trials with random start offsets sweep the operation across the restore. Under
// ThreadSanitizer (SPCZ_SANITIZE=thread) nothing may be reported either.
#include "StressSeconds.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ServicesTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using servicestest::gesture;
using servicestest::restore;
using servicestest::setPlain;
using servicestest::stateOf;

using stresstest::stressSeconds;

// Everything the user can see or get back: live values and tag, the slots, both histories.
struct Outcome
{
    spcz::Snapshot live;
    int activeSlot = 0;
    spcz::Snapshot other;
    std::vector<spcz::Snapshot> undo, redo;
    spcz::UndoHistory::Stacks otherHistory;

    bool operator== (const Outcome& o) const
    {
        return live == o.live && activeSlot == o.activeSlot && other == o.other && undo == o.undo && redo == o.redo
               && otherHistory.undo == o.otherHistory.undo && otherHistory.redo == o.otherHistory.redo
               && otherHistory.lastKnown == o.otherHistory.lastKnown;
    }
};

Outcome outcomeOf (SPCZProcessor& p)
{
    Outcome o;
    o.live = p.undo.capture();
    o.activeSlot = (int) p.activeSlot.load();
    o.other = p.getOtherSlot();
    o.undo = p.undo.undoEntries();
    o.redo = p.undo.redoEntries();
    const juce::ScopedLock sl (p.compareLock);
    o.otherHistory = p.otherSlotHistory;
    return o;
}

juce::String describe (const Outcome& o)
{
    juce::String s;
    s << "active " << (o.activeSlot == 0 ? "A" : "B") << ", live " << o.live.tag << " [";
    for (auto v : o.live.values)
        s << v << " ";
    s << "], other " << o.other.tag << " (" << (int) o.other.values.size() << " values) [";
    for (auto v : o.other.values)
        s << v << " ";
    s << "], undo " << (int) o.undo.size() << ", redo " << (int) o.redo.size() << ", other undo "
      << (int) o.otherHistory.undo.size();
    return s;
}

// Busy-waits: a sleep is far too coarse to place one call inside another.
void spinFor (std::chrono::nanoseconds d)
{
    const auto until = Clock::now() + d;
    while (Clock::now() < until)
        std::this_thread::yield();
}

// Slot A holds tilt 1, range 0 (program 3); slot B, when visited, tilt 8 and peak off.
juce::MemoryBlock startingState (bool bVisited, bool bActive)
{
    SPCZProcessor p;
    p.setCurrentProgram (3);
    setPlain (p, "tilt", 1.0f);
    setPlain (p, "range", 0.0f);

    if (bVisited)
    {
        p.selectCompareSlot (SPCZProcessor::B);
        setPlain (p, "tilt", 8.0f);
        setPlain (p, "peak", 0.0f);

        if (! bActive)
            p.selectCompareSlot (SPCZProcessor::A);
    }

    return stateOf (p);
}

// What the host restores: tilt 5, range 2, source 3, program 12, slot A live; with or without
// a stored slot B (tilt -2, speed 4).
juce::MemoryBlock hostState (bool withOther)
{
    SPCZProcessor p;
    p.setCurrentProgram (12);

    if (withOther)
    {
        p.selectCompareSlot (SPCZProcessor::B);
        setPlain (p, "tilt", -2.0f);
        setPlain (p, "speed", 4.0f);
        p.selectCompareSlot (SPCZProcessor::A);
    }

    setPlain (p, "tilt", 5.0f);
    setPlain (p, "range", 2.0f);
    setPlain (p, "source", 3.0f);
    return stateOf (p);
}

struct Case
{
    const char* name;
    juce::MemoryBlock start;
    std::function<void (SPCZProcessor&)> prepare;  // after the start state, before the race
    std::function<void (SPCZProcessor&)> operation;  // on the message thread
};

void noPreparation (SPCZProcessor&) {}

std::vector<Case> cases()
{
    const auto selectB = [] (SPCZProcessor& p) { p.selectCompareSlot (SPCZProcessor::B); };
    const auto selectA = [] (SPCZProcessor& p) { p.selectCompareSlot (SPCZProcessor::A); };
    const auto copy = [] (SPCZProcessor& p) { p.copyAToB(); };
    const auto undo = [] (SPCZProcessor& p) { p.undo.undo(); };
    const auto redo = [] (SPCZProcessor& p) { p.undo.redo(); };

    // Two user changes in the live slot, so there is something to undo.
    const auto edited = [] (SPCZProcessor& p)
    {
        gesture (p, "tilt", 2.5f);
        gesture (p, "speed", 0.5f);
    };
    const auto undone = [edited] (SPCZProcessor& p)
    {
        edited (p);
        p.undo.undo();
    };

    return {
        { "switch to a visited B", startingState (true, false), noPreparation, selectB },
        { "switch to a B never visited", startingState (false, false), noPreparation, selectB },
        { "switch back to A", startingState (true, true), noPreparation, selectA },
        { "A>B with A live", startingState (true, false), noPreparation, copy },
        { "A>B with B live", startingState (true, true), noPreparation, copy },
        { "undo", startingState (true, false), edited, undo },
        { "redo", startingState (true, false), undone, redo },
    };
}

struct Timing
{
    std::chrono::nanoseconds operation {}, restore {};
};

// The two serial outcomes of one case, and how long each half takes on this machine.
std::pair<Outcome, Outcome> serialOutcomes (const Case& c, const juce::MemoryBlock& host, Timing& timing)
{
    SPCZProcessor p;

    restore (p, c.start);
    c.prepare (p);
    auto t0 = Clock::now();
    c.operation (p);
    auto t1 = Clock::now();
    restore (p, host);
    auto t2 = Clock::now();
    const auto operationFirst = outcomeOf (p);
    timing.operation = t1 - t0;
    timing.restore = t2 - t1;

    restore (p, c.start);
    c.prepare (p);
    restore (p, host);
    c.operation (p);
    return { operationFirst, outcomeOf (p) };
}
} // namespace

TEST (RestoreDuringCompare, EveryOverlapEndsAsOneOfTheSerialOrders)
{
    const juce::MemoryBlock hostStates[] = { hostState (false), hostState (true) };
    const auto perCase = std::chrono::duration<double> (stressSeconds() / 8.0);
    juce::Random random (11);

    for (const auto& c : cases())
    {
        for (const auto& host : hostStates)
        {
            Timing timing;
            const auto [operationFirst, restoreFirst] = serialOutcomes (c, host, timing);
            // Start offsets sweep the operation from well before the restore to well after it.
            const auto span = std::max<std::chrono::nanoseconds> (timing.operation + timing.restore,
                                                                  std::chrono::microseconds (20));
            SPCZProcessor p;
            int trials = 0;
            const auto until = Clock::now() + perCase;

            while (trials < 200 || Clock::now() < until)
            {
                restore (p, c.start);
                c.prepare (p);

                const auto hostDelay = std::chrono::nanoseconds ((juce::int64) (random.nextDouble() * (double) span.count()));
                const auto messageDelay = std::chrono::nanoseconds ((juce::int64) (random.nextDouble() * (double) span.count()));
                std::atomic<bool> go { false };

                std::thread hostThread ([&]
                {
                    while (! go.load())
                        std::this_thread::yield();
                    spinFor (hostDelay);
                    restore (p, host);
                });

                go = true;
                spinFor (messageDelay);
                c.operation (p);
                hostThread.join();

                const auto result = outcomeOf (p);
                ASSERT_TRUE (result == operationFirst || result == restoreFirst) << c.name << ", trial " << trials << ": " << describe (result)
                                              << "\n  operation first: " << describe (operationFirst)
                                              << "\n  restore first:   " << describe (restoreFirst);
                ++trials;
            }
        }
    }
}
