#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Leaves the keyboard to the host while the plug-in window has no use for it.

    On X11 the framework gives its window the input focus at every mouse click
    (a click brings the window to the front). In a plug-in host that window is
    embedded in one of the host's, so once a knob has been touched the host's
    shortcuts, space to play above all, went to the plug-in, which has nothing
    to do with them. This remembers the host window that holds the focus when
    the pointer comes over the plug-in, and when a click is over hands the
    focus back to it, unless a text field of the plug-in is being typed in (a
    value typed into a knob's box keeps the keys until it is done). A value box
    a click opens is given the keyboard even where the framework's own request
    for it was refused (in Ardour it always was: the box opened, and the keys
    went nowhere).

    Elsewhere it does nothing: other platforms pass a plug-in the keys it
    does not take, and the Standalone's window is the plug-in's own. */
class HostKeyboard : private juce::MouseListener,
                     private juce::FocusChangeListener,
                     private juce::AsyncUpdater
{
public:
    explicit HostKeyboard (juce::Component& pluginWindow);
    ~HostKeyboard() override;

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void handleAsyncUpdate() override;

    void rememberHostFocus();
    void returnFocusToHost();
    void takeFocusForTyping();

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> lastClicked;
    unsigned long hostFocus = 0; // X window id; 0 when none is known

    JUCE_DECLARE_NON_COPYABLE (HostKeyboard)
};
