// The product's wordmark in the editor's header: the badge with its peak mark and VEYRANT in
// glassy capitals, the descriptor line under it, and a soft cyan glow behind the letters that
// follows the input level in nine steps.
//
// The logo composes its pictures from a crop of the background scene, so it blends into it. The
// expensive layers (backdrop with vignette, glow silhouette, the layered letters) are built once
// per physical pixel scale at the first paint (and again when the logo is moved or resized); each
// glow step's frame is composed on first use and kept until then. Every later paint is one image
// draw.
//
// Opaque, and transparent to mouse clicks. Message thread only.
#pragma once

#include "editor/SceneArt.h"
#include "kit/KitBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace motion
{

class LogoView : public juce::Component
{
public:
    LogoView (SceneArt& scene, const vantle::Fonts& fonts, juce::String descriptor);

    void paint (juce::Graphics& g) override;

    // The glow step (0..8) shown by the next paint. Values outside 0..8 are clamped. Returns
    // whether the step changed (the caller then repaints).
    bool setGlowStep (int step);
    int getGlowStep() const noexcept { return glowStep; }

    // The step for a light level of 0..1: round (level x 8), the level clamped first (so an
    // infinite level gives 0 or 8); 0 for a level that is not a number.
    static int stepFor (float level);

    // The descriptor line, in local coordinates.
    vantle::Layout layout() const;

    // The outlines, in design units with the origin at the letter origin.
    const juce::Path& letterOutlines() const noexcept { return letters; }
    const juce::Path& peakOutline() const noexcept    { return peakMark; }

    // The letter origin in local coordinates: design point (300, 52) minus the component's
    // position.
    juce::Point<float> letterOrigin() const;

    // The strip over the gap after the V that stays free of letter paint (the glow behind the
    // letters fades across it as across the other gaps), in local design units.
    juce::Rectangle<int> exclusionBox() const;

    // The built pictures and the scale they were built for (-1 before the first build), and how
    // many times they were built.
    float getBuiltScale() const noexcept                 { return builtScale; }
    const juce::Image& frame (int step) const            { return frames[(size_t) juce::jlimit (0, 8, step)]; }
    const juce::Image& backdropImage() const noexcept    { return backdrop; }
    int getBuildCount() const noexcept                   { return buildCount; }

    static constexpr float descriptorSize = 16.0f;
    static constexpr float descriptorTracking = 0.08f;

private:
    void build (float scale);
    juce::Image silhouetteGlow (float scale, juce::Point<float> origin, int width, int height) const;
    void drawLetters (juce::Graphics& g, juce::Point<float> origin) const;
    juce::Path heavyLetters() const;

    SceneArt& scene;
    const vantle::Fonts& fonts;
    juce::String descriptor;
    juce::Path letters;
    juce::Path peakMark;
    juce::Image backdrop;
    juce::Image glow;
    juce::Image face;
    std::array<juce::Image, 9> frames;
    float builtScale = -1.0f;
    juce::Rectangle<int> builtBounds;
    int glowStep = 0;
    int buildCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoView)
};

} // namespace motion
