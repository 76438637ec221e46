// The editor's commands: the header keys, the preset and settings menus, the About box, the
// keyboard shortcuts and the switch and choice commands of the controls.
#include "editor/VantleEditor.h"

#include "editor/WindowSize.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFile.h"
#include "processor/Presets.h"

#include <algorithm>
#include <cmath>

namespace
{
// The maker's web site, shown in the About box, and the manual on it (the Help key).
const char* const makerName = "Talm Samples";
const char* const makerSite = "www.talmsamples.com";
const char* const manualHost = "www.talmsamples.com";
const char* const manualPath = "/veyrant-spectrum-analyzer-manual";

const char* const version = JucePlugin_VersionString;

// Appends U+2026 by its code point, so the source text stays plain ASCII whatever encoding it is
// compiled with.
juce::String withEllipsis (const char* text)
{
    return juce::String (text) + juce::String::charToString ((juce::juce_wchar) 0x2026);
}

// Preset menu ids.
constexpr int firstUserId = 10000;
constexpr int lastUserId = 20000;
// The action ids start just above lastUserId, so chooseMainItem can tell what was picked from the
// number alone: below 10000 a factory preset, 10000 to 20000 a user file, above that an action.
constexpr int resetId = 20001, saveId = 20002, loadId = 20003, folderId = 20004, updatesId = 20005;

// Settings menu ids.
constexpr int aboutId = 1, clearMappingsId = 2, sizeIdOffset = 100;
} // namespace

juce::String VantleEditor::manualAddress()
{
    return juce::String ("https://") + manualHost + manualPath;
}

//==============================================================================
void VantleEditor::headerKeyClicked (const juce::String& keyName)
{
    // Keys are told apart by their name strings, so a key's name must match one here exactly. An
    // unknown name does nothing but refresh the keys.
    if (keyName == "Menu")
        showPresetMenu (true, menuKey);
    else if (keyName == "Save")
        launchSaveChooser();
    else if (keyName == "Previous preset")
        stepPreset (-1);
    else if (keyName == "Next preset")
        stepPreset (1);
    else if (keyName == "A")
        processor.selectCompareSlot (SPCZProcessor::A);
    else if (keyName == "B")
        processor.selectCompareSlot (SPCZProcessor::B);
    else if (keyName == "A>B")
        processor.copyAToB();
    else if (keyName == "Undo")
        processor.undo.undo();
    else if (keyName == "Redo")
        processor.undo.redo();
    else if (keyName == "Settings")
        showSettingsMenu();
    else if (keyName == "Help")
        opener.openAddress (manualAddress(), [safe = juce::Component::SafePointer<VantleEditor> (this)] (const auto& result)
        {
            // The result may arrive after the editor has been closed, so the pointer is tested
            // before use.
            if (safe != nullptr)
                safe->reportOpen ("The manual was not opened", result);
        });

    // Shows the new state at once instead of at the next tick. Menus and file dialogs are still
    // open at this point; what is chosen in them refreshes the keys again when it is carried out.
    refreshKeys();
}

// Success is silent; a failure puts the opener's own message in a box.
void VantleEditor::reportOpen (const juce::String& failureTitle, const spcz::platform::Opener::Result& result)
{
    if (! result.ok)
        showMessage (failureTitle, result.message);
}

void VantleEditor::regainKeyboardFocus()
{
    // A component that is not in a window has no peer, and grabbing focus for it would achieve
    // nothing.
    auto* peer = getPeer();
    if (! isShowing() || peer == nullptr || isCurrentlyBlockedByAnotherModalComponent())
        return;  // another box still open keeps the keyboard

    // Passing true counts focus held by a child, so a focused child control keeps it. In that case
    // just the native window may have lost the keyboard, and it alone is asked to take it back.
    if (! hasKeyboardFocus (true))
        grabKeyboardFocus();
    else if (! peer->isFocused())
        peer->grabFocus();
}

//==============================================================================
int VantleEditor::presetAfter (const std::vector<int>& order, int current, bool userLoaded, int delta)
{
    const int n = (int) order.size();
    if (n == 0)
        return -1;

    // A loaded user file has no place in the factory order, so stepping forward enters at the
    // first preset and stepping back at the last.
    if (userLoaded)
        return delta < 1 ? order.back() : order.front();

    // A program missing from the order counts as standing at position 0.
    const auto at = std::find (order.begin(), order.end(), current);
    const int pos = at == order.end() ? 0 : (int) (at - order.begin());
    // The remainder of a negative number is negative in C++, hence the second one. With 5 presets,
    // going back from position 0 gives -1, then 4, which is the last; going forward from 4 gives
    // 5, then 0.
    return order[(size_t) (((pos + delta) % n + n) % n)];
}

void VantleEditor::stepPreset (int delta)
{
    const int target = presetAfter (SPCZPresets::menuOrder(), processor.getCurrentProgram(),
                                    processor.userPresetName.isNotEmpty(), delta);
    // presetAfter returns -1 for an empty order, which is not a program number.
    if (target < 0)
        return;

    processor.setCurrentProgram (target);
    refreshKeys();
}

// A loaded user preset's name wins over the factory program's name. The save dialog builds its
// suggested file name from this.
juce::String VantleEditor::presetName() const
{
    const juce::String user = processor.userPresetName;
    return user.isNotEmpty() ? user : processor.getProgramName (processor.getCurrentProgram());
}

//==============================================================================
juce::PopupMenu VantleEditor::buildMainMenu (bool withActions)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());

    const juce::String userName = processor.userPresetName;
    const bool userLoaded = userName.isNotEmpty();
    const int current = processor.getCurrentProgram();

    // Factory presets: bare names at the top, the rest in their category's sub-menu.
    const auto& presets = SPCZPresets::all();
    juce::StringArray categories;
    std::vector<juce::PopupMenu> subMenus;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        // Item ids are the preset index plus 1, because a popup menu reports 0 when it is
        // dismissed. chooseMainItem takes the 1 off again.
        const auto& preset = presets[(size_t) i];
        const bool ticked = ! userLoaded && i == current;
        const auto category = SPCZPresets::categoryOf (preset);
        if (category.isEmpty())
        {
            menu.addItem (i + 1, preset.name, true, ticked);
            continue;
        }

        // categories and subMenus grow together, so one index serves both. Sub-menus therefore
        // appear in the order in which their categories first occur in the preset list.
        int index = categories.indexOf (category);
        if (index < 0)
        {
            categories.add (category);
            subMenus.emplace_back();
            index = categories.size() - 1;
        }
        // The entry shows what follows the first separator: "Bass / Deep" becomes "Deep". The call
        // returns an empty string when the separator is missing, so a preset with a category needs
        // it in its name.
        const juce::String name (preset.name);
        subMenus[(size_t) index].addItem (i + 1, name.fromFirstOccurrenceOf (" / ", false, false), true, ticked);
    }

    menu.addSeparator();
    for (int i = 0; i < categories.size(); ++i)
        menu.addSubMenu (categories[i], subMenus[(size_t) i], true);

    // User preset files, in natural order ignoring case. Their ids run from 10000 to 20000, so at
    // most 10001 are listed; the menu says when there are more.
    auto files = SPCZPresetFile::defaultFolder().findChildFiles (juce::File::findFiles, false,
                                                                 juce::String ("*") + SPCZPresetFile::extension);
    // Natural order compares digits as numbers, so "Pad 2" comes before "Pad 10".
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareNatural (b.getFileName(), false) < 0;
    });

    constexpr int listable = lastUserId - firstUserId + 1;
    const int total = files.size();
    if (total > listable)
        files.removeRange (listable, total - listable);
    // The list is kept as a member because a chosen id is an index into it. Files added or removed
    // while the menu is open then cannot shift which file an id stands for.
    userPresetFiles = files;

    juce::PopupMenu user;
    for (int i = 0; i < userPresetFiles.size(); ++i)
    {
        const auto text = userPresetFiles.getReference (i).getFileNameWithoutExtension();
        // The tick goes by name: the file name without its extension against the name of the
        // loaded user preset.
        user.addItem (firstUserId + i, text, true, userLoaded && text == userName);
    }
    // The disabled lines share the id -1. They cannot be picked, and chooseMainItem ignores ids of
    // 0 or less in any case.
    if (userPresetFiles.isEmpty())
        user.addItem (-1, "No saved presets yet", false, false);
    if (total > listable)
    {
        user.addSeparator();
        user.addItem (-1, "The first " + juce::String (listable) + " of " + juce::String (total)
                              + " presets are listed; open the presets folder for the others",
                      false, false);
    }

    menu.addSeparator();
    menu.addSubMenu ("User", user, true);

    // Without actions the menu is purely a list of presets.
    if (withActions)
    {
        menu.addSeparator();
        menu.addItem (resetId, "Reset to default");
        menu.addItem (saveId, withEllipsis ("Save preset"));
        menu.addItem (loadId, withEllipsis ("Load preset"));
        menu.addItem (folderId, "Open presets folder");
        menu.addSeparator();
        menu.addItem (updatesId, withEllipsis ("Check for updates"));
    }
    return menu;
}

void VantleEditor::showPresetMenu (bool withActions, juce::Component& anchor)
{
    launchMenu (buildMainMenu (withActions), menuOptions (anchor),
                [safe = juce::Component::SafePointer<VantleEditor> (this)] (int id)
                {
                    if (safe == nullptr)
                        return;
                    // An id of 0 means the menu closed without a choice, and the keyboard is left
                    // where it is. Otherwise focus comes back before the choice runs, because the
                    // choice may open a dialog or box that takes the keyboard itself.
                    if (id > 0)
                        safe->regainKeyboardFocus();
                    safe->chooseMainItem (id);
                });
}

void VantleEditor::chooseMainItem (int id)
{
    if (id <= 0)
        return;

    // The tests rely on the order of the id ranges: each branch assumes the lower ids are already
    // dealt with. Id 1 selects program 0.
    if (id < firstUserId)
    {
        processor.setCurrentProgram (id - 1);
    }
    else if (id <= lastUserId)
    {
        // Id 10003 is index 3 and needs at least four files in the list; an id past its end is
        // ignored.
        if (id - firstUserId < userPresetFiles.size())
            loadPresetFile (userPresetFiles[id - firstUserId]);
    }
    else if (id == resetId)
    {
        processor.resetToDefaults();
    }
    else if (id == saveId)
    {
        launchSaveChooser();
    }
    else if (id == loadId)
    {
        launchLoadChooser();
    }
    else if (id == folderId)
    {
        opener.openFolder (SPCZPresetFile::ensureDefaultFolder(),
                           [safe = juce::Component::SafePointer<VantleEditor> (this)] (const auto& result)
                           {
                               if (safe != nullptr)
                                   safe->reportOpen ("The presets folder was not opened", result);
                           });
    }
    else if (id == updatesId)
    {
        checkForUpdates();
    }

    refreshKeys();
}

//==============================================================================
juce::PopupMenu VantleEditor::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());

    // The present scale is worked out from the width, so it also holds after a resize that did not
    // come from this menu.
    const float currentScale = (float) getWidth() / (float) designWidth;
    juce::PopupMenu sizes;
    for (const float scale : windowsize::scales)
    {
        const int percent = juce::roundToInt (scale * 100.0f);
        const bool current = std::abs (currentScale - scale) < 0.01f;
        // The id is the percentage plus 100, so 125 % becomes 225 and stays clear of the small
        // ids. A size that does not fit is greyed out, except the current one, which stays enabled
        // with its tick.
        sizes.addItem (percent + sizeIdOffset, juce::String (percent) + " %", current || sizeFits (scale), current);
    }
    menu.addSubMenu ("Window size", sizes, true);

    bool anyMapped = false;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            // These two only receive the mapping's details and are not read; what counts is
            // whether a mapping exists. Once one is found, the || skips further lookups.
            int cc = -1, channel = -1;
            anyMapped = anyMapped || processor.midiLearn.getMappingFor (withId->paramID, cc, channel);
        }

    menu.addSeparator();
    menu.addSectionHeader ("MIDI");
    menu.addItem (-1, "Right-click a control to learn it", false, false);
    menu.addItem (clearMappingsId, "Clear all MIDI mappings", anyMapped, false);

    addNoticesItem (menu);

    menu.addSeparator();
    menu.addItem (aboutId, "About " + processor.getName() + juce::String::charToString ((juce::juce_wchar) 0x2026));
    menu.addItem (-1, juce::String ("Version ") + version, false, false);
    return menu;
}

void VantleEditor::showSettingsMenu()
{
    launchMenu (buildSettingsMenu(), menuOptions (settingsKey),
                [safe = juce::Component::SafePointer<VantleEditor> (this)] (int id)
                {
                    if (safe == nullptr)
                        return;
                    // Any choice, "Third-party notices…" too: that item brings its own action
                    // (its id is the framework's -1), which runs after this and gives the
                    // keyboard to the overlay, so the window must have it first.
                    if (id != 0)
                        safe->regainKeyboardFocus();
                    safe->chooseSettingsItem (id);
                });
}

void VantleEditor::chooseSettingsItem (int id)
{
    // Ids of 0 and -1 match no branch. A size id is turned back into a scale: 225 gives 125, then
    // 1.25.
    if (id == aboutId)
        showAbout();
    else if (id == clearMappingsId)
        processor.midiLearn.clearAllMappings();
    else if (id > sizeIdOffset)
        setScale ((float) (id - sizeIdOffset) / 100.0f);
}

juce::PopupMenu::Options VantleEditor::menuOptions (juce::Component& anchor)
{
    const float scale = lookAndFeel != nullptr ? lookAndFeel->menuScale : 1.0f;
    // The order matters: withTargetComponent also sets the target area to the whole editor, and
    // the later withTargetScreenArea narrows it to the key so that the menu opens there. Items are
    // 28 units high at scale 1 and 42 at 1.5.
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withStandardItemHeight (juce::roundToInt (28.0f * scale))
        .withTargetScreenArea (anchor.getScreenBounds());
}

//==============================================================================
void VantleEditor::showAbout()
{
    showMessage (processor.getName(),
                 juce::String ("Version ") + version + "\n" + makerName + "\n" + makerSite);
}

bool VantleEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape is used up only while a MIDI learn is pending. Otherwise it falls through and is
    // returned unhandled, as is every key that matches no shortcut, so that others can act on it.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && learnTarget.isNotEmpty())
    {
        cancelLearn();
        return true;
    }

    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;

    // Clearing bit 0x20 turns a lower-case ASCII letter into its capital: 'z' is 0x7A and becomes
    // 0x5A, 'Z'. Both forms of the key code then match.
    const int code = key.getKeyCode() & ~0x20;
    // The Shift case has to come first, or the plain Z test would catch it and undo instead of
    // redo.
    if (code == 'Z' && mods.isShiftDown())
        processor.undo.redo();
    else if (code == 'Z')
        processor.undo.undo();
    else if (code == 'Y')
        processor.undo.redo();
    else
        return false;

    refreshKeys();
    return true;
}

//==============================================================================
void VantleEditor::toggleEngage()
{
    if (bypassParam == nullptr)
        return;

    // The gesture calls bracket the change so that the host sees one complete edit, for instance
    // when it records automation. They must stay paired around the new value.
    bypassParam->beginChangeGesture();
    bypassParam->setValueNotifyingHost (bypassParam->getValue() < 0.5f ? 1.0f : 0.0f);
    bypassParam->endChangeGesture();
    refreshKeys();
}

// Flips a two-state parameter by its normalised value, with 0.5 as the dividing line. An unknown
// ID changes nothing.
void VantleEditor::toggleParam (const char* paramID)
{
    if (auto* parameter = processor.apvts.getParameter (paramID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
    refreshKeys();
}

// Takes the value in the parameter's own units and converts it, since the host expects 0 to 1: on
// a linear range of 0 to 2, a 1 is sent as 0.5. The keys are not refreshed here; the next timer
// tick does that.
void VantleEditor::setParam (const char* paramID, float plainValue)
{
    if (auto* parameter = processor.apvts.getParameter (paramID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}
