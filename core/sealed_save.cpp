#include "core/sealed_save.h"

#include "core/crc_stamp.h"
#include "core/file_replacement.h"
#include "platform/dos/errors.h"

namespace {

SealedSaveResult Ended(SaveOutcome outcome, int error = 0, bool cannotCreate = false) {
  SealedSaveResult result;
  result.outcome = outcome;
  result.cannotCreate = cannotCreate;
  result.error = error;
  return result;
}

SealedSaveResult CannotCreate() { return Ended(SaveOutcome::WriteFailed, dos::LastError(), true); }

}  // namespace

SaveOutcome StampOutcome(int status) {
  if (status == kStampDone) return SaveOutcome::Saved;
  return status == kStampNoBuffer ? SaveOutcome::StampOutOfMemory : SaveOutcome::StampFailed;
}

SealedSaveResult SaveSealed(const std::string& profileName, const ContentsWriter& writeContents) {
  TFileReplacement replacement(profileName);
  // The steps fail in the order in which writing in place would have met each cause: a
  // profile that cannot be written first, then a stamp that could not be set.
  if (!replacement.CanReplace()) return CannotCreate();
  dos::File file;
  if (!replacement.Create(file)) {
    if (dos::LastError() == dos::kErrorBeingSaved) return Ended(SaveOutcome::Busy);
    const SaveLockRefusal& refusal = replacement.LockRefusal();
    if (refusal.file.empty() || refusal.what == SaveLockRefusal::What::Path) return CannotCreate();
    const bool directory = refusal.what == SaveLockRefusal::What::Directory;
    SealedSaveResult refused = Ended(directory ? SaveOutcome::DirectoryNotWritable : SaveOutcome::LockRefused);
    refused.refusal = refusal;
    return refused;
  }
  if (!writeContents(file)) return Ended(SaveOutcome::WriteFailed, dos::LastError());
  int status = StampNewVersion(replacement.TemporaryPath());
  if (status != kStampDone) return Ended(StampOutcome(status));
  // The flush and the rename are the stamp's own last steps: a disk problem like its own.
  if (!replacement.Commit()) return Ended(SaveOutcome::StampFailed, dos::LastError());
  if (!replacement.Confirmed()) return Ended(SaveOutcome::SavedUnconfirmed, replacement.ConfirmError());
  return {};
}
