#include "editor/Readout.h"

#include "editor/SceneArt.h"

#include "BinaryData.h"
#include "editor/EmbeddedResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using View = spczkit::Readout::View;

const juce::Colour accent { 0xFF5FD0F2 };

// Nothing is checked or corrected here, so tests can build contradictory views, such as a found
// peak without a value.
View makeView (bool hasValue, bool atPointer, bool peakFound, double hz, float db)
{
    View v;
    v.hasValue = hasValue;
    v.atPointer = atPointer;
    v.peakFound = peakFound;
    v.hz = hz;
    v.db = db;
    return v;
}

class ReadoutTest : public ::testing::Test
{
protected:
    vantlekit::KitFonts fonts = embeddedFontPair<vantlekit::KitFonts>(); // widths independent of the machine's fonts
    // Built from the fonts, so it must be declared after them: members are constructed in this
    // order and destroyed in reverse. Without a scene the background is black under the glass.
    spczkit::Readout readout { fonts, accent, nullptr };

    // The expected areas and sampled pixels below rest on this size of 296 by 88.
    void SetUp() override { readout.setBounds (640, 448, 296, 88); }

    static juce::StringArray textsOf (const std::vector<vantle::TextItem>& items)
    {
        juce::StringArray out;
        for (const auto& item : items)
            out.add (item.text);
        return out;
    }
};
} // namespace

struct TextCase
{
    // Used in failure messages only. Names of test instances may not contain spaces, so those are
    // made from the case's index instead.
    const char* name;
    View view;
    // In display order: seven texts without a value, eight with one, because the cents line is
    // then added after the note.
    std::vector<const char*> texts;
    bool valuesLit;  // values in `text` (else `textDim`), status in the accent (else `textDim`)
};

class ReadoutTexts : public ReadoutTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P (ReadoutTexts, TableForEachState)
{
    // The expected colour follows from a text's place and wording: the status is the last item,
    // the cents line is the fifth of eight, and both it and the three labels stay dim even when
    // the values are lit.
    const auto& c = GetParam();
    readout.set (c.view);
    const auto layout = readout.checkLayout();

    juce::StringArray expected;
    for (const char* t : c.texts)
        expected.add (t);
    EXPECT_EQ (textsOf (layout.texts), expected) << c.name;

    const auto& palette = vantle::palette();
    ASSERT_EQ (layout.texts.size(), c.texts.size());
    for (size_t i = 0; i < layout.texts.size(); ++i)
    {
        const auto& item = layout.texts[i];
        const bool isLabel = item.text == "FREQUENCY" || item.text == "NOTE" || item.text == "LEVEL";
        // Tested before the values, since the status line is no label either and would otherwise
        // be expected in the plain text colour.
        const bool isStatus = i + 1 == layout.texts.size();
        const bool isCents = c.texts.size() == 8 && i == 4;
        juce::Colour want = palette.textDim;
        if (isStatus)
            want = c.valuesLit ? accent : palette.textDim;
        else if (! isLabel && ! isCents && c.valuesLit)
            want = palette.text;
        EXPECT_EQ (item.colour, want) << c.name << ": " << item.text;
    }

    // One shape covers the whole panel, whatever the state.
    ASSERT_EQ (layout.shapes.size(), 1u);
    EXPECT_EQ (layout.shapes[0].bounds, juce::Rectangle<float> (0.0f, 0.0f, 296.0f, 88.0f));
}

INSTANTIATE_TEST_SUITE_P (States, ReadoutTexts, ::testing::Values (
    TextCase { "no value", View {},
               { "FREQUENCY", "--", "NOTE", "--", "LEVEL", "--", "NO PEAK" }, false },
    TextCase { "peak at the pointer", makeView (true, true, true, 440.0, -12.0f),
               { "FREQUENCY", "440.0 HZ", "NOTE", "A4", "IN TUNE", "LEVEL", "-12.0 DB", "PEAK AT THE POINTER" }, true },
    TextCase { "at the pointer", makeView (true, true, false, 450.0, -30.5f),
               { "FREQUENCY", "450.0 HZ", "NOTE", "A4", "+39 CENTS", "LEVEL", "-30.5 DB", "AT THE POINTER" }, true },
    TextCase { "loudest peak", makeView (true, false, false, 1250.0, 3.24f),
               { "FREQUENCY", "1.25 KHZ", "NOTE", "D#6", "+8 CENTS", "LEVEL", "+3.2 DB", "LOUDEST PEAK" }, true },
    TextCase { "quiet at the pointer", makeView (true, true, false, 12500.0, -160.0f),
               { "FREQUENCY", "12.5 KHZ", "NOTE", "G9", "-6 CENTS", "LEVEL", "-INF DB", "AT THE POINTER" }, true },
    TextCase { "no value keeps placeholders whatever the numbers", makeView (false, true, true, 440.0, -12.0f),
               { "FREQUENCY", "--", "NOTE", "--", "LEVEL", "--", "NO PEAK" }, false }),
    [] (const auto& testCase) { return "case" + std::to_string (testCase.index); });

TEST_F (ReadoutTest, LayoutAreasOnTheDesignPanel)
{
    // A view with a value is needed here, because only then does the cents line exist and the
    // indices below hold.
    readout.set (makeView (true, true, true, 440.0, -12.0f));
    const auto texts = readout.checkLayout().texts;
    ASSERT_EQ (texts.size(), 8u);
    // Three equal columns between margins of 8, each 93.33 wide. A text starts 2 inside its column
    // and is 4 narrower, so the columns' texts begin at 10, 103.33 and 196.67.
    const float colW = (296.0f - 16.0f) / 3.0f;
    EXPECT_EQ (texts[0].area, juce::Rectangle<float> (10.0f, 6.0f, colW - 4.0f, 13.0f));
    EXPECT_EQ (texts[1].area, juce::Rectangle<float> (10.0f, 22.0f, colW - 4.0f, 24.0f));
    EXPECT_EQ (texts[3].area, juce::Rectangle<float> (10.0f + colW, 22.0f, colW - 4.0f, 24.0f));
    EXPECT_EQ (texts[4].area, juce::Rectangle<float> (10.0f + colW, 49.0f, colW - 4.0f, 13.0f));
    EXPECT_EQ (texts[6].area, juce::Rectangle<float> (10.0f + 2.0f * colW, 22.0f, colW - 4.0f, 24.0f));
    // The status line spans all three columns: 296 - 2 * 8 = 280.
    EXPECT_EQ (texts[7].area, juce::Rectangle<float> (8.0f, 69.0f, 280.0f, 13.0f));
    for (const auto& item : texts)
        EXPECT_EQ (item.justification, juce::Justification (juce::Justification::centred));
}

TEST_F (ReadoutTest, DeadBandIgnoresSmallChanges)
{
    readout.set (makeView (true, true, true, 1000.0, -12.0f));
    ASSERT_EQ (readout.repaintCount(), 1);

    // 1/32 Hz and 1/32 dB (exact in binary) are below the 0.05 dead band: ignored.
    readout.set (makeView (true, true, true, 1000.03125, -12.03125f));
    EXPECT_EQ (readout.currentView().hz, 1000.0);
    EXPECT_EQ (readout.currentView().db, -12.0f);
    // Lies 1/32 below the stored 1000 but 1/16 below the view offered just before. It is ignored
    // only because the comparison uses the stored view, so a slow drift is still taken once it
    // adds up.
    readout.set (makeView (true, true, true, 999.96875, -11.96875f));
    EXPECT_EQ (readout.currentView().hz, 1000.0);

    // 1/16 Hz is taken, but "1.00 KHZ" does not change: no repaint.
    readout.set (makeView (true, true, true, 1000.0625, -12.0f));
    EXPECT_EQ (readout.currentView().hz, 1000.0625);
    EXPECT_EQ (readout.repaintCount(), 1);

    // 1/16 dB is taken and shows (-12.1 DB): one repaint.
    readout.set (makeView (true, true, true, 1000.0625, -12.0625f));
    EXPECT_EQ (readout.currentView().db, -12.0625f);
    EXPECT_EQ (readout.repaintCount(), 2);
    EXPECT_EQ (readout.shownTexts()[6].text, "-12.1 DB");

    // The same numbers with other flags are always taken.
    readout.set (makeView (true, true, false, 1000.0625, -12.0625f));
    EXPECT_FALSE (readout.currentView().peakFound);
    EXPECT_EQ (readout.repaintCount(), 3);
    EXPECT_EQ (readout.shownTexts().back().text, "AT THE POINTER");
}

TEST_F (ReadoutTest, RepaintsOnlyWhenATextOrColourChanges)
{
    // No texts are recorded until a view is taken.
    EXPECT_TRUE (readout.shownTexts().empty());
    readout.set (View {});  // same as the initial view: ignored
    EXPECT_EQ (readout.repaintCount(), 0);

    readout.set (makeView (true, false, false, 440.0, -6.0f));
    EXPECT_EQ (readout.repaintCount(), 1);
    readout.set (makeView (true, false, false, 440.01953125, -6.0f));  // below the band
    readout.set (makeView (true, false, false, 440.03125, -6.0f));     // in the band
    readout.set (makeView (true, false, false, 440.0625, -6.0f));      // taken, "440.1 HZ"
    // Two repaints in all: the first value, then the change from 440.0 to 440.1. The two calls
    // between them changed nothing.
    EXPECT_EQ (readout.repaintCount(), 2);

    // Losing the value: dim placeholders, no cents line, "NO PEAK".
    readout.set (View {});
    EXPECT_EQ (readout.repaintCount(), 3);
    EXPECT_EQ (textsOf (readout.shownTexts()),
               juce::StringArray ({ "FREQUENCY", "--", "NOTE", "--", "LEVEL", "--", "NO PEAK" }));
    for (const auto& item : readout.shownTexts())
        EXPECT_EQ (item.colour, vantle::palette().textDim) << item.text;
}

TEST_F (ReadoutTest, NonFiniteValuesShowAsNoValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();

    // Each view has exactly one bad number, so each shows that this number alone is enough. Minus
    // infinity as a level also counts as no value, unlike the finite -160 dB, which is shown as
    // "-INF DB".
    const View bad[] = { makeView (true, true, true, nan, -12.0f),
                         makeView (true, false, false, inf, -12.0f),
                         makeView (true, true, false, 440.0, fnan),
                         makeView (true, true, true, 440.0, -finf) };
    for (const auto& v : bad)
    {
        // Back to a good view first, so that each bad one has to clear a value that is really
        // there.
        readout.set (makeView (true, true, true, 880.0, -3.0f));
        ASSERT_TRUE (readout.currentView().hasValue);

        readout.set (v);
        EXPECT_FALSE (readout.currentView().hasValue);
        EXPECT_EQ (textsOf (readout.checkLayout().texts),
                   juce::StringArray ({ "FREQUENCY", "--", "NOTE", "--", "LEVEL", "--", "NO PEAK" }));
        EXPECT_EQ (textsOf (readout.shownTexts()), textsOf (readout.checkLayout().texts));
    }

    // The same bad view again is inside the dead band of "no value": nothing happens.
    const int before = readout.repaintCount();
    readout.set (bad[0]);
    EXPECT_EQ (readout.repaintCount(), before);

    // A view without a value but with garbage numbers is stored as the plain "no value" view.
    readout.set (makeView (false, false, false, nan, fnan));
    EXPECT_FALSE (readout.currentView().hasValue);
    // Storing plain numbers matters because NaN compares unequal to everything, itself included,
    // and a stored one would upset later comparisons with the view.
    EXPECT_EQ (readout.currentView().hz, 0.0);
    EXPECT_EQ (readout.currentView().db, -200.0f);
    EXPECT_EQ (readout.repaintCount(), before);
}

TEST_F (ReadoutTest, BackgroundWithoutSceneIsGlassOverBlack)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto picture = readout.renderBackground (scale);
        ASSERT_EQ (picture.getWidth(), juce::roundToInt (296 * scale));
        ASSERT_EQ (picture.getHeight(), juce::roundToInt (88 * scale));
        EXPECT_EQ (picture.getFormat(), juce::Image::RGB);

        // At the centre the glass covers fully, and black becomes 0.4 * 0 plus the constants 2, 4
        // and 7.
        const int cx = picture.getWidth() / 2, cy = picture.getHeight() / 2;
        EXPECT_EQ (picture.getPixelAt (cx, cy), juce::Colour (2, 4, 7)) << scale;
        EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colours::black) << "corner outside the glass";
        // The faint outline along the top edge, over the glass.
        const auto edge = picture.getPixelAt (cx, 0);
        // The glass alone has a red of 2, so a value above 15 can only come from the outline,
        // while the upper limit keeps it faint.
        EXPECT_GT (edge.getRed(), 15) << scale;
        EXPECT_LT (edge.getRed(), 60) << scale;
    }
}

TEST_F (ReadoutTest, BackgroundWithSceneIsTheGlassedCrop)
{
    SceneArt scene;
    ASSERT_TRUE (scene.oneX().isValid());
    spczkit::Readout withScene (fonts, accent, &scene);
    withScene.setBounds (640, 448, 296, 88);

    const auto picture = withScene.renderBackground (1.0f);
    const auto under = scene.oneX().getPixelAt (640 + 148, 448 - 40 + 44);
    const auto got = picture.getPixelAt (148, 44);
    auto glassed = [] (int channel, int k)
    {
        const auto c = (float) channel;
        return juce::jlimit (0, 255, (int) std::nearbyint (c + (0.4f * c + (float) k - c)));
    };
    EXPECT_EQ (got.getRed(), glassed (under.getRed(), 2));
    EXPECT_EQ (got.getGreen(), glassed (under.getGreen(), 4));
    EXPECT_EQ (got.getBlue(), glassed (under.getBlue(), 7));
    EXPECT_EQ (picture.getPixelAt (0, 0), scene.oneX().getPixelAt (640, 408)) << "corner left alone";
}

TEST_F (ReadoutTest, PaintsBackgroundAndFirstLayout)
{
    juce::Image target (juce::Image::RGB, 296, 88, true);
    {
        // The inner scope ends the drawing context before any pixel is read back.
        juce::Graphics g (target);
        // No view was set before this, so painting must produce the placeholder texts by itself.
        readout.paint (g);
    }
    // Background under the glass where there is no text, and some light text somewhere.
    EXPECT_EQ (target.getPixelAt (148, 64), juce::Colour (2, 4, 7));
    // The loops cover the area of the first label. The bare glass has a brightness of only 7 /
    // 255, far below the 0.3 asked for, so just the letters can count.
    int lit = 0;
    for (int y = 6; y < 19; ++y)
        for (int x = 10; x < 100; ++x)
            if (target.getPixelAt (x, y).getBrightness() > 0.3f)
                ++lit;
    EXPECT_GT (lit, 0) << "the FREQUENCY label is drawn";

    // Twice the pixels at scale 2.
    juce::Image big (juce::Image::RGB, 592, 176, true);
    {
        juce::Graphics g (big);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        readout.paint (g);
    }
    // The pixel sampled above with both coordinates doubled, again in the gap between the cents
    // line, which ends at 62, and the status line, which starts at 69.
    EXPECT_EQ (big.getPixelAt (296, 128), juce::Colour (2, 4, 7));
}

TEST (ReadoutComponent, ConstructionSettings)
{
    vantlekit::KitFonts fonts;
    spczkit::Readout readout (fonts, accent, nullptr);
    EXPECT_EQ (readout.getName(), "Readout");
    // An opaque component must fill its whole area itself, including the corners outside the
    // glass, since nothing behind it is drawn.
    EXPECT_TRUE (readout.isOpaque());
    // Both start as the opposite of what is expected, so the checks fail if the call leaves them
    // unset.
    bool self = false, children = true;
    readout.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (readout.currentView().hasValue);
    EXPECT_EQ (readout.currentView().db, -200.0f);
}
