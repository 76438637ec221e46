/*
 * Turns block peaks into dB levels that rise at once and fall at a fixed rate, then shows them as
 * lit dots and a number. Here push() alone changes the levels: it compares the dot counts and the
 * text before and after, and asks for a repaint of the difference. paint() reads the same levels,
 * lays down the unlit picture, reveals part of the lit one for each row and adds the number. Both
 * take their positions from rowLine(), dotX() and levelArea(), so a repainted area matches what is
 * drawn there.
 */
#include "kit/LedMeter.h"

#include <cmath>

namespace vantle
{
namespace
{
float peakToDb (float peak)
{
    // The logarithm has no usable result for zero, negative or non-finite input, so these give the
    // floor. A peak of 1.0 gives 0 dB, 0.5 about -6 dB.
    if (! std::isfinite (peak) || peak <= 0.0f)
        return LedMeter::floorDb;
    return juce::jmax (LedMeter::floorDb, 20.0f * std::log10 (peak));
}
} // namespace

// The fonts are held by reference, so the Fonts object must outlive the meter.
LedMeter::LedMeter (const Fonts& f, juce::String c)
    : fonts (f), caption (std::move (c))
{
    setInterceptsMouseClicks (false, false);
    // An opaque component gets nothing painted behind it, so paint() has to cover its whole area;
    // the unlit look does so by filling the ground first.
    setOpaque (true);
}

int LedMeter::litDots (float levelDb)
{
    // Sixteen dots over 48 dB make 3 dB per dot: -24 dB gives 0.5 and 8 dots. At -46.5 dB the
    // product is 0.5, which rounds to the even 0, so the row stays dark.
    const auto fraction = juce::jlimit (0.0f, 1.0f, (levelDb + 48.0f) / 48.0f);
    // Nearest integer, ties to the even neighbour (the default rounding mode).
    return (int) std::nearbyint (fraction * (float) dotCount);
}

juce::String LedMeter::levelText (float levelDb)
{
    if (levelDb <= -48.5f)
        return "-INF DB";
    return juce::String (levelDb, 1) + " DB";
}

float LedMeter::rowLine (int row) const
{
    const auto mid = (float) getHeight() / 2.0f;
    return row == 0 ? mid - 5.0f : mid + 4.0f;
}

void LedMeter::push (float peakL, float peakR, double seconds)
{
    // What is on screen now has to be noted before the levels change, as the repaint is worked out
    // from the difference.
    const int oldL = litDots (levelL);
    const int oldR = litDots (levelR);
    const auto oldText = levelText (readoutDb);

    // Written as a negated test so that NaN, which fails every comparison, also becomes zero.
    if (! (seconds > 0.0))
        seconds = 0.0;
    const auto fall = (float) (seconds * (double) fallDbPerSecond);

    auto follow = [fall] (float shown, float peak)
    {
        const auto db = peakToDb (peak);
        // The fall stops at the new peak. With -10 dB shown, a peak of -11 dB and 0.1 s, the fall
        // of 2.6 would reach -12.6, so -11 is kept.
        return shown > db ? juce::jmax (shown - fall, db) : db;
    };
    levelL = follow (levelL, peakL);
    levelR = follow (levelR, peakR);
    readoutDb = juce::jmax (levelR, levelL);

    juce::Rectangle<int> dirty;
    auto add = [&dirty] (juce::Rectangle<float> part)
    {
        if (part.isEmpty())
            return;
        const auto r = part.getSmallestIntegerContainer();
        dirty = dirty.isEmpty() ? r : dirty.getUnion (r);
    };

    const int newCounts[2] = { litDots (levelL), litDots (levelR) };
    const int oldCounts[2] = { oldL, oldR };
    for (int row = 0; row < 2; ++row)
    {
        if (newCounts[row] == oldCounts[row])
            continue;
        // Dots lo to hi - 1 are those that switch. Going from 5 to 8 lit dots repaints dots 5, 6
        // and 7, x from 44 to 63.2, with one unit to spare around each dot's radius of 2.
        const int lo = juce::jmin (oldCounts[row], newCounts[row]);
        const int hi = juce::jmax (oldCounts[row], newCounts[row]);
        const auto left = dotX (lo) - 3.0f;
        const auto right = dotX (hi - 1) + 3.0f;
        const auto line = rowLine (row);
        add ({ left, line - 3.0f, right - left, 6.0f });
    }

    // Comparing the rounded text, not the level, avoids a repaint when the shown decimal stays the
    // same.
    if (levelText (readoutDb) != oldText)
    {
        add (levelArea());
    }

    if (! dirty.isEmpty())
        repaintArea (dirty);
}

juce::Rectangle<float> LedMeter::levelArea() const
{
    return { 0.0f, (float) getHeight() - 15.0f, (float) getWidth(), 13.0f };
}

Layout LedMeter::layout() const
{
    const auto& p = palette();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto letterFont = fonts.get (true, 7.5f, 0.0f);

    auto item = [] (juce::String text, juce::Font font, juce::Rectangle<float> area,
                    juce::Justification just, juce::Colour colour)
    {
        TextItem t;
        t.text = std::move (text);
        t.font = font;
        t.area = area;
        t.justification = just;
        t.colour = colour;
        return t;
    };

    // The order of the texts is relied on: drawLook() takes items 0, 2 and 3, and paint() takes
    // item 1 as the level text.
    Layout out;
    out.texts.push_back (item (caption, fonts.get (true, 11.0f, 0.16f), { 0.0f, 2.0f, w, 14.0f },
                               juce::Justification::centred, p.text));
    out.texts.push_back (item (levelText (readoutDb), fonts.get (false, 10.0f, 0.1f), levelArea(),
                               juce::Justification::centred, p.textDim));
    out.texts.push_back (item ("L", letterFont, { 0.0f, h / 2.0f - 10.0f, 8.0f, 10.0f },
                               juce::Justification::centredLeft, p.textDim));
    out.texts.push_back (item ("R", letterFont, { 0.0f, h / 2.0f - 1.0f, 8.0f, 10.0f },
                               juce::Justification::centredLeft, p.textDim));
    // The strip encloses both rows with half a unit to spare: dots span x 12 to 115 and h / 2 - 7
    // to h / 2 + 6.
    out.shapes.push_back ({ { 11.5f, h / 2.0f - 7.5f, 104.0f, 14.0f } });
    return out;
}

void LedMeter::drawDots (juce::Graphics& g, int row, int lit) const
{
    const auto& p = palette();
    const auto line = rowLine (row);
    for (int i = 0; i < dotCount; ++i)
    {
        // Only the last dot has its own lit colour, so the other lit dots look the same at any
        // level and can come from one fully lit picture.
        if (i < lit)
            g.setColour (i == dotCount - 1 ? p.accent : p.text);
        else
            g.setColour (p.text.withAlpha (0.22f));
        g.fillEllipse (dotX (i) - 2.0f, line - 2.0f, 4.0f, 4.0f);
    }
}

void LedMeter::drawLook (juce::Graphics& g, bool lit) const
{
    g.fillAll (palette().ground);
    for (int row = 0; row < 2; ++row)
        drawDots (g, row, lit ? dotCount : 0);
    const auto texts = layout().texts;
    for (size_t i : { 0u, 2u, 3u })  // caption, "L", "R"
        texts[i].draw (g);
}

void LedMeter::paintDirectly (juce::Graphics& g) const
{
    g.fillAll (palette().ground);

    const auto clip = g.getClipBounds();
    const float levels[2] = { levelL, levelR };
    for (int row = 0; row < 2; ++row)
    {
        const auto line = rowLine (row);
        if (line + 3.0f < (float) clip.getY() || line - 3.0f > (float) clip.getBottom())
            continue;
        drawDots (g, row, litDots (levels[row]));
    }

    for (const auto& t : layout().texts)
        t.draw (g);
}

void LedMeter::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto scale = KeptPicture::scaleOf (g);
    // Size and scale are checked by holds() below; a changed caption or face has to drop both
    // pictures here. The level text's item is also renewed, for its font.
    if (caption != lookCaption || fonts.regular != lookRegular || fonts.bold != lookBold)
    {
        unlitLook.reset();
        litLook.reset();
        lookCaption = caption;
        lookRegular = fonts.regular;
        lookBold = fonts.bold;
        levelItem = layout().texts[1];
    }
    if (! unlitLook.holds (w, h, scale))
        unlitLook.make (w, h, scale, [this] (juce::Graphics& pg) { drawLook (pg, false); });
    unlitLook.drawAtOrigin (g);

    // Each row's lit dots come from the lit look, clipped at a whole unit in the gap after the
    // last lit dot (both looks hold only ground there).
    const float levels[2] = { levelL, levelR };
    for (int row = 0; row < 2; ++row)
    {
        const int lit = litDots (levels[row]);
        if (lit == 0)
            continue;
        const auto line = rowLine (row);
        // With 8 dots lit, the last one ends at 62.2 and the next starts at 64.8, so the cut falls
        // at 63. The gap of 2.6 units leaves room for a whole unit.
        const auto right = (int) std::ceil (dotX (lit - 1) + 2.0f);
        const auto top = (int) std::floor (line - 3.0f);
        const juce::Rectangle<int> span (0, top, right, (int) std::ceil (line + 3.0f) - top);
        if (! g.clipRegionIntersects (span))
            continue;
        // Made on first need, so a meter that has shown no lit dot has no lit picture.
        if (! litLook.holds (w, h, scale))
            litLook.make (w, h, scale, [this] (juce::Graphics& pg) { drawLook (pg, true); });
        // The clip must be restored after each row, or the second row and the text would be cut to
        // the first row's span.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (span);
        litLook.drawAtOrigin (g);
    }

    levelItem.area = levelArea();
    if (g.clipRegionIntersects (levelItem.area.getSmallestIntegerContainer()))
    {
        levelItem.text = levelText (readoutDb);
        levelItem.draw (g);
    }
}

} // namespace vantle
