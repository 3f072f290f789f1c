#include "platform/dos/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "platform/dos/system_text.h"

namespace dos {
namespace {

constexpr std::chrono::milliseconds kRetryPause{5};
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Whether the name still leads to the file that was locked: a holder removes the lock file
// before it lets go, so a lock taken on a removed file guards nothing and is taken anew.
bool StillNamed(int fd, const std::string& systemPath) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(systemPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

enum class Taken { Yes, Busy, Failed };

// Both kinds of lock where the file system has both, so that a program whose flock fails
// (a network file system) and one whose flock works still exclude each other; one kind
// alone where only one can be had. The open file's own record lock (F_OFD_SETLK) behaves as
// flock does; a system without it has the process's (F_SETLK).
Taken LockBothWays(int fd, int& error) {
  int flockError = 0;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Taken::Busy;
    flockError = errno;
    break;
  }
  struct flock record {};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  int result = ::fcntl(fd, F_OFD_SETLK, &record);
  if (result != 0 && errno == EINVAL) result = ::fcntl(fd, F_SETLK, &record);
  int recordError = result == 0 ? 0 : errno;
  if (recordError == EAGAIN || recordError == EACCES) {
    if (flockError == 0) ::flock(fd, LOCK_UN);
    return Taken::Busy;
  }
  if (flockError == 0 || recordError == 0) return Taken::Yes;
  // A lock file open for reading only can take no record lock: flock's is the reason then.
  error = recordError == EBADF ? flockError : recordError;
  return Taken::Failed;
}

enum class Made { Yes, Taken, Failed };

void GiveLockRights(int fd, const std::string& systemPath, const FileRights& rights) {
  if (rights.known)
    GiveRights(fd, {true, static_cast<std::uint32_t>(::geteuid()), rights.group, rights.mode & 0666});
  else
    GiveNewFileRights(fd, DirectoryOf(systemPath));
}

// Gives the name to a file made without one, never over another file; nullopt where the
// system links no such file (no /proc, no right to link by descriptor).
std::optional<Made> LinkUnnamed(int fd, const std::string& systemPath) {
  if (::linkat(fd, "", AT_FDCWD, systemPath.c_str(), AT_EMPTY_PATH) == 0) return Made::Yes;
  if (errno == EEXIST) return Made::Taken;
  const std::string byNumber = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, byNumber.c_str(), AT_FDCWD, systemPath.c_str(), AT_SYMLINK_FOLLOW) == 0) return Made::Yes;
  if (errno == EEXIST) return Made::Taken;
  return std::nullopt;
}

// The lock file made without a name, given its rights, then linked to its name: nothing is
// left under any other name when the program is killed part way. Nullopt where the file
// system or the system makes or links no such file.
std::optional<Made> CreateUnnamedWithRights(const std::string& systemPath, const FileRights& rights, int& fd) {
  fd = ::open(DirectoryOf(systemPath).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  GiveLockRights(fd, systemPath, rights);
  const std::optional<Made> linked = LinkUnnamed(fd, systemPath);
  if (linked != Made::Yes) {
    ::close(fd);
    fd = -1;
  }
  return linked;
}

// Makes the lock file with its rights already given, so that nobody ever finds it with the
// creator's bits alone (and refuses the save for a moment's "Permission denied"): made
// without a name where it can be, else under a random name beside it and moved to its name
// only then. Where the file system can move a file onto a name only when it is free neither
// way, it is made in place.
Made CreateWithRights(const std::string& systemPath, const FileRights& rights, int& fd, int& error) {
  if (const std::optional<Made> unnamed = CreateUnnamedWithRights(systemPath, rights, fd)) return *unnamed;
  const std::string scratch = systemPath + "." + RandomNamePart() + ".tmp";
  fd = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
  if (fd < 0) {
    error = errno;
    return errno == EEXIST ? Made::Taken : Made::Failed;
  }
  GiveLockRights(fd, systemPath, rights);
  int moved = ::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, systemPath.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno != EEXIST) {
    moved = ::link(scratch.c_str(), systemPath.c_str());
    if (moved == 0 || errno == EEXIST) ::unlink(scratch.c_str());
  }
  if (moved == 0) return Made::Yes;
  const int moveError = errno;
  ::unlink(scratch.c_str());
  ::close(fd);
  fd = -1;
  if (moveError == EEXIST) return Made::Taken;
  fd = ::open(systemPath.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
  if (fd < 0) {
    error = errno;
    return errno == EEXIST ? Made::Taken : Made::Failed;
  }
  GiveLockRights(fd, systemPath, rights);
  return Made::Yes;
}

}  // namespace

std::string KindOfNonFile(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

FileLock::Attempt FileLock::Refuse(LockRefusal::Cause cause, int error, std::string kind) {
  refusal_ = {cause, std::move(kind), error};
  errno = error;
  if (error) SetLastErrorFromErrno();
  else SetLastError(kErrorPermissionDenied);
  return Attempt::Refused;
}

FileLock::Attempt FileLock::TryOnce(const std::string& systemPath, const FileRights& rights) {
  struct stat named {};
  bool created = false;
  int fd = -1;
  if (::lstat(systemPath.c_str(), &named) == 0) {
    // Only a regular file is opened: a pipe would wait for a writer, a device could act.
    if (!S_ISREG(named.st_mode)) return Refuse(LockRefusal::Cause::NotAFile, 0, KindOfNonFile(named.st_mode));
    fd = ::open(systemPath.c_str(), O_RDWR | kOpenFlags);
    if (fd < 0 && errno == EACCES) fd = ::open(systemPath.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) return Attempt::Again;  // it has just changed
      return Refuse(LockRefusal::Cause::CannotOpen, errno);
    }
  } else if (errno == ENOENT) {
    int error = 0;
    switch (CreateWithRights(systemPath, rights, fd, error)) {
      case Made::Yes: created = true; break;
      case Made::Taken: return Attempt::Again;
      case Made::Failed: return Refuse(LockRefusal::Cause::CannotCreate, error);
    }
  } else {
    return Refuse(LockRefusal::Cause::CannotOpen, errno);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return Attempt::Again;
  }
  int error = 0;
  switch (LockBothWays(fd, error)) {
    case Taken::Yes:
      if (!StillNamed(fd, systemPath)) break;  // the holder before has just removed it
      fd_ = fd;
      foundLeft_ = !created;
      path_ = systemPath;
      return Attempt::Held;
    case Taken::Busy: ::close(fd); return Attempt::Busy;
    case Taken::Failed:
      if (created && StillNamed(fd, systemPath)) ::unlink(systemPath.c_str());
      ::close(fd);
      return Refuse(LockRefusal::Cause::NoLocks, error);
  }
  ::close(fd);
  return Attempt::Again;
}

LockResult FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait, const FileRights& rights) {
  Release();
  refusal_ = {};
  std::string systemPath;
  if (!ToSystemName(path, systemPath)) {
    refusal_ = {LockRefusal::Cause::CannotCreate, "", EINVAL};
    SetLastError(kErrorInvalidArgument);
    return LockResult::Refused;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    switch (TryOnce(systemPath, rights)) {
      case Attempt::Held: return LockResult::Held;
      case Attempt::Refused: return LockResult::Refused;
      case Attempt::Again:
        if (std::chrono::steady_clock::now() < deadline) continue;
        return LockResult::Busy;
      case Attempt::Busy: break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return LockResult::Busy;
    std::this_thread::sleep_for(kRetryPause);
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  if (StillNamed(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  foundLeft_ = false;
  path_.clear();
}

}  // namespace dos
