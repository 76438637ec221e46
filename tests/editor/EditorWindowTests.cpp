// The editor window: canvas scale, size limits, the stored window scale, the ground around the
// canvas, the lifetime rules of constructor and destructor.
#include "tests/editor/EditorFixture.h"
#include "tests/editor/TooltipTexts.h"

#include <thread>

using editortest::EditorTest;
using editortest::scaleFile;

namespace
{
// Reads the stored scale straight from disk, with the same options as the store, and hands back
// both the raw text and its number. The caller can then check how the value is written as well as
// what it is.
float storedText (juce::String& text)
{
    juce::PropertiesFile file (scaleFile(), windowsize::options ("SpectrumAnalyzer"));
    text = file.getValue (windowsize::scaleKey);
    return (float) text.getDoubleValue();
}
} // namespace

//==============================================================================
TEST_F (EditorTest, CanvasAndMenuScaleFollowTheWidth)
{
    struct Case { int width, height; float canvas, menu; };
    // The canvas scale is width / 960, so 720 gives 0.75. The menu scale follows it only up to
    // 1.5: at 1920 the canvas is at 2.0 and the menus stay at 1.5.
    const Case cases[] = { { 720, 450, 0.75f, 0.75f }, { 960, 600, 1.0f, 1.0f },
                           { 1440, 900, 1.5f, 1.5f }, { 1920, 1200, 2.0f, 1.5f } };

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        auto& content = VantleEditorProbe::content (*editor);
        // The canvas keeps its own 960 x 600 units at each window size and only its transform
        // changes. Child positions can therefore be fixed numbers, and the bounds in the parent
        // come out as the window's size: 960 x 0.75 = 720.
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 960, 600)) << c.width;
        EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale (c.canvas)) << c.width;
        EXPECT_FLOAT_EQ (VantleEditorProbe::lookAndFeel (*editor).menuScale, c.menu) << c.width;
        EXPECT_EQ (content.getBoundsInParent(), juce::Rectangle<int> (0, 0, c.width, c.height)) << c.width;
    }
}

TEST_F (EditorTest, SetScaleClampsToTheWindowSizes)
{
    struct Case { float scale; int width, height; };
    // 0.5 would be 480 x 300 and is raised to the minimum; 3.0 would be 2880 x 1800 and is lowered
    // to the maximum. The last case returns to 1.0 to show that an earlier clamp leaves nothing
    // behind.
    const Case cases[] = { { 0.5f, 720, 450 }, { 1.25f, 1200, 750 }, { 3.0f, 1920, 1200 }, { 1.0f, 960, 600 } };

    for (const auto& c : cases)
    {
        editor->setScale (c.scale);
        EXPECT_EQ (editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ (editor->getHeight(), c.height) << c.scale;
    }
}

TEST_F (EditorTest, SizeLimitsAndAspectRatio)
{
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 720);
    EXPECT_EQ (limits->getMinimumHeight(), 450);
    EXPECT_EQ (limits->getMaximumWidth(), 1920);
    EXPECT_EQ (limits->getMaximumHeight(), 1200);
    // 1.6 is 960 / 600. Both limits have the same ratio (720 / 450 and 1920 / 1200), so the ratio
    // and the limits cannot contradict each other at either end.
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1.6);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_TRUE (editor->isOpaque());
}

TEST (EditorFits, UserAreaNeedsRoomForTheTitleBar)
{
    // The height needs 32 more than the canvas: 1200 + 32 = 1232 just fits and a bare 1200 does
    // not. The width has no such margin, so 1920 fits and 1919 fails.
    EXPECT_FALSE (VantleEditor::fitsUserArea ({ 0, 0, 1920, 1200 }, 2.0f));
    EXPECT_TRUE (VantleEditor::fitsUserArea ({ 0, 0, 1920, 1240 }, 2.0f));
    EXPECT_TRUE (VantleEditor::fitsUserArea ({ 0, 0, 1920, 1232 }, 2.0f));
    EXPECT_FALSE (VantleEditor::fitsUserArea ({ 0, 0, 1919, 1240 }, 2.0f));
    // The 32 is not scaled with the window: at 0.75 the canvas is 450 high and the area needs 482,
    // again 32 more.
    EXPECT_TRUE (VantleEditor::fitsUserArea ({ 0, 0, 720, 482 }, 0.75f));
}

TEST_F (EditorTest, SizeFitsTheDisplayUnderTheEditor)
{
    // Assumes that the machine running the tests has no display or one with at least 720 x 482 of
    // user area.
    EXPECT_TRUE (editor->sizeFits (0.75f));
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (primary == nullptr)
    {
        EXPECT_TRUE (editor->sizeFits (2.0f));  // no display: every size is offered
        return;
    }
    const auto area = primary->userArea;
    // The expected answer comes from the real display, so the test holds on small and large
    // screens alike. The needed height is 1200 plus the 32 for the title bar.
    EXPECT_EQ (editor->sizeFits (2.0f), area.getWidth() >= 1920 && area.getHeight() >= 1232)
        << area.toString();
}

TEST_F (EditorTest, OpensAtTheDesignSizeWithNothingStoredAndWritesNothing)
{
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (scaleFile().exists());
    // The constructor sets the size too, and that must not count as a resize by the user. A
    // running timer here would mean a write still to come, which the check for the file alone
    // would miss.
    EXPECT_FALSE (VantleEditorProbe::saveSize (*editor).isTimerRunning());
    EXPECT_TRUE (VantleEditorProbe::sizeLoaded (*editor));
}

TEST_F (EditorTest, OpensAtTheStoredScaleWithoutWritingIt)
{
    // The fixture has already opened an editor. It is closed first so that the file is written
    // with none open and the scale is read by the constructor of the next one.
    editor.reset();
    windowsize::save ("SpectrumAnalyzer", 1.5f);
    // Both the time and the text are noted before opening. Writing the same scale again would
    // leave the text as it is and show only in the time.
    const auto written = scaleFile().getLastModificationTime();
    const auto before = scaleFile().loadFileAsString();

    openEditor();
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 900);
    // The file checks below see only what has happened so far; an idle timer shows that no write
    // is waiting either.
    EXPECT_FALSE (VantleEditorProbe::saveSize (*editor).isTimerRunning());
    EXPECT_EQ (scaleFile().loadFileAsString(), before);
    EXPECT_EQ (scaleFile().getLastModificationTime(), written);
}

TEST_F (EditorTest, ABurstOfResizesStoresTheLastSizeOnce)
{
    auto& timer = VantleEditorProbe::saveSize (*editor);
    int writes = 0;
    double writtenAtMs = 0.0;
    // A copy of the original action, taken before the wrapper replaces it. The wrapper calls the
    // copy, so the real write still happens while it is counted; calling timer.action from inside
    // would call the wrapper itself.
    auto store = timer.action;
    timer.action = [&]
    {
        ++writes;
        writtenAtMs = juce::Time::getMillisecondCounterHiRes();
        store();
    };

    // Steps 200 ms apart on the real message loop: each one starts the wait again.
    double lastStepMs = 0.0;
    // The wait must be longer than the 200 ms between steps, otherwise the first step would
    // already be written. The last width, 1200, is 1200 / 960 = 1.25, the value looked for at the
    // end.
    for (int width : { 1000, 1050, 1100, 1150, 1200 })
    {
        // Integer division keeps close to the 1.6 ratio: 1000 gives 625, and 1050 gives 656 (from
        // 656.25).
        editor->setSize (width, width * 10 / 16);
        // Taken after setSize, which starts the wait, so the measured gap is slightly shorter than
        // the true one and never flatters the result.
        lastStepMs = juce::Time::getMillisecondCounterHiRes();
        testsupport::pump (200);
        if (writes != 0)
        {
            // Only a step that came no sooner than the wait after the one before may be written.
            ASSERT_GE (writtenAtMs - lastStepMs, 250.0) << "written during the burst, at width " << width;
            GTEST_SKIP() << "the message loop stood still for " << writtenAtMs - lastStepMs
                         << " ms, longer than the wait: no burst";
        }
    }
    EXPECT_FALSE (scaleFile().exists());

    ASSERT_TRUE (testsupport::waitFor ([&] { return writes > 0; })) << "never written";
    EXPECT_GE (writtenAtMs - lastStepMs, 250.0);  // the framework's timers may come a little early
    // Stays on the message loop well past the wait, so that a timer which repeats instead of
    // firing once would be caught by a second write.
    testsupport::pump (700);
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (writes, 1);

    juce::String text;
    EXPECT_FLOAT_EQ (storedText (text), 1.25f);
    // The scale is stored as text with four decimals. The number alone would not notice a change
    // of format.
    EXPECT_EQ (text, "1.2500");
}

//==============================================================================
TEST_F (EditorTest, AWindowTallerThanTheCanvasShowsGroundBelowIt)
{
    // The scale follows the width alone: 960 / 960 = 1. The canvas is then 600 high and rows 600
    // to 699 are left for the editor itself to fill.
    editor->setSize (960, 700);  // a host that ignores the aspect ratio

    juce::Image image (juce::Image::ARGB, 960, 700, true);
    {
        juce::Graphics g (image);
        // Magenta marks whatever the editor leaves unpainted. An opaque component has to cover its
        // whole area, since nothing behind it is drawn.
        g.fillAll (juce::Colours::magenta);
        editor->paintEntireComponent (g, false);
    }

    const auto ground = vantle::palette().ground;
    // First, middle and last row of the strip, each at the left edge, the centre and the right
    // edge.
    for (int y : { 600, 650, 699 })
        for (int x : { 0, 480, 959 })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), ground.getARGB()) << x << "," << y;

    // The canvas itself is drawn where it lies: the header band is ground, the scene is not magenta.
    EXPECT_EQ (image.getPixelAt (100, 20).getARGB(), ground.getARGB());
    EXPECT_NE (image.getPixelAt (480, 300).getARGB(), juce::Colours::magenta.getARGB());
}

//==============================================================================
TEST_F (EditorTest, HeaderKeysCarryTheirNamesIconsLabelsPlacesAndTips)
{
    struct Case { const char* name; vantle::Icon icon; const char* label; };
    const Case cases[] = {
        { "Menu", vantle::Icon::menu, "" },
        { "Save", vantle::Icon::save, "" },
        { "Previous preset", vantle::Icon::previous, "" },
        { "Next preset", vantle::Icon::next, "" },
        { "A", vantle::Icon::none, "A" },
        { "B", vantle::Icon::none, "B" },
        { "A>B", vantle::Icon::none, "A>B" },
        { "Undo", vantle::Icon::undo, "" },
        { "Redo", vantle::Icon::redo, "" },
        { "Settings", vantle::Icon::settings, "" },
        { "Help", vantle::Icon::help, "" },
    };

    auto& content = VantleEditorProbe::content (*editor);
    const auto keys = VantleEditorProbe::headerKeys (*editor);
    ASSERT_EQ (keys.size(), std::size (cases));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const auto& c = cases[i];
        auto& key = *keys[i];
        EXPECT_EQ (key.getName(), c.name);
        EXPECT_EQ (key.getTitle(), c.name);
        EXPECT_EQ (key.icon, c.icon) << c.name;
        EXPECT_EQ (key.label, c.label) << c.name;
        EXPECT_EQ (key.getTooltip(), editortest::tooltipText (c.name)) << c.name;
        EXPECT_EQ (key.getParentComponent(), &content) << c.name;
        EXPECT_TRUE (key.isVisible()) << c.name;
    }

    // Where they sit: inside the header band, large enough to hit (28 units each way at least),
    // left to right in the table's order with the preset field between the preset keys, and
    // nothing overlapping anything else there.
    const juce::Rectangle<int> band (0, 0, VantleEditor::designWidth, 40);
    const auto& field = VantleEditorProbe::presetField (*editor);
    std::vector<const juce::Component*> row (keys.begin(), keys.end());
    row.insert (row.begin() + 2, &field);  // after Menu and Save, before Previous preset
    for (size_t i = 0; i < row.size(); ++i)
    {
        const auto b = row[i]->getBounds();
        const auto name = row[i]->getName().toStdString();
        EXPECT_TRUE (band.contains (b)) << name << " " << b.toString();
        EXPECT_GE (b.getWidth(), 28) << name;
        EXPECT_GE (b.getHeight(), 28) << name;
        if (i > 0)
        {
            EXPECT_GE (b.getX(), row[i - 1]->getRight()) << name << " after " << row[i - 1]->getName();
        }
        for (auto* other : content.getChildren())
        {
            if (other != row[i] && other->isVisible() && band.intersects (other->getBounds()))
            {
                EXPECT_FALSE (b.intersects (other->getBounds())) << name << " overlaps " << other->getName();
            }
        }
    }

    // Added to the canvas in the table's order, the preset field after them.
    EXPECT_GT (content.getIndexOfChildComponent (&field), content.getIndexOfChildComponent (keys.back()));
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_GT (content.getIndexOfChildComponent (keys[i]), content.getIndexOfChildComponent (keys[i - 1])) << i;
}

TEST_F (EditorTest, EveryOtherControlSitsOnItsPlace)
{
    struct Case { const char* what; juce::Component* component; juce::Rectangle<int> bounds; juce::String tip; };
    auto& meter = VantleEditorProbe::inMeter (*editor);
    auto& ref = VantleEditorProbe::refMeter (*editor);
    auto& engage = VantleEditorProbe::engageKey (*editor);
    const Case cases[] = {
        { "spectrum display", &VantleEditorProbe::view (*editor), { 24, 140, 912, 296 }, editortest::tooltipText ("spectrum display") },
        { "readout", &VantleEditorProbe::readout (*editor), { 640, 448, 296, 88 }, editortest::tooltipText ("readout") },
        { "preset field", &VantleEditorProbe::presetField (*editor), { 304, 6, 216, 28 }, editortest::tooltipText ("preset field") },
        { "IN meter", &meter, { 24, 544, 120, 56 }, {} },
        { "REF meter", &ref, { 212, 544, 120, 56 }, {} },
        { "engage key", &engage, { 800, 552, 136, 40 }, editortest::tooltipText ("engage key") },
    };

    auto& content = VantleEditorProbe::content (*editor);
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.what;
        EXPECT_EQ (c.component->getParentComponent(), &content) << c.what;
        EXPECT_TRUE (c.component->isVisible()) << c.what;
        if (auto* tipped = dynamic_cast<juce::TooltipClient*> (c.component))
        {
            EXPECT_EQ (tipped->getTooltip(), c.tip) << c.what;
        }
    }

    for (auto* m : { &meter, &ref })
    {
        bool self = true, children = true;
        m->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
        EXPECT_TRUE (m->isOpaque());
        EXPECT_FLOAT_EQ (m->levelL, -100.0f);
        EXPECT_FLOAT_EQ (m->levelR, -100.0f);
        EXPECT_FLOAT_EQ (m->readoutDb, -100.0f);
    }
    EXPECT_EQ (meter.caption, "IN");
    EXPECT_EQ (ref.caption, "REF");

    EXPECT_EQ (content.getParentComponent(), editor.get());
    EXPECT_TRUE (content.isOpaque());
    EXPECT_TRUE (editor->getWantsKeyboardFocus());

    struct Box { juce::Rectangle<int> box, expected; };
    const Box boxes[] = {
        { VantleEditor::rangeBox, { 40, 86, 210, 30 } },     { VantleEditor::resolutionBox, { 710, 86, 210, 30 } },
        { VantleEditor::viewBox, { 24, 140, 912, 296 } },    { VantleEditor::sourceBox, { 330, 480, 290, 30 } },
        { VantleEditor::readoutBox, { 640, 448, 296, 88 } }, { VantleEditor::peakBox, { 360, 558, 92, 28 } },
        { VantleEditor::resetBox, { 462, 558, 84, 28 } },    { VantleEditor::refBox, { 556, 558, 84, 28 } },
        { VantleEditor::freezeBox, { 650, 558, 120, 28 } },
    };
    for (const auto& b : boxes)
        EXPECT_EQ (b.box, b.expected);
}

TEST_F (EditorTest, CanvasPaintsBandsAndRules)
{
    // Starts fully transparent, so a pixel the editor misses differs from ground and fails.
    juce::Image image (juce::Image::ARGB, 960, 600, true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    const auto ground = vantle::palette().ground;
    // Header and footer bands, away from the controls and texts on them.
    for (auto p : { juce::Point<int> (600, 2), juce::Point<int> (250, 36), juce::Point<int> (959, 39),
                    juce::Point<int> (400, 545), juce::Point<int> (700, 599), juce::Point<int> (0, 599) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), ground.getARGB()) << p.toString();

    // The two rules: white at alpha 0.16 over ground, one unit wide, from y 554 to 590.
    const auto rule = ground.overlaidWith (juce::Colours::white.withAlpha (0.16f));
    // The first rule stands midway between the REF meter, which ends at 332, and peakBox, which
    // starts at 360: (332 + 360) / 2 = 346.
    for (int x : { 346, 786 })
    {
        for (int y : { 554, 570, 589 })
        {
            // One step of tolerance for rounding in the blend. The pixels on both sides must be
            // exactly ground, which shows that the rule lies on whole pixels and does not smear
            // over two columns.
            EXPECT_NEAR (image.getPixelAt (x, y).getRed(), rule.getRed(), 1) << x << "," << y;
            EXPECT_EQ (image.getPixelAt (x + 1, y).getARGB(), ground.getARGB()) << x << "," << y;
            EXPECT_EQ (image.getPixelAt (x - 1, y).getARGB(), ground.getARGB()) << x << "," << y;
        }
        EXPECT_EQ (image.getPixelAt (x, 553).getARGB(), ground.getARGB()) << x;
        // The end is exclusive: 589 is the last row with the rule, and 590 is ground again.
        EXPECT_EQ (image.getPixelAt (x, 590).getARGB(), ground.getARGB()) << x;
    }
}

TEST_F (EditorTest, WithoutTheWordmarkTheHeaderShowsTheProductLineAlone)
{
    // Each call paints into a new image, so the picture with the wordmark stays intact for the
    // comparison after it has been removed.
    auto paintHeader = [this]
    {
        juce::Image image (juce::Image::ARGB, 960, 600, true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        return image;
    };
    // Counts pixels that differ from ground at all, so faint edge pixels of the letters count as
    // ink too.
    auto inkIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto ground = vantle::palette().ground.getARGB();
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getARGB() != ground ? 1 : 0;
        return ink;
    };

    // The wordmark takes rows 8 to 17 and the product line rows 21 to 34. They do not overlap, so
    // ink in one area cannot come from the other.
    const juce::Rectangle<int> wordmarkArea (24, 8, 80, 10), productArea (24, 21, 210, 14);
    ASSERT_TRUE (VantleEditorProbe::wordmark (*editor).isValid());
    const auto with = paintHeader();
    EXPECT_GT (inkIn (with, wordmarkArea), 0);
    EXPECT_EQ (inkIn (with, { 24, 0, 210, 8 }), 0);  // nothing above the wordmark's 10 units

    // Replaces the editor's own image with an invalid one, which is the state in which there is no
    // wordmark to draw.
    VantleEditorProbe::wordmark (*editor) = {};
    const auto without = paintHeader();
    EXPECT_EQ (inkIn (without, wordmarkArea.withHeight (2)), 0);
    EXPECT_GT (inkIn (without, productArea), 0);
    // Compared pixel by pixel: the product line must keep its exact place and size and not move up
    // into the gap.
    for (int y = productArea.getY(); y < productArea.getBottom(); ++y)
        for (int x = productArea.getX(); x < productArea.getRight(); ++x)
            EXPECT_EQ (without.getPixelAt (x, y).getARGB(), with.getPixelAt (x, y).getARGB()) << x << "," << y;
}

TEST_F (EditorTest, TheWordmarkShowsTheMeanOfTheAreaEachPixelCovers)
{
    // At 1x the wordmark shrinks about tenfold. Each pixel must show about the wordmark's mean
    // coverage over the area it stands for (sampling it at a few points breaks thin letters:
    // errors of up to 0.8 and 0.11 on average).
    const auto mark = VantleEditorProbe::wordmark (*editor);
    ASSERT_TRUE (mark.isValid());
    const auto ground = vantle::palette().ground;
    // The width the wordmark gets at 10 units of height with its proportions kept: an image of
    // 1000 x 100 would be 100 units wide.
    const double w = mark.getWidth() * 10.0 / mark.getHeight();

    for (float scale : { 0.75f, 1.0f, 2.0f })
    {
        editor->setScale (scale);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }

        // The wordmark's corner (24, 8) in window pixels: (18, 6) at 0.75 and (48, 16) at 2.0.
        const int x0 = juce::roundToInt (24.0 * scale), y0 = juce::roundToInt (8.0 * scale);
        // One pixel is taken off here and the loops start one pixel in, because border pixels are
        // covered only in part. At 0.75 the height is 7.5, so ph is 6 and the rows y0 + 1 to y0 +
        // 5 are checked.
        const int pw = (int) std::floor (w * scale) - 1, ph = (int) std::floor (10.0 * scale) - 1;
        double worst = 0.0, total = 0.0;
        for (int y = y0 + 1; y < y0 + ph; ++y)
            for (int x = x0 + 1; x < x0 + pw; ++x)
            {
                // The wordmark's mean coverage over this pixel, from 8 x 8 points inside it.
                double sum = 0.0;
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i)
                    {
                        // Maps a point inside the window pixel back to the wordmark's pixels. For
                        // a wordmark 100 high at scale 1, y = 9 and j = 0 give v = (9.0625 - 8) /
                        // 10 x 100 = 10.625. The 0.5 puts each point in the middle of its cell.
                        const double u = (x + (i + 0.5) / 8.0 - 24.0 * scale) / (w * scale) * mark.getWidth();
                        const double v = (y + (j + 0.5) / 8.0 - 8.0 * scale) / (10.0 * scale) * mark.getHeight();
                        // The limits keep the index inside the image should rounding put a point
                        // on its far edge.
                        sum += mark.getPixelAt (juce::jlimit (0, mark.getWidth() - 1, (int) u),
                                                juce::jlimit (0, mark.getHeight() - 1, (int) v)).getFloatAlpha();
                    }
                const double expected = sum / 64.0;
                // Solves the blend for the coverage: white ink gives red = ground + coverage x (1
                // - ground). With a ground of 0.1, a red of 0.55 means a coverage of 0.5.
                const double shown = (image.getPixelAt (x, y).getFloatRed() - ground.getFloatRed())
                                   / (1.0 - ground.getFloatRed());
                worst = std::max (worst, std::abs (shown - expected));
                total += std::abs (shown - expected);
            }
        // What remains is the blur of the last, slight resample into the wordmark's width.
        EXPECT_LT (worst, 0.45) << scale;
        // The loops visit (pw - 1) x (ph - 1) pixels. The mean catches letters that are slightly
        // wrong all over, which the limit for the worst pixel would let through.
        EXPECT_LT (total / ((pw - 1) * (ph - 1)), 0.075) << scale;
    }
}

namespace
{
// A typeface whose every glyph of the product line advances `advance` of the font height.
juce::Typeface::Ptr evenFace (float advance, bool bold)
{
    // Typefaces are reference counted; the Ptr returned at the end takes over this object, so it
    // must not be deleted here.
    auto face = new juce::CustomTypeface();
    face->setCharacteristics ("Even", bold ? "Bold" : "Regular", 0.8f, ' ');
    juce::Path box;
    box.addRectangle (0.1f, -0.6f, 0.3f, 0.6f);
    // Each distinct character of the product line once. A new letter in that text has to be added
    // here, or its width would no longer be the even advance. The space gets an advance but no
    // outline.
    for (auto c : juce::String ("VEYRANT SPCUMLZ"))
        face->addGlyph (c, c == ' ' ? juce::Path() : box, advance);
    return juce::Typeface::Ptr (face);
}
} // namespace

TEST_F (EditorTest, ProductLineStepsDownByAQuarterUntilItFits)
{
    // 25 characters at an advance a and a kerning of 0.1 are 25 x (a + 0.1) x size wide; the
    // line fits into 24..234 from size 210 / (25 x (a + 0.1)) down.
    struct Case { float advance; float size; };
    // The search starts at 9.5 and stops at 7.5. For 0.87 the sizes 9.25, 9.0 and 8.75 are still
    // too wide, while 8.5 gives 25 x 0.97 x 8.5 = 206.1, which is within 210. For 0.5 a size of 14
    // would fit, but the line does not grow past 9.5.
    const Case cases[] = {
        { 0.5f, 9.5f },   // fits at once
        { 0.77f, 9.5f },  // 9.66 fits: stays
        { 0.87f, 8.5f },  // 8.66: the first quarter step below
        { 1.02f, 7.5f },  // 7.5 exactly
        { 2.0f, 7.5f },   // 4.0: the smallest size, though it does not fit
    };

    auto& fonts = VantleEditorProbe::fonts (*editor);
    for (const auto& c : cases)
    {
        // Both faces get the same advance, because the word is set in bold and the rest in regular
        // and the sum covers all 25 characters. The layout is asked for after the swap so that it
        // measures the new faces.
        fonts.regular = evenFace (c.advance, false);
        fonts.bold = evenFace (c.advance, true);

        const auto layout = VantleEditorProbe::content (*editor).layout();
        ASSERT_EQ (layout.texts.size(), 2u);
        const auto& word = layout.texts[0];
        const auto& line = layout.texts[1];
        EXPECT_FLOAT_EQ (word.font.getHeight(), c.size) << c.advance;
        EXPECT_FLOAT_EQ (line.font.getHeight(), c.size) << c.advance;
        EXPECT_EQ (word.font.getTypefacePtr(), fonts.bold) << c.advance;
        EXPECT_EQ (line.font.getTypefacePtr(), fonts.regular) << c.advance;
        EXPECT_FLOAT_EQ (word.font.getExtraKerningFactor(), 0.1f);
        EXPECT_FLOAT_EQ (line.font.getExtraKerningFactor(), 0.1f);

        // w1 = ceil (width of the word) + 1; the line starts one space after it and ends at 234.
        const float unit = (c.advance + 0.1f) * c.size;
        // For advance 0.5 at size 9.5 a unit is 5.7. Seven letters are 39.9 wide, so w1 is 40 + 1
        // = 41, and the line starts at 24 + 41 + 5.7 = 70.7. Rounding up leaves room for the word
        // to be drawn without being squeezed.
        const float w1 = std::ceil (7.0f * unit) + 1.0f;
        EXPECT_FLOAT_EQ (word.area.getWidth(), w1) << c.advance;
        EXPECT_NEAR (line.area.getX(), 24.0f + w1 + unit, 1e-3) << c.advance;
        EXPECT_FLOAT_EQ (line.area.getRight(), 234.0f) << c.advance;
        EXPECT_FLOAT_EQ (word.area.getHeight(), 14.0f);
        EXPECT_FLOAT_EQ (line.area.getY(), 21.0f);
        EXPECT_EQ (word.justification, juce::Justification::centredLeft);
        EXPECT_EQ (line.justification, juce::Justification::centredLeft);
    }
}

//==============================================================================
TEST_F (EditorTest, ProductLineFitsTheHeader)
{
    const auto layout = VantleEditorProbe::content (*editor).layout();
    ASSERT_EQ (layout.texts.size(), 2u);
    const auto& word = layout.texts[0];
    const auto& line = layout.texts[1];

    EXPECT_EQ (word.text, "VEYRANT");
    EXPECT_EQ (line.text, "SPECTRUM ANALYZER");
    EXPECT_FLOAT_EQ (word.area.getX(), 24.0f);
    EXPECT_FLOAT_EQ (word.area.getY(), 21.0f);
    EXPECT_FLOAT_EQ (line.area.getRight(), 234.0f);
    EXPECT_GT (line.area.getX(), word.area.getRight());
    EXPECT_LE (word.font.getHeight(), 9.5f);
    EXPECT_GE (word.font.getHeight(), 7.5f);
    EXPECT_TRUE (word.font.isBold());
    EXPECT_EQ (word.colour, vantle::palette().text);
    EXPECT_EQ (line.colour, vantle::palette().textDim);

    // The whole line fits into 24..234 unless the smallest size was reached.
    if (word.font.getHeight() > 7.5f)
    {
        EXPECT_LE (line.area.getX() + line.font.getStringWidthFloat (line.text), 234.0f + 0.01f);
    }
}

TEST_F (EditorTest, GroupLabelsSitAboveTheirRows)
{
    const auto labels = VantleEditorProbe::content (*editor).groupLabels();
    ASSERT_EQ (labels.texts.size(), 3u);
    const juce::Rectangle<int> boxes[] = { VantleEditor::rangeBox, VantleEditor::resolutionBox, VantleEditor::sourceBox };
    const char* names[] = { "RANGE", "RESOLUTION", "SOURCE" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (labels.texts[i].text, names[i]);
        // The label starts 18 above its row and is 14 high, which leaves a gap of 4: for rangeBox
        // at y 86 it runs from 68 to 82.
        EXPECT_EQ (labels.texts[i].area, boxes[i].toFloat().withY ((float) boxes[i].getY() - 18.0f).withHeight (14.0f));
        EXPECT_EQ (labels.texts[i].justification, juce::Justification::centred);
        EXPECT_EQ (labels.texts[i].colour, vantle::palette().text);
        EXPECT_FLOAT_EQ (labels.texts[i].font.getHeight(), 10.5f);
        EXPECT_FLOAT_EQ (labels.texts[i].font.getExtraKerningFactor(), 0.18f);
        // Compares the typeface object itself, so a fallback font with the same name would not
        // pass.
        EXPECT_EQ (labels.texts[i].font.getTypefacePtr(), VantleEditorProbe::fonts (*editor).bold);
    }
}

//==============================================================================
TEST_F (EditorTest, ClosingReleasesFreezeAndTheAnalysisAndReopeningIsLive)
{
    // One consumer is the editor opened by the fixture. The count tells the engine whether anybody
    // still needs the analysis.
    EXPECT_EQ (processor->engine.consumers.load(), 1);
    playFor (0.5, editortest::tone (1000.0, -12.0));
    // The flag belongs to the processor and outlives the editor. If closing did not clear it, the
    // next editor would open on a standing picture.
    processor->frozen = true;

    editor.reset();
    EXPECT_FALSE (processor->frozen.load());
    EXPECT_EQ (processor->engine.consumers.load(), 0);

    openEditor();
    EXPECT_EQ (processor->engine.consumers.load(), 1);
    // A different tone from the one played before closing: a readout near 3000 can only come from
    // new audio, while a leftover picture would show 1000.
    playFor (0.3, editortest::tone (3000.0, -12.0));
    const auto& picture = editor->currentPicture();
    EXPECT_TRUE (picture.hasMain);
    EXPECT_FALSE (picture.frozen);
    ASSERT_TRUE (editor->readoutView().hasValue);
    EXPECT_NEAR (editor->readoutView().hz, 3000.0, 12.0);
}

TEST_F (EditorTest, TwoEditorsKeepStreamingUntilTheLastCloses)
{
    // Built directly on the same processor, beside the fixture's editor. Closing it must lower the
    // count by one and not set it to zero, or the first editor would lose its analysis.
    auto second = std::make_unique<VantleEditor> (*processor);
    EXPECT_EQ (processor->engine.consumers.load(), 2);
    second.reset();
    EXPECT_EQ (processor->engine.consumers.load(), 1);
}

TEST_F (EditorTest, ParameterChangesFromAnyThreadOnlyRaiseTheFlag)
{
    // Opening may leave the flag raised; one tick uses it up, so the test starts from a known
    // state.
    tick (50.0);
    EXPECT_FALSE (VantleEditorProbe::knobsDirty (*editor));

    const auto ticks = VantleEditorProbe::tickCount (*editor);
    const auto repaints = VantleEditorProbe::readout (*editor).repaintCount();

    // Parameter callbacks can come from the audio thread, where components must not be touched.
    // The join makes the other thread's work complete and visible before the checks.
    std::thread other ([this] { editor->parameterValueChanged (0, 0.25f); });
    other.join();

    EXPECT_TRUE (VantleEditorProbe::knobsDirty (*editor));
    // Unchanged counts show that the callback itself did no drawing and no tick; the work waits
    // for the next tick, which then clears the flag.
    EXPECT_EQ (VantleEditorProbe::tickCount (*editor), ticks);
    EXPECT_EQ (VantleEditorProbe::readout (*editor).repaintCount(), repaints);

    tick (50.0);
    EXPECT_FALSE (VantleEditorProbe::knobsDirty (*editor));

    // The editor listens to every parameter.
    setParameter ("tilt", 3.0f);
    EXPECT_TRUE (VantleEditorProbe::knobsDirty (*editor));
}

TEST_F (EditorTest, ClosingCancelsAPendingLearnWithoutCallingBack)
{
    int calls = 0;
    processor->midiLearn.startLearn();
    // Set after startLearn, so that the change of state made by starting is not counted.
    processor->midiLearn.onStateChange = [&calls] { ++calls; };
    ASSERT_NE (processor->midiLearn.state.load(), MidiLearnManager::idle);

    editor.reset();
    EXPECT_EQ (processor->midiLearn.state.load(), MidiLearnManager::idle);
    EXPECT_FALSE (processor->midiLearn.onStateChange);
    // The cancel changes the state as well, so the callback has to be removed before it. In the
    // reverse order it would run while the editor is being destroyed, and calls would be 1.
    EXPECT_EQ (calls, 0);
}

TEST_F (EditorTest, TooltipsAppearAfterTheRest)
{
    auto& tips = VantleEditorProbe::tooltips (*editor);
    // As a child of the editor the tip is drawn inside the window and not as a window of its own
    // on the desktop, and it goes through the same parent for its look and feel.
    EXPECT_EQ (tips.getParentComponent(), editor.get());
    EXPECT_EQ (&tips.getLookAndFeel(), &VantleEditorProbe::lookAndFeel (*editor));
}
