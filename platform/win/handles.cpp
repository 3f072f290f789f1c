/*
 * Keeps the table that resolves a numeric handle to the engine widget, framework object or remote
 * window behind it. NewHandle adds an entry, Lookup resolves it and ForgetHandle drops it. Widgets
 * are watched through a QPointer and not owned, so a widget that is destroyed makes its handles
 * invalid even before they are forgotten.
 */
#include "platform/win/handles.h"

#include <cstdint>
#include <map>

namespace win {
namespace {

std::map<std::uintptr_t, WindowEntry> entries;
// Only counts up, so key order in the map is also creation order, which TopLevelWindows relies on.
std::uintptr_t nextNumber = 0x100;

std::uintptr_t NumberOf(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

}  // namespace

HWND NewHandle(WindowEntry entry) {
  std::uintptr_t number = nextNumber++;
  entries.emplace(number, std::move(entry));
  return reinterpret_cast<HWND>(number);
}

void ForgetHandle(HWND window) {
  std::uintptr_t number = NumberOf(window);
  entries.erase(number);
  // the controls of a closed dialog go with it
  for (auto it = entries.begin(); it != entries.end();) {
    // A control shares its dialog's QPointer, which turns null when the widget is destroyed.
    // Controls of a widget still alive survive this sweep and go in a later call.
    bool orphan = it->second.IsControl() && !it->second.widget;
    it = orphan ? entries.erase(it) : std::next(it);
  }
}

WindowEntry* Lookup(HWND window) {
  auto found = entries.find(NumberOf(window));
  if (found == entries.end()) return nullptr;
  WindowEntry& entry = found->second;
  if (!entry.IsRemote() && !entry.widget) return nullptr;
  return &entry;
}

HWND HandleOfWidget(const QWidget* widget) {
  for (const auto& [number, entry] : entries) {
    if (!entry.IsControl() && !entry.IsRemote() && entry.widget == widget) return reinterpret_cast<HWND>(number);
  }
  return nullptr;
}

HWND ControlHandle(HWND dialog, int id) {
  WindowEntry* owner = Lookup(dialog);
  if (!owner || owner->IsRemote() || owner->IsControl()) return nullptr;
  // Control handles are made on first request and then reused, so asking twice for id 5 gives the
  // same handle.
  for (const auto& [number, entry] : entries) {
    if (entry.IsControl() && entry.widget == owner->widget && entry.controlId == id) {
      return reinterpret_cast<HWND>(number);
    }
  }
  WindowEntry control;
  control.widget = owner->widget;
  control.controlId = id;
  return NewHandle(control);
}

long HandleNumber(HWND window) { return static_cast<long>(NumberOf(window)); }
HWND HandleFromNumber(long number) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(number)); }

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> result;
  for (const auto& [number, entry] : entries) {
    if (!entry.IsControl() && !entry.IsRemote() && entry.widget) result.push_back(reinterpret_cast<HWND>(number));
  }
  return result;
}

}  // namespace win
