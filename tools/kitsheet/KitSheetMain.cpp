// veyrant-kitsheet: renders every element of the dark kit (header keys, preset field, engage
// key, LED meters, and the look-and-feel's menus, buttons, text editor, alert box and tooltip) in
// each of its states over the scene picture, at pixel scale 1 and 2, to PNG files for judging
// the look by eye.
//
//   veyrant-kitsheet [output folder]     writes kitsheet@1x.png and kitsheet@2x.png (default: .),
//                                        and the skinned kit (keys, glyphs, knobs, segmented
//                                        controls) as kitsheet-skinned@1x.png and @2x.png
//
// The alert box is a real window component, so the program needs a display (xvfb-run will do).

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "editor/EmbeddedResource.h"
#include "kit/DarkKeyIcons.h"
#include "kit/HeaderKeys.h"
#include "kit/KitBase.h"
#include "kit/KitLookAndFeel.h"
#include "kit/LedMeter.h"
#include "platform/WindowSystem.h"
#include "SkinnedSheet.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Sheet units, not pixels: render() multiplies them by the scale, giving 1280 x 956 and 2560 x
// 1912 pixel images.
constexpr int sheetW = 1280;
constexpr int sheetH = 956;
// The scene lies between these two heights; the header row is above it and the footer band of 56
// units, the height of a LED meter, is below.
constexpr int sceneTop = 40;
constexpr int footerTop = 900;

/** Runs `draw` with the origin moved to (x, y) and the clip cut to a w × h element there, as a
    component's paint sees it. */
void at (juce::Graphics& g, float x, float y, int w, int h, const std::function<void()>& draw)
{
    // Restores transform and clip on return, so one element cannot shift or cut the next. The
    // translation comes before the clip because the clip rectangle is given in the element's own
    // coordinates; the other way round it would cut at the sheet's origin.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::translation (x, y));
    g.reduceClipRegion (0, 0, w, h);
    draw();
}

// Takes the element's size from the component, so its bounds must be set first: a component of
// zero size is clipped away entirely. The component's own position is not used; x and y decide
// where it lands.
void at (juce::Graphics& g, float x, float y, const juce::Component& c, const std::function<void()>& draw)
{
    at (g, x, y, c.getWidth(), c.getHeight(), draw);
}

// Paints the whole kit into one image. The components are made on the stack for a single drawing
// and their paint methods are called directly with the wanted hover and pressed flags, so no mouse
// or event loop is involved. Positions are fixed numbers in sheet units, so moving or enlarging
// one block means checking its neighbours by hand.
class Sheet
{
public:
    // The look-and-feel is constructed from the fonts, which works because fonts is the member
    // declared first; members are initialised in declaration order.
    Sheet() : fonts (embeddedFontPair<vantle::Fonts>()), lookAndFeel (fonts) {}

    // Can be called repeatedly: each call starts from a new image. The order is back to front,
    // with the ground and the scene first and the elements on top.
    juce::Image render (float scale)
    {
        const auto& p = vantle::palette();
        juce::Image image (juce::Image::ARGB, juce::roundToInt (sheetW * scale), juce::roundToInt (sheetH * scale), true);
        juce::Graphics g (image);
        // From here on all drawing is in sheet units. At scale 2 an element placed at x = 20 lands
        // on pixel 40, and text and curves are drawn at the full resolution instead of being
        // enlarged afterwards.
        g.addTransform (juce::AffineTransform::scale (scale));

        // Stays visible in the header strip above the scene, and everywhere if the picture cannot
        // be decoded.
        g.fillAll (p.ground);
        drawScene (g, scale);
        drawHeader (g);

        drawHeader (g);
        drawDarkKeyMatrix (g);
        drawPresetFields (g);
        drawEngageKeys (g);
        drawMeters (g);
        drawAlert (g);
        drawMenus (g);
        drawButtons (g);
        drawEditorAndLabel (g);
        drawTooltip (g);
        drawFooter (g);
        return image;
    }

private:
    //==============================================================================
    void drawScene (juce::Graphics& g, float scale)
    {
        // The picture made for the pixel scale is chosen, so that the large sheet is not drawn
        // from the small one.
        const auto scene = scale > 1.0f ? juce::ImageCache::getFromMemory (BinaryData::scene2x_jpg, BinaryData::scene2x_jpgSize)
                                        : juce::ImageCache::getFromMemory (BinaryData::scene1x_jpg, BinaryData::scene1x_jpgSize);
        if (! scene.isValid())
            return;
        // Keeps the resampling quality set below from applying to later drawing.
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The placement keeps the picture's proportions and covers the full 1280 x 860 area, so a
        // picture of another shape reaches past it. The footer band is filled later and hides what
        // falls there.
        g.drawImage (scene, juce::Rectangle<float> (0, (float) sceneTop, (float) sheetW, (float) (footerTop - sceneTop)),
                     juce::RectanglePlacement::fillDestination);
    }

    // The section headings are bold captions with a fixed limit of 200 units.
    void title (juce::Graphics& g, const juce::String& text, float x, float y)
    {
        caption (g, text, x, y, 200.0f, 12.0f, true);
    }

    /** A small legible text on a dark backing plate, for the sheet's own captions. */
    void caption (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h, bool bold = false)
    {
        const auto& p = vantle::palette();
        const auto font = fonts.get (bold, bold ? 10.0f : 9.5f, bold ? 0.14f : 0.06f);
        // The 8 units are 4 on each side of the text, as the plate starts 4 units left of it. The
        // plate is never wider than w, even when the text is.
        const auto textW = font.getStringWidthFloat (text) + 8.0f;
        g.setColour (p.ground.withAlpha (0.72f));
        g.fillRoundedRectangle (x - 4.0f, y, juce::jmin (w, textW), h, 3.0f);
        g.setColour (bold ? p.text : p.textDim);
        g.setFont (font);
        // The last argument turns the ellipsis off, so a caption that is too long is not shortened
        // with dots.
        g.drawText (text, juce::Rectangle<float> (x, y, w, h), juce::Justification::centredLeft, false);
    }

    //==============================================================================
    struct KeySpec
    {
        const char* name;
        vantle::Icon icon;
        const char* label;
        // The place in the header row. The key matrix uses the width alone and lays the keys out
        // itself.
        int x, w;
    };

    // One list serves the header and the key matrix, so a key added here appears in both. It is
    // built on the first call and kept.
    static const std::vector<KeySpec>& headerKeys()
    {
        // Neighbouring keys of a group are 4 units apart: Menu ends at 268 and Save starts at 272.
        // The preset field, 304 to 520, fits between Save, which ends at 300, and the previous key
        // at 524.
        static const std::vector<KeySpec> keys = {
            { "Menu", vantle::Icon::menu, "", 240, 28 },       { "Save", vantle::Icon::save, "", 272, 28 },
            { "Previous preset", vantle::Icon::previous, "", 524, 28 }, { "Next preset", vantle::Icon::next, "", 556, 28 },
            { "A", vantle::Icon::none, "A", 684, 28 },         { "B", vantle::Icon::none, "B", 716, 28 },
            { "A>B", vantle::Icon::none, "A>B", 748, 44 },     { "Undo", vantle::Icon::undo, "", 804, 28 },
            { "Redo", vantle::Icon::redo, "", 836, 28 },       { "Settings", vantle::Icon::settings, "", 876, 28 },
            { "Help", vantle::Icon::help, "", 908, 28 },
        };
        return keys;
    }

    void drawHeader (juce::Graphics& g)
    {
        // The header row as the editor places it: A lit, Redo disabled.
        for (const auto& k : headerKeys())
        {
            vantle::DarkKey key (fonts, k.name, k.icon, k.label);
            key.setBounds (k.x, 6, k.w, 28);
            // The special states are picked by name, so renaming "A" or "Redo" in the list would
            // silently lose them here.
            key.lit = juce::String (k.name) == "A";
            key.setEnabled (juce::String (k.name) != "Redo");
            // The two flags are highlighted and down, which the framework would normally derive
            // from the mouse.
            at (g, (float) k.x, 6.0f, key, [&] { key.paintButton (g, false, false); });
        }
        vantle::PresetField field (fonts);
        field.setBounds (304, 6, 216, 28);
        field.presetName = "Mix / Pink noise";
        field.tag = "FACTORY";
        at (g, 304.0f, 6.0f, field, [&] { field.paintButton (g, false, false); });

        g.setColour (vantle::palette().textDim);
        g.setFont (fonts.get (true, 9.5f, 0.1f));
        g.drawText ("KIT SHEET", juce::Rectangle<float> (24, 13, 200, 14), juce::Justification::centredLeft, false);
    }

    // One row per state and one column per header key, so a state can be compared across all
    // glyphs and labels.
    void drawDarkKeyMatrix (juce::Graphics& g)
    {
        struct State
        {
            const char* name;
            bool lit, enabled, highlighted, down;
        };
        // The pressed rows also set highlighted, since a key held down with the mouse has the
        // pointer over it.
        const State states[] = {
            { "normal", false, true, false, false }, { "hover", false, true, true, false },
            { "down", false, true, true, true },     { "lit", true, true, false, false },
            { "lit, down", true, true, true, true }, { "disabled", false, false, false, false },
            { "disabled, lit", true, false, false, false },
        };

        title (g, "DARK KEYS", 20.0f, 56.0f);
        float y = 76.0f;
        for (const auto& s : states)
        {
            // Ends at 86, just before the keys start at 90.
            caption (g, s.name, 20.0f, y + 8.0f, 66.0f, 12.0f);
            float x = 90.0f;
            for (const auto& k : headerKeys())
            {
                vantle::DarkKey key (fonts, k.name, k.icon, k.label);
                key.setBounds (0, 0, k.w, 28);
                key.lit = s.lit;
                key.setEnabled (s.enabled);
                at (g, x, y, key, [&] { key.paintButton (g, s.highlighted, s.down); });
                // The 11 keys take 324 units plus 10 gaps of 6, so a row ends at 474, clear of the
                // menus that start at 620.
                x += (float) k.w + 6.0f;
            }
            // Seven rows from 76 bring y to 328, where the large glyphs follow. They end at 370,
            // above the preset fields' title at 398, so an eighth state would run into that block.
            y += 36.0f;
        }

        // The glyphs alone, large, to judge their drawing.
        caption (g, "glyphs, 36 units", 20.0f, y + 14.0f, 80.0f, 12.0f);
        float x = 110.0f;
        // The numbers 1 to 9 are cast straight to Icon, so this bound has to follow when icons are
        // added to or removed from the enumeration.
        for (int i = 1; i <= 9; ++i)
        {
            const juce::Rectangle<float> box (x, y + 2.0f, 40.0f, 40.0f);
            g.setColour (vantle::palette().face);
            g.fillRoundedRectangle (box, 6.0f);
            // The 40-unit box less 2 on each side leaves the 36 units the caption states.
            vantle::drawIcon (g, static_cast<vantle::Icon> (i), box.reduced (2.0f), vantle::palette().text);
            x += 46.0f;
        }
    }

    void drawPresetFields (juce::Graphics& g)
    {
        struct State
        {
            const char* name;
            const char* preset;
            const char* tag;
            bool highlighted, down;
        };
        // Besides the mouse states, this covers the content that can upset the layout: a name
        // wider than the field and an empty field with neither name nor tag.
        const State states[] = {
            { "normal", "Init", "FACTORY", false, false },
            { "hover", "Mix / Pink noise", "FACTORY", true, false },
            { "down", "Mix / Pink noise", "FACTORY", true, true },
            { "user", "My kick check", "USER", false, false },
            { "long name", "Mastering / Very long preset name that does not fit", "FACTORY", false, false },
            { "empty", "", "", false, false },
        };
        title (g, "PRESET FIELD", 20.0f, 398.0f);
        // The bound is the number of states written out, as are those of the engage keys, meters
        // and buttons; a new state needs its loop changed too.
        for (int i = 0; i < 6; ++i)
        {
            const auto& s = states[i];
            const float x = i < 3 ? 20.0f : 260.0f;
            // Two columns of three: entry 4 is at x = 260, y = 428 + 42 = 470. The pitch of 42
            // leaves 14 units between fields, which hold the 11-unit caption of the next one.
            const float y = 428.0f + 42.0f * (float) (i % 3);
            vantle::PresetField field (fonts);
            field.setBounds (0, 0, 216, 28);
            field.presetName = s.preset;
            field.tag = s.tag;
            caption (g, s.name, x, y - 13.0f, 120.0f, 11.0f);
            at (g, x, y, field, [&] { field.paintButton (g, s.highlighted, s.down); });
        }
    }

    void drawEngageKeys (juce::Graphics& g)
    {
        struct State
        {
            const char* name;
            bool engaged, highlighted, down;
        };
        const State states[] = { { "engaged", true, false, false },
                                 { "engaged, down", true, true, true },
                                 { "off", false, false, false },
                                 { "off, hover", false, true, false } };
        title (g, "ENGAGE KEY", 20.0f, 558.0f);
        for (int i = 0; i < 4; ++i)
        {
            const float x = 20.0f + 146.0f * (float) i;
            vantle::EngageKey key (fonts);
            key.setBounds (0, 0, 136, 40);
            key.engaged = states[i].engaged;
            caption (g, states[i].name, x, 576.0f, 136.0f, 11.0f);
            // Plain ground under the key, as in the footer band, so that it is judged on the
            // surface it sits on there and not on the scene.
            g.setColour (vantle::palette().ground);
            g.fillRect (x, 592.0f, 136.0f, 40.0f);
            at (g, x, 592.0f, key, [&] { key.paintButton (g, states[i].highlighted, states[i].down); });
        }
    }

    void drawMeters (juce::Graphics& g)
    {
        struct State
        {
            const char* caption;
            const char* name;
            float dbL, dbR;
        };
        // The silent meter gets a very low level, not a true zero: -120 dB is an amplitude of
        // 0.000001.
        const State states[] = { { "IN", "silent", -120.0f, -120.0f },
                                 { "REF", "-24 / -30 dB", -24.0f, -30.0f },
                                 { "IN", "-6 / -2 dB", -6.0f, -2.0f },
                                 { "IN", "full scale", 0.0f, 0.0f } };
        title (g, "LED METER", 20.0f, 646.0f);
        for (int i = 0; i < 4; ++i)
        {
            const float x = 20.0f + 146.0f * (float) i;
            vantle::LedMeter meter (fonts, states[i].caption);
            meter.setBounds (0, 0, 120, 56);
            // push() is given linear amplitudes, so the decibels are converted first: -6 dB
            // becomes about 0.5 and 0 dB becomes 1. It has to come before paint() for the level to
            // show.
            meter.push (std::pow (10.0f, states[i].dbL / 20.0f), std::pow (10.0f, states[i].dbR / 20.0f), 0.0);
            caption (g, states[i].name, x, 664.0f, 120.0f, 11.0f);
            at (g, x, 678.0f, meter, [&] { meter.paint (g); });
        }
    }

    void drawAlert (juce::Graphics& g)
    {
        title (g, "ALERT WINDOW", 920.0f, 616.0f);
        // Without a display the alert window cannot be shown, so a note takes its place and the
        // rest of the sheet is still drawn.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            caption (g, "(needs a display: run under xvfb-run)", 920.0f, 634.0f, 240.0f, 12.0f);
            return;
        }
        juce::AlertWindow alert ("The preset was not loaded", "The file is not a preset of this plug-in.",
                                 juce::MessageBoxIconType::NoIcon);
        // Set before the button is added and before the size is read, because AlertWindow measures
        // its text and buttons through its look-and-feel.
        alert.setLookAndFeel (&lookAndFeel);
        alert.addButton ("OK", 1);
        // Paints the child components too; a call to paint() alone would leave out the OK button.
        at (g, 920.0f, 634.0f, alert, [&] { alert.paintEntireComponent (g, false); });
        // The component does not own the look-and-feel, so it lets go of it before it is
        // destroyed.
        alert.setLookAndFeel (nullptr);
    }

    //==============================================================================
    struct MenuItem
    {
        juce::String text;
        // The defaults describe a plain item that can be chosen, so the list below sets just what
        // differs.
        bool separator = false, header = false, active = true, highlighted = false, ticked = false, sub = false;
        juce::String keys;
    };

    /** Draws a popup menu as the framework lays it out: border, items at their ideal heights. */
    float drawMenu (juce::Graphics& g, float x, float y, float w, float menuScale, const std::vector<MenuItem>& items)
    {
        // Changes the shared look-and-feel and has to come before any size is asked for, as the
        // border and item heights are read next. The value stays set after the return; drawMenus()
        // puts it back to 1 at the end.
        lookAndFeel.menuScale = menuScale;
        const int border = lookAndFeel.getPopupMenuBorderSize();
        std::vector<int> heights;
        // Starts with the top and bottom borders; the item heights are added in the loop.
        int total = 2 * border;
        for (const auto& item : items)
        {
            int iw = 0, ih = 0;
            // A section header is measured with -1, no standard height, and then made half as tall
            // again, as JUCE's own popup menu does: 20 would become 30. Other items are offered
            // 28. The ideal width is ignored, since the caller fixes the width.
            lookAndFeel.getIdealPopupMenuItemSize (item.text, item.separator, item.header ? -1 : 28, iw, ih);
            if (item.header)
                ih += ih / 2;
            heights.push_back (ih);
            total += ih;
        }
        const int width = (int) w;
        // The total has to be known before this call, because it sets both the clip and the
        // background. Measuring and drawing are therefore two passes that share the stored
        // heights.
        at (g, x, y, width, total, [&]
        {
            lookAndFeel.drawPopupMenuBackground (g, width, total);
            int top = border;
            for (size_t i = 0; i < items.size(); ++i)
            {
                const auto& item = items[i];
                const juce::Rectangle<int> area (0, top, width, heights[i]);
                if (item.header)
                    lookAndFeel.drawPopupMenuSectionHeader (g, area, item.text);
                else
                    lookAndFeel.drawPopupMenuItem (g, area, item.separator, item.active, item.highlighted, item.ticked,
                                                   item.sub, item.text, item.keys, nullptr, nullptr);
                top += heights[i];
            }
        });
        // Lets the caller place something directly below the menu.
        return (float) total;
    }

    void drawMenus (juce::Graphics& g)
    {
        std::vector<MenuItem> items;
        // The returned reference is valid until the next add(), which may move the vector's
        // storage; each one is used up before that.
        auto add = [&items] (juce::String text) -> MenuItem& { items.push_back ({}); items.back().text = std::move (text); return items.back(); };
        // The order matters: the short menu below takes items by index, so an item inserted here
        // shifts what it shows.
        add ("Factory").header = true;
        add ("Init").ticked = true;
        add ("Mix / Pink noise").highlighted = true;
        { auto& i = add ("Vocal / Presence"); i.ticked = true; i.highlighted = true; }
        add ("Nothing to undo").active = false;
        { auto& i = add ("Disabled, highlighted"); i.active = false; i.highlighted = true; }
        add ({}).separator = true;
        add ("MIDI learn").sub = true;
        add ("Undo").keys = "Ctrl+Z";

        title (g, "POPUP MENUS", 620.0f, 56.0f);
        caption (g, "menu scale 1", 620.0f, 72.0f, 120.0f, 11.0f);
        drawMenu (g, 620.0f, 86.0f, 220.0f, 1.0f, items);
        caption (g, "menu scale 0.75, scroll arrows", 920.0f, 72.0f, 200.0f, 11.0f);
        const auto h2 = drawMenu (g, 920.0f, 86.0f, 176.0f, 0.75f, items);
        // The arrows sit 8 units below the menu and 4 apart, up first. The menu scale is still the
        // 0.75 that drawMenu() set.
        at (g, 920.0f, 94.0f + h2, 176, 16, [&] { lookAndFeel.drawPopupMenuUpDownArrow (g, 176, 16, true); });
        at (g, 920.0f, 114.0f + h2, 176, 16, [&] { lookAndFeel.drawPopupMenuUpDownArrow (g, 176, 16, false); });

        // The first four items, from "Factory" to "Vocal / Presence", then the submenu item at 7
        // and the shortcut item at 8: a shorter list for the largest scale.
        std::vector<MenuItem> big (items.begin(), items.begin() + 4);
        big.push_back (items[7]);
        big.push_back (items[8]);
        caption (g, "menu scale 1.5", 920.0f, 318.0f, 120.0f, 11.0f);
        drawMenu (g, 920.0f, 332.0f, 340.0f, 1.5f, big);
        // The look-and-feel is kept for the next render(), so the scale must not stay at 1.5.
        lookAndFeel.menuScale = 1.0f;
    }

    void drawButtons (juce::Graphics& g)
    {
        struct State
        {
            const char* name;
            bool highlighted, down;
        };
        const State states[] = { { "normal", false, false }, { "hover", true, false }, { "down", true, true } };
        title (g, "TEXT BUTTONS", 620.0f, 340.0f);

        // Draws one button in the three mouse states. The button carries the text, component ID
        // and toggle state that the look-and-feel can read; the mouse state goes in as arguments.
        auto row = [&] (float y, const char* text, const char* id, bool toggled)
        {
            for (int i = 0; i < 3; ++i)
            {
                juce::TextButton button (text);
                button.setComponentID (id);
                // Sets the state without calling listeners.
                button.setToggleState (toggled, juce::dontSendNotification);
                button.setSize (68, 28);
                const float x = 700.0f + 74.0f * (float) i;
                at (g, x, y, button, [&]
                {
                    lookAndFeel.drawButtonBackground (g, button, {}, states[i].highlighted, states[i].down);
                    lookAndFeel.drawButtonText (g, button, states[i].highlighted, states[i].down);
                });
            }
            // Builds the row's caption from its settings: "Later" becomes "Later (on)" and
            // "Update" becomes "Update #primary".
            caption (g, juce::String (text) + (toggled ? " (on)" : "") + (juce::String (id).isNotEmpty() ? " #" + juce::String (id) : ""),
                     620.0f, y + 8.0f, 76.0f, 12.0f);
        };
        // The column headings use the same pitch of 74 as the buttons: 68 wide plus a gap of 6.
        for (int i = 0; i < 3; ++i)
            caption (g, states[i].name, 700.0f + 74.0f * (float) i, 356.0f, 68.0f, 11.0f);
        row (370.0f, "OK", "", false);
        row (404.0f, "Later", "", true);
        row (438.0f, "Update", "primary", false);
        row (472.0f, "Cancel", "", false);
    }

    void drawEditorAndLabel (juce::Graphics& g)
    {
        title (g, "TEXT EDITOR, LABEL", 620.0f, 516.0f);
        juce::TextEditor editor;
        editor.setSize (200, 28);
        // The look-and-feel draws the background and outline; the selection, text and caret are
        // painted by hand to imitate an editor in use, since the real one holds no text or focus
        // here.
        at (g, 620.0f, 534.0f, editor, [&]
        {
            lookAndFeel.fillTextEditorBackground (g, 200, 28, editor);
            lookAndFeel.drawTextEditorOutline (g, 200, 28, editor);
            const auto& p = vantle::palette();
            g.setColour (p.accent.withAlpha (0.3f));
            // Selection and caret are at fixed places, not measured from the text, so another font
            // or sample text needs new numbers. Both are 14 high with 7 above and below in the
            // 28-unit field.
            g.fillRect (10.0f, 7.0f, 38.0f, 14.0f);
            g.setColour (p.text);
            g.setFont (lookAndFeel.getAlertWindowFont());
            g.drawText ("My preset", juce::Rectangle<float> (10, 0, 180, 28), juce::Justification::centredLeft, false);
            g.setColour (p.accent);
            g.fillRect (73.0f, 7.0f, 1.5f, 14.0f);
        });

        juce::Label label ({}, "Label in the kit font");
        label.setFont (juce::Font (14.0f));
        label.setSize (200, 24);
        // A Label hands its drawing to its look-and-feel, so without this line the default one
        // would be shown and not the kit's.
        label.setLookAndFeel (&lookAndFeel);
        at (g, 620.0f, 566.0f, label, [&] { label.paintEntireComponent (g, false); });
        label.setLookAndFeel (nullptr);
    }

    void drawTooltip (juce::Graphics& g)
    {
        const juce::String tip ("ENGAGE\nOn: the display follows the audio. Off: it stops (the host's bypass). "
                                "The audio passes untouched either way.");
        // The area of 2000 x 2000 is large enough not to limit the tip. The position in the result
        // is ignored; its width and height are used to draw it.
        const auto bounds = lookAndFeel.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 2000, 2000 });
        title (g, "TOOLTIPS", 20.0f, 748.0f);
        at (g, 20.0f, 766.0f, bounds.getWidth(), bounds.getHeight(), [&] { lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight()); });

        // A tip of one line, without the line break and body text that the first one has.
        const juce::String titleOnly ("PREVIOUS PRESET");
        const auto small = lookAndFeel.getTooltipBounds (titleOnly, { 0, 0 }, { 0, 0, 2000, 2000 });
        // The second tip starts 12 units below the first, whatever height that one came out at.
        at (g, 20.0f, 778.0f + (float) bounds.getHeight(), small.getWidth(), small.getHeight(),
            [&] { lookAndFeel.drawTooltip (g, titleOnly, small.getWidth(), small.getHeight()); });
    }

    void drawFooter (juce::Graphics& g)
    {
        // The footer band as the editor places it: the IN meter just above the "-INF DB" threshold,
        // the REF meter silent, the engage key engaged.
        const auto& p = vantle::palette();
        g.setColour (p.ground);
        // Covers the band down to the sheet's lower edge, including any part of the scene picture
        // that reaches into it.
        g.fillRect (0, footerTop, sheetW, sheetH - footerTop);
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        // Two dividers 36 high, with 10 units left above and below in the 56-unit band.
        g.fillRect (346, footerTop + 10, 1, 36);
        g.fillRect (786, footerTop + 10, 1, 36);

        vantle::LedMeter in (fonts, "IN");
        in.setBounds (24, footerTop, 120, 56);
        in.push (std::pow (10.0f, -48.4f / 20.0f), std::pow (10.0f, -60.0f / 20.0f), 0.0);
        at (g, 24.0f, (float) footerTop, in, [&] { in.paint (g); });

        // Nothing is pushed to this meter, so it shows its state after construction.
        vantle::LedMeter ref (fonts, "REF");
        ref.setBounds (212, footerTop, 120, 56);
        at (g, 212.0f, (float) footerTop, ref, [&] { ref.paint (g); });

        vantle::EngageKey engage (fonts);
        // An offset of 8 centres the 40-unit key in the band.
        engage.setBounds (800, footerTop + 8, 136, 40);
        at (g, 800.0f, (float) footerTop + 8.0f, engage, [&] { engage.paintButton (g, false, false); });
    }

    // Must stay above lookAndFeel, which is constructed from it.
    vantle::Fonts fonts;
    vantle::LookAndFeel lookAndFeel;
};
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that it is destroyed last: JUCE's GUI classes need it alive for as long as
    // any of them exist.
    juce::ScopedJuceInitialiser_GUI juce;
    // Comes before the sheet's first query of the desktop and its first component.
    spcz::platform::prepareWindowSystem();

    // A relative argument is resolved against the current folder and an absolute path is taken as
    // it is. Further arguments are ignored.
    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]))
                                 : juce::File::getCurrentWorkingDirectory();
    // Also succeeds when the folder already exists, and creates missing parent folders.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "veyrant-kitsheet: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // One sheet serves both scales, so fonts and look-and-feel are set up once.
    Sheet sheet;
    // Page 0 is the kit and page 1 the skinned kit, each at both scales: four files, with both
    // sizes of a page written before the next page.
    for (int page = 0; page < 2; ++page)
    for (int scale : { 1, 2 })
    {
        const auto image = page == 0 ? sheet.render ((float) scale) : kitsheet::renderSkinnedSheet ((float) scale);
        const auto file = folder.getChildFile ((page == 0 ? "kitsheet@" : "kitsheet-skinned@") + juce::String (scale) + "x.png");
        // FileOutputStream continues at the end of an existing file, so without this a second run
        // would append its PNG to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // The image is written only if the file could be opened. The first failure ends the
        // program with status 1 and leaves the files written before it in place.
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::fprintf (stderr, "veyrant-kitsheet: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        // Standard output carries just the paths, while errors go to standard error, so a script
        // can read the list.
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return 0;
}
