// A Windows program's resources: menus, accelerator tables, the string table, dialog
// templates and icons. The program gives them as data when it starts; an icon is an
// image file that ships beside the program.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/charset.h"
#include "platform/gui/dialog.h"
#include "platform/gui/main_window.h"
#include "platform/win/windows.h"

namespace win {

// Accelerator flags
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct AcceleratorEntry {
  BYTE flags;  // FVIRTKEY and the modifiers that must be down, no others
  WORD key;    // a virtual key ('A' to 'Z', '0' to '9', VK_F1 ...)
  WORD command;
};

struct AcceleratorData {
  std::string name;
  std::vector<AcceleratorEntry> entries;
};

struct IconData {
  std::string name;
  std::string fileName;  // beside the program file
};

struct MenuResource {
  std::string name;
  std::vector<gui::MenuItem> bar;
};

struct StringResource {
  UINT id;
  std::string text;
};

struct Resources {
  // The 8-bit set the program's texts are kept in: the Windows set, or code page 437 for
  // a program whose texts come from DOS workstations as they are (the alert client's).
  gui::CharacterSet characterSet = gui::CharacterSet::Ansi;
  std::vector<MenuResource> menus;
  std::vector<AcceleratorData> accelerators;
  std::vector<StringResource> strings;
  std::vector<gui::DialogTemplate> dialogs;
  std::vector<IconData> icons;

  const MenuResource* Menu(const std::string& name) const;
  const AcceleratorData* Accelerators(const std::string& name) const;
  const StringResource* String(UINT id) const;
  const gui::DialogTemplate* Dialog(const std::string& name) const;
  const IconData* Icon(const std::string& name) const;
};

// The engine's key and modifier bits for a virtual key of an accelerator; 0 when the
// key has no counterpart.
int EngineKey(int virtualKey);
std::vector<gui::Accelerator> EngineAccelerators(const AcceleratorData& table);

}  // namespace win
