/*
 * Turns an input text into a challenge and decides, for each administrator, what has to hold
 * before it is handed out. ConfirmChallenge picks the confirm routine by the store's owner; each
 * trims the two texts, checks the password against the stored code and returns a reply holding a
 * challenge, a refusal or a request for a new password first. After such a request the caller
 * comes back through ResumeChallenge with the same input. Beyond the store passed in, no state is
 * kept between the calls.
 */
#include "core/challenge.h"

#include <cstdio>
#include <utility>

#include "build_settings.h"
#include "core/password_texts.h"

namespace {

using vigilor::build::kInstallationPassword;
namespace texts = password_texts;
using Field = PasswordField;

// GUARDD moves the focus this many controls back after a challenge, from the password line
// past the input line and Help onto Cancel, so that a further Enter closes the dialog.
constexpr int kGuardDFocusStepsBack = 3;

PasswordReply Shown(std::string challenge) {
  PasswordReply reply;
  reply.verdict = PasswordVerdict::Accepted;
  reply.challenge = std::move(challenge);
  return reply;
}

PasswordReply NewPasswordFirst(BoxStyle style, const char* text) {
  PasswordReply reply;
  reply.verdict = PasswordVerdict::NewPasswordFirst;
  reply.message = {style, text, 0};
  return reply;
}

// A new-password flow that saved nothing ends the attempt without a further message.
PasswordReply NotSaved() {
  PasswordReply reply;
  reply.focus = Field::Password;
  return reply;
}

// GUARDW leaves "00000000" in the challenge field when no CRC table can be had.
PasswordReply ShowGuardW(const std::string& input) {
  std::string challenge;
  MakeChallenge(input, challenge);
  return Shown(challenge);
}

// The challenge is worked out only after the password has passed. TrimBlanks shortens the strings
// in place, so the later steps see the trimmed texts.
PasswordReply ConfirmGuardW(TPasswordStore& store, std::string& input, std::string& password) {
  using namespace texts::guardw;
  if (TrimBlanks(input) == 0) return Refusal(BoxStyle::Error, kEmptyInput, Field::Input);
  if (TrimBlanks(password) == 0)
    return Refusal(BoxStyle::Error, kEmptyChallengePassword, Field::Password);
  // Without a usable password.dat the administrator sets a password up first.
  if (store.ReadPasswordState() != PasswordState::SetUp) {
    // Every state but SetUp leads here, without asking the store for a failure message; ADMIN
    // refuses the failing states and comes here only for NotSetUp.
    return NewPasswordFirst(BoxStyle::Information, kNewPasswordNeeded);
  }
  if (CodeMatches(password, store.StoredCode()) != kCodeOk) {
    return Refusal(BoxStyle::Error, kInvalidPassword, Field::Password);
  }
  return ShowGuardW(input);
}

PasswordReply ShowGuardD(const std::string& challenge) {
  PasswordReply reply = Shown(challenge);
  reply.focusStepsBack = kGuardDFocusStepsBack;
  return reply;
}

// The challenge is made before the password is looked at, so a missing CRC table is reported even
// when the password is empty. It leaves this function only through the last return.
PasswordReply ConfirmGuardD(TPasswordStore& store, std::string& input, std::string& password) {
  using namespace texts::guardd;
  const std::vector<Field> passwordAndChallenge = {Field::Password, Field::Challenge};
  if (TrimBlanks(input) == 0) return Refusal(BoxStyle::Error, kEmptyInput, Field::Input);
  std::string challenge;
  if (MakeChallenge(input, challenge) != kCodeOk) return OutOfMemoryReply();
  if (TrimBlanks(password) == 0) {
    return Refusal(BoxStyle::Error, kEmptyPassword, Field::Password, passwordAndChallenge);
  }
  PasswordMessage failure;
  // A code the store has already read is used again; password.dat is read here only when there is
  // none yet.
  if (!store.CodeRead() && IsFailing(store.ReadPasswordState(&failure))) {
    return Refusal(failure, Field::Password);
  }
  // The code is made from a copy, so that password still holds the typed text for the comparison
  // with the installation password below.
  std::string typed = password;
  std::string code;
  if (MakePasswordCode(typed, code) != kCodeOk) return OutOfMemoryReply();
  if (!SameIgnoringCase(code, store.StoredCode())) {
    PasswordReply reply =
        Refusal(BoxStyle::Error, kChallengePasswordInvalid, Field::Password, passwordAndChallenge);
    reply.emptiedAfterMessage = true;
    return reply;
  }
  // Only the installation password itself leads GUARDD to set a password up first.
  if (SameIgnoringCase(password, kInstallationPassword)) {
    return NewPasswordFirst(BoxStyle::Information, kNewPasswordNeeded);
  }
  return ShowGuardD(challenge);
}

// ADMIN's last steps: the password against the stored code, then the challenge.
PasswordReply CheckAndShowAdmin(TPasswordStore& store, const std::string& input,
                                const std::string& password) {
  using namespace texts::admin;
  // Three outcomes are told apart: no CRC table, which is a memory message, a match, and anything
  // else, which is a wrong password.
  int match = CodeMatches(password, store.StoredCode());
  if (match == kCodeNoTable)
    return Refusal(BoxStyle::ErrorInformationIcon, kOutOfMemory, Field::Password);
  if (match != kCodeOk) return Refusal(BoxStyle::Error, kChallengePasswordInvalid, Field::Password);
  std::string challenge;
  if (MakeChallenge(input, challenge) != kCodeOk) {
    return Refusal(BoxStyle::ErrorInformationIcon, kOutOfMemory, Field::Input, {Field::Challenge});
  }
  return Shown(challenge);
}

PasswordReply ConfirmAdmin(TPasswordStore& store, std::string& input, std::string& password) {
  using namespace texts::admin;
  if (TrimBlanks(input) == 0)
    return Refusal(BoxStyle::ErrorInformationIcon, kEmptyInput, Field::Input);
  if (TrimBlanks(password) == 0) {
    return Refusal(BoxStyle::ErrorInformationIcon, kEmptyPassword, Field::Password);
  }
  PasswordMessage failure;
  PasswordState state = store.ReadPasswordState(&failure);
  // Failing states go first, with the store's own message; only NotSetUp may start the
  // new-password flow.
  if (IsFailing(state)) return Refusal(failure, Field::Password);
  if (state == PasswordState::NotSetUp) {
    return NewPasswordFirst(BoxStyle::ErrorInformationIcon, kNewPasswordNeeded);
  }
  return CheckAndShowAdmin(store, input, password);
}

}  // namespace

int MakeChallenge(std::string input, std::string& challenge) {
  return MakePasswordCode(input, challenge);
}

// tm counts years from 1900 and months from 0: tm_year 124, tm_mon 0 and tm_mday 5 give
// "2024/01/05".
std::string ChallengeInputFor(const std::tm& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", date.tm_year + 1900, date.tm_mon + 1,
                date.tm_mday);
  return text;
}

std::string TodaysChallengeInput() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  // An empty text stands for a local time that could not be had.
  return local ? ChallengeInputFor(*local) : std::string();
}

PasswordStepStart BeginDeterminePassword(TPasswordStore& store) {
  if (store.Owner() == Administrator::GuardD) {
    PasswordMessage failure;
    if (IsFailing(store.ReadPasswordState(&failure))) return {PasswordDialog::None, failure};
  }
  return {PasswordDialog::DeterminePassword, {}};
}

// Both texts come by value, so trimming them leaves the caller's strings as they were.
PasswordReply ConfirmChallenge(TPasswordStore& store, std::string input, std::string password) {
  switch (store.Owner()) {
    case Administrator::GuardW: return ConfirmGuardW(store, input, password);
    case Administrator::GuardD: return ConfirmGuardD(store, input, password);
    case Administrator::Admin: return ConfirmAdmin(store, input, password);
  }
  return {};
}

PasswordReply ResumeChallenge(TPasswordStore& store, std::string input, bool newPasswordSaved) {
  if (!newPasswordSaved) return NotSaved();
  // ConfirmChallenge trimmed only its own copy, so the dialog's text is trimmed again to give the
  // same challenge.
  TrimBlanks(input);
  switch (store.Owner()) {
    case Administrator::GuardW: {
      PasswordReply reply = ShowGuardW(input);
      // GUARDW has the password typed again for the next input; the other two put the new password
      // into the reply.
      reply.emptied = {Field::Password};
      return reply;
    }
    case Administrator::GuardD: {
      std::string challenge;
      if (MakeChallenge(input, challenge) != kCodeOk) return OutOfMemoryReply();
      PasswordReply reply = ShowGuardD(challenge);
      reply.passwordText = store.LastNewPassword();
      return reply;
    }
    case Administrator::Admin: {
      // ADMIN goes on with the new password as the typed one.
      PasswordReply reply = CheckAndShowAdmin(store, input, store.LastNewPassword());
      // Set on a refusal too, so the reply carries the new password whichever way the check went.
      reply.passwordText = store.LastNewPassword();
      return reply;
    }
  }
  return {};
}
