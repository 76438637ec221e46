// The X headers give access to the window system's atom table. They define macros (None, Bool,
// Status, ...) that clash with other code, so nothing else is compiled in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowSystem.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace spcz::platform
{

bool prepareWindowSystem()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    // xInternAtom with onlyIfExists = False creates an atom that does not exist yet and returns
    // the existing one otherwise, so this is the same with or without a window manager.
    auto intern = [display] (const char* name)
    {
        return juce::X11Symbols::getInstance()->xInternAtom (display, name, False);
    };

    // The framework filled its atom table when it opened the display, with 0 for every atom the
    // server did not know; put the real ones in.
    auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (windowSystem->getAtoms());
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    atoms.protocols = intern ("WM_PROTOCOLS");
    atoms.protocolList[Atoms::TAKE_FOCUS] = intern ("WM_TAKE_FOCUS");
    atoms.protocolList[Atoms::DELETE_WINDOW] = intern ("WM_DELETE_WINDOW");
    atoms.protocolList[Atoms::PING] = intern ("_NET_WM_PING");
    atoms.changeState = intern ("WM_CHANGE_STATE");
    atoms.state = intern ("WM_STATE");
    return true;
#else
    return true;
#endif
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
int ignoreXError (::Display*, XErrorEvent*) { return 0; }
} // namespace
#endif

void ignoreWindowSystemErrors()
{
#if JUCE_LINUX || JUCE_BSD
    // Straight from the library, not through the framework's symbol table: that is filled only
    // once the framework opens the display, and the handler must be in place before.
    using SetHandler = XErrorHandler (*) (XErrorHandler);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreXError);
#endif
}

} // namespace spcz::platform
