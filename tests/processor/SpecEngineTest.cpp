#include "processor/SpecEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
    // Ordered comparisons with a NaN are false, so a peak rule of the form "take it if greater"
    // skips it, while infinity beats every finite value.
    const float qnan = std::numeric_limits<float>::quiet_NaN();
    const float pinf = std::numeric_limits<float>::infinity();

    // Sets the prepared flag directly, because process returns early without it. GoogleTest builds
    // a new fixture for each test, so peaks and streams do not carry over from one test to the
    // next.
    struct PreparedEngine : ::testing::Test
    {
        PreparedEngine() { engine.prepared.store (true); }
        std::unique_ptr<SpecEngine> owned = std::make_unique<SpecEngine>();
        // Must stay declared after owned: members are initialised in declaration order, and this
        // reference binds to the object that owned already holds.
        SpecEngine& engine = *owned;
    };

    // Cycles through 17 steps from -scale to +scale. Sample 0 is scale * -8 / 8, which is exact in
    // binary floating point, so any non-empty ramp has a peak of exactly scale and tests can
    // compare without a tolerance.
    std::vector<float> ramp (int n, float scale)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = scale * (float) (i % 17 - 8) / 8.0f;
        return v;
    }
}

TEST (SpecEngineBlockPeak, TakesLargestMagnitudeNaNNeverInfinityAlways)
{
    // Includes an empty block, lengths that do not fill whole vectors of four or eight (37 and
    // 10), and the magnitude of negative values. A block holding nothing but NaN gives 0, the same
    // as an empty one.
    const struct { std::vector<float> block; float peak; } cases[] = {
        { {}, 0.0f },
        { { 0.25f }, 0.25f },
        { { -0.75f, 0.5f, 0.1f }, 0.75f },
        { std::vector<float> (37, qnan), 0.0f },
        { { qnan, 0.5f, qnan, -0.25f, qnan, qnan, qnan, qnan, qnan, 0.125f }, 0.5f },
        { { 0.1f, -pinf, 0.2f }, pinf },
        { { qnan, pinf, qnan }, pinf },
        { ramp (1000, 0.9f), 0.9f },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (SpecEngine::blockPeak (c.block.data(), (int) c.block.size()), c.peak) << "case " << i;
    }

    // The position of the largest value inside the vector lanes does not matter.
    for (int at = 0; at < 23; ++at)
    {
        // A length of 23 is a multiple of neither four nor eight, so moving the loud sample
        // through all positions reaches whole vectors as well as the leftover samples at the end.
        std::vector<float> v (23, 0.1f);
        v[(size_t) at] = -0.8f;
        EXPECT_EQ (SpecEngine::blockPeak (v.data(), 23), 0.8f) << at;
    }
}

TEST_F (PreparedEngine, NaNBlockLeavesPeaksUnchangedInfinitySetsThem)
{
    // Gives all four peaks a non-zero starting value; otherwise an all-NaN block that wrongly
    // reset them to 0 would go unnoticed.
    const float half[4] = { 0.5f, -0.5f, 0.5f, -0.5f };
    engine.process (half, half, half, half, 4, false);

    const std::vector<float> nans (64, qnan);
    engine.process (nans.data(), nans.data(), nans.data(), nans.data(), 64, false);
    EXPECT_EQ (engine.mainLeftPeak.load(), 0.5f);
    EXPECT_EQ (engine.mainRightPeak.load(), 0.5f);
    EXPECT_EQ (engine.sideLeftPeak.load(), 0.5f);
    EXPECT_EQ (engine.sideRightPeak.load(), 0.5f);

    // Only the main left channel carries the infinity, so the right peak staying at 0.5 shows that
    // the channels are measured independently. The half array has four samples, enough for the
    // three read here.
    const float withInf[3] = { 0.0f, pinf, 0.0f };
    engine.process (withInf, half, half, half, 3, false);
    EXPECT_EQ (engine.mainLeftPeak.load(), pinf);
    EXPECT_EQ (engine.mainRightPeak.load(), 0.5f);
}

TEST_F (PreparedEngine, PeaksGrowUntilTakenAndTheLargerOfTwoWins)
{
    const float a[2] = { 0.3f, -0.2f };
    const float b[2] = { 0.1f, 0.6f };
    const float c[2] = { 0.05f, 0.02f };

    // The block peaks are 0.3, 0.6 and 0.05. The stored value goes 0.3, 0.6, 0.6, so the quieter
    // last block does not pull it down.
    engine.process (a, nullptr, nullptr, nullptr, 2, false);
    engine.process (b, nullptr, nullptr, nullptr, 2, false);
    engine.process (c, nullptr, nullptr, nullptr, 2, false);
    // The exchange reads the peak and clears it in one atomic step, which starts a new measuring
    // period: the next block then reports its own 0.05 instead of the old 0.6.
    EXPECT_EQ (engine.mainLeftPeak.exchange (0.0f), 0.6f);

    engine.process (c, nullptr, nullptr, nullptr, 2, false);
    EXPECT_EQ (engine.mainLeftPeak.exchange (0.0f), 0.05f);
    EXPECT_EQ (engine.mainLeftPeak.load(), 0.0f);
}

TEST_F (PreparedEngine, MonoMainFillsBothChannels)
{
    const auto left = ramp (300, 0.7f);
    // Streaming needs a consumer as well as the true flag passed to process; without this the FIFO
    // would stay empty.
    engine.consumers.store (1);
    engine.process (left.data(), nullptr, nullptr, nullptr, 300, true);

    EXPECT_EQ (engine.mainLeftPeak.load(), engine.mainRightPeak.load());
    // Fatal on failure, since the loop below reads the 300 frames straight from the buffers. It
    // can index from 0 because nothing was pushed or read before.
    ASSERT_EQ (engine.mainStream.fifo.getNumReady(), 300);
    for (int i = 0; i < 300; ++i)
    {
        EXPECT_EQ (engine.mainStream.left[(size_t) i], left[(size_t) i]);
        EXPECT_EQ (engine.mainStream.right[(size_t) i], left[(size_t) i]);
    }
}

TEST_F (PreparedEngine, SidechainPresenceFollowsTheLastProcessedBlock)
{
    const float x[4] = { 0.1f, 0.2f, 0.3f, 0.4f };
    const float side[4] = { -0.9f, 0.0f, 0.0f, 0.0f };

    engine.process (x, x, side, nullptr, 4, false);
    EXPECT_TRUE (engine.sidechainPresent.load());
    EXPECT_EQ (engine.sideLeftPeak.load(), 0.9f);
    EXPECT_EQ (engine.sideRightPeak.load(), 0.9f);  // mono sidechain: right takes the left

    // A null left sidechain pointer marks the sidechain as absent, even though earlier blocks had
    // one.
    engine.process (x, x, nullptr, nullptr, 4, false);
    EXPECT_FALSE (engine.sidechainPresent.load());

    engine.process (x, x, side, side, 4, false);
    EXPECT_TRUE (engine.sidechainPresent.load());

    // Blocks that return early leave the flag and the peaks as they were.
    engine.mainLeftPeak.store (0.0f);
    // The three early returns are a zero length, a null main left pointer and an unprepared
    // engine. Each call also passes a null sidechain, so a block that was processed after all
    // would clear the flag and fail the check below.
    engine.process (x, x, nullptr, nullptr, 0, false);
    engine.process (nullptr, x, nullptr, nullptr, 4, false);
    engine.prepared.store (false);
    engine.process (x, x, nullptr, nullptr, 4, false);
    EXPECT_TRUE (engine.sidechainPresent.load());
    EXPECT_EQ (engine.mainLeftPeak.load(), 0.0f);
}

TEST_F (PreparedEngine, StreamsOnlyWithConsumerAndStreamFlag)
{
    const auto x = ramp (128, 0.5f);
    // Of the five combinations, only those with at least one consumer and the stream flag set
    // queue frames; a second consumer does not queue them twice.
    const struct { int consumers; bool stream; bool streamed; } cases[] = {
        { 0, false, false }, { 0, true, false }, { 1, false, false }, { 1, true, true }, { 2, true, true },
    };

    for (const auto& c : cases)
    {
        // One engine serves every row, so the FIFOs and peaks are emptied first. Otherwise frames
        // or peaks from the previous row could satisfy or break the checks.
        engine.mainStream.discardAll();
        engine.sideStream.discardAll();
        engine.mainLeftPeak.store (0.0f);
        engine.sideLeftPeak.store (0.0f);
        engine.consumers.store (c.consumers);

        engine.process (x.data(), x.data(), x.data(), x.data(), 128, c.stream);

        EXPECT_EQ (engine.mainStream.fifo.getNumReady(), c.streamed ? 128 : 0) << c.consumers << c.stream;
        EXPECT_EQ (engine.sideStream.fifo.getNumReady(), c.streamed ? 128 : 0) << c.consumers << c.stream;
        // Peaks are measured in every row, streamed or not, so metering does not depend on a
        // consumer being present.
        EXPECT_EQ (engine.mainLeftPeak.load(), 0.5f);
        EXPECT_EQ (engine.sideLeftPeak.load(), 0.5f);
    }

    // Not prepared: nothing at all.
    engine.mainStream.discardAll();
    engine.prepared.store (false);
    // Consumer and stream flag are both set here, which leaves the cleared prepared flag as the
    // only thing that holds the block back.
    engine.consumers.store (1);
    engine.mainLeftPeak.store (0.0f);
    engine.process (x.data(), x.data(), nullptr, nullptr, 128, true);
    EXPECT_EQ (engine.mainStream.fifo.getNumReady(), 0);
    EXPECT_EQ (engine.mainLeftPeak.load(), 0.0f);
}

TEST (PairStream, OverflowDropsTheNewestFrames)
{
    spcz::PairStream stream;
    const int capacity = spcz::PairStream::defaultCapacity;
    EXPECT_EQ (stream.fifo.getTotalSize(), capacity);

    // Leave exactly 600 free slots (the FIFO keeps one slot free).
    std::vector<float> filler ((size_t) capacity, 0.0f);
    // A null right pointer pushes mono. The return value is the number of frames accepted, here
    // the whole request.
    ASSERT_EQ (stream.push (filler.data(), nullptr, capacity - 1 - 600), capacity - 1 - 600);
    ASSERT_EQ (stream.fifo.getFreeSpace(), 600);

    // Read some so that the free space wraps around the end of the buffers.
    int s1, n1, s2, n2;
    stream.fifo.prepareToRead (1000, s1, n1, s2, n2);
    stream.fifo.finishedRead (n1 + n2);
    // The write position is capacity - 601, so this push fills the 601 slots up to the end and
    // then 399 at the start. The next write begins at index 399 and the read position is 1000,
    // leaving 600 usable slots and the one kept free.
    ASSERT_EQ (stream.push (filler.data(), nullptr, 1000), 1000);
    ASSERT_EQ (stream.fifo.getFreeSpace(), 600);

    std::vector<float> left (1000), right (1000);
    // Whole numbers up to 1000 are exact as floats, so each frame identifies itself. The right
    // channel is the negated left, which exposes swapped channels.
    std::iota (left.begin(), left.end(), 1.0f);
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = -left[i];

    // Only 600 of the 1000 frames fit. The push shortens itself instead of overwriting unread
    // frames, and once the FIFO is full a further push returns 0.
    EXPECT_EQ (stream.push (left.data(), right.data(), 1000), 600);
    EXPECT_EQ (stream.fifo.getFreeSpace(), 0);
    EXPECT_EQ (stream.push (left.data(), right.data(), 10), 0);

    // The last 600 ready frames are the first 600 of the block, in order.
    const int ready = stream.fifo.getNumReady();
    // The ready frames come as two regions because they wrap: from index 1000 to the end, then 0
    // to 998. Joining them in that order restores the order of pushing.
    stream.fifo.prepareToRead (ready, s1, n1, s2, n2);
    std::vector<float> gotL, gotR;
    for (int i = 0; i < n1; ++i) { gotL.push_back (stream.left[(size_t) (s1 + i)]); gotR.push_back (stream.right[(size_t) (s1 + i)]); }
    for (int i = 0; i < n2; ++i) { gotL.push_back (stream.left[(size_t) (s2 + i)]); gotR.push_back (stream.right[(size_t) (s2 + i)]); }
    stream.fifo.finishedRead (n1 + n2);

    // Fatal on failure, because the loop below subtracts 600 from the size and would index out of
    // range on a short result.
    ASSERT_EQ ((int) gotL.size(), capacity - 1);
    for (int i = 0; i < 600; ++i)
    {
        EXPECT_EQ (gotL[gotL.size() - 600 + (size_t) i], (float) (i + 1));
        EXPECT_EQ (gotR[gotR.size() - 600 + (size_t) i], -(float) (i + 1));
    }
}

// The buffers are not filled at construction, so the reader must only ever be handed frames
// that were written: none at first, none after a discard, and after a wrap only the new ones.
TEST (PairStream, StartsEmptyAndHandsTheReaderOnlyWrittenFrames)
{
    spcz::PairStream stream (8);  // 7 usable slots
    EXPECT_EQ (stream.fifo.getNumReady(), 0);
    stream.discardAll();
    EXPECT_EQ (stream.fifo.getNumReady(), 0);

    const float x[6] = { 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ (stream.push (x, x, 6), 6);
    stream.discardAll();
    EXPECT_EQ (stream.fifo.getNumReady(), 0);
    EXPECT_EQ (stream.push (x, x, 0), 0);

    // Five more frames wrap round the end of the buffers.
    const float l[5] = { 10, 11, 12, 13, 14 }, r[5] = { -10, -11, -12, -13, -14 };
    EXPECT_EQ (stream.push (l, r, 5), 5);
    int s1, n1, s2, n2;
    stream.fifo.prepareToRead (stream.fifo.getNumReady(), s1, n1, s2, n2);
    ASSERT_EQ (n1 + n2, 5);
    EXPECT_GT (n2, 0) << "the read wraps";
    std::vector<float> gotL, gotR;
    for (int i = 0; i < n1; ++i) { gotL.push_back (stream.left[(size_t) (s1 + i)]); gotR.push_back (stream.right[(size_t) (s1 + i)]); }
    for (int i = 0; i < n2; ++i) { gotL.push_back (stream.left[(size_t) (s2 + i)]); gotR.push_back (stream.right[(size_t) (s2 + i)]); }
    stream.fifo.finishedRead (n1 + n2);
    EXPECT_EQ (gotL, std::vector<float> (l, l + 5));
    EXPECT_EQ (gotR, std::vector<float> (r, r + 5));
    EXPECT_EQ (stream.fifo.getNumReady(), 0);
}

TEST (PairStream, MeasuringPushTakesThePeakOfEveryFrameWrittenOrDropped)
{
    spcz::PairStream stream (64);  // 63 usable slots
    std::vector<float> l (100, 0.1f), r (100, -0.2f);
    l[10] = qnan;
    l[70] = -0.9f;  // beyond the free space: dropped, but part of the peak
    r[99] = pinf;
    r[5] = qnan;

    // A magnitude is at least 0, so -1 cannot be mistaken for a measured peak if an output is left
    // unwritten.
    float pl = -1.0f, pr = -1.0f;
    EXPECT_EQ (stream.pushMeasuring (l.data(), r.data(), 100, pl, pr), 63);
    EXPECT_EQ (pl, 0.9f);
    EXPECT_EQ (pr, pinf);
    // NaN does not equal itself, so frame 10 needs isnan. The NaN is left out of the peak but
    // still copied into the stream.
    for (int i = 0; i < 63; ++i)
    {
        if (i == 10)
            EXPECT_TRUE (std::isnan (stream.left[(size_t) i]));
        else
            EXPECT_EQ (stream.left[(size_t) i], l[(size_t) i]) << i;
    }

    // Full: nothing written, the peaks still measured; mono gives both channels the left peak.
    const float m[3] = { 0.25f, -0.5f, qnan };
    EXPECT_EQ (stream.pushMeasuring (m, nullptr, 3, pl, pr), 0);
    // The outputs held 0.9 and infinity from the previous call. Getting 0.5 in both shows that
    // each call replaces them instead of accumulating.
    EXPECT_EQ (pl, 0.5f);
    EXPECT_EQ (pr, 0.5f);

    // Every length and position agrees with the separate peak pass.
    spcz::PairStream big (4096);
    std::vector<float> x (300);
    juce::Random random (9);
    // The pushed length is len - 1, giving 0, 6, 13 and so on up to 293. The right channel starts
    // one sample later than the left, so the two have different alignment while staying inside the
    // 300 samples.
    for (int len = 0; len < 300; len += 7)
    {
        for (auto& v : x)
            v = random.nextFloat() * 2.0f - 1.0f;
        // The loop pushes 6279 frames in total, more than the 4095 usable slots, so without this a
        // later push would be cut short.
        big.discardAll();
        EXPECT_EQ (big.pushMeasuring (x.data(), x.data() + 1, len > 0 ? len - 1 : 0, pl, pr), len > 0 ? len - 1 : 0);
        const int n = len > 0 ? len - 1 : 0;
        EXPECT_EQ (pl, SpecEngine::blockPeak (x.data(), n)) << len;
        EXPECT_EQ (pr, SpecEngine::blockPeak (x.data() + 1, n)) << len;
    }
}

//==============================================================================
// Every copy-and-peak kernel against a plain loop, bit for bit.
namespace
{
    using spcz::copypeak::Kernel;

    struct KernelCase
    {
        Kernel kernel;
        const char* name;
    };

    // Lists the kernels whether or not this machine can run them. Loops over this table must ask
    // available first, since running unsupported instructions would crash.
    const KernelCase kernelCases[] = { { Kernel::scalar, "scalar" }, { Kernel::sse2, "sse2" }, { Kernel::avx, "avx" } };

    // The plain rule: take |x| when it is greater than the running value.
    float plainPeak (const float* x, int n, float peak)
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = std::fabs (x[i]);
            // Written so that a NaN fails the test and leaves the peak alone. The kernels must
            // give the same result, including when the incoming peak is already the largest.
            if (a > peak)
                peak = a;
        }
        return peak;
    }

    // Comparing bits tells -0.0 from 0.0 and lets equal NaN patterns match, neither of which float
    // equality does. The memcpy avoids the undefined behaviour of reading a float through an
    // integer pointer.
    juce::uint32 bitsOf (float f)
    {
        juce::uint32 b;
        std::memcpy (&b, &f, sizeof b);
        return b;
    }

    float fromBits (juce::uint32 b)
    {
        float f;
        std::memcpy (&f, &b, sizeof f);
        return f;
    }

    // Mostly ordinary samples, with every kind of special value mixed in.
    float randomSample (juce::Random& r)
    {
        // Nine of the 24 outcomes are special values, so about three samples in eight are unusual
        // and even short blocks tend to contain some.
        switch (r.nextInt (24))
        {
            case 0:  return std::numeric_limits<float>::quiet_NaN();
            case 1:  return -std::numeric_limits<float>::quiet_NaN();
            case 2:  return fromBits (0x7f800001u);  // a signalling NaN: copied as it is
            case 3:  return fromBits (0xffc12345u);  // a negative NaN with a payload
            case 4:  return std::numeric_limits<float>::infinity();
            case 5:  return -std::numeric_limits<float>::infinity();
            case 6:  return -0.0f;
            case 7:  return std::numeric_limits<float>::denorm_min() * (float) r.nextInt (1000);
            case 8:  return (r.nextBool() ? 1.0f : -1.0f) * std::numeric_limits<float>::max();
            default: return (r.nextFloat() * 2.0f - 1.0f) * (r.nextBool() ? 1.0f : 8.0f);
        }
    }

    // Makes the tap use one kernel for the lifetime of the object.
    struct UsingKernel
    {
        // The call to use installs the new kernel and returns the one it replaced, which the
        // destructor reinstates. A fatal assertion that leaves the test early therefore still
        // restores the choice for later tests.
        explicit UsingKernel (Kernel k) : previous (spcz::copypeak::use (k)) {}
        ~UsingKernel() { spcz::copypeak::use (previous); }
        Kernel previous;
    };
}

TEST (CopyPeakKernels, EveryKernelOfThisBuildRunsOnThisMachine)
{
   #if defined (__x86_64__) || defined (__i386__) || defined (_M_X64)
    EXPECT_TRUE (spcz::copypeak::available (Kernel::sse2));
   #endif
    EXPECT_TRUE (spcz::copypeak::available (Kernel::scalar));

    // The tap uses the widest kernel there is.
    const auto widest = spcz::copypeak::available (Kernel::avx) ? Kernel::avx
                      : spcz::copypeak::available (Kernel::sse2) ? Kernel::sse2 : Kernel::scalar;
    // Holds only while no other kernel has been left selected, which is why tests that switch do
    // it through UsingKernel.
    EXPECT_EQ (spcz::copypeak::chosen(), widest);

   #if defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
    // Placed after the checks so that they run in any case; the skip only makes the untested AVX
    // kernel visible in the report.
    if (! spcz::copypeak::available (Kernel::avx))
        GTEST_SKIP() << "this processor has no AVX, so the AVX kernel is not exercised here";
   #endif
}

TEST (CopyPeakKernels, SameCopyAndPeakAsThePlainLoopForEveryLengthAndAlignment)
{
    juce::Random random (20261227);
    // Starting from 0 the block decides the result, from 0.75 either side may win, and from
    // infinity nothing can exceed the start.
    const float startPeaks[] = { 0.0f, 0.75f, std::numeric_limits<float>::infinity() };
    std::vector<int> lengths;
    for (int n = 0; n <= 70; ++n)
        lengths.push_back (n);
    // Lengths at and around powers of two catch errors where a vector loop hands over to its tail.
    for (int n : { 127, 128, 129, 255, 511, 512, 513, 1000, 1023, 4097 })
        lengths.push_back (n);

    int tested = 0;

    for (const auto& k : kernelCases)
    {
        if (! spcz::copypeak::available (k.kernel))
            continue;

        ++tested;
        SCOPED_TRACE (k.name);

        for (const int n : lengths)
        {
            // Offsets of 0 to 7 floats vary source and destination alignment separately. The
            // source has 8 spare samples for this, and the destination's 16 leave at least 4 guard
            // values before the block and 5 after it.
            const int srcOffset = random.nextInt (8), dstOffset = random.nextInt (8);
            const float start = startPeaks[random.nextInt (3)];
            std::vector<float> src ((size_t) (n + 8));
            for (auto& v : src)
                v = randomSample (random);
            const float* in = src.data() + srcOffset;

            // The destination has a guard of sentinels on both sides.
            const float sentinel = fromBits (0x7fbadbadu);
            std::vector<float> dst ((size_t) (n + 16), sentinel);
            float* out = dst.data() + 4 + dstOffset;

            const float expected = plainPeak (in, n, start);
            const float copied = spcz::copypeak::run (k.kernel, in, out, n, start);
            // A null destination measures without copying and must return the same peak as the
            // copying call.
            const float measured = spcz::copypeak::run (k.kernel, in, nullptr, n, start);

            EXPECT_EQ (bitsOf (copied), bitsOf (expected)) << "n " << n << " offset " << srcOffset;
            EXPECT_EQ (bitsOf (measured), bitsOf (expected)) << "n " << n << " offset " << srcOffset;
            // Compares bytes because the samples contain NaNs, whose payloads must survive the
            // copy unchanged.
            EXPECT_EQ (std::memcmp (out, in, sizeof (float) * (size_t) n), 0) << "n " << n;

            for (float* g = dst.data(); g < out; ++g)
                EXPECT_EQ (bitsOf (*g), bitsOf (sentinel)) << "written before the block, n " << n;
            for (float* g = out + n; g < dst.data() + dst.size(); ++g)
                EXPECT_EQ (bitsOf (*g), bitsOf (sentinel)) << "written after the block, n " << n;
        }

        // A NaN in any lane position never wins; an infinity in any position always does.
        for (int at = 0; at < 40; ++at)
        {
            std::vector<float> x (40, 0.25f);
            x[(size_t) at] = std::numeric_limits<float>::quiet_NaN();
            EXPECT_EQ (spcz::copypeak::run (k.kernel, x.data(), nullptr, 40, 0.0f), 0.25f) << at;
            x[(size_t) at] = -std::numeric_limits<float>::infinity();
            EXPECT_EQ (spcz::copypeak::run (k.kernel, x.data(), nullptr, 40, 0.0f), std::numeric_limits<float>::infinity()) << at;
        }
    }

    // Requires the scalar kernel and at least one vector kernel to have run, so that skipping
    // unavailable ones cannot leave the comparison empty.
    EXPECT_GE (tested, 2);
}

// The tap's streams and peaks are the same whichever kernel it runs.
TEST (CopyPeakKernels, TheTapGivesTheSameStreamsAndPeaksOnEveryKernel)
{
    constexpr int n = 1001;  // odd, and the blocks start off the vector alignment
    juce::Random random (77);
    std::vector<float> samples ((size_t) (4 * n + 4));
    for (auto& v : samples)
        v = randomSample (random);

    // The four channels are consecutive slices of one buffer, starting one float in. They use 1 +
    // 4 * 1001 samples, which fits in the 4 * n + 4 allocated.
    const float* mainL = samples.data() + 1;
    const float* mainR = mainL + n;
    const float* sideL = mainR + n;
    const float* sideR = sideL + n;

    for (const auto& k : kernelCases)
    {
        if (! spcz::copypeak::available (k.kernel))
            continue;

        SCOPED_TRACE (k.name);
        const UsingKernel using_ (k.kernel);
        EXPECT_EQ (spcz::copypeak::chosen(), k.kernel);

        for (const bool stream : { true, false })
        {
            // A new engine for each pass starts with empty peaks and streams, so the first block
            // lands at index 0 and the second at index n.
            auto engine = std::make_unique<SpecEngine>();
            engine->prepared.store (true);
            engine->consumers.store (1);

            engine->process (mainL, mainR, sideL, sideR, n, stream);
            engine->process (mainL, nullptr, sideL, nullptr, 7, stream);  // mono blocks, a short tail

            EXPECT_EQ (bitsOf (engine->mainLeftPeak.load()), bitsOf (plainPeak (mainL, n, 0.0f)));
            // The second block is mono, so its left samples also count for the right peak. The
            // left peak needs no such maximum, because those 7 samples are already part of the
            // first block.
            EXPECT_EQ (bitsOf (engine->mainRightPeak.load()), bitsOf (juce::jmax (plainPeak (mainR, n, 0.0f), plainPeak (mainL, 7, 0.0f))));
            EXPECT_EQ (bitsOf (engine->sideLeftPeak.load()), bitsOf (plainPeak (sideL, n, 0.0f)));
            EXPECT_EQ (bitsOf (engine->sideRightPeak.load()), bitsOf (juce::jmax (plainPeak (sideR, n, 0.0f), plainPeak (sideL, 7, 0.0f))));

            ASSERT_EQ (engine->mainStream.fifo.getNumReady(), stream ? n + 7 : 0);
            ASSERT_EQ (engine->sideStream.fifo.getNumReady(), stream ? n + 7 : 0);

            if (! stream)
                continue;

            const struct { spcz::PairStream& s; const float* l; const float* r; } streams[] = {
                { engine->mainStream, mainL, mainR }, { engine->sideStream, sideL, sideR }
            };

            for (const auto& st : streams)
            {
                EXPECT_EQ (std::memcmp (st.s.left.get(), st.l, sizeof (float) * n), 0);
                EXPECT_EQ (std::memcmp (st.s.right.get(), st.r, sizeof (float) * n), 0);
                EXPECT_EQ (std::memcmp (st.s.left.get() + n, st.l, sizeof (float) * 7), 0);
                EXPECT_EQ (std::memcmp (st.s.right.get() + n, st.l, sizeof (float) * 7), 0);
            }
        }

        // A push that overflows: the frames written are copied, and the dropped ones still
        // count for the peak.
        spcz::PairStream small (64);
        float pl = -1.0f, pr = -1.0f;
        // With 64 slots, 63 frames are written, yet the expected peaks cover all 100.
        EXPECT_EQ (small.pushMeasuring (mainL, mainR, 100, pl, pr), 63);
        EXPECT_EQ (bitsOf (pl), bitsOf (plainPeak (mainL, 100, 0.0f)));
        EXPECT_EQ (bitsOf (pr), bitsOf (plainPeak (mainR, 100, 0.0f)));
        EXPECT_EQ (std::memcmp (small.left.get(), mainL, sizeof (float) * 63), 0);
        EXPECT_EQ (std::memcmp (small.right.get(), mainR, sizeof (float) * 63), 0);
    }
}

namespace
{
    // What one read of a stream handed on: the frames before the gap it reports (all of them
    // when it reports none) and after it, each frame as its left sample, its right checked
    // against it.
    struct Taken
    {
        std::vector<float> before, after;
        bool gap = false;
    };

    Taken readOnce (spcz::PairStream& stream)
    {
        const auto ready = stream.startRead();
        Taken t;
        t.gap = ready.gapBefore >= 0;
        EXPECT_LE (ready.gapBefore, ready.numRuns);
        for (int i = 0; i < ready.numRuns; ++i)
        {
            const auto& run = ready.runs[i];
            EXPECT_GT (run.size, 0);
            for (int j = run.start; j < run.start + run.size; ++j)
            {
                EXPECT_EQ (stream.right[(size_t) j], -stream.left[(size_t) j]);
                (t.gap && i >= ready.gapBefore ? t.after : t.before).push_back (stream.left[(size_t) j]);
            }
        }
        stream.finishRead (ready);
        EXPECT_EQ (stream.fifo.getNumReady(), 0);
        return t;
    }

    std::vector<float> frames (int first, int last)
    {
        std::vector<float> v;
        for (int i = first; i <= last; ++i)
            v.push_back ((float) i);
        return v;
    }
}

// A reader must never take frames from both sides of a gap as one stretch. Every frame offered
// is numbered by its place in the input, dropped frames included.
TEST (PairStream, ReadsSayWhereFramesDoNotFollowTheOnesBefore)
{
    constexpr int gap = 0, read = -1;  // script steps; a positive step pushes that many frames
    const struct
    {
        const char* what;
        int capacity;
        std::vector<int> script;  // then one read, checked
        std::vector<float> before;
        bool gap;
        std::vector<float> after;
    } cases[] = {
        { "no gap", 64, { 10, read, 5 }, frames (10, 14), false, {} },
        { "a gap between two reads", 64, { 10, read, gap, 5 }, {}, true, frames (10, 14) },
        { "a gap inside a read", 64, { 10, gap, 5 }, frames (0, 9), true, frames (10, 14) },
        { "a gap after the last frame", 64, { 10, gap }, frames (0, 9), false, {} },
        { "two gaps: only what follows the latest", 64, { 10, gap, 5, gap, 3 }, {}, true, frames (15, 17) },
        { "a gap where the buffer wraps", 16, { 10, read, 4, gap, 8 }, frames (10, 13), true, frames (14, 21) },
        { "a full stream drops frames", 64, { 70, 4 }, frames (0, 62), true, {} },
        { "and the frames after it follow", 64, { 70, 4, read, 3 }, frames (74, 76), false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        spcz::PairStream stream (c.capacity);
        float next = 0.0f;

        for (const int step : c.script)
        {
            if (step == gap)
                stream.markGap();
            else if (step == read)
                readOnce (stream);
            else
            {
                std::vector<float> l ((size_t) step), r ((size_t) step);
                for (int i = 0; i < step; ++i, next += 1.0f)
                {
                    l[(size_t) i] = next;
                    r[(size_t) i] = -next;
                }
                stream.push (l.data(), r.data(), step);
            }
        }

        const auto t = readOnce (stream);
        EXPECT_EQ (t.before, c.before);
        EXPECT_EQ (t.gap, c.gap);
        EXPECT_EQ (t.after, c.after);
    }
}

// The same with the writer on a thread of its own, pushing numbered frames at full speed into a
// small stream that overflows, and leaving gaps of its own: every frame a read hands on follows
// the one before it unless the read reports a gap between them.
TEST (PairStream, AReaderOnAnotherThreadNeverSeesAnUnmarkedJump)
{
    constexpr int wrap = 1 << 20;  // frame numbers stay exact in a float
    spcz::PairStream stream (512);
    std::atomic<bool> done { false };
    std::atomic<int> gapsSeen { 0 };

    // Until the reader has seen a few hundred gaps (at most for a few seconds on a busy machine).
    std::thread writer ([&]
    {
        juce::Random r (7);
        std::vector<float> l (300), rr (300);
        int next = 0;
        const auto until = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        for (int b = 0; b < 20000 || (gapsSeen.load() < 300 && juce::Time::getMillisecondCounterHiRes() < until); ++b)
        {
            if (r.nextInt (16) == 0)
            {
                stream.markGap();
                next += 1 + r.nextInt (50);
            }
            const int n = 1 + r.nextInt (300);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = (float) ((next + i) % wrap);
                rr[(size_t) i] = -l[(size_t) i];
            }
            stream.push (l.data(), rr.data(), n);
            next += n;  // frames that did not fit are lost all the same
        }
        done = true;
    });

    int reads = 0, gaps = 0, jumps = 0;
    float last = 0.0f;
    bool follows = false;  // the next frame must follow `last`
    while (! done.load() || stream.fifo.getNumReady() > 0)
    {
        const auto ready = stream.startRead();
        for (int i = 0; i <= ready.numRuns; ++i)
        {
            if (i == ready.gapBefore)
            {
                follows = false;
                gapsSeen = ++gaps;
            }
            if (i == ready.numRuns)
                break;
            for (int j = ready.runs[i].start; j < ready.runs[i].start + ready.runs[i].size; ++j)
            {
                const float v = stream.left[(size_t) j];
                if (follows && v != (float) (((int) last + 1) % wrap))
                    ++jumps;
                if (stream.right[(size_t) j] != -v)
                    ++jumps;
                last = v;
                follows = true;
            }
        }
        stream.finishRead (ready);
        ++reads;
    }
    writer.join();

    EXPECT_EQ (jumps, 0) << "in " << reads << " reads with " << gaps << " gaps";
    EXPECT_GT (gaps, 10);  // the two threads did take turns
}

// Blocks that are not streamed leave a gap in the streams; empty blocks do not.
TEST_F (PreparedEngine, BlocksThatAreNotStreamedLeaveAGap)
{
    const auto x = ramp (64, 0.5f);
    const struct
    {
        const char* what;
        bool stream, side;
        int samples;
        bool mainGap, sideGap;  // in the read after the next streamed block with a sidechain
    } cases[] = {
        { "a streamed block", true, true, 64, false, false },
        { "an empty block", true, true, 0, false, false },
        { "a bypassed block", false, true, 64, true, true },
        { "a block without sidechain", true, false, 64, false, true },
    };

    engine.consumers.store (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine.process (x.data(), x.data(), x.data(), x.data(), 64, true);
        engine.mainStream.discardAll();
        engine.sideStream.discardAll();

        engine.process (x.data(), x.data(), c.side ? x.data() : nullptr, nullptr, c.samples, c.stream);
        engine.process (x.data(), x.data(), x.data(), x.data(), 64, true);
        EXPECT_EQ (engine.mainStream.startRead().gapBefore >= 0, c.mainGap);
        EXPECT_EQ (engine.sideStream.startRead().gapBefore >= 0, c.sideGap);
    }
}
