#include "kit/LedMeter.h"

#include "KitWidgetsSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** Records the rectangles the meter asks to repaint. */
class RecordingMeter : public vantle::LedMeter
{
public:
    RecordingMeter() : vantle::LedMeter (kittest::embeddedFonts(), "IN") { setBounds (0, 0, 120, 56); }

    std::vector<juce::Rectangle<int>> repaints;

protected:
    void repaintArea (juce::Rectangle<int> area) override
    {
        repaints.push_back (area);
        vantle::LedMeter::repaintArea (area);
    }
};

float dbToPeak (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (LedMeter, StartsDarkAndTakesNoClicks)
{
    RecordingMeter meter;
    EXPECT_EQ (meter.caption, "IN");
    EXPECT_FLOAT_EQ (meter.levelL, -100.0f);
    EXPECT_FLOAT_EQ (meter.levelR, -100.0f);
    EXPECT_FLOAT_EQ (meter.readoutDb, -100.0f);
    EXPECT_TRUE (meter.isOpaque());
    bool self = true, children = true;
    meter.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (meter.layout().texts[1].text, "-INF DB");
}

TEST (LedMeter, LitDotsAndLevelText)
{
    struct Dots
    {
        float db;
        int lit;
    };
    for (auto c : { Dots { -100.0f, 0 }, Dots { -48.0f, 0 }, Dots { -47.0f, 0 }, Dots { -46.0f, 1 },
                    Dots { -24.0f, 8 }, Dots { -4.5f, 14 }, Dots { -1.6f, 15 }, Dots { -1.5f, 16 },
                    Dots { 0.0f, 16 }, Dots { 6.0f, 16 } })
        EXPECT_EQ (vantle::LedMeter::litDots (c.db), c.lit) << c.db;

    struct Text
    {
        float db;
        const char* text;
    };
    for (auto c : { Text { -100.0f, "-INF DB" }, Text { -48.5f, "-INF DB" }, Text { -48.4f, "-48.4 DB" },
                    Text { -12.34f, "-12.3 DB" }, Text { 0.0f, "0.0 DB" } })
        EXPECT_EQ (vantle::LedMeter::levelText (c.db), c.text) << c.db;
}

TEST (LedMeter, RisesAtOnceAndFallsAt26DbPerSecond)
{
    RecordingMeter meter;
    meter.push (0.5f, 1.0f, 0.05);
    EXPECT_NEAR (meter.levelL, 20.0f * std::log10 (0.5f), 1e-4);
    EXPECT_NEAR (meter.levelR, 0.0f, 1e-6);
    EXPECT_NEAR (meter.readoutDb, 0.0f, 1e-6);
    EXPECT_EQ (vantle::LedMeter::litDots (meter.levelR), 16);
    EXPECT_EQ (meter.layout().texts[1].text, "0.0 DB");

    // Silence: 1.3 dB per 50 ms call, never below the latest peak.
    meter.push (0.0f, 0.0f, 0.05);
    EXPECT_NEAR (meter.levelR, -1.3f, 1e-4);
    int calls = 1;
    while (meter.levelR > -48.0f && calls < 100)
    {
        meter.push (0.0f, 0.0f, 0.05);
        ++calls;
    }
    EXPECT_EQ (calls, 37);  // 1.85 s
    EXPECT_NEAR (meter.levelR, -48.1f, 1e-3);

    // A peak above the falling level holds it there.
    meter.push (0.0f, dbToPeak (-40.0f), 0.05);
    EXPECT_NEAR (meter.levelR, -40.0f, 1e-3);
    meter.push (0.0f, dbToPeak (-41.0f), 0.05);
    EXPECT_NEAR (meter.levelR, -41.0f, 1e-3);

    // A peak of 0 reads as -100 dB once the level has fallen that far.
    meter.push (0.0f, 0.0f, 10.0);
    EXPECT_FLOAT_EQ (meter.levelR, -100.0f);
}

TEST (LedMeter, DotsGoOutOneByOneFromTheTop)
{
    RecordingMeter meter;
    meter.push (1.0f, 1.0f, 0.0);
    int lit = 16;
    double t = 0.0, lastChange = -1.0;
    std::vector<double> gaps;
    while (lit > 0 && t < 3.0)
    {
        meter.push (0.0f, 0.0f, 0.001);
        t += 0.001;
        const int now = vantle::LedMeter::litDots (meter.levelL);
        if (now != lit)
        {
            EXPECT_EQ (now, lit - 1);
            if (lastChange >= 0.0)
                gaps.push_back (t - lastChange);
            lastChange = t;
            lit = now;
        }
    }
    ASSERT_EQ (gaps.size(), 15u);
    for (auto gap : gaps)
        EXPECT_NEAR (gap, 3.0 / 26.0, 0.0025);
}

TEST (LedMeter, NonFinitePeaksAreSilenceAndNegativeTimeIsNoTime)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (auto peak : bad)
    {
        RecordingMeter meter;
        meter.push (peak, peak, 0.05);
        EXPECT_FLOAT_EQ (meter.levelL, -100.0f);
        EXPECT_FLOAT_EQ (meter.levelR, -100.0f);
        EXPECT_EQ (meter.layout().texts[1].text, "-INF DB");

        meter.push (1.0f, 1.0f, 0.05);
        meter.push (peak, 0.0f, 0.05);
        EXPECT_NEAR (meter.levelL, -1.3f, 1e-4) << "a bad peak falls like silence";
        EXPECT_TRUE (std::isfinite (meter.readoutDb));
    }

    for (double seconds : { -1.0, -0.05, std::numeric_limits<double>::quiet_NaN() })
    {
        RecordingMeter meter;
        meter.push (1.0f, 0.5f, 0.05);
        meter.push (0.0f, 0.0f, seconds);
        EXPECT_NEAR (meter.levelL, 0.0f, 1e-6) << seconds;
        EXPECT_NEAR (meter.levelR, 20.0f * std::log10 (0.5f), 1e-4) << seconds;
        meter.push (0.0f, 0.0f, 0.05);
        EXPECT_NEAR (meter.levelL, -1.3f, 1e-4);
    }
}

TEST (LedMeter, RepaintsExactlyWhatChanged)
{
    struct Step
    {
        float peakL, peakR;
        double seconds;
        std::vector<juce::Rectangle<int>> expected;
    };

    // Height 56: rows on y 23 and 32; text line from y 41, 13 high.
    const std::vector<Step> steps = {
        // Left 0 -> 16 dots (x 11 .. 116) and the text: the union.
        { 1.0f, 0.0f, 0.0, { { 0, 20, 120, 34 } } },
        // Nothing changes.
        { 1.0f, 0.0f, 0.05, {} },
        // Right 0 -> 9 dots (x 11 .. 69.8), text unchanged.
        { 1.0f, dbToPeak (-20.0f), 0.0, { { 11, 29, 59, 6 } } },
        // Right 9 -> 11 dots: dots 9 and 10 (x 70.4 .. 83.0).
        { 1.0f, dbToPeak (-15.0f), 0.0, { { 70, 29, 13, 6 } } },
    };

    RecordingMeter meter;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        meter.repaints.clear();
        meter.push (steps[i].peakL, steps[i].peakR, steps[i].seconds);
        EXPECT_EQ (meter.repaints, steps[i].expected) << "step " << i;
    }

    // The text alone: -10.0 dB to -10.2 dB keeps 13 dots.
    RecordingMeter textOnly;
    textOnly.push (dbToPeak (-10.0f), 0.0f, 0.0);
    textOnly.repaints.clear();
    textOnly.push (dbToPeak (-10.2f), 0.0f, 1.0);
    EXPECT_EQ (textOnly.repaints, (std::vector<juce::Rectangle<int>> { { 0, 41, 120, 13 } }));

    // Dot counts falling by one on the left at an odd height: the rows lie on half units.
    RecordingMeter odd;
    odd.setBounds (0, 0, 120, 57);
    odd.push (dbToPeak (-21.0f), 0.0f, 0.0);  // 9 dots, text "-21.0 DB"
    odd.repaints.clear();
    odd.push (0.0f, 0.0f, 0.1);  // -23.6 dB: 8 dots, new text
    const auto dot8 = juce::Rectangle<float> (14.0f + 6.6f * 8 - 3.0f, 23.5f - 3.0f, 6.0f, 6.0f).getSmallestIntegerContainer();
    EXPECT_EQ (dot8, juce::Rectangle<int> (63, 20, 7, 7));
    EXPECT_EQ (odd.repaints, (std::vector<juce::Rectangle<int>> { dot8.getUnion ({ 0, 42, 120, 13 }) }));
}

TEST (LedMeter, LayoutData)
{
    RecordingMeter meter;
    const auto l = meter.layout();
    ASSERT_EQ (l.texts.size(), 4u);
    const auto& p = vantle::palette();

    struct Item
    {
        const char* text;
        juce::Rectangle<float> area;
        float height, kerning;
        juce::Justification just;
        juce::Colour colour;
    };
    const Item items[] = {
        { "IN", { 0, 2, 120, 14 }, 11.0f, 0.16f, juce::Justification::centred, p.text },
        { "-INF DB", { 0, 41, 120, 13 }, 10.0f, 0.1f, juce::Justification::centred, p.textDim },
        { "L", { 0, 18, 8, 10 }, 7.5f, 0.0f, juce::Justification::centredLeft, p.textDim },
        { "R", { 0, 27, 8, 10 }, 7.5f, 0.0f, juce::Justification::centredLeft, p.textDim },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (l.texts[i].text, items[i].text);
        EXPECT_EQ (l.texts[i].area, items[i].area);
        EXPECT_FLOAT_EQ (l.texts[i].font.getHeight(), items[i].height);
        EXPECT_FLOAT_EQ (l.texts[i].font.getExtraKerningFactor(), items[i].kerning);
        EXPECT_EQ (l.texts[i].justification, items[i].just);
        EXPECT_EQ (l.texts[i].colour, items[i].colour);
    }
    ASSERT_EQ (l.shapes.size(), 1u);
    EXPECT_EQ (l.shapes[0].bounds, juce::Rectangle<float> (11.5f, 20.5f, 104, 14));
}

TEST (LedMeter, DotColours)
{
    const auto& p = vantle::palette();
    RecordingMeter meter;
    meter.push (1.0f, dbToPeak (-24.0f), 0.0);  // left all 16, right 8
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = kittest::render (120, 56, scale, juce::Colours::red, [&] (juce::Graphics& g) { meter.paint (g); });
        // Sample just inside each dot's centre (dot i centred at 14 + 6.6 i, radius 2).
        auto dot = [&] (int i, int row) { return kittest::pixelAt (image, 14.0f + 6.6f * (float) i - 0.5f, row == 0 ? 22.5f : 31.5f, scale); };
        const auto unlit = kittest::over (p.ground, p.text.withAlpha (0.22f));
        EXPECT_TRUE (kittest::near (dot (0, 0), p.text, 8)) << dot (0, 0).toDisplayString (true);
        EXPECT_TRUE (kittest::near (dot (14, 0), p.text, 8));
        EXPECT_TRUE (kittest::near (dot (15, 0), p.accent, 8)) << dot (15, 0).toDisplayString (true);
        EXPECT_TRUE (kittest::near (dot (7, 1), p.text, 8));
        EXPECT_TRUE (kittest::near (dot (8, 1), unlit, 8)) << dot (8, 1).toDisplayString (true);
        EXPECT_TRUE (kittest::near (dot (15, 1), unlit, 8));
        // The ground between dots.
        EXPECT_EQ (kittest::pixelAt (image, 17.3f, 23.0f, scale), p.ground);
    }
}

namespace
{
/** The meter painted through `clip` (its own units; the whole meter when empty) onto `image`, at
    `scale` pixels a unit. */
void paintInto (juce::Image& image, vantle::LedMeter& meter, float scale, juce::Rectangle<int> clip, bool direct)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (clip.isEmpty() ? meter.getLocalBounds() : clip);
    if (direct)
        meter.paintDirectly (g);
    else
        meter.paint (g);
}

juce::Image pictureOf (vantle::LedMeter& meter, juce::Image::PixelFormat format, float scale, bool direct)
{
    auto image = kittest::busyBackground (format, juce::roundToInt ((float) meter.getWidth() * scale),
                                          juce::roundToInt ((float) meter.getHeight() * scale));
    paintInto (image, meter, scale, {}, direct);
    return image;
}
} // namespace

TEST (LedMeter, PaintedFromItsLooksLikeTheMeterDrawnDirectly)
{
    // A meter repainted only where it asked, as a window does, through rising and falling levels,
    // a new caption, new faces, a new size and a new scale, into both kinds of window picture:
    // after every step the picture must look like the meter drawn whole and directly.
    struct Step
    {
        float peakL, peakR;
        double seconds;
        const char* caption = nullptr;  // a new caption: the whole meter repaints
        int height = 0;                 // a new height: the whole meter repaints
        bool swapFaces = false;         // new faces: the whole meter repaints
        float scale = 0.0f;             // a new scale: a new window picture, painted whole
    };
    const Step steps[] = {
        { 1.0f, dbToPeak (-24.0f), 0.0 },           // left all 16 (the accent dot), right 8
        { 0.0f, 0.0f, 0.05 },                       // one dot off on the left, new text
        { dbToPeak (-30.0f), 1.0f, 0.0 },           // right to 16
        { 0.0f, 0.0f, 0.5 },
        { 0.0f, 0.0f, 0.5, "SC" },
        { dbToPeak (-6.0f), dbToPeak (-40.0f), 0.0, nullptr, 0, true },
        { dbToPeak (-12.0f), dbToPeak (-6.0f), 0.05, nullptr, 0, false, 2.0f },
        { 0.0f, 0.0f, 0.2 },
        { dbToPeak (-3.0f), dbToPeak (-45.0f), 0.0, nullptr, 57 },  // rows on half units
        { 0.0f, 0.0f, 0.3 },
        { 1.0f, 1.0f, 0.0, nullptr, 0, false, 1.5f },
        { 0.0f, 0.0f, 4.0, nullptr, 0, false, 1.0f },  // all dark again
    };

    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        auto fonts = kittest::embeddedFonts();
        vantle::LedMeter plain (fonts, "IN");  // the same meter, drawn directly
        class Meter : public vantle::LedMeter
        {
        public:
            using vantle::LedMeter::LedMeter;
            juce::Rectangle<int> asked;
            void repaintArea (juce::Rectangle<int> area) override { asked = asked.getUnion (area); }
        } meter (fonts, "IN");
        meter.setBounds (0, 0, 120, 56);
        plain.setBounds (0, 0, 120, 56);

        float scale = 1.0f;
        auto window = pictureOf (meter, format, scale, false);
        for (size_t i = 0; i < std::size (steps); ++i)
        {
            const auto& s = steps[i];
            meter.asked = {};
            bool whole = false;
            if (s.caption != nullptr)
                meter.caption = plain.caption = s.caption, whole = true;
            if (s.height > 0)
                meter.setSize (120, s.height), plain.setSize (120, s.height), whole = true;
            if (s.swapFaces)
                std::swap (fonts.regular, fonts.bold), whole = true;
            meter.push (s.peakL, s.peakR, s.seconds);
            plain.push (s.peakL, s.peakR, s.seconds);

            if (s.scale > 0.0f)
            {
                scale = s.scale;
                window = pictureOf (meter, format, scale, false);
            }
            else if (whole || window.getHeight() != juce::roundToInt ((float) meter.getHeight() * scale))
            {
                window = pictureOf (meter, format, scale, false);
            }
            else if (! meter.asked.isEmpty())
            {
                paintInto (window, meter, scale, meter.asked, false);
            }

            const auto direct = pictureOf (plain, format, scale, true);
            EXPECT_LE (kittest::maxChannelDifference (window, direct), 2) << format << ", step " << i;
        }
    }
}
