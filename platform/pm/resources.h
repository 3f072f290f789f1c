// An OS/2 program's resources: menus, accelerator tables, string tables, dialog
// templates (origin at the lower left), pointers (icons), help tables and subtables.
// The program gives them as data when it starts; a pointer is an image file that ships
// beside the program.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/main_window.h"
#include "platform/pm/os2.h"

namespace pm {

// Window classes of dialog controls and their styles
enum class ControlClass { Static, Button, EntryField };

inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
inline constexpr ULONG BS_RADIOBUTTON = 0x0003;
inline constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
inline constexpr ULONG BS_AUTO3STATE = 0x0006;
inline constexpr ULONG BS_HELP = 0x0100;     // sends WM_HELP instead of WM_COMMAND
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;
inline constexpr ULONG ES_READONLY = 0x0040;
inline constexpr ULONG ES_UNREADABLE = 0x0080;
inline constexpr ULONG WS_TABSTOP = 0x00020000;
inline constexpr ULONG WS_GROUP = 0x00010000;

// An entry field takes 32 characters unless its template or the program sets a limit.
inline constexpr int kDefaultTextLimit = 32;

struct ControlTemplate {
  ControlClass kind;
  USHORT id;
  int x, y, cx, cy;  // dialog units, y upwards from the dialog's lower edge
  ULONG style = 0;
  int textLimit = 0;  // entry fields: 0 for the system's default
};

struct DialogTemplate {
  USHORT id;
  int x, y, cx, cy;  // dialog units, from the parent's lower left corner
  std::vector<ControlTemplate> controls;
};

struct MenuResource {
  USHORT id;
  std::vector<gui::MenuItem> bar;  // texts with '~' before the mnemonic
};

// Accelerator flags
inline constexpr USHORT AF_CHAR = 0x0001;
inline constexpr USHORT AF_VIRTUALKEY = 0x0002;
inline constexpr USHORT AF_CONTROL = 0x0010;

// Virtual keys of accelerators
inline constexpr USHORT VK_F1 = 0x20;
inline constexpr USHORT VK_F3 = 0x22;

struct AcceleratorEntry {
  USHORT flags;  // AF_CHAR (a letter, either case) or AF_VIRTUALKEY, and AF_CONTROL
  USHORT key;    // the character or virtual key
  USHORT command;
};

struct AcceleratorTable {
  USHORT id;
  std::vector<AcceleratorEntry> entries;
};

struct StringResource {
  USHORT id;
  std::string text;
};

struct PointerResource {
  USHORT id;
  std::string fileName;  // beside the program file
};

struct HelpTableEntry {
  USHORT window;         // the identifier of an application window
  USHORT subtable;       // its help subtable
  USHORT extendedPanel;  // its extended help panel
};

struct HelpTable {
  USHORT id;
  std::vector<HelpTableEntry> entries;
};

struct HelpSubtableEntry {
  USHORT item;   // a menu item or control identifier
  USHORT panel;
};

struct HelpSubtable {
  USHORT id;
  std::vector<HelpSubtableEntry> entries;
};

struct Resources {
  std::vector<MenuResource> menus;
  std::vector<AcceleratorTable> accelerators;
  std::vector<StringResource> strings;
  std::vector<DialogTemplate> dialogs;
  std::vector<PointerResource> pointers;
  std::vector<HelpTable> helpTables;
  std::vector<HelpSubtable> helpSubtables;

  const MenuResource* Menu(USHORT id) const;
  const AcceleratorTable* Accelerators(USHORT id) const;
  const StringResource* String(USHORT id) const;
  const DialogTemplate* Dialog(USHORT id) const;
  const PointerResource* Pointer(USHORT id) const;
  const HelpTable* FindHelpTable(USHORT id) const;
  const HelpSubtable* FindHelpSubtable(USHORT id) const;
};

// The program that runs in this process: its module file and its resources. A program's
// entry point sets them once; tests set them for a program directory of their own.
void SetProgram(const std::string& moduleFileName, const Resources& resources);
const Resources& ProgramResources();
const std::string& ModuleFileName();
// The directory of the module file, with its trailing separator.
std::string ModuleDirectory();

// What the program file does when started: without a display it says so on stderr and
// ends with status 1; otherwise it starts the engine (Qt gets no options from the command
// line) and calls the program's main with its arguments.
int RunPmProgram(int argc, char** argv, const Resources& resources, int (*programMain)(int, char**));

}  // namespace pm
