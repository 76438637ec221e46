/*
 * Runs the calling thread's messages until a steady-clock deadline. Both loops share one helper
 * that dispatches a single message or, when none is pending, sleeps a millisecond or two instead
 * of spinning.
 */
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
namespace
{
using Clock = std::chrono::steady_clock;

// Dispatches one pending message, or sleeps briefly when there is none.
void dispatchOne (int idleMilliseconds)
{
    if (! juce::dispatchNextMessageOnSystemQueue (true))
        std::this_thread::sleep_for (std::chrono::milliseconds (idleMilliseconds));
}
} // namespace

bool waitFor (const std::function<bool()>& condition, int milliseconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds (milliseconds);
    while (Clock::now() < until)
    {
        if (condition())
            return true;
        dispatchOne (2);
    }
    // Catches a condition met by the last dispatch; with a zero timeout this is the only check.
    return condition();
}

void pump (int milliseconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds (milliseconds);
    while (Clock::now() < until)
        dispatchOne (1);
}

} // namespace testsupport
