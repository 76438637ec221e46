/*
 * Turns the analysers' state into console lines, one report per period of played signal. The
 * caller drives tick() with a growing sample position and calls finish() at the end; both print
 * through report(), which also starts the input peaks afresh. When the object owns the analysis,
 * tick() first collects the engine's block peaks and runs the pending analysis, so a report
 * printed on that tick already includes them.
 */
#include "tools/host/AnalysisReport.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/SpecAnalyser.h"

#include <cmath>
#include <cstdio>

namespace host
{

namespace
{
juce::String dbfsText (float peak)
{
    // The negated test also catches NaN, which fails every ordered comparison. A peak of 0.5 gives
    // "-6.0 dBFS".
    if (! (peak > 0.0f) || ! std::isfinite (peak))
        return "-INF dBFS";
    return juce::String (20.0 * std::log10 ((double) peak), 1) + " dBFS";
}
} // namespace

// A period is at least one sample long, since a step of 0 would keep the loop in tick() from
// ending.
AnalysisReport::AnalysisReport (SPCZProcessor& p, double sampleRate, double reportEverySeconds, bool ownsAnalysis)
    : processor (p),
      rate (sampleRate),
      owns (ownsAnalysis),
      every (juce::jmax ((juce::int64) 1, (juce::int64) std::llround (reportEverySeconds * sampleRate))),
      nextReport (every)
{
}

juce::String AnalysisReport::describePeak (const juce::String& label, const spcz::SpectrumAnalyser& analyser)
{
    juce::String line = label.paddedRight (' ', 5);
    if (analyser.fft == nullptr || analyser.frames < 1)
        return line + "no analysis yet";

    // The readout's rule for the loudest peak while the pointer is away from the plot.
    const double sr = analyser.sampleRate;
    // The search ends one step of sampleRate / size below half the sample rate, or at 20 kHz if
    // that is lower.
    const double top = juce::jmin (20000.0, sr / 2.0 - sr / (double) analyser.size);
    const auto peak = analyser.loudestPeak (20.0, top);
    if (! peak.found || ! (peak.level > -150.0f))
        return line + "no peak";

    const auto note = spcz::noteOf (peak.frequency);
    line << SPCZParams::hzText (peak.frequency) << "  " << note.name << "  " << SPCZParams::centsText (note.cents) << "  "
         << SPCZParams::levelText (peak.level) << "  [" << juce::String (peak.frequency, 2) << " Hz, "
         << juce::String (peak.level, 2) << " dB]";
    return line;
}

void AnalysisReport::tick (juce::int64 samplesPlayed)
{
    if (owns)
    {
        // exchange() takes a peak and leaves 0 in one step, so a peak set between two ticks is not
        // lost.
        auto& engine = processor.engine;
        mainPeak = juce::jmax (mainPeak, engine.mainLeftPeak.exchange (0.0f), engine.mainRightPeak.exchange (0.0f));
        sidePeak = juce::jmax (sidePeak, engine.sideLeftPeak.exchange (0.0f), engine.sideRightPeak.exchange (0.0f));
        processor.analyseNow();
    }

    if (samplesPlayed >= nextReport)
    {
        report (samplesPlayed);
        // A late tick prints once for all the periods it passed: with every at 48000, a first tick
        // at 150000 moves nextReport to 192000.
        while (nextReport <= samplesPlayed)
            nextReport += every;
    }
}

void AnalysisReport::finish (juce::int64 samplesPlayed)
{
    if (samplesPlayed > lastReported)
        report (samplesPlayed);
}

void AnalysisReport::report (juce::int64 samplesPlayed)
{
    const auto settings = processor.readSettings();
    const juce::String time = juce::String ((double) samplesPlayed / rate, 2).paddedLeft (' ', 7) + " s  ";

    juce::String out;
    out << time << describePeak ("main", processor.mainAnalyser);
    if (owns)
        out << "  input " << dbfsText (mainPeak);
    out << "\n";
    if (settings.ref)
    {
        out << time << describePeak ("ref", processor.refAnalyser);
        if (owns)
            out << "  input " << dbfsText (sidePeak);
        out << "\n";
    }

    std::fputs (out.toRawUTF8(), stdout);
    std::fflush (stdout);
    mainPeak = sidePeak = 0.0f;
    lastReported = samplesPlayed;
    ++printed;
}

} // namespace host
