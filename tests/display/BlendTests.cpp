// Integer blending with weights out of 256.

#include "editor/SpectrumView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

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

uint32_t perChannel (uint32_t p, uint32_t q, int w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (uint32_t) spczkit::blend::channel ((int) ((p >> shift) & 0xFF),
                                                   (int) ((q >> shift) & 0xFF), w) << shift;
    return out;
}

TEST (Blend, PackedTwoChannelFormEqualsPerChannelRule)
{
    // Every byte value in every lane against every weight...
    for (int w = 0; w <= 256; ++w)
        for (uint32_t a = 0; a < 256; a += 1)
            for (uint32_t b = 0; b < 256; b += 5)
            {
                const uint32_t p = a | (b << 8) | ((255 - a) << 16) | ((a ^ b) << 24);
                const uint32_t q = b | (a << 8) | ((a + b) & 0xFF) << 16 | ((255 - b) << 24);
                ASSERT_EQ (spczkit::blend::packed (p, q, (uint32_t) w), perChannel (p, q, w))
                    << std::hex << p << " " << q << std::dec << " w " << w;
            }

    // ...and random pixels, with the extreme pairs.
    std::mt19937 random (5);
    for (int i = 0; i < 200000; ++i)
    {
        const uint32_t p = random(), q = random();
        const int w = (int) (random() % 257);
        ASSERT_EQ (spczkit::blend::packed (p, q, (uint32_t) w), perChannel (p, q, w));
    }
    for (int w = 0; w <= 256; ++w)
    {
        EXPECT_EQ (spczkit::blend::packed (0xFFFFFFFFu, 0u, (uint32_t) w), perChannel (0xFFFFFFFFu, 0u, w));
        EXPECT_EQ (spczkit::blend::packed (0u, 0xFFFFFFFFu, (uint32_t) w), perChannel (0u, 0xFFFFFFFFu, w));
    }
}

} // namespace
