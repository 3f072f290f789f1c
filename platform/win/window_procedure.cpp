#include "platform/win/window_procedure.h"

#include <map>
#include <memory>

#include <QPalette>

#include "platform/gui/engine.h"
#include "platform/gui/main_window.h"
#include "platform/win/handles.h"
#include "platform/win/instance.h"
#include "platform/win/message_queue.h"
#include "platform/win/resources.h"

namespace win {

struct CursorData {
  Qt::CursorShape shape;
};
struct GdiObjectData {
  QColor colour;
};

namespace {

const CursorData kArrow{Qt::ArrowCursor};
const GdiObjectData kWhiteBrush{Qt::white};

// A window made by CreateWindow: what its engine window reports goes to the class's
// window procedure as the messages Windows sends.
class ProcedureWindow : public gui::EventSink {
 public:
  // The handle is still null here; a message sent before CreateWindow fills it in would name no
  // window.
  explicit ProcedureWindow(WNDPROC procedure) : procedure_(procedure), window_(this) {}
  // The engine window is a member and is destroyed after this body, so its sink is cleared first;
  // otherwise it could report to an object that is already half gone.
  ~ProcedureWindow() override { window_.setSink(nullptr); }

  gui::MainWindow& window() { return window_; }
  HWND handle = nullptr;

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return procedure_(handle, message, wParam, lParam);
  }

 private:
  void CloseRequested() override { Send(WM_CLOSE); }
  void Destroyed() override;
  bool QueryOpen() override { return Send(WM_QUERYOPEN) != 0; }
  void Painted() override { Send(WM_PAINT); }
  // A timer does not call the procedure directly as the other events do; it goes to the message
  // queue and waits for the program's loop.
  void Timer(int id) override { TimerDue(handle, static_cast<UINT>(id)); }

  WNDPROC procedure_;
  gui::MainWindow window_;
};

// The windows that exist; one that is destroyed goes once the loop runs again, since its
// destruction is reported from inside its own engine window.
std::map<HWND, std::unique_ptr<ProcedureWindow>>& Windows() {
  // Allocated once and never freed, so no window is torn down by static destruction at exit.
  static auto* windows = new std::map<HWND, std::unique_ptr<ProcedureWindow>>;
  return *windows;
}

// WM_DESTROY goes out while the handle can still be looked up, and only then is the handle
// forgotten. The posted function captures a copy of the handle rather than this object, which the
// erase deletes.
void ProcedureWindow::Destroyed() {
  HWND gone = handle;
  Send(WM_DESTROY);
  ForgetHandle(gone);
  gui::Post([gone] { Windows().erase(gone); });
}

const WNDCLASS* ClassOf(HINSTANCE instance, LPCSTR name) {
  if (!instance || !name) return nullptr;
  auto found = instance->windowClasses.find(name);
  return found == instance->windowClasses.end() ? nullptr : &found->second;
}

void ApplyClass(gui::MainWindow& window, const WNDCLASS& windowClass) {
  if (windowClass.hIcon) window.SetIcon(ProgramDirectory(windowClass.hInstance) + windowClass.hIcon->fileName);
  if (windowClass.hCursor) window.setCursor(windowClass.hCursor->shape);
  if (windowClass.hbrBackground) {
    QPalette palette = window.Client()->palette();
    palette.setColor(QPalette::Base, windowClass.hbrBackground->colour);
    window.Client()->setPalette(palette);
  }
}

}  // namespace

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || !windowClass->hInstance || !windowClass->lpfnWndProc || !windowClass->lpszClassName) return 0;
  auto& classes = windowClass->hInstance->windowClasses;
  // emplace leaves an existing entry alone, so a second registration under the same name fails and
  // the first class stays as it was.
  auto [entry, added] = classes.emplace(windowClass->lpszClassName, *windowClass);
  if (!added) return 0;
  // The copied pointer still refers to the caller's text, which may not last; the map's own key
  // lives as long as the entry.
  entry->second.lpszClassName = entry->first.c_str();
  // The size already counts the new class, so the first one gives 0xC000 + 1 = 0xC001.
  return static_cast<ATOM>(0xC000 + classes.size());
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD, int x, int y, int width, int height, HWND, HMENU,
                  HINSTANCE instance, void*) {
  const WNDCLASS* windowClass = ClassOf(instance, className);
  if (!windowClass) return nullptr;
  auto made = std::make_unique<ProcedureWindow>(windowClass->lpfnWndProc);
  gui::MainWindow& window = made->window();
  window.SetTitle(windowName ? windowName : "");
  ApplyClass(window, *windowClass);
  if (x != CW_USEDEFAULT && width != CW_USEDEFAULT) {
    window.SetFrameGeometry(x, y, width, height);
  } else if (x == CW_USEDEFAULT) {
    window.PlaceByDefault();
  }
  WindowEntry entry;
  entry.widget = &window;
  entry.className = className;
  entry.procedure = windowClass->lpfnWndProc;
  HWND handle = NewHandle(entry);
  made->handle = handle;
  ProcedureWindow& created = *Windows().emplace(handle, std::move(made)).first->second;
  if (created.Send(WM_CREATE) == -1) {
    ForgetHandle(handle);
    Windows().erase(handle);
    return nullptr;
  }
  return handle;
}

BOOL UpdateWindow(HWND window) {
  WindowEntry* entry = Lookup(window);
  if (!entry || entry->IsRemote()) return FALSE;
  entry->widget->repaint();
  return TRUE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_QUERYOPEN: return TRUE;
    default: return 0;
  }
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  // IDC_ARROW is a number dressed as a pointer, so the name is compared by address and must not be
  // read as text.
  return !instance && name == IDC_ARROW ? &kArrow : nullptr;
}

HGDIOBJ GetStockObject(int object) { return object == WHITE_BRUSH ? &kWhiteBrush : nullptr; }

}  // namespace win
