// A host that takes a lock of its own in every parameter callback, while another of its threads
// saves the plug-in's state in a loop holding that same lock, as hosts that guard their project
// do. The message thread meanwhile switches compare slots, undoes and redoes, changes programs.
// Should the plug-in call the host while holding a lock of its own that the save waits for, the
// two threads wait for each other for ever: a watchdog then ends the program with a message
// (and ThreadSanitizer reports the lock-order inversion before that). Every state saved while
// the slots are switched holds one slot live and the other stored, whole.
#include "StressSeconds.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ServicesTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using servicestest::restore;
using servicestest::stateOf;
using servicestest::values;

using stresstest::stressSeconds;

// Ends the program when the body has not finished by the deadline: a deadlock never returns.
struct Watchdog
{
    explicit Watchdog (std::chrono::seconds limit)
        : thread ([this, limit]
          {
              std::unique_lock l (m);
              if (! cv.wait_for (l, limit, [this] { return done; }))
              {
                  std::fprintf (stderr, "HostLock: the message thread and the host's saving thread "
                                        "waited for each other (deadlock)\n");
                  std::fflush (stderr);
                  std::_Exit (3);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::scoped_lock l (m);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

struct Slots
{
    std::vector<float> a, b;  // every value of each slot, read by a fresh instance
};
} // namespace

TEST (HostLock, SavingUnderTheHostsLockWhileTheMessageThreadSwitchesNeverDeadlocksOrMixesSlots)
{
    SPCZProcessor p;
    servicestest::twoDistinctSlots (p);

    // Each slot's values as a state carries them, so that saved states compare exactly.
    Slots slots;
    {
        SPCZProcessor probe;
        restore (probe, stateOf (p));
        slots.a = values (probe);
        slots.b = probe.getOtherSlot().values;
    }
    ASSERT_NE (slots.a, slots.b);

    // The host's own lock, taken in every callback from the plug-in.
    std::mutex hostLock;
    long callbacks = 0;  // under hostLock
    const servicestest::CallbackHost host (p, [&]
    {
        const std::scoped_lock sl (hostLock);
        ++callbacks;
    });
    std::atomic<bool> stop { false };
    std::vector<juce::MemoryBlock> saved;
    const Watchdog watchdog (std::chrono::seconds ((int) stressSeconds() + 60));

    std::thread saver ([&]
    {
        while (! stop.load())
        {
            {
                const std::scoped_lock sl (hostLock);
                auto state = stateOf (p);
                if (saved.size() < 1000)
                    saved.push_back (std::move (state));
            }

            // A host does other work between saves; a loop that takes its lock straight back
            // could starve the callbacks (the lock is not fair), which is no deadlock.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    // First the slots alone, whose every saved state can be checked; then everything else that
    // changes several parameters at once.
    const auto half = std::chrono::duration<double> (stressSeconds() / 2.0);
    int switches = 0, others = 0;

    for (const auto until = Clock::now() + half; Clock::now() < until || switches < 20; switches += 2)
    {
        p.selectCompareSlot (SPCZProcessor::B);
        p.selectCompareSlot (SPCZProcessor::A);
    }

    // What was saved so far was saved while only the slots moved.
    const auto checked = [&]
    {
        const std::scoped_lock sl (hostLock);
        return saved.size();
    }();

    juce::Random r (5);
    for (const auto until = Clock::now() + half; Clock::now() < until || others < 20; ++others)
    {
        switch (r.nextInt (6))
        {
            case 0: p.undo.undo(); break;
            case 1: p.undo.redo(); break;
            case 2: p.copyAToB(); break;
            case 3: p.setCurrentProgram (r.nextInt (15)); break;
            case 4: p.resetToDefaults(); break;
            default: p.selectCompareSlot (r.nextBool() ? SPCZProcessor::A : SPCZProcessor::B); break;
        }
    }

    stop = true;
    saver.join();

    EXPECT_GT (callbacks, 0);
    ASSERT_GT (checked, 0u);

    // Every state saved while the slots were switched: A live and B stored, or the reverse.
    SPCZProcessor probe;
    size_t mixed = 0;
    for (size_t i = 0; i < checked; ++i)
    {
        restore (probe, saved[i]);
        const auto live = values (probe);
        const auto other = probe.getOtherSlot().values;
        const bool aLive = probe.activeSlot.load() == SPCZProcessor::A;
        if (! (aLive ? (live == slots.a && other == slots.b) : (live == slots.b && other == slots.a)))
            ++mixed;
    }
    EXPECT_EQ (mixed, 0u) << "of " << checked << " states saved during " << switches << " switches";
}
