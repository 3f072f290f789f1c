/*
 * Answers how much memory is left from the first source that yields a figure: the override set for
 * tests, the address-space limit less what the process already maps, then the memory the system
 * reports available, and LONG_MAX when none of these can be had. The failure handler is kept by
 * the C++ run-time as its own new-handler, so nothing is stored for it here.
 */
#include "platform/dos/heap.h"

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace dos {
namespace {

long forcedCoreLeft = -1;

// A field of /proc/self/status or /proc/meminfo in kB, as bytes; -1 when absent.
long ReadKilobytes(const char* file, const char* field) {
  std::FILE* in = std::fopen(file, "r");
  if (!in) return -1;
  char line[256];
  long value = -1;
  std::size_t fieldLength = std::char_traits<char>::length(field);
  while (std::fgets(line, sizeof line, in)) {
    if (std::char_traits<char>::compare(line, field, fieldLength) == 0) {
      value = std::strtol(line + fieldLength, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(in);
  return value;
}

long Clamp(unsigned long long bytes) {
  return bytes > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(bytes);
}

}  // namespace

long FarCoreLeft() {
  if (forcedCoreLeft >= 0) return forcedCoreLeft;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    long used = ReadKilobytes("/proc/self/status", "VmSize:");
    if (used >= 0) {
      // The comparison comes first because rlim_t is unsigned: with a limit of 100 MB and 120 MB
      // already mapped, the subtraction would wrap to a huge figure instead of giving 0.
      return limit.rlim_cur > static_cast<rlim_t>(used) ? Clamp(limit.rlim_cur - used) : 0;
    }
  }
  long available = ReadKilobytes("/proc/meminfo", "MemAvailable:");
  return available >= 0 ? available : LONG_MAX;
}

void SetFarCoreLeftForTesting(long bytes) { forcedCoreLeft = bytes; }

AllocationFailureHandler SetAllocationFailureHandler(AllocationFailureHandler handler) {
  return std::set_new_handler(handler);
}

AllocationFailureHandler CurrentAllocationFailureHandler() { return std::get_new_handler(); }

}  // namespace dos
