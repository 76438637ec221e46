// The notices overlay: its resource table, card geometry, opening and closing, keys, clicks and
// the menu item.
#include "platform/WindowSystem.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MouseEvents.h"
#include "update/NoticesData.h"
#include "update/NoticesOverlay.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Built from the code point because a juce::String made from a plain char literal expects ASCII,
// so an ellipsis typed into the source would not come out as one character.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// Finds the item with `text` in `menu`; null when there is none.
const juce::PopupMenu::Item* itemCalled (const juce::PopupMenu& menu, const juce::String& text)
{
    // The iterator is not asked to recurse, so items inside submenus are not found. The returned
    // pointer refers to an item held by the menu, so it is good only while that menu lives and is
    // not changed.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// An overlay over a 960 x 600 parent that records the keys that reach it.
struct Stage : juce::Component
{
    talmnotices::Overlay overlay;
    juce::Array<juce::KeyPress> keys;

    Stage()
    {
        // The size comes first because the overlay is then fitted to the local bounds. The
        // positions expected in the tests rest on it: at 960 x 600 the card is 720 x 560 with its
        // corner at (120, 20).
        setBounds (0, 0, 960, 600);
        // addChildComponent leaves the overlay hidden, unlike addAndMakeVisible, so it becomes
        // visible through open() alone.
        addChildComponent (overlay);
        overlay.setBounds (getLocalBounds());
        setWantsKeyboardFocus (true);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Returning true ends the key's way up the parents. The array therefore holds the keys
        // that the overlay turned down while it had the focus.
        keys.add (key);
        return true;
    }

    // Puts the stage in a native window, which real keyboard focus needs. A false result means
    // that no window could be shown, and the calling test skips instead of failing.
    bool showOnDesktop()
    {
        if (! spcz::platform::prepareWindowSystem())
            return false;
        setVisible (true);
        addToDesktop (0);
        return isShowing();
    }
};
} // namespace

// --- resource table ---------------------------------------------------------------------------

TEST (NoticesData, TheOneNameGivesTheTextAndNothingElseDoes)
{
    ASSERT_STREQ (TalmNoticesData::namedResourceList[0], "THIRDPARTYNOTICES_txt");
    ASSERT_STREQ (TalmNoticesData::originalFilenames[0], "THIRD-PARTY-NOTICES.txt");

    // A size that no resource can have, so the check below also proves that the lookup wrote to
    // it.
    int size = -1;
    const char* data = TalmNoticesData::getNamedResource ("THIRDPARTYNOTICES_txt", size);
    ASSERT_NE (data, nullptr);
    EXPECT_GT (size, 1000);
    EXPECT_TRUE (juce::String::fromUTF8 (data, size).startsWith ("Veyrant Spectrum Analyzer -- third-party notices\n"));

    // Near misses: the right name in lower case, one character short, the original file name, a
    // foreign resource name, an empty name and null. The cast gives the list one element type,
    // since a bare nullptr would not deduce to const char*.
    for (const char* other : { "thirdpartynotices_txt", "THIRDPARTYNOTICES_tx", "THIRD-PARTY-NOTICES.txt",
                               "DMSansRegular_ttf", "", static_cast<const char*> (nullptr) })
    {
        // Set to a non-zero value before each lookup, so that the 0 below shows a failed lookup
        // clearing the size and not leaving it alone.
        size = 123;
        EXPECT_EQ (TalmNoticesData::getNamedResource (other, size), nullptr) << (other != nullptr ? other : "null");
        EXPECT_EQ (size, 0) << (other != nullptr ? other : "null");
        EXPECT_EQ (TalmNoticesData::getNamedResourceOriginalFilename (other), nullptr) << (other != nullptr ? other : "null");
    }
    EXPECT_STREQ (TalmNoticesData::getNamedResourceOriginalFilename ("THIRDPARTYNOTICES_txt"), "THIRD-PARTY-NOTICES.txt");
}

TEST (NoticesData, TheOverlayShowsTheEmbeddedTextWhole)
{
    int size = 0;
    const char* data = TalmNoticesData::getNamedResource ("THIRDPARTYNOTICES_txt", size);
    const auto text = talmnotices::Overlay::noticesText();
    EXPECT_EQ (text, juce::String::fromUTF8 (data, size));
    // The comparison above cannot show a text cut short, because a zero byte in the data would end
    // both strings at the same place. Comparing the byte count with the resource size does.
    EXPECT_EQ ((int) text.getNumBytesAsUTF8(), size);
}

// --- card geometry ------------------------------------------------------------------------------

struct CardCase { int w, h; juce::Rectangle<int> card; };
class CardBox : public ::testing::TestWithParam<CardCase> {};

TEST_P (CardBox, IsInsetClampedAndCentred)
{
    const auto& c = GetParam();
    // Each side is the parent's less 40, held to 200..720 across and 160..560 down, and the rest
    // is halved for the position. For 960 x 600 that is 920 cut to 720 and 560 kept, at x = (960 -
    // 720) / 2 = 120 and y = 20. For 199 x 151 the offsets -0.5 and -4.5 become 0 and -4.
    EXPECT_EQ (talmnotices::Overlay::cardBox (c.w, c.h), c.card) << c.w << " x " << c.h;
}

INSTANTIATE_TEST_SUITE_P (Sizes, CardBox, ::testing::Values (
    CardCase { 960, 600, { 120, 20, 720, 560 } },
    CardCase { 200, 150, { 0, -5, 200, 160 } },      // overhangs 5 px at the top and the bottom
    CardCase { 199, 151, { 0, -4, 200, 160 } },      // halves rounded toward zero
    CardCase { 240, 200, { 20, 20, 200, 160 } },     // the smallest card that fits
    CardCase { 760, 600, { 20, 20, 720, 560 } },     // the largest card
    CardCase { 1920, 1200, { 600, 320, 720, 560 } },
    CardCase { 0, 0, { -100, -80, 200, 160 } }));

// --- opening and closing ------------------------------------------------------------------------

TEST (NoticesOverlay, IsHiddenWithoutChildrenUntilOpened)
{
    Stage stage;
    EXPECT_FALSE (stage.overlay.isVisible());
    EXPECT_EQ (stage.overlay.textView(), nullptr);
    EXPECT_EQ (stage.overlay.closeButton(), nullptr);
    EXPECT_EQ (stage.overlay.getNumChildComponents(), 0);
}

TEST (NoticesOverlay, OpenShowsTheTextReadOnlyAndPlacesTheViewAndClose)
{
    Stage stage;
    // The stage itself is not visible and has no window here, so opening and layout must work
    // without either.
    stage.overlay.open();

    EXPECT_TRUE (stage.overlay.isVisible());
    auto* view = stage.overlay.textView();
    auto* close = stage.overlay.closeButton();
    ASSERT_NE (view, nullptr);
    ASSERT_NE (close, nullptr);
    EXPECT_TRUE (view->isReadOnly());
    EXPECT_TRUE (view->isMultiLine());
    EXPECT_FALSE (view->isCaretVisible());
    EXPECT_EQ (view->getText(), talmnotices::Overlay::noticesText());
    EXPECT_EQ (view->getCaretPosition(), 0);
    EXPECT_EQ (close->getButtonText(), "Close");

    // The view sits 16 px in from the card's sides, 44 below its top and 56 above its bottom: 720
    // - 32 = 688 wide and 560 - 100 = 460 high. The button's right edge, 728 + 96 = 824, lines up
    // with the view's.
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (136, 64, 688, 460));
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (728, 534, 96, 28));

    // Resizing keeps both on the card.
    stage.overlay.setBounds (0, 0, 200, 150);
    // The card is now 200 x 160 at (0, -5), so the same insets give y = -5 + 44 = 39 and a height
    // of 160 - 100 = 60. The pointers taken before the resize stay valid because the children are
    // moved, not rebuilt.
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (16, 39, 168, 60));
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (88, 109, 96, 28));
}

TEST (NoticesOverlay, OpenUsesTheColoursGivenBeforehand)
{
    Stage stage;
    // The colours are plain members that open() hands to the children it builds, so they have to
    // be set before the call.
    stage.overlay.viewColour = juce::Colour (0xff010203);
    stage.overlay.textColour = juce::Colour (0xff405060);
    stage.overlay.accentColour = juce::Colour (0xff708090);
    stage.overlay.open();

    auto* view = stage.overlay.textView();
    EXPECT_EQ (view->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff010203));
    EXPECT_EQ (view->findColour (juce::TextEditor::textColourId), juce::Colour (0xff405060));
    EXPECT_EQ (view->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff405060).withAlpha (0.2f));
    EXPECT_EQ (stage.overlay.closeButton()->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff708090));
}

TEST (NoticesOverlay, DismissHidesAtOnceAndReleasesTheViewAfterwards)
{
    Stage stage;
    stage.overlay.open();
    stage.overlay.dismiss();

    EXPECT_FALSE (stage.overlay.isVisible());
    EXPECT_NE (stage.overlay.textView(), nullptr);  // not inside the call that closed it
    // The release happens later from the message loop, so the test has to wait for it. Deleting
    // the children inside dismiss() would destroy the close button while its own click was still
    // being handled.
    EXPECT_TRUE (testsupport::waitFor ([&] { return stage.overlay.textView() == nullptr; }));
    EXPECT_EQ (stage.overlay.closeButton(), nullptr);

    // The next opening builds them again.
    stage.overlay.open();
    EXPECT_NE (stage.overlay.textView(), nullptr);
    EXPECT_EQ (stage.overlay.textView()->getText(), talmnotices::Overlay::noticesText());
}

TEST (NoticesOverlay, ReopeningBeforeTheReleaseKeepsTheView)
{
    Stage stage;
    stage.overlay.open();
    auto* view = stage.overlay.textView();
    stage.overlay.dismiss();
    stage.overlay.open();
    // Long enough for the release queued by dismiss() to run. It has to notice that the overlay is
    // open again, or it would free a view that is on screen.
    testsupport::pump (200);

    EXPECT_TRUE (stage.overlay.isVisible());
    EXPECT_EQ (stage.overlay.textView(), view);
    EXPECT_NE (stage.overlay.closeButton(), nullptr);
}

TEST (NoticesOverlay, AReleaseQueuedForAnOverlayThatIsGoneDoesNothing)
{
    auto stage = std::make_unique<Stage>();
    stage->overlay.open();
    juce::Component::SafePointer<juce::Component> view (stage->overlay.textView());
    juce::Component::SafePointer<juce::Component> close (stage->overlay.closeButton());
    stage->overlay.dismiss();
    ASSERT_NE (view, nullptr) << "the release is still queued";
    ASSERT_NE (close, nullptr);

    // The overlay's own destructor frees both; the queued release then finds nothing to free
    // (a sanitizer build sees any touch of the freed overlay).
    stage.reset();
    EXPECT_EQ (view, nullptr);
    EXPECT_EQ (close, nullptr);
    testsupport::pump (100);
}

TEST (NoticesOverlay, CloseButtonDismisses)
{
    Stage stage;
    stage.overlay.open();
    // triggerClick posts the click and returns, so both results are waited for: first the hiding,
    // then the later release of the children.
    stage.overlay.closeButton()->triggerClick();
    EXPECT_TRUE (testsupport::waitFor ([&] { return ! stage.overlay.isVisible(); }));
    EXPECT_TRUE (testsupport::waitFor ([&] { return stage.overlay.closeButton() == nullptr; }));
}

TEST (NoticesOverlay, AClickOnTheMarginClosesAndOneOnTheCardDoesNot)
{
    Stage stage;
    stage.overlay.open();

    // The card covers x 120 to 840 and y 20 to 580. Both points lie inside it but outside the view
    // and the button, so the overlay itself gets these clicks and must ignore them.
    stage.overlay.mouseDown (testsupport::mouseEvent (stage.overlay, { 480.0f, 40.0f }));   // on the card
    EXPECT_TRUE (stage.overlay.isVisible());
    stage.overlay.mouseDown (testsupport::mouseEvent (stage.overlay, { 830.0f, 570.0f }));  // the card's corner
    EXPECT_TRUE (stage.overlay.isVisible());

    // The text and its scroll bar take their own clicks: they never reach the overlay.
    stage.setVisible (true);
    // getComponentAt finds nothing in a component whose visible flag is off.
    stage.overlay.setVisible (true);
    auto* view = stage.overlay.textView();
    EXPECT_TRUE (view->isParentOf (stage.overlay.getComponentAt (480, 300)) || stage.overlay.getComponentAt (480, 300) == view);
    // x = 820 is 4 px inside the view's right edge at 824, where its scroll bar is.
    EXPECT_TRUE (view->isParentOf (stage.overlay.getComponentAt (820, 300)) || stage.overlay.getComponentAt (820, 300) == view);

    stage.overlay.mouseDown (testsupport::mouseEvent (stage.overlay, { 60.0f, 300.0f }));   // the dimmed margin
    EXPECT_FALSE (stage.overlay.isVisible());
}

TEST (NoticesOverlay, EscapeClosesAndOtherKeysGoOn)
{
    Stage stage;
    stage.overlay.open();
    // False tells JUCE that the key was not used, which lets it go on to the parent.
    EXPECT_FALSE (stage.overlay.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (stage.overlay.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (stage.overlay.isVisible());
    EXPECT_TRUE (stage.overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (stage.overlay.isVisible());
}

TEST (NoticesOverlay, OnTheDesktopItTakesTheFocusAndPassesOtherKeysToItsParent)
{
    Stage stage;
    if (! stage.showOnDesktop())
        GTEST_SKIP() << "no display";

    stage.overlay.open();
    // Passing true counts focus held by a child such as the text view. The key presses below go to
    // the focused component, so nothing after this means much without it.
    ASSERT_TRUE (testsupport::waitFor ([&] { return stage.overlay.hasKeyboardFocus (true); }));

    auto* peer = stage.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer offers the key to the focused component and then to each parent in turn until one
    // returns true, so this takes the whole route and not just one keyPressed call.
    peer->handleKeyPress (juce::KeyPress ('a'));
    ASSERT_EQ (stage.keys.size(), 1);
    EXPECT_EQ (stage.keys[0], juce::KeyPress ('a'));
    EXPECT_TRUE (stage.overlay.isVisible());

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (stage.overlay.isVisible());
    EXPECT_EQ (stage.keys.size(), 1);  // Escape was the overlay's
}

// --- menu item ------------------------------------------------------------------------------------

TEST (NoticesMenuItem, OpensTheOverlayWhileItExists)
{
    Stage stage;
    juce::PopupMenu menu;
    talmnotices::addMenuItem (menu, stage.overlay);

    const auto* item = itemCalled (menu, "Third-party notices" + ellipsis);
    ASSERT_NE (item, nullptr);
    // Calling an empty std::function throws, so the action is checked first.
    ASSERT_TRUE (item->action != nullptr);
    item->action();
    EXPECT_TRUE (stage.overlay.isVisible());
    EXPECT_NE (stage.overlay.textView(), nullptr);
}

TEST (NoticesMenuItem, DoesNothingOnceTheOverlayIsGone)
{
    auto stage = std::make_unique<Stage>();
    juce::PopupMenu menu;
    talmnotices::addMenuItem (menu, stage->overlay);
    stage.reset();

    const auto* item = itemCalled (menu, "Third-party notices" + ellipsis);
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->action != nullptr);
    const int windows = juce::Desktop::getInstance().getNumComponents();
    item->action();  // must not touch the destroyed overlay (a sanitizer build sees any touch)
    testsupport::pump (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows) << "nothing was shown";
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
}
