// The plug-in's editor window: a fixed 960 x 600 design canvas, scaled as a whole to the window,
// that paints the background scene, the header and footer bands, the wordmark, the product line
// and the group labels, and holds every control. A timer (the frame loop, EditorFrameLoop.cpp)
// brings the analysers' spectra to the display and the readout, feeds the meters and the lights,
// and keeps the keys in line with the processor.
//
// Message thread only, except parameterValueChanged, which any thread may call: it only raises
// an atomic flag that the next tick reads.
//
// The frame timer runs only while the editor is showing on the screen. A driver that renders the
// editor off screen (a test, the host program's picture mode) calls timerCallback() itself; the
// clock it reads is `clockMs`, which such a driver may replace.
#pragma once

#include "editor/LogoView.h"
#include "editor/ProductWidgets.h"
#include "editor/Readout.h"
#include "editor/SceneArt.h"
#include "editor/SpectrumView.h"
#include "editor/WindowSize.h"
#include "kit/HeaderKeys.h"
#include "kit/KitBase.h"
#include "kit/KitLookAndFeel.h"
#include "kit/LedMeter.h"
#include "platform/Opener.h"
#include "update/NoticesOverlay.h"
#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class SPCZProcessor;

namespace spcz
{
class SpectrumAnalyser;
}

struct VantleEditorProbe;  // test access to the frame loop's state

class VantleEditor : public juce::AudioProcessorEditor,
                     public juce::Timer,
                     public juce::AudioProcessorParameter::Listener
{
public:
    explicit VantleEditor (SPCZProcessor& processor);
    ~VantleEditor() override;

    //==============================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One frame of the loop (see EditorFrameLoop.cpp).
    void timerCallback() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
    // Commands and menus (EditorCommands.cpp). Message thread only; the key, menu and parameter
    // commands end by refreshing the keys.

    // What a header key does, chosen by its component name ("Menu", "Save", "Previous preset",
    // "Next preset", "A", "B", "A>B", "Undo", "Redo", "Settings", "Help").
    void headerKeyClicked (const juce::String& keyName);

    // The preset menu (with the actions "Reset to default" .. "Check for updates" when
    // withActions), shown next to `anchor`; the chosen item goes to chooseMainItem.
    void showPresetMenu (bool withActions, juce::Component& anchor);
    // Ids: factory preset i is i + 1; user file i (natural order) is 10000 + i; the actions are
    // 20001 .. 20005. Also refreshes the list of user files that a chosen user item is read from.
    juce::PopupMenu buildMainMenu (bool withActions);
    void chooseMainItem (int id);

    // Moves to the previous (-1) or next (+1) factory preset in menu order, wrapping at both
    // ends; from a user preset, to the last (-1) or the first (+1).
    void stepPreset (int delta);

    // The program stepPreset moves to, from `current` in the menu order `order`; -1 when the
    // order is empty.
    static int presetAfter (const std::vector<int>& order, int current, bool userLoaded, int delta);

    // The user preset's name when one is loaded, else the current program's name.
    juce::String presetName() const;

    // The settings menu: window sizes, MIDI, notices, About (ids 1, 2, 175 .. 300).
    void showSettingsMenu();
    juce::PopupMenu buildSettingsMenu();
    void chooseSettingsItem (int id);

    void showAbout();

    // Where and how a header menu opens: at `anchor`, in the kit's look and menu scale.
    juce::PopupMenu::Options menuOptions (juce::Component& anchor);

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on macOS); Escape cancels a pending learn.
    bool keyPressed (const juce::KeyPress& key) override;

    // The switch and choice commands of the engage key, the foot keys and the choice rows.
    void toggleEngage();
    void toggleParam (const char* paramID);
    void setParam (const char* paramID, float plainValue);

    // Shows a popup menu asynchronously and calls `done` once, on the message thread, with the
    // chosen id (0 when nothing was chosen). By default juce::PopupMenu::showMenuAsync; a test
    // may answer for the user instead. `done` does nothing once the editor is gone.
    using MenuLauncher = std::function<void (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                             std::function<void (int)> done)>;
    MenuLauncher launchMenu;

    // The online manual's address: https, on the maker's web site.
    static juce::String manualAddress();

    //==============================================================================
    // Preset file choosers and messages (EditorChoosers.cpp).

    // What one file dialog shows.
    struct ChooserRequest
    {
        juce::String title;
        int flags = 0;       // juce::FileBrowserComponent mode flags
        juce::String filter;
        juce::File start;    // the folder, or the suggested file, the dialog opens at
    };

    // Shows the system's file dialog and calls `chosen` with the file when the user confirms;
    // nothing happens on cancel or once the editor is gone. One dialog at a time: a new one
    // closes the previous one. The working directory is the same afterwards as before.
    void launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> chosen);
    void launchLoadChooser();
    void launchSaveChooser();

    // Load or save one preset file; a failure is shown in a message box. The keys are
    // refreshed either way. True when it worked.
    bool loadPresetFile (const juce::File& file);
    bool savePresetFile (const juce::File& file);

    // A modal box with the title, the message and one "OK" button (Return or Escape); returns at
    // once. The editor closes its own boxes when it goes.
    void showMessage (const juce::String& title, const juce::String& message);

    //==============================================================================
    // MIDI learn menus (EditorLearn.cpp).

    // The learn menu of the parameter with that identifier (empty when there is none): its name,
    // "MIDI Learn" or "Cancel MIDI Learn" (1 / 4), "Forget CC n (channel c)" or the disabled
    // "No MIDI controller mapped" (2), "Clear all MIDI mappings" (3).
    juce::PopupMenu learnMenuFor (const juce::String& paramID) const;
    // Shows it at the mouse pointer; every control with a parameter calls it on a context click.
    void showLearnMenu (const juce::String& paramID);
    void learnChosen (const juce::String& paramID, int id);
    // Starts a learn for the parameter as its menu's "MIDI Learn" does (a host's own request).
    void learn (const juce::String& paramID);
    // The reaction to the learn manager's state: completes the pending learn with the captured
    // controller, or cancels a capture nobody asked for.
    void learnStateChanged();
    void cancelLearn();

    // The identifier of the parameter whose learn is pending; empty when none is.
    const juce::String& pendingLearn() const noexcept { return learnTarget; }

    //==============================================================================
    // The knob of a parameter: "tilt" and "speed" have one, any other identifier none.
    spczkit::RoomKnob* knob (const juce::String& paramID) const;

    //==============================================================================
    // Resizes the editor to `scale` (clamped to 0.75..2.0) times the design size.
    void setScale (float scale);

    // Whether an editor of `scale` fits on the display under it (the primary display when it is
    // not showing); true when there is no display at all.
    bool sizeFits (float scale) const;

    // Whether a display whose user area is `userArea` takes an editor of `scale`: at least
    // 960 x scale wide and 600 x scale + 32 high.
    static bool fitsUserArea (juce::Rectangle<int> userArea, float scale);

    // Ticks per second of the frame loop: 4 while idling; else displayHz, halved (never below 4)
    // when pixelsPerUnit x width / 960 is above 1.5.
    static int tickRate (bool idling, double pixelsPerUnit, int width);

    // The rate the frame loop runs at now (tickRate for this editor); a driver that ticks an
    // editor off the screen ticks it at this rate.
    int currentTickRate() const;

    // The texts the readout shows now (FREQUENCY label, frequency, NOTE label, note, cents when
    // present, LEVEL label, level, status), as the host program prints them.
    juce::StringArray readoutTexts() const;

    // The view of the readout last handed over.
    spczkit::Readout::View readoutView() const;

    // The picture last handed to the display.
    const spczkit::SpectrumView::Picture& currentPicture() const;

    // The clock of the frame loop in milliseconds (juce::Time::getMillisecondCounterHiRes by
    // default). Only differences between two readings are used.
    std::function<double()> clockMs;

    //==============================================================================
    // One pixel column of the spectrum plot and the FFT bins it covers.
    struct Column
    {
        int firstBin = 0;            // first bin inside the column
        int lastBin = -1;            // last bin inside the column; below firstBin when none is
        double centreBin = 0.0;      // the centre frequency as a fractional bin index
        float octavesFrom1k = 0.0f;  // log2 (centre / 1000), for the tilt
        bool inRange = false;        // the centre lies below half the sample rate
    };

    // The column table for `columns` plot columns over an FFT of `fftSize` points at
    // `sampleRate`, and one spectrum (power per bin) turned into dB per column with the tilt
    // added at each column's centre; columns at or above half the sample rate are NaN.
    static std::vector<Column> columnTableFor (int columns, double sampleRate, int fftSize);
    static void fillColumns (const std::vector<Column>& table, const std::vector<float>& spectrum,
                             int fftSize, float tilt, std::vector<float>& out);

    // The design canvas: 960 x 600 in its own coordinates, scaled by the editor's transform.
    class Content : public juce::Component
    {
    public:
        explicit Content (VantleEditor& owner);

        void paint (juce::Graphics& g) override;

        // The product line ("VEYRANT" in bold, then "SPECTRUM ANALYZER"), fitted into x 24..234.
        vantle::Layout layout() const;

        // "RANGE", "RESOLUTION" and "SOURCE" above their choice rows.
        vantle::Layout groupLabels() const;

        VantleEditor& editor;
    };

    // Stores the window scale 500 ms after the last resize.
    using SaveSize = windowsize::SaveSize;

    // Every control's tooltip: a title, a line break and a body.
    struct Tips
    {
        static const char* const spectrum;
        static const char* const readout;
        static const char* const range;
        static const char* const resolution;
        static const char* const tilt;
        static const char* const speed;
        static const char* const source;
        static const char* const menu;
        static const char* const save;
        static const char* const presetField;
        static const char* const previous;
        static const char* const next;
        static const char* const a;
        static const char* const b;
        static const char* const copy;
        static const char* const undo;
        static const char* const redo;
        static const char* const settings;
        static const char* const help;
        static const char* const engage;
        static const char* const peak;
        static const char* const reset;
        static const char* const ref;
        static const char* const freeze;

        // One tip per choice of each choice row, in choice order.
        static juce::StringArray rangeChoices();
        static juce::StringArray resolutionChoices();
        static juce::StringArray sourceChoices();
    };

    // The surface finish given to every kit control (pearl) and the display's frame rate.
    static constexpr int finish = 4;
    static constexpr int displayHz = 20;

    // Design size and the layout boxes, in design units.
    static constexpr int designWidth = 960;
    static constexpr int designHeight = 600;
    static const juce::Rectangle<int> rangeBox, resolutionBox, viewBox, sourceBox, readoutBox,
                                      peakBox, resetBox, refBox, freezeBox;

private:
    friend struct VantleEditorProbe;

    // Builds one choice row or one knob of a parameter, wires it and adds it to the canvas.
    void makeChoice (std::unique_ptr<spczkit::ChoiceKeys>& row, const char* paramID, juce::StringArray labels,
                     juce::Rectangle<int> box, juce::String tooltip, juce::StringArray choiceTips);
    void makeKnob (std::unique_ptr<spczkit::RoomKnob>& knob, const char* paramID, juce::String name,
                   juce::Point<float> centre, juce::String tooltip);

    // EditorFrameLoop.cpp
    void updateTimer();
    void refreshSpectrum (double seconds, float refPeak);
    void columnsOf (const spcz::SpectrumAnalyser& analyser, bool peak, float tilt,
                    std::vector<float>& out);
    void driveLights (double seconds, float mainPeak);
    void refreshKeys();
    int plotColumns() const;

    // Hooks of the update service and the notices overlay (EditorServices.cpp).
    void checkForUpdates();
    void addNoticesItem (juce::PopupMenu& menu);

    // After a preset file operation: a box titled `failureTitle` with the reason when it failed,
    // then the keys refreshed; returns ok.
    bool reportPresetOutcome (bool ok, const juce::String& failureTitle, const juce::String& reason);

    // Closes the message boxes this editor opened and that are still open.
    void closeOwnBoxes();

    // Shows a failed opening of the presets folder or the manual in a box titled `failureTitle`.
    void reportOpen (const juce::String& failureTitle, const spcz::platform::Opener::Result& result);

    // Gives the keyboard back to the editor after one of its own menus, boxes or file dialogs
    // closed: on Linux a menu or box takes the window system's focus when it is clicked and hands
    // it to the desktop when it goes, so the shortcuts would reach nothing until the next click.
    void regainKeyboardFocus();

    // The wordmark's picture for a physical pixel scale (see wordmarkPlate).
    const juce::Image& wordmarkFor (float scale);

    //==============================================================================
    // The processor with its own type. It hides the framework's AudioProcessorEditor::processor on
    // purpose: both name the same object, and the editor's code uses the typed one.
   #if defined (__clang__)
    #pragma clang diagnostic push
    #pragma clang diagnostic ignored "-Wshadow-field"
   #endif
    SPCZProcessor& processor;
   #if defined (__clang__)
    #pragma clang diagnostic pop
   #endif
    SceneArt scene;
    vantle::Fonts fonts;
    vantlekit::KitFonts kitFonts;
    std::unique_ptr<vantle::LookAndFeel> lookAndFeel;
    juce::Image wordmark;
    // The wordmark reduced by area averaging to its size in pixels at the canvas's physical
    // pixel scale, and that scale (the software renderer samples a picture that it shrinks tenfold
    // at a few points only, which breaks the thin letters).
    juce::Image wordmarkPlate;
    float wordmarkPlateScale = 0.0f;
    Content content;
    std::unique_ptr<motion::LogoView> logo;
    std::unique_ptr<spczkit::SpectrumView> view;
    std::unique_ptr<spczkit::Readout> readout;
    std::unique_ptr<spczkit::RoomKnob> tiltKnob, speedKnob;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> attachments;  // destroyed before the knobs
    std::unique_ptr<spczkit::ChoiceKeys> rangeKeys, resolutionKeys, sourceKeys;

    vantle::DarkKey menuKey, saveKey, previousKey, nextKey, aKey, bKey, copyKey, undoKey, redoKey,
                    settingsKey, helpKey;
    vantle::PresetField presetField;
    vantle::LedMeter inMeter, refMeter;
    vantle::EngageKey engageKey;
    spczkit::FootKey peakKey, resetKey, refKey, freezeKey;

    juce::TooltipWindow tooltips;

    // Frame-loop and learn state.
    juce::RangedAudioParameter* bypassParam = nullptr;
    std::atomic<bool> knobsDirty { true };
    std::vector<Column> columnTable;
    int columnBins = 0;
    int columnCount = 0;
    double columnBinHz = 0.0;
    double lastTickMs = 0.0;
    double quietSeconds = 0.0;
    double refSilentSeconds = 0.0;
    bool idling = false;
    int tickCount = 0;
    bool meterTick = true;
    float heldPeaks[4] {};
    double heldSeconds = 0.0;
    spczkit::SpectrumView::Lights shownLights;
    float lightLevel = 0.0f;
    float glowLevel = 0.0f;
    float glowTarget = 0.0f;
    double glowHz = 1000.0;
    double loudestHz = 1000.0;
    juce::String learnTarget;

    SaveSize saveSize;
    bool sizeLoaded = false;

    // The third-party notices, a hidden child over the whole editor until opened.
    talmnotices::Overlay notices;

    // The update service; its card covers the editor while it shows.
    talmsamples::update::UpdateChecker updates;

    // Chooser, message and opener state.
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Array<juce::File> userPresetFiles;
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> boxes;  // the message boxes this editor opened
    spcz::platform::Opener opener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantleEditor)
};
