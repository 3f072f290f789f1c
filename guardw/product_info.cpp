/*
 * Fills the product information box from a text file, or shows a message and leaves the lines
 * unfilled when the file cannot be opened.
 */
#include "guardw/product_info.h"

#include "guardw/line_reader.h"
#include "guardw/program_state.h"
#include "guardw/resources.h"

namespace {
constexpr char kNoProductInfoMessage[] = "Cannot find file PRODVW.MSG.";
constexpr char kProductInfoCaption[] = "Product information";
}  // namespace

void TProductInfoDialog::WMInitDialog(win::RTMessage msg) {
  TAppDialog::WMInitDialog(msg);
  // Zero makes F1 answer that there is no help; otherwise the context of the dialog opened before
  // would still apply.
  CurrentHelpContext = 0;
  char text[256];
  win::LoadString(GetModule()->hInstance, kStringOk, text, sizeof text);
  win::SetDlgItemText(HWindow, win::IDOK, text);
  win::SetWindowText(HWindow, kProductInfoCaption);
  ShowProductLines();
}

// A line whose first character is '/' is a comment.
void TProductInfoDialog::ShowProductLines() {
  dos::File file;
  if (!file.Open(ProductInfoPath, dos::OpenMode::ReadText)) {
    win::MessageBox(HWindow, kNoProductInfoMessage, ErrorCaption.c_str(), win::MB_ICONINFORMATION);
    return;
  }
  TLineReader reader(file);
  std::string line;
  int shown = 0;
  while (reader.Next(line)) {
    if (!line.empty() && line[0] == '/') continue;
    // Only lines put in the box are counted, so comments leave no gaps; further lines are read but
    // not shown.
    if (shown < kInfoLineCount) win::SetDlgItemText(HWindow, kFirstInfoLine + shown++, line.c_str());
  }
  file.Close();
}
