// After every restart of the analysis and every resume of a held stream, a pure sine must show
// nothing but itself and the window's own side lobes: no frame may be taken from a window that
// is partly empty or that joins audio from both sides of a gap.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using spcztest::setParameter;

namespace
{
    constexpr double toneHz = 997.0;
    constexpr float toneAmplitude = 0.25f;  // -12 dBFS
    constexpr int block = 128;              // below every hop: at most one frame per tick
    constexpr int fewBins = 3;              // the main lobe and the first side lobe are not checked

    // Side-lobe envelope of the symmetric Hann window w[n] = 0.5 - 0.5 cos (2 pi n / (N - 1)):
    // the largest |W(f)| / W(0) at any distance of f bins or more (up to N / 2) from the centre,
    // which is the window's side-lobe level there. Computed from
    // the window's closed-form transform, |W| = |S(x) / 2 + S(x - t) / 4 + S(x + t) / 4| with
    // S(x) = sin (N x / 2) / sin (x / 2), x = 2 pi f / N, t = 2 pi / (N - 1).
    class HannEnvelope
    {
    public:
        explicit HannEnvelope (int n) : size (n)
        {
            const double pi = juce::MathConstants<double>::pi;
            const double t = 2.0 * pi / (n - 1);
            const auto s = [n] (double x)
            {
                const double d = std::sin (x / 2.0);
                return std::abs (d) < 1e-12 ? (double) n : std::sin (n * x / 2.0) / d;
            };
            const double centre = 0.5 * n + 0.5 * s (t);  // the window's sum, (N - 1) / 2

            envelope.resize ((size_t) (n / 2 * steps + 1));
            for (size_t i = 0; i < envelope.size(); ++i)
            {
                const double x = 2.0 * pi * ((double) i / steps) / n;
                envelope[i] = std::abs (0.5 * s (x) + 0.25 * s (x - t) + 0.25 * s (x + t)) / centre;
            }
            for (size_t i = envelope.size() - 1; i-- > 0;)
                envelope[i] = std::max (envelope[i], envelope[i + 1]);
        }

        // Relative amplitude bound at `bins` from the centre (rounded down to the grid, so
        // never below the true envelope). The transform repeats every N bins.
        double at (double bins) const
        {
            const double d = std::fmod (std::abs (bins), (double) size);
            const double nearest = std::min (d, size - d);
            const auto i = (size_t) juce::jlimit (0.0, (double) (envelope.size() - 1), std::floor (nearest * steps));
            return envelope[i];
        }

        int size;

    private:
        static constexpr int steps = 16;  // grid points per bin
        std::vector<double> envelope;
    };

    const HannEnvelope& envelopeFor (int n)
    {
        static std::map<int, HannEnvelope> made;
        return made.try_emplace (n, n).first->second;
    }

    // The first bin further than fewBins from the tone whose power exceeds what the window lets
    // a sine of toneAmplitude put there (its own lobe and that of its mirror image at -toneHz),
    // with 1 dB to spare and a floor 120 dB below the tone for the float transform; -1 if none.
    int firstBinAboveSideLobes (const std::vector<float>& power, double sampleRate, int n, std::string& what)
    {
        const auto& env = envelopeFor (n);
        const double k0 = toneHz * n / sampleRate;
        const double a2 = (double) toneAmplitude * toneAmplitude;

        for (size_t k = 0; k < power.size(); ++k)
        {
            const double d = std::abs ((double) k - k0);
            if (d < fewBins)
                continue;
            const double amp = env.at (d) + env.at ((double) k + k0);
            const double bound = a2 * std::max (amp * amp * 1.26, 1e-12);
            if (! (power[k] <= bound))
            {
                std::ostringstream os;
                os << "bin " << k << " (" << (double) k * sampleRate / (double) n << " Hz) at "
                   << 10.0 * std::log10 (power[k] / a2) << " dB from the tone, bound "
                   << 10.0 * std::log10 (bound / a2) << " dB";
                what = os.str();
                return (int) k;
            }
        }
        return -1;
    }

    enum class Event
    {
        editorOpens,       // the first consumer restarts both analysers
        resolutionChange,  // re-prepares both analysers
        refOn,             // restarts the reference analyser
        freezeReleased,    // the samples were discarded while frozen
        engageOn,          // the "bypass" parameter stopped the stream
        hostBypassEnds,    // the host bypassed the plug-in
        stalledTicks       // the stream overflowed while no tick came
    };

    struct Case
    {
        Event event;
        bool silenceFirst;  // silence before the event, the sine after it; else the sine throughout
        const char* name;
    };

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    // One processor, fed a stereo signal on the main input and the sidechain alike in blocks of
    // `block` samples; each block may be followed by an editor tick (analyseNow).
    struct Session
    {
        Session (double sampleRate, int resolution) : rate (sampleRate)
        {
            p.prepareToPlay (rate, block);
            setParameter (p, "resolution", (float) resolution);
        }

        void play (int samples, bool sound, bool tick, bool hostBypass = false)
        {
            juce::MidiBuffer midi;
            juce::AudioBuffer<float> b (4, block);
            for (int done = 0; done < samples; done += block)
            {
                sine.fill (b.getWritePointer (0), block);
                if (! sound)
                    b.clear (0, 0, block);
                for (int ch = 1; ch < 4; ++ch)
                    b.copyFrom (ch, 0, b, 0, 0, block);

                if (hostBypass)
                    p.processBlockBypassed (b, midi);
                else
                    p.processBlock (b, midi);

                if (tick)
                    p.analyseNow();
            }
        }

        double rate;
        SPCZProcessor p;
        spcztest::Sine sine { toneHz, 48000.0, toneAmplitude };
    };

    struct AnalysisWindowTest : ::testing::TestWithParam<Case> {};
}

TEST_P (AnalysisWindowTest, NoBinAboveTheWindowsSideLobesAfterTheEvent)
{
    const auto c = GetParam();

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int resolution : { 0, 1, 2 })
        {
            const int n = 2048 << resolution;
            SCOPED_TRACE (std::to_string (n) + " points at " + std::to_string ((int) rate) + " Hz");

            Session s (rate, c.event == Event::resolutionChange ? (resolution + 1) % 3 : resolution);
            s.sine.rate = rate;
            const bool before = ! c.silenceFirst;
            const auto& analyser = c.event == Event::refOn ? s.p.refAnalyser : s.p.mainAnalyser;

            // Before the event: the editor open (but for the first case) and three windows of
            // the first signal analysed. The sine runs on underneath in every case, so a stream
            // that skips samples jumps in phase.
            if (c.event != Event::editorOpens)
                s.p.startAnalysis();
            s.play (3 * n, before, true);

            bool restarts = true, countAfterFirstTick = false;
            switch (c.event)
            {
                case Event::editorOpens:      s.p.startAnalysis(); break;
                case Event::resolutionChange: setParameter (s.p, "resolution", (float) resolution); break;
                case Event::refOn:            setParameter (s.p, "ref", 1.0f); break;
                case Event::freezeReleased:
                    s.p.frozen.store (true);
                    s.play (3000, before, true);
                    s.p.frozen.store (false);
                    restarts = false;
                    break;
                case Event::engageOn:
                    setParameter (s.p, "bypass", 1.0f);
                    s.play (3000, before, true);
                    setParameter (s.p, "bypass", 0.0f);
                    restarts = false;
                    break;
                case Event::hostBypassEnds:
                    s.play (3000, before, true, true);
                    restarts = false;
                    break;
                case Event::stalledTicks:
                    // More than the stream holds: its newest samples are dropped, and so is the
                    // next block. The first tick then analyses what was kept, one unbroken
                    // stretch, and the stall ends there.
                    s.play (spcz::PairStream::defaultCapacity + 3000, before, false);
                    restarts = false;
                    countAfterFirstTick = true;
                    break;
            }

            // After the event: the sine. The first frame of it must come within one window and,
            // like the peak hold and the average a window later, show only the sine. A restart
            // counts frames from 0.
            int64_t baseline = restarts ? 0 : analyser.frames;
            int samples = 0, firstFrameAfter = -1;
            std::string what;

            if (countAfterFirstTick)
            {
                s.play (block, true, true);
                baseline = analyser.frames;
            }

            while (samples < 3 * n && firstFrameAfter < 0)
            {
                s.play (block, true, true);
                samples += block;
                if (analyser.frames > baseline)
                    firstFrameAfter = samples;
            }

            ASSERT_GT (firstFrameAfter, 0) << "no frame after the event";
            EXPECT_LE (firstFrameAfter, n) << "the first frame came later than one window";
            EXPECT_LT (firstBinAboveSideLobes (analyser.framePower, rate, n, what), 0) << "first frame: " << what;

            s.play (n, true, true);
            EXPECT_LT (firstBinAboveSideLobes (analyser.peakHold, rate, n, what), 0) << "peak hold: " << what;
            EXPECT_LT (firstBinAboveSideLobes (analyser.average, rate, n, what), 0) << "average: " << what;
        }
    }
}

namespace
{
    const Case cases[] = {
        { Event::editorOpens, false, "EditorOpens_Sine" },
        { Event::editorOpens, true, "EditorOpens_SilenceThenSine" },
        { Event::resolutionChange, false, "ResolutionChange_Sine" },
        { Event::resolutionChange, true, "ResolutionChange_SilenceThenSine" },
        { Event::refOn, false, "RefOn_Sine" },
        { Event::refOn, true, "RefOn_SilenceThenSine" },
        { Event::freezeReleased, false, "FreezeReleased_Sine" },
        { Event::freezeReleased, true, "FreezeReleased_SilenceThenSine" },
        { Event::engageOn, false, "EngageOn_Sine" },
        { Event::engageOn, true, "EngageOn_SilenceThenSine" },
        { Event::hostBypassEnds, false, "HostBypassEnds_Sine" },
        { Event::hostBypassEnds, true, "HostBypassEnds_SilenceThenSine" },
        { Event::stalledTicks, false, "StalledTicks_Sine" },
        { Event::stalledTicks, true, "StalledTicks_SilenceThenSine" },
    };
}

INSTANTIATE_TEST_SUITE_P (Events, AnalysisWindowTest, ::testing::ValuesIn (cases),
                          [] (const auto& row) { return std::string (row.param.name); });
