#include "tests/password/table_failure.h"

#include <new>

namespace {

int tablesLeft = -1;  // -1: nothing fails

}  // namespace

// Goes on to the throwing new, so that allocation and release stay a matching pair.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (tablesLeft == 0) return nullptr;
  if (tablesLeft > 0) --tablesLeft;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace test {

CrcTablesFail::CrcTablesFail(int left) { tablesLeft = left; }
CrcTablesFail::~CrcTablesFail() { tablesLeft = -1; }

}  // namespace test
