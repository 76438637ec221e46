// The clock the paired benchmarks time their alternating parts with.
#pragma once

#include <chrono>

namespace benchtiming
{

/** Seconds that `work()` took, by the steady clock. */
template <typename Work>
double timed (Work&& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
}

} // namespace benchtiming
