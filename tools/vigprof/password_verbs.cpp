// seal, passwd and challenge: the administrator's password on the command line, by the
// Windows administrator's rules and in its words.
#include <cstdio>
#include <string>

#include "core/challenge.h"
#include "core/crc_stamp.h"
#include "core/outcomes.h"
#include "core/save_lock.h"
#include "core/password.h"
#include "core/profile_workflow.h"
#include "core/sealed_save.h"
#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "platform/dos/program_directory.h"
#include "tools/vigprof/file_batch.h"
#include "tools/vigprof/output.h"
#include "tools/vigprof/password_input.h"
#include "tools/vigprof/typed_text.h"
#include "tools/vigprof/verbs.h"

namespace {

constexpr int kExitRefused = 1;
constexpr Administrator kRules = Administrator::GuardW;

struct PasswordRequest {
  std::string directory;  // of password.dat
  Arguments operands;
  BatchOptions batch;  // seal only
};

// [--dir DIR] [--] OPERAND...; false with the reason for a usage error.
bool ParseRequest(const std::string& verb, const Arguments& args, PasswordRequest& request,
                  std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--dir") {
      if (i + 1 == args.size()) return error = verb + ": --dir needs a DIR", false;
      request.directory = args[++i];
    } else if (!optionsEnded && verb == "seal" && ParseBatchOption(arg, request.batch)) {
      // --continue or --stop: taken
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return error = verb + ": unknown option '" + arg + "'", false;
    } else {
      request.operands.push_back(arg);
    }
  }
  if (request.directory.empty()) request.directory = dos::ProgramDirectory();
  if (!dos::IsDirectory(request.directory)) {
    return error = verb + ": --dir " + request.directory + " is not a directory", false;
  }
  return true;
}

void PrintLine(const std::string& prefix, const char* text) {
  if (text) WriteLine(prefix + text);
}

// The password step of a Save: the password, or a new one when none is set up yet; asked
// once for all the files of a run.
bool PasswordStepPassed(TPasswordStore& store, TOnePasswordStep& password) {
  PasswordStepStart start = store.BeginSavePasswordStep();
  PrintPasswordMessage(start.message);
  std::string code;
  return start.dialog != PasswordDialog::None && password.Run(start.dialog, code);
}

bool NewPasswordSaved(TPasswordStore& store) {
  PasswordStepStart start = store.BeginNewPassword();
  PrintPasswordMessage(start.message);
  std::string code;
  return start.dialog == PasswordDialog::NewPassword &&
         RunPasswordDialogOnTerminal(store, PasswordDialog::NewPassword, code);
}

// The determine dialog on the terminal: asks for the password until a challenge is shown,
// the dialog refuses for good, or the input ends.
bool Determine(TPasswordStore& store, const std::string& input, std::string& challenge) {
  std::string typed = input;
  if (TrimBlanks(typed) == 0) {
    // The dialog refuses an empty input before it looks at the password.
    PrintPasswordMessage(ConfirmChallenge(store, input, std::string()).message);
    return false;
  }
  std::string password;
  while (ReadPassword("Password: ", password)) {
    PasswordReply reply = ConfirmChallenge(store, input, password);
    PrintPasswordMessage(reply.message);
    if (reply.verdict == PasswordVerdict::NewPasswordFirst) {
      reply = ResumeChallenge(store, input, NewPasswordSaved(store));
      PrintPasswordMessage(reply.message);
    }
    if (reply.verdict == PasswordVerdict::Accepted) {
      challenge = reply.challenge;
      return true;
    }
    if (reply.verdict != PasswordVerdict::Stay) return false;
  }
  return false;
}

// Seals one file: refused before the password is asked for when there is nothing to seal
// (a pipe would block and a device never ends); then, under the file's save lock from the
// password on, as a save replaces a file.
int SealOne(const std::string& file, const std::string& prefix, TPasswordStore& store,
            TOnePasswordStep& password) {
  if (!dos::Exists(file)) {
    WriteLine(stderr, "vigprof: " + file + ": " + dos::ErrorText(dos::kErrorNoSuchFile));
    return kExitUsage;
  }
  if (!dos::IsRegularFile(file)) {
    WriteLine(stderr, "vigprof: " + file + ": not a regular file (a pipe, a device or a directory)");
    return kExitUsage;
  }
  TSaveLock lock(dos::FollowLinks(file));
  switch (lock.Take()) {
    case SaveLockState::Held: break;
    case SaveLockState::Busy: PrintLine(prefix, SaveOutcomeText(kRules, SaveOutcome::Busy)); return kExitRefused;
    case SaveLockState::Refused:
      WriteLine(prefix + SaveResultText(kRules, RefusedSaveResult(lock.Refusal()), file));
      return kExitRefused;
  }
  if (!PasswordStepPassed(store, password)) {
    PrintLine(prefix, SaveOutcomeText(kRules, SaveOutcome::PasswordNotConfirmed));
    return kExitRefused;
  }
  int status = SetStamp(file);
  PrintLine(prefix, SaveOutcomeText(kRules, StampOutcome(status)));
  if (status != kStampDone)
    WriteLine(stderr, "vigprof: " + file + ": stamp status " + std::to_string(status));
  return status == kStampDone ? kExitOk : kExitRefused;
}

}  // namespace

int RunSeal(const Arguments& args) {
  PasswordRequest request;
  std::string error;
  if (!ParseRequest("seal", args, request, error)) return UsageError(error);
  if (request.operands.empty()) return UsageError("seal takes one FILE or more");
  TPasswordStore store(kRules, request.directory);
  TOnePasswordStep password(store);
  const char* refused = SaveOutcomeText(kRules, SaveOutcome::PasswordNotConfirmed);
  return ForEachFile(
      request.operands, request.batch,
      [&](const std::string& file, const std::string& prefix) { return SealOne(file, prefix, store, password); },
      [&] { return password.Failed(); }, refused);
}

int RunPasswd(const Arguments& args) {
  PasswordRequest request;
  std::string error;
  if (!ParseRequest("passwd", args, request, error)) return UsageError(error);
  if (!request.operands.empty()) return UsageError("passwd takes no operand");
  TPasswordStore store(kRules, request.directory);
  return NewPasswordSaved(store) ? kExitOk : kExitRefused;
}

int RunChallenge(const Arguments& args) {
  PasswordRequest request;
  std::string error;
  if (!ParseRequest("challenge", args, request, error)) return UsageError(error);
  if (request.operands.size() > 1) return UsageError("challenge takes at most one INPUT");
  std::string input = TodaysChallengeInput();
  if (!request.operands.empty()) {
    if (!TypedTextToOem(request.operands.front(), "the challenge input", input, error)) {
      ReportRefusedText(error);
      return kExitUsage;
    }
    input = input.substr(0, kMaxTypedLength);
  }
  TPasswordStore store(kRules, request.directory);
  PasswordStepStart start = BeginDeterminePassword(store);
  PrintPasswordMessage(start.message);
  std::string challenge;
  if (start.dialog != PasswordDialog::DeterminePassword || !Determine(store, input, challenge)) {
    return kExitRefused;
  }
  WriteLine(challenge);
  return kExitOk;
}
