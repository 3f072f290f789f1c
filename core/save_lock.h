// One file's saves never overlap, whichever administrator or tool saves it: each takes the
// file's save lock from its first step (the password) to its last rename. The lock is a
// file "~NAME.lck" beside the file; it is removed when the save ends, and one left by a save
// that died holds nobody up. Within one program the lock of a file is taken once; a step
// that locks again (the write of the new version, inside the whole save) shares it.
#pragma once

#include <chrono>
#include <string>

enum class SaveLockState {
  Held,
  Busy,  // another program saved the file for the whole wait
  // No lock file can be made (a directory that takes no new file): the save goes on and
  // fails at its own first write, with that write's message.
  Unavailable,
};

// How long a save waits for another program's save of the same file.
std::chrono::milliseconds SaveLockWait();
void SetSaveLockWait(std::chrono::milliseconds wait);

class TSaveLock {
 public:
  // The file that is saved, its links followed.
  explicit TSaveLock(std::string target);
  ~TSaveLock();
  TSaveLock(const TSaveLock&) = delete;
  TSaveLock& operator=(const TSaveLock&) = delete;

  SaveLockState Take();
  // The name of the lock file of a target.
  static std::string LockName(const std::string& target);

 private:
  std::string target_;
  bool taken_ = false;
};
