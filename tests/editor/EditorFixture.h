// Shared set-up of the editor tests: a prepared processor, its editor on a clock the test moves,
// signals played through the processor block by block, and access to the frame loop's state.
#pragma once

#include "editor/VantleEditor.h"
#include "editor/WindowSize.h"
#include "processor/PluginProcessor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct VantleEditorProbe
{
    static bool idling (const VantleEditor& e) { return e.idling; }
    static bool meterTick (const VantleEditor& e) { return e.meterTick; }
    static int tickCount (const VantleEditor& e) { return e.tickCount; }
    static double heldSeconds (const VantleEditor& e) { return e.heldSeconds; }
    static double quietSeconds (const VantleEditor& e) { return e.quietSeconds; }
    static bool knobsDirty (const VantleEditor& e) { return e.knobsDirty.load(); }
    static bool sizeLoaded (const VantleEditor& e) { return e.sizeLoaded; }

    static const std::vector<VantleEditor::Column>& columns (const VantleEditor& e) { return e.columnTable; }
    static int columnBins (const VantleEditor& e) { return e.columnBins; }
    static double columnBinHz (const VantleEditor& e) { return e.columnBinHz; }
    static int columnCount (const VantleEditor& e) { return e.columnCount; }

    static void columnsOf (VantleEditor& e, const spcz::SpectrumAnalyser& a, bool peak, float tilt,
                           std::vector<float>& out)
    {
        e.columnsOf (a, peak, tilt, out);
    }

    static spczkit::SpectrumView& view (VantleEditor& e) { return *e.view; }
    static motion::LogoView& logo (VantleEditor& e) { return *e.logo; }
    static talmnotices::Overlay& notices (VantleEditor& e) { return e.notices; }
    static juce::PopupMenu settingsMenu (VantleEditor& e) { return e.buildSettingsMenu(); }
    static spczkit::Readout& readout (VantleEditor& e) { return *e.readout; }
    static vantle::LedMeter& inMeter (VantleEditor& e) { return e.inMeter; }
    static vantle::LedMeter& refMeter (VantleEditor& e) { return e.refMeter; }
    static VantleEditor::Content& content (VantleEditor& e) { return e.content; }
    static vantle::LookAndFeel& lookAndFeel (VantleEditor& e) { return *e.lookAndFeel; }
    static windowsize::SaveSize& saveSize (VantleEditor& e) { return e.saveSize; }
    static juce::TooltipWindow& tooltips (VantleEditor& e) { return e.tooltips; }
    static vantle::EngageKey& engageKey (VantleEditor& e) { return e.engageKey; }
    static vantle::DarkKey& aKey (VantleEditor& e) { return e.aKey; }
    static vantle::DarkKey& bKey (VantleEditor& e) { return e.bKey; }
    static vantle::DarkKey& undoKey (VantleEditor& e) { return e.undoKey; }
    static vantle::DarkKey& redoKey (VantleEditor& e) { return e.redoKey; }
    static vantle::PresetField& presetField (VantleEditor& e) { return e.presetField; }
    static vantle::Fonts& fonts (VantleEditor& e) { return e.fonts; }
    static juce::Image& wordmark (VantleEditor& e) { return e.wordmark; }
    static spczkit::RoomKnob& tiltKnob (VantleEditor& e) { return *e.tiltKnob; }
    static spczkit::RoomKnob& speedKnob (VantleEditor& e) { return *e.speedKnob; }
    static spczkit::ChoiceKeys& rangeKeys (VantleEditor& e) { return *e.rangeKeys; }
    static spczkit::ChoiceKeys& resolutionKeys (VantleEditor& e) { return *e.resolutionKeys; }
    static spczkit::ChoiceKeys& sourceKeys (VantleEditor& e) { return *e.sourceKeys; }
    static spczkit::FootKey& peakKey (VantleEditor& e) { return e.peakKey; }
    static spczkit::FootKey& resetKey (VantleEditor& e) { return e.resetKey; }
    static spczkit::FootKey& refKey (VantleEditor& e) { return e.refKey; }
    static spczkit::FootKey& freezeKey (VantleEditor& e) { return e.freezeKey; }
    static size_t attachmentCount (const VantleEditor& e) { return e.attachments.size(); }
    static void setLearnTarget (VantleEditor& e, const juce::String& id) { e.learnTarget = id; }

    static juce::FileChooser* chooser (VantleEditor& e) { return e.chooser.get(); }
    static spcz::platform::Opener& opener (VantleEditor& e) { return e.opener; }
    static const juce::Array<juce::File>& userPresetFiles (VantleEditor& e) { return e.userPresetFiles; }

    // The header keys in the order Menu, Save, Previous preset, Next preset, A, B, A>B, Undo,
    // Redo, Settings, Help.
    static std::vector<vantle::DarkKey*> headerKeys (VantleEditor& e)
    {
        return { &e.menuKey, &e.saveKey, &e.previousKey, &e.nextKey, &e.aKey, &e.bKey,
                 &e.copyKey, &e.undoKey, &e.redoKey, &e.settingsKey, &e.helpKey };
    }
};

namespace editortest
{

// Puts a component on the (Xvfb) desktop so that it is showing; false without a display.
bool showOnDesktop (juce::Component& component);

inline juce::File scaleFile() { return windowsize::file ("SpectrumAnalyzer"); }

// A signal: the sample value of each channel (main left, main right, side left, side right) at
// sample index n.
using Signal = std::function<void (int64_t n, float* out4)>;

inline Signal silence()
{
    return [] (int64_t, float* out) { out[0] = out[1] = out[2] = out[3] = 0.0f; };
}

inline Signal tone (double hz, double dbfs, double sampleRate = 48000.0, bool sidechain = false)
{
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    return [=] (int64_t n, float* out)
    {
        const float x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) n / sampleRate));
        out[0] = out[1] = x;
        out[2] = out[3] = sidechain ? x : 0.0f;
    };
}

// The signal with white noise at dbfs (peak) added to the main channels: a flat floor, the same
// on every run.
inline Signal withNoise (Signal signal, double dbfs)
{
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    return [=] (int64_t n, float* out)
    {
        signal (n, out);
        auto z = (uint64_t) n * 0x9e3779b97f4a7c15ull;  // splitmix64 of the sample index
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        const float x = (float) (amplitude * ((double) (z >> 11) / 4503599627370496.0 - 1.0));
        out[0] += x;
        out[1] += x;
    };
}

// The processor prepared at a sample rate, and its editor ticking on the test's clock.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scaleFile().deleteFile();
        processor = std::make_unique<SPCZProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        scaleFile().deleteFile();
    }

    void openEditor()
    {
        editor = std::make_unique<VantleEditor> (*processor);
        editor->clockMs = [this] { return nowMs; };
    }

    void prepare (double rate)
    {
        sampleRate = rate;
        processor->prepareToPlay (rate, blockSize);
    }

    // Plays `ms` milliseconds of the signal through the processor, then runs one tick that the
    // clock sees `ms` later than the previous one.
    void play (double ms, const Signal& signal)
    {
        feed (ms, signal);
        tick (ms);
    }

    // Plays `ms` milliseconds of the signal, moves the clock on by `ms` and waits until the
    // editor's own timer has ticked (the editor must be showing); false when it did not.
    bool playOnTimer (double ms, const Signal& signal)
    {
        feed (ms, signal);
        nowMs += ms;
        const int before = VantleEditorProbe::tickCount (*editor);
        return testsupport::waitFor ([&] { return VantleEditorProbe::tickCount (*editor) != before; });
    }

    // Plays `ms` milliseconds of the signal through the processor, block by block.
    void feed (double ms, const Signal& signal)
    {
        const int total = (int) std::lround (sampleRate * ms / 1000.0);
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        float frame[4];

        for (int done = 0; done < total;)
        {
            const int n = std::min (blockSize, total - done);
            buffer.setSize (4, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                signal (position + i, frame);
                for (int c = 0; c < 4; ++c)
                    buffer.setSample (c, i, frame[c]);
            }
            processor->processBlock (buffer, midi);
            position += n;
            done += n;
        }
    }

    // Plays `seconds` of the signal at the loop's full rate (one tick every 50 ms).
    void playFor (double seconds, const Signal& signal)
    {
        for (int i = 0, n = (int) std::lround (seconds * 20.0); i < n; ++i)
            play (50.0, signal);
    }

    // Plays silence tick by tick (50 ms each) until the editor turns idle; the number of ticks
    // it took, at most 100.
    int ticksUntilIdle()
    {
        int ticks = 0;
        while (! VantleEditorProbe::idling (*editor) && ticks < 100)
        {
            play (50.0, editortest::silence());
            ++ticks;
        }
        return ticks;
    }

    void tick (double ms)
    {
        nowMs += ms;
        editor->timerCallback();
    }

    void pointAt (double hz)
    {
        auto& view = VantleEditorProbe::view (*editor);
        const auto plot = view.plot();
        const float x = plot.getX() + (float) (std::log (hz / 20.0) / std::log (1000.0)) * plot.getWidth();
        moveMouse ({ x, plot.getCentreY() });
    }

    void moveMouse (juce::Point<float> where)
    {
        auto& view = VantleEditorProbe::view (*editor);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), where, {}, 0.0f,
                                      0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, where, now, 0, false);
        view.mouseMove (event);
    }

    void leavePlot()
    {
        auto& view = VantleEditorProbe::view (*editor);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f,
                                      0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now, {}, now, 0, false);
        view.mouseExit (event);
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    double sampleRate = 48000.0;
    int blockSize = 512;
    int64_t position = 0;
    double nowMs = 100000.0;
    std::unique_ptr<SPCZProcessor> processor;
    std::unique_ptr<VantleEditor> editor;
};

} // namespace editortest
