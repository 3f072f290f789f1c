#include "platform/dos/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/dos/errors.h"
#include "platform/dos/system_text.h"

namespace dos {
namespace {

constexpr std::chrono::milliseconds kRetryPause{5};

// Whether the name still leads to the file that was locked: a holder removes the lock file
// before it lets go, so a lock taken on a removed file guards nothing and is taken anew.
bool StillNamed(int fd, const std::string& systemPath) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(systemPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

LockResult FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
  Release();
  std::string systemPath;
  if (!ToSystemName(path, systemPath)) {
    SetLastError(kErrorInvalidArgument);
    return LockResult::Unavailable;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int fd = ::open(systemPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      SetLastErrorFromErrno();
      return LockResult::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillNamed(fd, systemPath)) {
        fd_ = fd;
        path_ = systemPath;
        return LockResult::Held;
      }
      ::close(fd);
      continue;  // the holder before has just removed it: at once with a new one
    }
    if (errno != EWOULDBLOCK) {
      SetLastErrorFromErrno();  // a file system without locks
      ::close(fd);
      return LockResult::Unavailable;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return LockResult::Busy;
    std::this_thread::sleep_for(kRetryPause);
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace dos
