#pragma once

// Command-line options of the host program and their parser. Parsing only checks the form of
// each value; files are opened (and their problems reported) by the run itself.

#include <juce_core/juce_core.h>

#include <vector>

namespace host
{

// One control change to send at a given time of the played signal.
struct ControlChange
{
    double seconds = 0.0;
    int channel = 1;     // 1 .. 16
    int controller = 0;  // 0 .. 127
    int value = 0;       // 0 .. 127
};

// A controller mapped to a parameter before playing, as MIDI learn would leave it.
struct Mapping
{
    int channel = 1;
    int controller = 0;
    juce::String paramID;
};

// A parameter set before playing, as a plain value (seconds, dB/oct, choice index, 0 or 1).
struct ParameterSetting
{
    juce::String paramID;
    float value = 0.0f;
};

struct Options
{
    // Signals. An empty file and a tone of 0 mean "the built-in signal".
    juce::File mainFile, sideFile;
    double toneHz = 0.0, sideToneHz = 0.0;
    double toneLevelDb = -6.0;
    bool noSidechain = false;
    bool silence = false;        // silent main input and sidechain (the editor's idle case)

    // Timing.
    double sampleRate = 0.0;     // 0: the files' rate, or 48000 for generated signals
    int blockSize = 512;
    double seconds = 0.0;        // 0: the main file's length, or 10 s for generated signals
    bool fast = false;
    double reportEvery = 1.0;    // seconds of signal between two analyser reports
    double analysisRate = 20.0;  // analyseNow calls per second of signal (the editor's rate)

    // Control.
    std::vector<ControlChange> controlChanges;  // sorted by time
    std::vector<Mapping> mappings;
    juce::StringArray learn;                    // parameters to learn, in order, from the CCs heard
    std::vector<ParameterSetting> settings;

    // State, programs and presets.
    juce::File stateIn, stateOut, presetFile;
    int program = -1;
    bool listPrograms = false;

    // Editor.
    bool window = false;        // open the editor in a window
    bool console = false;       // no editor: print the reports only
    juce::File pngFile;         // render the editor to a PNG
    double scale = 1.0;
    bool printReadout = false;  // print the editor's readout texts (when the editor offers them)

    bool help = false;
};

struct ParseResult
{
    bool ok = false;
    juce::String message;  // one line naming the problem
    Options options;
};

// Parses the arguments after the program name. Accepts "--name value" and "--name=value".
ParseResult parseOptions (const juce::StringArray& args);

// The text printed by --help.
juce::String helpText();

// Number parsing used by the parser (whole text must be a finite number).
bool parseDouble (const juce::String& text, double& out);
bool parseInt (const juce::String& text, int& out);

} // namespace host
