#pragma once

#include "kit/KitBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SceneArt;

namespace spczkit
{

// The panel under the right half of the spectrum display: FREQUENCY, NOTE (with the cents on a
// line below) and LEVEL, and a status line saying what the values describe. The editor hands it
// one View per frame through set(); the readout repaints only when a shown text or its colour
// changes. Its background is the scene behind it under the display's glass and outline, cached
// per pixel scale and position. Message thread only.
class Readout : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    // What the readout shows.
    struct View
    {
        bool hasValue = false;   // there is a value to show
        bool atPointer = false;  // taken at the pointer's frequency (else the loudest peak)
        bool peakFound = false;  // a spectral peak was found near the pointer
        double hz = 0.0;         // frequency in Hz
        float db = -200.0f;      // level in dB
    };

    Readout (const vantlekit::KitFonts& fonts, juce::Colour accent, SceneArt* scene);

    // Takes the view of a frame. Changes of less than 0.05 Hz and 0.05 dB with the same flags
    // are ignored; a view whose hz or db is not finite counts as having no value.
    void set (const View& view);

    // The view last accepted.
    const View& currentView() const noexcept { return view; }

    // The texts for the current view (FREQUENCY label, frequency, NOTE label, note, cents when
    // present, LEVEL label, level, status) and one shape, the local bounds.
    vantle::Layout checkLayout() const;

    // The texts last laid out by set() (empty until the first accepted change).
    const std::vector<vantle::TextItem>& shownTexts() const noexcept { return texts; }

    // How many times set() has asked for a repaint.
    int repaintCount() const noexcept { return repaints; }

    // The background picture at a physical pixel scale: the scene crop under the component's
    // bounds in its parent (black without scene art), the glass, and a faint white outline.
    juce::Image renderBackground (float scale) const;

    void paint (juce::Graphics& g) override;

    // Texts of the readout.
    static constexpr const char* placeholder = "--";
    static constexpr const char* peakAtPointerText = "PEAK AT THE POINTER";
    static constexpr const char* atPointerText = "AT THE POINTER";
    static constexpr const char* loudestPeakText = "LOUDEST PEAK";
    static constexpr const char* noPeakText = "NO PEAK";

private:
    const vantlekit::KitFonts& fonts;
    juce::Colour accent;
    SceneArt* scene = nullptr;

    View view;
    std::vector<vantle::TextItem> texts;
    juce::Image background;
    float builtScale = -1.0f;
    juce::Rectangle<int> builtBounds;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
};

} // namespace spczkit
