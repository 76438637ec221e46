#include "processor/PluginProcessor.h"

#include "editor/VantleEditor.h"

#include <cmath>

const char* const SPCZProduct::name = "Veyrant Spectrum Analyzer";

// apvts must be built before the raw pointers, which point at values it owns; the header's member
// order ensures this. The pointers let the audio thread read a parameter with one atomic load
// instead of a search by id.
SPCZProcessor::SPCZProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "SpectrumAnalyzer", SPCZParams::createLayout()),
      rawTilt (apvts.getRawParameterValue ("tilt")),
      rawSpeed (apvts.getRawParameterValue ("speed")),
      rawRange (apvts.getRawParameterValue ("range")),
      rawResolution (apvts.getRawParameterValue ("resolution")),
      rawSource (apvts.getRawParameterValue ("source")),
      rawPeak (apvts.getRawParameterValue ("peak")),
      rawRef (apvts.getRawParameterValue ("ref")),
      rawBypass (apvts.getRawParameterValue ("bypass"))
{
    setLatencySamples (0);
    // The undo history reaches the preset tag through these two hooks. Capturing this is fine for
    // their lifetime, as undo is a member of the same object.
    undo.tagGetter = [this] { return presetTag(); };
    undo.tagSetter = [this] (const juce::String& tag) { applyPresetTag (tag); };
}

SPCZProcessor::~SPCZProcessor() = default;

const juce::String SPCZProcessor::getName() const { return SPCZProduct::name; }

void SPCZProcessor::prepareToPlay (double sampleRate, int)
{
    // The rate is stored before prepared is raised, so the flag does not announce a rate that has
    // yet to be set.
    engine.sampleRate.store (sampleRate);
    engine.prepared.store (true);
    setLatencySamples (0);

    // An LV2 host learns the parameters' values only from the plug-in's patch:Set messages, and
    // the framework's LV2 wrapper sends one only for a parameter whose listeners were told of a
    // change (it does not answer a host's patch:Get). Telling them once here, where the wrapper
    // prepares a new instance, makes its first block report every value, not only the ones
    // that change later.
    if (wrapperType == wrapperType_LV2)
        for (auto* p : getParameters())
            p->sendValueChangedMessageToListeners (p->getValue());
}

void SPCZProcessor::releaseResources()
{
    engine.prepared.store (false);
}

void SPCZProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Controllers are handled before the bypass value is read and also while bypassed, so a mapped
    // controller can still switch bypass off.
    midiLearn.processMidi (midi);
    tap (buffer, rawBypass->load() < 0.5f);
}

// Used when the host itself bypasses the plug-in: streaming is off whatever the bypass parameter
// says, and the buffer is left as it is, so the audio still passes.
void SPCZProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midiLearn.processMidi (midi);
    tap (buffer, false);
}

void SPCZProcessor::tap (juce::AudioBuffer<float>& buffer, bool stream) noexcept
{
    const int numChannels = buffer.getNumChannels();
    auto* mainBus = getBus (true, 0);
    const int mainCount = mainBus != nullptr ? mainBus->getNumberOfChannels() : 0;
    const int mainFirst = getChannelIndexInProcessBlockBuffer (true, 0, 0);

    // Without a main input channel inside the buffer there is nothing to read, and the engine is
    // not called for this block.
    if (mainCount < 1 || mainFirst < 0 || mainFirst >= numChannels)
        return;

    const float* mainLeft = buffer.getReadPointer (mainFirst);
    // A mono main bus passes a null right channel.
    const float* mainRight = mainCount > 1 && mainFirst + 1 < numChannels ? buffer.getReadPointer (mainFirst + 1) : nullptr;

    const float* sideLeft = nullptr;
    const float* sideRight = nullptr;

    if (getBusCount (true) >= 2)
    {
        if (auto* side = getBus (true, 1))
        {
            const int count = side->getNumberOfChannels();
            const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);

            // The sidechain is used only if all its channels lie inside the buffer. With a stereo
            // main bus it starts at channel 2, so a stereo sidechain needs 4 channels; with 3,
            // both side pointers stay null.
            if (count > 0 && first >= 0 && first + count <= numChannels)
            {
                sideLeft = buffer.getReadPointer (first);
                sideRight = count > 1 ? buffer.getReadPointer (first + 1) : nullptr;
            }
        }
    }

    engine.process (mainLeft, mainRight, sideLeft, sideRight, buffer.getNumSamples(), stream);
}

bool SPCZProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    const auto out = layouts.getMainOutputChannelSet();

    // The main input must match the output because the audio passes through in place: with mono in
    // and stereo out, the second output channel would have no source.
    if (! monoOrStereo (out) || layouts.getMainInputChannelSet() != out)
        return false;

    if (layouts.inputBuses.size() >= 2)
    {
        const auto& side = layouts.inputBuses.getReference (1);
        // The sidechain may be off, and its width need not match the main bus.
        if (! side.isDisabled() && ! monoOrStereo (side))
            return false;
    }

    return true;
}

double SPCZProcessor::getTailLengthSeconds() const { return 0.0; }
bool SPCZProcessor::acceptsMidi() const { return true; }
bool SPCZProcessor::producesMidi() const { return false; }
bool SPCZProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* SPCZProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* SPCZProcessor::createEditor()
{
    return new VantleEditor (*this);
}

bool SPCZProcessor::hasEditor() const { return true; }

void SPCZProcessor::startAnalysis()
{
    // Only the first consumer clears the streams and restarts the analysers, so old audio does not
    // show up in a new view. Later consumers join the running analysis without disturbing it.
    if (engine.consumers.load() == 0)
    {
        engine.mainStream.discardAll();
        engine.sideStream.discardAll();
        mainAnalyser.restart();
        refAnalyser.restart();
    }

    ++engine.consumers;
}

void SPCZProcessor::stopAnalysis()
{
    auto current = engine.consumers.load();
    // A failed exchange reloads current, and the loop tries again with the new count. An extra
    // call at zero does nothing, so the count cannot become negative, which would break the
    // first-consumer test in startAnalysis.
    while (current > 0 && ! engine.consumers.compare_exchange_weak (current, current - 1))
    {
    }
}

void SPCZProcessor::resetPeaks()
{
    mainAnalyser.resetPeak();
    refAnalyser.resetPeak();
}

SpecSettings SPCZProcessor::readSettings() const
{
    SpecSettings s;
    const float tilt = rawTilt->load();
    s.tilt = juce::jlimit (0.0f, 6.0f, tilt);

    const float speed = rawSpeed->load();
    s.speed = speed < 0.1f ? 0.1f : std::min (speed, 5.0f);

    // Choice values arrive as floats. Rounding and clamping keep them valid as indices: three
    // entries for range and resolution, five for source.
    s.range = juce::jlimit (0, 2, juce::roundToInt (rawRange->load()));
    s.resolution = juce::jlimit (0, 2, juce::roundToInt (rawResolution->load()));
    s.source = (spcz::Source) juce::jlimit (0, 4, juce::roundToInt (rawSource->load()));
    s.peak = rawPeak->load() > 0.5f;
    s.ref = rawRef->load() > 0.5f;
    s.bypass = rawBypass->load() > 0.5f;
    return s;
}

void SPCZProcessor::drainInto (spcz::PairStream& stream, spcz::SpectrumAnalyser& analyser)
{
    const auto ready = stream.startRead();

    // Samples after a gap (the plug-in was bypassed, or the stream overflowed) are never
    // analysed in one window with the samples before it.
    for (int i = 0; i <= ready.numRuns; ++i)
    {
        if (i == ready.gapBefore)
            analyser.resume();
        if (i < ready.numRuns)
        {
            const auto& run = ready.runs[i];
            analyser.push (stream.left.get() + run.start, stream.right.get() + run.start, run.size);
        }
    }

    stream.finishRead (ready);
}

void SPCZProcessor::analyseNow()
{
    const auto settings = readSettings();
    const double rate = engine.sampleRate.load();

    if (! engine.prepared.load() || ! (rate > 0.0))
        return;

    const int order = spcz::voicing::fftOrders[(size_t) settings.resolution];

    if (std::abs (rate - lastSampleRate) > 1e-6 || order != lastOrder || mainAnalyser.fft == nullptr)
    {
        mainAnalyser.prepare (rate, order);
        refAnalyser.prepare (rate, order);
        lastSampleRate = rate;
        lastOrder = order;
    }

    for (auto* a : { &mainAnalyser, &refAnalyser })
    {
        a->setSource (settings.source);
        a->setSpeed (settings.speed);
    }

    if (frozen.load())
    {
        // The spectra stand still; the samples after the freeze start new windows.
        engine.mainStream.discardAll();
        engine.sideStream.discardAll();
        mainAnalyser.resume();
        refAnalyser.resume();
        return;
    }

    drainInto (engine.mainStream, mainAnalyser);

    if (settings.ref)
    {
        if (! lastRef)
            refAnalyser.restart();
        drainInto (engine.sideStream, refAnalyser);
    }
    else
    {
        engine.sideStream.discardAll();
    }

    lastRef = settings.ref;
}

// Programs, the host state, the compare slots and the user preset state: ProcessorState.cpp.

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SPCZProcessor();
}
