// The X headers give access to the window system's atom table (see showOnDesktop).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

// Kept apart from the other test sources: the X headers define macros that clash with them.

namespace editortest
{

bool showOnDesktop (juce::Component& component);

bool showOnDesktop (juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    // On a bare X server (Xvfb without a window manager) the window-manager atoms do not exist
    // yet, and the framework, which only looks them up, would hand atom 0 to the server when it
    // creates a window. Create them and tell the framework.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto intern = [display] (const char* name) { return juce::X11Symbols::getInstance()->xInternAtom (display, name, False); };
    auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (windowSystem->getAtoms());
    using A = juce::XWindowSystemUtilities::Atoms;
    atoms.protocols = intern ("WM_PROTOCOLS");
    atoms.protocolList[A::TAKE_FOCUS] = intern ("WM_TAKE_FOCUS");
    atoms.protocolList[A::DELETE_WINDOW] = intern ("WM_DELETE_WINDOW");
    atoms.protocolList[A::PING] = intern ("_NET_WM_PING");
    atoms.changeState = intern ("WM_CHANGE_STATE");
    atoms.state = intern ("WM_STATE");
#endif
    component.setVisible (true);
    component.addToDesktop (0);
    return component.isShowing();
}

} // namespace editortest
