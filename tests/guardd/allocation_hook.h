// Makes chosen allocations of the test program fail, the way a full heap would: the
// allocator's failure handler is called, and the allocation is retried when it returns.
#pragma once

#include <cstddef>

namespace guardd_test {

// The next allocation of exactly this many bytes fails once.
void FailNextAllocationOfSize(std::size_t bytes);
// The next `times` attempts at allocations of this size fail.
void FailAllocationsOfSize(std::size_t bytes, int times);
// How many attempts failed since the last arming.
int FailedAllocations();

}  // namespace guardd_test
