#include "processor/SpecEngine.h"

#include <algorithm>
#include <cmath>

namespace spcz
{

PairStream::PairStream (int capacity)
    : fifo (capacity),
      left (new float[(size_t) capacity]()),
      right (new float[(size_t) capacity]())
{
}

PairStream::~PairStream() = default;

int PairStream::push (const float* l, const float* r, int numSamples) noexcept
{
    if (l == nullptr || numSamples < 1)
        return 0;

    if (r == nullptr)
        r = l;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    if (size1 > 0)
    {
        std::copy (l, l + size1, left.get() + start1);
        std::copy (r, r + size1, right.get() + start1);
    }

    if (size2 > 0)
    {
        std::copy (l + size1, l + size1 + size2, left.get() + start2);
        std::copy (r + size1, r + size1 + size2, right.get() + start2);
    }

    fifo.finishedWrite (size1 + size2);
    return size1 + size2;
}

void PairStream::discardAll() noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    fifo.finishedRead (size1 + size2);
}

} // namespace spcz

float SpecEngine::blockPeak (const float* x, int n) noexcept
{
    // Eight independent running values so the loop vectorises; each follows the same rule
    // (take |x| only when it is greater), so NaN never wins and infinity does.
    constexpr int lanes = 8;
    float acc[lanes] = {};
    int i = 0;

    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
        {
            const float a = std::abs (x[i + j]);
            acc[j] = a > acc[j] ? a : acc[j];
        }

    float peak = 0.0f;
    for (int j = 0; j < lanes; ++j)
        peak = acc[j] > peak ? acc[j] : peak;

    for (; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        peak = a > peak ? a : peak;
    }

    return peak;
}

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
    if (mainLeft == nullptr || numSamples < 1 || ! prepared.load())
        return;

    const float leftPeak = blockPeak (mainLeft, numSamples);
    foldPeak (mainLeftPeak, leftPeak);
    foldPeak (mainRightPeak, mainRight != nullptr ? blockPeak (mainRight, numSamples) : leftPeak);

    sidechainPresent.store (sideLeft != nullptr);

    if (sideLeft != nullptr)
    {
        foldPeak (sideLeftPeak, blockPeak (sideLeft, numSamples));
        foldPeak (sideRightPeak, blockPeak (sideRight != nullptr ? sideRight : sideLeft, numSamples));
    }

    if (! stream || consumers.load() < 1)
        return;

    mainStream.push (mainLeft, mainRight, numSamples);

    if (sideLeft != nullptr)
        sideStream.push (sideLeft, sideRight, numSamples);
}
