// Frames, clients, dialogs, message boxes and strings over the engine.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include <QGuiApplication>
#include <QScreen>

#include "platform/gui/charset.h"
#include "platform/gui/dialog.h"
#include "platform/gui/engine.h"
#include "platform/gui/main_window.h"
#include "platform/gui/message_box.h"
#include "platform/pm/os2.h"
#include "platform/pm/resources.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

using detail::Find;
using detail::Window;
using detail::WindowKind;

struct WindowClass {
  PFNWP procedure = nullptr;
  ULONG styles = 0;
};

// Registering a name again replaces its entry; windows made before keep the procedure they copied.
std::map<std::string, WindowClass> classes;
// Set when a posted WM_QUIT runs and cleared by WinInitialize; while it is set, WinGetMsg does not
// enter the loop.
bool quitPosted = false;

// The items of a dialog's system menu, submenus flattened, before the program trims it.
const std::vector<SHORT> kDialogSystemMenu = {SC_RESTORE, SC_MOVE,  SC_SIZE, SC_MINIMIZE,   SC_MAXIMIZE,
                                              -2,         SC_CLOSE, -3,      SC_TASKMANAGER};

// The size counts the terminating zero: "window" into 5 bytes gives "wind" and returns 4. Without
// a buffer or room nothing is written, not even the zero.
int CopyOut(const std::string& text, PCHAR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int length = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

// "~" marks the mnemonic in this system's texts; the engine marks it with "&".
std::string EngineText(const std::string& text) {
  std::string converted;
  for (char c : text) {
    // A literal "&" is doubled so that the engine does not take it for a mnemonic: "~Save & exit"
    // becomes "&Save && exit".
    if (c == '&') {
      converted += "&&";
    } else {
      converted += c == '~' ? '&' : c;
    }
  }
  return converted;
}

// Works on a copy, so the program's resource data keeps its "~" marks; popups are converted by
// recursion to any depth.
std::vector<gui::MenuItem> EngineMenu(std::vector<gui::MenuItem> items) {
  for (gui::MenuItem& item : items) {
    item.text = EngineText(item.text);
    item.popup = EngineMenu(item.popup);
  }
  return items;
}

std::vector<gui::Accelerator> EngineAccelerators(const AcceleratorTable* table) {
  std::vector<gui::Accelerator> engine;
  // F1 is the system's help key in every frame.
  engine.push_back({Qt::Key_F1, 0, detail::kHelpKeyCommand});
  // A frame without an accelerator table still gets the help key.
  if (!table) return engine;
  for (const AcceleratorEntry& entry : table->entries) {
    int modifiers = (entry.flags & AF_CONTROL) ? gui::kControl : 0;
    if (entry.flags & AF_CHAR) {
      // A letter in either case: with Shift as without.
      int key = Qt::Key_A + (std::toupper(entry.key) - 'A');
      // Qt numbers its letter keys in alphabetical order: 's' becomes 'S', 18 places after 'A',
      // and so Qt::Key_A + 18. The sum holds for letters only.
      engine.push_back({key, modifiers, entry.command});
      engine.push_back({key, modifiers | gui::kShift, entry.command});
    } else if (entry.key >= VK_F1 && entry.key < VK_F1 + 12) {
      // VK_F3 is 0x22, two above VK_F1, and gives Qt::Key_F1 + 2. Virtual keys outside the twelve
      // from VK_F1 on get no accelerator.
      engine.push_back({Qt::Key_F1 + (entry.key - VK_F1), modifiers, entry.command});
    }
  }
  return engine;
}

QRect ScreenGeometry() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 640, 480);
}

// What a frame's engine window reports, as messages to its client.
class FrameSink : public gui::EventSink {
 public:
  // Keeps handles, not Window pointers: WinSendMsg looks the client up each time, so a report that
  // comes after the client is forgotten has no effect.
  FrameSink(HWND frame, HWND client) : frame_(frame), client_(client) {}

  void Command(int id) override {
    // This number is taken by the help key; a program command with the same number would reach the
    // client as WM_HELP.
    if (id == detail::kHelpKeyCommand) {
      WinSendMsg(client_, WM_HELP, 0, 0);
    } else {
      WinSendMsg(client_, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(id)), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    }
  }
  // Nothing is closed here. The client decides, and WinDefWindowProc answers with a posted
  // WM_QUIT.
  void CloseRequested() override { WinSendMsg(client_, WM_CLOSE, 0, 0); }
  void Painted() override { WinSendMsg(client_, WM_PAINT, 0, 0); }
  bool MenuHelpKey(int item) override { return detail::MenuItemHelp(frame_, item); }
  void Destroyed() override { WinSendMsg(client_, WM_DESTROY, 0, 0); }

 private:
  HWND frame_, client_;
};

// The order of the members matters: they are destroyed in reverse, so the window goes first, while
// the sink it was given still exists.
struct FrameData {
  std::unique_ptr<FrameSink> sink;
  std::unique_ptr<gui::MainWindow> window;
};
// Owns the engine windows of the frames, by frame handle; the window table merely refers to them.
std::map<HWND, FrameData> frames;

const ControlTemplate* ControlOf(const Window& dialog, USHORT id) {
  if (!dialog.dialogTemplate) return nullptr;
  for (const ControlTemplate& control : dialog.dialogTemplate->controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

// What a dialog reports, as messages to its dialog procedure.
class DialogSink : public gui::EventSink {
 public:
  DialogSink(HWND dialog, PVOID createParams) : dialog_(dialog), createParams_(createParams) {}

  void Initialize() override { WinSendMsg(dialog_, WM_INITDLG, 0, MPFROMP(createParams_)); }
  void ControlNotify(int id, int) override {
    Window* dialog = Find(dialog_);
    const ControlTemplate* control = dialog ? ControlOf(*dialog, static_cast<USHORT>(id)) : nullptr;
    USHORT number = static_cast<USHORT>(id);
    // The low four bits hold the button's type, so a default or help push button still compares
    // equal to BS_PUSHBUTTON: 0x0400 & 0x000F is 0. An identifier that is not in the template is
    // treated as a push button as well, and arrives as WM_COMMAND.
    if (!control || (control->kind == ControlClass::Button && (control->style & 0x000F) == BS_PUSHBUTTON)) {
      if (control && (control->style & BS_HELP)) {
        WinSendMsg(dialog_, WM_HELP, MPFROMSHORT(number), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      } else {
        WinSendMsg(dialog_, WM_COMMAND, MPFROMSHORT(number), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      }
    } else {
      WinSendMsg(dialog_, WM_CONTROL, MPFROM2SHORT(number, BN_CLICKED), 0);
    }
  }
  // WinDefDlgProc turns WM_CLOSE into a WM_COMMAND with DID_CANCEL, so a procedure that handles
  // its Cancel button covers this way out too.
  void CancelRequested() override { WinSendMsg(dialog_, WM_CLOSE, 0, 0); }
  bool HelpKey() override {
    WinSendMsg(dialog_, WM_HELP, 0, MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    // The key counts as handled whatever the dialog procedure made of the message.
    return true;
  }

 private:
  HWND dialog_;
  PVOID createParams_;
};

constexpr int kEntryBorder = 2;  // dialog units

gui::ControlTemplate EngineControl(const ControlTemplate& control) {
  gui::ControlTemplate engine{gui::ControlKind::Static, control.id, control.x, control.y, control.cx, control.cy, 0, ""};
  // Texts and group boxes never take the focus; a field or button without a tab stop is
  // reached by the mouse only.
  bool focusable = control.kind != ControlClass::Static;
  // The sense is reversed between the two sides: the template marks controls that have a tab stop,
  // the engine those that have none.
  unsigned style = focusable && !(control.style & WS_TABSTOP) ? unsigned(gui::kNoTabStop) : 0u;
  if (control.style & WS_GROUP) style |= gui::kGroup;
  switch (control.kind) {
    case ControlClass::Static:
      engine.kind = (control.style & SS_GROUPBOX) ? gui::ControlKind::GroupBox : gui::ControlKind::Static;
      if (control.style & DT_CENTER) style |= gui::kCenter;
      break;
    case ControlClass::EntryField:
      // An entry field's rectangle is its text; its border lies round it. Its text limit
      // bounds what it takes, not its width.
      engine.kind = gui::ControlKind::Edit;
      // The rectangle grows by the border on all four sides, hence twice in width and height: x 10
      // and cx 40 become 8 and 44, and the text still covers 10 to 50.
      engine.x -= kEntryBorder;
      engine.y -= kEntryBorder;
      engine.cx += 2 * kEntryBorder;
      engine.cy += 2 * kEntryBorder;
      // Set whether or not the template has ES_AUTOSCROLL, since the text may be longer than the
      // field is wide.
      style |= gui::kAutoScroll;
      if (control.style & ES_UNREADABLE) style |= gui::kPassword;
      if (control.style & ES_READONLY) style |= gui::kReadOnly;
      break;
    case ControlClass::Button:
      // The type is a number, not a set of flags: BS_AUTO3STATE is 6 and contains the bit of
      // BS_AUTOCHECKBOX, 2, so it must be compared as a whole.
      switch (control.style & 0x000F) {
        // The arrow keys move through the check boxes of a group, so that a group needs
        // one tab stop only.
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: engine.kind = gui::ControlKind::CheckBox; style |= gui::kArrowRun; break;
        case BS_AUTO3STATE:
          engine.kind = gui::ControlKind::CheckBox;
          style |= gui::kThreeState | gui::kArrowRun;
          break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: engine.kind = gui::ControlKind::RadioButton; break;
        default:
          engine.kind = gui::ControlKind::PushButton;
          // BS_DEFAULT is looked at for push buttons alone; on the other types it has no effect.
          if (control.style & BS_DEFAULT) style |= gui::kDefault;
          break;
      }
      break;
  }
  engine.style = style;
  return engine;
}

gui::DialogTemplate EngineTemplate(const DialogTemplate& dialog, bool onScreen) {
  gui::DialogTemplate engine;
  // The engine knows the dialog by its identifier in decimal, so dialog 200 is named "200".
  engine.name = std::to_string(dialog.id);
  engine.x = dialog.x;
  engine.y = dialog.y;
  engine.cx = dialog.cx;
  engine.cy = dialog.cy;
  // The coordinates are passed on with y still pointing upwards; this flag tells the engine so,
  // and nothing may be flipped here as well.
  engine.originLowerLeft = true;
  engine.placeOnScreen = onScreen;
  for (const ControlTemplate& control : dialog.controls) engine.controls.push_back(EngineControl(control));
  return engine;
}

gui::BoxIcon BoxIconOf(ULONG style) {
  // The icon is a value within the masked bits, so it is compared whole and the box's other style
  // bits do not matter.
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return gui::BoxIcon::Stop;
    case MB_ICONEXCLAMATION: return gui::BoxIcon::Exclamation;
    case MB_ICONASTERISK: return gui::BoxIcon::Information;
    case MB_ICONQUESTION: return gui::BoxIcon::Question;
    default: return gui::BoxIcon::None;
  }
}

// The engine window that a box or dialog owned by the window is shown on.
QWidget* OwnerWidget(HWND owner) {
  // The desktop has no engine window. A handle that is not in the table gives null too, through
  // EngineWindowOf.
  if (owner == HWND_DESKTOP || owner == NULLHANDLE) return nullptr;
  return detail::EngineWindowOf(owner);
}

bool IsEntryField(HWND control) {
  Window* window = Find(control);
  // A control's record holds its identifier and its dialog; what sort of control it is stands only
  // in the dialog's template.
  Window* dialog = window ? Find(window->parent) : nullptr;
  const ControlTemplate* item = dialog ? ControlOf(*dialog, window->id) : nullptr;
  return item && item->kind == ControlClass::EntryField;
}

bool SetControlText(HWND control, const std::string& text) {
  Window* window = Find(control);
  gui::Dialog* dialog = detail::DialogOf(control);
  if (!window || !dialog) return false;
  // An entry field holds plain text, in which "~" and "&" stand for themselves: "a~b" stays as it
  // is there, while on a button it becomes "a&b" with b as the mnemonic.
  return dialog->SetText(window->id, IsEntryField(control) ? text : EngineText(text));
}

}  // namespace

HAB WinInitialize(USHORT) {
  // Lets a program that starts after another one has quit in the same process enter its own loop.
  quitPosted = false;
  return 1;
}
BOOL WinTerminate(HAB) { return TRUE; }
HMQ WinCreateMsgQueue(HAB, SHORT) { return 1; }
BOOL WinDestroyMsgQueue(HMQ) { return TRUE; }

BOOL WinGetMsg(HAB, QMSG* message, HWND, USHORT, USHORT) {
  // The engine's loop runs to its end inside this one call, and messages reach the window
  // procedures directly through the sinks and posted calls. If WM_QUIT was already handled, for
  // example in a dialog's loop, entering would wait for an end that has passed.
  if (!quitPosted) gui::RunLoop();
  if (message) *message = QMSG{NULLHANDLE, WM_QUIT, 0, 0};
  // FALSE ends the usual "while (WinGetMsg(...))" loop at the first call, so its body does not
  // run.
  return FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* message) {
  return message ? WinSendMsg(message->hwnd, message->msg, message->mp1, message->mp2) : 0;
}

BOOL WinRegisterClass(HAB, PSZ className, PFNWP procedure, ULONG styles, USHORT) {
  if (!className || !procedure) return FALSE;
  classes[className] = {procedure, styles};
  return TRUE;
}

HWND WinCreateStdWindow(HWND, ULONG frameStyle, ULONG* createFlags, PSZ className, PSZ title, ULONG,
                        HMODULE, USHORT id, HWND* client) {
  auto found = classes.find(className ? className : "");
  // Checked before any handle is made, so an unknown class leaves nothing behind.
  if (found == classes.end()) return NULLHANDLE;
  ULONG flags = createFlags ? *createFlags : 0;
  const Resources& resources = ProgramResources();

  Window frameWindow;
  frameWindow.kind = WindowKind::Frame;
  frameWindow.id = id;
  // Both handles come first: the sink needs them, and the engine window needs the sink. The widget
  // is entered in the two records afterwards.
  HWND frame = detail::NewWindow(frameWindow);
  Window clientWindow;
  clientWindow.kind = WindowKind::Client;
  clientWindow.procedure = found->second.procedure;
  clientWindow.parent = frame;
  clientWindow.id = FID_CLIENT;
  // Entered here with its procedure, so that a later ChildHandle for FID_CLIENT finds this record
  // and does not make one without a procedure.
  HWND clientHandle = detail::NewWindow(clientWindow);

  FrameData& data = frames[frame];
  data.sink = std::make_unique<FrameSink>(frame, clientHandle);
  data.window = std::make_unique<gui::MainWindow>(data.sink.get());
  gui::MainWindow* window = data.window.get();
  Find(frame)->widget = window;
  Find(clientHandle)->widget = window;
  window->SetTitle(title ? title : "");
  // Menu, accelerator table and icon are all looked up under the frame's own identifier, and each
  // only if its flag is set. A missing resource is left out and the window is still created.
  const MenuResource* menu = (flags & FCF_MENU) ? resources.Menu(id) : nullptr;
  if (menu) window->SetMenu(EngineMenu(menu->bar));
  window->SetAccelerators(EngineAccelerators((flags & FCF_ACCELTABLE) ? resources.Accelerators(id) : nullptr));
  const PointerResource* icon = (flags & FCF_ICON) ? resources.Pointer(id) : nullptr;
  if (icon) window->SetIcon(ModuleDirectory() + icon->fileName);
  // Filled in before WM_CREATE, so the client procedure can already use the program's variable
  // while it handles that message.
  if (client) *client = clientHandle;
  WinSendMsg(clientHandle, WM_CREATE, 0, 0);
  // Without WS_VISIBLE the window stays hidden until WinSetWindowPos is called with SWP_SHOW.
  if (frameStyle & WS_VISIBLE) window->Show(gui::ShowState::Normal);
  return frame;
}

BOOL WinDestroyWindow(HWND window) {
  auto found = frames.find(window);
  // Frames alone can be destroyed this way; a dialog ends through WinDismissDlg.
  if (found == frames.end()) return FALSE;
  // The handles go last: a WM_DESTROY reported while the engine window is being taken down still
  // finds the client's procedure.
  found->second.window->Destroy();
  frames.erase(found);
  detail::Forget(window);
  return TRUE;
}

BOOL WinSetWindowPos(HWND window, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
  gui::MainWindow* main = detail::MainWindowOf(window);
  if (!main) return FALSE;
  if (flags & (SWP_MOVE | SWP_SIZE)) {
    QRect screen = ScreenGeometry();
    QRect now = main->frameGeometry();
    // What the flags leave out keeps its present value. The height must be known before the top
    // edge, which is worked out from it.
    int width = (flags & SWP_SIZE) ? cx : now.width();
    int height = (flags & SWP_SIZE) ? cy : now.height();
    int left = (flags & SWP_MOVE) ? x : now.x();
    // The program gives the lower edge, measured upwards from the bottom of the screen; the engine
    // wants the upper edge, measured downwards. On a screen 1080 high, y 100 and height 300 give a
    // top of 680.
    int top = (flags & SWP_MOVE) ? screen.height() - y - height : now.y();
    main->SetFrameGeometry(screen.x() + left, screen.y() + top, width, height);
  }
  if (flags & SWP_SHOW) main->Show(gui::ShowState::Normal);
  if ((flags & SWP_ZORDER) && behind == HWND_TOP) main->raise();
  if (flags & SWP_ACTIVATE) main->Activate();
  return TRUE;
}

BOOL WinSetFocus(HWND, HWND window) {
  Window* entry = Find(window);
  // The widget pointer becomes null by itself when the engine window is destroyed, so a record can
  // outlast its window.
  if (!entry || !entry->widget) return FALSE;
  switch (entry->kind) {
    // A control's record carries its dialog's widget, so DialogOf accepts the control's handle.
    case WindowKind::Control: return detail::DialogOf(window)->FocusControl(entry->id) ? TRUE : FALSE;
    case WindowKind::Client:
      if (auto* main = detail::MainWindowOf(window)) main->Client()->setFocus();
      return TRUE;
    // Frames and dialogs are activated as whole windows.
    default: entry->widget->activateWindow(); return TRUE;
  }
}

LONG WinQuerySysValue(HWND, LONG index) {
  QRect screen = ScreenGeometry();
  switch (index) {
    case SV_CXSCREEN: return screen.width();
    case SV_CYSCREEN: return screen.height();
    default: return 0;
  }
}

BOOL WinSetWindowText(HWND window, PSZ text) {
  Window* entry = Find(window);
  if (!entry || !entry->widget) return FALSE;
  std::string value = text ? text : "";
  switch (entry->kind) {
    case WindowKind::Frame: detail::MainWindowOf(window)->SetTitle(value); return TRUE;
    case WindowKind::Dialog: detail::DialogOf(window)->SetCaption(value); return TRUE;
    case WindowKind::Control: return SetControlText(window, value) ? TRUE : FALSE;
    // A client has no text of its own; the title belongs to the frame.
    default: return FALSE;
  }
}

BOOL WinEnableWindowUpdate(HWND window, BOOL enable) {
  QWidget* widget = detail::EngineWindowOf(window);
  if (!widget) return FALSE;
  // Acts on the whole engine window: a client's handle stops its frame's updates, and a control's
  // those of its dialog.
  widget->setUpdatesEnabled(enable != FALSE);
  return TRUE;
}

HWND WinWindowFromID(HWND parent, USHORT id) {
  Window* window = Find(parent);
  if (!window) return NULLHANDLE;
  if (window->kind == WindowKind::Frame && id == FID_CLIENT) return detail::ChildHandle(parent, WindowKind::Client, id);
  if (window->kind != WindowKind::Dialog) return NULLHANDLE;
  if (id == FID_SYSMENU) return detail::ChildHandle(parent, WindowKind::SystemMenu, id);
  gui::Dialog* dialog = detail::DialogOf(parent);
  // The engine is asked first, so no handle is made for an identifier that the dialog lacks.
  // Asking again for the same control gives the same handle.
  return dialog && dialog->HasControl(id) ? detail::ChildHandle(parent, WindowKind::Control, id) : NULLHANDLE;
}

BOOL WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
  // The window is not looked at for WM_QUIT, so it ends the loop even with a handle that is not in
  // the table.
  if (message == WM_QUIT) {
    // One WM_QUIT ends the loop; a second one posted meanwhile is the same end, and must
    // not end a loop that a later program's start opens.
    gui::Post([] {
      // Tested when the posted call runs, not when it is posted, because two may be queued before
      // the first has set the flag.
      if (quitPosted) return;
      quitPosted = true;
      gui::Quit(0);
    });
    return TRUE;
  }
  if (!Find(window)) return FALSE;
  // The handle is looked up again on delivery, so a message to a window destroyed in the meantime
  // is dropped. Data that the parameters point to must live until then.
  gui::Post([=] { WinSendMsg(window, message, mp1, mp2); });
  return TRUE;
}

// The centre of the layer: calls the procedure at once and returns its result. Kinds of window
// without a procedure are served here or passed on to the window that can answer.
MRESULT WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
  Window* entry = Find(window);
  if (!entry) return 0;
  switch (entry->kind) {
    case WindowKind::Client:
    case WindowKind::Dialog: return entry->procedure ? entry->procedure(window, message, mp1, mp2) : 0;
    case WindowKind::Frame: {
      // A frame has no procedure of its own, so its messages go to the client.
      HWND client = detail::ChildHandle(window, WindowKind::Client, FID_CLIENT);
      return client ? WinSendMsg(client, message, mp1, mp2) : 0;
    }
    case WindowKind::Control: return WinSendDlgItemMsg(entry->parent, entry->id, message, mp1, mp2);
    case WindowKind::SystemMenu: {
      if (message != MM_DELETEITEM) return 0;
      Window* dialog = Find(entry->parent);
      if (!dialog) return 0;
      auto& items = dialog->systemMenu;
      // The cast to a signed SHORT lets the separators match: -2 arrives as 65534. The result is
      // the number of items left, so the first deletion from the full menu of nine returns 8.
      items.erase(std::remove(items.begin(), items.end(), static_cast<SHORT>(SHORT1FROMMP(mp1))), items.end());
      return items.size();
    }
    case WindowKind::HelpInstance: return detail::HelpInstanceMessage(*entry, message, mp1, mp2);
  }
  return 0;
}

MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM, MPARAM) {
  switch (message) {
    // The window is usually the client; FrameOf climbs to the frame, where the associated help
    // instance is recorded.
    case WM_HELP: detail::ExtendedHelp(detail::FrameOf(window)); return 0;
    // Ends the message loop but leaves the window in place; the program destroys it after the
    // loop.
    case WM_CLOSE: WinPostMsg(window, WM_QUIT, 0, 0); return 0;
    default: return 0;
  }
}

HPS WinBeginPaint(HWND window, HPS, RECTL* update) {
  gui::MainWindow* main = detail::MainWindowOf(window);
  if (!main) return NULLHANDLE;
  if (update) {
    // The whole client area is reported as needing paint, with its origin at 0, 0.
    QSize size = main->Client()->size();
    *update = RECTL{0, 0, size.width(), size.height()};
  }
  // The window's handle serves as the presentation space; WinFillRect finds the main window again
  // through it.
  return window;
}

BOOL WinFillRect(HPS presentationSpace, const RECTL*, LONG colour) {
  gui::MainWindow* main = detail::MainWindowOf(presentationSpace);
  // The rectangle is not used: the whole client area takes the colour through its palette role,
  // and other colours are refused.
  if (!main || colour != SYSCLR_WINDOW) return FALSE;
  // The system's window colour. Setting the role asks for another paint, so it is set only
  // when it changes: a paint must not lead to the next one.
  if (main->Client()->backgroundRole() != QPalette::Base) main->Client()->setBackgroundRole(QPalette::Base);
  return TRUE;
}

BOOL WinEndPaint(HPS) { return TRUE; }

USHORT WinDlgBox(HWND parent, HWND owner, PFNWP procedure, HMODULE, USHORT id, PVOID createParams) {
  const DialogTemplate* dialogTemplate = ProgramResources().Dialog(id);
  // Refused before a handle exists, so there is nothing to undo.
  if (!dialogTemplate || !procedure) return 0xFFFF;  // DID_ERROR
  Window entry;
  entry.kind = WindowKind::Dialog;
  entry.procedure = procedure;
  entry.parent = parent;
  entry.owner = owner;
  entry.id = id;
  entry.dialogTemplate = dialogTemplate;
  // Each dialog gets its own copy, which MM_DELETEITEM then shortens.
  entry.systemMenu = kDialogSystemMenu;
  HWND handle = detail::NewWindow(entry);
  // Declared before the dialog, so it is destroyed after it.
  DialogSink sink(handle, createParams);
  gui::Dialog dialog(EngineTemplate(*dialogTemplate, parent == HWND_DESKTOP || parent == NULLHANDLE), &sink);
  // Must be set before RunModal: the procedure reaches the controls through this widget, already
  // while it handles WM_INITDLG.
  Find(handle)->widget = &dialog;
  for (const ControlTemplate& control : dialogTemplate->controls) {
    if (control.kind == ControlClass::EntryField)
      dialog.SetTextLimit(control.id, control.textLimit > 0 ? control.textLimit : kDefaultTextLimit);
  }
  // Returns once the dialog has ended, with the result that WinDismissDlg gave to End.
  int result = dialog.RunModal(OwnerWidget(owner));
  // The dialog object lives on to the end of this function. It is cut off from the sink first,
  // because the handle that the sink reports to is forgotten next, together with those of the
  // controls and the system menu.
  dialog.setSink(nullptr);
  detail::Forget(handle);
  return static_cast<USHORT>(result);
}

BOOL WinDismissDlg(HWND dialog, USHORT result) {
  gui::Dialog* theDialog = detail::DialogOf(dialog);
  if (!theDialog) return FALSE;
  theDialog->End(result);
  return TRUE;
}

MRESULT WinDefDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM) {
  switch (message) {
    // A command that the program leaves to the default ends the dialog with the button's
    // identifier as its result.
    case WM_COMMAND: WinDismissDlg(dialog, SHORT1FROMMP(mp1)); return 0;
    // Sent to the dialog's own procedure rather than dismissed here, so the program sees the
    // cancel first; if it passes that on too, the dialog ends with DID_CANCEL.
    case WM_CLOSE: WinSendMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE)); return 0;
    default: return 0;
  }
}

BOOL WinSetDlgItemText(HWND dialog, USHORT id, PSZ text) {
  // An identifier that the dialog lacks gives NULLHANDLE, and the call then returns FALSE.
  return WinSetWindowText(WinWindowFromID(dialog, id), text);
}

USHORT WinQueryDlgItemText(HWND dialog, USHORT id, SHORT size, PCHAR buffer) {
  gui::Dialog* theDialog = detail::DialogOf(dialog);
  // The result is the length copied, without the terminating zero; a handle without a dialog gives
  // an empty text and 0.
  return static_cast<USHORT>(CopyOut(theDialog ? theDialog->Text(id) : std::string(), buffer, size));
}

MRESULT WinSendDlgItemMsg(HWND dialog, USHORT id, ULONG message, MPARAM mp1, MPARAM) {
  gui::Dialog* theDialog = detail::DialogOf(dialog);
  // Messages to controls are answered from the engine dialog, so a control needs no window record
  // for them.
  if (!theDialog || !theDialog->HasControl(id)) return 0;
  switch (message) {
    case BM_SETCHECK: theDialog->SetCheck(id, SHORT1FROMMP(mp1)); return 0;
    case BM_QUERYCHECK: return static_cast<MRESULT>(theDialog->Check(id));
    case EM_SETTEXTLIMIT: return theDialog->SetTextLimit(id, SHORT1FROMMP(mp1)) ? TRUE : FALSE;
    default: return 0;
  }
}

USHORT WinMessageBox(HWND, HWND owner, PSZ text, PSZ caption, USHORT, ULONG style) {
  // Boxes are always moveable here; a box without a caption of its own is titled "Error".
  const bool question = (style & MB_TYPEMASK) == MB_YESNO;
  gui::BoxButton chosen = gui::ShowMessageBox(OwnerWidget(owner), text ? text : "", caption ? caption : "Error",
                                              BoxIconOf(style), question ? gui::BoxButton::Yes : gui::BoxButton::Ok);
  // Every type but MB_YESNO reports MBID_OK, however the box was left.
  if (!question) return MBID_OK;
  // Anything other than Yes counts as No.
  return chosen == gui::BoxButton::Yes ? MBID_YES : MBID_NO;
}

SHORT WinLoadString(HAB, HMODULE, USHORT id, SHORT size, PCHAR buffer) {
  const StringResource* string = ProgramResources().String(id);
  // A missing string gives an empty text and length 0, which the program cannot tell from a string
  // that is empty.
  return static_cast<SHORT>(CopyOut(string ? string->text : std::string(), buffer, size));
}

USHORT DosGetModName(HMODULE, USHORT size, PCHAR buffer) {
  // A name that does not fit is cut to size - 1 bytes.
  CopyOut(ModuleFileName(), buffer, size);
  return 0;
}

}  // namespace pm
