// Makes the system's reads or closes fail, as a failing disk does (an input/output error
// unless another error is asked for), while an object lives. A test program that includes
// this links tests/support/io_failure.cpp, which stands in for the C library's read and
// close.
#pragma once

#include <cerrno>

namespace test {

// The first `readsLeft` reads succeed, every later one fails with the error number.
class ReadsFail {
 public:
  explicit ReadsFail(int readsLeft = 0, int error = EIO);
  ~ReadsFail();
  ReadsFail(const ReadsFail&) = delete;
  ReadsFail& operator=(const ReadsFail&) = delete;
};

// Every close releases its descriptor, as the system's does, and then reports failure.
class ClosesFail {
 public:
  ClosesFail();
  ~ClosesFail();
  ClosesFail(const ClosesFail&) = delete;
  ClosesFail& operator=(const ClosesFail&) = delete;
};

}  // namespace test
