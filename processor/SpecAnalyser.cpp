#include "processor/SpecAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace spcz
{

namespace
{
    // The loudest sample the analyser takes, 60 dB above full scale (no working signal chain
    // comes near it); louder ones count as this loud, and samples that are not finite count as
    // silence. Whatever comes in, the FFT sums and their squares then stay far inside the float
    // range at every size (below 1e16 at 32768 points), so no power, average or peak becomes
    // infinite or NaN: after a burst the spectra decay back to the signal at the set speed.
    constexpr float loudestSample = 1.0e3f;

    // jlimit alone would not deal with a NaN, so finiteness is tested first; an infinity becomes
    // silence too, not the limit.
    float usableSample (float x) noexcept
    {
        return std::isfinite (x) ? juce::jlimit (-loudestSample, loudestSample, x) : 0.0f;
    }

    // Zero or minus zero, read from the bits: a denormal is not zero here whatever the
    // floating-point mode says.
    bool isZero (float x) noexcept
    {
        // memcpy reads the bits without breaking the aliasing rules, and the mask drops the sign,
        // so 0x80000000 (minus zero) also passes.
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return (bits & 0x7fffffffu) == 0;
    }
}

void SpectrumAnalyser::prepare (double newSampleRate, int newOrder)
{
    // A zero, negative or NaN rate falls back to 48000, because every bin frequency and the
    // averaging time divide by or scale with it.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // The limits give sizes from 256 to 32768. Being a power of two also lets frame wrap bin
    // indices with a mask.
    order = juce::jlimit (8, 15, newOrder);
    size = 1 << order;

    const int n = size;
    const int h = n / 2;

    fft = std::make_unique<juce::dsp::FFT> (order);
    halfFft = std::make_unique<juce::dsp::FFT> (order - 1);

    window.assign ((size_t) n, 0.0f);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) n,
                                                              juce::dsp::WindowingFunction<float>::hann, false);

    double sum = 0.0;
    for (auto w : window)
        sum += (double) w;
    // Scales a full-scale sine centred on a bin to 0 dB: its windowed transform peaks at half the
    // window's sum. At 4096 points the Hann sum is 2047.5, the bin reads 1023.75, and 2 / 2047.5
    // brings that to 1.
    windowGain = (float) (2.0 / std::max (sum, 1e-9));

    ringLeft.assign ((size_t) n, 0.0f);
    ringRight.assign ((size_t) n, 0.0f);
    work.assign ((size_t) n, {});
    spectrum.assign ((size_t) n, {});

    // One entry more than half the size, so that the last bin (half the sample rate) has its own
    // factor of -1.
    twiddles.resize ((size_t) h + 1);
    for (int k = 0; k <= h; ++k)
    {
        const double theta = (double) k * (-6.283185307179586) / (double) n;
        twiddles[(size_t) k] = { (float) std::cos (theta), (float) std::sin (theta) };
    }

    framePower.assign ((size_t) h + 1, 0.0f);
    average.assign ((size_t) h + 1, 0.0f);
    peakHold.assign ((size_t) h + 1, 0.0f);

    speed = juce::jlimit (0.1f, 5.0f, speed);
    // Needs the new size and sampleRate, so it comes after both are set.
    updateAlpha();

    restart();
}

void SpectrumAnalyser::updateAlpha()
{
    // The share of each new frame in the average, so that the average closes 63% of a step in
    // `speed` seconds at any size or rate. With 4096 points, 48000 Hz and 1.4 s, a hop of 1024
    // samples lasts 21.3 ms and alpha is about 0.0151.
    const double hop = (double) (size / 4);
    alpha = (float) (1.0 - std::exp (-hop / sampleRate / (double) speed));
}

void SpectrumAnalyser::setSpeed (float seconds)
{
    // A NaN falls to the slowest end rather than poisoning the average.
    speed = seconds < 0.1f ? 0.1f : (seconds <= 5.0f ? seconds : 5.0f);
    updateAlpha();
}

// The rings hold left and right as they came, so the next frame already applies the new source to
// samples received earlier. Setting the same source again keeps the average and the held peaks.
void SpectrumAnalyser::setSource (Source s)
{
    if (s == source)
        return;

    source = s;
    resetAverageNext = resetPeakNext = true;
}

void SpectrumAnalyser::restart()
{
    std::fill (ringLeft.begin(), ringLeft.end(), 0.0f);
    std::fill (ringRight.begin(), ringRight.end(), 0.0f);
    std::fill (framePower.begin(), framePower.end(), 0.0f);
    std::fill (average.begin(), average.end(), 0.0f);
    std::fill (peakHold.begin(), peakHold.end(), 0.0f);
    samplesPushed = 0;
    zeroRun = size;
    frames = 0;
    resetAverageNext = resetPeakNext = true;
    resume();
}

void SpectrumAnalyser::resume()
{
    // A frame over a ring that is not full of new samples would show the jump where they meet
    // (or a zero run and a hard onset) as a broad spectrum that the signal does not have.
    writePos = 0;
    hopLeft = size;
}

void SpectrumAnalyser::resetPeak()
{
    resetPeakNext = true;
}

void SpectrumAnalyser::push (const float* left, const float* right, int numSamples)
{
    if (numSamples < 1 || fft == nullptr || left == nullptr)
        return;

    if (right == nullptr)
        right = left;

    // Denormal input (a decaying tail) would only slow the FFT down: it reads as zero.
    const juce::ScopedNoDenormals noDenormals;
    const int n = size;
    int done = 0;

    while (done < numSamples)
    {
        // A chunk ends at the ring's end, at the next frame or at the end of the input, whichever
        // is first. With 4096 points, 1500 fresh samples split into 1024, a frame, and 476, which
        // leaves hopLeft at 548.
        const int chunk = std::min ({ n - writePos, hopLeft, numSamples - done });

        float* dl = ringLeft.data() + writePos;
        float* dr = ringRight.data() + writePos;

        int run = zeroRun;
        for (int i = 0; i < chunk; ++i)
        {
            const float l = usableSample (left[done + i]);
            const float r = usableSample (right[done + i]);
            dl[i] = l;
            dr[i] = r;
            // Both channels must be zero to extend the run, since frame skips the transform for
            // both on this count alone.
            run = isZero (l) && isZero (r) ? run + 1 : 0;
        }
        // Capped at the ring size, which is all frame asks about, so long silence cannot overflow
        // the count.
        zeroRun = std::min (run, n);

        writePos = (writePos + chunk) % n;
        samplesPushed += chunk;
        hopLeft -= chunk;
        done += chunk;

        if (hopLeft == 0)
        {
            frame();
            hopLeft = n / 4;
        }
    }
}

void SpectrumAnalyser::frame()
{
    const int n = size;
    const int h = n / 2;
    const float g = windowGain * windowGain;
    const float* w = window.data();
    const float* ringL = ringLeft.data();
    const float* ringR = ringRight.data();
    auto* z = spectrum.data();
    float* power = framePower.data();

    // The ring holds the oldest sample at writePos: the time order is [writePos .. n) then
    // [0 .. writePos).
    const int tail = n - writePos;

    if (zeroRun >= n)
    {
        // Every sample in the ring is zero: so is every bin of its transform (each is a sum of
        // products of zeros), and its power is exactly +0. A stopped host sends nothing else.
        std::fill (power, power + h + 1, 0.0f);
    }
    else if (source == STEREO)
    {
        // Left goes in as the real part and right as the imaginary part, so one complex transform
        // serves both channels.
        auto* in = work.data();
        for (int i = 0; i < tail; ++i)
            in[i] = { ringL[writePos + i] * w[i], ringR[writePos + i] * w[i] };
        for (int i = tail; i < n; ++i)
            in[i] = { ringL[i - tail] * w[i], ringR[i - tail] * w[i] };

        fft->perform (work.data(), spectrum.data(), false);

        for (int k = 0; k <= h; ++k)
        {
            // The two mirrored bins together hold twice the sum of the left and right powers, so
            // the factor 0.25 leaves the mean of the two. The mask turns index n into 0 for k = 0.
            const auto a = z[k];
            const auto b = z[(n - k) & (n - 1)];
            power[k] = (std::norm (a) + std::norm (b)) * g * 0.25f;
        }
    }
    else
    {
        // The real signal, windowed, packed two samples per complex value.
        auto sampleAt = [&] (int t) -> float
        {
            const int idx = t < tail ? writePos + t : t - tail;
            const float l = ringL[idx], r = ringR[idx];
            switch (source)
            {
                case MID:  return (l + r) * 0.5f;
                case SIDE: return (l - r) * 0.5f;
                case L:    return l;
                case R:    return r;
                case STEREO:
                default:   return (l + r) * 0.5f;
            }
        };

        // Even samples become real parts and odd samples imaginary parts, so a transform of half
        // the size is enough for one real signal.
        auto* in = work.data();
        for (int m = 0; m < h; ++m)
            in[m] = { sampleAt (2 * m) * w[2 * m], sampleAt (2 * m + 1) * w[2 * m + 1] };

        halfFft->perform (work.data(), spectrum.data(), false);

        const auto* tw = twiddles.data();
        for (int k = 0; k <= h; ++k)
        {
            // Bins 0 and h both read z[0]; only their twiddles, 1 and -1, tell them apart.
            const int a = k % h;
            const int b = (h - k) % h;
            // e is the transform of the even samples and o that of the odd ones, separated by the
            // symmetry of real signals. e + t * o then joins them into bin k of the full-size
            // transform.
            const std::complex<float> e ((z[a].real() + z[b].real()) * 0.5f, (z[a].imag() - z[b].imag()) * 0.5f);
            const std::complex<float> o ((z[a].imag() + z[b].imag()) * 0.5f, -(z[a].real() - z[b].real()) * 0.5f);
            const std::complex<float> t = tw[k];
            const std::complex<float> x (e.real() + t.real() * o.real() - t.imag() * o.imag(),
                                         e.imag() + t.real() * o.imag() + t.imag() * o.real());
            power[k] = (x.real() * x.real() + x.imag() * x.imag()) * g;
        }
    }

    float* avg = average.data();
    float* hold = peakHold.data();
    const bool resetAverage = resetAverageNext, resetHold = resetPeakNext;

    for (int k = 0; k <= h; ++k)
    {
        // After a reset the frame's power is taken as it is, so nothing of the old source or peak
        // leaks in. Averages below 1e-25 (-250 dB, under the floor of toDb) become zero, which
        // stops a decay from lingering in tiny values.
        const float p = power[k];
        const float a = resetAverage ? p : avg[k] + alpha * (p - avg[k]);
        avg[k] = a < 1e-25f ? 0.0f : a;
        hold[k] = resetHold ? p : std::max (p, hold[k]);
    }

    resetAverageNext = resetPeakNext = false;
    ++frames;
}

float SpectrumAnalyser::toDb (float power)
{
    // Written as a negation so that a NaN gets the floor as well as zero and negative powers.
    if (! (power > 0.0f))
        return -200.0f;
    return std::max (-200.0f, 10.0f * std::log10 (power));
}

float SpectrumAnalyser::levelDbAt (double hz) const
{
    if (average.empty())
        return -200.0f;

    // Interpolates in dB between the two nearest bins. With 4096 points at 48000 Hz a bin is 11.72
    // Hz wide, so 1000 Hz lies at 85.33 and reads two thirds of bin 85 and one third of bin 86.
    // The top bin is its own neighbour.
    const int h = size / 2;
    const double raw = hz / (sampleRate / (double) size);
    const double pos = raw >= 0.0 ? std::min (raw, (double) h) : 0.0;  // a NaN reads bin 0
    const int i = (int) std::floor (pos);
    const float frac = (float) pos - (float) i;
    const int j = std::min (i + 1, h);
    return (1.0f - frac) * toDb (average[(size_t) i]) + frac * toDb (average[(size_t) j]);
}

// k must lie between 1 and size / 2 - 1, because both neighbours are read; the callers clamp to
// that.
SpectrumAnalyser::Peak SpectrumAnalyser::interpolate (int k) const
{
    const double c = average[(size_t) k];
    const double a = average[(size_t) k - 1];
    const double b = average[(size_t) k + 1];

    // For a Hann window the amplitude ratio of the louder neighbour to the centre fixes the offset
    // of a sine from the bin: 0.5 means centred, 1 means halfway, 0.7 gives 0.235 bins. The limit
    // matters when a neighbour is louder than the centre, as at the edge of a search range.
    const double r = c > 0.0 ? std::sqrt (std::max (a, b) / c) : 0.0;
    const double d = (2.0 * r - 1.0) / (r + 1.0);
    const double delta = juce::jlimit (0.0, 0.5, d);
    const double pd = juce::MathConstants<double>::pi * delta;
    // The window's own loss at that offset, which the level gets back: halfway between bins corr
    // is 0.849, so 1.42 dB is added. The centred case is split off to avoid 0 / 0.
    const double corr = delta < 1e-9 ? 1.0 : std::sin (pd) / pd / (1.0 - delta * delta);

    Peak p;
    p.found = true;
    const double binHz = sampleRate / (double) size;
    p.frequency = binHz * (b >= a ? (double) k + delta : (double) k - delta);
    p.level = (float) (10.0 * std::log10 (std::max (c, 1e-30)) - 20.0 * std::log10 (corr));
    return p;
}

namespace
{
    // Both ends are included. Equal bins give the lowest one, and a range with hi below lo gives
    // lo.
    int loudestIn (const std::vector<float>& v, int lo, int hi)
    {
        int best = lo;
        for (int i = lo; i <= hi; ++i)
            if (v[(size_t) i] > v[(size_t) best])
                best = i;
        return best;
    }

    // Keeps off the first and last bins, which lack a neighbour for interpolate. A NaN goes to 1.
    int clampBin (double bin, int h)
    {
        if (! (bin >= 1.0))
            return 1;
        return (int) std::min (bin, (double) (h - 1));
    }
}

SpectrumAnalyser::Peak SpectrumAnalyser::loudestPeak (double fromHz, double toHz) const
{
    if (average.size() < 8)
        return { false, 0.0, -200.0f };

    const int h = size / 2;
    const double binHz = sampleRate / (double) size;
    const int lo = clampBin (std::ceil (fromHz / binHz), h);
    const int hi = clampBin (std::floor (toHz / binHz), h);

    // The result may sit on the slope of something louder outside the range; peakNear is the one
    // that insists on a local maximum.
    const int best = loudestIn (average, lo, hi);

    if (! (average[(size_t) best] > 0.0f))
        return { false, 0.0, -200.0f };

    return interpolate (best);
}

SpectrumAnalyser::Peak SpectrumAnalyser::peakNear (double hz, double widthOctaves, float minProminenceDb) const
{
    const float fallback = levelDbAt (hz);

    if (average.size() < 8 || ! (hz > 0.0))
        return { false, hz, fallback };

    const int h = size / 2;
    const double binHz = sampleRate / (double) size;
    double loBin = std::ceil (hz * std::pow (2.0, -widthOctaves) / binHz);
    double hiBin = std::floor (hz * std::pow (2.0, widthOctaves) / binHz);
    // A narrow range can fall between two bins, so the nearest bin is always let in. At 11.72 Hz
    // per bin, 100 Hz with 0.01 octaves gives 9 to 8, which is empty; the nearest bin, 9, makes it
    // 9 to 9.
    const double c = (double) std::lround (hz / binHz);
    loBin = std::min (loBin, c);
    hiBin = std::max (hiBin, c);

    auto clampEdge = [h] (double bin) { return bin <= 0.0 || ! (bin == bin) ? 1 : (int) std::min (bin, (double) (h - 1)); };
    const int lo = clampEdge (loBin);
    const int hi = clampEdge (hiBin);

    const int best = loudestIn (average, lo, hi);
    const float p = average[(size_t) best];

    // Strict on the lower side only, so two equal top bins still count as a peak, at the lower
    // one. A range edge on a rising slope fails here.
    if (! (p > average[(size_t) best - 1] && p > 0.0f && p >= average[(size_t) best + 1]))
        return { false, hz, fallback };

    // The surroundings reach at least three bins to each side where the spectrum allows, so that a
    // narrow range does not compare the peak with itself.
    const int from = std::max (0, std::min (lo, best - 3));
    const int to = std::min (h, std::max (hi, best + 3));
    // A copy, because nth_element reorders what it works on. The median stands for the background,
    // as the peak itself hardly moves it.
    std::vector<float> bins (average.begin() + from, average.begin() + to + 1);
    const auto mid = bins.begin() + (std::ptrdiff_t) (bins.size() / 2);
    std::nth_element (bins.begin(), mid, bins.end());

    if (toDb (p) - toDb (*mid) < minProminenceDb)
        return { false, hz, fallback };

    return interpolate (best);
}

Note noteOf (double hz)
{
    if (! (hz > 0.0) || ! std::isfinite (hz))
        return {};

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Semitones counted with A4 (440 Hz) as 69. 450 Hz gives 69.39: note 69, 39 cents, pitch 9 and
    // octave 4, so "A4".
    const double x = 69.0 + 12.0 * std::log2 (hz / 440.0);
    const long n = std::lround (x);
    Note note;
    note.cents = (int) std::lround ((x - (double) n) * 100.0);
    // The remainder of a negative number is negative in C++, so 12 is added before the second one.
    // 6.875 Hz is note -3, which gives pitch 9 and octave -2.
    const long pitch = ((n % 12) + 12) % 12;
    const long octave = (long) std::floor ((double) n / 12.0) - 1;
    note.name = juce::String (names[pitch]) + juce::String ((juce::int64) octave);
    return note;
}

} // namespace spcz
