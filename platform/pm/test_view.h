// What tests look at beside the automation interface: the items left in a dialog's
// system menu and the program's switch-list entries.
#pragma once

#include <string>
#include <vector>

#include "platform/pm/os2.h"

class QWidget;

namespace pm {

// The system-menu items of the dialog shown in that engine window (separators as -2 and
// -3); empty for a window that is no dialog of this layer.
std::vector<SHORT> SystemMenuItems(const QWidget* dialog);

struct SwitchEntry {
  HWND frame = NULLHANDLE;
  std::string title;
  bool visible = false;
  bool jumpable = false;
  bool hasIcon = false;
};
std::vector<SwitchEntry> SwitchList();

}  // namespace pm
