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

// The ways UpdateCrc can go over a run of bytes. All give the same CRC: the table takes a
// byte at a time; the folds take the bytes as one polynomial and fold it with carry-less
// multiplication, 64 bytes a step in 128-bit registers, 128 bytes a step in 256-bit ones or
// 256 bytes a step in 512-bit ones, where the processor has the instructions.
enum class CrcFold { Table, Pclmul, Vpclmul, Vpclmul512 };

// True when this processor can take the fold.
bool CrcFoldAvailable(CrcFold fold);

// The widest fold this processor has, found out once.
CrcFold BestCrcFold();

// The 256-entry lookup table of one generator, plus the constants of the folds (the
// remainders of x^64k modulo the generator).
class CrcTable {
 public:
  explicit CrcTable(std::uint32_t polynomial);

  std::uint32_t Entry(int byte) const { return entries_[byte]; }
  std::uint32_t Generator() const { return generator_; }  // low 32 coefficients

  // x^(64 * index) mod the generator, index 0 to kPowers - 1.
  static constexpr int kPowers = 34;
  std::uint32_t PowerOfX(int index) const { return powers_[index]; }

 private:
  std::uint32_t generator_;
  std::uint32_t entries_[256];
  std::uint32_t powers_[kPowers];
};

using CrcTablePtr = std::unique_ptr<CrcTable>;

// The table of the polynomial derived from the seed text, or none when memory runs out.
// Each call gets a table of its own; the polynomial search and the table's contents are
// worked out once per program for the build's seed.
CrcTablePtr BuildCrcTable(std::string_view seedText = vigilor::build::kCrcSeed);

// The CRC after the given bytes (count at least 1; a count of 0 leaves it unchanged), by
// the widest fold the processor has.
std::uint32_t UpdateCrc(const CrcTable& table, std::uint32_t crc, const void* bytes,
                        std::size_t count);

// The CRC of two runs of bytes one after the other, from the CRC of the first (from any
// starting value) and the CRC of the second from 0 with its length: the runs can be folded
// apart, at the same time, and joined.
std::uint32_t JoinCrc(const CrcTable& table, std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// The same by the given fold, which must be available.
std::uint32_t UpdateCrcBy(CrcFold fold, const CrcTable& table, std::uint32_t crc,
                          const void* bytes, std::size_t count);
