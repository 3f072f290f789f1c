#include "platform/win/windows.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QMenu>

#include "platform/dos/code_page.h"
#include "platform/gui/charset.h"
#include "platform/gui/dialog.h"
#include "platform/gui/engine.h"
#include "platform/gui/help.h"
#include "platform/gui/main_window.h"
#include "platform/gui/message_box.h"
#include "platform/win/handles.h"
#include "platform/win/instance.h"
#include "platform/win/loop.h"
#include "platform/win/message_queue.h"
#include "platform/win/owl.h"
#include "platform/win/resources.h"
#include "platform/win/window_service.h"

namespace win {
namespace {

bool quitPending = false;
int quitCode = 0;
bool loopRunning = false;  // RunMessageLoop's, not a program's own GetMessage loop

// Windows 3.x had this many timers for the whole system; here, for the process.
constexpr int kTimerLimit = 32;

// Null covers every handle that is not a main window of this process, so callers need only one
// test. Controls are ruled out explicitly because their entry holds the widget of the dialog they
// sit in.
gui::MainWindow* MainWindowOf(HWND window) {
  WindowEntry* entry = Lookup(window);
  return entry && !entry->IsRemote() && !entry->IsControl() ? dynamic_cast<gui::MainWindow*>(entry->widget.data())
                                                             : nullptr;
}

// Unlike MainWindowOf this accepts a control's handle and then gives the dialog the control
// belongs to.
gui::Dialog* DialogOf(HWND window) {
  WindowEntry* entry = Lookup(window);
  return entry && !entry->IsRemote() ? dynamic_cast<gui::Dialog*>(entry->widget.data()) : nullptr;
}

// The window a message box or dialog is shown on: a control's dialog, or the window.
QWidget* OwnerWidget(HWND window) {
  WindowEntry* entry = Lookup(window);
  return entry && !entry->IsRemote() ? entry->widget.data() : nullptr;
}

bool OwnerSitsAsIcon(HWND owner) {
  gui::MainWindow* main = MainWindowOf(owner);
  return main && main->SitsAsIcon();
}

// A box owned by an icon stands on its own in the middle of the screen, as Windows showed
// it: a window manager would keep the box hidden with the iconic window it belongs to.
QWidget* BoxOwner(HWND owner) { return OwnerSitsAsIcon(owner) ? nullptr : OwnerWidget(owner); }

// Copies at most size - 1 characters, ends them with a zero and returns the count without it:
// "Hello" into a buffer of 4 leaves "Hel" and returns 3. With no buffer or no room nothing is
// written.
int CopyOut(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int length = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

gui::ShowState EngineShowState(int command) {
  switch (command) {
    case SW_HIDE: return gui::ShowState::Hidden;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: return gui::ShowState::Minimized;
    case SW_SHOWMINNOACTIVE: return gui::ShowState::MinimizedNoActivate;
    case SW_SHOWMAXIMIZED: return gui::ShowState::Maximized;
    // SW_SHOWNORMAL goes with SW_RESTORE, since in Windows both bring a minimized or maximized
    // window back to its former size and place. Commands not listed, such as a plain show, end up
    // as Normal.
    case SW_SHOWNORMAL:
    case SW_RESTORE: return gui::ShowState::Restore;
    default: return gui::ShowState::Normal;
  }
}

gui::BoxIcon BoxIconOf(UINT type) {
  // type also carries the button choice; the mask removes it, so MB_YESNO | MB_ICONQUESTION still
  // gives Question.
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return gui::BoxIcon::Stop;
    case MB_ICONQUESTION: return gui::BoxIcon::Question;
    case MB_ICONEXCLAMATION: return gui::BoxIcon::Exclamation;
    case MB_ICONASTERISK: return gui::BoxIcon::Information;
    default: return gui::BoxIcon::None;
  }
}

gui::BeepKind BeepKindOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return gui::BeepKind::Stop;
    case MB_ICONQUESTION: return gui::BeepKind::Question;
    case MB_ICONEXCLAMATION: return gui::BeepKind::Exclamation;
    case MB_ICONASTERISK: return gui::BeepKind::Information;
    default: return gui::BeepKind::Default;
  }
}

// A key posted to a window whose menu is open goes to the menu, as the menu's own loop
// takes every message while it runs.
void DeliverPosted(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle is looked up again because the window may have been destroyed between posting and
  // delivery.
  WindowEntry* entry = Lookup(window);
  if (!entry || entry->IsRemote()) return;
  if (message == WM_KEYDOWN) {
    auto* main = dynamic_cast<gui::MainWindow*>(entry->widget.data());
    if (main && dynamic_cast<QMenu*>(QApplication::activePopupWidget())) {
      main->SendKey(EngineKey(wParam));
      return;
    }
  }
  // Without an object there is nobody to hear the message, and it is dropped.
  if (!entry->object) return;
  TMessage msg{window, message, wParam, lParam, 0};
  entry->object->HandleMessage(msg);
}

}  // namespace

int RunMessageLoop() {
  // A quit posted before the loop starts is honoured by not starting it at all.
  if (!quitPending) {
    loopRunning = true;
    gui::RunLoop();
    loopRunning = false;
  }
  // The request is used up here; left set, it would end the next run before it began.
  quitPending = false;
  return quitCode;
}

// Hands a pending quit out once and then clears it. With none pending, exitCode is left untouched.
bool TakeQuitMessage(int* exitCode) {
  if (!quitPending) return false;
  quitPending = false;
  *exitCode = quitCode;
  return true;
}

// A program's own GetMessage loop takes the quit message from the queue; ending Qt's loops
// would also end every modal loop the program runs afterwards.
void PostQuitMessage(int exitCode) {
  quitPending = true;
  quitCode = exitCode;
  if (loopRunning) gui::Quit(exitCode);
}

BOOL IsWindow(HWND window) { return Lookup(window) ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command) {
  WindowEntry* entry = Lookup(window);
  if (!entry) return FALSE;
  // The result means two things: for another process's window, whether the request was carried
  // out; for a window here, whether it was visible before the call.
  if (entry->IsRemote()) return RemoteShowWindow(window, command) ? TRUE : FALSE;
  BOOL wasVisible = entry->widget->isVisible() ? TRUE : FALSE;
  if (gui::MainWindow* main = MainWindowOf(window)) {
    main->Show(EngineShowState(command));
  } else if (command == SW_HIDE) {
    entry->widget->hide();
  } else {
    entry->widget->show();
  }
  return wasVisible;
}

// The result is null in every case, success included, so it tells the caller nothing.
HWND SetActiveWindow(HWND window) {
  WindowEntry* entry = Lookup(window);
  if (!entry) return nullptr;
  if (entry->IsRemote()) {
    RemoteActivate(window);
    return nullptr;
  }
  if (gui::MainWindow* main = MainWindowOf(window)) {
    main->Activate();
  } else {
    entry->widget->raise();
    entry->widget->activateWindow();
  }
  return nullptr;
}

BOOL IsIconic(HWND window) {
  gui::MainWindow* main = MainWindowOf(window);
  return main && main->IsIconic() ? TRUE : FALSE;
}

// Works on main windows only; for a dialog it returns FALSE, and EndDialog is the call that closes
// one.
BOOL DestroyWindow(HWND window) {
  gui::MainWindow* main = MainWindowOf(window);
  if (!main) return FALSE;
  main->Destroy();
  return TRUE;
}

void SetWindowText(HWND window, LPCSTR text) {
  WindowEntry* entry = Lookup(window);
  if (!entry || entry->IsRemote()) return;
  std::string value = text ? text : "";
  // The control test has to come first: a control's entry holds its dialog as the widget, so the
  // later branches would change the dialog's caption instead of the control's text.
  if (entry->IsControl()) {
    if (auto* dialog = dynamic_cast<gui::Dialog*>(entry->widget.data())) dialog->SetText(entry->controlId, value);
  } else if (auto* main = dynamic_cast<gui::MainWindow*>(entry->widget.data())) {
    main->SetTitle(value);
  } else if (auto* dialog = dynamic_cast<gui::Dialog*>(entry->widget.data())) {
    dialog->SetCaption(value);
  }
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
  WindowEntry* entry = Lookup(window);
  // Another process's window yields an empty text, but the buffer is still terminated, so the
  // caller can read it.
  if (!entry || entry->IsRemote()) return CopyOut(std::string(), buffer, size);
  if (entry->IsControl()) {
    auto* dialog = dynamic_cast<gui::Dialog*>(entry->widget.data());
    return CopyOut(dialog ? dialog->Text(entry->controlId) : std::string(), buffer, size);
  }
  return CopyOut(gui::FromUnicode(entry->widget->windowTitle()), buffer, size);
}

HWND FindWindow(LPCSTR className, LPCSTR title) {
  // A null name means any, which the searches below express as an empty string. This process is
  // searched first, so other processes are asked only when it has no match.
  std::string theClass = className ? className : "";
  std::string theTitle = title ? title : "";
  if (HWND local = FindLocalWindow(theClass, theTitle)) return local;
  return FindRemoteWindow(theClass, theTitle);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowEntry* entry = Lookup(window);
  if (!entry) return FALSE;
  // A window with a procedure belongs to a program that fetches its own messages, so the message
  // waits in the queue for GetMessage. For other windows it is posted to the engine's loop.
  if (entry->procedure) {
    PostToQueue(MSG{window, message, wParam, lParam, 0, {}});
    return TRUE;
  }
  // The lambda copies the handle and not the entry pointer, which might no longer be valid when it
  // runs.
  gui::Post([=] { DeliverPosted(window, message, wParam, lParam); });
  return TRUE;
}

// Delivers at once and returns the receiver's answer, unlike PostMessage, which returns before the
// message is handled.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowEntry* entry = Lookup(window);
  if (!entry || entry->IsRemote()) return 0;
  if (entry->IsControl()) {
    auto* dialog = dynamic_cast<gui::Dialog*>(entry->widget.data());
    // The entry's widget is the dialog, so its own handle is looked up and the message is sent on
    // with the control's number.
    return dialog ? SendDlgItemMessage(HandleOfWidget(dialog), entry->controlId, message, wParam, lParam) : 0;
  }
  if (entry->procedure) return entry->procedure(window, message, wParam, lParam);
  if (!entry->object) return 0;
  TMessage msg{window, message, wParam, lParam, 0};
  entry->object->HandleMessage(msg);
  return msg.Result;
}

HWND GetDlgItem(HWND dialog, int id) {
  gui::Dialog* theDialog = DialogOf(dialog);
  // A handle is asked for only if the dialog really has the control, so an unknown number gives
  // null.
  return theDialog && theDialog->HasControl(id) ? ControlHandle(dialog, id) : nullptr;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  if (gui::Dialog* theDialog = DialogOf(dialog)) theDialog->SetText(id, text ? text : "");
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  gui::Dialog* theDialog = DialogOf(dialog);
  return CopyOut(theDialog ? theDialog->Text(id) : std::string(), buffer, size);
}

void CheckDlgButton(HWND dialog, int id, UINT state) {
  if (gui::Dialog* theDialog = DialogOf(dialog)) theDialog->SetCheck(id, static_cast<int>(state));
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  gui::Dialog* theDialog = DialogOf(dialog);
  return theDialog ? static_cast<UINT>(theDialog->Check(id)) : 0;
}

// Understands just the three messages below; any other has no effect and returns 0. For the first
// two wParam carries the limit or the check state.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM) {
  gui::Dialog* theDialog = DialogOf(dialog);
  if (!theDialog) return 0;
  switch (message) {
    case EM_LIMITTEXT: theDialog->SetTextLimit(id, wParam); return 0;
    case BM_SETCHECK: theDialog->SetCheck(id, wParam); return 0;
    case BM_GETCHECK: return theDialog->Check(id);
    default: return 0;
  }
}

// Returns null whether or not the focus moved, not the window that had it before.
HWND SetFocus(HWND window) {
  WindowEntry* entry = Lookup(window);
  if (!entry || entry->IsRemote()) return nullptr;
  if (entry->IsControl()) {
    if (auto* dialog = dynamic_cast<gui::Dialog*>(entry->widget.data())) dialog->FocusControl(entry->controlId);
  } else {
    entry->widget->setFocus();
  }
  return nullptr;
}

HWND GetFocus() {
  // Only the active modal dialog is asked. Without one, or with no control focused in it (a
  // negative number), the result is null.
  auto* dialog = dynamic_cast<gui::Dialog*>(QApplication::activeModalWidget());
  if (!dialog) return nullptr;
  int id = dialog->FocusedControl();
  return id >= 0 ? ControlHandle(HandleOfWidget(dialog), id) : nullptr;
}

BOOL EndDialog(HWND dialog, int result) {
  gui::Dialog* theDialog = DialogOf(dialog);
  if (!theDialog) return FALSE;
  theDialog->End(result);
  return TRUE;
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const bool question = (type & MB_TYPEMASK) == MB_YESNO;
  // A box shown while the icon is asked whether it may open (WM_QUERYOPEN) is shown in
  // place of the window, which stays an icon.
  if (gui::MainWindow* main = MainWindowOf(owner)) main->KeepIconWhileAsked();
  // A box of an icon that the user did not open (an alert) is one the user did not ask for.
  bool unasked = OwnerSitsAsIcon(owner) && !gui::UserTurn::Now();
  gui::BoxButton chosen = gui::ShowMessageBox(BoxOwner(owner), text ? text : "", caption ? caption : "Error",
                                              BoxIconOf(type), question ? gui::BoxButton::Yes : gui::BoxButton::Ok,
                                              unasked);
  if (!question) return IDOK;
  return chosen == gui::BoxButton::Yes ? IDYES : IDNO;
}

BOOL MessageBeep(UINT type) {
  gui::Beep(BeepKindOf(type));
  return TRUE;
}

BOOL WinHelp(HWND, LPCSTR helpFile, UINT command, DWORD data) {
  std::string file = helpFile ? helpFile : "";
  switch (command) {
    // data is read only here, as the number of the topic; the other commands ignore it.
    case HELP_CONTEXT: return gui::ShowHelpTopic(file, static_cast<int>(data)) ? TRUE : FALSE;
    case HELP_INDEX: return gui::ShowHelpIndex(file) ? TRUE : FALSE;
    case HELP_HELPONHELP: gui::ShowHelpOnHelp(); return TRUE;
    case HELP_QUIT: gui::QuitHelp(); return TRUE;
    default: return FALSE;
  }
}

// Both ways are the one-to-one pairing of the two sets (dos::AnsiToOemByte), so that an
// OEM text shown in an OEM-converting edit comes back byte for byte.
BOOL AnsiToOem(LPCSTR ansi, LPSTR oem) {
  if (!ansi || !oem) return FALSE;
  for (; *ansi; ++ansi, ++oem) *oem = static_cast<char>(dos::AnsiToOemByte(static_cast<unsigned char>(*ansi)));
  *oem = '\0';
  return TRUE;
}

BOOL OemToAnsi(LPCSTR oem, LPSTR ansi) {
  if (!oem || !ansi) return FALSE;
  for (; *oem; ++oem, ++ansi) *ansi = static_cast<char>(dos::OemToAnsiByte(static_cast<unsigned char>(*oem)));
  *ansi = '\0';
  return TRUE;
}

int GetKeyState(int virtualKey) {
  int key = EngineKey(virtualKey);
  // As a short, 0x8000 is -32768, so a key that is down passes both a test for a negative value
  // and one of the 0x8000 bit. A key without an engine counterpart reads as up.
  return key != 0 && gui::IsKeyDown(key) ? static_cast<short>(0x8000) : 0;
}

UINT SetTimer(HWND window, UINT id, UINT milliseconds, void*) {
  WindowEntry* entry = Lookup(window);
  // Timer events are delivered to the window's sink, so a window without one, a control or another
  // process's window cannot have a timer.
  gui::EventSink* sink = entry && !entry->IsRemote() && !entry->IsControl() ? gui::SinkOf(entry->widget) : nullptr;
  if (!sink) return 0;
  // Setting a timer that already exists takes no new place: with 32 running, a new id is refused
  // but a known one can still be given another interval.
  if (gui::TimerCount() >= kTimerLimit && !gui::HasTimer(entry->widget, static_cast<int>(id))) return 0;
  return gui::StartTimer(entry->widget, sink, static_cast<int>(id), static_cast<int>(milliseconds)) ? id : 0;
}

BOOL KillTimer(HWND window, UINT id) {
  WindowEntry* entry = Lookup(window);
  if (!entry || entry->IsRemote()) return FALSE;
  // A tick that is already due is dropped before the timer stops; otherwise it could still reach
  // the window after this call.
  ForgetDueTimer(window, id);
  return gui::StopTimer(entry->widget, static_cast<int>(id)) ? TRUE : FALSE;
}

int GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size) {
  return CopyOut(instance ? instance->moduleFileName : std::string(), buffer, size);
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  const StringResource* string =
      instance && instance->resources ? instance->resources->String(id) : nullptr;
  // An unknown number, or an instance without resources, gives an empty string and 0.
  return CopyOut(string ? string->text : std::string(), buffer, size);
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  // The handle is a plain pointer into the instance's resources, so it is good only as long as
  // they are, and the caller has nothing to free.
  return instance && instance->resources && name ? instance->resources->Icon(name) : nullptr;
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  return instance && instance->resources && name ? instance->resources->Accelerators(name) : nullptr;
}

}  // namespace win
