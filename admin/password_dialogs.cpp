// The password, new password and determine password dialogs. Each OK goes to the core's
// password procedure; the dialog carries out its reply.
#include <initializer_list>
#include <map>

#include "admin/dialog_procedures.h"
#include "admin/dialog_support.h"
#include "admin/program_state.h"
#include "admin/resources.h"
#include "core/challenge.h"

using namespace pm;

namespace {

using FieldIds = std::map<PasswordField, USHORT>;

// Each map translates the core's field names into one dialog's control ids, so that CarryOut can
// serve all three dialogs.
const FieldIds kPasswordFields = {{PasswordField::Password, IDC_PASSWORD}};
const FieldIds kNewPasswordFields = {
    {PasswordField::OldPassword, IDC_OLD}, {PasswordField::NewPassword, IDC_NEW}, {PasswordField::NewPasswordAgain, IDC_AGAIN}};
// Password stands for the key field here, so a reply that empties or focuses the password reaches
// IDC_KEY.
const FieldIds kDetermineFields = {
    {PasswordField::Input, IDC_INPUT}, {PasswordField::Password, IDC_KEY}, {PasswordField::Challenge, IDC_CHALLENGE}};

// Returns 0 for a field the dialog does not have; CarryOut takes that as no focus to set.
USHORT FieldId(const FieldIds& fields, PasswordField field) {
  auto found = fields.find(field);
  return found == fields.end() ? 0 : found->second;
}

// The message, the fields emptied, the password field's new text, the focus.
void CarryOut(HWND dialog, const PasswordReply& reply, const FieldIds& fields) {
  // The box is modal, so the fields change and the focus moves only after the user has closed it.
  // The replacement text comes after the emptying, or a reply asking for both would lose it.
  if (reply.message.Shown()) ShowStyledBox(dialog, reply.message.text, reply.message.style);
  for (PasswordField field : reply.emptied) SetItemText(dialog, FieldId(fields, field), "");
  if (reply.passwordText) SetItemText(dialog, FieldId(fields, PasswordField::Password), *reply.passwordText);
  if (USHORT focus = FieldId(fields, reply.focus)) FocusItem(dialog, focus);
}

// A password that the new password dialog took must be typable wherever it is asked for
// again: the system's default of 32 characters locked out an administrator with a longer one.
void LimitPasswordFields(HWND dialog, std::initializer_list<USHORT> fields) {
  for (USHORT field : fields)
    WinSendDlgItemMsg(dialog, field, EM_SETTEXTLIMIT, MPFROMSHORT(kPasswordFieldLimit), 0);
}

void SetButtons(HWND dialog, USHORT help) {
  SetItemText(dialog, IDC_OK, Texts.ok);
  SetItemText(dialog, IDC_CANCEL, Texts.cancel);
  SetItemText(dialog, help, Texts.help);
}


void InitPassword(HWND dialog) {
  TrimSystemMenu(dialog);
  WinSetWindowText(dialog, Texts.passwordCaption.c_str());
  SetItemText(dialog, IDC_PASSWORD_LABEL, Texts.passwordLabel);
  SetButtons(dialog, IDC_PASSWORD_HELP);
  LimitPasswordFields(dialog, {IDC_PASSWORD});
}

// Accepted closes the dialog with TRUE and Abandoned with FALSE. With another verdict the dialog
// stays open, as CarryOut left it, for a further try.
void VerifyPassword(HWND dialog, std::string* code) {
  PasswordReply reply = Passwords().VerifyPassword(ItemText(dialog, IDC_PASSWORD));
  CarryOut(dialog, reply, kPasswordFields);
  if (reply.verdict == PasswordVerdict::Accepted) {
    // The code is stored before the dismissal, so the caller finds it in its string when WinDlgBox
    // returns TRUE.
    if (code) *code = reply.code;
    WinDismissDlg(dialog, TRUE);
  } else if (reply.verdict == PasswordVerdict::Abandoned) {
    WinDismissDlg(dialog, FALSE);
  }
}

void InitNewPassword(HWND dialog) {
  TrimSystemMenu(dialog);
  WinSetWindowText(dialog, Texts.newPasswordCaption.c_str());
  SetItemText(dialog, IDC_OLD_LABEL, Texts.oldLabel);
  SetItemText(dialog, IDC_NEW_LABEL, Texts.newLabel);
  SetItemText(dialog, IDC_AGAIN_LABEL, Texts.againLabel);
  SetButtons(dialog, IDC_NEW_HELP);
  LimitPasswordFields(dialog, {IDC_OLD, IDC_NEW, IDC_AGAIN});
  // The focus starts in the new password field, not in the old one above it; NewPasswordDlgProc
  // must therefore answer WM_INITDLG with TRUE.
  FocusItem(dialog, IDC_NEW);
}

// Unlike VerifyPassword, only an accepted change closes the dialog from here; after any other
// verdict the user goes on typing or cancels.
void ChangePassword(HWND dialog, std::string* code) {
  PasswordReply reply = Passwords().ChangePassword(ItemText(dialog, IDC_OLD), ItemText(dialog, IDC_NEW),
                                                   ItemText(dialog, IDC_AGAIN));
  CarryOut(dialog, reply, kNewPasswordFields);
  if (reply.verdict != PasswordVerdict::Accepted) return;
  if (code) *code = reply.code;
  WinDismissDlg(dialog, TRUE);
}

void InitDetermine(HWND dialog) {
  TrimSystemMenu(dialog);
  WinSetWindowText(dialog, Texts.determineCaption.c_str());
  SetItemText(dialog, IDC_INPUT_LABEL, Texts.inputLabel);
  SetItemText(dialog, IDC_KEY_LABEL, Texts.passwordLabel);
  SetItemText(dialog, IDC_CHALLENGE_LABEL, Texts.challengeLabel);
  SetButtons(dialog, IDC_DETERMINE_HELP);
  // The input is prefilled with today's value but stays an ordinary field: DetermineChallenge
  // reads back whatever it holds when OK is pressed.
  SetItemText(dialog, IDC_INPUT, TodaysChallengeInput());
  LimitPasswordFields(dialog, {IDC_KEY});
  FocusItem(dialog, IDC_KEY);
}

// The challenge is written only for an accepted reply. Otherwise the field keeps what it showed,
// unless the reply lists it among the fields to be emptied.
void ShowChallenge(HWND dialog, const PasswordReply& reply) {
  CarryOut(dialog, reply, kDetermineFields);
  if (reply.verdict == PasswordVerdict::Accepted) SetItemText(dialog, IDC_CHALLENGE, reply.challenge);
}

// When the core answers NewPasswordFirst, its message is shown, the new password dialog runs on
// top of this one, and ResumeChallenge finishes the request with the input read at the start. Any
// other verdict is shown at once.
void DetermineChallenge(HWND dialog) {
  std::string input = ItemText(dialog, IDC_INPUT);
  PasswordReply reply = ConfirmChallenge(Passwords(), input, ItemText(dialog, IDC_KEY));
  if (reply.verdict != PasswordVerdict::NewPasswordFirst) return ShowChallenge(dialog, reply);
  ShowStyledBox(dialog, reply.message.text, reply.message.style);
  USHORT saved = WinDlgBox(HWND_DESKTOP, dialog, NewPasswordDlgProc, NULLHANDLE, IDD_NEWPASSWORD, nullptr);
  // Comparing with TRUE counts both a cancelled dialog and one that could not be started as not
  // saved.
  ShowChallenge(dialog, ResumeChallenge(Passwords(), input, saved == TRUE));
}

// A dialog's own answer to Help, Cancel and other commands.
MRESULT Common(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2, USHORT panel) {
  if (message == WM_HELP) {
    ShowHelpPanel(panel);
    return 0;
  }
  if (message == WM_COMMAND && SHORT1FROMMP(mp1) == IDC_CANCEL) {
    WinDismissDlg(dialog, FALSE);
    return 0;
  }
  return WinDefDlgProc(dialog, message, mp1, mp2);
}

bool IsOk(ULONG message, MPARAM mp1) { return message == WM_COMMAND && SHORT1FROMMP(mp1) == IDC_OK; }

}  // namespace

// mp2 of WM_INITDLG: where the accepted code goes (may be null).
MRESULT PasswordDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  // Only WM_INITDLG carries the pointer, so a static keeps it for the later OK. This holds for one
  // open dialog of the kind at a time, and the string must outlive the dialog.
  static std::string* code = nullptr;
  if (message == WM_INITDLG) {
    code = static_cast<std::string*>(PVOIDFROMMP(mp2));
    InitPassword(dialog);
    // 0 leaves the initial focus to the system, as InitPassword sets none.
    return 0;
  }
  if (IsOk(message, mp1)) {
    VerifyPassword(dialog, code);
    return 0;
  }
  return Common(dialog, message, mp1, mp2, PANEL_PASSWORD);
}

MRESULT NewPasswordDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  static std::string* code = nullptr;
  if (message == WM_INITDLG) {
    // Null when the dialog is opened from the main menu or by DetermineChallenge, which need only
    // the result; ChangePassword then stores no code.
    code = static_cast<std::string*>(PVOIDFROMMP(mp2));
    InitNewPassword(dialog);
    // TRUE tells PM that the focus has already been set; with 0 the system would set its own and
    // undo the choice of IDC_NEW.
    return MRFROMLONG(TRUE);
  }
  if (IsOk(message, mp1)) {
    ChangePassword(dialog, code);
    return 0;
  }
  return Common(dialog, message, mp1, mp2, PANEL_NEWPASSWORD);
}

MRESULT DeterminePasswordDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  if (message == WM_INITDLG) {
    InitDetermine(dialog);
    return MRFROMLONG(TRUE);
  }
  if (IsOk(message, mp1)) {
    DetermineChallenge(dialog);
    return 0;
  }
  return Common(dialog, message, mp1, mp2, PANEL_DETERMINE);
}
