// The notices overlay in the editor: a hidden child over the whole window in the palette's
// colours, opened from the settings menu.
#include "tests/editor/EditorFixture.h"
#include "tests/support/MessageLoop.h"

using editortest::EditorTest;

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

    notices.dismiss();
    EXPECT_TRUE (testsupport::waitFor ([&] { return notices.textView() == nullptr; }));
}

TEST_F (EditorTest, SettingsMenuItemAfterTheEditorIsGoneDoesNothing)
{
    const auto menu = VantleEditorProbe::settingsMenu (*editor);
    editor.reset();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text.startsWith ("Third-party notices") && it.getItem().action != nullptr)
            it.getItem().action();
    SUCCEED();
}
