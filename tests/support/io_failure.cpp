#include "tests/support/io_failure.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

int readsLeft = -1;  // -1: nothing fails
int readError = EIO;
int renamesBeforeFailure = -1;  // -1: nothing fails
bool closesFail = false;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
  static const auto real = Next<ssize_t (*)(int, void*, std::size_t)>("read");
  if (readsLeft == 0) {
    errno = readError;
    return -1;
  }
  if (readsLeft > 0) --readsLeft;
  return real(fd, buffer, count);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  if (renamesBeforeFailure == 0) {
    renamesBeforeFailure = -1;
    errno = EIO;
    return -1;
  }
  if (renamesBeforeFailure > 0) --renamesBeforeFailure;
  return real(from, to);
}

extern "C" int close(int fd) {
  static const auto real = Next<int (*)(int)>("close");
  int result = real(fd);
  if (closesFail && result == 0) {
    errno = EIO;
    return -1;
  }
  return result;
}

namespace test {

ReadsFail::ReadsFail(int left, int error) {
  readsLeft = left;
  readError = error;
}
ReadsFail::~ReadsFail() { readsLeft = -1; }
OneRenameFails::OneRenameFails(int before) { renamesBeforeFailure = before; }
OneRenameFails::~OneRenameFails() { renamesBeforeFailure = -1; }
ClosesFail::ClosesFail() { closesFail = true; }
ClosesFail::~ClosesFail() { closesFail = false; }

}  // namespace test
