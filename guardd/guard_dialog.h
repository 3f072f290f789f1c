// The base of every dialog and window of the DOS administrator: typed-ahead keys are
// thrown away around its run, F1, F2 and F3 work in it, and F3 ends the program from
// any depth.
#pragma once

#include "platform/tv/window.h"

namespace guardd {

// Throws away every event that is waiting (keys typed ahead, mouse events).
void DiscardPendingEvents();

class TGuardDialog : public tv::TDialog {
 public:
  TGuardDialog(const tv::TRect& bounds, const std::string& title);
  tv::ushort execute() override;
  void handleEvent(tv::TEvent& event) override;
};

// A dialog of width by height, centred in the desktop.
tv::TRect CentredInDesktop(int width, int height);

// Runs the dialog modally on the desktop and answers how it ended (cmCancel when it is
// not valid). The dialog stays the caller's, so its fields can be read afterwards; the
// view current before is current again.
tv::ushort ExecDialog(TGuardDialog* dialog);

}  // namespace guardd
