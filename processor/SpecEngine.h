#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace spcz
{
    // The copy-and-peak kernels behind the tap: each copies a block (unless dst is null) and
    // returns the running peak of its samples, starting from `peak` (largest |x|; a NaN never
    // raises it, an infinity does). The widest kernel this processor runs is chosen once; every
    // kernel gives the same copy and the same peak.
    namespace copypeak
    {
        enum class Kernel : int
        {
            scalar = 0,
            sse2 = 1,  // x86 builds
            avx = 2    // x86 builds built with GCC or Clang, on processors that have AVX
        };

        // Compiled into this build and runnable on this processor.
        bool available (Kernel) noexcept;

        // The kernel the tap uses.
        Kernel chosen() noexcept;

        // Test seam: makes the tap use k (the widest one when k is not available); returns the
        // kernel used before.
        Kernel use (Kernel k) noexcept;

        // Runs one kernel directly; an unavailable kernel does nothing and returns `peak`.
        float run (Kernel k, const float* src, float* dst, int n, float peak) noexcept;
    }

    // Single-producer single-consumer FIFO of stereo frames: the audio thread pushes, the
    // message thread reads (startRead / finishRead, over both buffers alike).
    struct PairStream
    {
        static constexpr int defaultCapacity = 131072;

        explicit PairStream (int capacity = defaultCapacity);
        ~PairStream();

        // Audio thread. `right` may be null (a mono source fills both channels). Frames that do
        // not fit are the newest ones of the block and are dropped. Returns the frames written.
        int push (const float* left, const float* right, int numSamples) noexcept;

        // The same as push, and also gives the block peak (largest |x|; NaN never raises it,
        // an infinity does) of every input frame, written or not, per channel.
        int pushMeasuring (const float* left, const float* right, int numSamples,
                           float& leftPeak, float& rightPeak) noexcept;

        // Audio thread: the next frame pushed does not follow the last one (the stream was not
        // fed for a while). push marks the same by itself when it drops frames.
        void markGap() noexcept { gapPending = true; }

        // What a read takes: the ready frames, oldest first, as up to three runs of the
        // buffers, and where the stream has a gap that the reader has not seen yet. Frames
        // after the gap do not follow the ones before it. With two or more new gaps only the
        // frames after the latest one are given, so no two runs that are given span a gap
        // that is not marked.
        struct Ready
        {
            struct Run
            {
                int start = 0, size = 0;
            };

            Run runs[3];
            int numRuns = 0;
            int gapBefore = -1;  // the gap comes before runs[gapBefore] (numRuns: after them all); -1: none
            int released = 0;    // frames that finishRead releases, the left-out ones included
        };

        // Message thread: takes every ready frame; finishRead releases them.
        Ready startRead() noexcept;
        void finishRead (const Ready&) noexcept;

        // Message thread: reads and discards every ready frame.
        void discardAll() noexcept;

        juce::AbstractFifo fifo;
        std::unique_ptr<float[]> left;
        std::unique_ptr<float[]> right;

    private:
        // Frames are counted from the stream's start. gapMark packs the number of gaps so far
        // (the high bits) with the count of frames written before the latest gap (the low
        // positionBits), each modulo its width. The audio thread stores it before it writes the
        // frames after the gap, so a reader that sees a count of ready frames also sees every
        // gap before them.
        static constexpr int positionBits = 40;
        static constexpr uint64_t positionMask = (uint64_t (1) << positionBits) - 1;
        static_assert (std::atomic<uint64_t>::is_always_lock_free);

        int settledReady (uint64_t& mark) const noexcept;

        std::atomic<uint64_t> gapMark { 0 };
        uint64_t framesWritten = 0;  // audio thread
        uint64_t gapsWritten = 0;    // audio thread
        uint64_t lastGapAt = 0;      // audio thread: gaps with no frame between them are one
        bool gapPending = false;     // audio thread
        uint64_t framesRead = 0;     // message thread
        uint64_t gapsRead = 0;       // message thread

        JUCE_DECLARE_NON_COPYABLE (PairStream)
    };
}

// The lock-free analysis tap: block peaks into four atomics, samples into two FIFOs while a
// consumer is registered.
struct SpecEngine
{
    // Audio thread only. mainRight, sideLeft and sideRight may be null.
    void process (const float* mainLeft, const float* mainRight,
                  const float* sideLeft, const float* sideRight,
                  int numSamples, bool stream) noexcept;

    // Largest |x| of a block; a NaN never raises it, an infinity does.
    static float blockPeak (const float* samples, int numSamples) noexcept;

    // Compare-and-swap maximum: the stored value only grows until a reader exchanges it.
    static void foldPeak (std::atomic<float>& target, float peak) noexcept;

    std::atomic<float> mainLeftPeak { 0.0f };
    std::atomic<float> mainRightPeak { 0.0f };
    std::atomic<float> sideLeftPeak { 0.0f };
    std::atomic<float> sideRightPeak { 0.0f };
    std::atomic<bool> sidechainPresent { false };
    std::atomic<int> consumers { 0 };
    spcz::PairStream mainStream;
    spcz::PairStream sideStream;
    std::atomic<bool> prepared { false };
    // Written by the host's prepare call, read on the message thread.
    std::atomic<double> sampleRate { 48000.0 };
};
