// The character set of a terminal whose locale has no UTF-8: the locale's own 8-bit set
// (Latin-1, ...), which keys arrive in and which the screen's code page 437 is shown in as
// far as the set holds it.
#pragma once

#include <array>
#include <cstdint>

namespace tv {

struct TerminalCharset {
  bool eightBit = false;                   // false: plain ASCII (the C locale) or no 8-bit set
  std::array<char32_t, 128> upper{};       // each byte from 0x80; U+FFFD where the set has none
  std::array<std::uint8_t, 256> fromOem{};  // the set's byte for a code page 437 byte; 0: none
};

// The set of the locale's encoding, as nl_langinfo names it.
TerminalCharset CharsetOf(const char* codeset);

}  // namespace tv
