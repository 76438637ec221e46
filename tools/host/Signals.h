#pragma once

// Signals the host plays when no file is given: the built-in musical mix for the main input, a
// different reference mix for the sidechain, and a steady sine for measurements. Every signal is
// deterministic (fixed seeds), so two runs print the same reports.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace host
{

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
    double hz, levelDb, amplitude, phase = 0.0, step;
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
    struct Partial
    {
        double hz = 0.0, gain = 0.0, phase = 0.0, pan = 0.5;
    };

    double sampleRate;
    Kind kind;
    std::vector<Partial> partials;
    double tremoloPhase = 0.0, tremoloHz = 0.0;
    double sweepLow = 40.0, sweepHigh = 12000.0, sweepSeconds = 8.0, sweepGain = 0.0;
    double sweepPhase = 0.0, sweepTime = 0.0;
    double pulseHz = 0.0, pulseGain = 0.0, pulsePhase = 0.0, pulseTime = 0.0;
    double noiseGain = 0.0;
    juce::Random random;
    std::array<float, 7> pinkLeft {}, pinkRight {};
    float lowLeft = 0.0f, lowRight = 0.0f;

    float pink (std::array<float, 7>& b, float white) const;
};

// Silence (a sidechain that is enabled but has nothing on it).
class SilenceSignal final : public Signal
{
public:
    void render (float* left, float* right, int numSamples) override;
    juce::String describe() const override { return "silence"; }
};

} // namespace host
