/*
 * Maps numeric window handles to Window records, the state that the layer's calls share. NewWindow
 * stores a record under the next number, Find gives access to it in place, and the other lookups
 * go through Find or scan the map. ChildHandle makes records on demand that share the engine
 * widget of their parent.
 */
#include "platform/pm/window_table.h"

#include <map>

#include "platform/gui/dialog.h"
#include "platform/gui/main_window.h"

namespace pm::detail {
namespace {

std::map<HWND, Window> windows;
HWND nextHandle = 0x100;  // below it: the desktop and the other fixed handles

}  // namespace

HWND NewWindow(Window window) {
  HWND handle = nextHandle++;
  windows[handle] = std::move(window);
  return handle;
}

// The address stays valid while other windows are added or erased, as map nodes do not move;
// erasing this handle ends it.
Window* Find(HWND handle) {
  auto found = windows.find(handle);
  return found == windows.end() ? nullptr : &found->second;
}

void Forget(HWND handle) {
  windows.erase(handle);
  for (auto it = windows.begin(); it != windows.end();) {
    // A help instance stays when the window that is its parent goes.
    bool child = it->second.parent == handle && it->second.kind != WindowKind::HelpInstance;
    it = child ? windows.erase(it) : std::next(it);
  }
}

HWND ChildHandle(HWND parent, WindowKind kind, USHORT id) {
  Window* owner = Find(parent);
  if (!owner) return NULLHANDLE;
  for (const auto& [handle, window] : windows) {
    if (window.parent == parent && window.kind == kind && window.id == id) return handle;
  }
  Window child;
  child.kind = kind;
  child.widget = owner->widget;
  child.parent = parent;
  child.id = id;
  return NewWindow(child);
}

HWND HandleOfWidget(const QWidget* widget, WindowKind kind) {
  for (const auto& [handle, window] : windows) {
    // The kind is needed because a dialog's controls and system menu carry the same widget.
    if (window.kind == kind && window.widget == widget) return handle;
  }
  return NULLHANDLE;
}

QWidget* EngineWindowOf(HWND handle) {
  Window* window = Find(handle);
  return window ? window->widget.data() : nullptr;
}

gui::Dialog* DialogOf(HWND handle) { return dynamic_cast<gui::Dialog*>(EngineWindowOf(handle)); }
gui::MainWindow* MainWindowOf(HWND handle) { return dynamic_cast<gui::MainWindow*>(EngineWindowOf(handle)); }

HWND FrameOf(HWND handle) {
  // A control leads to its dialog, then to the owning client, then to the frame: four lookups. The
  // bound of 16 ends a chain that runs in a circle.
  for (int depth = 0; depth < 16; ++depth) {
    Window* window = Find(handle);
    if (!window) return NULLHANDLE;
    switch (window->kind) {
      case WindowKind::Frame: return handle;
      case WindowKind::Dialog: handle = window->owner; break;
      default: handle = window->parent; break;
    }
  }
  return NULLHANDLE;
}

}  // namespace pm::detail
