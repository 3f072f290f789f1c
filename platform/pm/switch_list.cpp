// The switch list, and what tests look at of the layer's windows.
#include <vector>

#include "platform/pm/test_view.h"
#include "platform/pm/os2.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

std::vector<SwitchEntry> entries;

}  // namespace

HSWITCH WinAddSwitchEntry(const SWCNTRL* entry) {
  // A null entry, or a window that the table does not know, adds nothing.
  if (!entry || !detail::Find(entry->hwnd)) return NULLHANDLE;
  entries.push_back({entry->hwnd, entry->szSwtitle, (entry->uchVisibility & SWL_VISIBLE) != 0,
                     (entry->fbJump & SWL_JUMPABLE) != 0, entry->hwndIcon != NULLHANDLE});
  // The handle is the entry's position counted from 1, so the first entry gets 1 and the third
  // gets 3.
  return static_cast<HSWITCH>(entries.size());
}

std::vector<SwitchEntry> SwitchList() { return entries; }

std::vector<SHORT> SystemMenuItems(const QWidget* dialog) {
  // An unknown widget gives NULLHANDLE, which finds no window.
  detail::Window* window = detail::Find(detail::HandleOfWidget(dialog, detail::WindowKind::Dialog));
  return window ? window->systemMenu : std::vector<SHORT>();
}

}  // namespace pm
