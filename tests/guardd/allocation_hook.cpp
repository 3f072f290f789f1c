/*
 * Replaces the program's global operator new and delete with malloc and free, so that a test can
 * make allocations of one exact size fail. Arming sets a size and a count, which Allocate() uses
 * up one refusal at a time, calling the new-handler after each as the standard allocator does. The
 * state is plain global data without locking.
 */
#include "tests/guardd/allocation_hook.h"

#include <cstdlib>
#include <new>

namespace guardd_test {
namespace {

std::size_t failingSize = 0;
int failuresLeft = 0;
int failed = 0;

bool ShouldFail(std::size_t bytes) {
  if (failuresLeft <= 0 || bytes != failingSize) return false;
  --failuresLeft;
  ++failed;
  return true;
}

void* Allocate(std::size_t bytes) {
  // malloc(0) may return null, which would look like a full heap.
  if (bytes == 0) bytes = 1;
  for (;;) {
    if (!ShouldFail(bytes)) {
      if (void* p = std::malloc(bytes)) return p;
    }
    // Read anew in each round, since a handler may install another or remove itself; without one
    // the loop ends in bad_alloc.
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void FailNextAllocationOfSize(std::size_t bytes) { FailAllocationsOfSize(bytes, 1); }

void FailAllocationsOfSize(std::size_t bytes, int times) {
  failingSize = bytes;
  failuresLeft = times;
  failed = 0;
}

int FailedAllocations() { return failed; }

}  // namespace guardd_test

void* operator new(std::size_t bytes) { return guardd_test::Allocate(bytes); }
void* operator new[](std::size_t bytes) { return guardd_test::Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The non-throwing forms go through the same hook, so that every allocation is freed by
// the allocator that made it.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return guardd_test::Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
