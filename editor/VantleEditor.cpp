#include "editor/VantleEditor.h"

#include "editor/EmbeddedResource.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The key for both windowsize::load() and windowsize::save(); the two must agree or the
// constructor would not read back the scale that saveSize stored.
const juce::String scaleOwner ("SpectrumAnalyzer");

constexpr int tipDelayMs = 700;
// Both limits have the shape of aspectRatio (720 / 450 = 1920 / 1200 = 1.6), so the size limits
// and the fixed ratio can be met together at either end.
constexpr int minWidth = 720, minHeight = 450, maxWidth = 1920, maxHeight = 1200;
constexpr double aspectRatio = 1.6;

// The product line runs from x 24 to x 234 of the header.
constexpr float productLeft = 24.0f;
// Content::layout() shrinks the text to fit the 210 units between the two edges, and ends the
// second text box exactly here.
constexpr float productRight = 234.0f;

// The mean of source over each target pixel's area (premultiplied, so transparent pixels add
// no colour): a reduction that keeps thin strokes at any ratio.
juce::Image areaAverage (const juce::Image& source, int width, int height)
{
    const int sw = source.getWidth(), sh = source.getHeight();
    // Cleared to transparent on creation, which matters because the last loop writes only pixels
    // with some alpha.
    juce::Image result (juce::Image::ARGB, width, height, true);
    // An empty side would give a zero step or a division by zero in spans, so the blank image goes
    // back as it is.
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return result;

    // Weights of the source cells under one target cell, along one axis.
    struct Span { int first = 0; std::vector<float> weights; };
    // Splits from source cells among to target cells and gives each overlap as a fraction of the
    // target cell, so the weights of a full span add up to 1. For 5 cells into 2 the step is 2.5:
    // target 0 takes cells 0, 1, 2 with weights 0.4, 0.4, 0.2, and target 1 starts at cell 2 with
    // 0.2, 0.4, 0.4. Cell 2 is shared, so no source pixel is lost.
    auto spans = [] (int from, int to)
    {
        std::vector<Span> out ((size_t) to);
        const double step = (double) from / (double) to;
        for (int i = 0; i < to; ++i)
        {
            const double lo = i * step, hi = (i + 1) * step;
            auto& span = out[(size_t) i];
            span.first = (int) std::floor (lo);
            // The k < from test keeps the last span inside the source when rounding puts hi
            // slightly above from.
            for (int k = span.first; k < from && (double) k < hi; ++k)
                span.weights.push_back ((float) ((std::min (hi, (double) k + 1.0) - std::max (lo, (double) k)) / step));
        }
        return out;
    };
    // The average is separable: rows are reduced first, then columns, which costs far fewer reads
    // than visiting the whole source rectangle for each target pixel.
    const auto across = spans (sw, width), down = spans (sh, height);

    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    // Holds the half-way result, already width pixels across but still sh rows high, with four
    // floats per pixel: red, green and blue times alpha, then alpha. Floats avoid rounding to 8
    // bits between the two passes.
    std::vector<float> rows ((size_t) (width * sh * 4));
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] {};
            const auto& span = across[(size_t) x];
            for (size_t j = 0; j < span.weights.size(); ++j)
            {
                const auto c = in.getPixelColour (span.first + (int) j, y);
                // getPixelColour() returns plain colour, so alpha is multiplied in here; otherwise
                // the hidden colour of a transparent pixel would tint the edges.
                const float a = c.getFloatAlpha(), w = span.weights[j];
                sum[0] += w * a * c.getFloatRed();
                sum[1] += w * a * c.getFloatGreen();
                sum[2] += w * a * c.getFloatBlue();
                sum[3] += w * a;
            }
            std::copy (sum, sum + 4, rows.begin() + (std::ptrdiff_t) ((y * width + x) * 4));
        }

    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] {};
            const auto& span = down[(size_t) y];
            // The second pass reads the same column x from successive rows of the half-way buffer,
            // weighting colour and alpha alike.
            for (size_t j = 0; j < span.weights.size(); ++j)
                for (int c = 0; c < 4; ++c)
                    sum[c] += span.weights[j] * rows[(size_t) (((span.first + (int) j) * width + x) * 4 + c)];

            // Only the alpha that is written gets clamped. The colours are divided by the raw
            // sum[3], the same total they were weighted with, which turns them back into plain
            // colour; the test on a also keeps that division away from zero.
            const float a = juce::jlimit (0.0f, 1.0f, sum[3]);
            if (a > 0.0f)
                out.setPixelColour (x, y, juce::Colour::fromFloatRGBA (sum[0] / sum[3], sum[1] / sum[3],
                                                                       sum[2] / sum[3], a));
        }
    return result;
}

} // namespace

//==============================================================================
const juce::Rectangle<int> VantleEditor::rangeBox      { 40, 86, 210, 30 };
// Boxes are in canvas units, before scaling. groupLabels() derives a heading's place from the box,
// so moving rangeBox, resolutionBox or sourceBox moves its heading too.
const juce::Rectangle<int> VantleEditor::resolutionBox { 710, 86, 210, 30 };
const juce::Rectangle<int> VantleEditor::viewBox       { 24, 140, 912, 296 };
const juce::Rectangle<int> VantleEditor::sourceBox     { 330, 480, 290, 30 };
const juce::Rectangle<int> VantleEditor::readoutBox    { 640, 448, 296, 88 };
// The four footer keys run from x 360 to x 770 with gaps of 10, between the divider lines that
// Content::paint() draws at 346 and 786; a wider key has to take its room from its neighbours.
const juce::Rectangle<int> VantleEditor::peakBox       { 360, 558, 92, 28 };
const juce::Rectangle<int> VantleEditor::resetBox      { 462, 558, 84, 28 };
const juce::Rectangle<int> VantleEditor::refBox        { 556, 558, 84, 28 };
const juce::Rectangle<int> VantleEditor::freezeBox     { 650, 558, 120, 28 };

//==============================================================================
const char* const VantleEditor::Tips::spectrum =
    "THE SPECTRUM\nThe filled trace is the average (SPEED), the thin white line the highest level each "
    "frequency has reached (PEAK). Point at a peak to read its frequency, note and level; click to start "
    "the peak line again.";
// These texts share one form: a title, then, where there is more to say, a newline and the body.
const char* const VantleEditor::Tips::readout =
    "THE READING\nThe peak under the pointer (or the frequency there), or the loudest peak while the "
    "pointer is away: its frequency, its note and how far off it is in cents, and its level (dB, the true "
    "level of a tone, whatever the TILT).";
const char* const VantleEditor::Tips::range = "RANGE\nHow many dB the display shows, down from its top line.";
const char* const VantleEditor::Tips::resolution =
    "RESOLUTION\nThe FFT size: bigger shows finer detail in the low end and reacts a little slower.";
const char* const VantleEditor::Tips::tilt =
    "TILT\nTilts the display round 1 kHz, in dB per octave, so a balanced mix reads flat. 4.5 is the usual "
    "setting; 3 makes pink noise flat; 0 shows each frequency's true level.";
const char* const VantleEditor::Tips::speed =
    "SPEED\nHow long the average takes to follow the music (its time constant): short to watch each hit, "
    "long to see the balance of a whole section.";
const char* const VantleEditor::Tips::source =
    "SOURCE\nWhat is analysed: the stereo signal, its middle or its sides, or one channel.";
const char* const VantleEditor::Tips::menu =
    "MENU\nPresets, reset to default, save and load preset files, check for updates.";
const char* const VantleEditor::Tips::save = "SAVE\nSave these settings as a preset file.";
const char* const VantleEditor::Tips::presetField =
    "PRESET\nThe preset these settings came from. Click for the list.";
const char* const VantleEditor::Tips::previous = "PREVIOUS PRESET";
const char* const VantleEditor::Tips::next = "NEXT PRESET";
const char* const VantleEditor::Tips::a = "A\nEdit settings A.";
const char* const VantleEditor::Tips::b = "B\nEdit settings B.";
const char* const VantleEditor::Tips::copy = "A>B\nOn A: copy A to B. On B: copy A over these settings.";
const char* const VantleEditor::Tips::undo = "UNDO\nCtrl+Z";
const char* const VantleEditor::Tips::redo = "REDO\nCtrl+Shift+Z or Ctrl+Y";
const char* const VantleEditor::Tips::settings = "SETTINGS\nWindow size, MIDI, notices, about.";
const char* const VantleEditor::Tips::help = "HELP\nOpens the manual.";
const char* const VantleEditor::Tips::engage =
    "ENGAGE\nOn: the display follows the audio. Off: it stops (the host's bypass). The audio passes "
    "untouched either way.";
const char* const VantleEditor::Tips::peak =
    "PEAK\nShows the highest level each frequency has reached, as a thin white line.";
const char* const VantleEditor::Tips::reset =
    "RESET\nStarts the peak line again (a click on the display does the same).";
const char* const VantleEditor::Tips::ref =
    "REF\nShows the sidechain input's spectrum in a second colour: route a reference track (or another "
    "track) to the sidechain to compare the two.";
const char* const VantleEditor::Tips::freeze =
    "FREEZE\nHolds the picture so you can read it at leisure; click again to follow the audio.";

// Passed to makeChoice() beside SPCZParams::rangeNames(). Keep both lists in the same order and
// length, so that each tip describes its own key; the same goes for the resolution and source
// lists.
juce::StringArray VantleEditor::Tips::rangeChoices()
{
    return { "60 DB\nThe top 60 dB: small differences stand out.",
             "90 DB\nThe top 90 dB: a mix and its quiet parts.",
             "120 DB\nThe top 120 dB: noise floors, reverb tails and fades." };
}

juce::StringArray VantleEditor::Tips::resolutionChoices()
{
    return { "2048\nFast and coarse.",
             "4096\nThe balance of detail and speed.",
             "8192\nThe finest detail, for the low end." };
}

juce::StringArray VantleEditor::Tips::sourceChoices()
{
    return { "STEREO\nBoth channels (their mean power): what you hear.",
             "MID\nThe middle: what is in both channels.",
             "SIDE\nThe sides: what differs between the channels (the width).",
             "L\nThe left channel alone.",
             "R\nThe right channel alone." };
}

//==============================================================================
VantleEditor::VantleEditor (SPCZProcessor& p)
    : juce::AudioProcessorEditor (p),
      clockMs ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      processor (p),
      content (*this),
      menuKey (fonts, "Menu", vantle::Icon::menu, {}),
      saveKey (fonts, "Save", vantle::Icon::save, {}),
      previousKey (fonts, "Previous preset", vantle::Icon::previous, {}),
      nextKey (fonts, "Next preset", vantle::Icon::next, {}),
      aKey (fonts, "A", vantle::Icon::none, "A"),
      bKey (fonts, "B", vantle::Icon::none, "B"),
      copyKey (fonts, "A>B", vantle::Icon::none, "A>B"),
      undoKey (fonts, "Undo", vantle::Icon::undo, {}),
      redoKey (fonts, "Redo", vantle::Icon::redo, {}),
      settingsKey (fonts, "Settings", vantle::Icon::settings, {}),
      helpKey (fonts, "Help", vantle::Icon::help, {}),
      presetField (fonts),
      inMeter (fonts, "IN"),
      refMeter (fonts, "REF"),
      engageKey (fonts),
      peakKey (kitFonts, (vantlekit::Finish) finish, "Peak", "PEAK", vantle::palette().accent, true),
      resetKey (kitFonts, (vantlekit::Finish) finish, "Reset", "RESET", vantle::palette().accent, false),
      refKey (kitFonts, (vantlekit::Finish) finish, "Ref", "REF", vantle::palette().accent, true),
      freezeKey (kitFonts, (vantlekit::Finish) finish, "Freeze", "FREEZE", vantle::palette().accent, true),
      tooltips (this, tipDelayMs),
      updates ("SpectrumAnalyzer", JucePlugin_VersionString, *this, nullptr)
{
    const auto& colours = vantle::palette();

    // Typefaces, shared by both kit namespaces.
    fonts.regular = embeddedTypeface ("DMSans-Regular.ttf");
    fonts.bold = embeddedTypeface ("DMSans-Bold.ttf");
    kitFonts.regular = fonts.regular;
    kitFonts.bold = fonts.bold;

    {
        int size = 0;
        if (const char* data = resource ("talm-samples-wordmark-white.png", size); data != nullptr && size > 0)
            wordmark = juce::ImageCache::getFromMemory (data, size);
    }

    lookAndFeel = std::make_unique<vantle::LookAndFeel> (fonts);
    setLookAndFeel (lookAndFeel.get());
    tooltips.setLookAndFeel (lookAndFeel.get());

    addAndMakeVisible (content);
    content.setBounds (0, 0, designWidth, designHeight);
    content.setOpaque (true);

    logo = std::make_unique<motion::LogoView> (scene, fonts, "SPECTRUM ANALYZER");
    logo->setBounds (282, 44, 396, 94);
    content.addAndMakeVisible (*logo);

    view = std::make_unique<spczkit::SpectrumView> (kitFonts, colours.accent, &scene);
    view->setBounds (viewBox);
    view->setTooltip (Tips::spectrum);
    view->onClick = [this] { processor.resetPeaks(); };
    view->onPointer = [this] (double) { refreshSpectrum (0.0, 0.0f); };
    content.addAndMakeVisible (*view);

    readout = std::make_unique<spczkit::Readout> (kitFonts, colours.accent, &scene);
    readout->setBounds (readoutBox);
    readout->setTooltip (Tips::readout);
    content.addAndMakeVisible (*readout);

    makeChoice (rangeKeys, "range", SPCZParams::rangeNames(), rangeBox, Tips::range, Tips::rangeChoices());
    makeChoice (resolutionKeys, "resolution", SPCZParams::resolutionNames(), resolutionBox, Tips::resolution,
                Tips::resolutionChoices());
    makeKnob (tiltKnob, "tilt", "Tilt", { 96.0f, 498.0f }, Tips::tilt);
    tiltKnob->valueText = [] (double v) { return SPCZParams::tiltText ((float) v); };
    makeKnob (speedKnob, "speed", "Speed", { 244.0f, 498.0f }, Tips::speed);
    speedKnob->valueText = [] (double v) { return SPCZParams::speedText ((float) v); };
    makeChoice (sourceKeys, "source", SPCZParams::sourceNames(), sourceBox, Tips::source, Tips::sourceChoices());

    launchMenu = [] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    {
        juce::PopupMenu (menu).showMenuAsync (options, std::move (done));
    };

    for (auto* key : { &menuKey, &saveKey, &previousKey, &nextKey, &aKey, &bKey, &copyKey, &undoKey,
                       &redoKey, &settingsKey, &helpKey })
    {
        content.addAndMakeVisible (*key);
        key->onClick = [this, key] { headerKeyClicked (key->getName()); };
    }

    menuKey.setBounds (240, 6, 28, 28);
    saveKey.setBounds (272, 6, 28, 28);
    presetField.setBounds (304, 6, 216, 28);
    previousKey.setBounds (524, 6, 28, 28);
    nextKey.setBounds (556, 6, 28, 28);
    aKey.setBounds (684, 6, 28, 28);
    bKey.setBounds (716, 6, 28, 28);
    copyKey.setBounds (748, 6, 44, 28);
    undoKey.setBounds (804, 6, 28, 28);
    redoKey.setBounds (836, 6, 28, 28);
    settingsKey.setBounds (876, 6, 28, 28);
    helpKey.setBounds (908, 6, 28, 28);

    content.addAndMakeVisible (presetField);
    presetField.onClick = [this] { showPresetMenu (false, presetField); };
    menuKey.setTooltip (Tips::menu);
    saveKey.setTooltip (Tips::save);
    presetField.setTooltip (Tips::presetField);
    previousKey.setTooltip (Tips::previous);
    nextKey.setTooltip (Tips::next);
    aKey.setTooltip (Tips::a);
    bKey.setTooltip (Tips::b);
    copyKey.setTooltip (Tips::copy);
    undoKey.setTooltip (Tips::undo);
    redoKey.setTooltip (Tips::redo);
    settingsKey.setTooltip (Tips::settings);
    helpKey.setTooltip (Tips::help);

    content.addAndMakeVisible (inMeter);
    inMeter.setBounds (24, 544, 120, 56);
    content.addAndMakeVisible (refMeter);
    refMeter.setBounds (212, 544, 120, 56);

    content.addAndMakeVisible (engageKey);
    engageKey.setBounds (800, 552, 136, 40);
    engageKey.setTooltip (Tips::engage);
    engageKey.onClick = [this] { toggleEngage(); };
    engageKey.onContext = [this] { showLearnMenu ("bypass"); };

    bypassParam = processor.apvts.getParameter ("bypass");

    for (auto* key : { &peakKey, &resetKey, &refKey, &freezeKey })
        content.addAndMakeVisible (*key);

    peakKey.setBounds (peakBox);
    peakKey.onClick = [this] { toggleParam ("peak"); };
    peakKey.onContextClick = [this] { showLearnMenu ("peak"); };
    peakKey.setTooltip (Tips::peak);

    resetKey.setBounds (resetBox);
    resetKey.onClick = [this] { processor.resetPeaks(); };
    resetKey.setTooltip (Tips::reset);

    refKey.setBounds (refBox);
    refKey.onClick = [this] { toggleParam ("ref"); };
    refKey.onContextClick = [this] { showLearnMenu ("ref"); };
    refKey.setTooltip (Tips::ref);

    freezeKey.setBounds (freezeBox);
    freezeKey.onClick = [this]
    {
        processor.frozen.store (! processor.frozen.load());
        refreshKeys();
    };
    freezeKey.setTooltip (Tips::freeze);

    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    setWantsKeyboardFocus (true);

    processor.midiLearn.onStateChange = [this] { learnStateChanged(); };

    setOpaque (true);
    setResizable (true, false);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (aspectRatio);

    notices.cardColour = colours.panel;
    notices.textColour = colours.text;
    notices.accentColour = colours.text;
    notices.viewColour = colours.face;
    notices.repaint();
    addChildComponent (notices);

    processor.startAnalysis();
    refreshKeys();

    const float stored = windowsize::load (scaleOwner);
    setSize (juce::roundToInt ((float) designWidth * stored), juce::roundToInt ((float) designHeight * stored));

    saveSize.action = [this] { windowsize::save (scaleOwner, (float) getWidth() / (float) designWidth); };
    sizeLoaded = true;

    refreshSpectrum (0.0, 0.0f);
    updateTimer();
}

VantleEditor::~VantleEditor()
{
    // Both timers stop first, so that no tick runs while the parts below are being taken down.
    saveSize.stopTimer();
    stopTimer();

    processor.stopAnalysis();
    // The frozen flag lives in the processor and would outlast the window; clearing it lets the
    // next editor open with a moving picture.
    processor.frozen.exchange (false);

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);

    // The callback goes first, so the cancel does not call back into the closing editor.
    processor.midiLearn.onStateChange = nullptr;
    if (processor.midiLearn.state.load() != MidiLearnManager::idle)
        processor.midiLearn.cancel();
    learnTarget.clear();

    closeOwnBoxes();

    // Must come before the members are destroyed, since lookAndFeel is one of them.
    tooltips.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void VantleEditor::visibilityChanged()      { updateTimer(); }
// Hiding or removing a parent does not call visibilityChanged() on this component, so both
// callbacks have to re-examine the timer.
void VantleEditor::parentHierarchyChanged() { updateTimer(); }

void VantleEditor::paint (juce::Graphics& g)
{
    // The canvas covers (0, 0, width, 600 x scale); a window of another height (a host that does
    // not keep the aspect ratio) shows ground around it rather than stale pixels.
    juce::RectangleList<int> uncovered (getLocalBounds());
    // At scale 1 in a window 700 pixels high, the canvas covers 600 and the strip from 600 to 700
    // is left to fill. When the canvas covers everything, nothing is painted here.
    uncovered.subtract (content.getBoundsInParent());
    if (uncovered.isEmpty())
        return;

    g.setColour (vantle::palette().ground);
    g.fillRectList (uncovered);
}

void VantleEditor::resized()
{
    // Only the width sets the scale, so the canvas never stretches; any spare height is filled by
    // paint().
    const float s = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (s));
    notices.setBounds (getLocalBounds());

    // A resize can arrive before the constructor has made the look-and-feel. Menus follow the
    // window only from 0.75 to 1.5, so at scale 2 they stay at 1.5.
    if (lookAndFeel != nullptr)
        lookAndFeel->menuScale = juce::jlimit (0.75f, 1.5f, s);

    // Each resize restarts the delay, so dragging the window edge leads to one save after the last
    // step and not one per step.
    if (sizeLoaded)
        saveSize.restart();

    updateTimer();
}

// Creates a row of keys in the given slot and ties it to a parameter. The callbacks keep paramID
// as a bare pointer, so it must be a string literal or something else that outlives the editor.
void VantleEditor::makeChoice (std::unique_ptr<spczkit::ChoiceKeys>& row, const char* paramID, juce::StringArray labels,
                               juce::Rectangle<int> box, juce::String tooltip, juce::StringArray choiceTips)
{
    auto* parameter = processor.apvts.getParameter (paramID);
    // The ID must name an existing parameter: jassert tests this in debug builds only, and the
    // pointer is used right after.
    jassert (parameter != nullptr);

    row = std::make_unique<spczkit::ChoiceKeys> (kitFonts, (vantlekit::Finish) finish, parameter->getName (32),
                                                 std::move (labels), vantle::palette().accent);
    row->choiceTips = std::move (choiceTips);
    row->setTooltip (tooltip);
    row->setBounds (box);
    row->onChange = [this, paramID] (int index)
    {
        // The index is passed as a plain value, so the third key sends 2.0 and not a fraction from
        // 0 to 1.
        setParam (paramID, (float) index);
        refreshKeys();
    };
    row->onContextClick = [this, paramID] { showLearnMenu (paramID); };
    content.addAndMakeVisible (*row);
}

// Creates a knob in the given slot and binds it to a parameter through an attachment. As in
// makeChoice(), paramID must outlive the callback that captures it.
void VantleEditor::makeKnob (std::unique_ptr<spczkit::RoomKnob>& knobSlot, const char* paramID, juce::String name,
                             juce::Point<float> centre, juce::String tooltip)
{
    knobSlot = std::make_unique<spczkit::RoomKnob> (kitFonts, (vantlekit::Finish) finish, vantlekit::KnobSize::medium,
                                                    name, vantle::palette().accent, centre, 72.0f);
    knobSlot->setTooltip (tooltip);
    // The knob receives the processor's undo history directly, while the attachment below is given
    // no undo manager.
    knobSlot->history = &processor.undo;

    auto* parameter = processor.apvts.getParameter (paramID);
    jassert (parameter != nullptr);
    // The attachment refers to both the knob and the parameter and unregisters from them when
    // destroyed, so it must be destroyed before the knob.
    attachments.push_back (std::make_unique<juce::SliderParameterAttachment> (*parameter, *knobSlot, nullptr));

    // Follows the attachment because that sets a double-click value of its own. The slider works
    // in real units, so the default is converted from its 0 to 1 form; a single click with Alt
    // resets too.
    knobSlot->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                         juce::ModifierKeys::altModifier);
    knobSlot->onContextClick = [this, paramID] (const juce::MouseEvent&) { showLearnMenu (paramID); };
    content.addAndMakeVisible (*knobSlot);
}

// Returns null for any ID other than the two knobs, so callers must check the result.
spczkit::RoomKnob* VantleEditor::knob (const juce::String& paramID) const
{
    if (paramID == "tilt")
        return tiltKnob.get();
    if (paramID == "speed")
        return speedKnob.get();
    return nullptr;
}

// Clamps the scale, then relies on setSize() to run resized(), which updates the transform and
// schedules the save.
void VantleEditor::setScale (float scale)
{
    const float s = juce::jlimit (windowsize::minScale, windowsize::maxScale, scale);
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
}

bool VantleEditor::fitsUserArea (juce::Rectangle<int> userArea, float scale)
{
    // The height needs 32 pixels beyond the canvas: 600 units at scale 1.5 require 932, not 900.
    // An exact fit counts as fitting.
    return (float) userArea.getWidth() >= (float) designWidth * scale
        && (float) userArea.getHeight() >= (float) designHeight * scale + 32.0f;
}

bool VantleEditor::sizeFits (float scale) const
{
    // With no window on screen there is no position to test, so a single pixel at the origin
    // stands for it.
    const auto area = isShowing() ? getScreenBounds() : juce::Rectangle<int> (0, 0, 1, 1);
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    const auto* display = displays.getDisplayForRect (area, false);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    // With no display to measure against, the size is not refused.
    if (display == nullptr)
        return true;

    return fitsUserArea (display->userArea, scale);
}

juce::StringArray VantleEditor::readoutTexts() const
{
    juce::StringArray texts;
    const auto& shown = readout->shownTexts();
    // Prefers the texts the readout has shown; if there are none yet, they come from a layout
    // worked out on the spot.
    if (! shown.empty())
    {
        for (const auto& item : shown)
            texts.add (item.text);
        return texts;
    }
    for (const auto& item : readout->checkLayout().texts)
        texts.add (item.text);
    return texts;
}

spczkit::Readout::View VantleEditor::readoutView() const { return readout->currentView(); }

const spczkit::SpectrumView::Picture& VantleEditor::currentPicture() const { return view->currentPicture(); }

// Returns the wordmark at the pixel size it will be drawn, reusing the last plate while the scale
// stays within 0.001. The wordmark must be valid, because its height is a divisor;
// Content::paint() checks that first. The reference may point to the cached plate, which a call at
// another scale replaces.
const juce::Image& VantleEditor::wordmarkFor (float scale)
{
    scale = std::max (0.25f, scale);
    if (wordmarkPlate.isValid() && std::abs (scale - wordmarkPlateScale) <= 0.001f)
        return wordmarkPlate;

    // The mark is 10 units high with its width in proportion: an 800 x 80 image gives 100 units,
    // and at scale 2 a plate of 200 x 20 pixels.
    const float w = (float) wordmark.getWidth() * 10.0f / (float) wordmark.getHeight();
    const int pw = std::max (1, juce::roundToInt (w * scale));
    const int ph = std::max (1, juce::roundToInt (10.0f * scale));
    if (pw >= wordmark.getWidth() || ph >= wordmark.getHeight())
        return wordmark;  // drawn at or above its own size: the renderer's resampling serves

    wordmarkPlate = areaAverage (wordmark, pw, ph);
    wordmarkPlateScale = scale;
    return wordmarkPlate;
}

//==============================================================================
VantleEditor::Content::Content (VantleEditor& owner) : editor (owner) {}

void VantleEditor::Content::paint (juce::Graphics& g)
{
    const auto& colours = vantle::palette();

    // Comes first because it covers the canvas; the plain header and footer bands are then laid
    // over it.
    editor.scene.draw (g, { 0.0f, 0.0f });

    g.setColour (colours.ground);
    g.fillRect (0, 0, designWidth, 40);
    g.fillRect (0, 544, designWidth, 56);

    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.fillRect (346, 554, 1, 36);
    g.fillRect (786, 554, 1, 36);

    if (editor.wordmark.isValid())
    {
        // The same formula as in wordmarkFor(); change both together, or the plate will be
        // stretched when drawn.
        const float w = (float) editor.wordmark.getWidth() * 10.0f / (float) editor.wordmark.getHeight();
        // Uses the physical pixel scale, which includes the window's scale and the display's, so
        // that the plate matches device pixels.
        const auto& picture = editor.wordmarkFor (g.getInternalContext().getPhysicalPixelScaleFactor());
        // drawImage() uses the current opacity, which would still be the 0.16 of the divider
        // colour.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, { 24.0f, 8.0f, w, 10.0f }, juce::RectanglePlacement::stretchToFit, false);
    }

    auto draw = [&g] (const vantle::Layout& layout)
    {
        for (const auto& item : layout.texts)
            item.draw (g);
    };
    draw (layout());
    draw (groupLabels());
}

vantle::Layout VantleEditor::Content::layout() const
{
    const auto& colours = vantle::palette();
    const auto& faces = editor.fonts;
    const juce::String word ("VEYRANT"), line ("SPECTRUM ANALYZER");
    constexpr float kerning = 0.1f;

    auto widthAt = [&] (float size)
    {
        const auto bold = faces.get (true, size, kerning);
        const auto regular = faces.get (false, size, kerning);
        return bold.getStringWidthFloat (word) + bold.getStringWidthFloat (" ") + regular.getStringWidthFloat (line);
    };

    float size = 9.5f;
    while (widthAt (size) + productLeft > productRight)
    {
        size -= 0.25f;
        if (size <= 7.5f)
        {
            size = 7.5f;
            break;
        }
    }

    const auto bold = faces.get (true, size, kerning);
    const auto regular = faces.get (false, size, kerning);
    const float w1 = std::ceil (bold.getStringWidthFloat (word)) + 1.0f;
    const float x2 = productLeft + w1 + regular.getStringWidthFloat (" ");

    vantle::Layout result;
    result.texts.push_back ({ word, bold, { productLeft, 21.0f, w1, 14.0f },
                              juce::Justification::centredLeft, colours.text });
    result.texts.push_back ({ line, regular, { x2, 21.0f, productRight - x2, 14.0f },
                              juce::Justification::centredLeft, colours.textDim });
    return result;
}

vantle::Layout VantleEditor::Content::groupLabels() const
{
    const auto& colours = vantle::palette();
    const auto font = editor.fonts.get (true, 10.5f, 0.18f);

    vantle::Layout result;
    auto add = [&] (const char* text, juce::Rectangle<int> box)
    {
        // A heading is 14 high and starts 18 above its box, leaving a gap of 4: for a box at y 86
        // it runs from 68 to 82.
        result.texts.push_back ({ text, font,
                                  juce::Rectangle<float> ((float) box.getX(), (float) box.getY() - 18.0f,
                                                          (float) box.getWidth(), 14.0f),
                                  juce::Justification::centred, colours.text });
    };
    add ("RANGE", rangeBox);
    add ("RESOLUTION", resolutionBox);
    add ("SOURCE", sourceBox);
    return result;
}
