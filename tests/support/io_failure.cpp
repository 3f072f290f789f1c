#include "tests/support/io_failure.h"

#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace {

int readsLeft = -1;  // -1: nothing fails
int readError = EIO;
int readsBeforeAction = -1;  // -1: no action waits
std::function<void()> actionBetweenReads;
std::function<void()> actionBeforeLock;
int renamesBeforeFailure = -1;  // -1: nothing fails
bool closesFail = false;
bool directoryFlushesFail = false;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// What every read goes through first; false when it is to fail.
bool ReadGoesAhead() {
  if (readsBeforeAction == 0) {
    // Disarmed before the action runs, so that reads made by the action itself do not start it
    // again.
    readsBeforeAction = -1;
    actionBetweenReads();
  } else if (readsBeforeAction > 0) {
    --readsBeforeAction;
  }
  if (readsLeft == 0) {
    errno = readError;
    return false;
  }
  if (readsLeft > 0) --readsLeft;
  return true;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
  static const auto real = Next<ssize_t (*)(int, void*, std::size_t)>("read");
  return ReadGoesAhead() ? real(fd, buffer, count) : -1;
}

// Where the file offset is 64 bits wide, pread and pread64 are one function of two names.
extern "C" ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
  return ReadGoesAhead() ? real(fd, buffer, count, offset) : -1;
}

extern "C" ssize_t pread64(int fd, void* buffer, std::size_t count, off64_t offset) {
  static const auto real = Next<ssize_t (*)(int, void*, std::size_t, off64_t)>("pread64");
  return ReadGoesAhead() ? real(fd, buffer, count, offset) : -1;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  // With a count of 1, the first rename lowers it to 0 and goes through, the second fails and sets
  // -1, the third goes through.
  if (renamesBeforeFailure == 0) {
    renamesBeforeFailure = -1;
    errno = EIO;
    return -1;
  }
  if (renamesBeforeFailure > 0) --renamesBeforeFailure;
  return real(from, to);
}

extern "C" int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  struct stat info {};
  if (directoryFlushesFail && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int close(int fd) {
  static const auto real = Next<int (*)(int)>("close");
  int result = real(fd);
  // A close that really failed keeps its own errno.
  if (closesFail && result == 0) {
    errno = EIO;
    return -1;
  }
  return result;
}

extern "C" int flock(int fd, int operation) noexcept {
  static const auto real = Next<int (*)(int, int)>("flock");
  if (actionBeforeLock) std::exchange(actionBeforeLock, nullptr)();
  return real(fd, operation);
}

namespace test {

ReadsFail::ReadsFail(int left, int error) {
  readsLeft = left;
  readError = error;
}
ReadsFail::~ReadsFail() { readsLeft = -1; }
BetweenReads::BetweenReads(int before, std::function<void()> action) {
  actionBetweenReads = std::move(action);
  readsBeforeAction = before;
}
BetweenReads::~BetweenReads() { readsBeforeAction = -1; }
BeforeNextLock::BeforeNextLock(std::function<void()> action) { actionBeforeLock = std::move(action); }
BeforeNextLock::~BeforeNextLock() { actionBeforeLock = nullptr; }
OneRenameFails::OneRenameFails(int before) { renamesBeforeFailure = before; }
OneRenameFails::~OneRenameFails() { renamesBeforeFailure = -1; }
DirectoryFlushesFail::DirectoryFlushesFail() { directoryFlushesFail = true; }
DirectoryFlushesFail::~DirectoryFlushesFail() { directoryFlushesFail = false; }
ClosesFail::ClosesFail() { closesFail = true; }
ClosesFail::~ClosesFail() { closesFail = false; }

}  // namespace test
