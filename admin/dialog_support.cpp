#include "admin/dialog_support.h"

#include "admin/program_state.h"

using namespace pm;

void ShowBox(HWND owner, const std::string& text, const std::string& caption, ULONG icon) {
  WinMessageBox(HWND_DESKTOP, owner, text.c_str(), caption.c_str(), 0, MB_OK | MB_MOVEABLE | icon);
}

void ShowError(HWND owner, const std::string& text) { ShowBox(owner, text, Texts.errorCaption, MB_ICONHAND); }

void ShowStyledBox(HWND owner, const std::string& text, BoxStyle style) {
  switch (style) {
    case BoxStyle::None: return;
    case BoxStyle::Information: ShowBox(owner, text, Texts.messageCaption, MB_ICONASTERISK); return;
    case BoxStyle::ErrorInformationIcon: ShowBox(owner, text, Texts.errorCaption, MB_ICONASTERISK); return;
    case BoxStyle::PlainMessage: ShowBox(owner, text, Texts.messageCaption, MB_NOICON); return;
    case BoxStyle::Error:
    case BoxStyle::SystemError: ShowError(owner, text); return;
  }
}

void TrimSystemMenu(HWND dialog) {
  HWND menu = WinWindowFromID(dialog, FID_SYSMENU);
  for (SHORT item : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_TASKMANAGER, SHORT(-2), SHORT(-3)})
    WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(static_cast<USHORT>(item), TRUE), 0);
}

std::string ItemText(HWND dialog, USHORT id, int size) {
  std::string text(static_cast<std::size_t>(size), '\0');
  USHORT length = WinQueryDlgItemText(dialog, id, static_cast<SHORT>(size), text.data());
  text.resize(length);
  return text;
}

void SetItemText(HWND dialog, USHORT id, const std::string& text) { WinSetDlgItemText(dialog, id, text.c_str()); }
void SetItemString(HWND dialog, USHORT id, USHORT stringId) { SetItemText(dialog, id, LoadText(stringId)); }
void FocusItem(HWND dialog, USHORT id) { WinSetFocus(HWND_DESKTOP, WinWindowFromID(dialog, id)); }

void ShowHelpPanel(USHORT panel) {
  if (hwndHelpInstance)
    WinSendMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMSHORT(panel), MPFROMSHORT(HM_RESOURCEID));
}
