#include "tools/vigprof/password_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/dos/errors.h"
#include "tools/vigprof/typed_text.h"

namespace {

// The terminal's settings while echo is off, for the signal handler that puts them back
// when the program is ended in the middle of a password.
termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreTerminalAndEnd(int signal) {
  if (echoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Turns the terminal's echo off for one password (the line end is still shown).
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    struct sigaction handler {};
    handler.sa_handler = RestoreTerminalAndEnd;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &handler, &previous_[i]);
      // A signal the program was started to ignore stays ignored.
      if (previous_[i].sa_handler == SIG_IGN) sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoIsOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    active_ = true;
  }
  ~EchoOff() {
    if (!active_) return;
    if (echoIsOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  struct sigaction previous_[std::size(kEndingSignals)] = {};
};

// One line without its line end; a NUL ends the text, as in the administrators' buffers.
bool ReadLineFromInput(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line = line.substr(0, line.find('\0'));
  return true;
}

std::optional<PasswordReply> AskPassword(TPasswordStore& store) {
  std::string password;
  if (!ReadPassword("Password: ", password)) return std::nullopt;
  return store.VerifyPassword(password);
}

std::optional<PasswordReply> AskNewPassword(TPasswordStore& store) {
  std::string oldPassword, newPassword, again;
  if (!ReadPassword("Old password: ", oldPassword) ||
      !ReadPassword("New password: ", newPassword) ||
      !ReadPassword("New password (again): ", again)) {
    return std::nullopt;
  }
  return store.ChangePassword(oldPassword, newPassword, again);
}

}  // namespace

bool ReadPassword(const char* prompt, std::string& password) {
  std::string line;
  if (isatty(STDIN_FILENO)) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    EchoOff quiet;
    if (!ReadLineFromInput(line)) return false;
  } else if (!ReadLineFromInput(line)) {
    return false;
  }
  std::string error;
  if (!TypedTextToOem(line, "the password", password, error)) {
    ReportRefusedText(error);
    return false;  // as if the input had ended: the dialog is cancelled
  }
  password = password.substr(0, kMaxTypedLength);
  return true;
}

void PrintPasswordMessage(const PasswordMessage& message) {
  if (!message.Shown()) return;
  std::string text = message.text;
  if (message.style == BoxStyle::SystemError) {
    const char* system = dos::ErrorText(message.systemError);
    if (system) text += system;
  }
  std::printf("%s\n", text.c_str());
}

bool RunPasswordDialogOnTerminal(TPasswordStore& store, PasswordDialog dialog, std::string& code) {
  if (dialog != PasswordDialog::Password && dialog != PasswordDialog::NewPassword) return false;
  for (;;) {
    std::optional<PasswordReply> reply =
        dialog == PasswordDialog::Password ? AskPassword(store) : AskNewPassword(store);
    if (!reply) return false;  // the input has ended: the dialog is cancelled
    PrintPasswordMessage(reply->message);
    if (reply->verdict == PasswordVerdict::Accepted) {
      code = reply->code;
      return true;
    }
    if (reply->verdict != PasswordVerdict::Stay) return false;
  }
}

bool TOnePasswordStep::Run(PasswordDialog dialog, std::string& code) {
  if (failed_) return false;
  if (!confirmed_) {
    std::string typed;
    failed_ = !RunPasswordDialogOnTerminal(store_, dialog, typed);
    if (!failed_) confirmed_ = code = typed;
    return !failed_;
  }
  // The save's start has just read password.dat again: the code must still be its own.
  failed_ = dialog != PasswordDialog::Password || store_.StoredCode() != *confirmed_;
  if (!failed_) code = *confirmed_;
  return !failed_;
}
