#include "processor/SpecEngine.h"

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #define SPCZ_PEAK_SSE2 1
 #include <emmintrin.h>
 #if defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
  // Needs the target attribute and the processor query of GCC and Clang, which let one function
  // use AVX while the rest of the build does not require it.
  #define SPCZ_PEAK_AVX 1
  #include <immintrin.h>
 #endif
#endif

namespace
{
    using spcz::copypeak::Kernel;

    // Every kernel copies n samples from src to dst (when Store) and returns the running peak
    // of src, starting from `peak`. Every step is "take |x| when it is greater than the running
    // value": an unordered comparison is false, so a NaN never raises the peak and an infinity
    // always does. The samples are moved as bits, never converted.
    template <bool Store>
    float scalarKernel (const float* src, float* dst, int n, float peak) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            if constexpr (Store)
                dst[i] = src[i];
            const float a = std::abs (src[i]);
            // Starting from 0.5, the samples -0.7, NaN and 0.6 give 0.7.
            peak = a > peak ? a : peak;
        }
        return peak;
    }

   #if SPCZ_PEAK_SSE2
    // _mm_max_ps (a, b) is exactly "a > b ? a : b" (b when either is NaN).
    template <bool Store>
    float sse2Kernel (const float* src, float* dst, int n, float peak) noexcept
    {
        int i = 0;
        // Clearing the sign bit gives |x| for every bit pattern, infinities and NaNs included.
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        // Four separate maxima, so that one step need not wait for the result of the one before.
        // Each starts from peak, so a block under 16 samples still folds to the right value.
        __m128 acc0 = _mm_set1_ps (peak), acc1 = acc0, acc2 = acc0, acc3 = acc0;

        const auto step = [&] (__m128 acc, int at)
        {
            const __m128 v = _mm_loadu_ps (src + at);
            if constexpr (Store)
                _mm_storeu_ps (dst + at, v);
            // The sample has to be the first operand: with a NaN the second one, the running peak,
            // is returned. Swapped, a NaN would replace the peak.
            return _mm_max_ps (_mm_and_ps (v, magnitude), acc);
        };

        for (; i + 16 <= n; i += 16)
        {
            acc0 = step (acc0, i);
            acc1 = step (acc1, i + 4);
            acc2 = step (acc2, i + 8);
            acc3 = step (acc3, i + 12);
        }

        alignas (16) float lanes[16];
        _mm_store_ps (lanes, acc0);
        _mm_store_ps (lanes + 4, acc1);
        _mm_store_ps (lanes + 8, acc2);
        _mm_store_ps (lanes + 12, acc3);
        for (const float v : lanes)
            peak = v > peak ? v : peak;

        // The 0 to 15 samples left over go through the scalar loop: of 37 samples, two rounds take
        // 32 and 5 remain. Without Store dst may be null, so no offset is added to it.
        return scalarKernel<Store> (src + i, Store ? dst + i : nullptr, n - i, peak);
    }
   #endif

   #if SPCZ_PEAK_AVX
    // The same with 8-wide registers, for processors that have AVX.
    template <bool Store>
    __attribute__ ((target ("avx"))) float avxKernel (const float* src, float* dst, int n, float peak) noexcept
    {
        int i = 0;
        const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        __m256 acc0 = _mm256_set1_ps (peak), acc1 = acc0;

        for (; i + 16 <= n; i += 16)
        {
            const __m256 v0 = _mm256_loadu_ps (src + i);
            const __m256 v1 = _mm256_loadu_ps (src + i + 8);
            if constexpr (Store)
            {
                _mm256_storeu_ps (dst + i, v0);
                _mm256_storeu_ps (dst + i + 8, v1);
            }
            acc0 = _mm256_max_ps (_mm256_and_ps (v0, magnitude), acc0);
            acc1 = _mm256_max_ps (_mm256_and_ps (v1, magnitude), acc1);
        }

        alignas (32) float lanes[16];
        _mm256_store_ps (lanes, acc0);
        _mm256_store_ps (lanes + 8, acc1);
        // Clears the upper register halves, as mixing them with SSE code that follows can be slow
        // on some processors.
        _mm256_zeroupper();
        for (const float v : lanes)
            peak = v > peak ? v : peak;

        return scalarKernel<Store> (src + i, Store ? dst + i : nullptr, n - i, peak);
    }
   #endif

    // True only when the kernel is compiled into this build and the processor can run it. Running
    // an AVX kernel without this check could stop the program on an illegal instruction.
    bool supported (Kernel k) noexcept
    {
        switch (k)
        {
            case Kernel::scalar:
                return true;
            case Kernel::sse2:
               #if SPCZ_PEAK_SSE2
                return true;
               #else
                return false;
               #endif
            case Kernel::avx:
               #if SPCZ_PEAK_AVX
                __builtin_cpu_init();  // may run before the runtime's own initialisation
                return __builtin_cpu_supports ("avx") != 0;
               #else
                return false;
               #endif
        }
        return false;
    }

    // The widest kernel this processor runs, chosen once.
    Kernel widest() noexcept
    {
        // Ordered from widest to narrowest, as the first supported one wins.
        for (const auto k : { Kernel::avx, Kernel::sse2 })
            if (supported (k))
                return k;
        return Kernel::scalar;
    }

    std::atomic<Kernel> active { widest() };

    template <bool Store>
    float runKernel (Kernel k, const float* src, float* dst, int n, float peak) noexcept
    {
        switch (k)
        {
           #if SPCZ_PEAK_AVX
            case Kernel::avx:    return avxKernel<Store> (src, dst, n, peak);
           #endif
           #if SPCZ_PEAK_SSE2
            case Kernel::sse2:   return sse2Kernel<Store> (src, dst, n, peak);
           #endif
            // Also takes a kernel that this build leaves out, so any value has a working path.
            case Kernel::scalar:
            default:             return scalarKernel<Store> (src, dst, n, peak);
        }
    }

    // The tap's two operations, on the active kernel.
    float copyAndPeak (const float* src, float* dst, int n, float peak) noexcept
    {
        // Relaxed order is enough: the value stands alone and guards no other data.
        return runKernel<true> (active.load (std::memory_order_relaxed), src, dst, n, peak);
    }

    float peakOf (const float* src, int n, float peak) noexcept
    {
        return runKernel<false> (active.load (std::memory_order_relaxed), src, nullptr, n, peak);
    }
}

namespace spcz::copypeak
{
    bool available (Kernel k) noexcept { return supported (k); }

    Kernel chosen() noexcept { return active.load(); }

    // Returns the kernel active before, so a caller can put it back later. An unsupported choice
    // selects the widest supported one instead.
    Kernel use (Kernel k) noexcept
    {
        return active.exchange (supported (k) ? k : widest());
    }

    // An unsupported kernel or an empty block returns peak unchanged and copies nothing. A null
    // dst means measure only.
    float run (Kernel k, const float* src, float* dst, int n, float peak) noexcept
    {
        if (! supported (k) || n < 1)
            return peak;
        return dst != nullptr ? runKernel<true> (k, src, dst, n, peak)
                              : runKernel<false> (k, src, nullptr, n, peak);
    }
}

namespace spcz
{

// The buffers are left as allocated, untouched: a frame is read only after it was written (the
// FIFO hands the reader the written frames alone, and discarding moves past them), so filling
// them here would only make every instance's 1 MB per stream resident while no editor reads it.
PairStream::PairStream (int capacity)
    : fifo (capacity),
      left (new float[(size_t) capacity]),
      right (new float[(size_t) capacity])
{
}

PairStream::~PairStream() = default;

int PairStream::push (const float* l, const float* r, int numSamples) noexcept
{
    float ignoredLeft = 0.0f, ignoredRight = 0.0f;
    return pushMeasuring (l, r, numSamples, ignoredLeft, ignoredRight);
}

int PairStream::pushMeasuring (const float* l, const float* r, int numSamples,
                               float& leftPeak, float& rightPeak) noexcept
{
    leftPeak = rightPeak = 0.0f;

    if (l == nullptr || numSamples < 1)
        return 0;

    const bool mono = (r == nullptr);
    if (mono)
        r = l;

    if (gapPending)
    {
        gapPending = false;
        if (framesWritten != lastGapAt)
        {
            lastGapAt = framesWritten;
            ++gapsWritten;
            gapMark.store ((gapsWritten << positionBits) | (framesWritten & positionMask));
        }
    }

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    float pl = 0.0f, pr = 0.0f;

    // The frames that fit are copied while their peak is taken; the rest only count for the peak.
    const int segments[3][2] = { { start1, size1 }, { start2, size2 }, { -1, numSamples - size1 - size2 } };
    int offset = 0;

    for (const auto& seg : segments)
    {
        const int count = seg[1];
        if (count <= 0)
            continue;

        if (seg[0] >= 0)
        {
            pl = copyAndPeak (l + offset, left.get() + seg[0], count, pl);
            if (mono)
                std::copy (l + offset, l + offset + count, right.get() + seg[0]);
            else
                pr = copyAndPeak (r + offset, right.get() + seg[0], count, pr);
        }
        else
        {
            pl = peakOf (l + offset, count, pl);
            if (! mono)
                pr = peakOf (r + offset, count, pr);
        }

        offset += count;
    }

    fifo.finishedWrite (size1 + size2);
    framesWritten += (uint64_t) (size1 + size2);
    gapPending = size1 + size2 < numSamples;

    leftPeak = pl;
    rightPeak = mono ? pl : pr;
    return size1 + size2;
}

int PairStream::settledReady (uint64_t& mark) const noexcept
{
    // The mark is read on both sides of the count: when it stays the same, every gap stored
    // later lies at or after the end of the ready frames. The writer stores one at most once a
    // block, so this settles at once.
    mark = gapMark.load();
    int ready = fifo.getNumReady();
    for (uint64_t again; (again = gapMark.load()) != mark;)
    {
        mark = again;
        ready = fifo.getNumReady();
    }
    return ready;
}

PairStream::Ready PairStream::startRead() noexcept
{
    uint64_t mark;
    const int ready = settledReady (mark);

    Ready r;
    int start1, size1, start2, size2;
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    r.released = size1 + size2;

    const uint64_t newGaps = ((mark >> positionBits) - gapsRead) & (~uint64_t (0) >> positionBits);
    gapsRead = mark >> positionBits;

    // Frames before the gap: kept when it is the only new one, else left out.
    const int before = newGaps == 0 ? r.released
                                    : (int) std::min ((uint64_t) r.released, (mark - framesRead) & positionMask);
    const int skip = newGaps > 1 ? before : 0;

    const auto add = [&r] (int start, int size)
    {
        if (size > 0)
            r.runs[r.numRuns++] = { start, size };
    };

    // The two runs of the FIFO, cut where the gap is and with the left-out frames dropped.
    int at = 0;
    for (const auto& run : { Ready::Run { start1, size1 }, Ready::Run { start2, size2 } })
    {
        const int cut = juce::jlimit (0, run.size, before - at);
        const int from = juce::jlimit (0, run.size, skip - at);
        add (run.start + from, cut - from);
        if (newGaps > 0 && r.gapBefore < 0 && at + run.size >= before)
            r.gapBefore = r.numRuns;
        add (run.start + cut, run.size - cut);
        at += run.size;
    }

    if (newGaps > 0 && r.gapBefore < 0)
        r.gapBefore = r.numRuns;

    return r;
}

void PairStream::finishRead (const Ready& r) noexcept
{
    fifo.finishedRead (r.released);
    framesRead += (uint64_t) r.released;
}

void PairStream::discardAll() noexcept
{
    uint64_t mark;
    const int ready = settledReady (mark);
    gapsRead = mark >> positionBits;
    fifo.finishedRead (ready);
    framesRead += (uint64_t) ready;
}

} // namespace spcz

float SpecEngine::blockPeak (const float* x, int n) noexcept
{
    return n > 0 ? peakOf (x, n, 0.0f) : 0.0f;
}

// Raises the target to peak and never lowers it. A failed exchange loads the newer value into
// current, so the loop either tries again or stops because another thread stored something at
// least as large.
void SpecEngine::foldPeak (std::atomic<float>& target, float peak) noexcept
{
    auto current = target.load();
    while (peak > current && ! target.compare_exchange_weak (current, peak))
    {
    }
}

void SpecEngine::process (const float* mainLeft, const float* mainRight,
                          const float* sideLeft, const float* sideRight,
                          int numSamples, bool stream) noexcept
{
    if (numSamples < 1)
        return;

    if (mainLeft == nullptr || ! prepared.load())
    {
        mainStream.markGap();
        sideStream.markGap();
        return;
    }

    // While streaming, the peaks are taken in the same pass that copies the samples into the
    // streams; the result is the same as a separate pass.
    const bool streaming = stream && consumers.load() >= 1;

    const auto measure = [&] (spcz::PairStream& into, const float* l, const float* r,
                              std::atomic<float>& leftPeak, std::atomic<float>& rightPeak)
    {
        float left = 0.0f, right = 0.0f;

        if (streaming)
        {
            into.pushMeasuring (l, r, numSamples, left, right);
        }
        else
        {
            into.markGap();  // a block that is not streamed leaves a gap in the analysed signal
            left = blockPeak (l, numSamples);
            right = r != nullptr ? blockPeak (r, numSamples) : left;
        }

        foldPeak (leftPeak, left);
        foldPeak (rightPeak, right);
    };

    measure (mainStream, mainLeft, mainRight, mainLeftPeak, mainRightPeak);

    sidechainPresent.store (sideLeft != nullptr);

    if (sideLeft == nullptr)
    {
        sideStream.markGap();
        return;
    }

    measure (sideStream, sideLeft, sideRight, sideLeftPeak, sideRightPeak);
}
