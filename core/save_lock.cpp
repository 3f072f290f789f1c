/*
 * Lets the TSaveLock objects of this program that have the same target share one lock file.
 * HeldLocks maps a target to its lock and number of takers: the first Take acquires the lock,
 * later ones add a taker, and the last destructor erases the entry and the lock with it. A failed
 * Take leaves no entry, so it can be tried again.
 */
#include "core/save_lock.h"

#include <map>
#include <memory>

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

}  // namespace

std::chrono::milliseconds SaveLockWait() { return lockWait; }
void SetSaveLockWait(std::chrono::milliseconds wait) { lockWait = wait; }

std::string TSaveLock::LockName(const std::string& target) {
  return dos::JoinPath(dos::DirectoryOf(target), "~" + dos::NameOf(target) + ".lck");
}

TSaveLock::TSaveLock(std::string target) : target_(std::move(target)) {}

TSaveLock::~TSaveLock() {
  if (!taken_) return;
  auto found = HeldLocks().find(target_);
  if (found != HeldLocks().end() && --found->second.takers == 0) HeldLocks().erase(found);
}

SaveLockState TSaveLock::Take() {
  if (taken_) return SaveLockState::Held;
  auto& held = HeldLocks();
  auto found = held.find(target_);
  if (found == held.end()) {
    auto lock = std::make_unique<dos::FileLock>();
    switch (lock->Acquire(LockName(target_), lockWait)) {
      case dos::LockResult::Busy: return SaveLockState::Busy;
      case dos::LockResult::Unavailable: return SaveLockState::Unavailable;
      case dos::LockResult::Held: break;
    }
    found = held.emplace(target_, HeldLock{std::move(lock), 0}).first;
  }
  // A whole save and the write inside it count 1, 2, then 1 and 0 as they end. A repeated Take on
  // one object adds nothing, to match its single decrement.
  ++found->second.takers;
  taken_ = true;
  return SaveLockState::Held;
}
