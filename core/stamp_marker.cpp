/*
 * Searches downwards from limit for the stamp marker, with four interchangeable searches behind
 * FindLastMarkerBy. A wide search takes whole blocks, filters their positions by first and last
 * letter and lets LastWholeMarker confirm the candidates from the highest down. The positions left
 * below the last whole block go to a narrower search: AVX-512 and AVX2 hand over to SSE2, and SSE2
 * to the bytewise loop. A marker need only start below limit, so its tail may be read from beyond
 * it.
 */
#include "core/stamp_marker.h"

#include <cstdint>
#include <cstring>

#include "core/crc_stamp.h"
#include "core/processor.h"

#if defined(__x86_64__)
#include <immintrin.h>
// Left undefined on other processors, where the wide searches drop out and the bytewise one serves
// alone.
#define VIGILOR_MARKER_WIDE 1
#endif

namespace {

constexpr unsigned char kFirst = kStampMarker[0];
constexpr unsigned char kFinal = kStampMarker[kStampMarkerLength - 1];

bool MarkerAt(const unsigned char* at) { return std::memcmp(at, kStampMarker, kStampMarkerLength) == 0; }

// Below p, byte by byte; the end of every wider search.
std::size_t FindBytewise(const unsigned char* data, std::size_t limit, std::size_t p) {
  // p is one past the highest position still to be tested, while limit serves only as the answer
  // for none. The two differ when a wide search has already covered the positions from p up.
  while (p > 0) {
    --p;
    if (data[p] == kFirst && MarkerAt(data + p)) return p;
  }
  return limit;
}

// The highest candidate of a step of up to 64 positions from p that is a whole marker, or
// none (SIZE_MAX).
std::size_t LastWholeMarker(const unsigned char* data, std::size_t p, std::uint64_t candidates) {
  while (candidates) {
    // The count of leading zeros is undefined for 0, which the loop condition keeps out.
    // Candidates 0x12 have bits 4 and 1 set: 59 leading zeros give bit 4 first, and once that is
    // cleared bit 1 follows.
    const int bit = 63 - __builtin_clzll(candidates);
    if (MarkerAt(data + p + bit)) return p + static_cast<std::size_t>(bit);
    candidates &= ~(std::uint64_t{1} << bit);
  }
  return SIZE_MAX;
}

// The wide searches compare every position's first and last letters with the marker's, a
// register of positions at a time, and the whole marker only where both agree. Steps of
// four registers are tested together, since almost none holds a candidate.

#if VIGILOR_MARKER_WIDE

std::size_t FindSse2(const unsigned char* data, std::size_t limit) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(kFirst));
  const __m128i final = _mm_set1_epi8(static_cast<char>(kFinal));
  // Bit i of the result stands for position at + i. The second load is shifted by the marker's
  // length less one, so that a marker's first and last letters meet in the same lane.
  auto candidates = [&](const unsigned char* at) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kStampMarkerLength - 1));
    return static_cast<std::uint64_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, final))));
  };
  std::size_t p = limit;
  // With limit 150 the blocks start at 86 and 22, and the 22 positions below go to the bytewise
  // search.
  while (p >= 64) {
    p -= 64;
    // The highest quarter goes into the highest bits, so that bit n means position p + n, as
    // LastWholeMarker expects.
    const std::uint64_t mask = candidates(data + p + 48) << 48 | candidates(data + p + 32) << 32 |
                               candidates(data + p + 16) << 16 | candidates(data + p);
    if (!mask) continue;
    const std::size_t at = LastWholeMarker(data, p, mask);
    if (at != SIZE_MAX) return at;
  }
  return FindBytewise(data, limit, p);
}

// The target attribute allows AVX2 instructions in this function without turning them on for the
// rest of the file, so it may be called only after the processor was found to have them.
__attribute__((target("avx2"))) std::size_t FindAvx2(const unsigned char* data, std::size_t limit) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(kFirst));
  const __m256i final = _mm256_set1_epi8(static_cast<char>(kFinal));
  auto candidates = [&](const unsigned char* at) __attribute__((target("avx2"))) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + kStampMarkerLength - 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(head, first), _mm256_cmpeq_epi8(tail, final));
  };
  auto bits = [](__m256i mask) __attribute__((target("avx2"))) {
    // The mask comes as a signed int. Without the step through 32 unsigned bits, a candidate in
    // lane 31 would make it negative and fill the upper 32 bits with false candidates.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(mask)));
  };
  std::size_t p = limit;
  while (p >= 128) {
    p -= 128;
    const __m256i c0 = candidates(data + p), c1 = candidates(data + p + 32);
    const __m256i c2 = candidates(data + p + 64), c3 = candidates(data + p + 96);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
    if (_mm256_testz_si256(any, any)) continue;
    // The upper 64 positions come first; the lower ones count only when no whole marker starts
    // there.
    std::size_t at = LastWholeMarker(data, p + 64, bits(c3) << 32 | bits(c2));
    if (at == SIZE_MAX) at = LastWholeMarker(data, p, bits(c1) << 32 | bits(c0));
    if (at != SIZE_MAX) return at;
  }
  const std::size_t at = FindSse2(data, p);
  // FindSse2 was given p as its limit and answers p for none, which must become this function's
  // own limit. With limit 300 one block is searched from 172, and an answer of 172 turns into 300.
  return at < p ? at : limit;
}

__attribute__((target("avx512f,avx512bw"))) std::size_t FindAvx512(const unsigned char* data, std::size_t limit) {
  const __m512i first = _mm512_set1_epi8(static_cast<char>(kFirst));
  const __m512i final = _mm512_set1_epi8(static_cast<char>(kFinal));
  auto candidates = [&](const unsigned char* at) __attribute__((target("avx512f,avx512bw"))) {
    return static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), first) &
                                      _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at + kStampMarkerLength - 1), final));
  };
  std::size_t p = limit;
  while (p >= 256) {
    p -= 256;
    const std::uint64_t c0 = candidates(data + p), c1 = candidates(data + p + 64);
    const std::uint64_t c2 = candidates(data + p + 128), c3 = candidates(data + p + 192);
    if (!(c0 | c1 | c2 | c3)) continue;
    // Testing before the decrement runs the steps 3, 2, 1, 0 and ends without the unsigned counter
    // going below zero inside the loop.
    for (std::size_t step = 4; step-- > 0;) {
      const std::uint64_t mask = step == 3 ? c3 : step == 2 ? c2 : step == 1 ? c1 : c0;
      const std::size_t at = LastWholeMarker(data, p + 64 * step, mask);
      if (at != SIZE_MAX) return at;
    }
  }
  const std::size_t at = FindSse2(data, p);
  return at < p ? at : limit;
}

#endif

}  // namespace

bool MarkerSearchAvailable(MarkerSearch search) {
  switch (search) {
    case MarkerSearch::Bytewise: return true;
#if VIGILOR_MARKER_WIDE
    case MarkerSearch::Sse2: return true;  // every x86-64 processor has it
    case MarkerSearch::Avx2: return ProcessorHas(Instructions::Avx2);
    // Both are needed: the registers belong to the foundation set, the comparison of single bytes
    // to the BW extension.
    case MarkerSearch::Avx512: return ProcessorHas(Instructions::Avx512f) && ProcessorHas(Instructions::Avx512bw);
#else
    default: return false;
#endif
  }
  return false;
}

MarkerSearch BestMarkerSearch() {
  static const MarkerSearch best = MarkerSearchAvailable(MarkerSearch::Avx512) ? MarkerSearch::Avx512
                                   : MarkerSearchAvailable(MarkerSearch::Avx2) ? MarkerSearch::Avx2
                                   : MarkerSearchAvailable(MarkerSearch::Sse2) ? MarkerSearch::Sse2
                                                                                : MarkerSearch::Bytewise;
  return best;
}

std::size_t FindLastMarkerBy(MarkerSearch search, const unsigned char* data, std::size_t limit) {
  switch (search) {
#if VIGILOR_MARKER_WIDE
    case MarkerSearch::Avx512: return FindAvx512(data, limit);
    case MarkerSearch::Avx2: return FindAvx2(data, limit);
    case MarkerSearch::Sse2: return FindSse2(data, limit);
#endif
    // Bytewise arrives here, and so does every other value where the wide searches are not built.
    default: return FindBytewise(data, limit, limit);
  }
}

std::size_t FindLastMarker(const unsigned char* data, std::size_t limit) {
  return FindLastMarkerBy(BestMarkerSearch(), data, limit);
}
