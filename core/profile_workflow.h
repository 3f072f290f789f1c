// Opening, validating and saving a profile, by the same steps in all three
// administrators, each with its own tests and ending in a named outcome. The front end
// supplies its dialogs through TWorkflowDialogs and shows each outcome's text.
#pragma once

#include <optional>
#include <string>

#include "core/administrator.h"
#include "core/os2_profile_file.h"
#include "core/outcomes.h"
#include "core/password.h"
#include "core/profile_settings.h"
#include "core/profile_store.h"
#include "core/save_lock.h"

// The dialogs that the steps need from a front end.
class TWorkflowDialogs {
 public:
  virtual ~TWorkflowDialogs() = default;
  // The kind question of a new profile, master profile offered first. False: cancelled.
  virtual bool AskKind(ProfileKind& kind) = 0;
  // A message of the password step (password.dat cannot be used) before or instead of
  // its dialog.
  virtual void ShowPasswordMessage(const PasswordMessage& message) = 0;
  // Runs the password dialog or the new-password dialog, driving the password store's
  // VerifyPassword or ChangePassword on each OK, until it is accepted (true, with the code
  // for AD_PASSWORD_STRING) or cancelled or abandoned (false).
  virtual bool RunPasswordDialog(PasswordDialog dialog, std::string& code) = 0;
  // The question of OverwriteQuestionText: the profile was saved by another program since
  // it was opened. True: overwrite those changes; false: the Save ends, nothing written.
  virtual bool ConfirmOverwrite() = 0;
};

struct OpenResult {
  OpenOutcome outcome = OpenOutcome::NoName;
  // The stamp did not match: the front end shows StampMismatch's text, then the profile
  // opens as outcome says.
  bool stampMismatch = false;
  ProfileSettings settings;  // for the four outcomes that open a dialog
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::PasswordNotConfirmed;
  bool cannotCreate = false;  // the OS/2 administrator could not create the file
  std::string refusedRecord;  // ValueRefused: the key of the value that was refused
  // LockRefused and DirectoryNotWritable: the lock file or directory, and why.
  std::string namedFile, reason;
};

// The outcome of a save whose lock was refused: LockRefused or DirectoryNotWritable, with
// what is named and why.
SaveResult RefusedSaveResult(const SaveLockRefusal& refusal);

// The text of a save's outcome as the administrator shows it, its %s filled: the refused
// record for ValueRefused, the file or directory and the reason for LockRefused and
// DirectoryNotWritable, the profile name for the others. Empty where it shows none.
std::string SaveResultText(Administrator administrator, const SaveResult& saved,
                           const std::string& profileName);

class TProfileWorkflow {
 public:
  // The Windows and DOS administrators work on their profile store; the OS/2 administrator
  // passes none and reads and writes the file itself.
  TProfileWorkflow(Administrator administrator, TProfileStore* store, TPasswordStore& passwords,
                   TWorkflowDialogs& dialogs);

  OpenResult Open(const std::string& name);
  // ValueRefused first when a value cannot be kept by the file. Then, under the profile's
  // save lock (Busy when another program keeps it, LockRefused or DirectoryNotWritable when
  // no lock can be had: never a save without it), the question when another program saved
  // the profile since it was opened (OverwriteDeclined), the password step, the records and
  // a sealed save: on any failure the profile on disk is as it was.
  SaveResult Save(ProfileKind kind, const ProfileSettings& settings);

  Administrator Owner() const { return administrator_; }
  const std::string& ProfileName() const { return name_; }
  // The OS/2 administrator's profile: settings, password code and kept lines.
  const Os2ProfileState& Os2State() const { return os2_; }

 private:
  enum class Existence { Exists, New, Refused };
  Existence Classify(const std::string& name, OpenOutcome& refusal);
  Existence ClassifyGuardW(const std::string& name, OpenOutcome& refusal);
  Existence ClassifyGuardD(const std::string& name, OpenOutcome& refusal);
  Existence ClassifyAdmin(const std::string& name, OpenOutcome& refusal);
  OpenResult OpenNew(const std::string& name);
  OpenResult OpenExisting(const std::string& name);
  std::optional<std::string> RefusedRecord(const ProfileSettings& settings);
  bool SavedElsewhereSinceOpened() const;
  bool RunPasswordStep(std::string& code);
  SaveResult CannotCreateResult(int error);
  SaveResult WriteThroughStore(ProfileKind kind, const ProfileSettings& settings,
                               const std::string& code);

  const Administrator administrator_;
  TProfileStore* store_;
  TPasswordStore& passwords_;
  TWorkflowDialogs& dialogs_;
  std::string name_;
  Os2ProfileState os2_;
  // What the profile was when it was opened or last saved here (none: no file), and the
  // command as it was read.
  std::optional<std::string> contentsAsOpened_;
  std::string commandAsOpened_;
};

