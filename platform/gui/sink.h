// What a window layer hears from the engine's windows. Each engine window (main
// window, dialog) reports to one sink, which the layer implements with its own
// message dispatch. The defaults are the engine's own course.
#pragma once

namespace gui {

// Where a modal loop that waits for input runs: an open menu of a main window, or a
// modal dialog or message box owned by the sink's window.
enum class IdleSource { Menu, DialogBox };

// Control notifications.
inline constexpr int kClicked = 0;

class EventSink {
 public:
  virtual ~EventSink() = default;

  // A menu item or an accelerator of a main window.
  virtual void Command(int /*id*/) {}
  // A control of a dialog: a button pressed (kClicked).
  virtual void ControlNotify(int /*id*/, int /*code*/) {}
  // The dialog was created with its controls and is about to be shown.
  virtual void Initialize() {}
  // Escape or the window's Close in a dialog.
  virtual void CancelRequested() {}
  // Close from the system menu, Alt+F4 or the window's close button of a main window.
  virtual void CloseRequested() {}
  // The window is gone; the sink must not touch it any more.
  virtual void Destroyed() {}
  // A modal loop owned by this window took input and now waits for more.
  virtual void EnterIdle(IdleSource /*source*/) {}
  // F1 in this window; true when the layer gave help.
  virtual bool HelpKey() { return false; }
  // F1 in an open menu of this main window, or on its menu bar with only the bar
  // highlighted. The item is the highlighted one's identifier: a command, or a popup's own
  // (a popup whose own items have none highlighted, or the bar's item); 0 for an item that
  // has none. True when the layer takes the key for help: the engine then ends the menu and
  // the key goes no further. The menu is still open during the call, so a layer posts
  // (gui::Post) what it shows.
  // False leaves the key to the menu (which reports EnterIdle after it) or, on the bar, to
  // the window's accelerators.
  virtual bool MenuHelpKey(int /*item*/) { return false; }
  // The user asks to restore the iconic window; false keeps it an icon.
  virtual bool QueryOpen() { return true; }
  // The window was painted.
  virtual void Painted() {}
  virtual void Timer(int /*id*/) {}
};

// The engine windows that report to a sink.
class SinkHolder {
 public:
  virtual ~SinkHolder() = default;
  EventSink* sink() const { return sink_; }
  void setSink(EventSink* sink) { sink_ = sink; }

 private:
  EventSink* sink_ = nullptr;
};

}  // namespace gui
