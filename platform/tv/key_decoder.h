// Turns the bytes a terminal sends into key and mouse events: plain text (UTF-8, or the
// 8-bit set of a terminal that has no UTF-8),
// xterm and Linux console sequences, SGR mouse reports, and the kitty keyboard
// protocol, which also reports modifier keys pressed and released alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/tv/event.h"

namespace tv {

struct KeyReport {
  TEvent event;                         // evNothing for a release or a lone modifier
  bool fromKeyboard = false;            // a press or release of a key (an interrupt)
  std::optional<std::uint8_t> altHeld;  // what the report tells about Alt, if anything
  bool notInCodePage = false;  // a character was typed that code page 437 lacks: no key
};

class TKeyDecoder {
 public:
  void feed(const char* bytes, std::size_t count) { buffer_.append(bytes, count); }
  // Text is read as UTF-8 unless an 8-bit set is given here: the Unicode character of each
  // byte from 0x80 (U+FFFD where the set has none). Every byte is then a character of its
  // own, however many come in one read.
  void useEightBitSet(const std::array<char32_t, 128>& upper) { eightBit_ = upper; }
  // The next report from the bytes fed so far. With `final` set, a lone Esc (or an
  // unfinished sequence) is taken as it stands instead of waiting for more bytes.
  bool next(KeyReport& report, bool final);
  bool empty() const { return buffer_.empty(); }
  // True when the bytes left are the start of a sequence that is not complete yet.
  bool incomplete() const;
  // The terminal answered the keyboard protocol query.
  bool kittyAnswered() const { return kittyAnswered_; }
  bool deviceAttributesAnswered() const { return daAnswered_; }

 private:
  // Length of the escape sequence at the start of the buffer, 0 when incomplete.
  std::size_t sequenceLength() const;
  bool decodeSequence(const std::string& sequence, KeyReport& report);
  bool decodeCsi(const std::string& body, char final, KeyReport& report);
  bool decodeText(KeyReport& report);
  // The length of the character that a byte begins, and the character of those bytes.
  std::size_t textLength(unsigned char first) const;
  char32_t textCode(const std::string& bytes) const;

  std::string buffer_;
  std::optional<std::array<char32_t, 128>> eightBit_;
  bool kittyAnswered_ = false;
  bool daAnswered_ = false;
};

}  // namespace tv
