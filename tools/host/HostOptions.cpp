#include "tools/host/HostOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace host
{

// Accepts text only when the whole of it, apart from outer spaces, is one finite number: "1e3"
// gives 1000, while "12x" and "" fail. On failure out keeps its old value.
bool parseDouble (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const std::string s = trimmed.toStdString();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    const double v = std::strtod (s.c_str(), &end);
    // An end at the start means nothing was converted, and an end before the terminator means
    // trailing text. The isfinite test is needed because strtod itself accepts "inf" and "nan".
    if (end == s.c_str() || *end != '\0' || errno == ERANGE || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

// Works as parseDouble() does, for whole numbers in base 10: "010" is 10, "0x10" stops at the x
// and fails, and "1.5" fails at the point.
bool parseInt (const juce::String& text, int& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    const std::string s = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol (s.c_str(), &end, 10);
    // The limits of one thousand million either way lie inside a 32-bit int, so the cast below
    // cannot change the value where long is wider.
    if (end == s.c_str() || *end != '\0' || errno == ERANGE || v < -1000000000L || v > 1000000000L)
        return false;
    out = (int) v;
    return true;
}

namespace
{
// Parameters a controller or --set may name, in parameter order.
const juce::StringArray& parameterIDs()
{
    // These IDs are matched exactly and also listed in the error for an unknown one. The help text
    // spells them out a second time, so a new ID has to be added there as well.
    static const juce::StringArray ids { "tilt", "speed", "range", "resolution", "source", "peak", "ref", "bypass" };
    return ids;
}

// Holds the state of one parse. The methods return true when they have consumed valid input, and
// otherwise return false with error set, so that calls can be chained with && and stop at the
// first problem.
struct Parser
{
    juce::StringArray args;
    int index = 0;
    Options options;
    juce::String error;

    // Returns false so that a caller can record the message and leave in one statement. The first
    // message stays: a later failure does not replace it.
    bool fail (const juce::String& message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    // The value of the current option: the text after '=' or the next argument.
    bool value (const juce::String& name, const juce::String& inlineValue, bool hasInline, juce::String& out)
    {
        // An inline value counts even when it is empty. With "--main=" the next argument is left
        // alone, and file() then refuses the empty text.
        if (hasInline)
        {
            out = inlineValue;
            return true;
        }
        if (index + 1 >= args.size())
            return fail ("option " + name + " needs a value");
        // Moving index on consumes the argument, so the loop in parseOptions() does not take it
        // for an option. Its first character is not looked at, which lets "--level -6" work.
        out = args[++index];
        return true;
    }

    // Both limits are allowed values. The result goes to out only after both checks, so a refused
    // value leaves the option as it was.
    bool number (const juce::String& name, const juce::String& text, double lo, double hi, double& out)
    {
        double v = 0.0;
        if (! parseDouble (text, v))
            return fail ("option " + name + ": \"" + text + "\" is not a number");
        if (v < lo || v > hi)
            return fail ("option " + name + ": " + text + " is outside " + juce::String (lo) + " .. " + juce::String (hi));
        out = v;
        return true;
    }

    // The whole-number twin of number(): --block takes 1 and 16384 but refuses 0, and "512.0" is
    // refused as not whole.
    bool integer (const juce::String& name, const juce::String& text, int lo, int hi, int& out)
    {
        int v = 0;
        if (! parseInt (text, v))
            return fail ("option " + name + ": \"" + text + "\" is not a whole number");
        if (v < lo || v > hi)
            return fail ("option " + name + ": " + text + " is outside " + juce::String (lo) + " .. " + juce::String (hi));
        out = v;
        return true;
    }

    bool file (const juce::String& name, const juce::String& text, juce::File& out)
    {
        // Without this check an empty name would resolve to the working directory itself, and
        // consistent() would count the option as given.
        if (text.trim().isEmpty())
            return fail ("option " + name + " needs a file name");
        // A relative name is taken from the directory the host was started in; an absolute one is
        // used as it stands.
        out = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        return true;
    }

    bool parameter (const juce::String& name, const juce::String& text, juce::String& out)
    {
        const auto id = text.trim();
        // The comparison is case-sensitive, so "Tilt" is refused while " tilt " passes after the
        // trim.
        if (! parameterIDs().contains (id))
            return fail ("option " + name + ": unknown parameter \"" + id + "\" (one of " + parameterIDs().joinIntoString (", ") + ")");
        out = id;
        return true;
    }

    // TIME:CHANNEL:CC:VALUE
    bool controlChange (const juce::String& text)
    {
        // "0.5:1:74:127" splits into four fields: half a second in, channel 1, controller 74,
        // value 127. An empty field still counts as a field and is then refused by its number
        // check.
        const auto fields = juce::StringArray::fromTokens (text, ":", "");
        if (fields.size() != 4)
            return fail ("option --cc: \"" + text + "\" is not TIME:CHANNEL:CC:VALUE");
        // Filled as a local and stored only when all four fields are valid, so a bad entry leaves
        // no partial event in the list.
        ControlChange cc;
        if (! number ("--cc (time)", fields[0], 0.0, 1.0e6, cc.seconds)
            || ! integer ("--cc (channel)", fields[1], 1, 16, cc.channel)
            || ! integer ("--cc (controller)", fields[2], 0, 127, cc.controller)
            || ! integer ("--cc (value)", fields[3], 0, 127, cc.value))
            return false;
        options.controlChanges.push_back (cc);
        return true;
    }

    // CHANNEL:CC:PARAM
    bool mapping (const juce::String& text)
    {
        // "1:74:tilt" ties controller 74 on channel 1 to tilt. Channels run from 1 to 16 here, as
        // in --cc, and controllers from 0 to 127.
        const auto fields = juce::StringArray::fromTokens (text, ":", "");
        if (fields.size() != 3)
            return fail ("option --map: \"" + text + "\" is not CHANNEL:CC:PARAM");
        Mapping m;
        if (! integer ("--map (channel)", fields[0], 1, 16, m.channel)
            || ! integer ("--map (controller)", fields[1], 0, 127, m.controller)
            || ! parameter ("--map", fields[2], m.paramID))
            return false;
        options.mappings.push_back (m);
        return true;
    }

    // ID=VALUE
    bool setting (const juce::String& text)
    {
        // Without an '=' the split below would take the whole text as the ID and an empty value,
        // and the user would be told of a bad number instead of the wrong form.
        if (! text.containsChar ('='))
            return fail ("option --set: \"" + text + "\" is not ID=VALUE");
        ParameterSetting s;
        if (! parameter ("--set", text.upToFirstOccurrenceOf ("=", false, false), s.paramID))
            return false;
        // The wide limits only keep out absurd numbers. The range of the parameter itself is not
        // checked here, so "tilt=5000" gets through the parser.
        double v = 0.0;
        if (! number ("--set " + s.paramID, text.fromFirstOccurrenceOf ("=", false, false), -1.0e6, 1.0e6, v))
            return false;
        s.value = (float) v;
        options.settings.push_back (s);
        return true;
    }

    // Handles the argument at index, and through value() the one after it when the option takes
    // its value from there. On return index stands on the last argument consumed, and the loop in
    // parseOptions() steps past it.
    bool one()
    {
        const juce::String arg = args[index];
        if (! arg.startsWith ("--"))
            return fail ("unexpected argument \"" + arg + "\" (options start with --; see --help)");

        // Only the first '=' separates name and value, so "--set=tilt=3" gives the name "--set"
        // and the value "tilt=3", which setting() splits again. "--set tilt=3" reaches setting()
        // with the same text.
        const bool hasInline = arg.containsChar ('=');
        const juce::String name = hasInline ? arg.upToFirstOccurrenceOf ("=", false, false) : arg;
        const juce::String inlineValue = hasInline ? arg.fromFirstOccurrenceOf ("=", false, false) : juce::String();
        juce::String v;

        // Switches refuse an inline value, so "--fast=0" is an error and does not quietly turn the
        // switch on.
        auto flag = [&] (bool& target)
        {
            if (hasInline)
                return fail ("option " + name + " takes no value");
            target = true;
            return true;
        };

        if (name == "--help" || name == "-h")            return flag (options.help);
        if (name == "--fast")                            return flag (options.fast);
        if (name == "--no-sidechain")                    return flag (options.noSidechain);
        if (name == "--silence")                         return flag (options.silence);
        if (name == "--list-programs")                   return flag (options.listPrograms);
        if (name == "--window")                          return flag (options.window);
        if (name == "--console")                         return flag (options.console);
        if (name == "--print-readout")                   return flag (options.printReadout);
        // Goes into the same list as --set, so the command-line order of "--ref" and "--set ref=0"
        // is kept.
        if (name == "--ref")
        {
            if (hasInline)
                return fail ("option --ref takes no value");
            options.settings.push_back ({ "ref", 1.0f });
            return true;
        }

        // The && matters here: v is filled by value() and must not be converted when that call has
        // failed.
        if (name == "--main")       return value (name, inlineValue, hasInline, v) && file (name, v, options.mainFile);
        if (name == "--sidechain")  return value (name, inlineValue, hasInline, v) && file (name, v, options.sideFile);
        if (name == "--state-in")   return value (name, inlineValue, hasInline, v) && file (name, v, options.stateIn);
        if (name == "--state-out")  return value (name, inlineValue, hasInline, v) && file (name, v, options.stateOut);
        if (name == "--preset")     return value (name, inlineValue, hasInline, v) && file (name, v, options.presetFile);
        if (name == "--png")        return value (name, inlineValue, hasInline, v) && file (name, v, options.pngFile);
        // consistent() takes a tone above 0 Hz as given. The lower limit of 1 Hz keeps that true
        // for every frequency accepted here and for --side-tone.
        if (name == "--tone")       return value (name, inlineValue, hasInline, v) && number (name, v, 1.0, 1.0e6, options.toneHz);
        if (name == "--side-tone")  return value (name, inlineValue, hasInline, v) && number (name, v, 1.0, 1.0e6, options.sideToneHz);
        if (name == "--level")      return value (name, inlineValue, hasInline, v) && number (name, v, -200.0, 0.0, options.toneLevelDb);
        // A generated signal gets the same rate limits that openAudioFile() sets for files.
        if (name == "--rate")       return value (name, inlineValue, hasInline, v) && number (name, v, 8000.0, 384000.0, options.sampleRate);
        if (name == "--block")      return value (name, inlineValue, hasInline, v) && integer (name, v, 1, 16384, options.blockSize);
        if (name == "--seconds")    return value (name, inlineValue, hasInline, v) && number (name, v, 0.001, 86400.0, options.seconds);
        if (name == "--report-every") return value (name, inlineValue, hasInline, v) && number (name, v, 0.05, 3600.0, options.reportEvery);
        if (name == "--analysis-rate") return value (name, inlineValue, hasInline, v) && number (name, v, 1.0, 200.0, options.analysisRate);
        if (name == "--scale")      return value (name, inlineValue, hasInline, v) && number (name, v, 0.25, 4.0, options.scale);
        if (name == "--program")    return value (name, inlineValue, hasInline, v) && integer (name, v, 0, 1000, options.program);
        if (name == "--cc")         return value (name, inlineValue, hasInline, v) && controlChange (v);
        if (name == "--map")        return value (name, inlineValue, hasInline, v) && mapping (v);
        if (name == "--set")        return value (name, inlineValue, hasInline, v) && setting (v);
        // Each use adds one ID, and the order of the command line is kept, since the help promises
        // that each one learns from the next controller.
        if (name == "--learn")
        {
            juce::String id;
            if (! (value (name, inlineValue, hasInline, v) && parameter (name, v, id)))
                return false;
            options.learn.add (id);
            return true;
        }

        return fail ("unknown option " + name + " (see --help)");
    }

    // Looks at the finished options, so "--fast --window" and "--window --fast" fail alike. The
    // checks run from top to bottom, and the first conflict found is the one reported.
    bool consistent()
    {
        // A default-constructed File stands for "not given" throughout these checks; file()
        // replaces it with a real path.
        if (options.mainFile != juce::File() && options.toneHz > 0.0)
            return fail ("options --main and --tone both give the main input; use one");
        // Silence covers the main input and the sidechain, so a file or a tone on either one
        // contradicts it.
        if (options.silence && (options.mainFile != juce::File() || options.toneHz > 0.0 || options.sideFile != juce::File()
                                || options.sideToneHz > 0.0))
            return fail ("option --silence excludes the other inputs");
        if (options.sideFile != juce::File() && options.sideToneHz > 0.0)
            return fail ("options --sidechain and --side-tone both give the sidechain; use one");
        // Only an explicit sidechain source conflicts; --no-sidechain together with --silence or a
        // main input is accepted.
        if (options.noSidechain && (options.sideFile != juce::File() || options.sideToneHz > 0.0))
            return fail ("option --no-sidechain contradicts the sidechain input given");
        if (options.window && options.pngFile != juce::File())
            return fail ("options --window and --png exclude each other");
        if (options.console && (options.window || options.pngFile != juce::File()))
            return fail ("option --console excludes --window and --png");
        // --fast may be combined with --console, since neither one needs the editor.
        if (options.fast && (options.window || options.pngFile != juce::File()))
            return fail ("option --fast excludes --window and --png (the editor runs in real time)");
        return true;
    }
};
} // namespace

// Stops at the first bad argument and then returns the message with default options, so nothing
// parsed up to that point gets out. --help does not end the walk: a bad option after it still
// makes the parse fail.
ParseResult parseOptions (const juce::StringArray& args)
{
    Parser p;
    p.args = args;
    // The counter is the parser's own member because value() advances it past an argument used as
    // a value.
    for (p.index = 0; p.index < p.args.size(); ++p.index)
        if (! p.one())
            return { false, p.error, {} };

    if (! p.consistent())
        return { false, p.error, {} };

    // A stable sort keeps events with equal times in the order they were given. With --cc 2:1:7:0,
    // --cc 1:1:7:10 and --cc 1:1:7:20 the values come out as 10, 20, 0, so at one second 20 is the
    // last to apply.
    std::stable_sort (p.options.controlChanges.begin(), p.options.controlChanges.end(),
                      [] (const ControlChange& a, const ControlChange& b) { return a.seconds < b.seconds; });
    return { true, {}, std::move (p.options) };
}

// The limits, defaults and IDs in this text are plain words, not taken from the parser. A change
// to a range in one(), such as 1 .. 16384 for --block, has to be made here too.
juce::String helpText()
{
    // In a raw string the line breaks and spaces are part of the output, so the text must keep its
    // own margin and not follow the code's indentation.
    return juce::String (R"(veyrant-host: runs the Veyrant Spectrum Analyzer plug-in without a DAW.

It creates the plug-in as a host does and streams a signal through it block by block. With a
display it opens the plug-in's editor in a window; otherwise (or with --console or --fast) it
prints what the analysers report every second: the loudest peak's frequency, note, cents and
level for the main input and, when "ref" is on, for the sidechain (the reference). Without an
input file it plays a built-in musical mix (a chord with harmonics, pink-ish noise and a slow
sweep) on the main input and a different reference mix on the sidechain. Ctrl-C ends a run as
the end of the signal does (the state is still saved).

Usage: veyrant-host [options]

Signals
  --main FILE          main input from an audio file (WAV or AIFF; mono files feed both channels)
  --sidechain FILE     sidechain input from an audio file (same sample rate as --main)
  --tone HZ            a steady sine on the main input in place of the built-in mix
  --side-tone HZ       a steady sine on the sidechain in place of the built-in reference
  --level DB           level of --tone and --side-tone in dBFS (default -6)
  --silence            silence on the main input and the sidechain (the editor then idles)
  --no-sidechain       leave the sidechain bus disabled
                       (the sidechain is on with --sidechain, --side-tone or a generated main
                       signal, off with a main file alone)

Timing
  --rate HZ            sample rate of generated signals (default 48000; files give their own)
  --block N            block size in samples, 1 .. 16384 (default 512)
  --seconds S          how long to play (default: the main file's length, or 10 s)
  --fast               run as fast as possible instead of in real time (MIDI learn's timer then
                       ticks once per analyser update, in signal time)
  --report-every S     seconds of signal between two reports (default 1)
  --analysis-rate N    analyser updates per second of signal (default 20, the editor's rate)

Parameters and MIDI
  --set ID=VALUE       set a parameter before playing, as a plain value (tilt in dB/oct, speed
                       in s, range/resolution/source as choice index, peak/ref/bypass 0 or 1);
                       IDs: tilt speed range resolution source peak ref bypass (repeatable)
  --ref                the same as --set ref=1
  --cc T:CH:CC:V       send control change CC (0-127) with value V (0-127) on MIDI channel CH
                       (1-16) at T seconds into the signal (repeatable)
  --map CH:CC:ID       map controller CC on channel CH to parameter ID before playing, as a
                       completed MIDI learn does (repeatable)
  --learn ID           MIDI-learn parameter ID from the first controller heard (repeatable:
                       each one learns from the next controller); with the editor open the
                       learn goes through it, as if chosen from the control's menu (Escape in
                       the window cancels it)

State, programs and presets
  --state-in FILE      restore the host state from FILE (as a DAW restores a project)
  --state-out FILE     save the host state to FILE after playing
  --program N          select factory program N (0-based) after restoring the state
  --list-programs      print the factory programs and exit
  --preset FILE        load a user preset file (.spectrumpreset) after the program; a refused
                       file prints the reason and exits with status 1
  Order before playing: --state-in, --program, --preset, --set, --map, --learn.

Editor
  --window             open the editor in a window and play in real time until it is closed
                       (or for --seconds S); needs a display (X11, e.g. under xvfb-run). This is
                       the default when a display exists and neither --fast, --console nor
                       --png is given
  --console            no editor: only print the reports, even with a display
  --png FILE           play --seconds S of signal (default 10) in real time through the plug-in
                       while the editor's frame loop ticks at its real rate (20 a second), then
                       write the editor's picture to FILE. Needs no display: the editor is
                       rendered off screen
  --scale K            picture scale for --png, 0.25 .. 4: the picture is 960*K x 600*K pixels
                       (default 1)
  --print-readout      with --png: also print the texts the editor's readout shows

  --help               this text

Exit status: 0 on success, 1 when a file or the plug-in refuses something, 2 for a bad option.
Errors are one line on stderr.
)");
}

} // namespace host
