// Passwords on the command line's terminal: typed without echo, or one per line from
// standard input when it is not a terminal; and the password dialogs of the core run as a
// sequence of such questions.
#pragma once

#include <optional>
#include <string>

#include "core/password.h"

// The most characters the Windows administrator takes from a password field.
inline constexpr std::size_t kMaxTypedLength = 255;

// Reads one password. On a terminal the prompt goes to standard error and the typed
// characters are not shown. The text comes back in code page 437, at most 255 characters.
// False when the input has ended, or when the text is refused (ReportRefusedText).
bool ReadPassword(const char* prompt, std::string& password);

// Prints a password message to standard output (a system error with the system's text).
void PrintPasswordMessage(const PasswordMessage& message);

// Runs the password or the new-password dialog on the terminal: asks for its fields, shows
// each reply's message, and asks again while the dialog would stay open. True, with the
// code for the profile, when the password step passed; false when it failed or the input ended.
bool RunPasswordDialogOnTerminal(TPasswordStore& store, PasswordDialog dialog, std::string& code);

// One password step for the saves of many files: the first save runs the dialog on the
// terminal; each later one takes the code confirmed then, without asking again, as long as
// password.dat still holds that code. Once the step has failed (a wrong password, the end
// of the input, a password changed by another program meanwhile) every later save fails.
class TOnePasswordStep {
 public:
  explicit TOnePasswordStep(TPasswordStore& store) : store_(store) {}
  // The step of one save, for the dialog that the save's start asks for.
  bool Run(PasswordDialog dialog, std::string& code);
  bool Failed() const { return failed_; }

 private:
  TPasswordStore& store_;
  std::optional<std::string> confirmed_;
  bool failed_ = false;
};
