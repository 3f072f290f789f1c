/*
 * Asks for passwords and shows what the password store says about them. A flow first lets the
 * store decide which dialog may open, then runs it. OK reaches the dialog's Check, which passes
 * the typed fields to the store and gets back a reply; Apply carries that reply out as messages,
 * emptied fields and a new focus. The dialogs hold no password rules themselves. Run must have
 * created the stores in the program state before a flow starts.
 */
#include "guardd/password_dialogs.h"

#include "core/challenge.h"
#include "core/profile_settings.h"
#include "guardd/commands.h"
#include "guardd/failure.h"
#include "guardd/message_box.h"
#include "guardd/program_state.h"
#include "guardd/trace.h"

namespace guardd {
namespace {

constexpr char kVerifyTrace[] = "Verify password request";
constexpr char kDetermineTrace[] = "Determine password request";
constexpr std::size_t kChallengeShown = 8;

TPasswordStore& Passwords() { return *State().passwords; }

// Writes the code of an accepted password into the profile store, so that the store matches the
// password just confirmed or changed.
void StorePasswordCode(const std::string& code) {
  State().profileStore->SetValue(record::kPasswordString, code.c_str());
}

}  // namespace

// ---- TPasswordLine

TPasswordLine::TPasswordLine(const tv::TRect& bounds) : tv::TInputLine(bounds, kPasswordLength) {}

void TPasswordLine::draw() {
  // The base class draws whatever is in data, so stars of the same length stand in while it draws:
  // "abc" shows as "***", with cursor and scrolling unchanged. The typed text must be put back
  // before returning, or Check would read the stars.
  std::string typed = data;
  data.assign(typed.size(), '*');
  tv::TInputLine::draw();
  data = std::move(typed);
}

// ---- TResultText

TResultText::TResultText(const tv::TRect& bounds) : tv::TStaticText(bounds, "") {}

const tv::TPalette& TResultText::getPalette() const {
  static const tv::TPalette palette("\x13", 1);
  return palette;
}

void TResultText::setText(const std::string& text) {
  text_ = text;
  // Changing the text alone leaves the old one on the screen.
  drawView();
}

// ---- The dialogs' common part

TPasswordDialogBase::TPasswordDialogBase(int width, int height, const std::string& title,
                                         tv::ushort helpContext)
    : TGuardDialog(CentredInDesktop(width, height), title) {
  helpCtx = helpContext;
}

tv::TInputLine* TPasswordDialogBase::AddLine(tv::TInputLine* line, PasswordField field,
                                             const tv::TRect& labelBounds, const char* label) {
  insert(line);
  insert(new tv::TLabel(labelBounds, label, line));
  // Remembered by field, so Check and Apply find a line without knowing the dialog. The dialog
  // owns the line once it is inserted.
  lines_[field] = line;
  return line;
}

tv::TInputLine* TPasswordDialogBase::Line(PasswordField field) const {
  auto it = lines_.find(field);
  // Null for a field this dialog does not have, which lets Apply serve all the dialogs.
  return it == lines_.end() ? nullptr : it->second;
}

// OK, Cancel and Help side by side from column 2, each `width` wide, `gap` columns apart.
void TPasswordDialogBase::AddButtons(int row, int width, int gap) {
  const struct {
    const char* title;
    tv::ushort command;
    tv::uchar flags;
  } buttons[] = {{"O~K~", cmAccept, tv::bfDefault}, {"~C~ancel", tv::cmCancel, tv::bfNormal},
                 {"~H~elp", cmHelp, tv::bfNormal}};
  int x = 2;
  for (const auto& b : buttons) {
    // Width 14 and gap 1 put the buttons at columns 2, 17 and 32 of the 49 wide dialog. The 69
    // wide ones use (69 - 6) / 3 = 21, which gives 2, 24 and 46.
    insert(new tv::TButton(tv::TRect(x, row, x + width, row + 2), b.title, b.command, b.flags));
    x += width + gap;
  }
}

void TPasswordDialogBase::handleEvent(tv::TEvent& event) {
  TGuardDialog::handleEvent(event);
  if (event.what == tv::evCommand && event.message.command == cmAccept) {
    // Cleared before Check, which can open boxes and further dialogs.
    clearEvent(event);
    Check();
  }
}

void TPasswordDialogBase::Apply(const PasswordReply& reply) {
  // Does not return, so nothing below runs for this verdict.
  if (reply.verdict == PasswordVerdict::OutOfMemory) OutOfMemory();
  // The reply says whether the user reads the message with the fields still filled or already
  // emptied; just one of the two calls shows it.
  if (reply.emptiedAfterMessage) ShowPasswordMessage(reply.message);
  for (PasswordField field : reply.emptied) {
    // The challenge is shown in a static text, not in an input line, so it is emptied separately.
    if (field == PasswordField::Challenge && result_) result_->setText("");
    if (tv::TInputLine* line = Line(field)) line->setText("");
  }
  if (!reply.emptiedAfterMessage) ShowPasswordMessage(reply.message);
  if (reply.passwordText) {
    if (tv::TInputLine* line = Line(PasswordField::Password)) line->setText(*reply.passwordText);
  }
  if (tv::TInputLine* line = Line(reply.focus)) line->select();
  // In Turbo Vision true is the direction of Shift+Tab, so each step goes to the view before the
  // current one.
  for (int step = 0; step < reply.focusStepsBack; ++step) selectNext(true);
}

// ---- TPasswordDialog

TPasswordDialog::TPasswordDialog() : TPasswordDialogBase(49, 7, "Password", hcPasswordDialog) {
  AddLine(new TPasswordLine(tv::TRect(18, 2, 46, 3)), PasswordField::Password,
          tv::TRect(2, 2, 18, 3), "~P~assword:");
  AddButtons(4, 14, 1);
}

void TPasswordDialog::Check() {
  PasswordReply reply = Passwords().VerifyPassword(Line(PasswordField::Password)->data);
  Apply(reply);
  // After a refusal the dialog stays open for another try, with the fields as Apply left them.
  if (reply.verdict != PasswordVerdict::Accepted) return;
  StorePasswordCode(reply.code);
  verified = true;
  // Success ends with cmCancel as well, so the caller has to look at verified and not at the
  // result of ExecDialog.
  endModal(tv::cmCancel);
}

// ---- TNewPasswordDialog

TNewPasswordDialog::TNewPasswordDialog()
    : TPasswordDialogBase(69, 11, "New password", hcNewPasswordDialog) {
  AddLine(new TPasswordLine(tv::TRect(28, 2, 66, 3)), PasswordField::OldPassword,
          tv::TRect(2, 2, 28, 3), "~O~ld password:");
  AddLine(new TPasswordLine(tv::TRect(28, 4, 66, 5)), PasswordField::NewPassword,
          tv::TRect(2, 4, 28, 5), "~N~ew password:");
  AddLine(new TPasswordLine(tv::TRect(28, 6, 66, 7)), PasswordField::NewPasswordAgain,
          tv::TRect(2, 6, 28, 7), "New ~p~assword (again):");
  AddButtons(8, (69 - 6) / 3, 1);
}

void TNewPasswordDialog::Check() {
  // The store gets all three entries and does the comparing; the dialog checks nothing beforehand.
  PasswordReply reply = Passwords().ChangePassword(Line(PasswordField::OldPassword)->data,
                                                   Line(PasswordField::NewPassword)->data,
                                                   Line(PasswordField::NewPasswordAgain)->data);
  Apply(reply);
  if (reply.verdict != PasswordVerdict::Accepted) return;
  StorePasswordCode(reply.code);
  // Set only after acceptance. NewPasswordFlow returns it, and the challenge is resumed with it.
  saved = true;
  endModal(tv::cmCancel);
}

// ---- TDeterminePasswordDialog

TDeterminePasswordDialog::TDeterminePasswordDialog()
    : TPasswordDialogBase(69, 11, "Determine password", hcDeterminePasswordDialog) {
  AddLine(new tv::TInputLine(tv::TRect(28, 2, 66, 3), kPasswordLength), PasswordField::Input,
          tv::TRect(2, 2, 28, 3), "~I~nput:");
  Line(PasswordField::Input)->setText(TodaysChallengeInput());
  tv::TInputLine* password = AddLine(new TPasswordLine(tv::TRect(28, 4, 66, 5)),
                                     PasswordField::Password, tv::TRect(2, 4, 28, 5), "~P~assword:");
  result_ = new TResultText(tv::TRect(28, 6, 66, 7));
  insert(result_);
  insert(new tv::TLabel(tv::TRect(2, 6, 28, 7), "Challenge password:", result_));
  AddButtons(8, (69 - 6) / 3, 1);
  // The input is already filled in, so typing starts at the password.
  password->select();
}

void TDeterminePasswordDialog::Check() {
  // Copied, so that both steps of the challenge work on the same input even though another dialog
  // may run between them.
  const std::string input = Line(PasswordField::Input)->data;
  PasswordReply reply =
      ConfirmChallenge(Passwords(), input, Line(PasswordField::Password)->data);
  // A new password has to be set first. Its dialog runs on top of this one, and whether it was
  // saved decides how the challenge goes on; the second reply replaces the first.
  if (reply.verdict == PasswordVerdict::NewPasswordFirst) {
    ShowPasswordMessage(reply.message);
    reply = ResumeChallenge(Passwords(), input, NewPasswordFlow());
  }
  // Set before Apply, so the result already stands behind a message that Apply shows. The dialog
  // does not end here, which leaves the result readable until the user closes it.
  if (reply.verdict == PasswordVerdict::Accepted) result_->setText(reply.challenge.substr(0, kChallengeShown));
  Apply(reply);
}

// ---- Messages and flows

void ShowPasswordMessage(const PasswordMessage& message) {
  switch (message.style) {
    // A reply without a message passes through here too, so callers need not test for one.
    case BoxStyle::None: return;
    case BoxStyle::SystemError: SystemErrorBox(message.text, message.systemError); return;
    case BoxStyle::Information:
    case BoxStyle::PlainMessage: MessageBox(message.text, tv::mfInformation | tv::mfOKButton); return;
    case BoxStyle::Error:
    case BoxStyle::ErrorInformationIcon: MessageBox(message.text, tv::mfError | tv::mfOKButton); return;
  }
}

bool RunPasswordDialog() {
  TPasswordDialog dialog;
  ExecDialog(&dialog);
  // Readable after the run because the dialog is a local object that ExecDialog does not destroy.
  return dialog.verified;
}

bool NewPasswordFlow() {
  TraceLine(kVerifyTrace);
  PasswordStepStart start = Passwords().BeginNewPassword();
  ShowPasswordMessage(start.message);
  // With any other answer the message just shown is the whole outcome.
  if (start.dialog != PasswordDialog::NewPassword) return false;
  TNewPasswordDialog dialog;
  ExecDialog(&dialog);
  return dialog.saved;
}

void DeterminePasswordFlow() {
  TraceLine(kDetermineTrace);
  PasswordStepStart start = BeginDeterminePassword(Passwords());
  ShowPasswordMessage(start.message);
  if (start.dialog != PasswordDialog::DeterminePassword) return;
  TDeterminePasswordDialog dialog;
  ExecDialog(&dialog);
}

}  // namespace guardd
