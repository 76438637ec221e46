// X errors in a program that shares its display with others. The X headers define macros that
// clash with other code (the test framework among it, so it comes first), so this file holds
// nothing else.
#include <gtest/gtest.h>

#include "platform/WindowSystem.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

// Another program's window can close between the moment the framework learns of it (as the
// focused window, say) and its next question about it. The server answers with a BadWindow
// error, which must not end this program.
TEST (WindowSystemErrors, AQuestionAboutAWindowThatJustClosedLeavesTheProgramRunning)
{
    if (! spcz::platform::prepareWindowSystem())
        GTEST_SKIP() << "no display";

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();

    ::Window closed = 0;
    {
        juce::Component window;
        window.setBounds (0, 0, 40, 30);
        window.addToDesktop (0);
        ASSERT_NE (window.getPeer(), nullptr);
        closed = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        ASSERT_NE (closed, 0u);
    }

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xSync (display, False);  // the window is gone on the server too
        EXPECT_EQ (x->xQueryTree (display, closed, &root, &parent, &children, &count), 0);
        x->xSync (display, False);
    }
    if (children != nullptr)
        x->xFree (children);

    // Still here, and the display still serves this program.
    juce::Component next;
    next.setBounds (0, 0, 40, 30);
    next.setVisible (true);
    next.addToDesktop (0);
    EXPECT_TRUE (next.isShowing());
}
