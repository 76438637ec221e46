#include "update/NoticesOverlay.h"

#include "update/NoticesData.h"

namespace talmnotices
{

Overlay::Overlay()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

Overlay::~Overlay()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    close.reset();
    view.reset();
}

juce::Rectangle<int> Overlay::cardBox (int width, int height)
{
    // A 1000 x 700 component gives a 720 x 560 card at (140, 70). The card never gets narrower
    // than 200 px, so in a 180 px wide component its x becomes -10.
    const int cw = juce::jlimit (240, 760, width) - 40;
    const int ch = juce::jlimit (200, 600, height) - 40;
    return { (width - cw) / 2, (height - ch) / 2, cw, ch };
}

juce::String Overlay::noticesText()
{
    const char* name = TalmNoticesData::namedResourceList[0];
    // The entry is accepted by its original file name, so a table whose first entry is another
    // file yields an empty text.
    if (juce::String (TalmNoticesData::originalFilenames[0]) != "THIRD-PARTY-NOTICES.txt")
        return {};

    int size = 0;
    const char* data = TalmNoticesData::getNamedResource (name, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::String::fromUTF8 (data, size);
}

void Overlay::open()
{
    if (view == nullptr)
    {
        view = std::make_unique<juce::TextEditor>();
        view->setMultiLine (true, false);
        view->setReadOnly (true);
        view->setCaretVisible (false);
        view->setScrollbarsShown (true);
        view->setColour (juce::TextEditor::backgroundColourId, viewColour);
        view->setColour (juce::TextEditor::textColourId, textColour);
        view->setColour (juce::TextEditor::outlineColourId, textColour.withAlpha (0.2f));
        view->setColour (juce::TextEditor::focusedOutlineColourId, textColour.withAlpha (0.2f));
        view->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
        view->setText (noticesText(), false);
        view->moveCaretToTop (false);
        addAndMakeVisible (*view);

        close = std::make_unique<juce::TextButton> ("Close");
        close->setColour (juce::TextButton::buttonColourId, accentColour);
        close->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        close->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        close->onClick = [this] { dismiss(); };
        addAndMakeVisible (*close);
    }

    resized();
    setVisible (true);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    toFront (true);
    grabKeyboardFocus();
}

void Overlay::dismiss()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    setVisible (false);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Overlay> (this)]
    {
        if (safe != nullptr && ! safe->isVisible())
        {
            safe->view.reset();
            safe->close.reset();
        }
    });
}

void Overlay::globalFocusChanged (juce::Component* focused)
{
    auto* parent = getParentComponent();
    if (focused == nullptr || parent == nullptr || ! isShowing() || focused == this || isParentOf (focused))
        return;
    if (focused == parent || parent->isParentOf (focused))
        grabKeyboardFocus();
}

void Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto card = cardBox (getWidth(), getHeight());
    g.setColour (cardColour);
    g.fillRoundedRectangle (card.toFloat(), 8.0f);

    g.setColour (textColour);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("Third-party notices",
                juce::Rectangle<int> (card.getX() + 16, card.getY(), std::max (card.getWidth() - 32, 0),
                                      std::min (card.getHeight(), 40)),
                juce::Justification::centredLeft, true);
}

void Overlay::resized()
{
    if (view == nullptr || close == nullptr)
        return;

    const auto card = cardBox (getWidth(), getHeight());
    // A 720 x 560 card gets a 688 x 460 view ending at 504; the button starts at 514, 10 px lower.
    view->setBounds (card.getX() + 16, card.getY() + 44, card.getWidth() - 32, card.getHeight() - 100);
    close->setBounds (card.getRight() - 112, card.getBottom() - 46, 96, 28);
}

void Overlay::mouseDown (const juce::MouseEvent& e)
{
    if (! cardBox (getWidth(), getHeight()).contains (e.getPosition()))
        dismiss();
}

bool Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    return false;
}

void addMenuItem (juce::PopupMenu& menu, Overlay& overlay)
{
    menu.addItem (juce::String::fromUTF8 ("Third-party notices\xe2\x80\xa6"),
                  [safe = juce::Component::SafePointer<Overlay> (&overlay)]
                  {
                      if (safe != nullptr)
                          safe->open();
                  });
}

} // namespace talmnotices
