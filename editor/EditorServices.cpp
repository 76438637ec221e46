// Where the editor reaches the update service and the notices overlay: the preset menu's
// "Check for updates…" and the settings menu's "Third-party notices…".
#include "editor/VantleEditor.h"

// The preset menu's "Check for updates…" item: the update service's card shows the rest.
void VantleEditor::checkForUpdates()
{
    updates.checkNow();
}

// Adds the settings menu's "Third-party notices…" item, after a separator; it opens the editor's
// notices overlay.
void VantleEditor::addNoticesItem (juce::PopupMenu& menu)
{
    menu.addSeparator();
    talmnotices::addMenuItem (menu, notices);
}
