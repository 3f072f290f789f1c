// The product information dialog: the first nine lines of producta.msg, centred.
#include "admin/dialog_procedures.h"
#include "admin/dialog_support.h"
#include "admin/program_state.h"
#include "admin/resources.h"
#include "admin/text_pieces.h"

using namespace pm;

namespace {

constexpr USHORT kLineFields[] = {10010, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009};

// The last character of each line is its line end and is removed, also from a last line
// that has none.
void ShowProductLines(HWND dialog, dos::File& file) {
  TTextPieces pieces(file);
  std::string line;
  std::size_t shown = 0;
  while (pieces.Next(line)) {
    line.pop_back();
    if (shown < std::size(kLineFields)) SetItemText(dialog, kLineFields[shown++], line);
  }
}

void InitProductInfo(HWND dialog) {
  TrimSystemMenu(dialog);
  WinEnableWindowUpdate(dialog, FALSE);
  WinSetWindowText(dialog, Texts.productCaption.c_str());
  SetItemText(dialog, IDC_OK, Texts.ok);
  dos::File file;
  if (!file.Open(ProductFileName, dos::OpenMode::ReadBinary)) {
    ShowError(dialog, LoadText(IDS_NO_PRODUCT_INFO));
    WinDismissDlg(dialog, FALSE);
    return;
  }
  ShowProductLines(dialog, file);
  file.Close();
  WinEnableWindowUpdate(dialog, TRUE);
  WinSetFocus(HWND_DESKTOP, dialog);
}

}  // namespace

MRESULT ProductInfoDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  switch (message) {
    case WM_INITDLG: InitProductInfo(dialog); return 0;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) != IDC_OK) return WinDefDlgProc(dialog, message, mp1, mp2);
      WinDismissDlg(dialog, TRUE);
      return 0;
    case WM_CLOSE: WinDismissDlg(dialog, TRUE); return 0;
    default: return WinDefDlgProc(dialog, message, mp1, mp2);
  }
}
