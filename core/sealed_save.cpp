#include "core/sealed_save.h"

#include "core/crc_stamp.h"
#include "core/file_replacement.h"
#include "platform/dos/errors.h"

namespace {

SealedSaveResult CannotCreate() {
  return {SaveOutcome::WriteFailed, true, dos::LastError()};
}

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
    if (dos::LastError() == dos::kErrorBeingSaved) return {SaveOutcome::Busy, false, 0};
    return CannotCreate();
  }
  if (!writeContents(file)) return {SaveOutcome::WriteFailed, false, dos::LastError()};
  int status = StampNewVersion(replacement.TemporaryPath());
  if (status != kStampDone) return {StampOutcome(status), false, 0};
  // The flush and the rename are the stamp's own last steps: a disk problem like its own.
  if (!replacement.Commit()) return {SaveOutcome::StampFailed, false, dos::LastError()};
  return {};
}
