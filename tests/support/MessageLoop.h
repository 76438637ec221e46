// Running the calling thread's message loop (timers included) from inside a test.
#pragma once

#include <functional>

namespace testsupport
{

/** Dispatches messages until `condition` holds or `milliseconds` have passed; returns the
    condition's last value. The deadline only bounds how long a failing test takes: it returns as
    soon as the condition holds, so the default is generous enough for a sanitizer build on a
    loaded machine. */
bool waitFor (const std::function<bool()>& condition, int milliseconds = 30000);

/** Dispatches messages for `milliseconds`. */
void pump (int milliseconds);

} // namespace testsupport
