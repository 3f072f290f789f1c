// Saving a profile so that a failure never loses it: the new contents and their stamp are
// written beside the profile and take its place only when both succeeded. On any failure
// the profile stays byte for byte as it was and no temporary file is left; the outcome is
// the one the failing step has in every administrator. Once the new version has taken the
// profile's name it is saved: a flush that fails after that is SavedUnconfirmed.
#pragma once

#include <functional>
#include <string>

#include "core/outcomes.h"
#include "core/save_lock.h"
#include "platform/dos/file.h"

struct SealedSaveResult {
  SaveOutcome outcome = SaveOutcome::Saved;
  // WriteFailed before anything was written: the profile could not be opened for output.
  bool cannotCreate = false;
  int error = 0;  // the DOS error number of a failed open or write
  SaveLockRefusal refusal;  // LockRefused or DirectoryNotWritable: what is named and why
};

// Writes the records into the open file and closes it; false when a write or the close
// failed (LastError() set).
using ContentsWriter = std::function<bool(dos::File& file)>;

SealedSaveResult SaveSealed(const std::string& profileName, const ContentsWriter& writeContents);

// The outcome of a SetStamp status: 0 saved, 7 out of memory, any other a disk problem.
SaveOutcome StampOutcome(int status);
