// GUARDW's password dialogs: the password asked before a Save, a new password, and the
// challenge password that answers a workstation. The core's password store decides each
// OK; the dialogs show its answer, put the focus and carry the verdict in StepFailed.
#pragma once

#include <string>

#include "guardw/app_dialog.h"

// The common course of the three: what the core answered is shown and the focus goes to
// the field it names.
class TPasswordStepDialog : public TAppDialog {
 public:
  using TAppDialog::TAppDialog;

 protected:
  // The control of a field of the core's, 0 for one this dialog does not have.
  virtual int ControlOf(PasswordField field) const = 0;
  void ShowReply(const PasswordReply& reply);
};

class TPasswordDialog : public TPasswordStepDialog {
 public:
  // An accepted password leaves its code (for AD_PASSWORD_STRING) in code.
  TPasswordDialog(win::TWindowsObject* parent, win::LPCSTR templateName, std::string* code)
      : TPasswordStepDialog(parent, templateName), code_(code) {}

  void WMInitDialog(win::RTMessage msg) override;
  virtual void VerifyPassword();
  void CmOk(win::RTMessage msg);
  void CmHelp(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;
  int ControlOf(PasswordField field) const override;

 private:
  static const win::TResponse<TPasswordDialog> kResponses[];
  std::string* code_;
};

class TNewPasswordDialog : public TPasswordStepDialog {
 public:
  // A new password written to password.dat leaves its code in code (when given).
  TNewPasswordDialog(win::TWindowsObject* parent, win::LPCSTR templateName, std::string* code = nullptr)
      : TPasswordStepDialog(parent, templateName), code_(code) {}

  void WMInitDialog(win::RTMessage msg) override;
  virtual void ChangePassword();
  void CmOk(win::RTMessage msg);
  void CmHelp(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;
  int ControlOf(PasswordField field) const override;

 private:
  static const win::TResponse<TNewPasswordDialog> kResponses[];
  std::string* code_;
};

class TDeterminePasswordDialog : public TPasswordStepDialog {
 public:
  using TPasswordStepDialog::TPasswordStepDialog;

  void WMInitDialog(win::RTMessage msg) override;
  // The administrator's check and the challenge of the input; the dialog stays open.
  virtual void CheckAdministrator();
  void CmOk(win::RTMessage msg);
  void CmHelp(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;
  int ControlOf(PasswordField field) const override;

 private:
  void SetUpPasswordFirst(const PasswordReply& reply, const std::string& input);
  static const win::TResponse<TDeterminePasswordDialog> kResponses[];
};
