/*
 * Keeps a password as an eight-digit code in password.dat and decides what follows each OK in the
 * password dialogs. A typed text is trimmed, upper-cased and run through a CRC; the file holds the
 * hexadecimal digits of the result, not the text. The free functions read and write the file in
 * each administrator's way, while TPasswordStore remembers the last good code between steps. Its
 * public calls branch by administrator, then read through ReadPasswordState and write through
 * TakeNewCode. These two set the code and the file identity together, and GUARDD relies on that
 * pair to know whether its buffer is current.
 */
#include "core/password.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "build_settings.h"
#include "core/crc.h"
#include "core/file_replacement.h"
#include "core/password_texts.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"

namespace {

using vigilor::build::kInstallationPassword;
using vigilor::build::kMasterOldPassword;
namespace texts = password_texts;

// The code given out when there is no CRC table. It is well-formed, so only the status number
// tells it from a real code of value zero.
constexpr char kNoCode[] = "00000000";
// GUARDD's buffer before the first reading. CodeRead takes a leading blank as "not read", and
// blanks are not hexadecimal digits, so no computed code equals it.
constexpr char kBlankCode[] = "        ";

// Works without the locale, so that the same text gives the same code on every system. Other
// characters, accented letters included, pass unchanged.
char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The CRC of the trimmed, upper-cased text; false when no CRC table can be had.
bool CodeValue(std::string& text, std::uint32_t& value) {
  // The text is changed before the table is requested, so it comes back trimmed and upper-cased
  // even when the result is false. " secret " and "SECRET" both become "SECRET" and share one
  // code.
  TrimBlanks(text);
  for (char& c : text) c = UpperCase(c);
  CrcTablePtr table = BuildCrcTable();
  if (!table) return false;
  // The start value 0 is part of the stored format: with another one, existing password.dat files
  // would no longer match their passwords.
  value = UpdateCrc(*table, 0, text.data(), text.size());
  return true;
}

// Pads with zeros to the fixed length: 0x1A2B becomes "00001A2B". A 32-bit value never needs more
// than 8 digits, so the buffer, with one place for the terminator, always suffices. The cast gives
// %lX the unsigned long it expects.
std::string FormatCode(std::uint32_t value) {
  char digits[kPasswordCodeLength + 1];
  std::snprintf(digits, sizeof digits, "%08lX", static_cast<unsigned long>(value));
  return digits;
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The first 8 stored characters as a number; false unless all 8 are hexadecimal digits.
bool ParseStoredCode(const std::string& stored, std::uint32_t& value) {
  if (stored.size() < kPasswordCodeLength) return false;
  value = 0;
  for (std::size_t i = 0; i < kPasswordCodeLength; ++i) {
    int digit = HexDigitValue(stored[i]);
    if (digit < 0) return false;
    // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    // Eight digits fill the 32 bits exactly, so none is lost. When a later character is refused,
    // value holds a partial number and must not be used.
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// The code of a text, leaving the text as typed.
int CodeOfCopy(std::string text, std::string& code) {
  return MakePasswordCode(text, code);
}

// Drops the status, so without a CRC table the result is "00000000".
std::string CodeOf(const char* text) {
  std::string code;
  CodeOfCopy(text, code);
  return code;
}

// One administrator's messages for empty fields. Callers fill it by position: old, new, again.
struct EmptyFieldTexts {
  const char* oldPassword;
  const char* newPassword;
  const char* again;
};

// The new-password dialogs first trim their three fields, then refuse the first that is
// empty, in this order; GUARDD also empties the field.
std::optional<PasswordReply> RefuseEmptyField(std::string& oldPassword, std::string& newPassword,
                                              std::string& again, const EmptyFieldTexts& texts,
                                              bool emptiesField) {
  TrimBlanks(oldPassword);
  TrimBlanks(newPassword);
  TrimBlanks(again);
  // The entries refer to the strings trimmed above, so a field that held only blanks counts as
  // empty. The array order is the order of refusal.
  struct Check {
    const std::string& text;
    const char* message;
    PasswordField field;
  } checks[] = {{oldPassword, texts.oldPassword, PasswordField::OldPassword},
                {newPassword, texts.newPassword, PasswordField::NewPassword},
                {again, texts.again, PasswordField::NewPasswordAgain}};
  for (const Check& check : checks) {
    if (!check.text.empty()) continue;
    std::vector<PasswordField> emptied;
    // Trimming changed only the strings passed in; the reply has to name the field for the dialog
    // to clear its blanks.
    if (emptiesField) emptied.push_back(check.field);
    return Refusal(BoxStyle::Error, check.message, check.field, std::move(emptied));
  }
  // No refusal: all three texts are filled, and the caller goes on with their trimmed form.
  return std::nullopt;
}

// NotSetUp when the stored code is the installation password's: GUARDD compares the two
// codes as texts ignoring case, the others compare numbers.
PasswordState StateOfCode(Administrator administrator, const std::string& stored) {
  bool installation = administrator == Administrator::GuardD
                          ? SameIgnoringCase(CodeOf(kInstallationPassword), stored)
                          : CodeMatches(kInstallationPassword, stored) == kCodeOk;
  return installation ? PasswordState::NotSetUp : PasswordState::SetUp;
}

PasswordMessage Message(BoxStyle style, std::string text) {
  return {style, std::move(text), 0};
}

// GUARDD's system-error box: the prefix, the path and a line feed; the system's text for the
// last DOS error follows.
PasswordMessage SystemError(const char* prefix, const std::string& path) {
  // The error number is taken when the message is built, not when it is shown, so later DOS calls
  // cannot change it.
  return {BoxStyle::SystemError, prefix + path + "\n", dos::LastError()};
}

// The stored code stays empty here. ReadPasswordState does not take it over in a failing state.
PasswordReading Failed(PasswordState state, PasswordMessage message) {
  return {state, std::string(), std::move(message)};
}

PasswordReading ReadGuardW(const std::string& path) {
  dos::File file;
  if (!file.Open(path, dos::OpenMode::ReadText)) {
    return Failed(PasswordState::NoPasswordFile,
                  Message(BoxStyle::Error, texts::guardw::kNoPasswordFile));
  }
  std::string line;
  if (file.ReadLine(line) != dos::ReadResult::Line) {
    return Failed(PasswordState::BadPasswordFile,
                  Message(BoxStyle::Error, texts::guardw::kEmptyPasswordFile));
  }
  // Whatever follows the eighth character is ignored. A shorter line is kept as it is;
  // ParseStoredCode refuses it, so no password matches it.
  std::string stored = line.substr(0, kPasswordCodeLength);
  return {StateOfCode(Administrator::GuardW, stored), stored, {}};
}

PasswordReading ReadGuardD(const std::string& path) {
  dos::File file;
  if (!file.Open(path, dos::OpenMode::ReadBinary)) {
    return Failed(PasswordState::NoPasswordFile, SystemError(texts::guardd::kCannotOpen, path));
  }
  char code[kPasswordCodeLength];
  long got = file.Read(code, sizeof code);
  if (got < 0) {
    return Failed(PasswordState::BadPasswordFile, SystemError(texts::guardd::kErrorReading, path));
  }
  // A short file is not a DOS error, so this message carries the path but no system text. Bytes
  // after the eighth are not read and do not matter to GUARDD.
  if (got < static_cast<long>(sizeof code)) {
    return Failed(PasswordState::BadPasswordFile,
                  Message(BoxStyle::Error, texts::guardd::kUnexpectedEnd + path));
  }
  // A failed close refuses the reading even though all 8 characters have arrived.
  if (!file.Close()) {
    return Failed(PasswordState::BadPasswordFile, SystemError(texts::guardd::kCannotClose, path));
  }
  std::string stored(code, sizeof code);
  return {StateOfCode(Administrator::GuardD, stored), stored, {}};
}

// ADMIN takes the first line with its line end: it must be the 8 characters and nothing
// else, so the file must be exactly 8 bytes long.
PasswordReading ReadAdmin(const std::string& path) {
  dos::File file;
  if (!file.Open(path, dos::OpenMode::ReadBinary)) {
    return Failed(PasswordState::NoPasswordFile,
                  Message(BoxStyle::Error, texts::admin::kNoPasswordFile));
  }
  // The ninth byte is there to notice a longer file: a code followed by a line end delivers 9
  // bytes and fails the size test below.
  char bytes[kPasswordCodeLength + 1];
  long got = file.Read(bytes, sizeof bytes);
  // A read error and an empty file both become an empty string, which the size test refuses.
  std::string stored = got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
  // The length 2 is needed in the search set: without it the string would end at the NUL, and only
  // the line feed would be searched for.
  if (stored.size() != kPasswordCodeLength ||
      stored.find_first_of(std::string("\n\0", 2)) != std::string::npos) {
    return Failed(PasswordState::BadPasswordFile,
                  Message(BoxStyle::Error, texts::admin::kBadPasswordFile));
  }
  return {StateOfCode(Administrator::Admin, stored), stored, {}};
}

// Where writing password.dat failed.
enum class WriteStep { None, Open, Write, Close };

// The code goes into a new password.dat beside the old one, which it replaces only once it
// is complete: a failed write keeps the old code.
WriteStep WriteCode(const std::string& path, const std::string& code) {
  // The code must have at least 8 characters, as 8 are written without a look at its size. Codes
  // from MakePasswordCode always have exactly 8, even when the table is missing.
  TFileReplacement replacement(path);
  dos::File file;
  if (!replacement.CanReplace() || !replacement.Create(file)) return WriteStep::Open;
  // The bytes are buffered: writing them out is part of the write.
  if (!file.Write(code.data(), kPasswordCodeLength) || !file.Flush()) return WriteStep::Write;
  // Closing comes before the commit, so a close that fails still leaves the old password.dat in
  // place.
  if (!file.Close()) return WriteStep::Close;
  // A failed replacement counts as a write error, because the new code has not reached
  // password.dat.
  if (!replacement.Commit()) return WriteStep::Write;
  return WriteStep::None;
}

// Names password.dat in each message, although the bytes go to a new file first. On success
// failure is left untouched.
bool WriteGuardD(const std::string& path, const std::string& code, PasswordMessage& failure) {
  switch (WriteCode(path, code)) {
    case WriteStep::None: return true;
    case WriteStep::Open: failure = SystemError(texts::guardd::kCannotOpen, path); break;
    case WriteStep::Write: failure = SystemError(texts::guardd::kErrorWriting, path); break;
    case WriteStep::Close: failure = SystemError(texts::guardd::kCannotClose, path); break;
  }
  return false;
}

// GUARDW and ADMIN have one message for every way the file cannot be written.
bool WriteWithOneMessage(const std::string& path, const std::string& code, const char* message,
                         PasswordMessage& failure) {
  bool written = WriteCode(path, code) == WriteStep::None;
  if (!written) failure = Message(BoxStyle::Error, message);
  return written;
}

// Without a message the style stays None and nothing is shown: the verifying procedures accept
// silently, the changing ones pass their "saved" text.
PasswordReply Acceptance(const std::string& code, PasswordMessage message = {}) {
  PasswordReply reply;
  reply.verdict = PasswordVerdict::Accepted;
  reply.message = std::move(message);
  reply.code = code.substr(0, kPasswordCodeLength);
  return reply;
}

}  // namespace

// The tail goes first, then the front; the front search always finds something, since a non-blank
// character is known to exist. "  AB C " loses its last blank, then its first two, and leaves "AB
// C" with the result 4. Inner blanks and tabs stay.
std::size_t TrimBlanks(std::string& text) {
  std::size_t last = text.find_last_not_of(' ');
  if (last == std::string::npos) {
    text.clear();
    return 0;
  }
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text.size();
}

int MakePasswordCode(std::string& text, std::string& code) {
  std::uint32_t value = 0;
  if (!CodeValue(text, value)) {
    code = kNoCode;
    return kCodeNoTable;
  }
  code = FormatCode(value);
  return kCodeOk;
}

int CodeMatches(std::string text, const std::string& storedCode) {
  std::uint32_t value = 0;
  // The table is asked for before the stored code is looked at, so lack of memory is reported as
  // such even when the stored code is malformed.
  if (!CodeValue(text, value)) return kCodeNoTable;
  std::uint32_t stored = 0;
  if (!ParseStoredCode(storedCode, stored)) return kCodesDiffer;
  return value == stored ? kCodeOk : kCodesDiffer;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // Equal sizes are settled first, so one index serves both strings in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

bool IsFailing(PasswordState state) {
  return state == PasswordState::NoPasswordFile || state == PasswordState::BadPasswordFile;
}

// The verdict keeps its default, Stay, so a refusal leaves the dialog open. A caller that wants
// another ending overwrites it, as VerifyAdmin does with Abandoned.
PasswordReply Refusal(PasswordMessage message, PasswordField focus) {
  PasswordReply reply;
  reply.message = std::move(message);
  reply.focus = focus;
  return reply;
}

PasswordReply OutOfMemoryReply() {
  PasswordReply reply;
  reply.verdict = PasswordVerdict::OutOfMemory;
  return reply;
}

PasswordReply Refusal(BoxStyle style, const char* text, PasswordField focus,
                      std::vector<PasswordField> emptied) {
  PasswordReply reply = Refusal(Message(style, text), focus);
  reply.emptied = std::move(emptied);
  return reply;
}

std::string PasswordFileIn(const std::string& programDirectory) {
  return dos::JoinPath(programDirectory, kPasswordFileName);
}

PasswordReading ReadPasswordFile(Administrator administrator, const std::string& path) {
  switch (administrator) {
    case Administrator::GuardW: return ReadGuardW(path);
    case Administrator::GuardD: return ReadGuardD(path);
    case Administrator::Admin: return ReadAdmin(path);
  }
  // Reached only for a value outside the enumeration; the default reading says NoPasswordFile and
  // has no message.
  return {};
}

bool WritePasswordFile(Administrator administrator, const std::string& path,
                       const std::string& code, PasswordMessage& failure) {
  switch (administrator) {
    case Administrator::GuardW:
      return WriteWithOneMessage(path, code, texts::guardw::kCannotWrite, failure);
    case Administrator::GuardD: return WriteGuardD(path, code, failure);
    case Administrator::Admin:
      return WriteWithOneMessage(path, code, texts::admin::kCannotWrite, failure);
  }
  return false;
}

// Nothing is read here: the first step that needs the code opens the file. The starting value of
// storedCode_, blank or empty, makes CodeRead answer false.
TPasswordStore::TPasswordStore(Administrator administrator, const std::string& programDirectory)
    : administrator_(administrator),
      path_(PasswordFileIn(programDirectory)),
      storedCode_(administrator == Administrator::GuardD ? kBlankCode : "") {}

bool TPasswordStore::CodeRead() const {
  // The code is tested before the identity, so the file is not looked up while there is no code to
  // compare it with.
  return !storedCode_.empty() && storedCode_[0] != ' ' && dos::IdentityOf(path_) == readIdentity_;
}

PasswordState TPasswordStore::ReadPasswordState(PasswordMessage* failure) {
  // With a current buffer GUARDD answers without opening the file, and failure is not touched.
  if (administrator_ == Administrator::GuardD && CodeRead()) {
    return StateOfCode(administrator_, storedCode_);
  }
  // Taken before the reading: a change while it reads shows at the next step.
  dos::FileIdentity identity = dos::IdentityOf(path_);
  PasswordReading reading = ReadPasswordFile(administrator_, path_);
  // A good reading overwrites failure with an empty message, so callers decide by the state.
  if (failure) *failure = reading.failure;
  // A failed reading leaves the code of the last good one (GUARDD: the blank buffer).
  if (!IsFailing(reading.state)) {
    // Code and identity belong together: CodeRead trusts this code only while the file still has
    // this identity.
    storedCode_ = reading.storedCode;
    readIdentity_ = identity;
  }
  return reading.state;
}

void TPasswordStore::RefreshFileMissing() {
  dos::File probe;
  // The open asks for writing as well, so a file that can be read but not written also counts as
  // missing.
  fileMissing_ = !probe.Open(path_, dos::OpenMode::ReadWriteBinary);
}

// GUARDD before the new-password dialog and at each of its OKs: note whether password.dat
// can be opened for reading and writing, and read its code when it can and is not read yet.
bool TPasswordStore::PrepareNewPassword(PasswordMessage& failure) {
  RefreshFileMissing();
  // A missing file is no failure here: storedCode_ keeps what it held, and ChangeGuardD then
  // judges the old password.
  if (CodeRead() || fileMissing_) return true;
  return !IsFailing(ReadPasswordState(&failure));
}

bool TPasswordStore::TakeNewCode(const std::string& code, const std::string& newPassword,
                                 PasswordMessage& failure) {
  // The file is written before the members change, so a failed write leaves the store as it was.
  if (!WritePasswordFile(administrator_, path_, code, failure)) return false;
  storedCode_ = code;
  // Writing puts a new file in place, so its identity must be taken again; with the old one
  // CodeRead would reject the code just written.
  readIdentity_ = dos::IdentityOf(path_);
  // Kept trimmed but in the typed letter case, since the code was made from a copy.
  lastNewPassword_ = newPassword;
  return true;
}

PasswordStepStart TPasswordStore::BeginSavePasswordStep() {
  PasswordMessage failure;
  PasswordState state = ReadPasswordState(&failure);
  if (administrator_ == Administrator::GuardW) {
    // GUARDW sets up a password whenever password.dat gives no usable code.
    return {state == PasswordState::SetUp ? PasswordDialog::Password : PasswordDialog::NewPassword,
            {}};
  }
  // For GUARDD and ADMIN an unreadable file ends the step with its message. After this only
  // NotSetUp and SetUp remain.
  if (IsFailing(state)) return {PasswordDialog::None, failure};
  return {state == PasswordState::NotSetUp ? PasswordDialog::NewPassword : PasswordDialog::Password,
          {}};
}

PasswordStepStart TPasswordStore::BeginNewPassword() {
  PasswordMessage failure;
  if (administrator_ == Administrator::GuardD && !PrepareNewPassword(failure)) {
    return {PasswordDialog::None, failure};
  }
  return {PasswordDialog::NewPassword, {}};
}

// The text is taken by value, because the procedures below trim it, and GUARDD also upper-cases
// it, in place.
PasswordReply TPasswordStore::VerifyPassword(std::string password) {
  switch (administrator_) {
    case Administrator::GuardW: return VerifyGuardW(password);
    case Administrator::GuardD: return VerifyGuardD(password);
    case Administrator::Admin: return VerifyAdmin(password);
  }
  return {};
}

PasswordReply TPasswordStore::ChangePassword(std::string oldPassword, std::string newPassword,
                                             std::string newPasswordAgain) {
  switch (administrator_) {
    case Administrator::GuardW: return ChangeGuardW(oldPassword, newPassword, newPasswordAgain);
    case Administrator::GuardD: return ChangeGuardD(oldPassword, newPassword, newPasswordAgain);
    case Administrator::Admin: return ChangeAdmin(oldPassword, newPassword, newPasswordAgain);
  }
  return {};
}

PasswordReply TPasswordStore::VerifyGuardW(std::string& password) {
  using namespace texts::guardw;
  if (TrimBlanks(password) == 0)
    return Refusal(BoxStyle::Error, kEmptyPassword, PasswordField::Password);
  PasswordMessage failure;
  if (IsFailing(ReadPasswordState(&failure))) return Refusal(failure, PasswordField::Password);
  // Any result but kCodeOk counts as a wrong password, including a missing CRC table.
  if (CodeMatches(password, storedCode_) != kCodeOk) {
    return Refusal(BoxStyle::Error, kInvalidPassword, PasswordField::Password);
  }
  return Acceptance(storedCode_);
}

PasswordReply TPasswordStore::VerifyGuardD(std::string& password) {
  using namespace texts::guardd;
  // The field list for the refusals that also clear the typed line. A reading failure does not use
  // it, so the text stays for another try.
  const std::vector<PasswordField> line = {PasswordField::Password};
  if (TrimBlanks(password) == 0) {
    return Refusal(BoxStyle::Error, kEmptyPassword, PasswordField::Password, line);
  }
  PasswordMessage failure;
  if (IsFailing(ReadPasswordState(&failure))) return Refusal(failure, PasswordField::Password);
  std::string code;
  if (MakePasswordCode(password, code) != kCodeOk) return OutOfMemoryReply();
  // The one comparison of GUARDD that counts letter case.
  if (code != storedCode_) {
    PasswordReply reply = Refusal(BoxStyle::Error, kInvalidPassword, PasswordField::Password, line);
    reply.emptiedAfterMessage = true;
    return reply;
  }
  return Acceptance(storedCode_);
}

PasswordReply TPasswordStore::VerifyAdmin(std::string& password) {
  using namespace texts::admin;
  if (TrimBlanks(password) == 0)
    return Refusal(BoxStyle::Error, kEmptyPassword, PasswordField::Password);
  // Refused before password.dat is read, whatever code it holds.
  if (password == kInstallationPassword || password == kMasterOldPassword) {
    return Refusal(BoxStyle::Error, kInvalidPassword, PasswordField::Password);
  }
  PasswordMessage failure;
  PasswordState state = ReadPasswordState(&failure);
  // A file that cannot be read closes the dialog, so no field gets the focus.
  if (IsFailing(state)) {
    PasswordReply reply = Refusal(failure, PasswordField::None);
    reply.verdict = PasswordVerdict::Abandoned;
    return reply;
  }
  // While the installation password is still in force, no typed text is compared; a new password
  // has to be set first.
  if (state == PasswordState::NotSetUp) {
    return Refusal(BoxStyle::Error, kNewPasswordNeeded, PasswordField::Password);
  }
  int match = CodeMatches(password, storedCode_);
  // Tested before the general mismatch below, which would otherwise report lack of memory as a
  // wrong password.
  if (match == kCodeNoTable) {
    return Refusal(BoxStyle::ErrorInformationIcon, kOutOfMemory, PasswordField::Password);
  }
  if (match != kCodeOk) return Refusal(BoxStyle::Error, kInvalidPassword, PasswordField::Password);
  return Acceptance(storedCode_);
}

PasswordReply TPasswordStore::ChangeGuardW(std::string& oldPassword, std::string& newPassword,
                                           std::string& again) {
  using namespace texts::guardw;
  if (auto refused = RefuseEmptyField(oldPassword, newPassword, again,
                                      {kEmptyOld, kEmptyNew, kEmptyAgain}, false)) {
    return *refused;
  }
  // Compares codes, so letter case does not matter. On a match password.dat is not read at all,
  // and a new password can be set even when the file is missing or damaged.
  if (CodeMatches(oldPassword, CodeOf(kMasterOldPassword)) != kCodeOk) {
    PasswordMessage failure;
    if (IsFailing(ReadPasswordState(&failure))) return Refusal(failure, PasswordField::OldPassword);
    if (CodeMatches(oldPassword, storedCode_) != kCodeOk) {
      return Refusal(BoxStyle::Error, kInvalidOld, PasswordField::OldPassword);
    }
  }
  std::string code;
  CodeOfCopy(newPassword, code);  // without a table the code is "00000000" and nothing matches it
  // The repetition is compared by code: "Secret" and "SECRET" agree.
  if (CodeMatches(again, code) != kCodeOk)
    return Refusal(BoxStyle::Error, kNoMatch, PasswordField::NewPassword);
  // A file holding this code would read back as NotSetUp, and the next save would ask for a new
  // password again.
  if (CodeMatches(kInstallationPassword, code) == kCodeOk) {
    return Refusal(BoxStyle::Error, kInstallationRefused, PasswordField::NewPassword);
  }
  PasswordMessage failure;
  if (!TakeNewCode(code, newPassword, failure)) return Refusal(failure, PasswordField::OldPassword);
  return Acceptance(code, Message(BoxStyle::Information, kSaved));
}

PasswordReply TPasswordStore::ChangeGuardD(std::string& oldPassword, std::string& newPassword,
                                           std::string& again) {
  using namespace texts::guardd;
  using Field = PasswordField;
  PasswordMessage failure;
  // A reading failure keeps the dialog open; the reader's message is all that is shown.
  if (!PrepareNewPassword(failure)) return Refusal(failure, Field::None);
  if (auto refused = RefuseEmptyField(oldPassword, newPassword, again,
                                      {kEmptyOld, kEmptyNew, kEmptyAgain}, true)) {
    return *refused;
  }
  if (!SameIgnoringCase(newPassword, again)) {
    return Refusal(BoxStyle::Error, kNoMatch, Field::NewPassword,
                   {Field::NewPassword, Field::NewPasswordAgain});
  }
  std::string oldCode;
  if (CodeOfCopy(oldPassword, oldCode) != kCodeOk) return OutOfMemoryReply();
  // Either the stored code or the master old password lets the change go on; the second works
  // without a readable password.dat.
  if (!SameIgnoringCase(oldCode, storedCode_) &&
      !SameIgnoringCase(oldPassword, kMasterOldPassword)) {
    PasswordReply reply =
        fileMissing_ ? Refusal(Message(BoxStyle::Error, kCannotFind + path_), Field::OldPassword)
                     : Refusal(Message(BoxStyle::Error, kInvalidOld), Field::OldPassword);
    reply.emptied = {Field::OldPassword};
    return reply;
  }
  // Letter case is ignored because the code ignores it too: any spelling would be stored as the
  // installation code and read back as NotSetUp.
  if (SameIgnoringCase(newPassword, kInstallationPassword)) {
    return Refusal(BoxStyle::Error, kInstallationRefused, Field::NewPassword,
                   {Field::NewPassword, Field::NewPasswordAgain});
  }
  std::string code;
  if (CodeOfCopy(newPassword, code) != kCodeOk) return OutOfMemoryReply();
  // A write failure keeps the dialog open after the writer's message; nothing changes.
  if (!TakeNewCode(code, newPassword, failure)) return Refusal(failure, Field::None);
  return Acceptance(code, Message(BoxStyle::Information, kSaved));
}

PasswordReply TPasswordStore::ChangeAdmin(std::string& oldPassword, std::string& newPassword,
                                          std::string& again) {
  using namespace texts::admin;
  using Field = PasswordField;
  if (auto refused = RefuseEmptyField(oldPassword, newPassword, again,
                                      {kEmptyOld, kEmptyNew, kEmptyAgain}, false)) {
    return *refused;
  }
  if (newPassword == kInstallationPassword)
    return Refusal(BoxStyle::Error, kInstallationRefused, Field::NewPassword);
  // Letter case counts here, unlike in the other two programs: "Secret" and "secret" are refused
  // although they give the same code.
  if (newPassword != again) return Refusal(BoxStyle::Error, kNoMatch, Field::NewPasswordAgain);
  // With the master old password the file is not read, so a missing or damaged password.dat can be
  // replaced.
  if (oldPassword != kMasterOldPassword) {
    PasswordMessage failure;
    // Unlike in VerifyAdmin, a reading failure leaves this dialog open.
    if (IsFailing(ReadPasswordState(&failure))) return Refusal(failure, Field::None);
    int match = CodeMatches(oldPassword, storedCode_);
    if (match == kCodeNoTable)
      return Refusal(BoxStyle::ErrorInformationIcon, kOutOfMemory, Field::OldPassword);
    if (match != kCodeOk) return Refusal(BoxStyle::Error, kInvalidOld, Field::OldPassword);
  }
  std::string code;
  // Each code asks for its own CRC table, so this can fail even after the old password was
  // checked.
  if (CodeOfCopy(newPassword, code) != kCodeOk) {
    return Refusal(BoxStyle::ErrorInformationIcon, kOutOfMemory, Field::NewPassword);
  }
  PasswordMessage failure;
  if (!TakeNewCode(code, newPassword, failure)) return Refusal(failure, Field::OldPassword);
  return Acceptance(code, Message(BoxStyle::PlainMessage, kSaved));
}
