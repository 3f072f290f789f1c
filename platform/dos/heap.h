// The heap as the DOS run-time showed it: how much is left, and the handler the
// allocator calls when a request cannot be met.
#pragma once

namespace dos {

// Bytes the program may still allocate. The real figure is what the address-space
// and data limits leave, or else the memory the system reports available.
long FarCoreLeft();

// Makes FarCoreLeft() answer a fixed figure (a negative figure ends the override), so
// that a start-up with too little memory can be tried.
void SetFarCoreLeftForTesting(long bytes);

// The allocator's failure handler: called when an allocation fails; when it returns,
// the allocation is tried again. Returns the handler it replaces.
using AllocationFailureHandler = void (*)();
AllocationFailureHandler SetAllocationFailureHandler(AllocationFailureHandler handler);
AllocationFailureHandler CurrentAllocationFailureHandler();

}  // namespace dos
