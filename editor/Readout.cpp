/*
 * Turns one frequency and level reading into the texts of a small panel and paints them over a
 * cached picture. set() filters an incoming view twice, first by a dead band on its numbers and
 * then by comparing the laid-out texts, so a repaint is asked for only when something visible
 * differs. checkLayout() is where the texts are made, both for set() and for a paint that comes
 * before set() has stored any. The background is rebuilt inside paint(), since the pixel scale
 * comes from the graphics context.
 */
#include "editor/Readout.h"

#include "editor/PictureFunctions.h"
#include "editor/SceneArt.h"
#include "processor/Parameters.h"
#include "processor/SpecAnalyser.h"

#include <algorithm>
#include <cmath>

namespace spczkit
{

namespace
{
vantle::TextItem plain (const vantlekit::TextItem& item)
{
    vantle::TextItem out;
    out.text = item.text;
    out.font = item.font;
    out.area = item.area;
    out.justification = item.justification;
    out.colour = item.colour;
    return out;
}

bool sameFlags (const Readout::View& a, const Readout::View& b) noexcept
{
    return a.hasValue == b.hasValue && a.atPointer == b.atPointer && a.peakFound == b.peakFound;
}
} // namespace

Readout::Readout (const vantlekit::KitFonts& kitFonts, juce::Colour accentColour, SceneArt* sceneArt)
    : fonts (kitFonts), accent (accentColour), scene (sceneArt)
{
    setName ("Readout");
    setInterceptsMouseClicks (true, false);
    // An opaque component spares the parent from painting behind it, so paint() has to fill the
    // whole bounds; the background picture does that.
    setOpaque (true);
}

void Readout::set (const View& incoming)
{
    View next = incoming;
    // Nothing sensible to format: show the placeholders. A view without a value is reset too,
    // so that a stored NaN never defeats the dead band of the next view.
    if (! std::isfinite (next.hz) || ! std::isfinite (next.db))
        next = View {};

    // The comparison is with the last accepted view, not the last one offered, so a slow drift
    // still gets through: after 440.00 Hz, 440.03 is ignored and 440.06 is taken. A changed flag
    // passes whatever the numbers are.
    if (sameFlags (next, view)
        && std::abs (next.hz - view.hz) < 0.05
        && std::abs (next.db - view.db) < 0.05f)
        return;

    view = next;
    auto items = checkLayout().texts;

    // The cents line makes eight texts instead of seven, so the counts can differ. They have to be
    // compared first, because std::equal reads as many old texts as there are new ones.
    const bool same = items.size() == texts.size()
        && std::equal (items.begin(), items.end(), texts.begin(),
                       [] (const vantle::TextItem& a, const vantle::TextItem& b)
                       { return a.text == b.text && a.colour == b.colour; });
    if (same)
        return;

    texts = std::move (items);
    ++repaints;
    repaint();
}

vantle::Layout Readout::checkLayout() const
{
    const auto& palette = vantle::palette();
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    // Three equal columns inside the side margins: a width of 316 gives columns of 100, starting
    // at x 10, 110 and 210, with texts 96 wide.
    const float colW = std::max (0.0f, w - 16.0f) / 3.0f;

    juce::String values[3] = { placeholder, placeholder, placeholder };
    juce::String cents;
    if (view.hasValue)
    {
        values[0] = SPCZParams::hzText (view.hz);
        const auto note = spcz::noteOf (view.hz);
        values[1] = note.name;
        cents = SPCZParams::centsText (note.cents);
        values[2] = SPCZParams::levelText (view.db);
    }

    static const char* const labels[3] = { "FREQUENCY", "NOTE", "LEVEL" };
    const auto valueColour = view.hasValue ? palette.text : palette.textDim;

    vantle::Layout layout;
    for (int i = 0; i < 3; ++i)
    {
        const float x = 10.0f + static_cast<float> (i) * colW;

        vantle::TextItem label;
        label.text = labels[i];
        label.font = fonts.get (true, 9.5f, 0.14f);
        label.area = { x, 6.0f, colW - 4.0f, 13.0f };
        label.justification = juce::Justification::centred;
        label.colour = palette.textDim;
        layout.texts.push_back (label);

        layout.texts.push_back (plain (fitted (fonts, values[i], true, 19.0f, 11.0f, 0.02f,
                                               { x, 22.0f, colW - 4.0f, 24.0f },
                                               juce::Justification::centred, valueColour)));

        if (i == 1 && cents.isNotEmpty())
            layout.texts.push_back (plain (fitted (fonts, cents, false, 10.5f, 8.5f, 0.08f,
                                                   { 10.0f + colW, 49.0f, colW - 4.0f, 13.0f },
                                                   juce::Justification::centred, palette.textDim)));
    }

    vantle::TextItem status;
    status.text = ! view.hasValue ? noPeakText
                : (view.atPointer ? (view.peakFound ? peakAtPointerText : atPointerText)
                                  : loudestPeakText);
    status.font = fonts.get (true, 9.5f, 0.16f);
    // The line ends 6 units above the bottom edge: at a height of 80 it starts at 6 + 68 - 13 = 61
    // and ends at 74.
    status.area = { 8.0f, 6.0f + std::max (0.0f, h - 12.0f) - 13.0f, std::max (0.0f, w - 16.0f), 13.0f };
    status.justification = juce::Justification::centred;
    status.colour = view.hasValue ? accent : palette.textDim;
    layout.texts.push_back (status);

    layout.shapes.push_back ({ getLocalBounds().toFloat() });
    return layout;
}

juce::Image Readout::renderBackground (float s) const
{
    const int w = getWidth(), h = getHeight();
    const auto bounds = getBounds();

    // The crop uses the position in the parent as scene coordinates, so the picture lines up only
    // while the parent shares the design canvas's coordinates.
    juce::Image picture = scene != nullptr
        ? scene->crop (bounds.toFloat(), s)
        : juce::Image (juce::Image::RGB,
                       std::max (1, juce::roundToInt (static_cast<float> (w) * s)),
                       std::max (1, juce::roundToInt (static_cast<float> (h) * s)), true);

    glass::apply (picture, s);
    {
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (s));
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        // The half-unit inset puts the one-unit stroke on whole units just inside the edge instead
        // of cutting it in half there.
        g.drawRoundedRectangle (0.5f, 0.5f,
                                static_cast<float> (std::max (0, w - 1)),
                                static_cast<float> (std::max (0, h - 1)), 8.0f, 1.0f);
    }
    return pictures::from (picture);
}

void Readout::paint (juce::Graphics& g)
{
    const float s = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The bounds are compared rather than the size alone, because a panel that only moved lies
    // over another part of the scene.
    if (! background.isValid() || std::abs (s - builtScale) > 0.001f || getBounds() != builtBounds)
    {
        background = renderBackground (s);
        builtScale = s;
        builtBounds = getBounds();
    }

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / builtScale), false);
    }

    std::vector<vantle::TextItem> fresh;
    // A view equal to the default one never passes the dead band in set(), so texts can still be
    // empty here; the placeholders are then laid out for this paint alone.
    if (texts.empty())
        fresh = checkLayout().texts;
    const auto& items = texts.empty() ? fresh : texts;
    for (const auto& item : items)
        item.draw (g);
}

} // namespace spczkit
