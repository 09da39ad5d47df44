// The X11 declarations the framework keeps behind this switch (its window
// system, its loaded X library and the Xlib types) are needed here only; it
// must be set before the framework's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostKeyboard.h"

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** True while the keyboard focus is in a text field inside `window`: the keys
    are the plug-in's to keep. */
bool isTyping (const juce::Component& window)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && window.isParentOf (focused) && dynamic_cast<juce::TextEditor*> (focused) != nullptr;
}

/** True when `w` is `ancestor` or lies inside it. */
bool isInside (::Display* display, ::Window w, ::Window ancestor)
{
    auto* x = juce::X11Symbols::getInstance();
    while (w != 0)
    {
        if (w == ancestor)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            x->xFree (children);
        if (parent == root)
            return false;
        w = parent;
    }
    return false;
}

/** True when `w` is, or lies inside, a window of this process's user
    interface (the plug-in window itself, a menu, a dialog). */
bool isOwnWindow (::Display* display, ::Window w)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (isInside (display, w, (::Window) peer->getNativeHandle()))
                return true;
    return false;
}

/** The framework's X connection, while `window` is on the screen. */
::Display* displayFor (const juce::Component& window)
{
    auto* xws = juce::XWindowSystem::getInstanceWithoutCreating();
    return xws != nullptr && window.getPeer() != nullptr ? xws->getDisplay() : nullptr;
}

::Window nativeWindow (const juce::Component& window)
{
    return (::Window) window.getPeer()->getNativeHandle();
}

::Window focusedWindow (::Display* display)
{
    ::Window focused = 0;
    int revertTo = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revertTo);
    return focused;
}
#endif
} // namespace

HostKeyboard::HostKeyboard (juce::Component& pluginWindow) : window (pluginWindow)
{
    window.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

HostKeyboard::~HostKeyboard()
{
    cancelPendingUpdate();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window.removeMouseListener (this);
}

void HostKeyboard::mouseEnter (const juce::MouseEvent&)
{
    rememberHostFocus();
}

void HostKeyboard::mouseUp (const juce::MouseEvent& e)
{
    // After the click has been handled: a text field it opened has the focus.
    lastClicked = e.eventComponent;
    triggerAsyncUpdate();
}

void HostKeyboard::globalFocusChanged (juce::Component* focused)
{
    // A text field closed (Return, Escape, a click elsewhere).
    if (focused == nullptr || window.isParentOf (focused))
        triggerAsyncUpdate();
}

void HostKeyboard::handleAsyncUpdate()
{
    // Not in the middle of a click: the text field a click opens takes the
    // focus at the release, and once the focus has been handed back with the
    // server's current time, the framework's own request, stamped with the
    // click's time, would be refused.
    if (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        return;
    // A value box the click opened (under a knob) that did not get the
    // keyboard: the framework asked for the focus with the click's time, which
    // the server refuses once the focus has changed hands since.
    if (auto* label = dynamic_cast<juce::Label*> (lastClicked.getComponent()))
        if (auto* editor = label->getCurrentTextEditor())
            if (! editor->hasKeyboardFocus (false))
            {
                takeFocusForTyping();
                editor->grabKeyboardFocus();
            }
    lastClicked = nullptr;
    returnFocusToHost();
}

void HostKeyboard::takeFocusForTyping()
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* display = displayFor (window);
    if (display == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x->xSetInputFocus (display, nativeWindow (window), RevertToParent, CurrentTime);
    x->xSync (display, False);
#endif
}

void HostKeyboard::rememberHostFocus()
{
#if JUCE_LINUX || JUCE_BSD
    ::Display* display = displayFor (window);
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Window focused = focusedWindow (display);
    // None and PointerRoot: the focus follows the pointer, nothing to give back.
    if (focused == None || focused == PointerRoot || isOwnWindow (display, focused))
        return;
    hostFocus = focused;
#endif
}

void HostKeyboard::returnFocusToHost()
{
#if JUCE_LINUX || JUCE_BSD
    // A menu or dialog of ours is open (it needs the focus), or a value is
    // being typed.
    if (hostFocus == 0 || juce::Component::getCurrentlyModalComponent() != nullptr || isTyping (window))
        return;
    ::Display* display = displayFor (window);
    if (display == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Only the focus the click gave this window is handed back.
    if (! isInside (display, focusedWindow (display), nativeWindow (window)))
        return;
    XWindowAttributes attributes;
    if (x->xGetWindowAttributes (display, (::Window) hostFocus, &attributes) == 0
        || attributes.map_state != IsViewable)
    {
        hostFocus = 0; // gone or hidden since
        return;
    }
    x->xSetInputFocus (display, (::Window) hostFocus, RevertToParent, CurrentTime);
    x->xFlush (display);
#endif
}
