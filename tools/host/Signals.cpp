#include "tools/host/Signals.h"

#include <cmath>

namespace host
{

namespace
{
constexpr double twoPi = 6.283185307179586;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

void clearChannel (float* channel, int numSamples)
{
    if (channel != nullptr)
        juce::FloatVectorOperations::clear (channel, numSamples);
}
} // namespace

//==============================================================================
ToneSignal::ToneSignal (double sampleRate, double hzIn, double levelDbIn)
    : hz (hzIn), levelDb (levelDbIn), amplitude (dbToGain (levelDbIn)), step (twoPi * hzIn / sampleRate)
{
}

void ToneSignal::render (float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = (float) (amplitude * std::sin (phase));
        phase += step;
        if (phase >= twoPi)
            phase -= twoPi;
        if (left != nullptr)  left[i] = v;
        if (right != nullptr) right[i] = v;
    }
}

juce::String ToneSignal::describe() const
{
    return "tone " + juce::String (hz, 2) + " Hz at " + juce::String (levelDb, 1) + " dBFS";
}

//==============================================================================
MixSignal::MixSignal (double rate, Kind k)
    : sampleRate (rate), kind (k), random (k == Kind::main ? 0x5eed01 : 0x5eed02)
{
    auto chord = [this] (std::initializer_list<double> roots, int harmonics, double rootDb, double rolloffDb,
                         std::initializer_list<double> pans)
    {
        auto pan = pans.begin();
        for (const double root : roots)
        {
            for (int h = 1; h <= harmonics; ++h)
            {
                Partial p;
                p.hz = root * h;
                p.gain = dbToGain (rootDb - rolloffDb * std::log2 ((double) h) * 1.0 - (h > 1 ? 3.0 : 0.0));
                p.pan = *pan;
                p.phase = random.nextDouble() * twoPi;
                if (p.hz < sampleRate * 0.45)
                    partials.push_back (p);
            }
            if (pan + 1 != pans.end())
                ++pan;
        }
    };

    if (kind == Kind::main)
    {
        // A3, C4, E4; A3 is the loudest, so the readout settles on it between sweep passes.
        chord ({ 220.0, 261.6256, 329.6276 }, 6, -14.0, 9.0, { 0.5, 0.35, 0.65 });
        partials.front().gain = dbToGain (-10.0);
        tremoloHz = 0.25;
        sweepGain = dbToGain (-22.0);
        noiseGain = dbToGain (-30.0);
    }
    else
    {
        // D5, F#5, A5 with brighter harmonics; a 55 Hz bass pulse twice a second.
        chord ({ 587.3295, 739.9888, 880.0 }, 8, -18.0, 4.0, { 0.45, 0.55, 0.5 });
        tremoloHz = 0.1;
        sweepGain = 0.0;
        pulseHz = 55.0;
        pulseGain = dbToGain (-12.0);
        noiseGain = dbToGain (-36.0);
    }
}

float MixSignal::pink (std::array<float, 7>& b, float white) const
{
    // Paul Kellet's economy filter: -3 dB per octave from white noise.
    b[0] = 0.99886f * b[0] + white * 0.0555179f;
    b[1] = 0.99332f * b[1] + white * 0.0750759f;
    b[2] = 0.96900f * b[2] + white * 0.1538520f;
    b[3] = 0.86650f * b[3] + white * 0.3104856f;
    b[4] = 0.55000f * b[4] + white * 0.5329522f;
    b[5] = -0.7616f * b[5] - white * 0.0168980f;
    const float out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
    b[6] = white * 0.115926f;
    return out * 0.11f;
}

void MixSignal::render (float* left, float* right, int numSamples)
{
    const double dt = 1.0 / sampleRate;
    const double darkCoeff = std::exp (-twoPi * 800.0 / sampleRate); // reference noise is low-passed

    for (int i = 0; i < numSamples; ++i)
    {
        const double tremolo = 0.85 + 0.15 * std::sin (tremoloPhase);
        tremoloPhase += twoPi * tremoloHz * dt;
        if (tremoloPhase >= twoPi)
            tremoloPhase -= twoPi;

        double l = 0.0, r = 0.0;
        for (auto& p : partials)
        {
            const double v = p.gain * tremolo * std::sin (p.phase);
            p.phase += twoPi * p.hz * dt;
            if (p.phase >= twoPi)
                p.phase -= twoPi;
            l += v * std::sqrt (1.0 - p.pan) * 1.41421356;
            r += v * std::sqrt (p.pan) * 1.41421356;
        }

        if (sweepGain > 0.0)
        {
            // Exponential sweep, restarted every sweepSeconds; its pan moves slowly.
            const double position = sweepTime / sweepSeconds;
            const double hz = sweepLow * std::pow (sweepHigh / sweepLow, position);
            const double v = sweepGain * std::sin (sweepPhase);
            sweepPhase += twoPi * hz * dt;
            if (sweepPhase >= twoPi)
                sweepPhase -= twoPi;
            const double pan = 0.5 + 0.4 * std::sin (twoPi * position);
            l += v * std::sqrt (1.0 - pan) * 1.41421356;
            r += v * std::sqrt (pan) * 1.41421356;
            sweepTime += dt;
            if (sweepTime >= sweepSeconds)
                sweepTime -= sweepSeconds;
        }

        if (pulseGain > 0.0)
        {
            // A bass note that swells and fades twice a second.
            const double envelope = std::pow (std::sin (juce::MathConstants<double>::pi * pulseTime * 2.0), 2.0);
            const double v = pulseGain * envelope * std::sin (pulsePhase);
            pulsePhase += twoPi * pulseHz * dt;
            if (pulsePhase >= twoPi)
                pulsePhase -= twoPi;
            l += v;
            r += v;
            pulseTime += dt;
            if (pulseTime >= 1.0)
                pulseTime -= 1.0;
        }

        float nl = pink (pinkLeft, random.nextFloat() * 2.0f - 1.0f);
        float nr = pink (pinkRight, random.nextFloat() * 2.0f - 1.0f);
        if (kind == Kind::reference)
        {
            // One more pole for a darker floor.
            lowLeft = (float) (darkCoeff * lowLeft + (1.0 - darkCoeff) * nl);
            lowRight = (float) (darkCoeff * lowRight + (1.0 - darkCoeff) * nr);
            nl = lowLeft * 3.0f;
            nr = lowRight * 3.0f;
        }
        l += noiseGain * nl;
        r += noiseGain * nr;

        if (left != nullptr)  left[i] = (float) l;
        if (right != nullptr) right[i] = (float) r;
    }
}

juce::String MixSignal::describe() const
{
    return kind == Kind::main ? "built-in mix (A minor chord, pink noise, 40 Hz - 12 kHz sweep)"
                              : "built-in reference (D major chord, 55 Hz bass pulse, dark noise)";
}

//==============================================================================
void SilenceSignal::render (float* left, float* right, int numSamples)
{
    clearChannel (left, numSamples);
    clearChannel (right, numSamples);
}

} // namespace host
