// The editor window: canvas scale, size limits, the stored window scale, the ground around the
// canvas, the lifetime rules of constructor and destructor.
#include "tests/editor/EditorFixture.h"

#include <thread>

using editortest::EditorTest;
using editortest::scaleFile;

namespace
{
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
    const Case cases[] = { { 720, 450, 0.75f, 0.75f }, { 960, 600, 1.0f, 1.0f },
                           { 1440, 900, 1.5f, 1.5f }, { 1920, 1200, 2.0f, 1.5f } };

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        auto& content = VantleEditorProbe::content (*editor);
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 960, 600)) << c.width;
        EXPECT_EQ (content.getTransform(), juce::AffineTransform::scale (c.canvas)) << c.width;
        EXPECT_FLOAT_EQ (VantleEditorProbe::lookAndFeel (*editor).menuScale, c.menu) << c.width;
        EXPECT_EQ (content.getBoundsInParent(), juce::Rectangle<int> (0, 0, c.width, c.height)) << c.width;
    }
}

TEST_F (EditorTest, SetScaleClampsToTheWindowSizes)
{
    struct Case { float scale; int width, height; };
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
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1.6);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_TRUE (editor->isOpaque());
}

TEST (EditorFits, UserAreaNeedsRoomForTheTitleBar)
{
    EXPECT_FALSE (VantleEditor::fitsUserArea ({ 0, 0, 1920, 1200 }, 2.0f));
    EXPECT_TRUE (VantleEditor::fitsUserArea ({ 0, 0, 1920, 1240 }, 2.0f));
    EXPECT_TRUE (VantleEditor::fitsUserArea ({ 0, 0, 1920, 1232 }, 2.0f));
    EXPECT_FALSE (VantleEditor::fitsUserArea ({ 0, 0, 1919, 1240 }, 2.0f));
    EXPECT_TRUE (VantleEditor::fitsUserArea ({ 0, 0, 720, 482 }, 0.75f));
}

TEST_F (EditorTest, SizeFitsTheDisplayUnderTheEditor)
{
    EXPECT_TRUE (editor->sizeFits (0.75f));
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (primary == nullptr)
    {
        EXPECT_TRUE (editor->sizeFits (2.0f));  // no display: every size is offered
        return;
    }
    const auto area = primary->userArea;
    EXPECT_EQ (editor->sizeFits (2.0f), area.getWidth() >= 1920 && area.getHeight() >= 1232)
        << area.toString();
}

TEST_F (EditorTest, OpensAtTheDesignSizeWithNothingStoredAndWritesNothing)
{
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (scaleFile().exists());
    EXPECT_FALSE (VantleEditorProbe::saveSize (*editor).isTimerRunning());
    EXPECT_TRUE (VantleEditorProbe::sizeLoaded (*editor));
}

TEST_F (EditorTest, OpensAtTheStoredScaleWithoutWritingIt)
{
    editor.reset();
    windowsize::save ("SpectrumAnalyzer", 1.5f);
    const auto written = scaleFile().getLastModificationTime();
    const auto before = scaleFile().loadFileAsString();

    openEditor();
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_FALSE (VantleEditorProbe::saveSize (*editor).isTimerRunning());
    EXPECT_EQ (scaleFile().loadFileAsString(), before);
    EXPECT_EQ (scaleFile().getLastModificationTime(), written);
}

TEST_F (EditorTest, ABurstOfResizesStoresTheLastSizeOnce)
{
    auto& timer = VantleEditorProbe::saveSize (*editor);
    int writes = 0;
    auto store = timer.action;
    timer.action = [&] { ++writes; store(); };

    for (int width : { 1000, 1100, 1200 })
    {
        editor->setSize (width, width * 10 / 16);
        EXPECT_TRUE (timer.isTimerRunning());
        EXPECT_EQ (timer.getTimerInterval(), 500);
    }
    EXPECT_FALSE (scaleFile().exists());

    timer.timerCallback();  // 500 ms after the last resize
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (writes, 1);

    juce::String text;
    EXPECT_FLOAT_EQ (storedText (text), 1.25f);
    EXPECT_EQ (text, "1.2500");
}

//==============================================================================
TEST_F (EditorTest, AWindowTallerThanTheCanvasShowsGroundBelowIt)
{
    editor->setSize (960, 700);  // a host that ignores the aspect ratio

    juce::Image image (juce::Image::ARGB, 960, 700, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::magenta);
        editor->paintEntireComponent (g, false);
    }

    const auto ground = vantle::palette().ground;
    for (int y : { 600, 650, 699 })
        for (int x : { 0, 480, 959 })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), ground.getARGB()) << x << "," << y;

    // The canvas itself is drawn where it lies: the header band is ground, the scene is not magenta.
    EXPECT_EQ (image.getPixelAt (100, 20).getARGB(), ground.getARGB());
    EXPECT_NE (image.getPixelAt (480, 300).getARGB(), juce::Colours::magenta.getARGB());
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
        EXPECT_LE (line.area.getX() + line.font.getStringWidthFloat (line.text), 234.0f + 0.01f);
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
        EXPECT_EQ (labels.texts[i].area, boxes[i].toFloat().withY ((float) boxes[i].getY() - 18.0f).withHeight (14.0f));
    }
}

//==============================================================================
TEST_F (EditorTest, ClosingReleasesFreezeAndTheAnalysisAndReopeningIsLive)
{
    EXPECT_EQ (processor->engine.consumers.load(), 1);
    playFor (0.5, editortest::tone (1000.0, -12.0));
    processor->frozen = true;

    editor.reset();
    EXPECT_FALSE (processor->frozen.load());
    EXPECT_EQ (processor->engine.consumers.load(), 0);

    openEditor();
    EXPECT_EQ (processor->engine.consumers.load(), 1);
    playFor (0.3, editortest::tone (3000.0, -12.0));
    const auto& picture = editor->currentPicture();
    EXPECT_TRUE (picture.hasMain);
    EXPECT_FALSE (picture.frozen);
    ASSERT_TRUE (editor->readoutView().hasValue);
    EXPECT_NEAR (editor->readoutView().hz, 3000.0, 12.0);
}

TEST_F (EditorTest, TwoEditorsKeepStreamingUntilTheLastCloses)
{
    auto second = std::make_unique<VantleEditor> (*processor);
    EXPECT_EQ (processor->engine.consumers.load(), 2);
    second.reset();
    EXPECT_EQ (processor->engine.consumers.load(), 1);
}

TEST_F (EditorTest, ParameterChangesFromAnyThreadOnlyRaiseTheFlag)
{
    tick (50.0);
    EXPECT_FALSE (VantleEditorProbe::knobsDirty (*editor));

    const auto ticks = VantleEditorProbe::tickCount (*editor);
    const auto repaints = VantleEditorProbe::readout (*editor).repaintCount();

    std::thread other ([this] { editor->parameterValueChanged (0, 0.25f); });
    other.join();

    EXPECT_TRUE (VantleEditorProbe::knobsDirty (*editor));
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
    processor->midiLearn.onStateChange = [&calls] { ++calls; };
    ASSERT_NE (processor->midiLearn.state.load(), MidiLearnManager::idle);

    editor.reset();
    EXPECT_EQ (processor->midiLearn.state.load(), MidiLearnManager::idle);
    EXPECT_FALSE (processor->midiLearn.onStateChange);
    EXPECT_EQ (calls, 0);
}

TEST_F (EditorTest, TooltipsAppearAfterTheRest)
{
    auto& tips = VantleEditorProbe::tooltips (*editor);
    EXPECT_EQ (tips.getParentComponent(), editor.get());
    EXPECT_EQ (&tips.getLookAndFeel(), &VantleEditorProbe::lookAndFeel (*editor));
    EXPECT_EQ (VantleEditorProbe::view (*editor).getTooltip(), VantleEditor::Tips::spectrum);
    EXPECT_EQ (VantleEditorProbe::readout (*editor).getTooltip(), VantleEditor::Tips::readout);
}
