// The notices overlay in the editor: a hidden child over the whole window in the palette's
// colours, opened from the settings menu.
#include "tests/editor/EditorFixture.h"
#include "tests/support/MessageLoop.h"

using editortest::EditorTest;

// The overlay has to come after the content among the editor's children, because later children
// are drawn in front and get the mouse first. Its bounds must follow every resize: scale 1.5 turns
// 960 x 600 into 1440 x 900.
TEST_F (EditorTest, NoticesOverlayIsAHiddenFullSizeChildInThePalettesColours)
{
    auto& notices = VantleEditorProbe::notices (*editor);
    const auto& colours = vantle::palette();

    EXPECT_EQ (notices.getParentComponent(), editor.get());
    EXPECT_FALSE (notices.isVisible());
    EXPECT_EQ (notices.getBounds(), editor->getLocalBounds());
    EXPECT_GT (editor->getIndexOfChildComponent (&notices),
               editor->getIndexOfChildComponent (&VantleEditorProbe::content (*editor)));

    EXPECT_EQ (notices.cardColour, colours.panel);
    EXPECT_EQ (notices.textColour, colours.text);
    EXPECT_EQ (notices.accentColour, colours.text);
    EXPECT_EQ (notices.viewColour, colours.face);

    editor->setScale (1.5f);
    EXPECT_EQ (notices.getBounds(), juce::Rectangle<int> (0, 0, 1440, 900));
}

TEST_F (EditorTest, SettingsMenuOpensTheNotices)
{
    const auto menu = VantleEditorProbe::settingsMenu (*editor);
    const juce::PopupMenu::Item* item = nullptr;
    // The ellipsis is built from its code point, so the comparison doesn't depend on the source
    // file's encoding. The pointer stays valid after the loop because it refers to an item inside
    // `menu`, which lives to the end of the test.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Third-party notices" + juce::String::charToString ((juce::juce_wchar) 0x2026))
            item = &it.getItem();
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->action != nullptr);

    item->action();
    auto& notices = VantleEditorProbe::notices (*editor);
    EXPECT_TRUE (notices.isVisible());
    ASSERT_NE (notices.textView(), nullptr);
    EXPECT_EQ (notices.textView()->findColour (juce::TextEditor::backgroundColourId), vantle::palette().face);

    // The text view is not expected to be gone at once, so the test runs the message loop until it
    // is.
    notices.dismiss();
    EXPECT_TRUE (testsupport::waitFor ([&] { return notices.textView() == nullptr; }));
}

TEST_F (EditorTest, SettingsMenuItemAfterTheEditorIsGoneDoesNothing)
{
    const auto menu = VantleEditorProbe::settingsMenu (*editor);
    std::function<void()> action;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Third-party notices" + juce::String::charToString ((juce::juce_wchar) 0x2026))
            action = it.getItem().action;
    ASSERT_TRUE (action != nullptr) << "the settings menu has the notices item";

    const int windows = juce::Desktop::getInstance().getNumComponents();
    editor.reset();
    action();  // must not touch the destroyed overlay (a sanitizer build sees any touch)
    testsupport::pump (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows) << "nothing was shown";
}

// The opened overlay over the editor at 100 % and 200 % (build/artefacts/notices-*.png). The
// Close key sits on a light button in the palette's text colour, so its label must be dark
// enough to read there.
class NoticesPicture : public EditorTest, public ::testing::WithParamInterface<float> {};

// Runs once per scale and leaves its picture behind as notices-100.png or notices-200.png.
TEST_P (NoticesPicture, OpenedOverlayShowsTheTextAndAReadableCloseKey)
{
    const float scale = GetParam();
    editor->setScale (scale);
    auto& notices = VantleEditorProbe::notices (*editor);
    notices.open();
    ASSERT_NE (notices.closeButton(), nullptr);

    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto folder = juce::File (SPCZ_BINARY_DIR).getChildFile ("artefacts");
    folder.createDirectory();
    const auto file = folder.getChildFile ("notices-" + juce::String (juce::roundToInt (scale * 100)) + ".png");
    // A file stream appends to an existing file, so a picture from an earlier run has to go first.
    file.deleteFile();
    {
        // The inner scope closes the stream, so the file is fully written before the pixels are
        // checked.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // The label's darkest pixel against the button's body: a clear step in brightness.
    const auto button = notices.closeButton()->getBounds();
    // Six pixels in from the left edge lies outside the area searched for the label, which starts
    // at twelve, so this sample stands for the button's body.
    const auto body = picture.getPixelAt (button.getX() + 6, button.getCentreY()).getPerceivedBrightness();
    float darkest = 1.0f, lightest = 0.0f;
    for (int y = button.getY() + 4; y < button.getBottom() - 4; ++y)
        for (int x = button.getX() + 12; x < button.getRight() - 12; ++x)
        {
            const float b = picture.getPixelAt (x, y).getPerceivedBrightness();
            darkest = std::min (darkest, b);
            lightest = std::max (lightest, b);
        }
    // Taking the larger distance accepts a label darker or lighter than the body. A body of 0.9
    // with a darkest pixel of 0.3 gives 0.6 and passes; with 0.6 it gives 0.3 and fails, unless a
    // lighter pixel stands out more.
    EXPECT_GT (std::max (std::abs (body - darkest), std::abs (lightest - body)), 0.4f)
        << "body " << body << ", label " << darkest << ".." << lightest;
}

INSTANTIATE_TEST_SUITE_P (Scales, NoticesPicture, ::testing::Values (1.0f, 2.0f));
