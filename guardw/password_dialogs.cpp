/*
 * Runs the three password dialogs on top of the core's password functions. An OK reads the edits
 * in the OEM set, passes them to the core and gets back a PasswordReply, whose fields ControlOf
 * turns into control numbers for ShowReply. StepFailed is shared between the dialogs: whoever
 * opened one reads it afterwards to learn how the step ended. It must therefore hold a failure
 * before the user can cancel.
 */
#include "guardw/password_dialogs.h"

#include "core/challenge.h"
#include "guardw/program_state.h"
#include "guardw/resources.h"

namespace {

// Password dialog
constexpr int kPasswordEdit = 701, kPasswordLabel = 702, kPasswordOk = 703, kPasswordHelp = 705;
// New password dialog
constexpr int kNewLabel = 401, kNewEdit = 402, kAgainLabel = 403, kAgainEdit = 404, kOldEdit = 405,
              kOldLabel = 406, kNewOk = 407, kNewHelp = 409;
// Determine password dialog
constexpr int kInputLabel = 101, kInputEdit = 102, kDeterminePasswordLabel = 103, kDeterminePasswordEdit = 104,
              kChallengeLabel = 105, kChallengeField = 106, kDetermineOk = 107, kDetermineHelp = 109;

constexpr char kPasswordCaption[] = "Password";
constexpr char kDetermineCaption[] = "Determine password";

}  // namespace

// --- the common course

void TPasswordStepDialog::ShowReply(const PasswordReply& reply) {
  // The message box takes the focus while it is open, so the focus is placed last, after it has
  // closed.
  ShowPasswordMessage(HWindow, reply.message);
  for (PasswordField field : reply.emptied) SetText(ControlOf(field), "");
  // ControlOf gives 0 for a field this dialog does not have, and the focus then stays where it is.
  if (int focus = ControlOf(reply.focus)) FocusControl(focus);
}

// --- TPasswordDialog

const win::TResponse<TPasswordDialog> TPasswordDialog::kResponses[] = {
    win::OnChild(kPasswordOk, &TPasswordDialog::CmOk),
    win::OnChild(kPasswordHelp, &TPasswordDialog::CmHelp),
};

bool TPasswordDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  // What this table does not handle goes up to TAppDialog, whose own table holds the idle message
  // behind F1 help.
  return RespondFrom(kResponses, kind, number, msg) || TPasswordStepDialog::Respond(kind, number, msg);
}

int TPasswordDialog::ControlOf(PasswordField field) const {
  return field == PasswordField::Password ? kPasswordEdit : 0;
}

void TPasswordDialog::WMInitDialog(win::RTMessage msg) {
  TPasswordStepDialog::WMInitDialog(msg);
  // From here on F1 gives this dialog's help instead of that of the dialog that opened it.
  BecomeCurrent(kPasswordHelpContext);
  win::SetWindowText(HWindow, kPasswordCaption);
  SetText(kPasswordLabel, "Password:");
  SetButtonText(kPasswordOk, kStringOk);
  SetButtonText(win::IDCANCEL, kStringCancel);
  SetButtonText(kPasswordHelp, kStringHelp);
  LimitEdit(kPasswordEdit);
}

// Asks the store about the typed password and records the verdict in StepFailed. Acceptance is
// silent; a refusal is shown and leaves the dialog open for another try.
void TPasswordDialog::VerifyPassword() {
  PasswordReply reply = Passwords().VerifyPassword(EditTextOem(kPasswordEdit));
  if (reply.verdict == PasswordVerdict::Accepted) {
    StepFailed = 0;
    // The caller's string is written on acceptance alone, so after a cancel it still holds what it
    // held before. It must outlive the dialog.
    if (code_) *code_ = reply.code;
    return;
  }
  StepFailed = 1;
  ShowReply(reply);
}

void TPasswordDialog::CmOk(win::RTMessage) {
  VerifyPassword();
  // IDCANCEL closes the dialog after a success too, so success and cancel are told apart by
  // StepFailed, not by the dialog's result.
  if (StepFailed == 0) CloseWindow(win::IDCANCEL);
}

void TPasswordDialog::CmHelp(win::RTMessage) { ShowHelp(kPasswordHelpContext); }

// --- TNewPasswordDialog

const win::TResponse<TNewPasswordDialog> TNewPasswordDialog::kResponses[] = {
    win::OnChild(kNewOk, &TNewPasswordDialog::CmOk),
    win::OnChild(kNewHelp, &TNewPasswordDialog::CmHelp),
};

bool TNewPasswordDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TPasswordStepDialog::Respond(kind, number, msg);
}

int TNewPasswordDialog::ControlOf(PasswordField field) const {
  switch (field) {
    case PasswordField::OldPassword: return kOldEdit;
    case PasswordField::NewPassword: return kNewEdit;
    case PasswordField::NewPasswordAgain: return kAgainEdit;
    default: return 0;
  }
}

void TNewPasswordDialog::WMInitDialog(win::RTMessage msg) {
  TPasswordStepDialog::WMInitDialog(msg);
  BecomeCurrent(kNewPasswordHelpContext);
  // The step counts as failed until a change is accepted, so that a cancel reads as a failure to
  // the code that opened the dialog.
  StepFailed = 1;
  win::SetWindowText(HWindow, kPasswordCaption);
  SetText(kOldLabel, "Old password:");
  SetText(kNewLabel, "New password:");
  SetText(kAgainLabel, "New password (again):");
  SetButtonText(kNewOk, kStringOk);
  SetButtonText(win::IDCANCEL, kStringCancel);
  SetButtonText(kNewHelp, kStringHelp);
  for (int edit : {kOldEdit, kNewEdit, kAgainEdit}) LimitEdit(edit);
}

void TNewPasswordDialog::ChangePassword() {
  PasswordReply reply =
      Passwords().ChangePassword(EditTextOem(kOldEdit), EditTextOem(kNewEdit), EditTextOem(kAgainEdit));
  // Set anew on each OK, so a failed try followed by an accepted one ends as 0.
  StepFailed = reply.verdict == PasswordVerdict::Accepted ? 0 : 1;
  if (StepFailed == 0 && code_) *code_ = reply.code;
  // Unlike in the password dialog, the reply is shown after a success as well, so a message that
  // comes with an accepted change is seen.
  ShowReply(reply);
}

void TNewPasswordDialog::CmOk(win::RTMessage) {
  ChangePassword();
  if (StepFailed == 0) CloseWindow(win::IDCANCEL);
}

void TNewPasswordDialog::CmHelp(win::RTMessage) { ShowHelp(kNewPasswordHelpContext); }

// --- TDeterminePasswordDialog

const win::TResponse<TDeterminePasswordDialog> TDeterminePasswordDialog::kResponses[] = {
    win::OnChild(kDetermineOk, &TDeterminePasswordDialog::CmOk),
    win::OnChild(kDetermineHelp, &TDeterminePasswordDialog::CmHelp),
};

bool TDeterminePasswordDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TPasswordStepDialog::Respond(kind, number, msg);
}

int TDeterminePasswordDialog::ControlOf(PasswordField field) const {
  switch (field) {
    case PasswordField::Input: return kInputEdit;
    case PasswordField::Password: return kDeterminePasswordEdit;
    case PasswordField::Challenge: return kChallengeField;
    default: return 0;
  }
}

void TDeterminePasswordDialog::WMInitDialog(win::RTMessage msg) {
  TPasswordStepDialog::WMInitDialog(msg);
  BecomeCurrent(kDetermineHelpContext);
  win::SetWindowText(HWindow, kDetermineCaption);
  SetText(kInputLabel, "Input:");
  SetText(kDeterminePasswordLabel, "Password:");
  SetText(kChallengeLabel, "Challenge password:");
  SetButtonText(kDetermineOk, kStringOk);
  SetButtonText(win::IDCANCEL, kStringCancel);
  SetButtonText(kDetermineHelp, kStringHelp);
  LimitEdit(kInputEdit);
  LimitEdit(kDeterminePasswordEdit);
  // Today's input is a starting value: CheckAdministrator reads whatever the field holds at OK.
  SetText(kInputEdit, TodaysChallengeInput().c_str());
}

// An empty input is refused before the administrator is checked and leaves StepFailed as
// it was; every other refusal is a failed step with the focus on the password.
void TDeterminePasswordDialog::CheckAdministrator() {
  // Kept in a local variable because the same input is needed again if a first password has to be
  // set up in between.
  std::string input = EditTextOem(kInputEdit);
  PasswordReply reply = ConfirmChallenge(Passwords(), input, EditTextOem(kDeterminePasswordEdit));
  if (reply.verdict == PasswordVerdict::NewPasswordFirst) {
    SetUpPasswordFirst(reply, input);
    return;
  }
  if (reply.focus != PasswordField::Input) StepFailed = reply.verdict == PasswordVerdict::Accepted ? 0 : 1;
  if (reply.verdict == PasswordVerdict::Accepted) {
    SetText(kChallengeField, reply.challenge.c_str());
  } else {
    ShowReply(reply);
  }
}

// No administrator password yet: one is set up first, and once it is the challenge shows.
void TDeterminePasswordDialog::SetUpPasswordFirst(const PasswordReply& reply, const std::string& input) {
  // Just the message is shown at this point; emptied fields and the focus follow with the resumed
  // reply below.
  ShowPasswordMessage(HWindow, reply.message);
  // No code pointer is passed, since this step needs only the outcome in StepFailed.
  GetModule()->ExecDialog(new TNewPasswordDialog(this, "NEWPASSDLG"));
  // StepFailed now holds the new password dialog's outcome: 0 after an accepted change, 1 after a
  // cancel, because that dialog sets 1 when it opens.
  PasswordReply resumed = ResumeChallenge(Passwords(), input, StepFailed == 0);
  if (resumed.verdict == PasswordVerdict::Accepted) SetText(kChallengeField, resumed.challenge.c_str());
  // Runs for both outcomes, after the challenge has been put in its field.
  ShowReply(resumed);
}

void TDeterminePasswordDialog::CmOk(win::RTMessage) { CheckAdministrator(); }

void TDeterminePasswordDialog::CmHelp(win::RTMessage) { ShowHelp(kDetermineHelpContext); }
