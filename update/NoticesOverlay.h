// The third-party notices: a read-only, scrollable text view on a card over the whole editor,
// opened from the settings menu's "Third-party notices…".
//
// The text view and its Close button exist only while the overlay is shown: open() builds them,
// dismiss() hides the overlay and frees them on a later turn of the message loop (never inside
// the button's own click), unless the overlay was opened again meanwhile.
//
// While shown the overlay keeps the keyboard for itself: when the focus lands on the component
// it covers (a window system that activates the window late hands the focus back to the
// component that had it before), it takes it again, so Escape always reaches it. Hiding it gives
// the focus to its parent.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace talmnotices
{

class Overlay : public juce::Component,
                private juce::FocusChangeListener
{
public:
    Overlay();
    ~Overlay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Shows the overlay in front, with the text, and takes the keyboard focus.
    void open();

    // Hides the overlay; the text view and the button are freed shortly after.
    void dismiss();

    // The card for a component of width x height: 20 px inside the component clamped to
    // 240..760 x 200..600, centred.
    static juce::Rectangle<int> cardBox (int width, int height);

    // The notices text as embedded; empty when the resource is missing.
    static juce::String noticesText();

    // The text view and the button while they exist.
    juce::TextEditor* textView() const noexcept   { return view.get(); }
    juce::TextButton* closeButton() const noexcept { return close.get(); }

    juce::Colour cardColour   { 0xff1c1e22 };  // the card's fill
    juce::Colour textColour   { 0xffe8e8e8 };  // heading and text; the view's outlines at 20 %
    juce::Colour accentColour { 0xff3a78f2 };  // the Close button
    juce::Colour viewColour   { 0xff121417 };  // the text view's background

private:
    void globalFocusChanged (juce::Component* focused) override;

    std::unique_ptr<juce::TextEditor> view;
    std::unique_ptr<juce::TextButton> close;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

// Appends "Third-party notices…" to `menu`; choosing it opens `overlay` while it still exists
// and does nothing once it is gone.
void addMenuItem (juce::PopupMenu& menu, Overlay& overlay);

} // namespace talmnotices
