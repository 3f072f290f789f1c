// The named outcomes of opening and saving a profile, and each administrator's text for
// them. The core ends in an outcome; the front end shows its text with its own box.
#pragma once

#include "core/administrator.h"

enum class OpenOutcome {
  NoName,
  BlankInName,   // the DOS administrator only
  NoDrive,       // the Windows administrator only
  BadPath,
  AccessDenied,  // the DOS administrator only
  CannotRead,    // the OS/2 administrator only
  NotAProfile,
  // More records than a profile can hold, or a file larger than any profile: refused
  // before it is read whole.
  TooLarge,
  StampMismatch,  // information: the profile still opens
  NewMaster,
  NewUser,
  OpenedMaster,
  OpenedUser,
  Cancelled,  // the kind question of a new profile was cancelled: nothing happens
};

enum class SaveOutcome {
  // A value holds a character that a profile cannot keep (see IsStorableValue): refused
  // before the password step, nothing written.
  ValueRefused,
  PasswordNotConfirmed,
  // Another program kept the profile's save lock for the whole wait: nothing written.
  Busy,
  // No save lock can be had (core/save_lock.h): nothing written, the text names the lock
  // file and why (%s, %s).
  LockRefused,
  // The profile's directory cannot be written: nothing written, the text names it and why
  // (%s, %s).
  DirectoryNotWritable,
  // The profile's name is reached through a link that the system's protection of links
  // refuses (another user's link in a directory everyone may write): nothing written, the
  // text names the link (%s).
  LinkRefused,
  // The profile was saved by another program since it was opened, and the user chose not
  // to overwrite it: nothing written, the dialog stays.
  OverwriteDeclined,
  WriteFailed,
  StampOutOfMemory,
  StampFailed,
  Saved,
  // Saved, the new profile in place, but the system could not confirm that its rename is
  // on the disk (the directory's flush failed): a warning, not a failure.
  SavedUnconfirmed,
};

// Whether the profile on disk is the one this save wrote.
inline bool IsSaved(SaveOutcome outcome) {
  return outcome == SaveOutcome::Saved || outcome == SaveOutcome::SavedUnconfirmed;
}

// The text an administrator shows for an outcome; nullptr where it shows none of its own
// (the store's or the password step's messages stand alone, or the check does not exist
// there). Texts with %s take the typed profile name; ValueRefused's takes the record's key,
// LockRefused's and DirectoryNotWritable's the file or directory and the reason.
const char* OpenOutcomeText(Administrator administrator, OpenOutcome outcome);
const char* SaveOutcomeText(Administrator administrator, SaveOutcome outcome);

// The question before a save overwrites what another program saved since the profile was
// opened (%s: the profile name), in each administrator's words.
const char* OverwriteQuestionText(Administrator administrator);

// The OS/2 administrator words a file that it cannot create differently from a write
// that fails.
inline constexpr char kAdminCannotCreateText[] = "Current settings file could not be opened";

// Outcomes that open a profile dialog.
inline bool OpensDialog(OpenOutcome outcome) {
  return outcome == OpenOutcome::NewMaster || outcome == OpenOutcome::NewUser ||
         outcome == OpenOutcome::OpenedMaster || outcome == OpenOutcome::OpenedUser;
}
