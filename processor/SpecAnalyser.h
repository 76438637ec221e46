#pragma once

#include "processor/Parameters.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace spcz
{
    // A frequency's note name ("A4") and its deviation in cents (-50 .. 50).
    struct Note
    {
        juce::String name;
        int cents = 0;
    };

    Note noteOf (double hz);

    // FFT analyser: an exponentially averaged and a peak-hold power spectrum of a stereo
    // stream. Message thread only.
    class SpectrumAnalyser
    {
    public:
        struct Peak
        {
            bool found = false;
            double frequency = 0.0;  // Hz
            float level = -200.0f;   // dB, corrected for the window
        };

        SpectrumAnalyser() = default;

        void prepare (double sampleRate, int order);
        void setSpeed (float seconds);
        void setSource (Source s);
        // Forgets the spectra and the samples: the next frame, which replaces both spectra, comes
        // once a full window of new samples has been pushed.
        void restart();
        // The samples pushed from now on do not follow the ones before (the stream was held or
        // lost samples): the next frame waits for a full window of them, so no frame joins the
        // two. The spectra and their averaging carry on.
        void resume();
        void resetPeak();
        // Runs a frame every N/4 samples, over the last N samples.
        void push (const float* left, const float* right, int numSamples);

        static float toDb (float power);
        float levelDbAt (double hz) const;
        Peak loudestPeak (double fromHz, double toHz) const;
        Peak peakNear (double hz, double widthOctaves, float minProminenceDb) const;

        double sampleRate = 48000.0;
        int order = 12;
        int size = 4096;
        Source source = STEREO;
        float speed = 1.4f;
        float alpha = 1.0f;
        std::unique_ptr<juce::dsp::FFT> fft;
        std::unique_ptr<juce::dsp::FFT> halfFft;
        std::vector<float> window;
        std::vector<float> ringLeft, ringRight;
        std::vector<float> framePower;
        std::vector<float> average;
        std::vector<float> peakHold;
        std::vector<std::complex<float>> work;
        std::vector<std::complex<float>> spectrum;
        std::vector<std::complex<float>> twiddles;
        float windowGain = 0.0f;
        int writePos = 0;
        int hopLeft = 0;
        int64_t samplesPushed = 0;
        int zeroRun = 0;  // how many of the latest samples were exactly zero on both channels
        int64_t frames = 0;
        bool resetAverageNext = true;
        bool resetPeakNext = true;

    private:
        void frame();
        void updateAlpha();
        Peak interpolate (int k) const;

        JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
    };
}
