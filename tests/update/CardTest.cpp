// The update card: each phase's texts and buttons, its box at several host sizes and scales,
// its keys and clicks, the unknown-amount bar, and a picture of every phase over the editor
// (build/artefacts/update/).
#include "EditorProbe.h"
#include "UpdateTestSupport.h"

#include "platform/WindowSystem.h"
#include "processor/PluginProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MouseEvents.h"
#include "update/UpdateCard.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

using namespace talmsamples::update;
using Phase = UpdateChecker::Phase;
using testsupport::waitFor;

namespace
{
// The bytes go through fromUTF8 because juce::String's plain char* constructor expects ASCII.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// A checker whose last check found release 1.1.0 of a 45.6 MB installer, 12.3 MB of it received.
void fillIn (UpdateChecker& c, Phase phase, const juce::String& name = "Veyrant Spectrum Analyzer")
{
    // The state is written straight into the checker, with no job and no request, so a test can
    // put the card in any phase at once. A test that changes a field afterwards has to call
    // showCard() or refreshProgress() again before it looks at the card.
    c.release.key = "SpectrumAnalyzer";
    c.release.name = name;
    c.release.version = *Version::parse ("1.1.0");
    c.release.notes = "Faster drawing.\nA clearer peak line.";
    c.installer.url = "https://downloads.talmsamples.com/spectrum/linux-x64";
    c.installer.size = 45600000;
    // received and fraction are separate fields and must agree: 12300000 of 45600000 bytes is a
    // fraction of about 0.27, which the status line shows as "12.3 of 45.6 MB".
    c.received = 12300000;
    c.fraction = 12300000.0 / 45600000.0;
    // The error texts are filled in for every phase, so the table test also shows that phases
    // other than failed do not display them.
    c.errorTitle = "The download didn't finish";
    // The table test repeats this text as failedText; change both together.
    c.errorText = "The update could not be downloaded (the download stopped part way (1 of 2 bytes)). Nothing was "
                  "installed. Try again, or get the installer from the download page.";
    c.phase = phase;
    c.showCard();
}

// Built-in settings except for the download folder, which moves below a test folder so the
// checkers here do not work in the usual place.
Settings settings()
{
    auto s = Settings::builtIn();
    s.downloadBase = updatetest::freshFolder ("base").getChildFile ("Talm Samples Updates");
    return s;
}

// Stands in for the editor as the card's parent. Each test declares it before its checker, so the
// checker, which was given the component, is destroyed first.
struct Host
{
    explicit Host (int w = 960, int h = 600) { component.setSize (w, h); }
    juce::Component component;
};

// The result of createDirectory is not looked at here; a folder that could not be made shows up as
// a failed openedOk() in the picture test.
juce::File artefacts()
{
    auto folder = juce::File (SPCZ_BINARY_DIR).getChildFile ("artefacts").getChildFile ("update");
    folder.createDirectory();
    return folder;
}

// Returns false when there is no window system or the component does not come up in time, and the
// callers then skip their test. A real window is needed because isShowing() stays false for a
// component tree that is not on the desktop.
bool showOnDesktop (juce::Component& c)
{
    if (! spcz::platform::prepareWindowSystem())
        return false;
    c.setVisible (true);
    c.addToDesktop (0);
    return waitFor ([&] { return c.isShowing(); });
}

const juce::String savedPath = "/tmp/Talm Samples Updates-1000/SpectrumAnalyzer-5f0c3a9e41d2b786/"
                                "SpectrumAnalyzer-1.1.0-linux-x64.tar.gz";

// The phase is used directly as an index, so the names must stand in the order of the enum's
// values. A phase added to the enum needs its name at the same position, or later phases get the
// wrong name and the last one reads past the end. The names also become part of the picture file
// names.
const char* nameOf (Phase p)
{
    const char* names[] = { "hidden", "checking", "upToDate", "available", "downloading", "verifying", "ready",
                            "installerOpen", "failed" };
    return names[(int) p];
}
} // namespace

TEST (UpdateCard, EachPhaseShowsItsTextsAndButtonsAsATable)
{
    // One phase and what its card must show. An empty primary or secondary means that the button
    // is hidden and that its text is empty too; notes and progress tell whether the notes box, or
    // the bar with its status line, is visible.
    struct Row
    {
        Phase phase;
        juce::String title, text, primary, secondary;
        bool notes, progress;
    };
    const juce::String failedText = "The update could not be downloaded (the download stopped part way (1 of 2 bytes)). "
                                    "Nothing was installed. Try again, or get the installer from the download page.";
    // The verifying row has neither button, which matches the Escape test below: that phase cannot
    // be dismissed by the user.
    const Row rows[] = {
        { UpdateChecker::checking, "Checking for updates" + ellipsis, "Asking the Talm Samples update server for the latest version.", "", "Cancel", false, false },
        { UpdateChecker::upToDate, "You're up to date (1.0.0)", "There is no newer version of Veyrant Spectrum Analyzer.", "OK", "", false, false },
        { UpdateChecker::available, "Version 1.1.0 is available", "You have 1.0.0. What's new:", "Download and install", "Later", true, false },
        { UpdateChecker::downloading, "Downloading Veyrant Spectrum Analyzer 1.1.0" + ellipsis, "You can keep working while it downloads.", "", "Cancel", false, true },
        { UpdateChecker::verifying, "Checking the download" + ellipsis, "Making sure it is exactly the signed release.", "", "", false, true },
        { UpdateChecker::ready, "Close your DAW to finish",
          "The installer opens next. Save your session and quit your DAW (and any other app using Veyrant Spectrum Analyzer) "
          "before you click Install -- a plug-in that is in use cannot be replaced.", "Open the installer", "Later", false, false },
        { UpdateChecker::installerOpen, "The installer is open",
          "Save your work, close your DAW, then follow the installer's steps. Veyrant Spectrum Analyzer 1.1.0 is ready "
          "the next time you open your DAW.", "OK", "", false, false },
        { UpdateChecker::failed, "The download didn't finish", failedText, "Open download page", "Close", false, false },
    };
    for (const auto& row : rows)
    {
        // A new host and checker for each row, so nothing a previous phase left on the card can
        // make a row pass or fail.
        Host host;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings());
        fillIn (checker, row.phase);
        auto* card = checker.getCard();
        // ASSERT rather than EXPECT, because the lines below dereference the pointer.
        ASSERT_NE (card, nullptr);
        const auto n = nameOf (row.phase);
        EXPECT_TRUE (card->isVisible()) << n;
        EXPECT_EQ (card->getParentComponent(), &host.component) << n;
        // The card itself covers the whole host, including the dimmed area; the visible box is a
        // smaller rectangle inside it, given by getCardBounds().
        EXPECT_EQ (card->getBounds(), host.component.getLocalBounds()) << n;
        EXPECT_EQ (card->title.getText(), row.title) << n;
        EXPECT_EQ (card->text.getText(), row.text) << n;
        EXPECT_EQ (card->primary.isVisible(), row.primary.isNotEmpty()) << n;
        EXPECT_EQ (card->secondary.isVisible(), row.secondary.isNotEmpty()) << n;
        EXPECT_EQ (card->primary.getButtonText(), row.primary) << n;
        EXPECT_EQ (card->secondary.getButtonText(), row.secondary) << n;
        EXPECT_EQ (card->notes.isVisible(), row.notes) << n;
        EXPECT_EQ (card->bar.isVisible(), row.progress) << n;
        EXPECT_EQ (card->status.isVisible(), row.progress) << n;
        EXPECT_EQ (card->primary.getComponentID(), "primary");
    }
}

// Takes a single checker through several phases, so unlike the table above it shows that an
// existing card picks up changed values.
TEST (UpdateCard, ProgressAndNotesFollowTheChecker)
{
    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings());
    fillIn (checker, UpdateChecker::downloading);
    auto* card = checker.getCard();
    // A megabyte is 1000000 bytes here, shown with one decimal: 45600000 bytes become 45.6.
    EXPECT_EQ (card->status.getText(), "12.3 of 45.6 MB");
    EXPECT_NEAR (card->bar.progress, 12.3 / 45.6, 1e-9);

    // Progress alone changes, so refreshProgress() is enough; the phase and the other texts stay
    // as showCard() left them.
    checker.received = 45600000;
    checker.fraction = 1.0;
    card->refreshProgress();
    EXPECT_EQ (card->status.getText(), "45.6 of 45.6 MB");

    checker.phase = UpdateChecker::verifying;
    checker.showCard();
    // A negative progress makes the bar show an unknown amount. The checker's fraction is still
    // 1.0 from the step above, so the phase decides this and not the fraction.
    EXPECT_LT (card->bar.progress, 0.0);
    EXPECT_EQ (card->status.getText(), "Checking size and checksum" + ellipsis);

    fillIn (checker, UpdateChecker::available);
    EXPECT_EQ (card->notes.getText(), "Faster drawing.\nA clearer peak line.");
    EXPECT_TRUE (card->notes.isReadOnly());
    // Empty notes must give a placeholder, not an empty box.
    checker.release.notes = {};
    checker.showCard();
    EXPECT_EQ (card->notes.getText(), "(No release notes.)");

    // With an empty product name the sentence falls back to "this plug-in", so it still reads
    // properly.
    fillIn (checker, UpdateChecker::upToDate, "");
    EXPECT_EQ (card->text.getText(), "There is no newer version of this plug-in.");
}

TEST (UpdateCard, TheBoxSitsInTheMiddleAtEveryHostSize)
{
    // Host size and phase, then the expected box. A -1 leaves the height check out, since that
    // height depends on how the text wraps.
    struct Row
    {
        int w, h;
        Phase phase;
        int boxWidth;
        int notesHeight;  // -1: no notes
        int boxHeight;    // -1: whatever the content needs
    };
    // The box is 460 wide, or the host's width less 32 when that is smaller: 300 - 32 = 268. The
    // height is limited in the same way, 200 - 32 = 168 in the last row, and there the notes give
    // up the room, going from 140 down to 48. The 1920 x 1200 rows show that the box does not grow
    // with the host.
    const Row rows[] = {
        { 300, 600, UpdateChecker::upToDate, 268, -1, -1 },
        { 960, 600, UpdateChecker::upToDate, 460, -1, -1 },
        { 1920, 1200, UpdateChecker::upToDate, 460, -1, -1 },   // the editor at 200 %
        { 960, 600, UpdateChecker::available, 460, 140, -1 },
        { 1920, 1200, UpdateChecker::available, 460, 140, -1 },
        { 960, 200, UpdateChecker::available, 460, 48, 168 },     // cut at the host height - 32
    };
    for (const auto& row : rows)
    {
        Host host (row.w, row.h);
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings());
        fillIn (checker, row.phase);
        const auto* card = checker.getCard();
        const auto box = card->getCardBounds();
        const auto where = juce::String (row.w) + "x" + juce::String (row.h) + " " + nameOf (row.phase);
        EXPECT_EQ (box.getWidth(), row.boxWidth) << where;
        EXPECT_EQ (box.getCentreX(), row.w / 2) << where;
        // One pixel of tolerance, because halving an odd height rounds. The box height comes from
        // its content and may be odd, while the widths in the table are all even.
        EXPECT_LE (std::abs (box.getCentreY() - row.h / 2), 1) << where;
        // The content keeps 22 px from the box's edge on both sides, so a 460 px box leaves 460 -
        // 44 = 416 px for the title.
        EXPECT_EQ (card->title.getX(), box.getX() + 22) << where;
        EXPECT_EQ (card->title.getWidth(), row.boxWidth - 44) << where;
        if (row.notesHeight >= 0)
        {
            EXPECT_EQ (card->notes.getHeight(), row.notesHeight) << where;
        }
        if (row.boxHeight >= 0)
        {
            EXPECT_EQ (box.getHeight(), row.boxHeight) << where;
        }
        EXPECT_LE (box.getBottom(), row.h) << where;
        // The buttons sit on the inner area's bottom edge, the primary one at the right.
        EXPECT_EQ (card->primary.getRight(), box.getRight() - 22) << where;
        EXPECT_EQ (card->primary.getBottom(), box.getBottom() - 22) << where;
    }

    Host host;
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings());
    fillIn (checker, UpdateChecker::downloading);
    const auto* card = checker.getCard();
    // The primary button is hidden while downloading and takes up no width, but the 10 px gap
    // beside it remains, so Cancel ends 32 px from the box's right edge.
    EXPECT_EQ (card->secondary.getRight(), card->getCardBounds().getRight() - 22 - 10)
        << "Cancel sits 10 px left of the primary button's place";
    EXPECT_EQ (card->bar.getHeight(), 18);
    EXPECT_EQ (card->status.getY(), card->bar.getBottom() + 6);

    // Resized after the card was made, so this tests the card's reaction to its parent. 500 - 32 =
    // 468 is still above 460, so the box keeps its full width.
    host.component.setSize (500, 400);
    EXPECT_EQ (card->getBounds(), host.component.getLocalBounds()) << "the card does not follow the host";
    EXPECT_EQ (card->getCardBounds().getWidth(), 460);
}

// Keys are handed straight to keyPressed(), which needs neither a window nor keyboard focus. A
// return value of true stops JUCE from offering the key to the parent components, so typing over
// an open card does not reach the editor behind it.
TEST (UpdateCard, EscapeClosesExceptWhileVerifyingAndEveryKeyIsConsumed)
{
    // The phase when the keys are pressed, and the phase expected after Escape.
    struct Row { Phase phase; Phase after; };
    const Row rows[] = {
        { UpdateChecker::upToDate, UpdateChecker::hidden },
        { UpdateChecker::available, UpdateChecker::hidden },
        { UpdateChecker::checking, UpdateChecker::hidden },
        { UpdateChecker::verifying, UpdateChecker::verifying },
        { UpdateChecker::installerOpen, UpdateChecker::hidden },
        { UpdateChecker::failed, UpdateChecker::hidden },
    };
    for (const auto& row : rows)
    {
        Host host;
        UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings());
        fillIn (checker, row.phase);
        auto* card = checker.getCard();
        // The two ordinary keys come before Escape because Escape may close the card. Return is
        // consumed too but does not press the primary button, which the unchanged phase shows.
        EXPECT_TRUE (card->keyPressed (juce::KeyPress ('a'))) << nameOf (row.phase);
        EXPECT_TRUE (card->keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << nameOf (row.phase);
        EXPECT_EQ (checker.phase, row.phase) << nameOf (row.phase);
        // Escape counts as consumed even while verifying, where it changes nothing.
        EXPECT_TRUE (card->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << nameOf (row.phase);
        EXPECT_EQ (checker.phase, row.after) << nameOf (row.phase);
        // The pointer is still valid after closing: the card is hidden and kept, not deleted.
        EXPECT_EQ (card->isVisible(), row.after != UpdateChecker::hidden) << nameOf (row.phase);
    }
}

// Sends mouse events through a real window, so JUCE itself decides which component is hit. Calling
// the button's handler directly would not show whether the card shields what lies below it.
TEST (UpdateCard, ClicksReachOnlyItsButtons)
{
    Host host;
    juce::TextButton under ("under");
    int underClicks = 0;
    under.onClick = [&] { ++underClicks; };
    under.setBounds (10, 10, 100, 40);
    // Added before the checker makes its card, so the card ends up in front of this button.
    host.component.addAndMakeVisible (under);
    if (! showOnDesktop (host.component))
        GTEST_SKIP() << "no X display: run under xvfb-run";

    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings());
    fillIn (checker, UpdateChecker::upToDate);
    auto* card = checker.getCard();
    // Each event gets a time 10 ms after the one before, so presses and releases arrive in a
    // plausible order.
    juce::int64 t = juce::Time::currentTimeMillis();
    const auto click = [&] (juce::Point<float> p)
    {
        // A press with the left button held, then a release at the same point with no button.
        // Pumping the message loop afterwards lets the click take effect before the test looks at
        // the result.
        testsupport::sendToWindow (host.component, p, juce::ModifierKeys::leftButtonModifier, t += 10);
        testsupport::sendToWindow (host.component, p, {}, t += 10);
        testsupport::pump (50);
    };
    // The button covers x 10 to 110 and y 10 to 50, so the point is on it. The box is 460 px wide
    // in a 960 px host and starts at x = 250, so the same point is on the card's dimmed area.
    click ({ 50.0f, 30.0f });  // on the dimmed area, over the button under the card
    EXPECT_EQ (underClicks, 0);
    EXPECT_EQ (checker.phase, UpdateChecker::upToDate);

    click (card->primary.getBounds().getCentre().toFloat());  // "OK"
    EXPECT_TRUE (waitFor ([&] { return checker.phase == UpdateChecker::hidden; })) << (int) checker.phase;
    EXPECT_EQ (underClicks, 0);
    EXPECT_FALSE (card->isVisible());
    host.component.removeFromDesktop();
}

// Needs a window because the bar's movement depends on it being on screen, which isShowing()
// reports only for components on the desktop.
TEST (UpdateCard, TheUnknownAmountBarMovesOnlyWhileShown)
{
    Host host;
    if (! showOnDesktop (host.component))
        GTEST_SKIP() << "no X display: run under xvfb-run";
    UpdateChecker checker ("SpectrumAnalyzer", "1.0.0", host.component, nullptr, settings());
    fillIn (checker, UpdateChecker::verifying);
    // The reference stays usable after the next fillIn() because the checker goes on using the
    // same card.
    auto& bar = checker.getCard()->bar;
    EXPECT_TRUE (waitFor ([&] { return bar.animating(); })) << "the bar did not start moving";
    // The ready phase has no bar. It is hidden at once, but its movement may end a little later,
    // hence the wait for the second check.
    fillIn (checker, UpdateChecker::ready);
    EXPECT_FALSE (bar.isShowing());
    EXPECT_TRUE (waitFor ([&] { return ! bar.animating(); })) << "the bar goes on after it was hidden";
    host.component.removeFromDesktop();
}

TEST (UpdateCard, TheEditorsCheckerHasTheBuildsVersion)
{
    // The version the checker compares releases with is the build's own, the one the host
    // and the About box show: after a version bump it must not offer the release one has.
    SPCZProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* vantle = dynamic_cast<VantleEditor*> (editor.get());
    ASSERT_NE (vantle, nullptr);
    const auto& checker = VantleEditorProbe::updates (*vantle);
    EXPECT_EQ (checker.version, juce::String (SPCZ_PROJECT_VERSION));
}

TEST (UpdateCard, PicturesOfEveryPhaseOverTheEditor)
{
    // Declared before the editor so that it is destroyed after it; a JUCE processor must outlive
    // its editor.
    SPCZProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* vantle = dynamic_cast<VantleEditor*> (editor.get());
    ASSERT_NE (vantle, nullptr);
    // The editor's own checker, not one made here, so the pictures show the card where users see
    // it.
    auto& checker = VantleEditorProbe::updates (*vantle);
    for (float scale : { 1.0f, 2.0f })
    {
        // The scale is set before the card is filled in, and the bounds check below confirms that
        // the card covers the editor at its new size.
        vantle->setScale (scale);
        // Starts after hidden, which has nothing to draw. Counting through the phases as integers
        // relies on their values being consecutive.
        for (int p = UpdateChecker::checking; p <= UpdateChecker::failed; ++p)
        {
            fillIn (checker, (Phase) p);
            const auto* card = checker.getCard();
            ASSERT_EQ (card->getBounds(), vantle->getLocalBounds());
            // The factor is 1.0 at both scales because setScale() has already changed the size of
            // the editor itself.
            const auto picture = vantle->createComponentSnapshot (vantle->getLocalBounds(), true, 1.0f);
            const auto file = artefacts().getChildFile (juce::String ("card-") + nameOf ((Phase) p) + "@"
                                                        + juce::String ((int) scale) + "x.png");
            // A FileOutputStream appends to an existing file, so without this a second run would
            // add its picture behind the old one.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));

            // The box is lighter than the dimmed area around it.
            const auto box = card->getCardBounds();
            // The inside point is 6 px from the box's left edge, within its 22 px margin, so no
            // text can be under it. The outside point is halfway between the editor's edge and the
            // box: for a box starting at x = 250 they are x = 256 and x = 125.
            const auto inside = picture.getPixelAt (box.getX() + 6, box.getCentreY());
            const auto outside = picture.getPixelAt (box.getX() / 2, box.getCentreY());
            EXPECT_NE (inside, outside) << nameOf ((Phase) p);
        }
    }

    // The longest text: where a download that did not open is saved, a path without spaces.
    for (float scale : { 1.0f, 2.0f })
    {
        vantle->setScale (scale);
        fillIn (checker, UpdateChecker::failed);
        // fillIn() has already shown the card with its standard error, so the texts are replaced
        // here and showCard() is called once more to lay them out.
        checker.errorTitle = "The installer didn't open";
        checker.errorText = "Linux would not open the installer. It is saved at " + savedPath
                            + " -- you can open it from there, or get it from the download page.";
        checker.showCard();
        const auto picture = vantle->createComponentSnapshot (vantle->getLocalBounds(), true, 1.0f);
        const auto file = artefacts().getChildFile ("card-failed-saved-at@" + juce::String ((int) scale) + "x.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    checker.closeCard();
}
