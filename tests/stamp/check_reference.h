// The check's status worked out on the bytes in memory, pass by pass as the file is read
// in blocks of a given size and the 23-byte overlap, sharing no reading code with the core:
// the rules that any way of reading the file must keep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/crc.h"
#include "core/crc_stamp.h"
#include "tests/stamp/crc_reference.h"

namespace test {

inline int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline int ExpectedCheck(const std::string& file, std::size_t block) {
  const std::uint32_t polynomial = DerivePolynomial();
  const std::size_t want = block + kStampOverlap;
  std::uint32_t crc = 0, stored = 0;
  bool found = false, readable = false;
  std::uint64_t position = 0;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t valid = std::min(want, file.size() - start);
    std::size_t counted = valid == want ? block : valid;
    for (std::size_t p = 0; p < counted && p + 8 <= valid; ++p) {
      if (file.compare(start + p, 8, kStampMarker) != 0) continue;
      found = true;
      position = start + p + 8;
      stored = 0;
      readable = false;
      for (std::size_t d = 0; d < 8 && p + 8 + d < valid && HexDigit(file[start + p + 8 + d]) >= 0; ++d) {
        stored = stored << 4 | static_cast<std::uint32_t>(HexDigit(file[start + p + 8 + d]));
        readable = true;
      }
    }
    for (std::size_t i = start; i < start + counted; ++i) {
      if (found && i >= position && i < position + 16) continue;
      crc = ReferenceCrc(polynomial, crc, std::string_view(&file[i], 1));
    }
    start += counted;
  }
  if (!found) return kStampNoMarker;
  return readable && stored == crc ? kStampDone : kStampModified;
}

}  // namespace test
