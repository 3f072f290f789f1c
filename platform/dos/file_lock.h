// An exclusive lock that programs agree on through a lock file: whoever holds it may change
// what the lock stands for, the others wait. The system drops the lock of a program that
// ends, however it ends, so a lock file left behind never blocks anyone.
//
// The lock is always taken or refused, never passed over: the lock file is opened without
// following a link and without waiting (a pipe at its name blocks nobody), only a regular
// file serves, and where the file system has no flock the record locks of fcntl stand in.
// Whatever keeps the lock from being had (something else at its name, a file the user may
// not open, a directory that takes no file, a file system without locks) is a refusal
// that says why.
#pragma once

#include <chrono>
#include <string>

#include "platform/dos/file_rights.h"

namespace dos {

enum class LockResult {
  Held,     // this object holds the lock
  Busy,     // another program held it for the whole wait
  Refused,  // the lock cannot be had: Refusal() says why
};

// Why a lock was refused.
struct LockRefusal {
  enum class Cause {
    None,
    NotAFile,        // something other than a regular file has the lock file's name
    CannotOpen,      // a lock file the user may not open (error)
    CannotCreate,    // no lock file can be made in the directory (error)
    NoLocks,         // the file system takes no lock of either kind (error)
  };
  Cause cause = Cause::None;
  std::string kind;  // NotAFile: what is there ("a directory", "a pipe", "a symbolic link", ...)
  int error = 0;     // the system's errno
};

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of the lock file at path, trying again until wait has passed. A lock
  // file it creates gets the group and the read and write bits of `rights` (those of the
  // file it guards), or a new file's where the guarded file does not exist yet, so that
  // whoever may save that file may take its lock.
  LockResult Acquire(const std::string& path, std::chrono::milliseconds wait, const FileRights& rights);
  // Removes the lock file and gives up the lock: the directory is as it was.
  void Release();
  bool Held() const { return fd_ >= 0; }
  // Whether the lock file was there already when the lock was taken: left by a holder that
  // ended without releasing it (or made that moment by a taker who then lost the lock to
  // this one). A lock file this object made itself, or one released cleanly, says false.
  bool FoundLeft() const { return foundLeft_; }
  const LockRefusal& Refusal() const { return refusal_; }

 private:
  enum class Attempt { Held, Busy, Again, Refused };
  Attempt TryOnce(const std::string& systemPath, const FileRights& rights);
  Attempt Refuse(LockRefusal::Cause cause, int error, std::string kind = {});

  int fd_ = -1;
  bool foundLeft_ = false;
  std::string path_;  // in the system's encoding
  LockRefusal refusal_;
};

// The words for what stands at a name that is not a regular file ("a directory", ...).
std::string KindOfNonFile(unsigned mode);

}  // namespace dos
