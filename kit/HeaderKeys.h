// The editor's header keys: small dark keys with a glyph or a short label, the preset-name
// field, and the round engage key with its context click.
#pragma once

#include "kit/DarkKeyIcons.h"
#include "kit/KitBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantle
{

/** A small rounded key showing a glyph or a short label; it can be lit (light face). */
class DarkKey : public juce::Button
{
public:
    DarkKey (const Fonts& fonts, juce::String name, Icon icon, juce::String label);

    /** The label text (when there is one) and the key's box, for the current bounds and state.
        The label's colour is `textOnLight` when lit, else `text`; paintButton draws it in
        inkColour() instead, which also dims it when the key is disabled. */
    Layout layout() const;

    /** The face colour for the current `lit` and enabled state and the given mouse flags. */
    juce::Colour faceColour (bool highlighted, bool down) const;

    /** The colour of the glyph and the label. A disabled key uses the dimmed light ink whether
        it is lit or not, so a lit key stays readable on its dimmed dark face. */
    juce::Colour inkColour() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool lit = false;
    const Fonts& fonts;
    Icon icon;
    juce::String label;
};

/** The wide field showing the current preset's name with a small tag at its right end. */
class PresetField : public juce::Button
{
public:
    explicit PresetField (const Fonts& fonts);

    /** The name text, then the tag text, then the field's box. */
    Layout layout() const;

    juce::Colour faceColour (bool highlighted, bool down) const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const Fonts& fonts;
    juce::String presetName;
    juce::String tag;
};

/** The round power key with the word "ENGAGE" to its left. A right-button press, or a left
    press with Ctrl held, calls `onContext` and never clicks the key. */
class EngageKey : public juce::Button
{
public:
    explicit EngageKey (const Fonts& fonts);

    /** The word "ENGAGE", then the square of the round key. */
    Layout layout() const;

    /** The square that holds the round key: (w - 36, h/2 - 17, 34, 34). */
    juce::Rectangle<float> circleSquare() const;

    /** True for a press that asks for the context menu rather than a click. */
    static bool isContextPress (const juce::ModifierKeys& mods);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool engaged = true;
    std::function<void()> onContext;
    const Fonts& fonts;

private:
    bool contextPress = false;  // the current press was a context press: drags and the release are ignored
};

} // namespace vantle
