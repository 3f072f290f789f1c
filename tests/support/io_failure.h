// Makes the system's reads, renames or closes fail, as a failing disk does (an input/output error
// unless another error is asked for), or changes a file between two reads or before a lock,
// while an object lives. A test program that includes this links tests/support/io_failure.cpp,
// which stands in for the C library's read, pread, rename, fsync, close and flock.
#pragma once

#include <cerrno>
#include <functional>

namespace test {

// The first `readsLeft` reads (read or pread) succeed, every later one fails with the
// error number.
class ReadsFail {
 public:
  explicit ReadsFail(int readsLeft = 0, int error = EIO);
  ~ReadsFail();
  ReadsFail(const ReadsFail&) = delete;
  ReadsFail& operator=(const ReadsFail&) = delete;
};

// After `readsBefore` reads (read or pread), the action runs once, before the next read:
// another program changing the file while it is read.
class BetweenReads {
 public:
  BetweenReads(int readsBefore, std::function<void()> action);
  ~BetweenReads();
  BetweenReads(const BetweenReads&) = delete;
  BetweenReads& operator=(const BetweenReads&) = delete;
};

// The action runs once, before the next flock: another program letting go of a lock in the
// moment between the opening of its file and the taking of its lock.
class BeforeNextLock {
 public:
  explicit BeforeNextLock(std::function<void()> action);
  ~BeforeNextLock();
  BeforeNextLock(const BeforeNextLock&) = delete;
  BeforeNextLock& operator=(const BeforeNextLock&) = delete;
};

// After `renamesBefore` renames have succeeded, one rename fails as on a failing disk; the
// ones after it succeed again.
class OneRenameFails {
 public:
  explicit OneRenameFails(int renamesBefore = 0);
  ~OneRenameFails();
  OneRenameFails(const OneRenameFails&) = delete;
  OneRenameFails& operator=(const OneRenameFails&) = delete;
};

// Every flush of a directory (fsync) fails with an input/output error, as a disk that
// cannot confirm a rename; flushes of files go ahead.
class DirectoryFlushesFail {
 public:
  DirectoryFlushesFail();
  ~DirectoryFlushesFail();
  DirectoryFlushesFail(const DirectoryFlushesFail&) = delete;
  DirectoryFlushesFail& operator=(const DirectoryFlushesFail&) = delete;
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
