// Makes the CRC table unobtainable, as when memory runs out: the table is the only thing
// the code under test allocates with the non-throwing new.
#pragma once

namespace test {

// While an object lives, the first `tablesLeft` tables are built and every later one fails.
class CrcTablesFail {
 public:
  explicit CrcTablesFail(int tablesLeft = 0);
  ~CrcTablesFail();
  CrcTablesFail(const CrcTablesFail&) = delete;
  CrcTablesFail& operator=(const CrcTablesFail&) = delete;
};

}  // namespace test
