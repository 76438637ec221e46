// MIDI learn from the controls' context menus: the menu, its actions, and the editor's part in
// a learn (which parameter the captured controller goes to).
#include "editor/VantleEditor.h"

#include "processor/PluginProcessor.h"

namespace
{
// The ids start at 1 because a popup menu reports 0 when it is dismissed without a choice, and
// showLearnMenu passes on positive ids only.
constexpr int learnId = 1, forgetId = 2, clearAllId = 3, cancelId = 4;
} // namespace

juce::PopupMenu VantleEditor::learnMenuFor (const juce::String& paramID) const
{
    juce::PopupMenu menu;
    auto* parameter = processor.apvts.getParameter (paramID);
    // An unknown parameter gives a menu without items, which showLearnMenu takes as the sign to
    // open nothing.
    if (parameter == nullptr)
        return menu;

    menu.addSectionHeader (parameter->getName (32));

    // Cancel is offered only on the control that is waiting for a controller. On another control
    // the item stays "MIDI Learn", and choosing it moves learnTarget there.
    if (learnTarget == paramID)
        menu.addItem (cancelId, "Cancel MIDI Learn");
    else
        menu.addItem (learnId, "MIDI Learn");

    int cc = -1, channel = -1;
    if (processor.midiLearn.getMappingFor (paramID, cc, channel))
        menu.addItem (forgetId, "Forget CC " + juce::String (cc) + " (channel " + juce::String (channel) + ")");
    else
        menu.addItem (forgetId, "No MIDI controller mapped", false, false);

    menu.addSeparator();
    menu.addItem (clearAllId, "Clear all MIDI mappings");
    return menu;
}

void VantleEditor::showLearnMenu (const juce::String& paramID)
{
    auto menu = learnMenuFor (paramID);
    if (menu.getNumItems() == 0)
        return;

    menu.setLookAndFeel (lookAndFeel.get());
    const float scale = lookAndFeel != nullptr ? lookAndFeel->menuScale : 1.0f;
    // The one-pixel area at the pointer must be set after the target component, which would
    // otherwise put the editor's whole screen bounds in its place.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withStandardItemHeight (juce::roundToInt (28.0f * scale))
                             .withTargetScreenArea (juce::Rectangle<int> (1, 1).withPosition (
                                 juce::Desktop::getMousePosition()));

    // The callback may run after this function has returned, so it holds paramID by value and
    // reaches the editor through a SafePointer, which turns null once the editor is deleted.
    launchMenu (menu, options, [safe = juce::Component::SafePointer<VantleEditor> (this), paramID] (int id)
    {
        if (id > 0 && safe != nullptr)
        {
            safe->regainKeyboardFocus();  // Escape cancels the learn just chosen
            safe->learnChosen (paramID, id);
        }
    });
}

void VantleEditor::learnChosen (const juce::String& paramID, int id)
{
    auto& manager = processor.midiLearn;
    switch (id)
    {
        case learnId:
            if (paramID.isNotEmpty())
            {
                // The target is set before listening starts, so that a captured controller finds a
                // parameter to go to; learnStateChanged cancels a capture that has no target.
                learnTarget = paramID;
                manager.startLearn();
            }
            break;
        case forgetId:
            if (paramID.isNotEmpty())
                manager.removeMapping (paramID);
            break;
        case clearAllId:
            manager.clearAllMappings();
            break;
        case cancelId:
            cancelLearn();
            break;
        default:
            break;
    }
}

void VantleEditor::learn (const juce::String& paramID)
{
    learnChosen (paramID, learnId);
}

void VantleEditor::learnStateChanged()
{
    auto& manager = processor.midiLearn;
    switch (manager.state.load())
    {
        // Both states end a learn, so the target is dropped and the menu offers "MIDI Learn"
        // again.
        case MidiLearnManager::idle:
        case MidiLearnManager::learned:
            learnTarget.clear();
            break;
        case MidiLearnManager::captured:
            if (learnTarget.isEmpty())
                manager.cancel();
            else
                manager.completeLearn (juce::String (learnTarget));  // a copy: the report clears the member
            break;
        case MidiLearnManager::listening:
        default:
            break;
    }
}

void VantleEditor::cancelLearn()
{
    // The target goes first: a capture handled from here on finds it empty and is cancelled
    // instead of being mapped. The manager is left alone when it is already idle.
    learnTarget.clear();
    if (processor.midiLearn.state.load() != MidiLearnManager::idle)
        processor.midiLearn.cancel();
}
