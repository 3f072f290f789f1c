// The 32-bit CRC under the profile stamp and the password code: most significant bit
// first, starting from the caller's value, no reflection and no final exclusive-or. Its
// generator is x^32 plus the polynomial derived from the build's seed text, shifted left by
// one bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "build_settings.h"

// The degree-31 polynomial (bit i is the coefficient of x^i) that the seed text folds and
// searches to: the first irreducible candidate after the folded value.
std::uint32_t DerivePolynomial(std::string_view seedText = vigilor::build::kCrcSeed);

// True when a degree-31 polynomial is irreducible: bit 0 set, an odd number of terms, and
// x^(2^31) mod P equal to x.
bool IsIrreducibleDegree31(std::uint32_t polynomial);

// The 256-entry lookup table of one generator, plus the constants of the wide path that
// UpdateCrc takes for long runs of bytes (worked out on first use, not when built).
class CrcTable {
 public:
  explicit CrcTable(std::uint32_t polynomial);

  std::uint32_t Entry(int byte) const { return entries_[byte]; }
  std::uint32_t Generator() const { return generator_; }  // low 32 coefficients

 private:
  friend std::uint32_t UpdateCrc(const CrcTable&, std::uint32_t, const void*, std::size_t);

  std::uint32_t generator_;
  std::uint32_t entries_[256];
  mutable bool foldReady_ = false;
  mutable std::uint32_t foldConstants_[8] = {};  // x^k mod the generator, k = 128 .. 576
};

using CrcTablePtr = std::unique_ptr<CrcTable>;

// The table of the polynomial derived from the seed text, or none when memory runs out.
CrcTablePtr BuildCrcTable(std::string_view seedText = vigilor::build::kCrcSeed);

// The CRC after the given bytes (count at least 1; a count of 0 leaves it unchanged).
std::uint32_t UpdateCrc(const CrcTable& table, std::uint32_t crc, const void* bytes,
                        std::size_t count);
