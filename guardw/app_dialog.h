// The common base of GUARDW's dialogs: F1 in the dialog, or in a dialog or message box
// it owns, gives the help of the dialog that opened last; and the conventions every
// dialog follows when it opens and reads its fields.
#pragma once

#include <string>

#include "core/password.h"
#include "guardw/profile_flags.h"
#include "platform/win/owl.h"

class TAppDialog : public win::TDialog, public TProfileFlags {
 public:
  using TDialog::TDialog;

  void WMEnterIdle(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;

  // This dialog opened last: F1 gives its help and the store's messages are its own.
  void BecomeCurrent(win::DWORD helpContext);
  void SetButtonText(int id, unsigned stringId);
  void SetText(int id, const char* text);
  // To the 255 characters a buffer of 256 holds, or to the limit given.
  void LimitEdit(int id, int limit = 255);
  // An edit's text as a 256-character buffer takes it (or one of the size given); with
  // AnsiToOem for the core.
  std::string EditText(int id, int bufferSize = 256);
  std::string EditTextOem(int id);
  void FocusControl(int id);
  void ShowHelp(win::DWORD context);

 private:
  static const win::TResponse<TAppDialog> kResponses[];
};

// While F1 is down: the help of CurrentHelpContext, or the message that there is none,
// on the window given.
void GiveDialogHelp(win::HWND window);

// GUARDW's two kinds of message: ErrorCaption with the stop icon, MessageCaption with
// the information icon.
void ShowError(win::HWND owner, const char* text);
void ShowInformation(win::HWND owner, const char* text);
// A warning box: what was done, and what the system could not confirm.
void ShowWarning(win::HWND owner, const char* text);
// A message of the core's password procedures in the matching kind.
void ShowPasswordMessage(win::HWND owner, const PasswordMessage& message);
