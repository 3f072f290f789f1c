// Makes the system's reads or closes fail with an input/output error, as a failing disk
// does, while an object lives. A test program that includes this links
// tests/support/io_failure.cpp, which stands in for the C library's read and close.
#pragma once

namespace test {

// The first `readsLeft` reads succeed, every later one fails.
class ReadsFail {
 public:
  explicit ReadsFail(int readsLeft = 0);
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
