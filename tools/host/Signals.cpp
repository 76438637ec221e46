/*
 * Generates the host's built-in signals sample by sample: a sine, two synthetic mixes and silence.
 * The costly work, such as summing a chord note's harmonics, filtering the noise and building the
 * sine tables, is done once, in a constructor or on first use. MixSignal::render() then mostly
 * reads tables at 32-bit phases that wrap by overflow. The tone, the tremolo and the bass use
 * Rotor instead, which is started once and renormalised after each block. Playback state lives in
 * the signal object and carries over between render() calls, so they must come in playing order
 * and from one thread at a time.
 */
#include "tools/host/Signals.h"

#include <algorithm>
#include <cmath>

namespace host
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// Amplitude ratio, hence the division by 20: -20 dB gives 0.1 and -6 dB about 0.5.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

void clearChannel (float* channel, int numSamples)
{
    if (channel != nullptr)
        juce::FloatVectorOperations::clear (channel, numSamples);
}

// A power of two, so that the top 12 bits of a 32-bit phase are the table index.
constexpr int tableBits = 12, tableSteps = 1 << tableBits;

const std::array<double, tableSteps + 1>& sineTable()
{
    // Built on the first call. The extra last entry repeats the start of the period, so
    // interpolation can read entry i + 1 without wrapping the index.
    static const auto table = []
    {
        std::array<double, tableSteps + 1> t {};
        for (int i = 0; i <= tableSteps; ++i)
            t[(size_t) i] = std::sin (twoPi * i / tableSteps);
        return t;
    }();
    return table;
}

const std::array<float, tableSteps + 1>& sineTableFloat()
{
    static const auto table = []
    {
        std::array<float, tableSteps + 1> t {};
        for (int i = 0; i <= tableSteps; ++i)
            t[(size_t) i] = (float) sineTable()[(size_t) i];
        return t;
    }();
    return table;
}

// The lower 20 bits of a phase are the position between two table entries; fractionScale maps them
// to 0..1.
constexpr int fractionBits = 32 - tableBits;
constexpr uint32_t fractionMask = (1u << fractionBits) - 1u;
constexpr float fractionScale = 1.0f / (float) (1u << fractionBits);

// A table of one period read at a 32-bit phase, interpolated linearly.
inline float lookup (const float* table, uint32_t phase) noexcept
{
    // The index is at most 4095, so t[1] stays within the 4097 entries. Phase 0x40000000 gives
    // index 1024 and fraction 0, a quarter of the period.
    const float* t = table + (phase >> fractionBits);
    return t[0] + (t[1] - t[0]) * ((float) (phase & fractionMask) * fractionScale);
}

// Phase increment per sample where 2^32 is one cycle: 0.25 cycles per sample gives 0x40000000, and
// four such steps wrap back to the start.
uint32_t phaseStep (double cyclesPerSample)
{
    return (uint32_t) std::llround (cyclesPerSample * 4294967296.0);
}
} // namespace

//==============================================================================
void Rotor::start (double phase, double step)
{
    // next() returns s before it steps, so the first sample is sin (phase) itself.
    c = std::cos (phase);
    s = std::sin (phase);
    stepC = std::cos (step);
    stepS = std::sin (step);
}

// Rounding lets c and s drift off the unit circle, which would slowly change the level. Dividing
// by their length restores the level and leaves the phase alone.
void Rotor::settle() noexcept
{
    const double scale = 1.0 / std::sqrt (c * c + s * s);
    c *= scale;
    s *= scale;
}

double sinCycles (double x) noexcept
{
    const double position = (x - std::floor (x)) * tableSteps;
    // For a tiny negative x the subtraction can round to exactly 1, which would give index 4096;
    // the clamp keeps i + 1 inside the table, and f = 1 then selects the last entry.
    const int i = std::min ((int) position, tableSteps - 1);
    const double f = position - i;
    const auto& t = sineTable();
    return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * f;
}

//==============================================================================
ToneSignal::ToneSignal (double sampleRate, double hzIn, double levelDbIn)
    : hz (hzIn), levelDb (levelDbIn), amplitude (dbToGain (levelDbIn))
{
    oscillator.start (0.0, twoPi * hzIn / sampleRate);
}

void ToneSignal::render (float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = (float) (amplitude * oscillator.next());
        if (left != nullptr)  left[i] = v;
        if (right != nullptr) right[i] = v;
    }
    // Once per block is enough, as the drift within a block is rounding error only.
    oscillator.settle();
}

juce::String ToneSignal::describe() const
{
    return "tone " + juce::String (hz, 2) + " Hz at " + juce::String (levelDb, 1) + " dBFS";
}

//==============================================================================
MixSignal::MixSignal (double rate, Kind k)
    : sampleRate (rate), kind (k), random (k == Kind::main ? 0x5eed01 : 0x5eed02)
{
    // Adds one voice per root. Pans are matched to roots in order, and the last pan is reused if
    // there are fewer pans than roots.
    auto chord = [this] (std::initializer_list<double> roots, int harmonics, double rootDb, double rolloffDb,
                         std::initializer_list<double> pans, double firstGain)
    {
        auto pan = pans.begin();
        for (const double root : roots)
        {
            Voice voice;
            voice.step = phaseStep (root / sampleRate);
            // Equal-power panning scaled by the square root of 2, so the centre (0.5) has gain 1
            // on both sides; 0.35 gives about 1.14 left and 0.84 right.
            voice.leftGain = (float) (std::sqrt (1.0 - *pan) * 1.41421356);
            voice.rightGain = (float) (std::sqrt (*pan) * 1.41421356);
            // lookup() splits the phase with the file's own tableBits, so the class constant of
            // that name must stay equal to it.
            voice.table.assign ((size_t) tableSize + 1, 0.0f);
            for (int h = 1; h <= harmonics; ++h)
            {
                // The voice is pushed after its harmonics, so voices.empty() holds for the first
                // note alone and firstGain replaces just its fundamental. For the main chord the
                // second harmonic is at -14 - 9 - 3 = -26 dB.
                const double gain = (voices.empty() && h == 1 && firstGain > 0.0)
                                        ? firstGain
                                        : dbToGain (rootDb - rolloffDb * std::log2 ((double) h) - (h > 1 ? 3.0 : 0.0));
                // Drawn before the frequency test, so that a harmonic skipped at a low sample rate
                // does not shift the phases of those after it.
                const double phase = random.nextDouble() * twoPi;
                if (root * h >= sampleRate * 0.45)
                    continue;
                for (int i = 0; i <= tableSize; ++i)
                    voice.table[(size_t) i] += (float) (gain * std::sin (twoPi * h * i / tableSize + phase));
            }
            voices.push_back (std::move (voice));
            if (pan + 1 != pans.end())
                ++pan;
        }
    };

    if (kind == Kind::main)
    {
        // A3, C4, E4; A3 is the loudest, so the readout settles on it between sweep passes.
        chord ({ 220.0, 261.6256, 329.6276 }, 6, -14.0, 9.0, { 0.5, 0.35, 0.65 }, dbToGain (-10.0));
        tremoloHz = 0.25;
        sweepGain = dbToGain (-22.0);
        noiseGain = dbToGain (-30.0);
    }
    else
    {
        // D5, F#5, A5 with brighter harmonics; a 55 Hz bass pulse twice a second.
        chord ({ 587.3295, 739.9888, 880.0 }, 8, -18.0, 4.0, { 0.45, 0.55, 0.5 }, 0.0);
        tremoloHz = 0.1;
        // Zero makes render() skip the sweep; likewise the main mix leaves pulseGain at zero and
        // has no bass.
        sweepGain = 0.0;
        pulseHz = 55.0;
        pulseGain = dbToGain (-12.0);
        noiseGain = dbToGain (-36.0);
    }

    tremolo.start (0.0, twoPi * tremoloHz / sampleRate);

    // One generator feeds both channels in turn, so left and right get different noise.
    FastNoise noise (k == Kind::main ? 0x5eed01u : 0x5eed02u);
    std::array<float, 7> pinkLeft {}, pinkRight {};
    float darkLeft = 0.0f, darkRight = 0.0f;
    // One-pole coefficient for 800 Hz, about 0.90 at 48 kHz.
    const double darkCoeff = std::exp (-twoPi * 800.0 / sampleRate); // reference noise is low-passed
    noiseLeft.resize ((size_t) 1 << noiseBits);
    noiseRight.resize ((size_t) 1 << noiseBits);
    for (size_t i = 0; i < noiseLeft.size(); ++i)
    {
        float nl = pink (pinkLeft, noise.next());
        float nr = pink (pinkRight, noise.next());
        if (kind == Kind::reference)
        {
            // One more pole for a darker floor.
            darkLeft = (float) (darkCoeff * darkLeft + (1.0 - darkCoeff) * nl);
            darkRight = (float) (darkCoeff * darkRight + (1.0 - darkCoeff) * nr);
            nl = darkLeft * 3.0f;
            nr = darkRight * 3.0f;
        }
        // The gain is applied here so that playback is a plain addition.
        noiseLeft[i] = (float) (noiseGain * nl);
        noiseRight[i] = (float) (noiseGain * nr);
    }
    pulse.start (0.0, twoPi * pulseHz / sampleRate);
}

float MixSignal::pink (std::array<float, 7>& b, float white) noexcept
{
    // Paul Kellet's economy filter: -3 dB per octave from white noise.
    b[0] = 0.99886f * b[0] + white * 0.0555179f;
    b[1] = 0.99332f * b[1] + white * 0.0750759f;
    b[2] = 0.96900f * b[2] + white * 0.1538520f;
    b[3] = 0.86650f * b[3] + white * 0.3104856f;
    b[4] = 0.55000f * b[4] + white * 0.5329522f;
    b[5] = -0.7616f * b[5] - white * 0.0168980f;
    const float out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
    // Stored after the sum, so this term adds the previous input sample to the next output.
    b[6] = white * 0.115926f;
    return out * 0.11f;
}

void MixSignal::render (float* left, float* right, int numSamples)
{
    const double dt = 1.0 / sampleRate;
    // Wraps the read position at 2^17 samples, about 2.7 s at 48 kHz.
    constexpr uint32_t noiseMask = (1u << noiseBits) - 1u;
    const float* sine = sineTableFloat().data();
    const uint32_t swellStep = phaseStep (dt);  // one swell cycle a second

    // Everything in locals for the loop, so that the independent parts of a sample overlap.
    auto level = tremolo;
    auto bass = pulse;
    uint32_t sweep = sweepPhase, swell = pulseSwell, at = noiseAt;
    const float* nLeft = noiseLeft.data();
    const float* nRight = noiseRight.data();
    const bool sweeping = sweepGain > 0.0;
    const auto bassGain = (float) pulseGain;

    // In chunks of 32 samples, over which the sweep's frequency and pan law stay put.
    for (int chunk = 0; chunk < numSamples; chunk += 32)
    {
        // The last chunk may be shorter: 100 samples run as 32, 32, 32 and 4.
        const int end = std::min (numSamples, chunk + 32);
        uint32_t sweepStep = 0;
        float panLeft = 0.0f, panRight = 0.0f;
        if (sweeping)
        {
            // Exponential sweep, restarted every sweepSeconds; its pan moves slowly.
            const double position = sweepTime / sweepSeconds;
            // Stays between 0.1 and 0.9, so the sweep is never silent in either channel.
            const double pan = 0.5 + 0.4 * sinCycles (position);
            panLeft = (float) (sweepGain * std::sqrt (1.0 - pan) * 1.41421356);
            panRight = (float) (sweepGain * std::sqrt (pan) * 1.41421356);
            // Equal times cover equal frequency ratios: halfway through, the sweep is at 40 * sqrt
            // (300), about 693 Hz.
            sweepStep = phaseStep (sweepLow * std::pow (sweepHigh / sweepLow, position) * dt);
            // Wrapping by subtraction keeps the overshoot, so the sweep period stays exact. The
            // oscillator phase is not reset, so the waveform has no jump at the restart.
            sweepTime += (end - chunk) * dt;
            if (sweepTime >= sweepSeconds)
                sweepTime -= sweepSeconds;
        }

        for (int i = chunk; i < end; ++i)
        {
            // Ranges from 0.70 to 1.00.
            const float gain = 0.85f + 0.15f * (float) level.next();

            float l = 0.0f, r = 0.0f;
            for (auto& voice : voices)
            {
                const float v = gain * lookup (voice.table.data(), voice.phase);
                voice.phase += voice.step;
                l += v * voice.leftGain;
                r += v * voice.rightGain;
            }

            if (sweeping)
            {
                const float v = lookup (sine, sweep);
                sweep += sweepStep;
                l += v * panLeft;
                r += v * panRight;
            }

            if (bassGain > 0.0f)
            {
                // A bass note that swells and fades twice a second.
                const float s = lookup (sine, swell);
                swell += swellStep;
                // Squaring the one-cycle-a-second sine gives two humps a second and never a
                // negative gain.
                const float v = bassGain * s * s * (float) bass.next();
                l += v;
                r += v;
            }

            l += nLeft[at];
            r += nRight[at];
            at = (at + 1u) & noiseMask;

            // The null tests come after every phase has advanced, so a skipped channel does not
            // disturb the timing.
            if (left != nullptr)  left[i] = l;
            if (right != nullptr) right[i] = r;
        }
    }

    // The local copies go back to the members so that the next block continues here; the voices
    // were advanced in place through a reference.
    level.settle();
    bass.settle();
    tremolo = level;
    pulse = bass;
    sweepPhase = sweep;
    pulseSwell = swell;
    noiseAt = at;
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
