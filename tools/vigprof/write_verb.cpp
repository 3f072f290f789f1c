// write: opens a profile as one administrator would, makes the changes its profile dialog
// would make, and saves it by that administrator's rules, password step included.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/profile_workflow.h"
#include "platform/dos/program_directory.h"
#include "tools/vigprof/file_batch.h"
#include "tools/vigprof/output.h"
#include "tools/vigprof/password_input.h"
#include "tools/vigprof/typed_text.h"
#include "tools/vigprof/verbs.h"

namespace {

constexpr int kExitNotSaved = 1;
// Another program saved the file since it was read and --overwrite was not given.
constexpr int kExitSavedElsewhere = 3;
// Another program was saving the file for the whole wait.
constexpr int kExitBeingSaved = 4;

// The line of a file that one of several was not saved for want of the password, where
// the administrator has no text of its own.
constexpr char kNotConfirmedText[] = "not saved: the password was not confirmed";

struct FlagChange {
  int index;
  int value;
};

struct WriteRequest {
  Administrator administrator = Administrator::GuardW;
  std::optional<ProfileKind> kind;
  std::vector<FlagChange> changes;
  std::optional<std::string> command;
  bool defaults = false;
  bool overwrite = false;
  std::string directory;
  Arguments files;
  BatchOptions batch;
};

int SettingIndexOf(const std::string& key) {
  for (int i = 0; i < kSettingCount; ++i)
    if (key == kSettings[i].key) return i;
  return -1;
}

// Parses --set KEY=1|0|unset; false with the reason when it is no such change.
bool ParseChange(const std::string& text, FlagChange& change, std::string& error) {
  auto equals = text.find('=');
  std::string key = text.substr(0, equals);
  change.index = SettingIndexOf(key);
  if (equals == std::string::npos || change.index < 0) {
    error = "--set takes KEY=1, KEY=0 or KEY=unset with one of the twelve setting keys";
    return false;
  }
  std::string value = text.substr(equals + 1);
  if (value == "1") change.value = kFlagSet;
  else if (value == "0") change.value = kFlagCleared;
  else if (value == "unset") change.value = kFlagNotSet;
  else {
    error = "--set " + key + " takes 1, 0 or unset";
    return false;
  }
  return true;
}

bool ParseWrite(const Arguments& args, WriteRequest& request, std::string& error) {
  bool administratorGiven = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      request.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (ParseBatchOption(arg, request.batch)) {
      // --continue or --stop: taken
    } else if (arg == "--as" && hasValue) {
      if (!ParseAdministrator(args[++i], request.administrator))
        return error = "--as takes guardw, guardd or admin", false;
      administratorGiven = true;
    } else if (arg == "--master" || arg == "--user") {
      ProfileKind kind = arg == "--master" ? ProfileKind::Master : ProfileKind::User;
      if (request.kind && *request.kind != kind) return error = "--master and --user exclude each other", false;
      request.kind = kind;
    } else if (arg == "--set" && hasValue) {
      FlagChange change;
      if (!ParseChange(args[++i], change, error)) return false;
      request.changes.push_back(change);
    } else if (arg == "--command" && hasValue) {
      std::string command;
      if (!TypedTextToOem(args[++i], "--command", command, error)) return false;
      request.command = command;
      if (request.command->size() > kMaxCommandLength)
        return error = "--command takes at most 256 characters", false;
    } else if (arg == "--defaults") {
      request.defaults = true;
    } else if (arg == "--overwrite") {
      request.overwrite = true;
    } else if (arg == "--dir" && hasValue) {
      request.directory = args[++i];
    } else {
      return error = "write: unknown or incomplete option '" + arg + "'", false;
    }
  }
  if (!administratorGiven) return error = "write needs --as guardw, guardd or admin", false;
  if (request.files.empty()) return error = "write takes one FILE or more", false;
  return true;
}

// Prints an administrator's text, with the profile name in place of its %s.
void PrintText(const std::string& prefix, const char* text, const std::string& name) {
  if (!text) return;
  std::string line = text;
  if (auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, name);  // at most one
  WriteLine(prefix + line);
}

// A file of several that this write refuses: its line on standard error. With one file
// it is the command line that is wrong.
int RefuseFile(const std::string& prefix, const std::string& reason) {
  if (prefix.empty()) return UsageError(reason);
  WriteLine(stderr, "vigprof: " + prefix + reason);
  return kExitUsage;
}

// The dialogs of the workflow on the terminal: the kind comes from the command line, the
// passwords are typed (or read from standard input), the messages printed.
class TerminalDialogs : public TWorkflowDialogs {
 public:
  TerminalDialogs(TOnePasswordStep& password, ProfileKind kind, bool overwrite)
      : password_(password), kind_(kind), overwrite_(overwrite) {}

  bool AskKind(ProfileKind& kind) override {
    asked_ = true;
    kind = kind_;
    return true;
  }
  void ShowPasswordMessage(const PasswordMessage& message) override { PrintPasswordMessage(message); }
  bool RunPasswordDialog(PasswordDialog dialog, std::string& code) override {
    return password_.Run(dialog, code);
  }
  // Nobody is asked on the command line: --overwrite answers the question beforehand.
  bool ConfirmOverwrite() override { return overwrite_; }
  bool Asked() const { return asked_; }

 private:
  TOnePasswordStep& password_;
  ProfileKind kind_;
  bool overwrite_;
  bool asked_ = false;
};

// In the DOS administrator's dialogs a changed box writes its whole group into the store.
void WriteGroup(TProfileStore& store, const ProfileSettings& settings, int changed) {
  for (int i = 0; i < kSettingCount; ++i) {
    if (std::string(kSettings[i].group) != kSettings[changed].group) continue;
    if (settings.flags[i] == kFlagNotSet)
      store.RemoveRecord(kSettings[i].key);
    else
      WriteFlag(store, kSettings[i].key, settings.flags[i]);
  }
}

// Makes the changes as the profile dialog would when the user makes them; false with the
// reason when that dialog offers no such change.
bool ApplyChanges(const WriteRequest& request, Administrator administrator, TProfileStore& store,
                  ProfileSettings& settings, std::string& error) {
  bool master = settings.kind == ProfileKind::Master;
  bool editsStore = administrator == Administrator::GuardD;
  if (request.defaults) {
    if (!master) return error = "--defaults: the user profile dialogs have no Default settings", false;
    ApplyDefaults(settings);
    if (editsStore) GuardDDefaultSettings(store);
  }
  for (const FlagChange& change : request.changes) {
    if (master && change.value == kFlagNotSet)
      return error = std::string("--set ") + kSettings[change.index].key + "=unset: a master profile sets every flag", false;
    settings.flags[change.index] = change.value;
    if (editsStore) WriteGroup(store, settings, change.index);
  }
  if (request.command) {
    settings.command = *request.command;
    if (editsStore) store.SetValue(record::kCommand, request.command->c_str());
  }
  return true;
}

// Opens, changes and saves one file; its exit status.
int WriteOne(const WriteRequest& request, const std::string& file, const std::string& prefix,
             TPasswordStore& passwords, TOnePasswordStep& password) {
  Administrator who = request.administrator;
  TProfileStore store(nullptr, [&prefix](const char* message) {
    WriteLine(prefix + message);
    return 0;
  }, StoreMessagesOf(who));
  TerminalDialogs dialogs(password, request.kind.value_or(ProfileKind::Master), request.overwrite);
  TProfileWorkflow flow(who, who == Administrator::Admin ? nullptr : &store, passwords, dialogs);

  OpenResult opened = flow.Open(file);
  if (!OpensDialog(opened.outcome)) {
    PrintText(prefix, OpenOutcomeText(who, opened.outcome), file);
    return kExitUsage;
  }
  if (opened.stampMismatch) PrintText(prefix, OpenOutcomeText(who, OpenOutcome::StampMismatch), file);
  if (!dialogs.Asked() && request.kind && *request.kind != opened.settings.kind)
    return RefuseFile(prefix, std::string("the file is a ") +
                                  (opened.settings.kind == ProfileKind::Master ? "master" : "user") + " profile");
  if (who == Administrator::GuardD) {
    if (opened.settings.kind == ProfileKind::Master) GuardDOpenMaster(store);
    else GuardDOpenUser(store);
  }
  ProfileSettings settings = opened.settings;
  std::string error;
  if (!ApplyChanges(request, who, store, settings, error)) return RefuseFile(prefix, error);
  if (who == Administrator::GuardD) settings = ReadSettings(store, who);

  SaveResult saved = flow.Save(settings.kind, settings);
  const std::string text = SaveResultText(who, saved, file);
  switch (saved.outcome) {
    case SaveOutcome::ValueRefused: WriteLine(stderr, prefix + text); return kExitUsage;
    case SaveOutcome::OverwriteDeclined:
      WriteLine(file + ": saved by another program since it was read; not saved (--overwrite saves it)");
      return kExitSavedElsewhere;
    case SaveOutcome::Busy: WriteLine(prefix + text); return kExitBeingSaved;
    case SaveOutcome::Saved:
    case SaveOutcome::SavedUnconfirmed: WriteLine(prefix + text); return kExitOk;
    default:
      // One of several files always has its line, where the administrator shows none.
      if (!text.empty()) WriteLine(prefix + text);
      else if (!prefix.empty()) WriteLine(prefix + (saved.outcome == SaveOutcome::PasswordNotConfirmed ? kNotConfirmedText : "not saved"));
      return kExitNotSaved;
  }
}

}  // namespace

int RunWrite(const Arguments& args) {
  WriteRequest request;
  std::string error;
  if (!ParseWrite(args, request, error)) return UsageError(error);
  Administrator who = request.administrator;
  std::string directory = request.directory.empty() ? dos::ProgramDirectory() : request.directory;
  TPasswordStore passwords(who, directory);
  TOnePasswordStep password(passwords);
  const char* refused = SaveOutcomeText(who, SaveOutcome::PasswordNotConfirmed);
  return ForEachFile(
      request.files, request.batch,
      [&](const std::string& file, const std::string& prefix) {
        return WriteOne(request, file, prefix, passwords, password);
      },
      [&] { return password.Failed(); }, refused ? refused : kNotConfirmedText);
}
