/*
 * Wraps calloc and free with a table of block sizes, so that use can be counted, a limit applied
 * and foreign pointers recognised.
 */
#include "platform/win/local_heap.h"

#include <cstdlib>
#include <map>

namespace win {
namespace {

std::map<void*, UINT> blocks;
long inUse = 0;
long size = -1;

}  // namespace

HLOCAL LocalAlloc(UINT, UINT bytes) {
  if (size >= 0 && inUse + static_cast<long>(bytes) > size) return nullptr;
  // A request for 0 bytes still gets a block with its own address, but counts as 0 in use.
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (!block) return nullptr;
  blocks.emplace(block, bytes);
  inUse += bytes;
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  auto found = blocks.find(block);
  if (found == blocks.end()) return block;
  inUse -= found->second;
  blocks.erase(found);
  std::free(block);
  return nullptr;
}

void SetLocalHeapSizeForTesting(long bytes) { size = bytes; }
long LocalHeapInUse() { return inUse; }

}  // namespace win
