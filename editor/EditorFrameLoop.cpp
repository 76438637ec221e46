// The editor's frame loop: every tick takes the tap's block peaks, lets the processor run the
// pending FFT work, turns the analysers' spectra into one display picture and one readout view,
// drives the meters and the lights, and brings the keys in line with the processor.
#include "editor/VantleEditor.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The step assumed for the first tick, which has no earlier one to measure from.
constexpr double firstTickSeconds = 1.0 / 30.0;
constexpr double longestStep = 0.25;
// Ticks per second while idle, and also the lowest rate that halving for a large editor may lead
// to.
constexpr int idleRate = 4;
constexpr double largeEditor = 1.5;
// About -70 dBFS, since 20 * log10(0.000316) is -70. A main input at or below it counts as quiet.
constexpr float quietLevel = 0.000316f;
constexpr double idleAfter = 1.0;
constexpr float pictureTolerance = 0.01f;
// This is -120 dBFS; a sidechain at or below it counts as silent.
constexpr float sidechainLevel = 0.000001f;
constexpr double refSilentAfter = 1.0;

// The readout's search around the pointer: a sixth of an octave each way (as a float), and how
// far a peak must stand above the median of its neighbourhood.
constexpr double pointerWidthOctaves = 0.1666666716337204;
constexpr float pointerProminenceDb = 6.0f;

// Whether two average traces look the same: each column compared as it is drawn, limited to the
// shown range from bottomDb to topDb, so a trace that keeps falling below the bottom of the plot
// (a decaying average long after the music stopped) counts as standing still.
bool samePicture (const std::vector<float>& a, const std::vector<float>& b, float bottomDb, float topDb)
{
    if (a.size() != b.size())
        return false;

    auto shown = [bottomDb, topDb] (float v) { return juce::jlimit (bottomDb, topDb, v); };

    for (size_t i = 0; i < a.size(); ++i)
    {
        // A NaN marks a column with nothing to draw, so two of them are equal.
        const bool nanA = std::isnan (a[i]), nanB = std::isnan (b[i]);
        if (nanA && nanB)
            continue;
        // The test is negated on purpose: if just one side is NaN the difference is NaN, the
        // comparison is false, and the pictures count as different.
        if (! (std::abs (shown (a[i]) - shown (b[i])) < pictureTolerance))
            return false;
    }
    return true;
}
} // namespace

//==============================================================================
int VantleEditor::tickRate (bool idle, double pixelsPerUnit, int width)
{
    if (idle)
        return idleRate;

    int rate = displayHz;
    // The product is the real drawing scale. A window at its design width on a display with 2
    // pixels per unit gives 2.0, above 1.5, so it runs at half the rate.
    if (pixelsPerUnit * ((double) width / (double) designWidth) > largeEditor)
    {
        rate = displayHz / 2;
        // Halving a very small displayHz could give 0, by which updateTimer would divide.
        if (rate < 5)
            rate = idleRate;
    }
    return rate;
}

int VantleEditor::currentTickRate() const
{
    return tickRate (idling, juce::Component::getApproximateScaleFactorForComponent (this), getWidth());
}

void VantleEditor::updateTimer()
{
    if (! isShowing())
    {
        stopTimer();
        return;
    }

    // Whole milliseconds: 60 ticks per second give 16 ms, and the idle rate gives 250 ms.
    const int interval = 1000 / currentTickRate();

    // startTimer begins a fresh countdown, so a timer already running at the right interval is
    // left alone.
    if (! (isTimerRunning() && getTimerInterval() == interval))
        startTimer (interval);
}

// The host may call this from the audio thread, so it just raises an atomic flag. The repaint
// follows in timerCallback.
void VantleEditor::parameterValueChanged (int, float)
{
    knobsDirty.exchange (true);
}

// The listener interface requires this method, but the start or end of a gesture changes nothing
// drawn here.
void VantleEditor::parameterGestureChanged (int, bool) {}

//==============================================================================
void VantleEditor::timerCallback()
{
    const double now = clockMs();
    double dt = firstTickSeconds;
    // The limits keep the meters and lights from jumping: a pause of 0.8 s counts as 0.25 s, and a
    // clock that steps back counts as 0. An idle tick of 250 ms just fits.
    if (lastTickMs > 0.0)
        dt = juce::jlimit (0.0, longestStep, (now - lastTickMs) / 1000.0);
    lastTickMs = now;

    auto& engine = processor.engine;
    // Reading and clearing in one atomic step means a peak stored by the audio thread in between
    // is not lost. As the values are gone afterwards, they are read once here and passed on.
    const float peaks[4] = { engine.mainLeftPeak.exchange (0.0f), engine.mainRightPeak.exchange (0.0f),
                             engine.sideLeftPeak.exchange (0.0f), engine.sideRightPeak.exchange (0.0f) };

    // The meters move on every second tick, or on each one when idle. Peaks and time are held in
    // between, so a short peak on a skipped tick still reaches the meters with the right elapsed
    // time.
    meterTick = (tickCount % 2 != 0) || idling;
    ++tickCount;
    for (int i = 0; i < 4; ++i)
        heldPeaks[i] = std::max (heldPeaks[i], peaks[i]);
    heldSeconds += dt;

    if (meterTick)
    {
        inMeter.push (heldPeaks[0], heldPeaks[1], heldSeconds);
        refMeter.push (heldPeaks[2], heldPeaks[3], heldSeconds);
        std::fill (std::begin (heldPeaks), std::end (heldPeaks), 0.0f);
        heldSeconds = 0.0;
    }

    processor.analyseNow();

    const float mainPeak = std::max (peaks[0], peaks[1]);
    if (mainPeak > quietLevel)
        quietSeconds = 0.0;
    else
        quietSeconds += dt;

    // refreshSpectrum must come first: driveLights reads the picture, glowTarget and loudestHz
    // that it sets.
    view->beginBatch();
    refreshSpectrum (dt, std::max (peaks[2], peaks[3]));
    driveLights (dt, mainPeak);
    view->endBatch();

    // This is decided after refreshSpectrum, which sets quietSeconds back to 0 while the average
    // trace still moves. The full rate thus lasts until input and picture have both been still for
    // over a second.
    const bool newIdle = quietSeconds > idleAfter;
    if (newIdle != idling)
    {
        // updateTimer works out the interval from this member, so it has to be set first.
        idling = newIdle;
        if (isShowing())
            updateTimer();
        else
            stopTimer();
    }

    // The flag is cleared before the knobs are handled, so a change arriving meanwhile raises it
    // again for the next tick.
    const bool knobsChanged = knobsDirty.exchange (false);

    refreshKeys();

    // Learn marks: the knob whose MIDI learn is pending shows its ring until the learn is done.
    // Each knob is repainted once, when its value or its mark changed.
    const bool learned = processor.midiLearn.state.load() == MidiLearnManager::learned;
    auto* learningKnob = learned ? nullptr : knob (learnTarget);
    for (auto* k : { tiltKnob.get(), speedKnob.get() })
    {
        if (k == nullptr)
            continue;
        const bool marked = k == learningKnob;
        if (knobsChanged || k->learning != marked)
        {
            k->learning = marked;
            k->repaint();
        }
    }
}

//==============================================================================
int VantleEditor::plotColumns() const
{
    const int w = view != nullptr ? view->getWidth() : viewBox.getWidth();
    // Takes the margins off the width, so 800 gives 750 columns. At least 1 is returned, even
    // before the view has a size.
    return std::max (1, (int) std::max (0.0f, std::max (0.0f, (float) w - 40.0f) - 10.0f));
}

std::vector<VantleEditor::Column> VantleEditor::columnTableFor (int columns, double sampleRate, int fftSize)
{
    const int n = std::max (0, columns);
    const int half = fftSize / 2;
    const double binHz = sampleRate / (double) fftSize;
    const double ln1000 = std::log (1000.0), ln20 = std::log (20.0);
    // Maps 0 to 1 onto 20 Hz to 20 kHz on a logarithmic scale: 0 gives 20, 0.5 about 632, and 1
    // gives 20000.
    auto at = [&] (double x) { return std::exp (x * ln1000 + ln20); };

    std::vector<Column> table ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double low = at ((double) i / n);
        const double high = at ((double) (i + 1) / n);
        const double centre = at (((double) i + 0.5) / n);

        auto& column = table[(size_t) i];
        // A column owns the bins from its low edge up to, but not including, its high edge, so
        // neighbours never share one. With 10 Hz bins, 995 to 1018 Hz gives bins 100 and 101. A
        // narrow column from 22 to 22.3 Hz gives first 3 and last 2, which fillColumns reads as
        // holding no bin.
        column.firstBin = (int) std::ceil (low / binHz);
        column.lastBin = std::min ((int) std::ceil (high / binHz) - 1, half);
        column.centreBin = centre / binHz;
        // Tilt turns around 1 kHz: 4 kHz is 2 octaves up, so a tilt of 3 dB per octave adds 6 dB
        // there, and takes 6 dB off at 250 Hz.
        column.octavesFrom1k = (float) std::log2 (centre / 1000.0);
        column.inRange = centre < sampleRate / 2.0;
    }
    return table;
}

void VantleEditor::fillColumns (const std::vector<Column>& table, const std::vector<float>& spectrum,
                                int fftSize, float tilt, std::vector<float>& out)
{
    const int n = (int) table.size();
    // Columns start as NaN, and those at or above half the sample rate stay so, leaving a gap
    // instead of a false level.
    out.assign ((size_t) n, std::numeric_limits<float>::quiet_NaN());
    if (spectrum.empty())
        return;

    const int top = std::min (fftSize / 2, (int) spectrum.size() - 1);

    for (int i = 0; i < n; ++i)
    {
        const auto& column = table[(size_t) i];
        if (! column.inRange)
            continue;

        float db;
        if (column.lastBin < column.firstBin)
        {
            // With no bin of its own, the column blends its two neighbours in decibels. At
            // position 2.25 it takes 0.75 of bin 2 and 0.25 of bin 3; at the top bin both
            // neighbours are the same one.
            const double pos = juce::jlimit (0.0, (double) top, column.centreBin);
            const int k = (int) std::floor (pos);
            const float frac = (float) (pos - (double) k);
            const int k1 = std::min (k + 1, top);
            db = (1.0f - frac) * spcz::SpectrumAnalyser::toDb (spectrum[(size_t) k])
               + frac * spcz::SpectrumAnalyser::toDb (spectrum[(size_t) k1]);
        }
        else
        {
            // Where a column covers several bins the strongest is shown, so a narrow peak does not
            // vanish in an average.
            float highest = 0.0f;
            const int last = std::min (column.lastBin, top);
            for (int k = std::max (0, column.firstBin); k <= last; ++k)
                if (spectrum[(size_t) k] > highest)  // a NaN never wins
                    highest = spectrum[(size_t) k];
            db = spcz::SpectrumAnalyser::toDb (highest);
        }

        out[(size_t) i] = column.octavesFrom1k * tilt + db;
    }
}

void VantleEditor::columnsOf (const spcz::SpectrumAnalyser& analyser, bool peak, float tilt,
                              std::vector<float>& out)
{
    const int n = plotColumns();
    const int N = analyser.size;
    const int bins = N / 2 + 1;
    const double binHz = analyser.sampleRate / (double) N;

    // One cached table serves both analysers. Bin count and bin width together fix the FFT size
    // and sample rate, so a change in either, or in the plot's width, rebuilds it.
    if (! (bins == columnBins && std::abs (binHz - columnBinHz) <= 1e-9 && n == columnCount))
    {
        columnTable = columnTableFor (n, analyser.sampleRate, N);
        columnBins = bins;
        columnBinHz = binHz;
        columnCount = n;
    }

    fillColumns (columnTable, peak ? analyser.peakHold : analyser.average, N, tilt, out);
}

void VantleEditor::refreshSpectrum (double seconds, float refPeak)
{
    const SpecSettings settings = processor.readSettings();

    spczkit::SpectrumView::Picture picture;
    picture.hasMain = false;
    picture.hasRef = false;
    picture.refSilent = false;
    picture.hasMarker = false;
    picture.topDb = 0.0f;
    picture.rangeDb = settings.rangeDb();
    // The range indexes a table here, so it is limited to the valid 0 to 2.
    picture.gridStepDb = spcz::voicing::rangeSteps[(size_t) juce::jlimit (0, 2, settings.range)];
    picture.peakOn = settings.peak;
    picture.refOn = settings.ref;
    picture.frozen = processor.frozen.load();
    picture.bypassed = settings.bypass;
    picture.markerHz = 0.0;
    picture.markerDb = 0.0f;

    const auto& main = processor.mainAnalyser;
    if (main.fft != nullptr && main.frames > 0)
    {
        columnsOf (main, false, settings.tilt, picture.average);
        if (settings.peak)
            columnsOf (main, true, settings.tilt, picture.peak);
        picture.hasMain = true;
    }

    // A call with no elapsed time leaves the silence clock alone. The clock also runs while the
    // reference is switched off, so its state is known when it is switched on.
    if (seconds > 0.0)
    {
        if (refPeak > sidechainLevel && processor.engine.sidechainPresent.load())
            refSilentSeconds = 0.0;
        else
            refSilentSeconds += seconds;
    }

    if (settings.ref)
    {
        picture.refSilent = refSilentSeconds >= refSilentAfter;
        const auto& ref = processor.refAnalyser;
        // The last reference trace stays for up to a second of silence, so short gaps do not make
        // it flicker.
        if (ref.fft != nullptr && ref.frames > 0 && refSilentSeconds < refSilentAfter)
        {
            columnsOf (ref, false, settings.tilt, picture.ref);
            picture.hasRef = true;
        }
    }

    spczkit::Readout::View shown;
    if (picture.hasMain)
    {
        const double nyquist = main.sampleRate / 2.0;
        const double pointerHz = view->pointerFrequency();

        if (pointerHz > 0.0)
        {
            const auto found = main.peakNear (pointerHz, pointerWidthOctaves, pointerProminenceDb);
            shown.atPointer = true;
            shown.peakFound = found.found;
            if (found.found)
            {
                shown.hz = found.frequency;
                shown.db = found.level;
            }
            else
            {
                // With no clear peak nearby, the readout shows the level exactly at the pointer.
                shown.hz = pointerHz;
                shown.db = main.levelDbAt (pointerHz);
            }
            shown.hasValue = shown.hz < nyquist;
        }
        else
        {
            // The search stops one bin short of half the sample rate. At 32 kHz with 4096 points
            // that is 16000 - 7.8, about 15992 Hz; at 48 kHz the 20 kHz limit applies.
            const double upper = std::min (20000.0, nyquist - main.sampleRate / (double) main.size);
            const auto found = main.loudestPeak (20.0, upper);
            shown.hasValue = found.found && found.level > -150.0f;
            shown.hz = found.frequency;
            shown.db = found.level;
        }

        if (shown.hasValue)
        {
            picture.hasMarker = true;
            picture.markerHz = shown.hz;
            // The marker gets the same tilt as the trace so that it sits on it, while the readout
            // keeps the measured level.
            picture.markerDb = shown.db + (float) std::log2 (shown.hz / 1000.0) * settings.tilt;
        }
    }

    // The numbers change at the slower meter pace to stay readable, but a change in the kind of
    // reading is shown at once.
    const auto& before = readout->currentView();
    if (seconds <= 0.0 || meterTick || shown.hasValue != before.hasValue
        || shown.atPointer != before.atPointer || shown.peakFound != before.peakFound)
        readout->set (shown);

    glowTarget = 0.0f;
    if (picture.hasMain && ! settings.bypass && ! picture.average.empty())
    {
        const auto& average = picture.average;
        int loudest = -1;
        float highest = -1.0e9f;
        for (size_t i = 0; i < average.size(); ++i)
            if (std::isfinite (average[i]) && average[i] > highest)
            {
                highest = average[i];
                loudest = (int) i;
            }

        if (loudest >= 0)
        {
            // Turns the loudest column's centre back into a frequency, the reverse of the mapping
            // in columnTableFor.
            const double x = std::min (1.0, std::max (0.0, ((double) loudest + 0.5) / (double) average.size()));
            loudestHz = 20.0 * std::pow (1000.0, x);
            // The glow follows how high the loudest column stands in the shown range: nothing up
            // to 30 %, full from 92 %, and about 0.32 at half height.
            glowTarget = juce::jlimit (0.0f, 1.0f,
                                       ((highest - (picture.topDb - picture.rangeDb)) / picture.rangeDb - 0.3f) / 0.62f);
        }
    }

    // The view still holds the previous tick's picture (this is the only place that sets it).
    const auto& previous = view->currentPicture();
    // This has to precede view->set, which replaces the previous picture and takes over the new
    // one's contents.
    if (picture.rangeDb != previous.rangeDb
        || ! samePicture (picture.average, previous.average, picture.topDb - picture.rangeDb, picture.topDb))
        quietSeconds = 0.0;

    view->set (std::move (picture));
}

void VantleEditor::driveLights (double seconds, float mainPeak)
{
    // The picture of this tick, set just before, carries the bypass and freeze states.
    const auto& picture = view->currentPicture();
    const bool bypassed = picture.bypassed;
    const bool frozen = picture.frozen;

    if (! frozen)
    {
        // Full scale gives 48 and so full light, -24 dBFS gives 24 and half, and -48 dBFS or less
        // gives none. The lower bound keeps zero away from the logarithm.
        const float level = mainPeak > 0.000001f ? 20.0f * std::log10 (mainPeak) + 48.0f : -72.0f;
        const float lightTarget = bypassed ? 0.0f : juce::jlimit (0.0f, 1.0f, level / 48.0f);

        // The light jumps up with the level and falls back gradually, covering about 63 % of the
        // way in 0.35 s.
        if (lightTarget > lightLevel)
            lightLevel = lightTarget;
        else
            lightLevel += (lightTarget - lightLevel) * (float) (1.0 - std::exp (-seconds / 0.35));

        const float target = (! bypassed && quietSeconds <= idleAfter) ? glowTarget : 0.0f;
        const double tau = target > glowLevel ? 0.06 : 0.5;
        // The exponential makes the speed independent of the tick rate: a step of 1/60 s with tau
        // 0.06 covers about 24 % of the remaining distance.
        glowLevel += (target - glowLevel) * (float) (1.0 - std::exp (-seconds / tau));

        // While the glow is nearly dark its frequency jumps straight to the new place, unseen.
        // Once lit it glides in octaves, so halfway from 100 to 400 Hz is 200 Hz.
        if (glowLevel < 0.02f)
            glowHz = loudestHz;
        else
            glowHz = std::exp2 (std::log2 (glowHz)
                                + (std::log2 (loudestHz) - std::log2 (glowHz)) * (1.0 - std::exp (-seconds / 0.12)));

        // An exponential fall does not reach zero by itself, so the faint remainder is cut off.
        if (lightLevel < 0.004f)
            lightLevel = 0.0f;
        if (glowLevel < 0.004f)
            glowLevel = 0.0f;
    }

    // timerCallback has already advanced tickCount, so an even count here is the same tick on
    // which the meters move. In between, shownLights keeps its last values.
    if (frozen || idling || tickCount % 2 == 0)
    {
        if (logo != nullptr && logo->setGlowStep (motion::LogoView::stepFor (lightLevel)))
            logo->repaint();

        shownLights.light = lightLevel * 0.85f;
        shownLights.glow = glowLevel * 0.9f;
        shownLights.hz = glowHz;
    }

    view->setLights (shownLights);
}

//==============================================================================
void VantleEditor::refreshKeys()
{
    {
        const bool onA = processor.activeSlot.load() == SPCZProcessor::A;
        // This method runs on every tick, so each key is compared with the state it shows and
        // repainted only on a difference.
        if (aKey.lit != onA || bKey.lit == onA)
        {
            aKey.lit = onA;
            bKey.lit = ! onA;
            aKey.repaint();
            bKey.repaint();
        }
    }

    const auto history = processor.undo.availability();
    undoKey.setEnabled (history.undo);
    redoKey.setEnabled (history.redo);

    {
        const juce::String userName = processor.userPresetName;
        const bool user = userName.isNotEmpty();
        const juce::String name = user ? userName : processor.getProgramName (processor.getCurrentProgram());
        const char* const tag = user ? "USER" : "FACTORY";  // compared as is: no text built per tick
        if (name != presetField.presetName || presetField.tag != tag)
        {
            presetField.presetName = name;
            presetField.tag = tag;
            presetField.repaint();
        }
    }

    {
        // Without a bypass parameter the key shows as engaged.
        const bool engaged = bypassParam == nullptr || bypassParam->getValue() < 0.5f;
        if (engageKey.engaged != engaged)
        {
            engageKey.engaged = engaged;
            engageKey.repaint();
        }
    }

    {
        const auto settings = processor.readSettings();
        auto follow = [] (juce::Button& key, bool on)
        {
            if (key.getToggleState() != on)
                key.setToggleState (on, juce::dontSendNotification);
        };
        follow (peakKey, settings.peak);
        follow (refKey, settings.ref);
        follow (freezeKey, processor.frozen.load());
        resetKey.setEnabled (settings.peak);

        auto select = [] (spczkit::ChoiceKeys* row, int index)
        {
            if (row == nullptr)
                return;
            // Keeps the index within the row's labels; a row without labels gets 0.
            index = juce::jlimit (0, std::max (row->labels.size() - 1, 0), index);
            if (row->selected != index)
            {
                row->selected = index;
                row->repaint();
            }
        };
        select (rangeKeys.get(), settings.range);
        select (resolutionKeys.get(), settings.resolution);
        select (sourceKeys.get(), (int) settings.source);
    }
}
