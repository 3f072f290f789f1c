#include "platform/tv/terminal_charset.h"

#include <cstring>
#include <string>

#include "platform/dos/code_page.h"
#include "platform/dos/system_text.h"

namespace tv {
namespace {

constexpr char32_t kNone = 0xFFFD;

bool IsAscii(const char* codeset) {
  return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0;
}

}  // namespace

TerminalCharset CharsetOf(const char* codeset) {
  TerminalCharset set;
  set.upper.fill(kNone);
  if (!codeset || !*codeset || IsAscii(codeset)) return set;
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    std::u32string characters;
    if (dos::DecodeText(std::string(1, static_cast<char>(byte)), codeset, characters) && characters.size() == 1) {
      set.upper[byte - 0x80] = characters.front();
      set.eightBit = true;
    }
  }
  for (unsigned oem = 0x80; oem < 0x100; ++oem) {
    char32_t character = dos::OemToUnicode(static_cast<unsigned char>(oem));
    for (unsigned i = 0; i < set.upper.size(); ++i) {
      // The C1 controls of a set are never drawn.
      if (set.upper[i] == character && character >= 0xA0) set.fromOem[oem] = static_cast<std::uint8_t>(0x80 + i);
    }
  }
  return set;
}

}  // namespace tv
