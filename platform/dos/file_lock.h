// An exclusive lock that programs agree on through a lock file: whoever holds it may change
// what the lock stands for, the others wait. The system drops the lock of a program that
// ends, however it ends, so a lock file left behind never blocks anyone.
#pragma once

#include <chrono>
#include <string>

namespace dos {

enum class LockResult {
  Held,         // this object holds the lock
  Busy,         // another program held it for the whole wait
  Unavailable,  // no lock file can be made there (LastError() set): nobody can hold it
};

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of the lock file at path, trying again until wait has passed.
  LockResult Acquire(const std::string& path, std::chrono::milliseconds wait);
  // Removes the lock file and gives up the lock: the directory is as it was.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;  // in the system's encoding
};

}  // namespace dos
