/*
 * Keeps one lock per target for the whole program, in a map that counts its takers. The first Take
 * for a target tests the directory, acquires the lock file and enters it in the map; further
 * TSaveLock objects for the same target only raise the count. Each destructor of a taken lock
 * lowers it, and the last one erases the entry and with it the FileLock. A failed Take leaves its
 * reason in refusal_ and the error number in LastError().
 */
#include "core/save_lock.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "platform/dos/file_lock.h"

namespace {

std::chrono::milliseconds lockWait{5000};

// The locks this program holds, by target, and how many takers share each.
struct HeldLock {
  std::unique_ptr<dos::FileLock> lock;
  int takers = 0;
};
std::map<std::string, HeldLock>& HeldLocks() {
  static std::map<std::string, HeldLock> held;
  return held;
}

using What = SaveLockRefusal::What;

bool IsPermissionError(int posixError) { return posixError == EACCES || posixError == EPERM || posixError == EROFS; }

SaveLockRefusal RefusalOf(const dos::LockRefusal& refusal, const std::string& lockName) {
  using Cause = dos::LockRefusal::Cause;
  // Read before the further calls below, which could change the number.
  const int error = dos::LastError();
  if (refusal.cause == Cause::NotAFile) return {What::LockFile, lockName, refusal.kind + ", not a file", error};
  if (refusal.cause == Cause::CannotCreate) {
    const std::string directory = dos::DirectoryOf(lockName);
    if (IsPermissionError(refusal.error)) return {What::Directory, directory, std::strerror(refusal.error), error};
    if (refusal.error == ENOENT || refusal.error == ENOTDIR) return {What::Path, directory, "", error};
  }
  // Other creation errors end here too: ENOSPC, for example, names the lock file and gives the
  // system's text.
  return {What::LockFile, lockName, std::strerror(refusal.error), error};
}

// Whether new files can be made in the directory; the refusal when not.
bool DirectoryTakesFiles(const std::string& directory, SaveLockRefusal& refusal) {
  if (dos::CanCreateIn(directory)) return true;
  const int error = dos::LastError();
  const bool permission = error == dos::kErrorPermissionDenied;
  refusal = {permission ? What::Directory : What::Path, directory, dos::ErrorText(error), error};
  return false;
}

}  // namespace

std::chrono::milliseconds SaveLockWait() { return lockWait; }
void SetSaveLockWait(std::chrono::milliseconds wait) { lockWait = wait; }

std::string TSaveLock::LockName(const std::string& target) {
  return dos::JoinPath(dos::DirectoryOf(target), "~" + dos::NameOf(target) + ".lck");
}

TSaveLock::TSaveLock(std::string target) : target_(std::move(target)) {}

TSaveLock::~TSaveLock() {
  // After Busy or Refused nothing was counted, so nothing may be given back.
  if (!taken_) return;
  auto found = HeldLocks().find(target_);
  if (found != HeldLocks().end() && --found->second.takers == 0) HeldLocks().erase(found);
}

SaveLockState TSaveLock::Take(std::chrono::milliseconds wait) {
  // A repeated Take on one object must not count again, because its destructor lowers the count
  // only once.
  if (taken_) return SaveLockState::Held;
  auto& held = HeldLocks();
  auto found = held.find(target_);
  if (found == held.end()) {
    // A directory the user cannot write takes no new version: said as such, before the
    // lock or anything else is tried.
    if (!DirectoryTakesFiles(dos::DirectoryOf(target_), refusal_)) return SaveLockState::Refused;
    auto lock = std::make_unique<dos::FileLock>();
    switch (lock->Acquire(LockName(target_), wait, dos::RightsOf(target_))) {
      case dos::LockResult::Busy: return SaveLockState::Busy;
      case dos::LockResult::Refused:
        refusal_ = RefusalOf(lock->Refusal(), LockName(target_));
        // Set again after RefusalOf's own calls, so that the caller finds the number that goes
        // with the refusal.
        dos::SetLastError(refusal_.error);
        return SaveLockState::Refused;
      case dos::LockResult::Held: break;
    }
    // Entered only once the lock is held, with no takers yet; the increment below counts this one.
    found = held.emplace(target_, HeldLock{std::move(lock), 0}).first;
  }
  ++found->second.takers;
  taken_ = true;
  return SaveLockState::Held;
}

bool TSaveLock::FoundLeftBehind() const {
  if (!taken_) return false;
  auto found = HeldLocks().find(target_);
  // Sharers all get the answer of the one Acquire that took the lock.
  return found != HeldLocks().end() && found->second.lock->FoundLeft();
}
