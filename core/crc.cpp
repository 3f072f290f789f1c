#include "core/crc.h"

#include <bit>
#include <cstring>
#include <new>

#include "core/processor.h"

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

// a * b modulo the degree-32 generator, one bit of b at a time from the highest.
std::uint32_t TimesModulo(std::uint32_t a, std::uint32_t b, std::uint32_t generator) {
  std::uint32_t r = 0;
  for (int bit = 31; bit >= 0; --bit) {
    r = TimesPowerOfX(r, 1, generator);
    if (b >> bit & 1u) r ^= a;
  }
  return r;
}

// x^(8 * bytes) modulo the generator, by squaring: a remainder moved past that many zero bytes.
std::uint32_t PowerOfXForBytes(std::uint64_t bytes, std::uint32_t generator) {
  std::uint32_t result = 1, square = 1u << 8;  // x^0 and x^8
  for (; bytes > 0; bytes >>= 1) {
    if (bytes & 1u) result = TimesModulo(result, square, generator);
    square = TimesModulo(square, square, generator);
  }
  return result;
}

// The plain path: one byte at a time by the table.
std::uint32_t UpdateTable(const CrcTable& table, std::uint32_t crc, const unsigned char* bytes,
                          std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) crc = (crc << 8) ^ table.Entry(static_cast<int>((crc >> 24) ^ bytes[i]));
  return crc;
}

#if VIGILOR_CRC_FOLD

// The folds take the bytes as one polynomial, high coefficients first, and fold it with
// carry-less multiplication into a 128-bit remainder of the same value modulo the
// generator, whose own CRC then equals the CRC of everything folded. A register of 16
// bytes holds them big-endian, so that its high half carries the higher coefficients.

#define VIGILOR_FOLD_128 __attribute__((target("pclmul,ssse3")))
#define VIGILOR_FOLD_256 __attribute__((target("vpclmulqdq,avx2,pclmul,ssse3")))
#define VIGILOR_FOLD_512 __attribute__((target("vpclmulqdq,avx512f,avx512bw,avx2,pclmul,ssse3")))

VIGILOR_FOLD_128 __m128i ReverseBytes() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

VIGILOR_FOLD_128 __m128i LoadBigEndian(const unsigned char* bytes) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), ReverseBytes());
}

// The constants that move a 128-bit value distance bits up: x^(distance + 64) mod G in the
// high half, x^distance mod G in the low half.
VIGILOR_FOLD_128 __m128i Distance128(const CrcTable& table, int distance) {
  return _mm_set_epi64x(table.PowerOfX(distance / 64 + 1), table.PowerOfX(distance / 64));
}

// value * x^distance, reduced far enough to fit 128 bits again (k from Distance128).
VIGILOR_FOLD_128 __m128i Fold(__m128i value, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(value, k, 0x11), _mm_clmulepi64_si128(value, k, 0x00));
}

// The CRC from 0 of the 16 bytes of a remainder.
VIGILOR_FOLD_128 std::uint32_t CrcOfRemainder(const CrcTable& table, __m128i remainder) {
  alignas(16) unsigned char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(remainder, ReverseBytes()));
  return UpdateTable(table, 0, bytes, sizeof bytes);
}

// The end both folds share: what is left of the bytes in 16-byte steps into the remainder,
// then the remainder's CRC, then the last few bytes by the table.
VIGILOR_FOLD_128 std::uint32_t FinishFold(const CrcTable& table, __m128i remainder,
                                          const unsigned char* rest, std::size_t count) {
  const __m128i by128 = Distance128(table, 128);
  for (; count >= 16; rest += 16, count -= 16) remainder = _mm_xor_si128(Fold(remainder, by128), LoadBigEndian(rest));
  return UpdateTable(table, CrcOfRemainder(table, remainder), rest, count);
}

// Four 128-bit remainders, 64 bytes a step; count at least 64.
VIGILOR_FOLD_128 std::uint32_t UpdatePclmul(const CrcTable& table, std::uint32_t crc,
                                            const unsigned char* bytes, std::size_t count) {
  const std::size_t steps = count / 64;
  const __m128i by512 = Distance128(table, 512);
  // The CRC so far joins the first four bytes.
  __m128i a0 = _mm_xor_si128(LoadBigEndian(bytes),
                             _mm_set_epi64x(static_cast<long long>(std::uint64_t{crc} << 32), 0));
  __m128i a1 = LoadBigEndian(bytes + 16);
  __m128i a2 = LoadBigEndian(bytes + 32);
  __m128i a3 = LoadBigEndian(bytes + 48);
  for (std::size_t step = 1; step < steps; ++step) {
    const unsigned char* next = bytes + step * 64;
    a0 = _mm_xor_si128(Fold(a0, by512), LoadBigEndian(next));
    a1 = _mm_xor_si128(Fold(a1, by512), LoadBigEndian(next + 16));
    a2 = _mm_xor_si128(Fold(a2, by512), LoadBigEndian(next + 32));
    a3 = _mm_xor_si128(Fold(a3, by512), LoadBigEndian(next + 48));
  }
  __m128i remainder = _mm_xor_si128(_mm_xor_si128(Fold(a0, Distance128(table, 384)), Fold(a1, Distance128(table, 256))),
                                    _mm_xor_si128(Fold(a2, Distance128(table, 128)), a3));
  return FinishFold(table, remainder, bytes + steps * 64, count - steps * 64);
}

VIGILOR_FOLD_256 __m256i LoadBigEndian256(const unsigned char* bytes) {
  const __m256i reverse = _mm256_broadcastsi128_si256(ReverseBytes());
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), reverse);
}

// Distance128 in both halves of a 256-bit register.
VIGILOR_FOLD_256 __m256i Distance256(const CrcTable& table, int distance) {
  return _mm256_broadcastsi128_si256(Distance128(table, distance));
}

// Fold in each 128-bit half.
VIGILOR_FOLD_256 __m256i Fold256(__m256i value, __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(value, k, 0x11), _mm256_clmulepi64_epi128(value, k, 0x00));
}

// Eight 128-bit remainders in four 256-bit registers, 128 bytes a step; count at least 128.
VIGILOR_FOLD_256 std::uint32_t UpdateVpclmul(const CrcTable& table, std::uint32_t crc,
                                             const unsigned char* bytes, std::size_t count) {
  const std::size_t steps = count / 128;
  const __m256i by1024 = Distance256(table, 1024);
  // The CRC so far joins the first four bytes: the high end of the low half.
  __m256i a0 = _mm256_xor_si256(LoadBigEndian256(bytes),
                                _mm256_set_epi64x(0, 0, static_cast<long long>(std::uint64_t{crc} << 32), 0));
  __m256i a1 = LoadBigEndian256(bytes + 32);
  __m256i a2 = LoadBigEndian256(bytes + 64);
  __m256i a3 = LoadBigEndian256(bytes + 96);
  for (std::size_t step = 1; step < steps; ++step) {
    const unsigned char* next = bytes + step * 128;
    a0 = _mm256_xor_si256(Fold256(a0, by1024), LoadBigEndian256(next));
    a1 = _mm256_xor_si256(Fold256(a1, by1024), LoadBigEndian256(next + 32));
    a2 = _mm256_xor_si256(Fold256(a2, by1024), LoadBigEndian256(next + 64));
    a3 = _mm256_xor_si256(Fold256(a3, by1024), LoadBigEndian256(next + 96));
  }
  // Each register onto the last, then its low half onto its high half.
  __m256i last = _mm256_xor_si256(_mm256_xor_si256(Fold256(a0, Distance256(table, 768)), Fold256(a1, Distance256(table, 512))),
                                  _mm256_xor_si256(Fold256(a2, Distance256(table, 256)), a3));
  __m128i remainder = _mm_xor_si128(Fold(_mm256_castsi256_si128(last), Distance128(table, 128)),
                                    _mm256_extracti128_si256(last, 1));
  return FinishFold(table, remainder, bytes + steps * 128, count - steps * 128);
}

// The constants that move each 128-bit lane of a 512-bit register distance bits up.
VIGILOR_FOLD_512 __m512i Distance512(const CrcTable& table, int distance) {
  const long long low = table.PowerOfX(distance / 64), high = table.PowerOfX(distance / 64 + 1);
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

VIGILOR_FOLD_512 __m512i LoadBigEndian512(const unsigned char* bytes) {
  const __m512i reverse = _mm512_set_epi64(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F,
                                           0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F);
  return _mm512_shuffle_epi8(_mm512_loadu_si512(bytes), reverse);
}

// Fold in each 128-bit lane, and the next bytes added: three inputs exclusive-ored in one
// instruction.
VIGILOR_FOLD_512 __m512i Fold512(__m512i value, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(value, k, 0x11),
                                   _mm512_clmulepi64_epi128(value, k, 0x00), next, 0x96);
}

// Sixteen 128-bit remainders in four 512-bit registers, 256 bytes a step; count at least 256.
VIGILOR_FOLD_512 std::uint32_t UpdateVpclmul512(const CrcTable& table, std::uint32_t crc,
                                                const unsigned char* bytes, std::size_t count) {
  const std::size_t steps = count / 256;
  const __m512i by2048 = Distance512(table, 2048);
  // The CRC so far joins the first four bytes: the high end of the lowest lane.
  __m512i a0 = _mm512_xor_si512(LoadBigEndian512(bytes),
                                _mm512_set_epi64(0, 0, 0, 0, 0, 0, static_cast<long long>(std::uint64_t{crc} << 32), 0));
  __m512i a1 = LoadBigEndian512(bytes + 64);
  __m512i a2 = LoadBigEndian512(bytes + 128);
  __m512i a3 = LoadBigEndian512(bytes + 192);
  for (std::size_t step = 1; step < steps; ++step) {
    const unsigned char* next = bytes + step * 256;
    a0 = Fold512(a0, by2048, LoadBigEndian512(next));
    a1 = Fold512(a1, by2048, LoadBigEndian512(next + 64));
    a2 = Fold512(a2, by2048, LoadBigEndian512(next + 128));
    a3 = Fold512(a3, by2048, LoadBigEndian512(next + 192));
  }
  // Each register onto the last, then each lane by its distance to the last lane (the last
  // one by x^0, which only shortens it), and the four lanes together.
  const __m512i last = Fold512(a0, Distance512(table, 1536),
                               Fold512(a1, Distance512(table, 1024), Fold512(a2, Distance512(table, 512), a3)));
  auto power = [&](int distance, int high) { return static_cast<long long>(table.PowerOfX(distance / 64 + high)); };
  const __m512i byLane = _mm512_set_epi64(power(0, 1), power(0, 0), power(128, 1), power(128, 0),
                                          power(256, 1), power(256, 0), power(384, 1), power(384, 0));
  const __m512i lanes = _mm512_xor_si512(_mm512_clmulepi64_epi128(last, byLane, 0x11),
                                         _mm512_clmulepi64_epi128(last, byLane, 0x00));
  alignas(64) __m128i lane[4];
  _mm512_store_si512(lane, lanes);
  const __m128i remainder = _mm_xor_si128(_mm_xor_si128(lane[0], lane[1]), _mm_xor_si128(lane[2], lane[3]));
  return FinishFold(table, remainder, bytes + steps * 256, count - steps * 256);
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
  std::uint32_t power = 1;
  for (std::uint32_t& entry : powers_) {
    entry = power;
    power = TimesPowerOfX(power, 64, generator_);
  }
}

CrcTablePtr BuildCrcTable(std::string_view seedText) {
  // The build's seed is the one every call asks for: its table is worked out once and
  // copied, so that a call costs only its own allocation.
  static const CrcTable buildSeedTable(DerivePolynomial(vigilor::build::kCrcSeed));
  if (seedText == vigilor::build::kCrcSeed) return CrcTablePtr(new (std::nothrow) CrcTable(buildSeedTable));
  return CrcTablePtr(new (std::nothrow) CrcTable(DerivePolynomial(seedText)));
}

bool CrcFoldAvailable(CrcFold fold) {
  switch (fold) {
    case CrcFold::Table: return true;
#if VIGILOR_CRC_FOLD
    case CrcFold::Pclmul: return ProcessorHas(Instructions::Pclmul) && ProcessorHas(Instructions::Ssse3);
    case CrcFold::Vpclmul:
      return CrcFoldAvailable(CrcFold::Pclmul) && ProcessorHas(Instructions::Avx2) &&
             ProcessorHas(Instructions::Vpclmul);
    case CrcFold::Vpclmul512:
      return CrcFoldAvailable(CrcFold::Vpclmul) && ProcessorHas(Instructions::Avx512f) &&
             ProcessorHas(Instructions::Avx512bw);
#else
    default: return false;
#endif
  }
  return false;
}

CrcFold BestCrcFold() {
  static const CrcFold best = CrcFoldAvailable(CrcFold::Vpclmul512) ? CrcFold::Vpclmul512
                              : CrcFoldAvailable(CrcFold::Vpclmul)  ? CrcFold::Vpclmul
                              : CrcFoldAvailable(CrcFold::Pclmul) ? CrcFold::Pclmul
                                                                  : CrcFold::Table;
  return best;
}

std::uint32_t JoinCrc(const CrcTable& table, std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  // Without a final exclusive-or the CRC is linear: the first run's value goes on through
  // the second as through as many zero bytes, and the second's own value is added.
  return TimesModulo(first, PowerOfXForBytes(secondLength, table.Generator()), table.Generator()) ^ second;
}

std::uint32_t UpdateCrcBy(CrcFold fold, const CrcTable& table, std::uint32_t crc, const void* bytes,
                          std::size_t count) {
  const auto* data = static_cast<const unsigned char*>(bytes);
#if VIGILOR_CRC_FOLD
  if (fold == CrcFold::Vpclmul512 && count >= 256) return UpdateVpclmul512(table, crc, data, count);
  const bool wide = fold == CrcFold::Vpclmul || fold == CrcFold::Vpclmul512;
  if (wide && count >= 128) return UpdateVpclmul(table, crc, data, count);
  if (fold != CrcFold::Table && count >= 64) return UpdatePclmul(table, crc, data, count);
#else
  (void)fold;
#endif
  return UpdateTable(table, crc, data, count);
}

std::uint32_t UpdateCrc(const CrcTable& table, std::uint32_t crc, const void* bytes,
                        std::size_t count) {
  return UpdateCrcBy(BestCrcFold(), table, crc, bytes, count);
}
