// The static layer: plot bounds, label and tag layouts, row weights, tint and the grid.

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

using namespace displaytest;
using spczkit::SpectrumView;
using spczkit::SpectrumViewProbe;

namespace
{

// Builds the view's static layer through a probe and compares its plot edges, label and tag
// layouts, row weights and pixels with numbers worked out by hand. The tests create their own
// views, so no state passes between them. A picture that matters to a test is set before the
// layout is read or the layer is built. Layout checks work in unscaled view units, while checks
// after a build read pixels at the given scale, and the two agree at scale 1.
struct Bounds
{
    float scale;
    // Pixel values after scaling. x1 and bottom are exclusive: at scale 1 the last plot pixel is
    // column 901, row 277.
    int width, height, x0, x1, top, bottom;
};

TEST (StaticLayer, PlotBoundsAtScales)
{
    // Each row is the unscaled geometry times the scale: a 912 x 296 view with its plot from 40 to
    // 902 and from 8 to 278. At 1.5 the right edge is 902 x 1.5 = 1353 and the bottom 278 x 1.5 =
    // 417.
    const Bounds cases[] = {
        { 1.0f, 912, 296, 40, 902, 8, 278 },
        { 2.0f, 1824, 592, 80, 1804, 16, 556 },
        { 1.5f, 1368, 444, 60, 1353, 12, 417 },
        { 0.75f, 684, 222, 30, 676, 6, 208 },  // 676.5 and 208.5 round to even
    };

    for (const auto& c : cases)
    {
        // A new view for each scale, so nothing built for the previous one can satisfy the checks.
        auto view = makeView (false);
        SpectrumViewProbe probe { *view };
        probe.build (c.scale);
        EXPECT_EQ (probe.frame().getWidth(), c.width) << c.scale;
        EXPECT_EQ (probe.frame().getHeight(), c.height) << c.scale;
        EXPECT_EQ (probe.plotX0(), c.x0) << c.scale;
        EXPECT_EQ (probe.plotX1(), c.x1) << c.scale;
        EXPECT_EQ (probe.plotTop(), c.top) << c.scale;
        EXPECT_EQ (probe.plotBottom(), c.bottom) << c.scale;
        // The layer pictures must share the frame's bounds, so that one coordinate means the same
        // pixel in each of them.
        for (const auto* layer : { &probe.base(), &probe.lit(), &probe.baseTinted(), &probe.litTinted(),
                                   &probe.mixed(), &probe.mixedTinted() })
            EXPECT_EQ (layer->getBounds(), probe.frame().getBounds());
    }

    auto view = makeView (false);
    // The unscaled plot as position and size: 40 + 862 = 902 and 8 + 270 = 278, the edges of the
    // first table row.
    EXPECT_EQ (view->plot(), juce::Rectangle<float> (40.0f, 8.0f, 862.0f, 270.0f));
}

struct Scale
{
    // Both in dB. Every case has range / step = 6, which gives six labels from 0 down; the line at
    // the very bottom of the range gets none.
    float range, step;
    std::vector<const char*> db;
};

TEST (StaticLayer, DbAndFrequencyLabelsForTheThreeRanges)
{
    const Scale scales[] = {
        { 60.0f, 10.0f, { "0", "-10", "-20", "-30", "-40", "-50" } },
        { 90.0f, 15.0f, { "0", "-15", "-30", "-45", "-60", "-75" } },
        { 120.0f, 20.0f, { "0", "-20", "-40", "-60", "-80", "-100" } },
    };
    const char* hzTexts[] = { "20", "50", "100", "200", "500", "1K", "2K", "5K", "10K", "20K" };

    for (const auto& sc : scales)
    {
        auto view = makeView (false);
        SpectrumView::Picture p;
        p.rangeDb = sc.range;
        p.gridStepDb = sc.step;
        view->set (std::move (p));
        SpectrumViewProbe probe { *view };
        const auto layout = probe.staticLayout();
        EXPECT_TRUE (layout.shapes.empty());
        // The dB labels come first and the ten frequency labels follow. The loops below index by
        // this order, so a wrong count has to stop the test here.
        ASSERT_EQ (layout.texts.size(), sc.db.size() + 10) << sc.range;

        for (size_t i = 0; i < sc.db.size(); ++i)
        {
            const auto& item = layout.texts[i];
            EXPECT_EQ (item.text, juce::String (sc.db[i]));
            // Level to height: with a range of 60 and a step of 10, label 3 lies at 8 + 30 / 60 x
            // 270 = 143. Its box runs from 137 to 149, centred on the grid line, and ends at x 36,
            // four units left of the plot.
            const float y = 8.0f + (float) i * sc.step / sc.range * 270.0f;
            EXPECT_EQ (item.area, juce::Rectangle<float> (2.0f, y - 6.0f, 34.0f, 12.0f));
            EXPECT_EQ (item.justification, juce::Justification::centredRight);
            EXPECT_EQ (item.colour, juce::Colour (0xFFA9ABB0));
            EXPECT_FLOAT_EQ (item.font.getHeight(), 9.5f);
            EXPECT_FALSE (item.font.isBold());
        }

        for (size_t i = 0; i < 10; ++i)
        {
            const auto& item = layout.texts[sc.db.size() + i];
            EXPECT_EQ (item.text, juce::String (hzTexts[i]));
            // Three units below the plot bottom at 278. The 12-unit box ends at 293, still inside
            // the 296-unit view.
            EXPECT_FLOAT_EQ (item.area.getY(), 281.0f);
            EXPECT_FLOAT_EQ (item.area.getWidth(), 30.0f);
            EXPECT_FLOAT_EQ (item.area.getHeight(), 12.0f);
        }

        // The outer labels are pushed inward to stay within the plot's width. A 30-unit box
        // centred on 20 Hz would start at 25, so it starts at 40 instead, and the 20K box ends at
        // 902 rather than 917.
        const auto& first = layout.texts[sc.db.size()];
        const auto& oneK = layout.texts[sc.db.size() + 5];
        const auto& last = layout.texts.back();
        EXPECT_FLOAT_EQ (first.area.getX(), 40.0f);
        EXPECT_EQ (first.justification, juce::Justification::centredLeft);
        // The axis is logarithmic over three decades: 40 + 862 x log10 (1000 / 20) / 3 = 528.17,
        // and half the box width less gives 513.17.
        EXPECT_NEAR (oneK.area.getX(), 513.17f, 0.01f);
        EXPECT_EQ (oneK.justification, juce::Justification::centred);
        EXPECT_FLOAT_EQ (last.area.getX(), 40.0f + 862.0f - 30.0f);
        EXPECT_EQ (last.justification, juce::Justification::centredRight);
    }
}

TEST (StaticLayer, UnusableGridStepDrawsOneLine)
{
    auto view = makeView (false);
    SpectrumView::Picture p;
    // Stepping down the range by zero would never reach its end, so the layout must treat this
    // step as a special case.
    p.gridStepDb = 0.0f;
    view->set (std::move (p));
    SpectrumViewProbe probe { *view };
    EXPECT_EQ (probe.staticLayout().texts.size(), 11u);  // "0" and the frequencies
    probe.prepare (1.0f);                                 // and it does not hang
}

struct Row
{
    // Weights run from 0 to 256, where 256 is full strength.
    int row, light, glow;
};

// The weights depend on where a row's centre lies, not on its index. At scale 1 row 7 has its
// centre at 147.5, above the plot top at 148, and gets nothing; row 8 at 148.5 is the first with
// light. Rows from the plot bottom on are zero again.
TEST (StaticLayer, LightAndGlowRowsAtSampleRows)
{
    // Row centres on the design canvas: (row + 0.5) / s + 140.
    const std::vector<Row> one = {
        { 7, 0, 0 },    { 8, 176, 0 },   { 21, 256, 0 },  { 22, 256, 0 },  { 30, 221, 0 },
        { 31, 212, 6 }, { 32, 204, 17 }, { 33, 195, 29 }, { 42, 107, 134 }, { 43, 99, 145 },
        { 44, 90, 157 }, { 53, 33, 256 }, { 77, 0, 256 }, { 277, 0, 256 }, { 278, 0, 0 },
    };
    // Twice the rows over the same curve. Rows 62 and 63 have centres at 171.25 and 171.75, either
    // side of row 31 at scale 1, and their light of 215 and 210 encloses its 212.
    const std::vector<Row> two = {
        { 15, 0, 0 },    { 16, 173, 0 },   { 43, 256, 0 },  { 44, 256, 0 },   { 61, 219, 0 },
        { 62, 215, 3 },  { 63, 210, 9 },   { 65, 202, 20 }, { 66, 197, 26 },  { 84, 110, 131 },
        { 85, 105, 137 }, { 87, 96, 148 }, { 88, 92, 154 }, { 106, 34, 256 }, { 555, 0, 256 },
        { 556, 0, 0 },
    };

    for (const auto& [scale, rows] : { std::pair { 1.0f, one }, std::pair { 2.0f, two } })
    {
        auto view = makeView (false);
        SpectrumViewProbe probe { *view };
        probe.build (scale);
        // One weight per frame row, margins included, so a frame row can index the tables
        // directly.
        ASSERT_EQ ((int) probe.lightRows().size(), probe.frame().getHeight());
        ASSERT_EQ ((int) probe.glowRows().size(), probe.frame().getHeight());
        for (const auto& r : rows)
        {
            EXPECT_EQ (probe.lightRows()[(size_t) r.row], r.light) << scale << " row " << r.row;
            EXPECT_EQ (probe.glowRows()[(size_t) r.row], r.glow) << scale << " row " << r.row;
        }
    }
}

struct Tags
{
    bool refOn, refSilent, bypassed, frozen;
    std::vector<const char*> texts;
};

// The reference tags stand at the left in a fixed order, and one status tag stands at the right.
// BYPASSED takes the place of FROZEN when both flags are set, so the two never appear together in
// the table.
TEST (StaticLayer, TagTableForTheFlagCombinations)
{
    const char* silent = "NO SIGNAL ON THE SIDECHAIN";
    const Tags cases[] = {
        { false, false, false, false, {} },
        { false, true, false, false, {} },  // silence is only told with the reference on
        { true, false, false, false, { "INPUT", "REF" } },
        { true, true, false, false, { "INPUT", "REF", silent } },
        { false, false, true, false, { "BYPASSED" } },
        { false, false, false, true, { "FROZEN" } },
        { false, false, true, true, { "BYPASSED" } },
        { true, true, true, true, { "INPUT", "REF", silent, "BYPASSED" } },
        { true, false, false, true, { "INPUT", "REF", "FROZEN" } },
    };

    for (const auto& c : cases)
    {
        auto view = makeView (false);
        SpectrumView::Picture p;
        p.refOn = c.refOn;
        p.refSilent = c.refSilent;
        p.bypassed = c.bypassed;
        p.frozen = c.frozen;
        view->set (std::move (p));
        SpectrumViewProbe probe { *view };
        const auto layout = probe.tagLayout();
        // The position checks below read texts[0] and texts[1], so the count must be right first.
        ASSERT_EQ (layout.texts.size(), c.texts.size());

        for (size_t i = 0; i < c.texts.size(); ++i)
        {
            const auto& item = layout.texts[i];
            EXPECT_EQ (item.text, juce::String (c.texts[i]));
            EXPECT_FLOAT_EQ (item.area.getY(), 12.0f);
            EXPECT_FLOAT_EQ (item.area.getHeight(), 14.0f);
            EXPECT_TRUE (item.font.isBold());
            EXPECT_FLOAT_EQ (item.font.getHeight(), 10.0f);
            // The width is measured with the item's own font, so the check does not depend on
            // which typeface the machine supplies. A text 31.4 units wide gets 32 + 2 = 34.
            const float measured = std::ceil (item.font.getStringWidthFloat (item.text)) + 2.0f;
            EXPECT_FLOAT_EQ (item.area.getWidth(), measured);

            if (item.text == "INPUT")
            {
                EXPECT_FLOAT_EQ (item.area.getX(), 68.0f);
                EXPECT_EQ (item.colour, juce::Colour (0xFFF4F4F4));
            }
            else if (item.text == "REF")
            {
                // Tags start at 50, ten units inside the plot. Each takes its text width plus 32,
                // with the text 18 units in. If INPUT is 34 wide, REF starts at 50 + 34 + 32 + 18
                // = 134.
                EXPECT_FLOAT_EQ (item.area.getX(), 50.0f + layout.texts[0].area.getWidth() + 32.0f + 18.0f);
            }
            else if (item.text == silent)
            {
                // Follows both tags, but starts only 4 units in instead of 18.
                EXPECT_FLOAT_EQ (item.area.getX(), 50.0f + layout.texts[0].area.getWidth() + 32.0f
                                                       + layout.texts[1].area.getWidth() + 32.0f + 4.0f);
                EXPECT_EQ (item.colour, juce::Colour (0xFFF3A35C));
            }
            else
            {
                // Anchored by its right edge at 892, so the width of the text does not move it.
                EXPECT_FLOAT_EQ (item.area.getRight(), 40.0f + 862.0f - 10.0f);
                EXPECT_EQ (item.justification, juce::Justification::centredRight);
                EXPECT_EQ (item.colour, item.text == "FROZEN" ? accent : juce::Colour (0xFFA9ABB0));
            }
        }
    }
}

TEST (StaticLayer, TintMovesThePlotTowardTheAccent)
{
    auto view = makeView (false);
    SpectrumViewProbe probe { *view };
    probe.build (1.0f);

    juce::Image grey (juce::Image::RGB, 912, 296, false);
    grey.clear (grey.getBounds(), juce::Colour::fromRGB (100, 100, 100));
    const auto t = probe.tinted (grey, 0.22f);
    // A blend that keeps 78 percent of the source: 100 becomes 78, and the accent's share adds 21,
    // 45 and 53 to the channels.
    EXPECT_EQ (t.getPixelAt (100, 100), juce::Colour::fromRGB (99, 123, 131));
    // This corner and the next are the first and last plot pixels. The two points after them lie
    // one pixel outside, left and below, and must keep their grey.
    EXPECT_EQ (t.getPixelAt (40, 8), juce::Colour::fromRGB (99, 123, 131));
    EXPECT_EQ (t.getPixelAt (901, 277), juce::Colour::fromRGB (99, 123, 131));
    EXPECT_EQ (t.getPixelAt (39, 100), juce::Colour::fromRGB (100, 100, 100));
    EXPECT_EQ (t.getPixelAt (100, 278), juce::Colour::fromRGB (100, 100, 100));
    EXPECT_EQ (grey.getPixelAt (100, 100), juce::Colour::fromRGB (100, 100, 100));  // a copy

    // Channels saturate at 255.
    grey.clear (grey.getBounds(), juce::Colours::white);
    EXPECT_EQ (probe.tinted (grey, 0.22f).getPixelAt (100, 100), juce::Colour::fromRGB (220, 244, 252));
}

TEST (StaticLayer, WithoutSceneTheLayerIsGlassOverBlackWithItsGrid)
{
    auto view = makeView (false);
    SpectrumView::Picture p;
    p.rangeDb = 60.0f;
    p.gridStepDb = 10.0f;
    view->set (std::move (p));
    SpectrumViewProbe probe { *view };
    probe.build (1.0f);
    const auto& base = probe.base();

    // Between grid lines: the glass backdrop over black.
    EXPECT_EQ (base.getPixelAt (60, 30), juce::Colour (0xFF020407));
    EXPECT_EQ (probe.lit().getPixelAt (60, 30), juce::Colour (0xFF020407));

    // Seven horizontal lines at 0, -10, ... -60 dB; the top one brighter.
    auto brightness = [&base] (int x, int y) { return base.getPixelAt (x, y).getBrightness(); };
    const float background = brightness (60, 30);
    float top = 0.0f;
    for (int i = 0; i <= 6; ++i)
    {
        const int y = 8 + i * 45;
        const float line = std::max (brightness (60, y - 1), brightness (60, y));
        EXPECT_GT (line, background) << "line " << i;
        if (i == 0)
            top = line;
        else
            EXPECT_LT (line, top) << "line " << i;
        if (i < 6)
        {
            EXPECT_FLOAT_EQ (brightness (60, y + 22), background) << "between " << i;
        }
    }

    // The 1 kHz line (at x 528.17) is drawn; the 1 kHz label sits below the plot.
    EXPECT_GT (brightness (528, 150), background);
    EXPECT_FLOAT_EQ (brightness (520, 150), background);
}

TEST (StaticLayer, LitSceneDiffersFromTheUnlitOne)
{
    auto view = makeView (true);
    SpectrumViewProbe probe { *view };
    probe.build (1.0f);
    int brighter = 0;
    // Every third pixel both ways gives 288 x 90 = 25920 samples. The limit of 100 only asks for a
    // visible effect and does not pin down the scene's content.
    for (int y = probe.plotTop(); y < probe.plotBottom(); y += 3)
        for (int x = probe.plotX0(); x < probe.plotX1(); x += 3)
            brighter += probe.lit().getPixelAt (x, y).getBrightness()
                        > probe.base().getPixelAt (x, y).getBrightness();
    EXPECT_GT (brighter, 100);
}

} // namespace
