#include "ProcessorTestSupport.h"
#include "processor/SpecAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;

    // Feeds `seconds` of left = gl * sine, right = gr * sine.
    void feedSine (spcz::SpectrumAnalyser& a, double hz, float gl, float gr, double seconds, int block = 480)
    {
        // The phase starts at zero on each call, so two calls in a row do not join into one smooth
        // tone.
        spcztest::Sine sine { hz, a.sampleRate, 1.0 };
        std::vector<float> x ((size_t) block), l ((size_t) block), r ((size_t) block);
        // Rounds up to whole blocks: 0.1 s at 48000 Hz in blocks of 333 is 14.4 blocks, so 15 are
        // pushed, or 4995 samples.
        const int blocks = (int) std::ceil (seconds * a.sampleRate / block);
        for (int b = 0; b < blocks; ++b)
        {
            sine.fill (x.data(), block);
            for (int i = 0; i < block; ++i)
            {
                l[(size_t) i] = gl * x[(size_t) i];
                r[(size_t) i] = gr * x[(size_t) i];
            }
            a.push (l.data(), r.data(), block);
        }
    }

    // Upper limit for peak searches: 20 kHz, or one bin below half the sample rate if that is
    // lower. At 48000 Hz and size 4096 the latter is about 23988 Hz, so 20000 is used.
    double band (const spcz::SpectrumAnalyser& a) { return std::min (20000.0, a.sampleRate / 2 - a.sampleRate / a.size); }

    struct SourceCase
    {
        spcz::Source source;
        float left, right;
        const char* what;
    };

    // The gains make the chosen signal full scale in each case. For L and R the other channel is
    // at 0.25, so reading the wrong one would show about -12 dB instead of 0.
    const SourceCase sourceCases[] = {
        { spcz::STEREO, 1.0f, 1.0f, "STEREO" },
        { spcz::MID, 1.0f, 1.0f, "MID" },
        { spcz::SIDE, 1.0f, -1.0f, "SIDE" },
        { spcz::L, 1.0f, 0.25f, "L" },
        { spcz::R, 0.25f, 1.0f, "R" },
    };

    // GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must
    // stay in the namespace of SourceCase.
    void PrintTo (const SourceCase& c, std::ostream* os) { *os << c.what; }

    struct AccuracyTest : ::testing::TestWithParam<SourceCase> {};
}

TEST_P (AccuracyTest, FullScaleSineReadsItsFrequencyAndZeroDb)
{
    const auto c = GetParam();

    for (const double binOffset : { 0.0, 0.5, 0.25 })
    {
        spcz::SpectrumAnalyser a;
        a.setSpeed (0.1f);
        a.prepare (rate, 12);
        a.setSource (c.source);

        const double binHz = rate / 4096.0;
        const double hz = (100.0 + binOffset) * binHz;
        feedSine (a, hz, c.left, c.right, 1.5);

        const auto peak = a.loudestPeak (20.0, band (a));
        ASSERT_TRUE (peak.found) << c.what;
        EXPECT_NEAR (peak.frequency, hz, 0.05 * binHz) << c.what << " offset " << binOffset;
        EXPECT_NEAR (peak.level, 0.0f, binOffset == 0.25 ? 0.2f : 0.05f) << c.what << " offset " << binOffset;

        if (binOffset == 0.0)
        {
            EXPECT_NEAR (a.average[100], 1.0f, 0.01f) << c.what;
        }
        if (binOffset == 0.5)
        {
            EXPECT_NEAR (spcz::SpectrumAnalyser::toDb (a.average[100]), -1.42f, 0.05f) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, AccuracyTest, ::testing::ValuesIn (sourceCases),
                          [] (const auto& testCase) { return std::string (testCase.param.what); });

TEST (SpectrumAnalyser, OppositeChannelsAreSilentInMidOnly)
{
    // With the right channel the exact negative of the left, the two cancel in MID, while the
    // other sources still carry the tone.
    const struct { spcz::Source source; bool silent; } cases[] = {
        { spcz::STEREO, false }, { spcz::MID, true }, { spcz::SIDE, false }, { spcz::L, false }, { spcz::R, false },
    };

    for (const auto& c : cases)
    {
        spcz::SpectrumAnalyser a;
        a.prepare (rate, 12);
        a.setSource (c.source);
        feedSine (a, 1000.0, 1.0f, -1.0f, 0.5);

        const auto peak = a.loudestPeak (20.0, band (a));
        EXPECT_EQ (peak.found, ! c.silent) << (int) c.source;
        if (c.silent)
        {
            // Compared with exactly zero, since the samples cancel without any rounding error.
            for (auto v : a.average)
                ASSERT_EQ (v, 0.0f);
            EXPECT_EQ (a.levelDbAt (1000.0), -200.0f);
            EXPECT_EQ (peak.level, -200.0f);
        }
        else
        {
            EXPECT_NEAR (peak.frequency, 1000.0, 2.0);
        }
    }
}

// The average is an exponential one with the time constant `speed`: after a step to a new
// level it has come 1 - 1/e of the way there after `speed` seconds and 1 - 1/e^2 after twice
// that, whatever the frame size and sample rate. The speed is clamped to 0.1 .. 5 s, and a
// speed set before preparing holds for the prepared size.
TEST (SpectrumAnalyser, StepResponseReachesOneMinusOneOverEAfterSpeedSeconds)
{
    const struct { int order; double sampleRate; float speed; float expectedSpeed; bool setBeforePrepare; } cases[] = {
        { 12, 48000.0, 1.4f, 1.4f, false }, { 11, 48000.0, 1.4f, 1.4f, false }, { 13, 44100.0, 0.5f, 0.5f, false },
        { 12, 96000.0, 0.01f, 0.1f, false }, { 12, 48000.0, 8.0f, 5.0f, false }, { 13, 48000.0, 0.5f, 0.5f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", " << c.sampleRate << " Hz, speed " << c.speed);
        spcz::SpectrumAnalyser a;
        if (c.setBeforePrepare)
            a.setSpeed (c.speed);
        a.prepare (c.sampleRate, c.order);
        if (! c.setBeforePrepare)
            a.setSpeed (c.speed);
        EXPECT_EQ (a.speed, c.expectedSpeed);

        // A sine in the middle of bin 40, first at a quarter of full scale until the average has
        // settled, then at full scale (16 times the power).
        const int bin = 40;
        const double hz = bin * c.sampleRate / a.size;
        const double T = c.expectedSpeed;
        feedSine (a, hz, 0.25f, 0.25f, 10.0 * T + 0.5);
        const double before = a.average[(size_t) bin];
        ASSERT_GT (before, 0.0);
        const double after = 16.0 * before;

        // The frame that sees the step only in part lags the step by half a frame: start the
        // clock there.
        const double lag = 0.5 * a.size / c.sampleRate;
        const double settled = std::ceil ((10.0 * T + 0.5) * c.sampleRate / 480) * 480;  // samples fed
        spcztest::Sine sine { hz, c.sampleRate, 1.0,
                              std::fmod (juce::MathConstants<double>::twoPi * bin * settled / a.size,
                                         juce::MathConstants<double>::twoPi) };  // the same sine, louder
        std::vector<float> x (1);
        auto play = [&] (double seconds)
        {
            const int n = (int) std::lround (seconds * c.sampleRate);
            x.resize ((size_t) std::max (n, 1));
            sine.fill (x.data(), n);
            a.push (x.data(), x.data(), n);
        };
        play (lag + T);
        const double reached = (a.average[(size_t) bin] - before) / (after - before);
        EXPECT_NEAR (reached, 1.0 - std::exp (-1.0), 0.02) << "after speed seconds";
        play (T);
        const double reached2 = (a.average[(size_t) bin] - before) / (after - before);
        EXPECT_NEAR (reached2, 1.0 - std::exp (-2.0), 0.02) << "after twice speed seconds";
    }
}

TEST (SpectrumAnalyser, PrepareClampsAndSizesEverything)
{
    const struct { double sampleRate; int order; double expectedRate; int expectedOrder; } cases[] = {
        { 44100.0, 11, 44100.0, 11 }, { 0.0, 12, 48000.0, 12 }, { -5.0, 3, 48000.0, 8 }, { 96000.0, 20, 96000.0, 15 },
    };
    for (const auto& c : cases)
    {
        spcz::SpectrumAnalyser a;
        a.prepare (c.sampleRate, c.order);
        const int n = 1 << c.expectedOrder;
        EXPECT_EQ (a.sampleRate, c.expectedRate);
        EXPECT_EQ (a.order, c.expectedOrder);
        EXPECT_EQ (a.size, n);
        EXPECT_NE (a.fft, nullptr);
        EXPECT_NE (a.halfFft, nullptr);
        EXPECT_EQ ((int) a.window.size(), n);
        EXPECT_EQ (a.window.front(), 0.0f);
        EXPECT_EQ ((int) a.average.size(), n / 2 + 1);
        EXPECT_EQ ((int) a.peakHold.size(), n / 2 + 1);
        EXPECT_EQ ((int) a.twiddles.size(), n / 2 + 1);
        EXPECT_NEAR (a.windowGain, 4.0f / (float) n, 0.01f * 4.0f / (float) n);
        EXPECT_EQ (a.hopLeft, n);  // the first frame waits for a full window
        EXPECT_TRUE (a.resetAverageNext && a.resetPeakNext);
    }
}

TEST (SpectrumAnalyser, UnpreparedDoesNothingAndFindsNothing)
{
    spcz::SpectrumAnalyser a;
    EXPECT_EQ (a.fft, nullptr);
    // The size has a default before prepare, so it cannot show whether the analyser is ready; the
    // null fft does.
    EXPECT_EQ (a.size, 4096);
    const float x[4] = { 1, 1, 1, 1 };
    a.push (x, x, 4);
    EXPECT_EQ (a.samplesPushed, 0);
    EXPECT_TRUE (a.average.empty());
    EXPECT_EQ (a.levelDbAt (1000.0), -200.0f);

    const auto loud = a.loudestPeak (20.0, 20000.0);
    EXPECT_FALSE (loud.found);
    EXPECT_EQ (loud.frequency, 0.0);
    EXPECT_EQ (loud.level, -200.0f);

    const auto near = a.peakNear (1234.0, 1.0 / 6.0, 6.0f);
    EXPECT_FALSE (near.found);
    // When nothing is found, this search returns the frequency asked for, while loudestPeak
    // returns 0.
    EXPECT_EQ (near.frequency, 1234.0);
    EXPECT_EQ (near.level, -200.0f);
}

// The first frame once the window is full, then one every quarter of it.
TEST (SpectrumAnalyser, FramesEveryQuarterOfTheSize)
{
    spcz::SpectrumAnalyser a;
    a.prepare (rate, 11);
    std::vector<float> x (2047, 0.1f);
    a.push (x.data(), nullptr, 2047);
    EXPECT_EQ (a.frames, 0);
    a.push (x.data(), nullptr, 1);
    EXPECT_EQ (a.frames, 1);
    a.push (x.data(), nullptr, 700);
    EXPECT_EQ (a.frames, 2);
    EXPECT_EQ (a.samplesPushed, 2748);
    EXPECT_EQ (a.hopLeft, 512 - (2748 - 2560));
}

TEST (SpectrumAnalyser, NonFiniteSamplesNeverReachTheSpectra)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    spcz::SpectrumAnalyser a;
    a.prepare (rate, 11);

    std::vector<float> l (4096), r (4096);
    spcztest::Sine sine { 1000.0, rate, 0.5 };
    sine.fill (l.data(), 4096);
    r = l;
    // Spoils the left channel with NaN and the right one sample later with infinity, so each bad
    // value is paired with a finite one. The odd step of 97 makes the sign of the infinity
    // alternate.
    for (size_t i = 0; i < l.size(); i += 97)
    {
        l[i] = nan;
        r[i + 1 < r.size() ? i + 1 : i] = (i % 2 == 0) ? inf : -inf;
    }
    a.push (l.data(), r.data(), 4096);

    for (auto v : a.ringLeft) ASSERT_TRUE (std::isfinite (v));
    for (auto v : a.ringRight) ASSERT_TRUE (std::isfinite (v));
    for (auto v : a.average) ASSERT_TRUE (std::isfinite (v));
    for (auto v : a.peakHold) ASSERT_TRUE (std::isfinite (v));

    const auto peak = a.loudestPeak (20.0, band (a));
    ASSERT_TRUE (peak.found);
    // The replaced samples disturb the sine, so the tolerance is wide, yet still under half a bin
    // of 23.4 Hz.
    EXPECT_NEAR (peak.frequency, 1000.0, 10.0);
}

// One absurd sample, as an unstable filter upstream produces, must not blank the analyser: a
// few seconds of a sine afterwards give finite spectra in which the sine is found again.
TEST (SpectrumAnalyser, AfterOneHugeSampleASineIsFoundAgain)
{
    struct Case
    {
        float sample;
        const char* what;
    };
    // The square of 1e20 is 1e40, beyond the float maximum of about 3.4e38, so the power would
    // overflow. The next two are near that limit themselves, where even adding the channels
    // overflows.
    const Case samples[] = {
        { 1.0e20f, "1e20" },
        { 3.4e38f, "3.4e38" },
        { -std::numeric_limits<float>::max(), "-FLT_MAX" },
        { 1.0e-40f, "a denormal" },
    };

    for (const auto source : { spcz::STEREO, spcz::MID })
    {
        // Tries a short ring of 2048 samples and the longest one, of 32768.
        for (const int order : { 11, 15 })
        {
            for (const auto& c : samples)
            {
                SCOPED_TRACE (std::string (c.what) + (source == spcz::STEREO ? " STEREO" : " MID") + " order "
                              + std::to_string (order));
                spcz::SpectrumAnalyser a;
                a.prepare (rate, order);
                a.setSource (source);

                feedSine (a, 1000.0, 0.5f, 0.5f, 0.5);
                a.push (&c.sample, &c.sample, 1);
                // Four seconds are 192000 samples, almost six times the longest ring, so the huge
                // sample has left it well before the checks.
                feedSine (a, 1000.0, 0.5f, 0.5f, 4.0);

                int bad = 0;
                // Counts the bad bins instead of stopping at the first, so a failure shows how far
                // the damage spread.
                for (size_t k = 0; k < a.average.size(); ++k)
                    bad += std::isfinite (a.average[k]) && std::isfinite (a.peakHold[k]) ? 0 : 1;
                EXPECT_EQ (bad, 0) << "bins that are not finite";

                const auto peak = a.loudestPeak (20.0, band (a));
                ASSERT_TRUE (peak.found);
                // Two bins of tolerance: about 47 Hz at order 11 and 3 Hz at order 15.
                EXPECT_NEAR (peak.frequency, 1000.0, 2.0 * rate / a.size);
                EXPECT_TRUE (std::isfinite (peak.level));
                EXPECT_TRUE (std::isfinite (a.levelDbAt (1000.0)));
            }
        }
    }
}

// Far louder than full scale, but a signal: its level still reads true.
TEST (SpectrumAnalyser, SignalsFarAboveFullScaleKeepTheirLevel)
{
    for (const float amplitude : { 10.0f, 100.0f, 500.0f })
    {
        spcz::SpectrumAnalyser a;
        a.prepare (rate, 12);
        a.setSpeed (0.1f);
        const double hz = 200.0 * rate / a.size;  // centred on a bin
        feedSine (a, hz, amplitude, amplitude, 1.0);
        const auto peak = a.loudestPeak (20.0, band (a));
        ASSERT_TRUE (peak.found);
        // The expected levels are 20, 40 and about 54 dB, so any limiting of large samples must
        // set in above 500.
        EXPECT_NEAR (peak.level, 20.0f * std::log10 (amplitude), 0.05f) << amplitude;
    }
}

// Input that is all denormals is silence: the averages end at exactly zero.
TEST (SpectrumAnalyser, DenormalInputReadsAsSilence)
{
    spcz::SpectrumAnalyser a;
    a.prepare (rate, 12);
    std::vector<float> tiny (48000);
    // The magnitudes run from 1e-39 to 7e-39, all below the smallest normal float of about
    // 1.18e-38.
    for (size_t i = 0; i < tiny.size(); ++i)
        tiny[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f * (float) (1 + i % 7);
    a.push (tiny.data(), tiny.data(), (int) tiny.size());

    // Makes sure frames were computed; otherwise the zeros could simply be left over from prepare.
    ASSERT_GT (a.frames, 0);
    for (size_t k = 0; k < a.average.size(); ++k)
        ASSERT_EQ (a.average[k], 0.0f) << k;
    EXPECT_FALSE (a.loudestPeak (20.0, band (a)).found);
}

TEST (SpectrumAnalyser, PeakHoldKeepsTheHighestAndRestartsOnReset)
{
    spcz::SpectrumAnalyser a;
    a.setSpeed (0.1f);
    a.prepare (rate, 12);

    feedSine (a, 1000.0, 1.0f, 1.0f, 0.5);
    // 1000 / 11.71875 is 85.33, so bin 85 is watched. The tone lies a third of a bin away, which
    // is why the level below has a loose limit.
    const int bin = (int) std::lround (1000.0 / (rate / a.size));
    const float loud = a.peakHold[(size_t) bin];
    EXPECT_GT (spcz::SpectrumAnalyser::toDb (loud), -3.0f);

    // Quieter signal: the average falls, the hold stays.
    feedSine (a, 1000.0, 0.01f, 0.01f, 1.0);
    // The quiet tone is at -40 dB and has had ten time constants to take over, so the average lies
    // well below -30 dB.
    EXPECT_LT (spcz::SpectrumAnalyser::toDb (a.average[(size_t) bin]), -30.0f);
    EXPECT_EQ (a.peakHold[(size_t) bin], loud);

    // resetPeak: the next frame replaces the hold.
    a.resetPeak();
    EXPECT_TRUE (a.resetPeakNext);
    // One hop of 1024 samples is enough for a new frame, which lowers the flag.
    feedSine (a, 1000.0, 0.01f, 0.01f, 1024.0 / rate, 1024);
    EXPECT_FALSE (a.resetPeakNext);
    EXPECT_LT (spcz::SpectrumAnalyser::toDb (a.peakHold[(size_t) bin]), -30.0f);
    // The hold follows the power of single frames, not the smoothed average, so after the reset it
    // equals the latest frame.
    EXPECT_FLOAT_EQ (a.peakHold[(size_t) bin], a.framePower[(size_t) bin]);

    // restart forgets everything and keeps the size.
    a.restart();
    EXPECT_EQ (a.frames, 0);
    EXPECT_EQ (a.samplesPushed, 0);
    EXPECT_EQ (a.writePos, 0);
    EXPECT_EQ (a.size, 4096);
    EXPECT_EQ ((int) a.average.size(), 2049);
    for (size_t k = 0; k < a.average.size(); ++k)
    {
        ASSERT_EQ (a.average[k], 0.0f);
        ASSERT_EQ (a.peakHold[k], 0.0f);
    }
    for (auto v : a.ringLeft) ASSERT_EQ (v, 0.0f);
}

TEST (SpectrumAnalyser, SilenceAfterSoundDecaysToExactZero)
{
    spcz::SpectrumAnalyser a;
    a.setSpeed (0.1f);
    a.prepare (rate, 11);
    feedSine (a, 2000.0, 1.0f, 1.0f, 0.3);
    EXPECT_GT (a.levelDbAt (2000.0), -6.0f);

    std::vector<float> silence (4800, 0.0f);
    float previous = a.average[(size_t) std::lround (2000.0 / (rate / a.size))];
    // The ten blocks last 0.1 s, about one time constant, so the average must have fallen but not
    // yet reached zero.
    for (int i = 0; i < 10; ++i)
        a.push (silence.data(), silence.data(), 480);
    const float later = a.average[(size_t) std::lround (2000.0 / (rate / a.size))];
    EXPECT_LT (later, previous);
    EXPECT_GT (later, 0.0f);

    // Twenty seconds are 200 time constants, and exp(-200) is far below the smallest float, so the
    // average must end at zero rather than linger as a tiny value.
    for (int i = 0; i < 200; ++i)
        a.push (silence.data(), silence.data(), 4800);
    for (auto v : a.average)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (a.levelDbAt (2000.0), -200.0f);
    EXPECT_FALSE (a.loudestPeak (20.0, band (a)).found);
}

TEST (SpectrumAnalyser, SourceChangeRestartsBothSpectraOnlyWhenItChanges)
{
    spcz::SpectrumAnalyser a;
    a.prepare (rate, 11);
    feedSine (a, 1000.0, 1.0f, 1.0f, 0.1);
    ASSERT_FALSE (a.resetAverageNext);

    // STEREO is already the source, so setting it again must not throw away the running average.
    a.setSource (spcz::STEREO);
    EXPECT_FALSE (a.resetAverageNext);
    EXPECT_FALSE (a.resetPeakNext);

    a.setSource (spcz::SIDE);
    EXPECT_TRUE (a.resetAverageNext);
    EXPECT_TRUE (a.resetPeakNext);
    EXPECT_EQ (a.source, spcz::SIDE);

    // L = R: the side is silent, and the first new frame replaces both spectra.
    feedSine (a, 1000.0, 1.0f, 1.0f, 512.0 / rate, 512);
    // Had the frame been blended in, the average would still hold part of the earlier stereo tone.
    // Exact zeros show it was replaced.
    for (size_t k = 0; k < a.average.size(); ++k)
    {
        ASSERT_EQ (a.average[k], 0.0f);
        ASSERT_LT (a.peakHold[k], 1e-20f);
    }
}

TEST (SpectrumAnalyser, ToDbAndLevelInterpolation)
{
    using A = spcz::SpectrumAnalyser;
    EXPECT_EQ (A::toDb (1.0f), 0.0f);
    // The input is a power, so the factor is 10: 0.01 gives -20 dB.
    EXPECT_FLOAT_EQ (A::toDb (0.01f), -20.0f);
    EXPECT_EQ (A::toDb (0.0f), -200.0f);
    EXPECT_EQ (A::toDb (-1.0f), -200.0f);
    // The true value would be -300 dB; results stop at -200, which also stands for zero, negative
    // and NaN input.
    EXPECT_EQ (A::toDb (1e-30f), -200.0f);
    EXPECT_EQ (A::toDb (std::numeric_limits<float>::quiet_NaN()), -200.0f);

    A a;
    a.prepare (rate, 11);
    const double binHz = rate / 2048.0;
    a.average[10] = 1.0f;
    a.average[11] = 0.01f;
    EXPECT_FLOAT_EQ (a.levelDbAt (10 * binHz), 0.0f);
    // The level is interpolated in decibels: a quarter of the way from 0 to -20 is -5.
    // Interpolating the powers would give about -1.2.
    EXPECT_NEAR (a.levelDbAt (10.25 * binHz), -5.0f, 1e-4f);
    EXPECT_FLOAT_EQ (a.levelDbAt (11 * binHz), -20.0f);
    a.average[1024] = 1.0f;
    EXPECT_FLOAT_EQ (a.levelDbAt (1e9), 0.0f);   // clamped to the last bin
    EXPECT_EQ (a.levelDbAt (-5.0), -200.0f);      // clamped to bin 0 (empty)
    a.average[0] = 0.01f;
    EXPECT_FLOAT_EQ (a.levelDbAt (std::numeric_limits<double>::quiet_NaN()), -20.0f);  // read as bin 0
}

TEST (SpectrumAnalyser, LoudestPeakBandEdgesAndTies)
{
    spcz::SpectrumAnalyser a;
    a.prepare (rate, 11);
    const double binHz = rate / 2048.0;

    // A reversed band looks only at its clamped lower bin.
    a.average[50] = 1.0f;
    a.average[40] = 0.5f;
    // The lower limit is above the upper one, so only bin 40 is examined and the louder bin 50 is
    // not seen.
    auto p = a.loudestPeak (40 * binHz, 10 * binHz);
    ASSERT_TRUE (p.found);
    EXPECT_NEAR (p.frequency, 40 * binHz, 1e-9);

    // Ties go to the lowest bin.
    a.average[60] = 1.0f;
    p = a.loudestPeak (45 * binHz, 70 * binHz);
    EXPECT_NEAR (p.frequency, 50 * binHz, 1e-9);
    EXPECT_NEAR (p.level, 0.0f, 1e-6f);

    // A NaN never wins.
    a.average[55] = std::numeric_limits<float>::quiet_NaN();
    p = a.loudestPeak (45 * binHz, 70 * binHz);
    EXPECT_NEAR (p.frequency, 50 * binHz, 1e-9);

    // Below bin 1 and above H - 1 the band is clamped; nothing loud there means not found.
    spcz::SpectrumAnalyser b;
    b.prepare (rate, 11);
    // The first and last bins have a neighbour on one side only and are left out of the search,
    // however loud they are.
    b.average[0] = 1.0f;
    b.average[1024] = 1.0f;
    EXPECT_FALSE (b.loudestPeak (0.0, 1e9).found);
}

TEST (SpectrumAnalyser, PeakNearNeedsAProminentLocalMaximum)
{
    spcz::SpectrumAnalyser a;
    a.prepare (rate, 12);
    const double binHz = rate / 4096.0;

    // Flat floor: no peak; the fallback is the level at the pointer.
    std::fill (a.average.begin(), a.average.end(), 1e-6f);
    auto p = a.peakNear (1000.0, 1.0 / 6.0, 6.0f);
    EXPECT_FALSE (p.found);
    EXPECT_EQ (p.frequency, 1000.0);
    EXPECT_NEAR (p.level, -60.0f, 1e-3f);

    // A peak 20 dB above the floor near the pointer.
    a.average[90] = 1e-4f;
    // The pointer lies between bins 90 and 91, and the answer must move to the peak rather than
    // stay where it was asked.
    p = a.peakNear (90.4 * binHz, 1.0 / 6.0, 6.0f);
    ASSERT_TRUE (p.found);
    EXPECT_NEAR (p.frequency, 90 * binHz, 0.5 * binHz);
    EXPECT_NEAR (p.level, -40.0f, 0.5f);

    // The same peak asked for with a prominence above its height is rejected.
    EXPECT_FALSE (a.peakNear (90.4 * binHz, 1.0 / 6.0, 30.0f).found);

    // A rising edge at the window border is not a local maximum.
    std::fill (a.average.begin(), a.average.end(), 1e-6f);
    // The power grows with each bin, so the loudest bin of a window has a still louder one just
    // above it. A prominence of 0 means the shape alone must cause the rejection.
    for (int k = 0; k < 2049; ++k)
        a.average[(size_t) k] = 1e-6f * (float) (k + 1);
    EXPECT_FALSE (a.peakNear (1000.0, 1.0 / 6.0, 0.0f).found);

    // Zero or negative frequency: nothing found, the asked frequency returned.
    p = a.peakNear (0.0, 1.0 / 6.0, 6.0f);
    EXPECT_FALSE (p.found);
    EXPECT_EQ (p.frequency, 0.0);
}

TEST (SpectrumAnalyser, NoteOfAndPeakTogether)
{
    spcz::SpectrumAnalyser a;
    a.setSpeed (0.1f);
    a.prepare (rate, 13);
    feedSine (a, 440.0, 1.0f, 1.0f, 1.0);
    const auto p = a.loudestPeak (20.0, band (a));
    ASSERT_TRUE (p.found);
    const auto note = spcz::noteOf (p.frequency);
    EXPECT_EQ (note.name, juce::String ("A4"));
    // One cent at 440 Hz is about 0.25 Hz, while bins are 5.86 Hz apart here, so this depends on
    // the estimate between bins.
    EXPECT_LE (std::abs (note.cents), 1);
}

namespace
{
    struct SilentRingTest : ::testing::TestWithParam<SourceCase> {};

    // Pushes `count` samples of `value` (alternating its sign) to both analysers' channels in
    // blocks of uneven length.
    void pushConstant (spcz::SpectrumAnalyser& a, float value, int count)
    {
        std::vector<float> x (997);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = i % 2 == 0 ? value : -value;
        for (int done = 0; done < count;)
        {
            // Block lengths vary between 97 and 996: from the start they are 97, 194, 388 and so
            // on. The limit of one less than the vector leaves room for the right channel, which
            // reads one sample ahead and so has the opposite sign.
            const int block = std::min ({ count - done, 97 + done % 900, (int) x.size() - 1 });
            a.push (x.data(), x.data() + 1, block);
            done += block;
        }
    }

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Compares bytes, so even a difference in the sign of a zero fails.
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

// A ring of exact zeros and a ring of the smallest denormals (which the transform reads as zero)
// must give the same averages and peaks bit for bit, whatever the analyser does to save work on
// the zeros: through the sound going out of the ring, a long silence, sound coming back part way
// into a ring, a peak reset and a restart in the middle of silence.
TEST_P (SilentRingTest, ZerosGiveTheSameSpectraAsATransformOfNothing)
{
    const auto c = GetParam();
    spcz::SpectrumAnalyser zeros, tiny;
    for (auto* a : { &zeros, &tiny })
    {
        a->setSpeed (0.2f);
        a->prepare (rate, 10);
        a->setSource (c.source);
    }

    const float denormal = std::numeric_limits<float>::denorm_min();
    int checks = 0;
    // Runs one step on both analysers, handing each its own idea of silence, then compares them. A
    // failed ASSERT leaves only this lambda, so the later steps still run.
    auto both = [&] (auto&& step)
    {
        step (zeros, 0.0f);
        step (tiny, denormal);
        ASSERT_EQ (zeros.frames, tiny.frames);
        ASSERT_TRUE (sameBits (zeros.average, tiny.average)) << "after step " << checks;
        ASSERT_TRUE (sameBits (zeros.peakHold, tiny.peakHold)) << "after step " << checks;
        ++checks;
    };

    const int n = zeros.size;
    // The second round starts from used rings and spectra instead of freshly prepared ones.
    for (int round = 0; round < 2; ++round)
    {
        both ([&] (auto& a, float) { feedSine (a, 1500.0, c.left, c.right, 0.1, 333); });
        // The sound leaves the ring a quarter at a time, then the ring stays silent.
        for (int q = 0; q < 8; ++q)
            both ([&] (auto& a, float v) { pushConstant (a, v, n / 4); });
        // The extra 7 samples shift the position within the hop, so the sound that follows does
        // not start on a frame boundary.
        both ([&] (auto& a, float v) { pushConstant (a, v, 20 * n + 7); });
        // Sound for part of a ring, then silence again.
        both ([&] (auto& a, float) { feedSine (a, 400.0, c.left, c.right, (double) n / 3 / rate, 100); });
        both ([&] (auto& a, float v) { pushConstant (a, v, 3 * n); });
        // The reset comes during silence, so the frames of the next step must replace the hold
        // with silence in both.
        both ([&] (auto& a, float) { a.resetPeak(); });
        both ([&] (auto& a, float v) { pushConstant (a, v, 2 * n); });
    }
    // Proves that many frames were compared: each round pushes about 33000 samples, or 129 hops of
    // 256. It must come before the restart, which sets the count back to zero.
    EXPECT_GT (zeros.frames, 200);
    both ([&] (auto& a, float) { a.restart(); });
    both ([&] (auto& a, float v) { pushConstant (a, v, 2 * n); });
    both ([&] (auto& a, float) { feedSine (a, 1500.0, c.left, c.right, 0.05, 480); });

    // Two analysers stuck at silence would also match bit for bit, so this confirms that there was
    // a signal to compare.
    EXPECT_GT (zeros.levelDbAt (1500.0), -40.0f);  // sound came back at the end
}

INSTANTIATE_TEST_SUITE_P (Sources, SilentRingTest, ::testing::ValuesIn (sourceCases),
                          [] (const auto& testCase) { return std::string (testCase.param.what); });
