/*
 * Puts a component on the desktop for tests that need a real window, returning false when the
 * window system can't be prepared.
 */
#include "platform/WindowSystem.h"

#include "tests/editor/EditorFixture.h"

namespace editortest
{

bool showOnDesktop (juce::Component& component)
{
    if (! spcz::platform::prepareWindowSystem())
        return false;

    component.setVisible (true);
    component.addToDesktop (0);
    return component.isShowing();
}

} // namespace editortest
