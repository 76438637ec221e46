// A software renderer that also records every glyph it is asked to draw, with the colour in
// force, for tests of how texts are drawn.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace testsupport
{

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph { juce::Point<float> position; juce::Colour colour; };

    explicit GlyphRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    void setFill (const juce::FillType& fill) override
    {
        colour = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back ({ { t.getTranslationX(), t.getTranslationY() }, colour });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<Glyph> glyphs;
    juce::Colour colour;
};

} // namespace testsupport
