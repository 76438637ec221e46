// The header logo in the editor: its place on the canvas and its glow driven by the input level.
#include "tests/editor/EditorFixture.h"

using editortest::EditorTest;

TEST_F (EditorTest, LogoSitsInTheHeaderAndLetsClicksThrough)
{
    auto& logo = VantleEditorProbe::logo (*editor);
    auto& content = VantleEditorProbe::content (*editor);
    EXPECT_EQ (logo.getParentComponent(), &content);
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (282, 44, 396, 94));
    EXPECT_TRUE (logo.isVisible());

    content.setVisible (true);
    editor->setVisible (true);
    EXPECT_EQ (content.getComponentAt (480, 80), &content);
    EXPECT_EQ (content.getComponentAt (300, 130), &content);
}

TEST_F (EditorTest, LogoGlowFollowsTheInputLevel)
{
    auto& logo = VantleEditorProbe::logo (*editor);
    EXPECT_EQ (logo.getGlowStep(), 0);

    playFor (0.5, editortest::tone (1000.0, 0.0));     // full scale: the strongest glow
    EXPECT_EQ (logo.getGlowStep(), 8);

    playFor (4.0, editortest::silence());               // the light fades out, and the glow with it
    EXPECT_EQ (logo.getGlowStep(), 0);

    playFor (0.5, editortest::tone (1000.0, -24.0));    // half way up the light's 48 dB
    EXPECT_EQ (logo.getGlowStep(), 4);

    setParameter ("bypass", 1.0f);                      // bypassed: no light
    playFor (4.0, editortest::tone (1000.0, -6.0));
    EXPECT_EQ (logo.getGlowStep(), 0);
}

TEST_F (EditorTest, LogoGlowStepMovesOnEverySecondTickOnly)
{
    auto& logo = VantleEditorProbe::logo (*editor);
    for (int i = 0; i < 6; ++i)
    {
        const int before = logo.getGlowStep();
        play (50.0, editortest::tone (1000.0, -42.0 + 8.0 * i));  // the light rises every tick
        if (VantleEditorProbe::tickCount (*editor) % 2 != 0)
        {
            EXPECT_EQ (logo.getGlowStep(), before) << i;
        }
        else
        {
            EXPECT_GT (logo.getGlowStep(), before) << i;
        }
    }
}
