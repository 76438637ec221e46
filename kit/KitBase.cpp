/*
 * Supplies the shared colour sets, picks fonts, and measures and draws laid-out texts for both kit
 * namespaces. The two font getters go through one helper, so both follow the same fallback, while
 * the two text records draw separately because only one has a halo.
 */
#include "kit/KitBase.h"

namespace
{
juce::Font fontFrom (const juce::Typeface::Ptr& regular, const juce::Typeface::Ptr& bold,
                     bool wantBold, float height, float kerning)
{
    // A missing face is not replaced by the other weight: a null bold gives the system font in
    // bold, even when the regular face is set.
    const auto& face = wantBold ? bold : regular;

    juce::Font font = face != nullptr ? juce::Font (face).withHeight (height)
                                      : juce::Font (height, wantBold ? juce::Font::bold
                                                                     : juce::Font::plain);
    if (kerning != 0.0f)
        return font.withExtraKerningFactor (kerning);

    return font;
}
} // namespace

namespace vantle
{

const Palette& palette()
{
    static const Palette shared;
    return shared;
}

juce::Font Fonts::get (bool wantBold, float height, float kerning) const
{
    return fontFrom (regular, bold, wantBold, height, kerning);
}

juce::Rectangle<float> TextItem::ink() const
{
    juce::GlyphArrangement glyphs;
    // The line is first laid out at the origin, then justifyGlyphs moves it into the area, so only
    // the width matters here.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(),
                          area.getWidth(), area.getHeight(), justification);

    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds();
}

void TextItem::draw (juce::Graphics& g) const
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

} // namespace vantle

namespace vantlekit
{

const Inks& inks()
{
    static const Inks shared;
    return shared;
}

juce::Font KitFonts::get (bool wantBold, float height, float kerning) const
{
    return fontFrom (regular, bold, wantBold, height, kerning);
}

const std::array<juce::Point<float>, 5>& TextItem::haloOffsets()
{
    static const std::array<juce::Point<float>, 5> offsets { {
        { 0.0f, 1.0f }, { 1.0f, 0.0f }, { -1.0f, 0.0f }, { 0.0f, -1.0f }, { 0.0f, 1.6f } } };
    return offsets;
}

void TextItem::draw (juce::Graphics& g) const
{
    g.setFont (font);

    if (halo)
    {
        // The halo goes first so the text lands on top. Its copies overlap, so a translucent
        // haloColour builds up where they do.
        g.setColour (haloColour);
        for (const auto& offset : haloOffsets())
            g.drawText (text, area + offset, justification, false);
    }

    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

} // namespace vantlekit
