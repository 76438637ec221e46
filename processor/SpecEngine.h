#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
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
    // message thread reads (fifo.prepareToRead / finishedRead over both buffers alike).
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

        // Message thread: reads and discards every ready frame.
        void discardAll() noexcept;

        juce::AbstractFifo fifo;
        std::unique_ptr<float[]> left;
        std::unique_ptr<float[]> right;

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
