// What the X window system knows of the engine's windows that Qt does not say: whether a
// window manager runs, and the state it gives a window. Off X (the offscreen platform of
// the tests) nothing can be asked.
#pragma once

#include <functional>

class QWidget;

namespace gui {

enum class ManagedState {
  Unknown,  // not on X, or no window manager has taken the window on
  Normal,
  Iconic,
};

// Whether the engine runs on an X display, where the two questions below have answers.
bool OnX11();
// Whether that display is a Wayland compositor's X server.
bool OnXWayland();
// Whether a window manager runs on the display (one has asked for the root window's
// substructure redirection); true off X.
bool HasWindowManager();
// The state the window manager has given the window (its WM_STATE).
ManagedState StateGivenTo(QWidget* window);
// Whether the window is on the screen (mapped, its parents too).
bool IsOnScreen(QWidget* window);
// Asks the window manager to make the window an icon, as a client asks for it (the
// WM_CHANGE_STATE message), whatever Qt believes the window's state to be; after asking for
// it as a normal window first when fromNormal is set.
void AskWindowManagerForIcon(QWidget* window, bool fromNormal = false);

// Asks the window manager to show that the window wants the user's attention (its
// _NET_WM_STATE_DEMANDS_ATTENTION), as Qt does only for a window it takes for inactive.
void AskForAttention(QWidget* window);

// What the X server reports of one of the engine's top-level windows that may mean the user
// turns to it, before Qt sees (or drops) it.
enum class WindowEvent {
  Pressed,    // a mouse button went down in it (Qt drops that for a window a modal one blocks)
  Uncovered,  // a part of it came into view, as when the window manager raised it
};
// Calls heard for each such event from now on; off X nothing is reported.
void WatchWindowEvents(std::function<void(QWidget* window, WindowEvent event)> heard);
// Gives the window the keyboard focus as of now, where no window manager takes activation
// requests (_NET_ACTIVE_WINDOW): the X server drops a focus change stamped with the time of
// the last event the program saw when the window manager has moved the focus since, with a
// later time. Where one takes them, the request goes to it as Qt makes it.
void GiveFocusNow(QWidget* window);
// Whether upper, with the window manager's frame round it, lies above lower in the
// display's stacking order; false off X or when either is not on the display.
bool IsStackedAbove(QWidget* upper, QWidget* lower);

}  // namespace gui
