// The administrator's password: its code, password.dat, and the three administrators'
// rules for reading the password state, verifying a typed password and setting a new one.
// Nothing here shows anything: each procedure answers what its dialog must do, and the
// front end only shows it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/administrator.h"
#include "platform/dos/file.h"

// A password code: eight upper-case hexadecimal digits.
inline constexpr std::size_t kPasswordCodeLength = 8;
inline constexpr char kPasswordFileName[] = "password.dat";

// Status numbers of the code operations (the stamp's numbering).
inline constexpr int kCodeOk = 0;
inline constexpr int kCodeNoTable = 6;  // no memory for the CRC table
inline constexpr int kCodesDiffer = 10;

// Removes leading and trailing blanks (the blank only) in place; the remaining length.
std::size_t TrimBlanks(std::string& text);

// Trims and upper-cases the text in place (letters a to z only) and puts the code of what
// is left into code. kCodeOk, or kCodeNoTable with code "00000000".
int MakePasswordCode(std::string& text, std::string& code);

// kCodeOk when the code of the text equals the stored code read as a number (so lower-case
// digits match too), kCodesDiffer when not or when the first 8 stored characters are not
// 8 hexadecimal digits, kCodeNoTable when no CRC table can be had.
int CodeMatches(std::string text, const std::string& storedCode);

enum class PasswordState { NoPasswordFile, BadPasswordFile, NotSetUp, SetUp };

// How a front end shows a message. The text is the program's own; an empty text shows nothing.
enum class BoxStyle {
  None,
  Error,                 // error caption, stop icon (GUARDD: an Error box with OK)
  Information,           // message caption, information icon
  ErrorInformationIcon,  // ADMIN: error caption with the information icon
  PlainMessage,          // ADMIN: message caption, no icon
  SystemError,           // GUARDD: Error box with Cancel; the system's text for
                         // systemError follows the text
};

struct PasswordMessage {
  BoxStyle style = BoxStyle::None;
  std::string text;
  int systemError = 0;  // DOS error number, for BoxStyle::SystemError

  bool Shown() const { return style != BoxStyle::None; }
};

// The fields of the three password dialogs.
enum class PasswordField {
  None,
  Password,
  OldPassword,
  NewPassword,
  NewPasswordAgain,
  Input,
  Challenge
};

enum class PasswordVerdict {
  Stay,              // refused: the dialog stays open
  Accepted,          // passed: the password and new-password dialogs close; the determine
                     // dialog shows the challenge and stays
  Abandoned,         // failed for good: the dialog closes without success
  NewPasswordFirst,  // determine dialog: show the message, run the new-password flow, then
                     // ResumeChallenge
  OutOfMemory,       // GUARDD: the program's out-of-memory handling runs
};

// What a dialog does after its OK: show the message, empty the fields, set the password
// field's text when given, then put the focus.
struct PasswordReply {
  PasswordVerdict verdict = PasswordVerdict::Stay;
  PasswordMessage message;
  PasswordField focus = PasswordField::None;
  std::vector<PasswordField> emptied;
  bool emptiedAfterMessage = false;  // GUARDD: a wrong password stays in its line under the box
  std::optional<std::string> passwordText;  // a new text for the password field
  int focusStepsBack = 0;  // GUARDD: after a challenge the focus moves this many controls back
  std::string code;        // accepted password step: the code for AD_PASSWORD_STRING
  std::string challenge;   // accepted determine step: the text of the challenge field
};

enum class PasswordDialog { None, Password, NewPassword, DeterminePassword };

// Which dialog a flow opens, after the message (a reading failure) when one is given.
struct PasswordStepStart {
  PasswordDialog dialog = PasswordDialog::None;
  PasswordMessage message;
};

// password.dat in a program directory.
std::string PasswordFileIn(const std::string& programDirectory);

// One reading of password.dat in an administrator's way: the state, the stored code and,
// for the two failing states, the administrator's message.
struct PasswordReading {
  PasswordState state = PasswordState::NoPasswordFile;
  std::string storedCode;
  PasswordMessage failure;
};
PasswordReading ReadPasswordFile(Administrator administrator, const std::string& path);

// Replaces password.dat by the 8 characters of the code, no line end. False, with the
// administrator's message, when it cannot be written.
bool WritePasswordFile(Administrator administrator, const std::string& path,
                       const std::string& code, PasswordMessage& failure);

// The password of one administrator program for one run: where password.dat lies, the code
// last read or written, and what the procedures remember between dialogs (GUARDD's code
// buffer, read once; the last new password, for the determine dialog).
class TPasswordStore {
 public:
  TPasswordStore(Administrator administrator, const std::string& programDirectory);

  Administrator Owner() const { return administrator_; }
  const std::string& FilePath() const { return path_; }
  const std::string& StoredCode() const { return storedCode_; }
  const std::string& LastNewPassword() const { return lastNewPassword_; }
  // GUARDD: true while its code buffer holds the code of password.dat as it is now. Another
  // program that set a new password since gives the file another identity, and the buffer
  // is read again, so a revoked password never goes on working.
  bool CodeRead() const;

  // The password state in this administrator's way: GUARDW and ADMIN read password.dat each
  // time, GUARDD only while its code buffer is blank. The failure message is set for
  // NoPasswordFile and BadPasswordFile.
  PasswordState ReadPasswordState(PasswordMessage* failure = nullptr);

  // The password step of a Save: which dialog opens, or none after a reading failure (show
  // the message; the Save ends). For NewPassword the front end runs the new-password flow.
  PasswordStepStart BeginSavePasswordStep();
  // The new-password flow before its dialog opens, wherever it starts from (GUARDD reads
  // password.dat here and opens no dialog when it cannot).
  PasswordStepStart BeginNewPassword();

  // OK in the password dialog with the typed text. Accepted carries the code that goes into
  // AD_PASSWORD_STRING (GUARDD puts it there at once).
  PasswordReply VerifyPassword(std::string password);
  // OK in the new-password dialog with the three typed texts. Accepted: password.dat holds
  // the new code, which the reply carries for AD_PASSWORD_STRING.
  PasswordReply ChangePassword(std::string oldPassword, std::string newPassword,
                               std::string newPasswordAgain);

 private:
  bool PrepareNewPassword(PasswordMessage& failure);
  void RefreshFileMissing();
  bool TakeNewCode(const std::string& code, const std::string& newPassword,
                   PasswordMessage& failure);

  PasswordReply VerifyGuardW(std::string& password);
  PasswordReply VerifyGuardD(std::string& password);
  PasswordReply VerifyAdmin(std::string& password);
  PasswordReply ChangeGuardW(std::string& oldPassword, std::string& newPassword,
                             std::string& again);
  PasswordReply ChangeGuardD(std::string& oldPassword, std::string& newPassword,
                             std::string& again);
  PasswordReply ChangeAdmin(std::string& oldPassword, std::string& newPassword, std::string& again);

  const Administrator administrator_;
  const std::string path_;
  std::string storedCode_;
  std::string lastNewPassword_;
  dos::FileIdentity readIdentity_;  // password.dat when storedCode_ was read or written
  bool fileMissing_ = false;  // GUARDD: password.dat could not be opened for reading and writing
};

// Helpers shared by the password and the determine dialogs.
bool SameIgnoringCase(const std::string& a, const std::string& b);  // letters a to z only
bool IsFailing(PasswordState state);  // NoPasswordFile or BadPasswordFile
PasswordReply Refusal(BoxStyle style, const char* text, PasswordField focus,
                      std::vector<PasswordField> emptied = {});
PasswordReply Refusal(PasswordMessage message, PasswordField focus);
PasswordReply OutOfMemoryReply();
