/*
 * Supplies signals, comparisons and a parameter setter for the processor tests. Noise comes from a
 * caller's seed, so a failing run can be repeated with the same samples. The sine keeps its phase
 * in the struct, so one object must live across blocks to give an unbroken tone.
 */
#pragma once

#include "processor/PluginProcessor.h"
#include "tests/support/ServicesTestUtil.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace spcztest
{
    // Fills every channel with reproducible noise in -1 .. 1.
    inline void fillRandom (juce::AudioBuffer<float>& buffer, juce::int64 seed)
    {
        juce::Random random (seed);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    }

    // Compares raw bytes, so 0.0 and -0.0 differ while identical NaNs match. Only the lengths are
    // checked: both buffers must hold at least the given number of channels.
    inline bool bitEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
    {
        if (a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < channels; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    // A sine of the given amplitude at hz, continuing its phase across calls.
    struct Sine
    {
        double hz = 1000.0, rate = 48000.0, amplitude = 1.0, phase = 0.0;

        void fill (float* out, int n)
        {
            const double step = juce::MathConstants<double>::twoPi * hz / rate;
            for (int i = 0; i < n; ++i)
            {
                out[i] = (float) (amplitude * std::sin (phase));
                phase += step;
                // Keeps the phase small so that long runs lose no precision. One subtraction is
                // enough while hz does not exceed rate.
                if (phase > juce::MathConstants<double>::twoPi)
                    phase -= juce::MathConstants<double>::twoPi;
            }
        }
    };

    inline void setParameter (SPCZProcessor& p, const juce::String& id, float plainValue)
    {
        servicestest::setPlain (p, id, plainValue);
    }
}
