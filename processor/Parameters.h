#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace spcz
{
    // The analysed signal, in the order of the "source" choices.
    enum Source : int
    {
        STEREO = 0,  // the mean of the left and right power spectra
        MID = 1,     // (L + R) / 2
        SIDE = 2,    // (L - R) / 2
        L = 3,       // the left channel
        R = 4        // the right channel
    };

    // Tables indexed by a choice index.
    namespace voicing
    {
        inline constexpr std::array<int, 3> fftOrders { 11, 12, 13 };           // "resolution"
        inline constexpr std::array<float, 3> ranges { 60.0f, 90.0f, 120.0f };   // "range", dB
        inline constexpr std::array<float, 3> rangeSteps { 10.0f, 15.0f, 20.0f };// grid step, dB
    }
}

// All analysis settings, read at once by SPCZProcessor::readSettings.
struct SpecSettings
{
    float tilt = 4.5f;                    // dB per octave
    float speed = 1.4f;                   // seconds
    int range = 1;                        // index into spcz::voicing::ranges
    int resolution = 1;                   // index into spcz::voicing::fftOrders
    spcz::Source source = spcz::STEREO;
    bool peak = true;
    bool ref = false;
    bool bypass = false;

    // 60, 90 or 120.
    float rangeDb() const noexcept;
};

// The eight host parameters and their texts. Everything here is static.
struct SPCZParams
{
    static constexpr float defaultTilt = 4.5f;
    static constexpr float defaultSpeed = 1.4f;
    static constexpr int defaultRange = 1;
    static constexpr int defaultResolution = 1;
    static constexpr int defaultSource = 0;
    static constexpr bool defaultPeak = true;
    static constexpr bool defaultRef = false;

    // Skew of the speed range: puts 1.0 s at mid travel.
    static constexpr float speedSkew = 0.40903392f;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    static juce::StringArray rangeNames();
    static juce::StringArray resolutionNames();
    static juce::StringArray sourceNames();

    static juce::String tiltText (float dbPerOctave);
    static juce::String speedText (float seconds);
    static juce::String hzText (double hz);
    static juce::String levelText (float db);
    static juce::String centsText (int cents);
};
