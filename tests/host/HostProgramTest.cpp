// End-to-end tests of the host program: it is run as a user runs it (--fast, short signals) and
// its printed reports, exit status and error lines are checked.

#include "HostRunner.h"

#include "processor/HostStateReader.h"
#include "processor/SpecAnalyser.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

using namespace hosttest;

namespace
{
// Puts the exit status and both streams into one failure message, because the reports are on
// stdout while the reason for a failed run is on stderr.
std::string joined (const Result& r)
{
    return "status " + std::to_string (r.status) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

// The bin spacing of the default analysis (4096 points) at a rate: the accuracy scale.
double binHz (double sampleRate) { return sampleRate / 4096.0; }
} // namespace

// The option list is kept by hand, so a new option has to be added here as well. The search is for
// plain text, which is enough because no name in the list is contained in another:
// "--analysis-rate", for one, has a single dash before "rate" and cannot stand in for "--rate".
TEST (HostProgram, HelpListsEveryOption)
{
    const auto r = runHost ({ "--help" });
    ASSERT_TRUE (r.exited);
    EXPECT_EQ (r.status, 0);
    for (const char* option : { "--main", "--sidechain", "--tone", "--side-tone", "--level", "--silence", "--no-sidechain", "--rate",
                                "--block", "--seconds", "--fast", "--report-every", "--analysis-rate", "--set", "--ref",
                                "--cc", "--map", "--learn", "--state-in", "--state-out", "--program", "--list-programs",
                                "--preset", "--window", "--console", "--png", "--scale", "--print-readout", "--help" })
        EXPECT_NE (r.out.find (option), std::string::npos) << option;
}

TEST (HostProgram, BuiltInSignalPrintsPeaksEverySecond)
{
    // Without --main or --tone the program plays its own signals on both inputs, and --ref makes
    // it report the sidechain too. Three seconds must then give three reports for each label.
    const auto r = runHost ({ "--fast", "--seconds", "3", "--ref" });
    ASSERT_TRUE (r.exited) << joined (r);
    ASSERT_EQ (r.status, 0) << joined (r);
    EXPECT_TRUE (r.err.empty()) << r.err;

    EXPECT_NE (lineAfter (r, "main: ").find ("built-in mix"), std::string::npos) << r.out;
    EXPECT_NE (lineAfter (r, "sidechain: ").find ("built-in reference"), std::string::npos) << r.out;

    const auto main = reportsOf (r, "main");
    const auto ref = reportsOf (r, "ref");
    ASSERT_EQ (main.size(), 3u) << r.out;
    ASSERT_EQ (ref.size(), 3u) << r.out;
    // A block of 512 samples at 48 kHz lasts 10.7 ms, which is the lateness that the 0.011 s
    // margin leaves room for. The bounds on level and frequency are wide on purpose: they ask for
    // a plausible peak of a mix, not for one exact value.
    for (size_t i = 0; i < main.size(); ++i)
    {
        // Whole blocks are played, so a report may come up to one block after the second.
        EXPECT_NEAR (main[i].seconds, (double) i + 1.0, 0.011);
        // Checked first, so that the level, frequency and note below are read only from reports
        // that carry a peak.
        ASSERT_TRUE (main[i].hasPeak) << r.out;
        ASSERT_TRUE (ref[i].hasPeak) << r.out;
        EXPECT_GT (main[i].db, -60.0);
        EXPECT_LT (main[i].db, 0.0);
        EXPECT_GT (main[i].hz, 20.0);
        EXPECT_LT (main[i].hz, 20000.0);
        EXPECT_FALSE (main[i].note.empty());
    }
    // The reference is a different mix: its loudest peak is not the main one's.
    EXPECT_GT (std::abs (main.back().hz - ref.back().hz), 10.0) << r.out;
    // The program's own verdict on whether the plug-in's output equals its input sample for
    // sample.
    EXPECT_EQ (lineAfter (r, "pass-through: "), "bit-exact");
}

// Without --ref the reference must have no report lines at all. This differs from a reference that
// is switched on but has no signal, which still gets a line, only without a peak.
TEST (HostProgram, ReferenceIsReportedOnlyWhileRefIsOn)
{
    const auto r = runHost ({ "--fast", "--seconds", "1" });
    ASSERT_EQ (r.status, 0) << joined (r);
    EXPECT_EQ (reportsOf (r, "main").size(), 1u);
    EXPECT_TRUE (reportsOf (r, "ref").empty()) << r.out;
}

struct ToneCase
{
    // Played through std::to_string, which writes six decimals, so 261.6256 reaches the program
    // unrounded.
    double hz;
    // Cast to int for the --rate option, so a case must use a whole number of hertz.
    double rate;
    int resolution;  // choice index: 2048, 4096, 8192 points
};

class HostTone : public ::testing::TestWithParam<ToneCase>
{
};

// Names the cases by what they play, so test names stay readable and stable.
static void PrintTo (const ToneCase& c, std::ostream* os)
{
    *os << c.hz << " Hz at " << c.rate << " Hz, resolution " << c.resolution;
}

// Plays one sine per case and compares the last report with the input. The speed is set to its
// lowest value, 0.1 s, so that the reading has settled long before that report is taken.
TEST_P (HostTone, SteadyToneIsReportedAtItsFrequencyAndNote)
{
    const auto c = GetParam();
    const auto r = runHost ({ "--fast", "--seconds", "2", "--tone", std::to_string (c.hz), "--level", "-6",
                              "--rate", std::to_string ((int) c.rate), "--set", "resolution=" + std::to_string (c.resolution),
                              "--set", "speed=0.1" });
    ASSERT_EQ (r.status, 0) << joined (r);

    // Two seconds give two reports. The second is the one judged, as it is the furthest from the
    // start of the tone.
    const auto reports = reportsOf (r, "main");
    ASSERT_EQ (reports.size(), 2u) << r.out;
    const auto& last = reports.back();
    ASSERT_TRUE (last.hasPeak) << r.out;

    // The choice index doubles the number of points: 0 gives 2048, 1 gives 4096 and 2 gives 8192.
    // At 48 kHz and index 1 a bin is 11.72 Hz wide, so the margin of 0.05 bins is about 0.59 Hz.
    // At index 0 the bin is 23.44 Hz and the margin 1.17 Hz.
    const double bin = c.rate / (double) (2048 << c.resolution);
    EXPECT_NEAR (last.hz, c.hz, 0.05 * bin) << r.out;
    EXPECT_NEAR (last.db, -6.0, 0.2) << r.out;

    // The expected note comes from the frequency that was played, not from the one reported, so a
    // wrong reading cannot confirm itself.
    const auto note = spcz::noteOf (c.hz);
    EXPECT_EQ (last.note, note.name.toStdString()) << r.out;
    // Stricter than the 0.2 dB margin above, since the text has one decimal: a reading of -6.1
    // would pass there and fail here.
    EXPECT_EQ (last.levelText, "-6.0 DB") << r.out;
}

// The cases cover all three resolutions and three sample rates. 110 Hz at 2048 points is the
// coarsest: it lies about 4.7 bins up, where a single bin spans several semitones.
INSTANTIATE_TEST_SUITE_P (Tones, HostTone,
                          ::testing::Values (ToneCase { 440.0, 48000.0, 1 }, ToneCase { 261.6256, 48000.0, 1 },
                                             ToneCase { 1000.0, 44100.0, 1 }, ToneCase { 3520.0, 96000.0, 2 },
                                             ToneCase { 110.0, 48000.0, 0 }));

TEST (HostProgram, ToneOf440IsA4InTune)
{
    // The length of 1.5 s leaves half a period after the first one-second report, which the time
    // check at the end relies on.
    const auto r = runHost ({ "--fast", "--seconds", "1.5", "--tone", "440", "--set", "speed=0.1" });
    ASSERT_EQ (r.status, 0) << joined (r);
    const auto reports = reportsOf (r, "main");
    ASSERT_FALSE (reports.empty());
    // At 48 kHz and 4096 points, 440 Hz lies about 37.5 bins up, between bin centres at 433.6 and
    // 445.3 Hz. Printing 440.0 therefore takes an estimate between the bins; the nearest bin alone
    // would be over 5 Hz off.
    EXPECT_EQ (reports.back().hzText, "440.0 HZ") << r.out;
    EXPECT_EQ (reports.back().note, "A4");
    EXPECT_EQ (reports.back().centsText, "IN TUNE");
    // The last, shorter period is reported too.
    EXPECT_NEAR (reports.back().seconds, 1.5, 0.011);
}

TEST (HostProgram, WavFilesFeedMainAndSidechain)
{
    TempFolder temp;
    // The two files differ in length, channel count, frequency and level, so swapped inputs or a
    // wrong channel layout show up in the readings. They share one sample rate because the program
    // refuses a mismatch.
    ASSERT_TRUE (writeSineWav (temp.file ("main.wav"), 44100.0, 2, 1.5, 1000.0, 0.5));
    ASSERT_TRUE (writeSineWav (temp.file ("side.wav"), 44100.0, 1, 1.0, 3000.0, 0.25, 16));

    const auto r = runHost ({ "--fast", "--main", temp.path ("main.wav"), "--sidechain", temp.path ("side.wav"), "--ref",
                              "--set", "speed=0.1" });
    ASSERT_EQ (r.status, 0) << joined (r);
    // No --rate is given, so the plug-in has to take its rate from the file.
    EXPECT_NE (lineAfter (r, "plug-in: ").find ("44100 Hz"), std::string::npos) << r.out;
    // The main file's length is the default duration.
    EXPECT_EQ (lineAfter (r, "played: "), "1.50 s (66150 samples)") << r.out;

    const auto main = reportsOf (r, "main");
    const auto ref = reportsOf (r, "ref");
    // One report falls at 1 s and one at the end of the main file, at 1.5 s.
    ASSERT_EQ (main.size(), 2u) << r.out;
    ASSERT_EQ (ref.size(), 2u) << r.out;
    // The first reports are the ones judged, because the sidechain file lasts only one second and
    // the last report comes after its end.
    ASSERT_TRUE (main.front().hasPeak && ref.front().hasPeak) << r.out;
    EXPECT_NEAR (main.front().hz, 1000.0, 0.05 * binHz (44100.0)) << r.out;
    // The expected level follows from the amplitude: 20 * log10 (0.5) is -6.02 dB, and 0.25 for
    // the sidechain gives -12.04 dB.
    EXPECT_NEAR (main.front().db, 20.0 * std::log10 (0.5), 0.2) << r.out;
    // The mono sidechain file feeds both channels.
    EXPECT_NEAR (ref.front().hz, 3000.0, 0.05 * binHz (44100.0)) << r.out;
    // Also guards the mono case: a signal shared out between the channels at half amplitude would
    // read about 6 dB lower and fail.
    EXPECT_NEAR (ref.front().db, 20.0 * std::log10 (0.25), 0.2) << r.out;
    EXPECT_EQ (lineAfter (r, "pass-through: "), "bit-exact");
}

TEST (HostProgram, AiffFilesAreReadToo)
{
    TempFolder temp;
    ASSERT_TRUE (writeSineWav (temp.file ("tone.aiff"), 48000.0, 2, 1.0, 2000.0, 0.5, 16));
    const auto r = runHost ({ "--fast", "--main", temp.path ("tone.aiff"), "--set", "speed=0.1" });
    ASSERT_EQ (r.status, 0) << joined (r);
    const auto main = reportsOf (r, "main");
    ASSERT_EQ (main.size(), 1u) << r.out;
    ASSERT_TRUE (main[0].hasPeak) << r.out;
    EXPECT_NEAR (main[0].hz, 2000.0, 0.05 * binHz (48000.0)) << r.out;
}

TEST (HostProgram, MainFileAloneLeavesTheSidechainDisabled)
{
    // With no files at all the program supplies a built-in reference, but a main file given alone
    // must not be paired with it: the sidechain is then reported as disabled.
    TempFolder temp;
    ASSERT_TRUE (writeSineWav (temp.file ("main.wav"), 48000.0, 2, 0.5, 500.0, 0.5));
    const auto r = runHost ({ "--fast", "--main", temp.path ("main.wav") });
    ASSERT_EQ (r.status, 0) << joined (r);
    EXPECT_EQ (lineAfter (r, "sidechain: "), "disabled");
    EXPECT_EQ (lineAfter (r, "pass-through: "), "bit-exact");
}

//==============================================================================
struct BadInput
{
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;  // "@dir/" is replaced by the test's folder
    const char* expected;           // text the error line must contain
};

static void PrintTo (const BadInput& c, std::ostream* os) { *os << c.name; }

class HostBadInput : public ::testing::TestWithParam<BadInput>
{
};

TEST_P (HostBadInput, OneErrorLineAndNonZeroExit)
{
    TempFolder temp;
    ASSERT_TRUE (writeSineWav (temp.file ("44k.wav"), 44100.0, 2, 0.2, 440.0, 0.5));
    ASSERT_TRUE (writeSineWav (temp.file ("48k.wav"), 48000.0, 2, 0.2, 440.0, 0.5));
    ASSERT_TRUE (temp.file ("text.wav").replaceWithText ("this is not audio at all, just some words in a file"));
    ASSERT_TRUE (temp.file ("empty.state").create());
    ASSERT_TRUE (temp.file ("bad.txt").replaceWithText ("<SpectrumAnalyzer/>"));
    // Paths that are not regular files, and a file far above what a state holds (sparse, so it
    // takes no room): none may be read, waited for or streamed from.
    ASSERT_EQ (::mkfifo (temp.file ("fifo.state").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (temp.file ("fifo.spectrumpreset").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", temp.file ("zero.state").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (temp.file ("huge.state").create().wasOk());
    ASSERT_EQ (::truncate (temp.file ("huge.state").getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);
    {
        // Nesting deep enough to overflow a recursive parser's stack, as a preset and as a state.
        const auto nested = juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000);
        ASSERT_TRUE (temp.file ("deep.spectrumpreset").replaceWithText ("<SpectrumAnalyzer>" + nested + "</SpectrumAnalyzer>"));
        const auto text = ("<SpectrumAnalyzer>" + nested + "</SpectrumAnalyzer>").toStdString();
        const auto state = spcz::hoststate::wrapText (text.data(), text.size());
        ASSERT_TRUE (temp.file ("deep.state").replaceWithData (state.getData(), state.getSize()));
    }

    std::vector<std::string> args;
    for (auto a : GetParam().args)
    {
        if (a.rfind ("@dir/", 0) == 0)
            a = temp.folder.getFullPathName().toStdString() + "/" + a.substr (5);
        args.push_back (a);
    }

    const auto r = runHost (args);
    ASSERT_TRUE (r.exited) << "ended by signal " << r.signal << "\n" << joined (r);
    EXPECT_NE (r.status, 0) << joined (r);
    const auto lines = r.errLines();
    ASSERT_EQ (lines.size(), 1u) << joined (r);
    EXPECT_EQ (lines[0].rfind ("veyrant-host: error: ", 0), 0u) << lines[0];
    EXPECT_NE (lines[0].find (GetParam().expected), std::string::npos) << lines[0];
    EXPECT_TRUE (reportsOf (r, "main").empty()) << r.out;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, HostBadInput,
    ::testing::Values (
        BadInput { "MissingMainFile", { "--fast", "--main", "@dir/nothing.wav" }, "not found" },
        BadInput { "MissingSidechainFile", { "--fast", "--sidechain", "@dir/nothing.wav" }, "sidechain file" },
        BadInput { "UnreadableFile", { "--fast", "--main", "@dir/text.wav" }, "not a readable WAV or AIFF file" },
        BadInput { "FolderAsFile", { "--fast", "--main", "@dir/" }, "is a folder" },
        BadInput { "UnknownOption", { "--fast", "--colour", "red" }, "unknown option --colour" },
        BadInput { "StrayArgument", { "--fast", "loud.wav" }, "unexpected argument \"loud.wav\"" },
        BadInput { "MissingValue", { "--fast", "--main" }, "option --main needs a value" },
        BadInput { "MalformedSeconds", { "--fast", "--seconds", "two" }, "option --seconds: \"two\" is not a number" },
        BadInput { "ZeroBlock", { "--fast", "--block", "0" }, "option --block: 0 is outside" },
        BadInput { "MalformedTone", { "--fast", "--tone", "440Hz" }, "\"440Hz\" is not a number" },
        BadInput { "ToneAboveNyquist", { "--fast", "--tone", "30000" }, "not below half the sample rate" },
        BadInput { "MalformedCc", { "--fast", "--cc", "1:2:3" }, "is not TIME:CHANNEL:CC:VALUE" },
        BadInput { "CcChannelOutOfRange", { "--fast", "--cc", "0.5:17:1:64" }, "--cc (channel): 17 is outside" },
        BadInput { "CcValueOutOfRange", { "--fast", "--cc", "0.5:1:1:128" }, "--cc (value): 128 is outside" },
        BadInput { "UnknownParameter", { "--fast", "--set", "colour=1" }, "unknown parameter \"colour\"" },
        BadInput { "ParameterOutOfRange", { "--fast", "--set", "tilt=9" }, "--set tilt: 9 is outside" },
        BadInput { "SampleRateMismatch", { "--fast", "--main", "@dir/44k.wav", "--sidechain", "@dir/48k.wav" },
                   "sample-rate mismatch" },
        BadInput { "RateOptionMismatch", { "--fast", "--main", "@dir/44k.wav", "--rate", "48000" }, "sample-rate mismatch" },
        BadInput { "MissingStateFile", { "--fast", "--state-in", "@dir/none.state" }, "state file" },
        BadInput { "EmptyStateFile", { "--fast", "--state-in", "@dir/empty.state" }, "is empty" },
        BadInput { "StateFromAFifo", { "--fast", "--state-in", "@dir/fifo.state" }, "fifo.state\" is not a regular file" },
        BadInput { "StateFromADevice", { "--fast", "--state-in", "@dir/zero.state" }, "zero.state\" is not a regular file" },
        BadInput { "HugeStateFile", { "--fast", "--state-in", "@dir/huge.state" }, "huge.state\" is too large" },
        BadInput { "PresetFromAFifo", { "--fast", "--preset", "@dir/fifo.spectrumpreset" },
                   "The preset was not loaded: \"fifo.spectrumpreset\" could not be found." },
        BadInput { "StateOutInMissingFolder", { "--fast", "--state-out", "@dir/no/such/folder/s.state" }, "does not exist" },
        BadInput { "DeepState", { "--fast", "--state-in", "@dir/deep.state" }, "state: refused deep.state" },
        BadInput { "DeepPreset", { "--fast", "--preset", "@dir/deep.spectrumpreset" },
                   "The preset was not loaded: \"deep.spectrumpreset\" is damaged or incomplete, so it was not loaded." },
        BadInput { "ProgramOutOfRange", { "--fast", "--program", "99" }, "program 99 does not exist" },
        BadInput { "PresetWithWrongExtension", { "--fast", "--preset", "@dir/bad.txt" },
                   "The preset was not loaded: \"bad.txt\" is not a Veyrant Spectrum Analyzer preset." },
        BadInput { "MissingPreset", { "--fast", "--preset", "@dir/gone.spectrumpreset" },
                   "The preset was not loaded: \"gone.spectrumpreset\" could not be found." },
        BadInput { "SilenceAndTone", { "--fast", "--silence", "--tone", "440" }, "option --silence excludes" },
        BadInput { "ToneAndMainFile", { "--fast", "--tone", "440", "--main", "@dir/44k.wav" }, "use one" },
        BadInput { "PngInMissingFolder", { "--png", "@dir/no/such/x.png", "--seconds", "0.2" }, "cannot be written" },
        BadInput { "FastWithPng", { "--fast", "--png", "@dir/x.png" }, "option --fast excludes --window and --png" },
        BadInput { "ConsoleWithWindow", { "--console", "--window" }, "option --console excludes" },
        BadInput { "ScaleOutOfRange", { "--png", "@dir/x.png", "--scale", "9" }, "option --scale: 9 is outside" }),
    [] (const ::testing::TestParamInfo<BadInput>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
TEST (HostProgram, StateRoundTripRestoresSettingsProgramAndMappings)
{
    TempFolder temp;
    const auto state = temp.path ("session.state");

    // The speed is set on top of program 3, so the state has to carry the parameter values and not
    // just the program number. The mapping is stored in the same file for the third run.
    const auto first = runHost ({ "--fast", "--seconds", "0.2", "--program", "3", "--set", "speed=0.5", "--map", "3:20:tilt",
                                  "--state-out", state });
    ASSERT_EQ (first.status, 0) << joined (first);
    ASSERT_TRUE (temp.file ("session.state").existsAsFile());
    // Taken from the end of the first run and later compared whole with the settings line the
    // second run prints, so any setting shown there that is lost on the way fails the test.
    const auto saved = lineAfter (first, "final settings: ");
    ASSERT_NE (saved.find ("program 3"), std::string::npos) << first.out;
    ASSERT_NE (saved.find ("speed 0.50 S"), std::string::npos) << first.out;

    // A fresh instance restores the same settings and program.
    const auto second = runHost ({ "--fast", "--seconds", "0.2", "--state-in", state });
    ASSERT_EQ (second.status, 0) << joined (second);
    EXPECT_EQ (lineAfter (second, "settings: "), saved) << second.out;

    // The restored mapping lets controller 20 on channel 3 drive "tilt" (127 gives its top, 6).
    const auto third = runHost ({ "--fast", "--seconds", "0.3", "--state-in", state, "--cc", "0.1:3:20:127" });
    // This run is given no --map, so the controller can reach tilt only through the mapping in the
    // state file. The event at 0.1 s leaves 0.2 s of signal for the change to take effect.
    ASSERT_EQ (third.status, 0) << joined (third);
    EXPECT_NE (lineAfter (third, "final settings: ").find ("tilt 6.0 DB/OCT"), std::string::npos) << third.out;
}

TEST (HostProgram, ControlChangesDriveMappedAndLearnedParameters)
{
    // Mapped directly: CC 7 on channel 1 drives "speed"; value 0 gives its bottom, 0.1 s.
    const auto mapped = runHost ({ "--fast", "--seconds", "0.5", "--map", "1:7:speed", "--cc", "0.2:1:7:0" });
    ASSERT_EQ (mapped.status, 0) << joined (mapped);
    EXPECT_NE (lineAfter (mapped, "final settings: ").find ("speed 0.10 S"), std::string::npos) << mapped.out;

    // Learned: the first controller heard (CC 30, channel 5) is learned for "tilt"; the next one
    // on it moves tilt to 0. An unmapped controller changes nothing.
    const auto learned = runHost ({ "--fast", "--seconds", "1", "--learn", "tilt", "--cc", "0.1:5:30:100", "--cc",
                                    "0.5:5:30:0", "--cc", "0.6:2:31:0" });
    // The order in time matters: the event at 0.1 s is taken for learning, the one at 0.5 s uses
    // the new mapping, and the one at 0.6 s comes from a controller that nothing is mapped to.
    ASSERT_EQ (learned.status, 0) << joined (learned);
    EXPECT_NE (learned.out.find ("midi: learned \"tilt\" from CC 30 on channel 5"), std::string::npos) << learned.out;
    const auto final = lineAfter (learned, "final settings: ");
    EXPECT_NE (final.find ("tilt 0.0 DB/OCT"), std::string::npos) << learned.out;
    // 1.4 s is the default speed, so reading it here shows that neither the learned controller nor
    // the unmapped one touched this parameter.
    EXPECT_NE (final.find ("speed 1.4 S"), std::string::npos) << learned.out;
}

// With the editor open (picture mode, and a window where there is a display) the editor owns
// MIDI learn: the --learn request goes through it, and it is completed and reported as without.
TEST (HostProgram, LearnWorksWithTheEditorOpen)
{
    TempFolder temp;
    std::vector<std::vector<std::string>> modes { { "--png", temp.file ("learn.png").getFullPathName().toStdString() } };
    if (std::getenv ("DISPLAY") != nullptr)
        modes.push_back ({ "--window" });

    for (auto args : modes)
    {
        SCOPED_TRACE (args[0]);
        // A second apart: the next learn starts only once the message thread has completed the
        // one before, and opening a window on a busy machine can hold it up for a good part of
        // a second.
        for (const char* a : { "--seconds", "3", "--learn", "tilt", "--learn", "speed", "--cc", "0.5:5:30:100",
                               "--cc", "1.5:2:31:100", "--cc", "2.5:5:30:0", "--cc", "2.7:2:31:0" })
            args.push_back (a);
        const auto r = runHost (args);
        ASSERT_EQ (r.status, 0) << joined (r);
        EXPECT_NE (r.out.find ("midi: learned \"tilt\" from CC 30 on channel 5"), std::string::npos) << r.out;
        EXPECT_NE (r.out.find ("midi: learned \"speed\" from CC 31 on channel 2"), std::string::npos) << r.out;
        const auto final = lineAfter (r, "final settings: ");
        EXPECT_NE (final.find ("tilt 0.0 DB/OCT"), std::string::npos) << r.out;
        EXPECT_NE (final.find ("speed 0.10 S"), std::string::npos) << r.out;
    }
}

TEST (HostProgram, ProgramSelectsAFactoryPreset)
{
    const auto list = runHost ({ "--list-programs" });
    ASSERT_EQ (list.status, 0) << joined (list);
    const auto names = list.outLines();
    // Programs are numbered from 0, so fifteen lines mean 0 to 14, and the line's index is the
    // program's number. The assertion also makes the access to names[5] below valid.
    ASSERT_EQ (names.size(), 15u) << list.out;

    const auto r = runHost ({ "--fast", "--seconds", "0.2", "--program", "5" });
    ASSERT_EQ (r.status, 0) << joined (r);
    // "program: 5 "Name"" names the same program as the list.
    const auto expected = names[5].substr (4);
    EXPECT_EQ (lineAfter (r, "program: "), "5 \"" + expected + "\"") << r.out;
    EXPECT_NE (lineAfter (r, "settings: ").find ("program 5 \"" + expected + "\""), std::string::npos) << r.out;
}

TEST (HostProgram, BypassKeepsAudioUnchangedAndStopsTheAnalysis)
{
    // The tone is loud enough to give a peak in the other tests, so a report without one can only
    // come from the bypass. The report line itself must still appear.
    const auto r = runHost ({ "--fast", "--seconds", "1", "--tone", "440", "--set", "bypass=1" });
    ASSERT_EQ (r.status, 0) << joined (r);
    const auto reports = reportsOf (r, "main");
    ASSERT_EQ (reports.size(), 1u) << r.out;
    EXPECT_FALSE (reports[0].hasPeak) << r.out;
    // The meters keep moving: the block peaks are taken in every case.
    EXPECT_NE (r.out.find ("input -6.0 dBFS"), std::string::npos) << r.out;
    // Bypass must not alter the audio path either: the output stays identical to the input.
    EXPECT_EQ (lineAfter (r, "pass-through: "), "bit-exact");
}

TEST (HostProgram, PresetFileSetsItsValuesAndNamesThePreset)
{
    TempFolder temp;
    // The file names only three parameters, and it asks for bypass to be on so that the test can
    // see that value being ignored. Source is stored as a choice index, where 1 stands for MID.
    ASSERT_TRUE (temp.file ("Bright Mix.spectrumpreset")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<SpectrumAnalyzer program=\"0\" product=\"SpectrumAnalyzer\" presetFormat=\"1\">\n"
                                       "  <PARAM id=\"tilt\" value=\"2.0\"/>\n"
                                       "  <PARAM id=\"source\" value=\"1\"/>\n"
                                       "  <PARAM id=\"bypass\" value=\"1\"/>\n"
                                       "</SpectrumAnalyzer>\n"));
    // Breaks off inside an attribute value, as a file does whose writing was interrupted, so it
    // cannot be parsed as XML.
    ASSERT_TRUE (temp.file ("Cut.spectrumpreset")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SpectrumAnalyzer product=\"Spectr"));

    const auto r = runHost ({ "--fast", "--seconds", "0.2", "--preset", temp.path ("Bright Mix.spectrumpreset") });
    ASSERT_EQ (r.status, 0) << joined (r);
    const auto settings = lineAfter (r, "settings: ");
    EXPECT_NE (settings.find ("tilt 2.0 DB/OCT"), std::string::npos) << r.out;
    EXPECT_NE (settings.find ("source MID"), std::string::npos) << r.out;
    EXPECT_NE (settings.find ("user preset \"Bright Mix\""), std::string::npos) << r.out;
    // A preset never changes "bypass".
    EXPECT_NE (settings.find ("bypass Off"), std::string::npos) << r.out;

    // A damaged preset must end the run with status 1 and one line of explanation. Playing on with
    // the default settings would hide the failure.
    const auto cut = runHost ({ "--fast", "--seconds", "0.2", "--preset", temp.path ("Cut.spectrumpreset") });
    EXPECT_EQ (cut.status, 1) << joined (cut);
    ASSERT_EQ (cut.errLines().size(), 1u) << joined (cut);
    EXPECT_NE (cut.err.find ("The preset was not loaded: \"Cut.spectrumpreset\" is damaged or incomplete, so it was not loaded."),
               std::string::npos)
        << cut.err;
}

TEST (HostProgram, PngModeWritesTheEditorsPictureAtTheGivenScale)
{
    TempFolder temp;
    const auto png = temp.file ("editor.png");
    // Runs without --fast, which the program refuses together with --png, so this test takes at
    // least as long as its signal.
    const auto r = runHost ({ "--png", png.getFullPathName().toStdString(), "--seconds", "0.5", "--scale", "0.5", "--tone",
                              "1000", "--print-readout" });
    ASSERT_EQ (r.status, 0) << joined (r);
    ASSERT_TRUE (png.existsAsFile());

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    // The editor is 960 x 600 at scale 1, so a scale of 0.5 gives 480 x 300. The printed size must
    // agree with the picture that was really written.
    EXPECT_EQ (image.getWidth(), 480);
    EXPECT_EQ (image.getHeight(), 300);
    EXPECT_NE (lineAfter (r, "png: ").find ("(480 x 300)"), std::string::npos) << r.out;
    // The readout's texts as the editor shows them.
    EXPECT_NE (lineAfter (r, "readout: ").find ("HZ"), std::string::npos) << r.out;
    // Half a second of signal was played in real time while the editor ticked.
    EXPECT_EQ (lineAfter (r, "played: "), "0.50 s (24000 samples)") << r.out;
}

// The picture mode ticks the editor at the editor's own rate: the full rate while the tone
// plays, the idle rate once the input has been silent for a while.
TEST (HostProgram, PngModeTicksAtTheEditorsOwnRate)
{
    TempFolder temp;
    const auto png = temp.file ("editor.png");
    // The small scale only keeps the picture small; the tick rate is what is tested. Both runs
    // write to the same file, the second over the first.
    const auto playing = runHost ({ "--png", png.getFullPathName().toStdString(), "--seconds", "1", "--scale", "0.25",
                                    "--tone", "1000" });
    ASSERT_EQ (playing.status, 0) << joined (playing);
    EXPECT_NE (lineAfter (playing, "frames: ").find ("the last at 20 per second"), std::string::npos) << playing.out;

    // The silence has to last longer than the delay after which the editor goes idle, because only
    // the last rate is checked. If that delay ever grows beyond 2.5 s, this duration must grow
    // too.
    const auto quiet = runHost ({ "--png", png.getFullPathName().toStdString(), "--seconds", "2.5", "--scale", "0.25",
                                  "--silence" });
    ASSERT_EQ (quiet.status, 0) << joined (quiet);
    EXPECT_NE (lineAfter (quiet, "frames: ").find ("the last at 4 per second"), std::string::npos) << quiet.out;
}

TEST (HostProgram, DisabledSidechainGivesNoReference)
{
    const auto r = runHost ({ "--fast", "--seconds", "1", "--no-sidechain", "--ref" });
    ASSERT_EQ (r.status, 0) << joined (r);
    EXPECT_EQ (lineAfter (r, "sidechain: "), "disabled");
    const auto ref = reportsOf (r, "ref");
    // The reference is switched on, so its line is still printed, but with no input behind it the
    // line carries no peak. The main report must be unaffected.
    ASSERT_EQ (ref.size(), 1u) << r.out;
    EXPECT_FALSE (ref[0].hasPeak) << r.out;
    ASSERT_EQ (reportsOf (r, "main").size(), 1u);
    EXPECT_TRUE (reportsOf (r, "main")[0].hasPeak) << r.out;
}

class HostBlockSize : public ::testing::TestWithParam<int>
{
};

// Repeats the same one-second tone with each block size. Frequency, level, sample count and
// pass-through must come out the same however the signal is cut up.
TEST_P (HostBlockSize, TheReadingDoesNotDependOnTheBlockSize)
{
    const auto r = runHost ({ "--fast", "--seconds", "1", "--tone", "1500", "--set", "speed=0.1", "--block",
                              std::to_string (GetParam()) });
    ASSERT_EQ (r.status, 0) << joined (r);
    const auto reports = reportsOf (r, "main");
    ASSERT_EQ (reports.size(), 1u) << r.out;
    ASSERT_TRUE (reports[0].hasPeak) << r.out;
    EXPECT_NEAR (reports[0].hz, 1500.0, 0.05 * binHz (48000.0)) << r.out;
    EXPECT_NEAR (reports[0].db, -6.0, 0.2) << r.out;
    // The total must be exact even where blocks do not divide it: 48000 samples are 1297 blocks of
    // 37 with 11 left over, or two of 16384 with 15232 left over.
    EXPECT_EQ (lineAfter (r, "played: "), "1.00 s (48000 samples)") << r.out;
    EXPECT_EQ (lineAfter (r, "pass-through: "), "bit-exact");
}

// From a single sample up to 16384, which is four times the default analysis length, so one block
// can hold several whole analysis windows. 37 divides neither the signal nor the window.
INSTANTIATE_TEST_SUITE_P (Sizes, HostBlockSize, ::testing::Values (1, 37, 512, 4096, 16384));

TEST (HostProgram, GarbageHostStateIsRefusedWithStatusOne)
{
    TempFolder temp;
    juce::MemoryBlock noise;
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (42);
    for (int i = 0; i < 5000; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        noise.append (&byte, 1);
    }
    ASSERT_TRUE (temp.file ("noise.state").replaceWithData (noise.getData(), noise.getSize()));
    // Well-formed XML, but with a foreign root element and without the binary wrapper.
    ASSERT_TRUE (temp.file ("foreign.state").replaceWithText ("<OtherPlugin gain=\"3\"/>"));

    for (const char* name : { "noise.state", "foreign.state" })
    {
        const auto r = runHost ({ "--fast", "--seconds", "0.2", "--state-in", temp.path (name) });
        ASSERT_TRUE (r.exited) << name << " ended by signal " << r.signal;
        // The status must be exactly 1, not merely non-zero, and the check that the program exited
        // comes first so that a crash does not count as a refusal.
        EXPECT_EQ (r.status, 1) << name << "\n" << joined (r);
        const auto lines = r.errLines();
        ASSERT_EQ (lines.size(), 1u) << joined (r);
        EXPECT_NE (lines[0].find ("state: refused " + std::string (name)), std::string::npos) << lines[0];
        EXPECT_NE (lines[0].find ("settings kept"), std::string::npos) << lines[0];
        // The error line alone is not enough: the program must not also claim to have restored the
        // state, nor go on to play.
        EXPECT_EQ (r.out.find ("state: restored"), std::string::npos) << r.out;
        EXPECT_TRUE (reportsOf (r, "main").empty()) << r.out;
    }
}

// --state-out on a real full disk (a 64 KiB memory file system in a private mount namespace;
// skipped where user namespaces or mounts are not allowed): the error names the full disk, the
// status is 1, and the state saved before stays whole.
TEST (HostProgram, StateOutOnAFullDiskFailsAndKeepsTheOldState)
{
    TempFolder temp;
    // Serves as the mount point. The second run's error text goes to a file beside it, in the
    // ordinary temporary folder, because it could not be written on the full disk and would vanish
    // with the mount.
    const auto point = temp.file ("disk");
    ASSERT_TRUE (point.createDirectory().wasOk());

    // $1 is the mount point and $2 the host program. Exit code 77 means that mounting was not
    // allowed and 3 that the first save failed. After that save the state is copied for
    // comparison, dd writes zeros until the disk is full, and the second save, with another
    // program, must fail. The status, the comparison and the directory listing are printed for the
    // checks below.
    const char* script =
        "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77\n"
        "\"$2\" --fast --seconds 0.1 --program 3 --state-out \"$1/s.state\" >/dev/null 2>&1 || exit 3\n"
        "cp \"$1/s.state\" \"$1/before\"\n"
        "dd if=/dev/zero of=\"$1/fill\" bs=4096 >/dev/null 2>&1\n"
        "\"$2\" --fast --seconds 0.1 --program 5 --state-out \"$1/s.state\" >/dev/null 2>\"$1/../err\"\n"
        "echo \"status $?\"\n"
        "cmp -s \"$1/s.state\" \"$1/before\" && echo \"old state whole\"\n"
        "ls -A \"$1\"\n";
    juce::ChildProcess child;
    // unshare -rm makes the user root inside a new user and mount namespace, so no real privileges
    // are needed and the mount is not seen outside. The "sh" after the script fills $0, which
    // makes the path that follows $1.
    ASSERT_TRUE (child.start (juce::StringArray { "unshare", "-rm", "sh", "-c", script, "sh",
                                                  point.getFullPathName(), SPCZ_HOST_PATH }))
        << "unshare could not be started";
    // Reading comes before waiting: a child that fills the pipe while nobody reads it would never
    // finish.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    // Two ways to learn that the system forbids this: 77 from the script when mount fails, and
    // unshare's own message when the namespace cannot be made.
    if (child.getExitCode() == 77 || output.contains ("unshare: "))
        GTEST_SKIP() << "no private memory file system here: " << output;

    // Fails as well when the script stopped early with code 3, since nothing has been printed by
    // then.
    ASSERT_TRUE (output.contains ("status 1")) << output;
    EXPECT_TRUE (output.contains ("old state whole")) << output;
    // The listing follows the comparison message, so the text after it is the folder's content. ls
    // -A includes hidden files, so a leftover temporary file would show whatever its name.
    EXPECT_EQ (juce::StringArray::fromLines (output.fromFirstOccurrenceOf ("old state whole\n", false, false).trim()),
               juce::StringArray ("before", "fill", "s.state"))
        << output;  // no temporary file left
    const auto err = temp.file ("err").loadFileAsString().trim();
    EXPECT_TRUE (err.startsWith ("veyrant-host: error: state output")) << err;
    EXPECT_TRUE (err.contains ("the disk is full")) << err;
    EXPECT_FALSE (err.contains ("read-only")) << err;
}

TEST (HostProgram, RealTimeRunsAreNotFasterThanTheSignal)
{
    // Pacing, not speed: half a second of signal cannot end before about half a second.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto r = runHost ({ "--console", "--seconds", "0.5", "--tone", "440" });
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_EQ (r.status, 0) << joined (r);
    // The margin below 500 ms allows for timer and block granularity. There is no upper limit,
    // because the measured time includes starting the program and depends on the machine's load.
    EXPECT_GE (elapsed, 450.0);
    EXPECT_EQ (lineAfter (r, "played: "), "0.50 s (24000 samples)") << r.out;
}

TEST (HostProgram, RealTimeAudioThreadCarriesItsName)
{
    // Linux keeps at most 15 characters of a thread name and refuses a longer one outright, so a
    // name that does not fit leaves the audio thread named after the program.
    std::vector<std::string> seen;
    // The function is called with the process id while the program runs. It has to poll, because
    // the audio thread appears some time after the start and is gone once the program has ended.
    const auto r = runHost ({ "--console", "--seconds", "1.5", "--tone", "440" }, [&] (int pid)
    {
        // As long as the program runs: on a loaded machine (or in a sanitizer build) its start
        // alone can take longer than a second.
        while (! hasEnded (pid))
        {
            // Names are collected over all polls without duplicates, so a failure can show which
            // threads were seen.
            for (const auto& name : threadNamesOf (pid))
                if (std::find (seen.begin(), seen.end(), name) == seen.end())
                    seen.push_back (name);
            // Stops looking as soon as the name is found. It has 13 characters, within the limit
            // of 15.
            if (std::find (seen.begin(), seen.end(), "veyrant-audio") != seen.end())
                return;
            juce::Thread::sleep (10);
        }
    });
    ASSERT_EQ (r.status, 0) << joined (r);
    std::string all;
    for (const auto& name : seen)
        all += "[" + name + "] ";
    EXPECT_NE (std::find (seen.begin(), seen.end(), "veyrant-audio"), seen.end()) << all;
}

TEST (HostProgram, SilenceGivesNoPeakAndSilentMeters)
{
    const auto r = runHost ({ "--fast", "--seconds", "1", "--silence", "--ref" });
    ASSERT_EQ (r.status, 0) << joined (r);
    // --silence applies to both inputs, so the sidechain must say so too instead of falling back
    // to the built-in reference.
    EXPECT_EQ (lineAfter (r, "main: "), "silence");
    EXPECT_EQ (lineAfter (r, "sidechain: "), "silence");
    for (const char* label : { "main", "ref" })
    {
        const auto reports = reportsOf (r, label);
        ASSERT_EQ (reports.size(), 1u) << r.out;
        // A report is still printed for each label. Silence must give no peak at all, not one at
        // some very low level.
        EXPECT_FALSE (reports[0].hasPeak) << r.out;
    }
    // Zero amplitude has no finite level in decibels, so the meter text is -INF.
    EXPECT_NE (r.out.find ("input -INF dBFS"), std::string::npos) << r.out;
}
