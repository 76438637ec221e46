#include "update/UpdateCard.h"

#include <cmath>

namespace talmsamples::update
{

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// Gives the height a label needs when its text is wrapped at `width`, or 0 when it is hidden. A
// layout 36.2 px high gives 37 + 4 = 41. Visibility must be settled before this is called.
int measure (const juce::Label& label, int width)
{
    if (! label.isVisible() || width <= 0)
        return 0;
    juce::AttributedString s (label.getText());
    s.setFont (label.getFont());
    s.setJustification (label.getJustificationType());
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, (float) width);
    return (int) std::ceil (layout.getHeight()) + 4;
}

void setUp (juce::Label& label, juce::Justification j, juce::Font font)
{
    label.setJustificationType (j);
    label.setFont (font);
    // A scale of 1 stops the label from squeezing its text horizontally, which would make it
    // differ from the layout that measure() computes.
    label.setMinimumHorizontalScale (1.0f);
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

//==============================================================================
UpdateChecker::Overlay::Bar::Bar()
{
    // The meter is added without being shown. It serves as the ProgressBar object that the
    // look-and-feel's drawing method requires, while paint() supplies the value and the label.
    meter.setPercentageDisplay (false);
    addChildComponent (meter);
}

UpdateChecker::Overlay::Bar::~Bar()
{
    stopTimer();
}

void UpdateChecker::Overlay::Bar::paint (juce::Graphics& g)
{
    // The animation starts from painting, so a bar that is not on screen costs no timer.
    // timerCallback() ends it once the amount is known or the bar is no longer showing.
    if (progress < 0.0 && isShowing() && ! isTimerRunning())
        startTimerHz (30);
    // 0.424 gives "42%"; an unknown amount gets no label.
    const auto label = progress >= 0.0 ? juce::String (juce::roundToInt (progress * 100.0)) + "%" : juce::String();
    getLookAndFeel().drawProgressBar (g, meter, getWidth(), getHeight(), progress, label);
}

void UpdateChecker::Overlay::Bar::resized()
{
    meter.setBounds (getLocalBounds());
}

void UpdateChecker::Overlay::Bar::timerCallback()
{
    if (progress >= 0.0 || ! isShowing())
        stopTimer();
    repaint();
}

//==============================================================================
UpdateChecker::Overlay::Overlay (UpdateChecker& o) : owner (o)
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    setUp (title, juce::Justification::topLeft, juce::Font (19.0f, juce::Font::bold));
    setUp (text, juce::Justification::topLeft, juce::Font (14.5f));
    setUp (status, juce::Justification::centredLeft, juce::Font (13.0f));

    notes.setMultiLine (true, true);
    notes.setReadOnly (true);
    notes.setScrollbarsShown (true);
    notes.setCaretVisible (false);
    notes.setFont (juce::Font (14.0f));

    for (auto* b : { &primary, &secondary })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setWantsKeyboardFocus (true);
    }
    primary.setComponentID ("primary");
    secondary.setComponentID ("secondary");
    primary.onClick = [this] { owner.primaryClicked(); };
    secondary.onClick = [this] { owner.closeCard(); };

    for (auto* c : std::initializer_list<juce::Component*> { &title, &text, &notes, &bar, &status, &primary, &secondary })
        addChildComponent (c);
}

UpdateChecker::Overlay::~Overlay() = default;

void UpdateChecker::Overlay::configure()
{
    const auto& c = owner;
    const auto name = c.release.name.isNotEmpty() ? c.release.name : juce::String ("this plug-in");
    const auto v = c.release.version.toString();
    const auto& current = c.version;

    juce::String t, body, first, second;
    bool withNotes = false, withProgress = false;

    switch (c.phase)
    {
        case hidden:
            break;
        case checking:
            t = "Checking for updates" + ellipsis;
            body = "Asking the Talm Samples update server for the latest version.";
            second = "Cancel";
            break;
        case upToDate:
            t = "You're up to date (" + current + ")";
            body = "There is no newer version of " + name + ".";
            first = "OK";
            break;
        case available:
            t = "Version " + v + " is available";
            body = "You have " + current + ". What's new:";
            first = "Download and install";
            second = "Later";
            withNotes = true;
            break;
        case downloading:
            t = "Downloading " + name + " " + v + ellipsis;
            body = "You can keep working while it downloads.";
            second = "Cancel";
            withProgress = true;
            break;
        case verifying:
            t = "Checking the download" + ellipsis;
            body = "Making sure it is exactly the signed release.";
            withProgress = true;
            break;
        case ready:
            t = "Close your DAW to finish";
            body = "The installer opens next. Save your session and quit your DAW (and any other app using " + name
                   + ") before you click Install -- a plug-in that is in use cannot be replaced.";
            first = "Open the installer";
            second = "Later";
            break;
        case installerOpen:
            t = "The installer is open";
            body = "Save your work, close your DAW, then follow the installer's steps. " + name + " " + v
                   + " is ready the next time you open your DAW.";
            first = "OK";
            break;
        case failed:
            t = c.errorTitle;
            body = c.errorText;
            first = "Open download page";
            second = "Close";
            break;
    }

    title.setText (t, juce::dontSendNotification);
    text.setText (body, juce::dontSendNotification);
    notes.setText (c.release.notes.isNotEmpty() ? c.release.notes : juce::String ("(No release notes.)"), false);
    primary.setButtonText (first);
    secondary.setButtonText (second);

    title.setVisible (t.isNotEmpty());
    text.setVisible (body.isNotEmpty());
    notes.setVisible (withNotes);
    bar.setVisible (withProgress);
    status.setVisible (withProgress);
    primary.setVisible (first.isNotEmpty());
    secondary.setVisible (second.isNotEmpty());

    refreshProgress();
    resized();
    repaint();

    if (isShowing())
    {
        if (primary.isVisible())
            primary.grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

// While downloading, 12500000 of 40000000 bytes reads "12.5 of 40.0 MB". The negative progress set
// while verifying switches the bar to its animated form.
void UpdateChecker::Overlay::refreshProgress()
{
    if (owner.phase == verifying)
    {
        bar.progress = -1.0;
        status.setText ("Checking size and checksum" + ellipsis, juce::dontSendNotification);
    }
    else
    {
        bar.progress = owner.fraction;
        status.setText (juce::String ((double) owner.received / 1000000.0, 1) + " of "
                            + juce::String ((double) owner.installer.size / 1000000.0, 1) + " MB",
                        juce::dontSendNotification);
    }
    bar.repaint();
}

void UpdateChecker::Overlay::resized()
{
    const int W = getWidth(), H = getHeight();
    // A host 800 px wide gives a 460 px card with 416 px for content; a 300 px host gives 268 and
    // 224.
    const int cardW = juce::jmin (W, 492) - 32;
    const int innerW = cardW - 44;

    const int titleH = measure (title, innerW);
    const int textH = measure (text, innerW);
    const bool anyButton = primary.isVisible() || secondary.isVisible();
    // Everything except the notes: the texts, 54 for a button row with its gap, 56 for the bar and
    // status with theirs, and 44 for the top and bottom margins.
    const int content = titleH + (textH > 0 ? 8 + textH : 0) + (anyButton ? 20 + 34 : 0)
                        + (bar.isVisible() ? 14 + 18 + 6 + 18 : 0) + 44;

    const int maxH = H - 32;
    int notesH = 0;
    if (notes.isVisible())
    {
        const int rem = maxH - content;
        // The notes take what is left, up to 140 px plus a 10 px gap. With H = 600 and content =
        // 154, rem is 414, notesH is 140 and cardH is 304. With less than 58 left they still ask
        // for 48, and the limit on cardH and the remaining height r cut the excess.
        notesH = rem >= 58 ? juce::jmin (rem, 150) - 10 : 48;
    }
    const int cardH = juce::jmin (content + (notesH > 0 ? 10 + notesH : 0), maxH);
    cardBounds = { W / 2 - cardW / 2, H / 2 - cardH / 2, cardW, cardH };

    const int x0 = cardBounds.getX() + 22;
    int y = cardBounds.getY() + 22;
    const int width = juce::jmax (innerW, 0);
    int r = juce::jmax (cardH - 44, 0);

    // Claims up to `wanted` pixels from the remaining height r and returns the top of the claimed
    // strip. Once r is 0 later strips get no height, so nothing placed this way runs past the
    // inner area.
    const auto take = [&] (int wanted)
    {
        const int h = juce::jmin (wanted, r);
        r -= h;
        const int top = y;
        y += h;
        return top;
    };
    const auto place = [&] (juce::Component& child, int wanted)
    {
        // The height must be worked out before take() lowers r.
        const int h = juce::jmin (wanted, r);
        child.setBounds (x0, take (wanted), width, h);
    };

    place (title, titleH);
    if (textH > 0)
    {
        take (8);
        place (text, textH);
    }
    if (notesH > 0)
    {
        take (10);
        place (notes, notesH);
    }
    if (bar.isVisible())
    {
        take (14);
        place (bar, 18);
        take (6);
        place (status, 18);
    }

    if (anyButton)
    {
        const int inner = juce::jmax (cardH - 44, 0);
        const int bh = juce::jmin (34, inner);
        // The button row hangs from the bottom margin instead of following y. With cardH = 304 the
        // inner height is 260, so the row starts 248 px below the card's top and ends 22 px above
        // its bottom.
        const int rowTop = cardBounds.getY() + 22 + inner - bh;
        int a = juce::jmax (innerW, 0);
        if (primary.isVisible())
        {
            // A best width of 100 gives 124, and one of 50 gives 72 + 24 = 96, both limited to the
            // width left in a. Buttons are placed from the right edge, with the secondary one 10
            // px to the left of the primary.
            const int w = juce::jmin (juce::jmax (primary.getBestWidthForHeight (34), 72) + 24, a);
            primary.setBounds (x0 + a - w, rowTop, w, bh);
            a -= w;
        }
        if (secondary.isVisible())
        {
            a -= juce::jmin (10, a);
            const int w = juce::jmin (juce::jmax (secondary.getBestWidthForHeight (34), 72) + 24, a);
            secondary.setBounds (x0 + a - w, rowTop, w, bh);
        }
    }
}

void UpdateChecker::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    g.setColour (background);
    g.fillRoundedRectangle (cardBounds.toFloat(), 10.0f);
    g.setColour (background.contrasting (0.18f));
    // Moving the outline by half a pixel and shrinking it by one centres the 1 px stroke on whole
    // pixels and keeps it inside the card.
    const auto outline = cardBounds.toFloat().translated (0.5f, 0.5f);
    g.drawRoundedRectangle (outline.withSize (juce::jmax (0.0f, outline.getWidth() - 1.0f),
                                              juce::jmax (0.0f, outline.getHeight() - 1.0f)),
                            10.0f, 1.0f);
}

bool UpdateChecker::Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Phases with only an OK button can be closed with Escape too.
        if (secondary.isVisible() || owner.phase != verifying)
            owner.closeCard();
    }
    // Keys that reach this method are reported as used, so they do not travel on to the host
    // behind the card.
    return true;
}

} // namespace talmsamples::update
