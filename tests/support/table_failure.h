// Makes the CRC table or the stamp's work buffer unobtainable, as when memory runs out:
// they are the only things the code under test allocates with the non-throwing new (a
// stamp call takes its buffer first, then its table). A test program that includes this
// links tests/support/table_failure.cpp.
#pragma once

namespace test {

// While an object lives, the first `tablesLeft` of those allocations succeed and every
// later one fails.
class CrcTablesFail {
 public:
  explicit CrcTablesFail(int tablesLeft = 0);
  ~CrcTablesFail();
  CrcTablesFail(const CrcTablesFail&) = delete;
  CrcTablesFail& operator=(const CrcTablesFail&) = delete;
};

}  // namespace test
