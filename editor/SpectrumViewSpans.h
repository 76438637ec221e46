#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace spczkit
{

// The vertical run of one trace column: from the column's centre to the midpoints toward its
// finite neighbours, grown by half the line width and limited to the plot rows. The display's
// dirty marking and its trace drawing both use this, so they agree to the last bit.
struct Span
{
    int x0, x1;          // plot columns [x0, x1)
    float top, bottom;   // plot rows [top, bottom)

    bool run (const std::vector<float>& ys, int c, float half, float& lo, float& hi) const noexcept
    {
        const float y = ys[(size_t) c];
        if (! std::isfinite (y))
            return false;

        const float before = c > x0 ? ys[(size_t) c - 1] : y;
        const float after = c + 1 < x1 ? ys[(size_t) c + 1] : y;
        const float left = (c > x0 && std::isfinite (before)) ? (before + y) / 2.0f : y;
        const float right = (c + 1 < x1 && std::isfinite (after)) ? (after + y) / 2.0f : y;

        lo = std::max (std::min (std::min (left, right), y) - half, top);
        hi = std::min (std::max (std::max (left, right), y) + half, bottom);
        return hi > lo;
    }
};

} // namespace spczkit
