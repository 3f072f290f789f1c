#include "core/crc.h"

#include <bit>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#define VIGILOR_CRC_FOLD 1
#endif

namespace {

// The square of a polynomial over GF(2): its bits spread apart, a zero between each two.
std::uint64_t Square(std::uint32_t a) {
  std::uint64_t x = a;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  x = (x | x << 1) & 0x5555555555555555ull;
  return x;
}

// Remainders modulo one degree-31 polynomial of values below x^63. For each nibble of the
// bits from x^31 up, a table of the remainders of its 16 values, so that a remainder takes
// eight lookups instead of a division bit by bit.
class Degree31Reducer {
 public:
  explicit Degree31Reducer(std::uint32_t polynomial) {
    std::uint32_t power = polynomial & 0x7FFFFFFFu;  // x^31 mod P
    for (auto& table : tables_) {
      table[0] = 0;
      for (int bit = 0; bit < 4; ++bit) {
        for (int low = 0; low < (1 << bit); ++low) table[(1 << bit) | low] = table[low] ^ power;
        power = (power << 1 & 0x7FFFFFFFu) ^ (polynomial & 0x7FFFFFFFu & -(power >> 30));
      }
    }
  }

  std::uint32_t Reduce(std::uint64_t value) const {
    std::uint32_t r = static_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    std::uint64_t high = value >> 31;
    for (const auto& table : tables_) {
      r ^= table[high & 0xF];
      high >>= 4;
    }
    return r;
  }

 private:
  std::uint32_t tables_[8][16];
};

// r * x^steps modulo the degree-32 generator x^32 + generator.
std::uint32_t TimesPowerOfX(std::uint32_t r, unsigned steps, std::uint32_t generator) {
  for (unsigned i = 0; i < steps; ++i) r = (r << 1) ^ (generator & -(r >> 31));
  return r;
}

std::uint32_t UpdateBytewise(const std::uint32_t* entries, std::uint32_t crc,
                             const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) crc = (crc << 8) ^ entries[(crc >> 24) ^ bytes[i]];
  return crc;
}

#if VIGILOR_CRC_FOLD

// The wide path: the bytes are taken as one polynomial, folded 64 bytes at a time with
// carry-less multiplication into a 128-bit remainder of the same value modulo the
// generator, whose own CRC then equals the CRC of everything folded.
constexpr std::size_t kFoldMinimum = 256;

bool CpuCanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return can;
}

__attribute__((target("pclmul,ssse3"))) __m128i LoadBigEndian(const unsigned char* bytes) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), reverse);
}

// value * x^distance, reduced far enough to fit 128 bits again; k holds x^(distance + 64)
// mod G in its high half and x^distance mod G in its low half.
__attribute__((target("pclmul,ssse3"))) __m128i Fold(__m128i value, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(value, k, 0x11), _mm_clmulepi64_si128(value, k, 0x00));
}

__attribute__((target("pclmul,ssse3"))) std::uint32_t UpdateFolded(
    const std::uint32_t* entries, const std::uint32_t* constants, std::uint32_t crc,
    const unsigned char* bytes, std::size_t blocks) {
  auto pair = [constants](int index) {
    return _mm_set_epi64x(constants[index + 1], constants[index]);
  };
  const __m128i by512 = pair(6), by384 = pair(4), by256 = pair(2), by128 = pair(0);
  __m128i a0 = _mm_xor_si128(LoadBigEndian(bytes),
                             _mm_set_epi64x(static_cast<long long>(std::uint64_t{crc} << 32), 0));
  __m128i a1 = LoadBigEndian(bytes + 16);
  __m128i a2 = LoadBigEndian(bytes + 32);
  __m128i a3 = LoadBigEndian(bytes + 48);
  for (std::size_t block = 1; block < blocks; ++block) {
    const unsigned char* next = bytes + block * 64;
    a0 = _mm_xor_si128(Fold(a0, by512), LoadBigEndian(next));
    a1 = _mm_xor_si128(Fold(a1, by512), LoadBigEndian(next + 16));
    a2 = _mm_xor_si128(Fold(a2, by512), LoadBigEndian(next + 32));
    a3 = _mm_xor_si128(Fold(a3, by512), LoadBigEndian(next + 48));
  }
  __m128i rest = _mm_xor_si128(_mm_xor_si128(Fold(a0, by384), Fold(a1, by256)),
                               _mm_xor_si128(Fold(a2, by128), a3));
  unsigned char remainder[16];
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(rest, reverse));
  return UpdateBytewise(entries, 0, remainder, sizeof remainder);
}

#endif

}  // namespace

bool IsIrreducibleDegree31(std::uint32_t polynomial) {
  if ((polynomial & 1u) == 0 || std::popcount(polynomial) % 2 == 0) return false;
  const Degree31Reducer reducer(polynomial);
  std::uint32_t r = 1u << 16;  // x^16; squared 27 times it is x^(2^31)
  for (int i = 0; i < 27; ++i) r = reducer.Reduce(Square(r));
  return r == 2;
}

std::uint32_t DerivePolynomial(std::string_view seedText) {
  unsigned char folded[9] = {};
  std::memcpy(folded, seedText.data(), seedText.size() < sizeof folded ? seedText.size() : sizeof folded);
  for (int i = 0; i < 4; ++i) folded[i] ^= folded[i + 4];
  std::uint32_t v = folded[0] | folded[1] << 8 | folded[2] << 16 | static_cast<std::uint32_t>(folded[3]) << 24;
  do {
    v = (v + 2) | 0x80000001u;
  } while (!IsIrreducibleDegree31(v));
  return v;
}

CrcTable::CrcTable(std::uint32_t polynomial) {
  int shift = 32 - (31 - std::countl_zero(polynomial));  // the highest term moves to x^32
  generator_ = shift < 32 ? polynomial << shift : 0;
  // The entry of a single bit by the shift register; since the CRC is linear, every other
  // entry is the exclusive-or of the entries of its bits.
  entries_[0] = 0;
  for (int bit = 0; bit < 8; ++bit) {
    std::uint32_t a = TimesPowerOfX(1u << (24 + bit), 8, generator_);
    for (int low = 0; low < (1 << bit); ++low) entries_[(1 << bit) | low] = entries_[low] ^ a;
  }
}

CrcTablePtr BuildCrcTable(std::string_view seedText) {
  return CrcTablePtr(new (std::nothrow) CrcTable(DerivePolynomial(seedText)));
}

std::uint32_t UpdateCrc(const CrcTable& table, std::uint32_t crc, const void* bytes,
                        std::size_t count) {
  const auto* data = static_cast<const unsigned char*>(bytes);
#if VIGILOR_CRC_FOLD
  if (count >= kFoldMinimum && CpuCanFold()) {
    if (!table.foldReady_) {
      std::uint32_t power = TimesPowerOfX(1, 128, table.generator_);
      for (std::uint32_t& constant : table.foldConstants_) {
        constant = power;
        power = TimesPowerOfX(power, 64, table.generator_);
      }
      table.foldReady_ = true;
    }
    std::size_t blocks = count / 64;
    crc = UpdateFolded(table.entries_, table.foldConstants_, crc, data, blocks);
    data += blocks * 64;
    count -= blocks * 64;
  }
#endif
  return UpdateBytewise(table.entries_, crc, data, count);
}
