#pragma once

// What the analysers report, printed once per reporting period of played signal: the loudest
// peak of the main analyser (frequency, note, cents, level, as the editor's readout shows them)
// and, while "ref" is on, of the reference analyser, with the highest input peak of the period.

#include <juce_core/juce_core.h>

class SPCZProcessor;

namespace spcz { class SpectrumAnalyser; }

namespace host
{

class AnalysisReport
{
public:
    // With ownsAnalysis the report stands in for the editor: it collects the block peaks (as the
    // editor's meters do) and runs the processor's pending analysis on every tick. Without it an
    // open editor does both, and the report only reads the analysers.
    AnalysisReport (SPCZProcessor& processor, double sampleRate, double reportEverySeconds, bool ownsAnalysis);

    // One tick at the given position of the signal; prints a report when a period has ended.
    void tick (juce::int64 samplesPlayed);

    // Prints the report for the last, shorter period when anything was played since the last one.
    void finish (juce::int64 samplesPlayed);

    int reportsPrinted() const { return printed; }

    // One analyser's line: "main  440.0 HZ  A4  IN TUNE  -6.0 DB  [439.98 Hz, -6.02 dB]".
    static juce::String describePeak (const juce::String& label, const spcz::SpectrumAnalyser& analyser);

private:
    void report (juce::int64 samplesPlayed);

    SPCZProcessor& processor;
    double rate;
    bool owns;
    juce::int64 every;
    juce::int64 nextReport;
    juce::int64 lastReported = 0;
    float mainPeak = 0.0f, sidePeak = 0.0f;
    int printed = 0;
};

} // namespace host
