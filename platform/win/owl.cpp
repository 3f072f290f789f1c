/*
 * Turns engine events into Windows-style messages and routes them to member functions. An event
 * goes to Send, which builds a TMessage for HandleMessage; responses are tried first through
 * Respond, then the WM functions, and DefWndProc takes what is left. Create builds a window and
 * Execute runs a dialog, and each gets a handle by which it can be looked up. TApplication must
 * exist before windows that rely on the default module; its Run creates the main window and enters
 * the message loop.
 */
#include "platform/win/owl.h"

#include "platform/gui/dialog.h"
#include "platform/gui/main_window.h"
#include "platform/win/handles.h"
#include "platform/win/loop.h"

namespace win {
namespace {

TApplication* currentApplication = nullptr;

const Resources* ResourcesOf(const TModule* module) {
  return module && module->hInstance ? module->hInstance->resources : nullptr;
}

}  // namespace

// --- TWindowsObject

TWindowsObject::TWindowsObject(TWindowsObject* parent, TModule* module)
    : Parent(parent), module_(module ? module : currentApplication) {}

TWindowsObject::~TWindowsObject() {
  if (HWindow) ForgetHandle(HWindow);
}

TApplication* TWindowsObject::GetApplication() const { return currentApplication; }

void TWindowsObject::HandleMessage(RTMessage msg) {
  if (Respond(ResponseKind::Message, msg.Message, msg)) return;
  switch (msg.Message) {
    case WM_COMMAND: WMCommand(msg); break;
    case WM_CLOSE: WMClose(msg); break;
    case WM_DESTROY: WMDestroy(msg); break;
    default: DefWndProc(msg); break;
  }
}

bool TWindowsObject::Respond(ResponseKind, UINT, RTMessage) { return false; }

void TWindowsObject::WMCommand(RTMessage msg) {
  if (msg.LParam == 0) {  // a menu item or an accelerator
    if (!Respond(ResponseKind::Command, msg.WParam, msg)) DefCommandProc(msg);
  } else if (!Respond(ResponseKind::Child, msg.WParam, msg)) {
    DefChildProc(msg);
  }
}

void TWindowsObject::DefCommandProc(RTMessage msg) {
  if (msg.WParam == CM_EXIT) CMExit(msg);
}

void TWindowsObject::DefChildProc(RTMessage) {}

void TWindowsObject::CMExit(RTMessage) {
  if (currentApplication && currentApplication->MainWindow == this) CloseWindow();
}

void TWindowsObject::WMClose(RTMessage) { CloseWindow(); }

void TWindowsObject::WMDestroy(RTMessage msg) {
  // Only the main window asks the loop to quit, so closing a secondary window leaves the program
  // running.
  if (currentApplication && currentApplication->MainWindow == this) PostQuitMessage(0);
  DefWndProc(msg);
}

void TWindowsObject::CloseWindow() {
  // ShutDownWindow does not ask CanClose, so calling it directly closes the window without
  // consent.
  if (CanClose()) ShutDownWindow();
}

void TWindowsObject::ShutDownWindow() { DestroyWindow(HWindow); }

void TWindowsObject::DefWndProc(RTMessage msg) {
  switch (msg.Message) {
    // Opening is allowed unless a response takes the message and leaves Result at 0, which
    // QueryOpen reads as a refusal.
    case WM_QUERYOPEN: msg.Result = 1; break;
    case WM_PAINT: DoPaint(); break;
    default: break;
  }
}

LRESULT TWindowsObject::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  TMessage msg{HWindow, message, wParam, lParam, 0};
  HandleMessage(msg);
  return msg.Result;
}

void TWindowsObject::Command(int id) { Send(WM_COMMAND, static_cast<WPARAM>(id), 0); }

void TWindowsObject::ControlNotify(int id, int code) {
  HWND control = ControlHandle(HWindow, id);
  // With handle number 0x105 and code 2, LParam becomes 0x00020105. A nonzero LParam is how
  // WMCommand tells a control from a menu item, for which Command sends 0.
  Send(WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(LOWORD(HandleNumber(control)), static_cast<WORD>(code)));
}

void TWindowsObject::CloseRequested() { Send(WM_CLOSE); }
void TWindowsObject::CancelRequested() { ControlNotify(IDCANCEL, BN_CLICKED); }

void TWindowsObject::Destroyed() {
  // Handlers of WM_DESTROY still see a valid HWindow. Clearing it afterwards keeps the destructor
  // from forgetting the handle a second time.
  Send(WM_DESTROY);
  ForgetHandle(HWindow);
  HWindow = nullptr;
}

void TWindowsObject::EnterIdle(gui::IdleSource source) {
  Send(WM_ENTERIDLE, source == gui::IdleSource::Menu ? MSGF_MENU : MSGF_DIALOGBOX, 0);
}

bool TWindowsObject::QueryOpen() { return Send(WM_QUERYOPEN) != 0; }
void TWindowsObject::Painted() { Send(WM_PAINT); }
void TWindowsObject::Timer(int id) { Send(WM_TIMER, static_cast<WPARAM>(id), 0); }

// --- TWindow

TWindow::TWindow(TWindowsObject* parent, LPCSTR title, TModule* module)
    : TWindowsObject(parent, module), Title(title ? title : "") {}

TWindow::~TWindow() {
  // window_ is destroyed after this body, when the derived parts of this object are already gone,
  // so the engine window has to stop reporting here first.
  if (window_) window_->setSink(nullptr);
}

BOOL TWindow::Create() {
  window_ = std::make_unique<gui::MainWindow>(this);
  WNDCLASS windowClass;
  GetWindowClass(windowClass);
  if (windowClass.hIcon) {
    window_->SetIcon(ProgramDirectory(GetModule()->hInstance) + windowClass.hIcon->fileName);
  }
  window_->SetTitle(Title);
  // This has to follow the creation of window_, because without it AssignMenu only stores the
  // name. The result is ignored, so an unknown menu does not stop the window from being created.
  if (!Attr.Menu.empty()) AssignMenu(Attr.Menu.c_str());
  if (Attr.W > 0 && Attr.H > 0) window_->SetFrameGeometry(Attr.X, Attr.Y, Attr.W, Attr.H);
  WindowEntry entry;
  entry.widget = window_.get();
  entry.object = this;
  entry.className = windowClass.lpszClassName ? windowClass.lpszClassName : "";
  HWindow = NewHandle(entry);
  return TRUE;
}

void TWindow::GetWindowClass(WNDCLASS& windowClass) { windowClass.lpszClassName = GetClassName(); }

void TWindow::Paint(HDC, PAINTSTRUCT&) {}

void TWindow::DoPaint() {
  PAINTSTRUCT paintInfo;
  Paint(paintInfo.hdc, paintInfo);
}

BOOL TWindow::AssignMenu(LPCSTR menuName) {
  Attr.Menu = menuName ? menuName : "";
  if (!window_) return TRUE;
  const Resources* resources = ResourcesOf(GetModule());
  const MenuResource* menu = resources ? resources->Menu(Attr.Menu) : nullptr;
  if (!menu) return FALSE;
  window_->SetMenu(menu->bar);
  return TRUE;
}

void TWindow::Show(int showCommand) { ShowWindow(HWindow, showCommand); }

// --- TDialog

const TResponse<TDialog> TDialog::kResponses[] = {
    OnChild(IDOK, &TDialog::Ok),
    OnChild(IDCANCEL, &TDialog::Cancel),
};

TDialog::TDialog(TWindowsObject* parent, LPCSTR templateName, TModule* module)
    : TWindowsObject(parent, module), TemplateName(templateName ? templateName : "") {}

TDialog::~TDialog() {
  if (dialog_) dialog_->setSink(nullptr);
}

bool TDialog::Respond(ResponseKind kind, UINT number, RTMessage msg) {
  if (kind == ResponseKind::Message && number == WM_INITDIALOG) {
    WMInitDialog(msg);
    return true;
  }
  // The table holds pointers to virtual functions, so a subclass that overrides Ok or Cancel is
  // reached without a table of its own.
  return RespondFrom(kResponses, kind, number, msg) || TWindowsObject::Respond(kind, number, msg);
}

int TDialog::Execute() {
  const Resources* resources = ResourcesOf(GetModule());
  const gui::DialogTemplate* dialogTemplate = resources ? resources->Dialog(TemplateName) : nullptr;
  if (!dialogTemplate) return -1;
  dialog_ = std::make_unique<gui::Dialog>(*dialogTemplate, this);
  WindowEntry* owner = Parent ? Lookup(Parent->HWindow) : nullptr;
  int result = dialog_->RunModal(owner ? owner->widget.data() : nullptr);
  // Comes before the reset so that WM_DESTROY handlers still find the engine dialog and its
  // handle.
  Destroyed();
  dialog_.reset();
  return result;
}

void TDialog::Initialize() {
  WindowEntry entry;
  entry.widget = dialog_.get();
  entry.object = this;
  // The handle must be in place before WM_INITDIALOG goes out, so that SetupWindow can reach the
  // controls through HWindow.
  HWindow = NewHandle(entry);
  Send(WM_INITDIALOG);
}

void TDialog::CancelRequested() { ControlNotify(IDCANCEL, BN_CLICKED); }

void TDialog::WMInitDialog(RTMessage) { SetupWindow(); }
void TDialog::Ok(RTMessage) { CloseWindow(IDOK); }
// Unlike Ok, this does not ask CanClose, so input that CanClose rejects does not keep the user in
// the dialog.
void TDialog::Cancel(RTMessage) { ShutDownWindow(IDCANCEL); }

void TDialog::CloseWindow(int returnValue) {
  if (CanClose()) ShutDownWindow(returnValue);
}

void TDialog::ShutDownWindow(int returnValue) {
  if (dialog_) dialog_->End(returnValue);
}

// --- TModule

TModule::TModule(LPCSTR name, HINSTANCE instance) : Name(name ? name : ""), hInstance(instance) {}

int TModule::ExecDialog(TWindowsObject* dialog) {
  auto* theDialog = dynamic_cast<TDialog*>(dialog);
  int result = theDialog ? theDialog->Execute() : -1;
  // The dialog is deleted whatever the outcome, even when it is no TDialog and the result is -1,
  // so it must come from new and not be used afterwards.
  delete dialog;
  return result;
}

TWindowsObject* TModule::MakeWindow(TWindowsObject* window) {
  auto* theWindow = dynamic_cast<TWindow*>(window);
  if (theWindow && theWindow->Create()) return window;
  // After a failure the passed pointer is dead, so the caller must keep the returned null instead,
  // as InitInstance does for MainWindow.
  delete window;
  return nullptr;
}

// --- TApplication

TApplication::TApplication(LPCSTR name, HINSTANCE instance, HINSTANCE previousInstance,
                           LPSTR commandLine, int showCommand)
    : TModule(name, instance),
      hPrevInstance(previousInstance),
      lpCmdLine(commandLine ? commandLine : ""),
      nCmdShow(showCommand) {
  currentApplication = this;
}

TApplication::~TApplication() {
  // Runs while currentApplication is still set, so the main window's destructor can still reach
  // the application.
  delete MainWindow;
  if (currentApplication == this) currentApplication = nullptr;
}

TApplication* TApplication::Current() { return currentApplication; }

void TApplication::InitMainWindow() { MainWindow = new TWindow(nullptr, Name.c_str()); }

void TApplication::InitInstance() {
  InitMainWindow();
  MainWindow = MakeWindow(MainWindow);
  if (auto* window = dynamic_cast<TWindow*>(MainWindow)) {
    window->Show(nCmdShow);
  } else {
    Status = -1;
  }
}

void TApplication::Run() {
  // InitApplication is for the first instance only. A nonzero Status from either step skips the
  // ones after it and remains as the outcome.
  if (!hPrevInstance) InitApplication();
  if (Status == 0) InitInstance();
  if (Status == 0) Status = MessageLoop();
}

int TApplication::MessageLoop() {
  auto* window = dynamic_cast<TWindow*>(MainWindow);
  if (window && HAccTable && window->EngineWindow()) {
    window->EngineWindow()->SetAccelerators(EngineAccelerators(*HAccTable));
  }
  return RunMessageLoop();
}

}  // namespace win
