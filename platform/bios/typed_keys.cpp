#include "platform/bios/typed_keys.h"

namespace bios {

namespace {

constexpr char kEsc = '\x1b';

size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

// A control sequence ends at its final byte; a control character or ESC inside it means
// it was none, and the ESC in front is the ESC key. 0: it has not ended yet.
size_t ControlSequenceLength(std::string_view bytes) {
  for (size_t i = 2; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x7E) return 1;
  }
  return 0;
}

}  // namespace

size_t FirstKeyLength(std::string_view bytes, bool final) {
  if (bytes.empty()) return 0;
  size_t length = 0;
  if (bytes[0] != kEsc) {
    length = Utf8Length(static_cast<unsigned char>(bytes[0]));
    if (length > bytes.size()) length = 0;
  } else if (bytes.size() == 1) {
    length = 0;
  } else if (bytes[1] == '[') {
    length = ControlSequenceLength(bytes);
  } else if (bytes[1] == 'O') {
    length = bytes.size() >= 3 ? 3 : 0;
  } else if (static_cast<unsigned char>(bytes[1]) >= 0x20 && bytes[1] != kEsc) {
    // Alt and a key: the ESC and the key's character, one or several bytes.
    size_t character = Utf8Length(static_cast<unsigned char>(bytes[1]));
    length = 1 + character <= bytes.size() ? 1 + character : 0;
  } else {
    length = 1;
  }
  if (length == 0 && final) length = bytes[0] == kEsc ? 1 : bytes.size();
  return length;
}

}  // namespace bios
