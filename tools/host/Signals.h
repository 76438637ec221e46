#pragma once

// Signals the host plays when no file is given: the built-in musical mix for the main input, a
// different reference mix for the sidechain, and a steady sine for measurements. Every signal is
// deterministic (fixed seeds), so two runs print the same reports.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace host
{

// A sine oscillator by rotation: one complex multiplication per sample instead of a sin call;
// the magnitude drifts by rounding only and is put back to 1 by settle().
struct Rotor
{
    double c = 1.0, s = 0.0, stepC = 1.0, stepS = 0.0;

    void start (double phase, double step);
    // sin of the current phase, then one step on.
    double next() noexcept
    {
        const double out = s;
        const double nc = c * stepC - s * stepS;
        s = s * stepC + c * stepS;
        c = nc;
        return out;
    }
    void settle() noexcept;
};

// sin (2 pi x) for a phase x in cycles, from a table of 4096 steps with linear interpolation
// (error below 3e-7).
double sinCycles (double x) noexcept;

// White noise from a 32-bit xorshift generator: uniform in [-1, 1).
struct FastNoise
{
    uint32_t state;
    explicit FastNoise (uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}
    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (int32_t) state * (1.0f / 2147483648.0f);
    }
};

// A stereo signal rendered block by block.
class Signal
{
public:
    virtual ~Signal() = default;
    // Writes the next numSamples frames; either pointer may be null (then that channel is skipped
    // but the signal still advances).
    virtual void render (float* left, float* right, int numSamples) = 0;
    virtual juce::String describe() const = 0;
};

// A sine of one frequency and level on both channels.
class ToneSignal final : public Signal
{
public:
    ToneSignal (double sampleRate, double hz, double levelDb);
    void render (float* left, float* right, int numSamples) override;
    juce::String describe() const override;

private:
    double hz, levelDb, amplitude;
    Rotor oscillator;
};

// The built-in mixes. Main: an A minor chord (A3, C4, E4) with decaying harmonics and a slow
// tremolo, pink-ish noise, and a sweep from 40 Hz to 12 kHz over 8 s that wanders between the
// channels, so the display shows steady peaks, a noise floor, a moving peak and side content.
// Reference: a D major chord an octave higher with brighter harmonics, a 55 Hz bass pulse and
// darker noise, so its trace differs visibly from the main one.
class MixSignal final : public Signal
{
public:
    enum class Kind { main, reference };

    MixSignal (double sampleRate, Kind kind);
    void render (float* left, float* right, int numSamples) override;
    juce::String describe() const override;

private:
    // One chord note: its harmonics summed into a table of one period, played by a phase
    // accumulator (a table lookup per sample instead of a sin per harmonic).
    struct Voice
    {
        uint32_t step = 0, phase = 0;            // one cycle is 2^32
        float leftGain = 0.0f, rightGain = 0.0f;  // the note's pan law
        std::vector<float> table;                // tableSize + 1 samples of one period
    };
    static constexpr int tableBits = 12, tableSize = 1 << tableBits;

    double sampleRate;
    Kind kind;
    std::vector<Voice> voices;
    double tremoloHz = 0.0;
    Rotor tremolo;
    double sweepLow = 40.0, sweepHigh = 12000.0, sweepSeconds = 8.0, sweepGain = 0.0;
    double sweepTime = 0.0;
    uint32_t sweepPhase = 0, pulseSwell = 0;   // one cycle is 2^32
    double pulseHz = 0.0, pulseGain = 0.0;
    Rotor pulse;
    double noiseGain = 0.0;
    juce::Random random;  // starting phases
    // The noise floor of both channels, made once from a fast generator through the pink (and
    // for the reference a darker) filter, gain applied, and played in a loop of 2^17 samples.
    static constexpr int noiseBits = 17;
    std::vector<float> noiseLeft, noiseRight;
    uint32_t noiseAt = 0;

    static float pink (std::array<float, 7>& b, float white) noexcept;
};

// Silence (a sidechain that is enabled but has nothing on it).
class SilenceSignal final : public Signal
{
public:
    void render (float* left, float* right, int numSamples) override;
    juce::String describe() const override { return "silence"; }
};

} // namespace host
