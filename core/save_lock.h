// One file's saves never overlap, whichever administrator or tool saves it: each takes the
// file's save lock from its first step (the password) to its last rename. The lock is a
// file "~NAME.lck" beside the file; it is removed when the save ends, and one left by a save
// that died holds nobody up. Within one program the lock of a file is taken once; a step
// that locks again (the write of the new version, inside the whole save) shares it.
//
// A save is never made without its lock: where the lock cannot be had (something other
// than a regular file at its name, a lock file the user may not open, a file system without
// locks, a directory the user cannot write) the save is refused, and the refusal names the
// file or directory and why.
#pragma once

#include <chrono>
#include <string>

enum class SaveLockState {
  Held,
  Busy,     // another program saved the file for the whole wait
  Refused,  // no lock can be had: Refusal() says why
};

// Why a save cannot be made, in the user's words.
struct SaveLockRefusal {
  enum class What {
    LockFile,   // the lock file cannot be used
    Directory,  // the user may not write the file's directory: nothing can be saved there
    // No directory is there (missing, or a file in its place): the save fails as writing
    // the file there fails, with that write's own message (error).
    Path,
  };
  What what = What::LockFile;
  std::string file;    // the directory or the lock file, as the program names it
  std::string reason;  // "a directory, not a file", or the system's text of the error
  int error = 0;       // the DOS error number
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

  SaveLockState Take() { return Take(SaveLockWait()); }
  SaveLockState Take(std::chrono::milliseconds wait);
  const SaveLockRefusal& Refusal() const { return refusal_; }
  // Whether, once taken, the lock file was found left behind when this program took the
  // lock: a save that died may have left its files beside the target. A save that ends,
  // however it ends short of dying, removes its lock file, so false says nothing was left.
  bool FoundLeftBehind() const;
  // The name of the lock file of a target.
  static std::string LockName(const std::string& target);

 private:
  std::string target_;
  bool taken_ = false;
  SaveLockRefusal refusal_;
};
