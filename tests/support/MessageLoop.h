// Running the calling thread's message loop (timers included) from inside a test.
#pragma once

#include <functional>

namespace testsupport
{

/** Dispatches messages until `condition` holds or `milliseconds` have passed; returns the
    condition's last value. */
bool waitFor (const std::function<bool()>& condition, int milliseconds = 3000);

/** Dispatches messages for `milliseconds`. */
void pump (int milliseconds);

} // namespace testsupport
