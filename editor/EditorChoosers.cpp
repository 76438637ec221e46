// Saving and loading preset files through the system's file dialog, and the message boxes that
// report what failed.
#include "editor/VantleEditor.h"

#include "processor/PluginProcessor.h"
#include "processor/PresetFile.h"

namespace
{
// The Linux dialog runs an external program and makes the process's working directory the
// folder it opens at, which is the host's working directory too.
void restoreWorkingDirectory (const juce::File& directory)
{
    if (directory != juce::File() && juce::File::getCurrentWorkingDirectory() != directory)
        directory.setAsCurrentWorkingDirectory();
}

juce::String presetPattern() { return juce::String ("*") + SPCZPresetFile::extension; }
} // namespace

void VantleEditor::launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> chosen)
{
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    // Replacing the member closes the previous dialog.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.filter, true, false, nullptr);
    chooser->launchAsync (request.flags,
                          [safe = juce::Component::SafePointer<VantleEditor> (this), chosen = std::move (chosen),
                           workingDirectory] (const juce::FileChooser& dialog)
                          {
                              restoreWorkingDirectory (workingDirectory);
                              const auto result = dialog.getResult();
                              if (safe == nullptr)
                                  return;
                              safe->regainKeyboardFocus();  // the dialog had the keyboard
                              if (result == juce::File() || ! chosen)
                                  return;
                              chosen (result);
                          });

    restoreWorkingDirectory (workingDirectory);
}

void VantleEditor::launchLoadChooser()
{
    ChooserRequest request;
    request.title = "Load preset";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    request.filter = presetPattern();
    request.start = SPCZPresetFile::ensureDefaultFolder();

    launchChooser (request, [this] (const juce::File& file) { loadPresetFile (file); });
}

void VantleEditor::launchSaveChooser()
{
    ChooserRequest request;
    request.title = "Save preset";
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::warnAboutOverwriting;
    request.filter = presetPattern();
    request.start = SPCZPresetFile::ensureDefaultFolder().getChildFile (SPCZPresetFile::suggestedFileName (presetName())
                                                                        + SPCZPresetFile::extension);

    launchChooser (request, [this] (const juce::File& file) { savePresetFile (file); });
}

bool VantleEditor::loadPresetFile (const juce::File& file)
{
    const auto outcome = SPCZPresetFile::load (processor, file);
    return reportPresetOutcome (outcome.ok, "The preset was not loaded", outcome.message);
}

bool VantleEditor::savePresetFile (const juce::File& file)
{
    const auto outcome = SPCZPresetFile::save (processor, file);
    return reportPresetOutcome (outcome.ok, "The preset was not saved", outcome.message);
}

bool VantleEditor::reportPresetOutcome (bool ok, const juce::String& failureTitle, const juce::String& reason)
{
    if (! ok)
        showMessage (failureTitle, reason);
    refreshKeys();
    return ok;
}

void VantleEditor::showMessage (const juce::String& title, const juce::String& message)
{
    auto* box = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, this);
    box->setLookAndFeel (lookAndFeel.get());
    box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    boxes.removeIf ([] (const auto& open) { return open == nullptr; });
    boxes.add (box);

    // When the box goes, the keyboard comes back to the editor.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<VantleEditor> (this)] (int)
    {
        if (safe != nullptr)
            safe->regainKeyboardFocus();
    }), true);
}

void VantleEditor::closeOwnBoxes()
{
    // Only the boxes this editor opened: other instances in the same process, and the host, keep
    // theirs.
    for (auto& box : boxes)
        if (auto* open = box.getComponent())
            delete open;
    boxes.clear();
}
