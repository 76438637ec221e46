// Integer blending with weights out of 256.

#include "editor/SpectrumView.h"

#include <gtest/gtest.h>


namespace
{

// c + floor((t - c) w / 256), with the floor taken exactly.
int reference (int c, int t, int w)
{
    const int d = (t - c) * w;
    const int q = d >= 0 ? d / 256 : -((-d + 255) / 256);
    return c + q;
}

TEST (Blend, ChannelRuleOverAllValuesAndWeights)
{
    int failures = 0;
    for (int w = 0; w <= 256; ++w)
        for (int c = 0; c < 256; ++c)
            for (int t = 0; t < 256; ++t)
                if (spczkit::blend::channel (c, t, w) != reference (c, t, w) && ++failures < 5)
                    ADD_FAILURE() << "c " << c << " t " << t << " w " << w;
    EXPECT_EQ (failures, 0);
}

TEST (Blend, DarkerTargetsRoundDown)
{
    // A plain signed division would give 100 + (-1 * 128) / 256 = 100 here.
    EXPECT_EQ (spczkit::blend::channel (100, 99, 128), 99);
    EXPECT_EQ (spczkit::blend::channel (200, 0, 1), 199);
    EXPECT_EQ (spczkit::blend::channel (0, 255, 1), 0);
    EXPECT_EQ (spczkit::blend::channel (37, 211, 0), 37);
    EXPECT_EQ (spczkit::blend::channel (37, 211, 256), 211);
}

} // namespace
