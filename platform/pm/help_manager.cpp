// The help manager: help instances with a library and a help table, panels shown in
// the engine's help viewer by number, help for menu items by the help subtable, and
// extended help of a window.
#include "platform/gui/engine.h"
#include "platform/gui/help.h"
#include "platform/pm/os2.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

using detail::HelpInstanceData;
using detail::Window;
using detail::WindowKind;

const HelpTable* HelpTableOf(PHELPTABLE table) {
  if (SHORT2FROMMP(table) != 0xFFFF) return nullptr;
  return ProgramResources().FindHelpTable(SHORT1FROMMP(table));
}

void ShowPanel(const HelpInstanceData& help, int panel) {
  if (panel == 0) {
    gui::ShowHelpOnHelp(help.library);  // the help manager's own, beside the library's panels
  } else {
    gui::ShowHelpTopic(help.library, panel);
  }
}

// The instance associated with the frame.
HelpInstanceData* HelpOfFrame(HWND frame) {
  Window* window = detail::Find(frame);
  Window* instance = window ? detail::Find(window->helpInstance) : nullptr;
  return instance && instance->help ? instance->help.get() : nullptr;
}

const HelpTableEntry* EntryOfFrame(const HelpInstanceData& help, HWND frame) {
  Window* window = detail::Find(frame);
  if (!help.table || !window) return nullptr;
  for (const HelpTableEntry& entry : help.table->entries) {
    if (entry.window == window->id) return &entry;
  }
  return nullptr;
}

}  // namespace

HWND WinCreateHelpInstance(HAB, HELPINIT* init) {
  if (!init) return NULLHANDLE;
  gui::HelpFile file;
  std::string library = init->pszHelpLibraryName ? init->pszHelpLibraryName : "";
  if (!gui::LoadHelpFile(library, file)) {
    init->ulReturnCode = HMERR_OPEN_LIB_FILE;
    return NULLHANDLE;
  }
  auto help = std::make_shared<HelpInstanceData>();
  help->library = library;
  help->table = HelpTableOf(init->phtHelpTable);
  init->ulReturnCode = !help->table          ? HMERR_LOAD_HELPTABLE
                       : file.topics.empty() ? HMERR_NO_PANELS
                                             : HMERR_NO_ERROR;
  Window window;
  window.kind = WindowKind::HelpInstance;
  window.help = std::move(help);
  return detail::NewWindow(window);
}

BOOL WinDestroyHelpInstance(HWND helpInstance) {
  Window* window = detail::Find(helpInstance);
  if (!window || window->kind != WindowKind::HelpInstance) return FALSE;
  detail::Forget(helpInstance);
  gui::QuitHelp();
  return TRUE;
}

BOOL WinAssociateHelpInstance(HWND helpInstance, HWND frame) {
  Window* instance = detail::Find(helpInstance);
  Window* window = detail::Find(frame);
  if (!window || window->kind != WindowKind::Frame) return FALSE;
  if (helpInstance != NULLHANDLE && (!instance || instance->kind != WindowKind::HelpInstance)) return FALSE;
  window->helpInstance = helpInstance;
  if (instance) instance->help->frame = frame;
  return TRUE;
}

namespace detail {

MRESULT HelpInstanceMessage(Window& instance, ULONG message, MPARAM mp1, MPARAM) {
  const HelpInstanceData& help = *instance.help;
  switch (message) {
    case HM_DISPLAY_HELP: ShowPanel(help, SHORT1FROMMP(mp1)); return 0;
    case HM_HELP_INDEX: gui::ShowHelpIndex(help.library); return 0;
    case HM_EXT_HELP: ExtendedHelp(help.frame); return 0;
    default: return 0;
  }
}

// The panel of the item in the subtable of the frame's window, else its extended help.
bool MenuItemHelp(HWND frame, int item) {
  HelpInstanceData* help = HelpOfFrame(frame);
  if (!help) return false;
  const HelpTableEntry* entry = EntryOfFrame(*help, frame);
  if (!entry) return true;
  int panel = entry->extendedPanel;
  if (const HelpSubtable* subtable = ProgramResources().FindHelpSubtable(entry->subtable)) {
    for (const HelpSubtableEntry& subitem : subtable->entries) {
      if (subitem.item == item) panel = subitem.panel;
    }
  }
  // The menu is still open while the key is handled: the panel comes after it has closed.
  std::string library = help->library;
  gui::Post([library, panel] { gui::ShowHelpTopic(library, panel); });
  return true;
}

void ExtendedHelp(HWND frame) {
  HelpInstanceData* help = HelpOfFrame(frame);
  const HelpTableEntry* entry = help ? EntryOfFrame(*help, frame) : nullptr;
  if (entry) ShowPanel(*help, entry->extendedPanel);
}

}  // namespace detail
}  // namespace pm
