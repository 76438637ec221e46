// The kit look-and-feel: gives the framework's own widgets (popup menus, alert windows, text
// buttons, text editors, labels, scroll bars, tooltips) the kit's dark appearance. Sizes inside
// popup menus follow `menuScale`, which the editor keeps in step with its own size.
#pragma once

#include "kit/KeptPicture.h"
#include "kit/KitBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle
{

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel (Fonts fonts);

    /** A button is drawn as primary (light face, dark text) when it is toggled on, its component
        ID is "primary", or its text is "Save" or "OK". */
    static bool isPrimary (juce::Button& button);

    /** The tooltip text as laid out: a bold title (up to the first line break) and a dimmer body. */
    juce::TextLayout tooltipLayout (const juce::String& tip) const;

    /** Where the parts of one popup-menu row go, for an item area (menu coordinates). */
    struct MenuRow
    {
        juce::Rectangle<float> row;          // the highlight area
        juce::Rectangle<float> tickColumn;   // left part of the row
        juce::Rectangle<float> textColumn;   // the rest of the row, less the arrow column
        juce::Rectangle<float> arrowColumn;  // right part of the text column, for a sub-menu (else empty)
        juce::Point<float> tickCentre;       // centre of the tick dot
        float tickDiameter = 0.0f;
    };
    MenuRow menuRow (juce::Rectangle<int> area, bool hasSubMenu) const;

    //==============================================================================
    juce::MouseCursor getMouseCursorFor (juce::Component&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tip, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    /** Draws the tooltip from a picture kept for its text, size, faces and the context's pixel
        scale; the picture is drawn anew (by drawTooltipDirectly) when any of them changes. */
    void drawTooltip (juce::Graphics&, const juce::String& tip, int width, int height) override;

    /** The tooltip drawn with paths and glyphs: a rounded panel with an edge, the laid-out text. */
    void drawTooltipDirectly (juce::Graphics&, const juce::String& tip, int width, int height) const;

    //==============================================================================
    Fonts fonts;
    float menuScale = 1.0f;

private:
    // The last tooltip laid out, for the faces it was laid out with, and its picture: a shown
    // tooltip is painted again whenever something beneath it repaints, with the same text. A new
    // layout drops the picture.
    struct TooltipCache
    {
        juce::String tip;
        juce::Typeface::Ptr regular, bold;
        bool valid = false;
        juce::TextLayout layout;
        KeptPicture picture;
    };
    mutable TooltipCache tooltipCache;
    const juce::TextLayout& laidOutTooltip (const juce::String& tip) const;
};

} // namespace vantle
