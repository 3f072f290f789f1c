// A plain bit-at-a-time CRC, written from the definition and sharing no code with the
// core, to check the core's table and wide paths against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace test {

// The generator x^32 + (polynomial << 1) as its low 32 coefficients.
inline std::uint32_t GeneratorOf(std::uint32_t polynomial) { return polynomial << 1; }

inline std::uint32_t ReferenceCrc(std::uint32_t polynomial, std::uint32_t crc,
                                  std::string_view bytes) {
  const std::uint32_t generator = GeneratorOf(polynomial);
  for (unsigned char byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      bool in = ((byte >> bit) & 1) != 0;
      bool top = (crc & 0x80000000u) != 0;
      crc <<= 1;
      if (in != top) crc ^= generator;
    }
  }
  return crc;
}

// The polynomial that the default seed "ABCDEFGH" derives to, known from outside the code.
inline constexpr std::uint32_t kAbcdefghPolynomial = 0x8C04041B;

}  // namespace test
