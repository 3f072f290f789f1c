/*
 * Builds a modal dialog from the caller's bounds, text and option bits, runs it on the desktop and
 * returns the command that ended it. The dialog lives only for the length of the call. Without a
 * desktop nothing is shown and the answer is cmCancel.
 */
#include "platform/tv/msgbox.h"

#include "platform/tv/controls.h"
#include "platform/tv/program.h"
#include "platform/tv/window.h"

namespace tv {
namespace {

const char* const kTitles[4] = {"Warning", "Error", "Information", "Confirm"};

struct ButtonKind {
  ushort flag;
  const char* text;
  ushort command;
};
// Table order is the order on screen from left to right.
constexpr ButtonKind kButtons[4] = {{mfYesButton, "~Y~es", cmYes},
                                    {mfNoButton, "~N~o", cmNo},
                                    {mfOKButton, "O~K~", cmOK},
                                    {mfCancelButton, "Cancel", cmCancel}};

}  // namespace

ushort messageBoxRect(const TRect& bounds, const std::string& text, ushort options) {
  TDeskTop* desk = TProgram::deskTop;
  if (!desk) return cmCancel;
  // The low two bits choose the title: 0x0402 gives Information with an OK button.
  auto* dialog = new TDialog(bounds, kTitles[options & 0x3]);
  int w = bounds.width(), h = bounds.height();
  dialog->insert(new TStaticText(TRect(3, 2, w - 2, h - 3), text));

  int count = 0;
  for (const ButtonKind& b : kButtons) count += (options & b.flag) ? 1 : 0;
  int total = count * kMessageButtonWidth + (count > 0 ? (count - 1) * kMessageButtonGap : 0);
  // Two buttons take 2 * 16 + 2 = 34 columns, so in a box 40 wide the first starts at column 3.
  int x = (w - total) / 2;
  for (const ButtonKind& b : kButtons) {
    if (!(options & b.flag)) continue;
    dialog->insert(new TButton(TRect(x, h - 3, x + kMessageButtonWidth, h - 1), b.text, b.command, bfNormal));
    x += kMessageButtonWidth + kMessageButtonGap;
  }
  dialog->resetCurrent();
  ushort result = desk->execView(dialog);
  delete dialog;
  return result;
}

}  // namespace tv
