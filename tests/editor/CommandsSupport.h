// Helpers of the command, chooser, learn and opener tests: menus recorded instead of shown and
// written out as text, stand-in programs put first on PATH, and the message boxes on screen.
#pragma once

#include "editor/VantleEditor.h"
#include "platform/WindowSystem.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace commandstest
{

// The menus an editor asked to show, with their options and the function that takes the
// user's choice.
struct ShownMenu
{
    juce::PopupMenu menu;
    juce::PopupMenu::Options options;
    std::function<void (int)> done;
};

inline void recordMenus (VantleEditor& editor, std::vector<ShownMenu>& shown)
{
    editor.launchMenu = [&shown] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                  std::function<void (int)> done)
    {
        shown.push_back ({ menu, options, std::move (done) });
    };
}

// One line per item: two spaces per sub-menu level, then the text, " #id", and " off" when
// disabled, " ticked" when ticked; "---" for a separator, "[header]" before a section header,
// " >" after a sub-menu's name.
inline void describe (const juce::PopupMenu& menu, std::vector<std::string>& out, int depth = 0)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string line (2 * (size_t) depth, ' ');
        if (item.isSeparator)
            line += "---";
        else if (item.isSectionHeader)
            line += "[header] " + item.text.toStdString();
        else if (item.subMenu != nullptr)
            line += item.text.toStdString() + " >" + (item.isEnabled ? "" : " off");
        else
        {
            line += item.text.toStdString() + " #" + std::to_string (item.itemID);
            if (! item.isEnabled)
                line += " off";
            if (item.isTicked)
                line += " ticked";
        }
        out.push_back (line);
        if (item.subMenu != nullptr)
            describe (*item.subMenu, out, depth + 1);
    }
}

inline std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> out;
    describe (menu, out);
    return out;
}

inline const std::string ellipsis = "\xe2\x80\xa6";

// A temporary folder of stand-in programs placed first on PATH; the old PATH comes back when it
// goes. `onlyStubs` leaves PATH with the stub folder alone.
class StubPath
{
public:
    explicit StubPath (bool onlyStubs = false)
        : folder (juce::File::createTempFile ("stubs"))
    {
        folder.createDirectory();
        const char* old = std::getenv ("PATH");
        oldPath = old != nullptr ? old : "";
        const std::string path = folder.getFullPathName().toStdString() + (onlyStubs ? "" : ":" + oldPath);
        ::setenv ("PATH", path.c_str(), 1);
    }

    ~StubPath()
    {
        ::setenv ("PATH", oldPath.c_str(), 1);
        folder.deleteRecursively();
    }

    // Writes an executable shell script `name` with the given body.
    juce::File add (const juce::String& name, const juce::String& body) const
    {
        auto script = folder.getChildFile (name);
        script.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder;

private:
    std::string oldPath;
};

// Readies the window system for the boxes that go on the screen (once per process).
inline void prepareScreen()
{
    static const bool ready = spcz::platform::prepareWindowSystem();
    juce::ignoreUnused (ready);
}

// The modal alert boxes open now, oldest first.
inline std::vector<juce::AlertWindow*> openBoxes()
{
    std::vector<juce::AlertWindow*> boxes;
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = modal->getNumModalComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)))
            boxes.push_back (box);
    return boxes;
}

// The texts of a box's buttons.
inline std::vector<std::string> buttonTexts (juce::AlertWindow& box)
{
    std::vector<std::string> texts;
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.push_back (button->getButtonText().toStdString());
    return texts;
}

// What a box says: its title, ". ", and its message (the box's accessible description).
inline std::string boxText (juce::AlertWindow& box) { return box.getDescription().toStdString(); }

// Presses a key on the box and lets it go away; true when no box is left open.
inline bool dismissWith (juce::AlertWindow& box, int keyCode)
{
    static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (keyCode));
    return testsupport::waitFor ([] { return openBoxes().empty(); });
}

inline void closeAllBoxesOfTheTest()
{
    for (auto* box : openBoxes())
        delete box;
}

// A click with the left button (with `mods` added) on the centre of the component.
inline void click (juce::Component& component, juce::ModifierKeys mods = {})
{
    const auto centre = component.getLocalBounds().toFloat().getCentre();
    const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (testsupport::mouseEvent (component, centre, down));
    component.mouseUp (testsupport::mouseEvent (component, centre, mods));
}

// A press and release with the right button.
inline void rightClick (juce::Component& component)
{
    const auto centre = component.getLocalBounds().toFloat().getCentre();
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    component.mouseDown (testsupport::mouseEvent (component, centre, right));
    component.mouseUp (testsupport::mouseEvent (component, centre, {}));
}

// The two context clicks on Linux: the right button, and the left button with Ctrl.
inline std::vector<std::function<void()>> contextClicks (juce::Component& component)
{
    return { [&component] { rightClick (component); },
             [&component] { click (component, juce::ModifierKeys::ctrlModifier); } };
}

} // namespace commandstest
