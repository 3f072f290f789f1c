// Inside the layer: what each window handle stands for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/pm/os2.h"
#include "platform/pm/resources.h"

namespace gui {
class Dialog;
class EventSink;
class MainWindow;
}  // namespace gui

namespace pm::detail {

enum class WindowKind { Frame, Client, Dialog, Control, SystemMenu, HelpInstance };

struct HelpInstanceData {
  std::string library;
  const HelpTable* table = nullptr;
  HWND frame = NULLHANDLE;  // the window it is associated with
};

struct Window {
  WindowKind kind = WindowKind::Frame;
  QPointer<QWidget> widget;  // a frame's main window, a dialog (also for its controls)
  PFNWP procedure = nullptr; // of a client or a dialog
  HWND parent = NULLHANDLE;  // a client's frame, a control's or system menu's dialog
  HWND owner = NULLHANDLE;
  USHORT id = 0;             // a frame's resource identifier, a control's identifier
  const DialogTemplate* dialogTemplate = nullptr;  // of a dialog
  std::vector<SHORT> systemMenu;                   // of a dialog: the items left
  std::shared_ptr<HelpInstanceData> help;          // of a help instance
  HWND helpInstance = NULLHANDLE;                  // of a frame: the associated one
};

HWND NewWindow(Window window);
Window* Find(HWND handle);
void Forget(HWND handle);  // with the handles that belong to it
// The handle of a child (client, control, system menu) of the window, made on first use.
HWND ChildHandle(HWND parent, WindowKind kind, USHORT id);
// The window of that kind shown in the engine window, or NULLHANDLE.
HWND HandleOfWidget(const QWidget* widget, WindowKind kind);
// The engine window that a window is in (a control's dialog, a client's frame).
QWidget* EngineWindowOf(HWND handle);
gui::Dialog* DialogOf(HWND handle);
gui::MainWindow* MainWindowOf(HWND handle);
// The frame that a window belongs to (a client's, a dialog owner's), or NULLHANDLE.
HWND FrameOf(HWND handle);

// The help manager's side (help_manager.cpp).
MRESULT HelpInstanceMessage(Window& instance, ULONG message, MPARAM mp1, MPARAM mp2);
// F1 on a menu item of the frame; false when no help instance is associated with it.
bool MenuItemHelp(HWND frame, int item);
// Extended help of the frame's window; nothing without a help instance.
void ExtendedHelp(HWND frame);

// The command that F1 gives in a frame: WM_HELP to its client.
inline constexpr int kHelpKeyCommand = 0x7FFE;

}  // namespace pm::detail
