#include "tools/host/HostSession.h"

#include "tools/host/AudioFiles.h"

#include "processor/FileReplace.h"
#include "processor/HostStateReader.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// createPluginFilter(), the plug-in's entry point that the host wrappers call, is declared by
// juce_audio_processors.

namespace host
{

namespace
{
// Whole rates print without decimals and others with two: 48000.0 gives "48000", 22050.5 gives
// "22050.50".
juce::String rateText (double hz)
{
    return std::abs (hz - std::round (hz)) < 1.0e-6 ? juce::String ((juce::int64) std::llround (hz)) : juce::String (hz, 2);
}

// Returns a pointer the processor still owns, or null when no parameter has this ID. Parameters
// that are not ranged carry no ID to compare here and are passed over.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}
} // namespace

Session::~Session()
{
    // The processor goes before the signals it was fed from; nothing else refers to it.
    instance.reset();
}

std::unique_ptr<Session> Session::create (const Options& options, Failure& failure)
{
    // The constructor is private, so std::make_unique cannot reach it; a member function can use
    // new.
    std::unique_ptr<Session> s (new Session());
    s->opts = options;
    s->block = options.blockSize;

    // The || chain stops at the first failure, so the message in failure is that of the step that
    // went wrong. Signals come before the processor, so a bad input file ends the run before a
    // plug-in is created.
    if (! s->openInputs (failure) || ! s->createProcessor (failure))
        return nullptr;
    if (options.listPrograms)
        return s; // only the programs are wanted; no layout, state or signal
    // Later steps override earlier ones: state, then program, then preset file, then single --set
    // values. The layout comes first, so all of them act on a processor that already has its final
    // buses.
    if (! s->chooseLayout (failure) || ! s->applyState (failure) || ! s->applySettings (failure))
        return nullptr;
    // Mappings are written into the processor's state tree, so they go in after the state options
    // have finished with it.
    if (! s->applyMappings (failure))
        return nullptr;
    return s;
}

bool Session::openInputs (Failure& failure)
{
    // Held as FileSignal for now, because rate, length and looping are asked of the files before
    // they become plain Signals. Once moved into the members below, these locals are null.
    std::unique_ptr<FileSignal> mainFile, sideFile;

    if (opts.mainFile != juce::File())
    {
        auto opened = openAudioFile (opts.mainFile, "main input");
        if (opened.signal == nullptr)
        {
            failure = { opened.error, 1 };
            return false;
        }
        mainFile = std::move (opened.signal);
    }
    if (opts.sideFile != juce::File())
    {
        auto opened = openAudioFile (opts.sideFile, "sidechain");
        if (opened.signal == nullptr)
        {
            failure = { opened.error, 1 };
            return false;
        }
        sideFile = std::move (opened.signal);
    }

    // The sample rate: the files give it and must agree with each other and with --rate.
    if (mainFile != nullptr && sideFile != nullptr && mainFile->sampleRate() != sideFile->sampleRate())
    {
        failure = { "sample-rate mismatch: main input \"" + opts.mainFile.getFileName() + "\" is "
                        + rateText (mainFile->sampleRate()) + " Hz but sidechain \"" + opts.sideFile.getFileName()
                        + "\" is " + rateText (sideFile->sampleRate()) + " Hz",
                    1 };
        return false;
    }
    // Either file would do, since their rates were found equal above. A sidechain file alone also
    // sets the rate at which a generated main signal is made.
    const FileSignal* rateSource = mainFile != nullptr ? mainFile.get() : sideFile.get();
    if (rateSource != nullptr)
    {
        // Nothing is resampled here, so a given --rate must equal the file's exactly; 0 means none
        // was given.
        if (opts.sampleRate > 0.0 && opts.sampleRate != rateSource->sampleRate())
        {
            failure = { "sample-rate mismatch: --rate " + rateText (opts.sampleRate) + " but \""
                            + (mainFile != nullptr ? opts.mainFile : opts.sideFile).getFileName() + "\" is "
                            + rateText (rateSource->sampleRate()) + " Hz",
                        1 };
            return false;
        }
        rate = rateSource->sampleRate();
    }
    else
    {
        rate = opts.sampleRate > 0.0 ? opts.sampleRate : 48000.0;
    }

    // This can only be checked once the rate is known. At 48000 Hz a tone of 24000 is refused and
    // 23999 passes; an unset tone of 0 passes too. Exit code 2 is also what main returns for
    // arguments that do not parse.
    for (const double hz : { opts.toneHz, opts.sideToneHz })
        if (hz >= rate * 0.5)
        {
            failure = { "tone of " + juce::String (hz, 2) + " Hz is not below half the sample rate ("
                            + rateText (rate * 0.5) + " Hz)",
                        2 };
            return false;
        }

    // Duration: --seconds, else until a window is closed, else the main file's length, else 10 s.
    if (opts.seconds > 0.0)
        total = (juce::int64) std::llround (opts.seconds * rate);
    else if (opts.window)
        total = std::numeric_limits<juce::int64>::max() / 2;
    else if (mainFile != nullptr)
        total = mainFile->lengthInSamples();
    else
        total = (juce::int64) std::llround (10.0 * rate);
    // A very short --seconds can round to nothing: 0.00001 s at 48000 Hz is 0.48 samples, which
    // gives 0. With at least one sample, the first processNextBlock call has a block to play. The
    // open-ended total is half the integer range, which leaves room for position + n without
    // overflow.
    total = juce::jmax ((juce::int64) 1, total);

    // A window plays until it is closed, files over and over.
    if (opts.window && opts.seconds <= 0.0)
    {
        if (mainFile != nullptr)
            mainFile->setLooping (true);
        if (sideFile != nullptr)
            sideFile->setLooping (true);
    }

    // Main signal.
    if (mainFile != nullptr)
        mainSignal = std::move (mainFile);
    else if (opts.silence)
        mainSignal = std::make_unique<SilenceSignal>();
    else if (opts.toneHz > 0.0)
        mainSignal = std::make_unique<ToneSignal> (rate, opts.toneHz, opts.toneLevelDb);
    else
        mainSignal = std::make_unique<MixSignal> (rate, MixSignal::Kind::main);

    // Sidechain: a file or tone when given; the built-in reference beside a generated main signal.
    if (! opts.noSidechain)
    {
        // An explicit file or tone wins over --silence, which wins over the built-in reference. A
        // main file with no sidechain option leaves sideSignal null, so the sidechain is off. The
        // last test asks opts.mainFile because the local mainFile has been moved from and is null
        // by now.
        if (sideFile != nullptr)
            sideSignal = std::move (sideFile);
        else if (opts.sideToneHz > 0.0)
            sideSignal = std::make_unique<ToneSignal> (rate, opts.sideToneHz, opts.toneLevelDb);
        else if (opts.silence)
            sideSignal = std::make_unique<SilenceSignal>();
        else if (opts.mainFile == juce::File())
            sideSignal = std::make_unique<MixSignal> (rate, MixSignal::Kind::reference);
    }
    // Taken from the pointer itself, so a true flag means sideSignal can be dereferenced.
    // chooseLayout and processNextBlock rely on that.
    sidechainOn = sideSignal != nullptr;

    mainText = mainSignal->describe();
    sideText = sidechainOn ? sideSignal->describe() : juce::String ("disabled");
    return true;
}

bool Session::createProcessor (Failure& failure)
{
    // instance owns the processor; spcz is a second view of the same object for calls that
    // juce::AudioProcessor does not have. A null from the factory also gives a null cast, so both
    // cases end in the one failure below.
    instance.reset (createPluginFilter());
    spcz = dynamic_cast<SPCZProcessor*> (instance.get());
    if (spcz == nullptr)
    {
        failure = { "createPluginFilter() did not return the Veyrant Spectrum Analyzer processor", 1 };
        return false;
    }
    return true;
}

bool Session::chooseLayout (Failure& failure)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // A layout must list an entry for each bus the plug-in has, so an unused sidechain is added as
    // disabled rather than left out. With only one input bus, the run goes on unless a sidechain
    // signal is there to feed.
    if (instance->getBusCount (true) > 1)
        layout.inputBuses.add (sidechainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    else if (sidechainOn)
    {
        failure = { "the plug-in has no sidechain bus for the sidechain input", 1 };
        return false;
    }

    if (! instance->checkBusesLayoutSupported (layout))
    {
        failure = { "the plug-in does not support the bus layout (stereo in/out"
                        + juce::String (sidechainOn ? ", stereo sidechain)" : ", sidechain disabled)"),
                    1 };
        return false;
    }
    // Being supported and being applied are separate answers, so a refusal here gets its own
    // message.
    if (! instance->setBusesLayout (layout))
    {
        failure = { "the plug-in refused to take the bus layout it reported as supported", 1 };
        return false;
    }
    return true;
}

bool Session::applyState (Failure& failure)
{
    // A state output that cannot be written is reported before playing, not after.
    if (opts.stateOut != juce::File())
    {
        if (opts.stateOut.isDirectory())
        {
            failure = { "state output \"" + opts.stateOut.getFullPathName() + "\" is a folder", 1 };
            return false;
        }
        if (! opts.stateOut.getParentDirectory().isDirectory())
        {
            failure = { "state output folder \"" + opts.stateOut.getParentDirectory().getFullPathName() + "\" does not exist", 1 };
            return false;
        }
    }

    if (opts.stateIn != juce::File())
    {
        const auto path = opts.stateIn.getFullPathName();

        // Only a regular file no larger than a state the plug-in reads, checked before anything
        // is read.
        using Status = spcz::files::Read::Status;
        auto read = spcz::files::readRegularFile (opts.stateIn, spcz::hoststate::maxStateBytes);
        const char* problem = nullptr;

        switch (read.status)
        {
            case Status::ok:         break;
            case Status::missing:    problem = "not found"; break;
            case Status::notAFile:   problem = "is not a regular file"; break;
            case Status::empty:      problem = "is empty"; break;
            case Status::tooLarge:   problem = "is too large"; break;
            case Status::unreadable: problem = "cannot be read"; break;
        }

        if (problem != nullptr)
        {
            failure = { "state file \"" + path + "\" " + problem, 1 };
            return false;
        }

        const auto& data = read.data;
        // A host hears nothing back from a restore; this program asks the plug-in whether it
        // took the state, so that a refused state is not reported as restored.
        if (! spcz->restoreHostState (data.getData(), (int) data.getSize()))
        {
            failure = { "state: refused " + opts.stateIn.getFileName() + " (" + juce::String ((juce::int64) data.getSize())
                            + " bytes): it is not a " + juce::String (SPCZProduct::name)
                            + " state, or it is damaged; settings kept",
                        1 };
            return false;
        }
        notes.add ("state: restored from " + opts.stateIn.getFileName() + " (" + juce::String ((juce::int64) data.getSize()) + " bytes)");
    }

    if (opts.program >= 0)
    {
        const int count = instance->getNumPrograms();
        if (opts.program >= count)
        {
            failure = { "program " + juce::String (opts.program) + " does not exist (the plug-in has programs 0 .. "
                            + juce::String (count - 1) + ")",
                        2 };
            return false;
        }
        instance->setCurrentProgram (opts.program);
        notes.add ("program: " + juce::String (opts.program) + " \"" + instance->getProgramName (opts.program) + "\"");
    }

    if (opts.presetFile != juce::File() && ! loadPreset (failure))
        return false;
    return true;
}

bool Session::applySettings (Failure& failure)
{
    // Settings apply in the order given, so a repeated parameter ends at its last value. A failure
    // partway leaves earlier ones applied, which does not matter because create then discards the
    // session.
    for (const auto& s : opts.settings)
    {
        auto* p = findParameter (*instance, s.paramID);
        if (p == nullptr)
        {
            failure = { "the plug-in has no parameter \"" + s.paramID + "\"", 1 };
            return false;
        }
        const auto& range = p->getNormalisableRange();
        // Values are in the parameter's own units. The small margin forgives float rounding at the
        // ends: with an end of 1, 1.0000005 passes and 1.00001 is refused.
        if (s.value < range.start - 1.0e-6f || s.value > range.end + 1.0e-6f)
        {
            failure = { "option --set " + s.paramID + ": " + juce::String (s.value) + " is outside "
                            + juce::String (range.start) + " .. " + juce::String (range.end),
                        2 };
            return false;
        }
        // setValueNotifyingHost expects 0 to 1, hence the conversion: on a linear range of 0 to
        // 10, 2.5 becomes 0.25. The gesture calls bracket the change as an edit from a user
        // interface would.
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (s.value));
        p->endChangeGesture();
    }
    return true;
}

juce::StringArray Session::describe() const
{
    juce::StringArray lines;
    // An open-ended run has a total of half the integer range, so anything from a quarter upwards
    // reads "until closed". Otherwise samples are turned back into time: 480000 at 48000 Hz gives
    // "10.00 s".
    lines.add (juce::String ("plug-in: ") + instance->getName() + ", " + rateText (rate) + " Hz, block " + juce::String (block)
               + ", " + (total >= std::numeric_limits<juce::int64>::max() / 4 ? juce::String ("until closed")
                                                                                : juce::String ((double) total / rate, 2) + " s")
               + (opts.fast ? ", as fast as possible" : ", real time"));
    lines.add ("main: " + mainText);
    lines.add ("sidechain: " + sideText);
    lines.addArray (notes);
    return lines;
}

juce::String Session::settingsLine (const juce::String& prefix)
{
    juce::StringArray parts;
    for (auto* p : instance->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parts.add (ranged->getParameterID() + " " + ranged->getCurrentValueAsText());

    const int program = instance->getCurrentProgram();
    juce::String line = prefix + parts.joinIntoString (", ") + "; program " + juce::String (program) + " \""
                        + instance->getProgramName (program) + "\"";
    // An empty name means no user preset is in use, and the line then ends after the program.
    const juce::String presetName (spcz->userPresetName);
    if (presetName.isNotEmpty())
        line << "; user preset \"" << presetName << "\"";
    return line;
}

void Session::prepare()
{
    // processBlock takes input and output in one buffer, so it needs the larger of the two counts:
    // stereo main plus stereo sidechain in and stereo out makes 4 channels.
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    buffer.setSize (channels, block);
    expected.setSize (2, block);
    // Room reserved ahead, so that adding control changes during playing seldom has to allocate.
    midi.ensureSize (4096);
    // Set before prepareToPlay, so that the processor's own getSampleRate and getBlockSize already
    // give the new values inside it. Neither done nor nextControlChange is reset here, so
    // preparing again continues the run instead of restarting it.
    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);
}

void Session::release()
{
    instance->releaseResources();
}

bool Session::processNextBlock()
{
    // Relaxed is enough because only this function writes done, and it runs on one thread at a
    // time.
    const auto position = done.load (std::memory_order_relaxed);
    if (position >= total)
        return false;
    // The last block may be short: a total of 1000 with blocks of 512 plays 512 and then 488.
    const int n = (int) juce::jmin ((juce::int64) block, total - position);

    // The final true keeps the memory already allocated, so a shorter last block does not
    // reallocate on the audio side. The contents are not kept, hence the clear.
    buffer.setSize (buffer.getNumChannels(), n, false, false, true);
    buffer.clear();

    const int mainIndex = instance->getChannelIndexInProcessBlockBuffer (true, 0, 0);
    mainSignal->render (buffer.getWritePointer (mainIndex), buffer.getWritePointer (mainIndex + 1), n);
    if (sidechainOn)
    {
        const int sideIndex = instance->getChannelIndexInProcessBlockBuffer (true, 1, 0);
        sideSignal->render (buffer.getWritePointer (sideIndex), buffer.getWritePointer (sideIndex + 1), n);
    }
    // The plug-in works in place and may overwrite its input, so the main input is copied now for
    // the comparison after processBlock.
    for (int ch = 0; ch < 2; ++ch)
        expected.copyFrom (ch, 0, buffer, mainIndex + ch, 0, n);

    midi.clear();
    const auto& changes = opts.controlChanges;
    // Relies on the changes being sorted by time: the first one beyond this block ends the loop
    // and waits for a later call. Changes at or after the end of the run are not sent.
    while (nextControlChange < changes.size())
    {
        const auto& cc = changes[nextControlChange];
        const auto at = (juce::int64) std::llround (cc.seconds * rate);
        if (at >= position + n)
            break;
        // MIDI positions count from the start of the block. At 48000 Hz a change at 0.02 s is
        // sample 960, so in the block starting at 512 it lands at 448. A time before the block is
        // moved to its first sample.
        midi.addEvent (juce::MidiMessage::controllerEvent (cc.channel, cc.controller, cc.value),
                       (int) juce::jmax ((juce::int64) 0, at - position));
        ++nextControlChange;
    }

    instance->processBlock (buffer, midi);

    const int outIndex = instance->getChannelIndexInProcessBlockBuffer (false, 0, 0);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* out = buffer.getReadPointer (outIndex + ch);
        const float* in = expected.getReadPointer (ch);
        // Compares bits rather than values, so 0.0 against -0.0 counts as a difference and
        // identical NaNs do not. The sample-by-sample count runs only when a channel differs; a
        // frame changed in both channels counts twice.
        if (std::memcmp (out, in, sizeof (float) * (size_t) n) != 0)
        {
            juce::int64 differing = 0;
            for (int i = 0; i < n; ++i)
                differing += std::memcmp (out + i, in + i, sizeof (float)) != 0 ? 1 : 0;
            changed.fetch_add (differing);
        }
    }

    // Stored last, with release order, so a thread that reads this count through samplesDone also
    // sees the changed total for the same block.
    done.store (position + n, std::memory_order_release);
    // False comes together with the last block, not one call later; that block has been played. A
    // further call returns false at the top without processing.
    return position + n < total;
}

bool Session::writeState (Failure& failure)
{
    if (opts.stateOut == juce::File())
        return true;
    juce::MemoryBlock data;
    instance->getStateInformation (data);
    const auto path = opts.stateOut.getFullPathName();
    // applyState checked the same two things before playing, but the folder may have changed
    // during the run.
    if (opts.stateOut.isDirectory())
    {
        failure = { "state output \"" + path + "\" is a folder", 1 };
        return false;
    }
    if (! opts.stateOut.getParentDirectory().isDirectory())
    {
        failure = { "state output folder \"" + opts.stateOut.getParentDirectory().getFullPathName() + "\" does not exist", 1 };
        return false;
    }
    // The old file stays whole unless the new state is all on the disk.
    const auto written = spcz::files::replaceContents (opts.stateOut, data.getData(), data.getSize());
    if (! written.ok)
    {
        failure = { "state output \"" + path + "\" cannot be written: " + spcz::files::describe (written.error)
                        + "; the file was left as it was", 1 };
        return false;
    }
    std::printf ("state: saved %d bytes to %s\n", (int) data.getSize(), opts.stateOut.getFileName().toRawUTF8());
    return true;
}

} // namespace host
