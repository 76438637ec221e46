// How long each stress test runs: SPCZ_STRESS_SECONDS when it is a positive number, else 1 s.
#pragma once

#include <cstdlib>

namespace stresstest
{
inline double stressSeconds()
{
    if (const char* s = std::getenv ("SPCZ_STRESS_SECONDS"))
        if (const auto v = std::atof (s); v > 0.0)
            return v;
    return 1.0;
}
} // namespace stresstest
