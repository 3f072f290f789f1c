#include "core/processor.h"

#if defined(__x86_64__)
// The C library's record of the processor, made once by the loader: asking the processor
// itself (the compiler's cpu-supports test) costs every program a start-up constructor of
// cpuid instructions, which a virtual machine traps one by one. The header is written for
// C, whose _Bool clang++ does not take as g++ does.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif

bool ProcessorHas(Instructions instructions) {
  switch (instructions) {
    case Instructions::Ssse3: return CPU_FEATURE_ACTIVE(SSSE3);
    case Instructions::Pclmul: return CPU_FEATURE_ACTIVE(PCLMULQDQ);
    case Instructions::Vpclmul: return CPU_FEATURE_ACTIVE(VPCLMULQDQ);
    case Instructions::Avx2: return CPU_FEATURE_ACTIVE(AVX2);
    case Instructions::Avx512f: return CPU_FEATURE_ACTIVE(AVX512F);
    case Instructions::Avx512bw: return CPU_FEATURE_ACTIVE(AVX512BW);
  }
  return false;
}
#else
bool ProcessorHas(Instructions) { return false; }
#endif
