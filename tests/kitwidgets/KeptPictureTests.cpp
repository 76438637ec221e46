/*
 * Checks that a drawing kept as a picture and put back on the canvas looks the same as the drawing
 * made there directly. `painted` gives both routes the same background, transform and clip, and
 * the test compares the two images channel by channel. It does so for a table of drawings that
 * differ in which rows are fully covered, on two pixel formats and at three scales. A picture has
 * to be made before it is drawn.
 */
#include "kit/KeptPicture.h"

#include "KitWidgetsSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Drawing = std::function<void (juce::Graphics&)>;

/** `paint` on a busy picture of 140 × 90 units at `scale`, with the origin at (8, 4) units (on
    whole pixels at every scale used here) and the clip on the drawing's 120 × 70 units. */
juce::Image painted (juce::Image::PixelFormat format, float scale, const Drawing& paint)
{
    auto image = kittest::busyBackground (format, juce::roundToInt (140.0f * scale), juce::roundToInt (90.0f * scale));
    juce::Graphics g (image);
    // Scaling comes first, so the shift is in pixels: at 1.25 the origin lands on (10, 5). The 70
    // units of height come to 87.5 pixels there, so the clip ends in mid pixel.
    g.addTransform (juce::AffineTransform::scale (scale).translated (8.0f * scale, 4.0f * scale));
    g.reduceClipRegion (0, 0, 120, 70);
    paint (g);
    return image;
}
} // namespace

TEST (KeptPicture, EveryKindOfDrawingLooksAsDrawnDirectly)
{
    // The picture is kept as the longest run of fully covered rows (copied) and the rows above
    // and below (blended): drawings whose covered rows lie anywhere must come out as drawn.
    const auto ink = juce::Colour (0xFF2A8F5C);
    struct Case
    {
        const char* name;
        Drawing draw;
    };
    const Case cases[] = {
        { "rounded panel", [&] (juce::Graphics& g) { g.setColour (ink); g.fillRoundedRectangle (0.0f, 0.0f, 120.0f, 70.0f, 6.0f);
                                                    g.setColour (juce::Colours::white); g.drawText ("TEXT", 10, 20, 100, 20, juce::Justification::left); } },
        { "all covered", [&] (juce::Graphics& g) { g.fillAll (ink); g.setColour (juce::Colours::white); g.fillEllipse (30.0f, 20.0f, 9.0f, 9.0f); } },
        { "nothing covered", [&] (juce::Graphics& g) { g.fillAll (ink.withAlpha (0.5f)); } },
        { "two covered bands and a see-through one between",
          [&] (juce::Graphics& g) { g.setColour (ink); g.fillRect (0, 0, 120, 20); g.fillRect (0, 45, 120, 25);
                                    // The bottom band is 25 units high and the top one 20, so the
                                    // bottom one is the longest run; the top band, though covered,
                                    // falls among the blended rows.
                                    g.setColour (ink.withAlpha (0.4f)); g.fillRect (0, 20, 120, 25); } },
        { "a covered band at the bottom, a soft top", [&] (juce::Graphics& g) { g.setColour (ink.withAlpha (0.3f)); g.fillRect (0, 0, 120, 30);
                                                                                g.setColour (ink); g.fillRect (0, 30, 120, 40); } },
        { "soft rows above and below a covered band",
          [&] (juce::Graphics& g) { g.setColour (ink.withAlpha (0.6f)); g.fillRect (0, 0, 120, 15); g.fillRect (0, 55, 120, 15);
                                    g.setColour (ink); g.fillRect (0, 15, 120, 40);
                                    // The ellipse spans 10 to 60 and so crosses both seams, at 15
                                    // and 55.
                                    g.setColour (juce::Colours::white); g.fillEllipse (20.0f, 10.0f, 12.0f, 50.0f); } },
        { "a panel with an edge", [&] (juce::Graphics& g) { g.setColour (ink); g.fillRoundedRectangle (0.0f, 0.0f, 120.0f, 70.0f, 6.0f);
                                                            g.setColour (juce::Colours::grey); g.drawRoundedRectangle (0.5f, 0.5f, 119.0f, 69.0f, 6.0f, 1.0f); } },
        { "a hole in every row", [&] (juce::Graphics& g) { g.setColour (ink); g.fillRect (0, 0, 60, 70); g.fillRect (61, 0, 59, 70); } },
        { "nothing", [] (juce::Graphics&) {} },
    };

    for (const auto& c : cases)
        for (auto format : { juce::Image::ARGB, juce::Image::RGB })
            for (float scale : { 1.0f, 1.25f, 2.0f })
            {
                vantle::KeptPicture kept;
                ASSERT_FALSE (kept.holds (120, 70, scale));
                const auto fromPicture = painted (format, scale, [&] (juce::Graphics& g)
                {
                    // JUCE draws images at the opacity of the current fill, so a picture drawn
                    // without resetting it would come out at 0.2.
                    g.setColour (juce::Colours::red.withAlpha (0.2f));  // whatever colour the context holds
                    kept.make (120, 70, vantle::KeptPicture::scaleOf (g), c.draw);
                    kept.drawAtOrigin (g);
                });
                EXPECT_TRUE (kept.holds (120, 70, scale)) << c.name;
                const auto direct = painted (format, scale, c.draw);
                // Blending into the picture and then onto the background rounds more often than
                // drawing directly, hence the tolerance of 2.
                EXPECT_LE (kittest::maxChannelDifference (fromPicture, direct), 2) << c.name << ", " << format << " at " << scale;
            }
}
