// Window handles: numbers that stand for an engine window, a control of a dialog, or a
// window of another process. A closed window's number is never valid again.
#pragma once

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/win/window_procedure.h"

namespace win {

class TWindowsObject;

struct WindowEntry {
  QPointer<QWidget> widget;      // the engine window (a main window or a dialog)
  TWindowsObject* object = nullptr;
  WNDPROC procedure = nullptr;   // a window of a registered class, run by its window procedure
  std::string className;
  int controlId = -1;            // a control of the dialog `widget`
  std::string remoteEndpoint;    // a window of another process: its window service
  long remoteId = 0;             // and the window's number there

  bool IsRemote() const { return !remoteEndpoint.empty(); }
  bool IsControl() const { return controlId >= 0; }
};

HWND NewHandle(WindowEntry entry);
void ForgetHandle(HWND window);
// The entry, or nullptr for a handle that is not (or no longer) valid.
WindowEntry* Lookup(HWND window);
HWND HandleOfWidget(const QWidget* widget);
HWND ControlHandle(HWND dialog, int id);
long HandleNumber(HWND window);
HWND HandleFromNumber(long number);
// This process's top-level windows, oldest first.
std::vector<HWND> TopLevelWindows();

}  // namespace win
