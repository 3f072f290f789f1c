#include "tests/support/table_failure.h"

#include <new>

namespace {

int tablesLeft = -1;  // -1: nothing fails

// Goes on to the throwing new, so that allocation and release stay a matching pair.
template <void* (*Allocate)(std::size_t)>
void* FailingWhenArmed(std::size_t size) noexcept {
  if (tablesLeft == 0) return nullptr;
  if (tablesLeft > 0) --tablesLeft;
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void* Single(std::size_t size) { return ::operator new(size); }
void* Array(std::size_t size) { return ::operator new[](size); }

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return FailingWhenArmed<Single>(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return FailingWhenArmed<Array>(size); }

namespace test {

CrcTablesFail::CrcTablesFail(int left) { tablesLeft = left; }
CrcTablesFail::~CrcTablesFail() { tablesLeft = -1; }

}  // namespace test
