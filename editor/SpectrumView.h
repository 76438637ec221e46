#pragma once

#include "kit/KitBase.h"
#include "platform/windows/PictureStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class SceneArt;

namespace spczkit
{

// Integer blending with weights out of 256: a weight w (0..256) moves a channel value c toward a
// target t as c + floor((t - c) x w / 256); w = 0 leaves c, w = 256 gives t.
namespace blend
{
// One channel (c and t in 0..255). Written as (c (256 - w) + t w) >> 8, which never goes
// negative, so it rounds down for darker targets too.
constexpr int channel (int c, int t, int w) noexcept
{
    return (c * (256 - w) + t * w) >> 8;
}
} // namespace blend

struct SpectrumViewProbe;  // test and benchmark access to the internals

// The spectrum display: over a piece of the background scene, the average spectrum of the main
// input as a filled trace, the peak hold as a thin white line, the sidechain spectrum as a
// reference trace, a marker on the readout's peak, a faint line at the pointer, a light band
// following the input level, a glow under the loudest frequency and small legend and state tags.
//
// The editor hands it one Picture and one Lights per frame, inside an update batch. The view
// keeps cached pictures of its static layer at physical pixel scale and a composed frame picture
// that paint() draws; each update recomposes and repaints only the rectangles where what the
// frame shows changed. Message thread only.
class SpectrumView : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    // One display frame, moved in by set(). Column values may be NaN (no value there).
    struct Picture
    {
        std::vector<float> average;  // dB of the average spectrum, spread over the plot columns
        std::vector<float> peak;     // dB of the peak hold
        std::vector<float> ref;      // dB of the reference (sidechain) spectrum
        bool hasMain = false;        // the main analyser has a spectrum
        bool hasRef = false;         // the reference analyser has a spectrum
        bool peakOn = true;          // the peak line is switched on
        bool refOn = false;          // the reference is switched on
        bool refSilent = false;      // the sidechain has been silent
        bool frozen = false;         // the display is frozen
        bool bypassed = false;       // the plug-in is bypassed
        float topDb = 0.0f;          // dB at the top of the plot
        float rangeDb = 90.0f;       // dB range of the plot
        float gridStepDb = 15.0f;    // dB between horizontal grid lines
        bool hasMarker = false;      // a marker is shown
        double markerHz = 0.0;       // marker frequency in Hz
        float markerDb = 0.0f;       // marker level in dB
    };

    // The light levels of a frame.
    struct Lights
    {
        float light = 0.0f;  // strength of the light band near the top of the plot, 0..1
        float glow = 0.0f;   // strength of the glow under the loudest frequency, 0..1
        double hz = 1000.0;  // frequency under which the glow stands
    };

    // What one frame picture shows. Positions in picture pixels except pointerX and marker,
    // which are in component units.
    struct FrameState
    {
        std::vector<float> avgY;   // y of the average trace per picture column, NaN where none
        std::vector<float> peakY;  // y of the peak line
        std::vector<float> refY;   // y of the reference trace
        std::vector<int> fillTop;  // first row of the fill under the average, per column
        std::vector<int> glow;     // glow weight per column, 0..256
        bool showMain = false, showPeak = false, showRef = false;
        int lightAlpha = 0;        // strength of the light band, 0..256
        int glowX0 = 0, glowX1 = 0;  // columns [glowX0, glowX1) that may carry glow
        float glowCentre = 0.0f;   // picture x of the glow's centre
        float glowLevel = 0.0f;    // the lights' glow value
        float pointerX = -1.0f;    // x of the pointer line, -1 for none
        bool markerShown = false;
        juce::Point<float> marker;
        bool bypassed = false, refOn = false, refSilent = false, frozen = false;
        bool valid = false;        // describes the frame picture as drawn
    };

    // Width of an update strip in component units.
    static constexpr int stripWidth = 220;

    // fonts must outlive the view; scene may be null (the static layer is then drawn over
    // black) and is not owned.
    SpectrumView (const vantlekit::KitFonts& fonts, juce::Colour accent, SceneArt* scene);
    ~SpectrumView() override;

    // Takes the frame's picture (the caller's vectors are left empty). A new top, range or grid
    // step rebuilds the static layer at the next paint; an unchanged picture does nothing.
    void set (Picture&& picture);

    // Takes the frame's lights: levels move in steps of 1/32 with a dead band of 3/128, and the
    // glow's frequency follows only moves of 3 units or more on the axis. Non-finite values
    // count as absent (0 for the levels; the stored frequency is kept).
    void setLights (Lights lights);

    // Update batches: an update asked for inside a batch runs once when the outermost closes.
    void beginBatch();
    void endBatch();

    // Called on a plain click (not with the right button or Control, and not after a drag of
    // more than 3 units).
    std::function<void()> onClick;

    // Called with the new frequency under the pointer, 0 when the pointer left the plot.
    std::function<void (double)> onPointer;

    // The plot rectangle in component units: (40, 8, W, H).
    juce::Rectangle<float> plot() const;

    // The frequency under the pointer, 0 when the pointer is not over the plot.
    double pointerFrequency() const noexcept { return pointerHz; }

    // The picture last handed over and the lights as last accepted.
    const Picture& currentPicture() const noexcept { return current; }
    Lights currentLights() const noexcept { return lights; }

    // The store the pictures are made in (defaultStore() at first). Changing it rebuilds every
    // picture at the next paint.
    void setPictureStore (pictures::Store store);
    pictures::Store pictureStore() const noexcept { return store; }

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    friend struct SpectrumViewProbe;

    // SpectrumView.cpp
    void update();
    void stateNow (FrameState& state);
    void columnsY (const std::vector<float>& values, std::vector<float>& ys) const;
    void composeWhole();
    void recomposeChanged (const juce::RectangleList<int>& list, int lightTop, int lightBottom,
                           int glowTopRow, int strip);
    static bool samePicture (const Picture& a, const Picture& b);
    static bool sameValues (const std::vector<float>& a, const std::vector<float>& b);
    void pointerAt (juce::Point<float> position);
    void pointerTo (double hz);
    void repaintArea (juce::Rectangle<int> area);
    float xOf (double hz) const;
    float yOf (float db) const;
    juce::Point<float> markerAt (double hz, float db) const;  // component units, ring inside the plot
    float plotWidth() const;
    float plotHeight() const;

    // SpectrumViewStatic.cpp
    void build (float scale);
    vantle::Layout staticLayout() const;
    vantle::Layout tagLayout() const;
    juce::Image tinted (const juce::Image& picture, float amount) const;

    // SpectrumViewCompose.cpp
    void relight (const FrameState& state, juce::Rectangle<int> area);
    void composeRect (const FrameState& state, juce::Rectangle<int> area);
    void composeRects (const FrameState& state, const juce::Rectangle<int>* areas, size_t count,
                       bool keptRuns = false);
    void composeArea (const FrameState& state, juce::Image::BitmapData& out,
                      const juce::Image::BitmapData& upper, const juce::Image::BitmapData& lower,
                      bool oneSource, juce::Rectangle<int> area, bool keptRuns);
    void drawOverlays (const FrameState& state, const juce::RectangleList<int>& list);
    void drawOverlaysIn (const FrameState& state, const juce::RectangleList<int>& clip,
                         juce::Rectangle<int> bounds);
    void drawSpans (juce::Image::BitmapData& bitmap, const std::vector<float>& ys,
                    juce::Colour colour, float alpha, float width,
                    juce::Rectangle<int> area) const;
    struct Runs;
    void drawRuns (juce::Image::BitmapData& bitmap, const Runs& runs, juce::Colour colour,
                   float alpha, juce::Rectangle<int> area) const;

    const vantlekit::KitFonts& fonts;
    juce::Colour accent;
    SceneArt* scene = nullptr;

    Picture current;
    Lights lights;
    double pointerHz = 0.0;

    juce::Image base, lit, baseTinted, litTinted;
    juce::Image frame;
    juce::Image mixed, mixedTinted;
    float builtScale = -1.0f;
    juce::Rectangle<int> builtBounds;
    int plotX0 = 0, plotX1 = 0, plotTop = 0, plotBottom = 0;
    std::vector<int> lightRows, glowRows;
    std::vector<int> dirtyTop, dirtyBottom;
    std::vector<int> weights;
    std::vector<std::pair<int, int>> glowRuns;  // scratch of update: columns whose glow changed
    std::vector<uint16_t> byteWeights;  // weights per byte of a row segment, for relight
    std::vector<int> columnOrder;       // scratch of composeRect: columns by fill top
    std::vector<int> bucketStart;       // scratch of composeRect: where each fill top's columns start
    std::vector<int> bucketFill;        // scratch of composeRect: next free place of each bucket
    std::vector<juce::uint8> selectMask;  // scratch of composeRect: fill bytes of a row
    // Where each picture column reads the column values (index, next index, fraction), for one
    // number of values, scale and plot size; kept by columnsY.
    struct Spread
    {
        int n = -1;
        float scale = 0.0f, plotWidth = 0.0f;
        int x0 = 0, x1 = 0;
        struct Entry
        {
            int i, j;
            float f;
        };
        std::vector<Entry> at;
    };
    mutable Spread spreadTable;

    // The runs of the three traces (reference, peak, average) per picture column, [lo, hi), hi <= lo
    // for none: those of drawn when runsValid, and those being computed by update.
    struct Runs
    {
        std::vector<float> lo, hi;
    };

    std::array<Runs, 3> runsDrawn, runsNext;
    bool runsValid = false;
    std::vector<juce::Rectangle<int>> work;   // scratch of update: the rectangles recomposed
    std::vector<int> coverCount;              // scratch of update: rectangles covering each column
    std::vector<std::pair<int, int>> cover;   // scratch of update: their rows, four per column
    juce::RectangleList<int> overlayClip;     // scratch of update: the recomposed pixels
    FrameState drawn, next;
    bool needsFull = true;
    bool pending = false;
    int batchDepth = 0;

    pictures::Store store = pictures::defaultStore();

    // The legend and state tags as last drawn, kept while their flags, box and scale stay.
    juce::Image tagSprite;
    int tagSpriteKey = -1;
    juce::Rectangle<int> tagSpriteBox;

    // The marker as last drawn, kept while it stays at the same place and scale.
    juce::Image markerSprite;
    juce::Point<float> markerSpriteAt;
    juce::Rectangle<int> markerSpriteBox;

    // What the last update repainted (picture rectangles) and how many repaints were asked for;
    // read by the tests.
    juce::RectangleList<int> lastList;
    bool lastWasWhole = false;
    int repaintRequests = 0;
    int updateRuns = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};

} // namespace spczkit
