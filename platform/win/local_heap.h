// The program's local heap: small fixed blocks that a Windows program allocates for
// itself. Its room is the process's memory unless a test gives it a size, so that a
// program can be started with too little memory.
#pragma once

#include "platform/win/windows.h"

namespace win {

using HLOCAL = void*;
inline constexpr UINT LMEM_FIXED = 0x0000;

// A fixed block (the handle is its address), zero-filled; null when the heap cannot give it.
HLOCAL LocalAlloc(UINT flags, UINT bytes);
// Null once the block is freed; the block itself when it was not one of the heap's.
HLOCAL LocalFree(HLOCAL block);

// The heap's size in bytes from now on; a negative size ends the limit.
void SetLocalHeapSizeForTesting(long bytes);
// Bytes in blocks not freed yet.
long LocalHeapInUse();

}  // namespace win
