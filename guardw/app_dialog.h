// The common base of GUARDW's dialogs: F1 in the dialog, or in a dialog or message box
// it owns, gives the help of the dialog that opened last.
#pragma once

#include "guardw/profile_flags.h"
#include "platform/win/owl.h"

class TAppDialog : public win::TDialog, public TProfileFlags {
 public:
  using TDialog::TDialog;

  void WMEnterIdle(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;

 private:
  static const win::TResponse<TAppDialog> kResponses[];
};

// While F1 is down: the help of CurrentHelpContext, or the message that there is none,
// on the window given.
void GiveDialogHelp(win::HWND window);
