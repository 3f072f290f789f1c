/*
 * Matches code page 437 to a locale's 8-bit set through Unicode, leaving 0 where nothing matches.
 */
#include "platform/tv/terminal_charset.h"

#include "platform/dos/code_page.h"
#include "platform/dos/system_text.h"

namespace tv {

TerminalCharset CharsetOf(const char* codeset) {
  TerminalCharset set;
  set.eightBit = codeset && dos::EightBitSetOf(codeset, set.upper);
  if (!set.eightBit) return set;
  for (unsigned oem = 0x80; oem < 0x100; ++oem) {
    char32_t character = dos::OemToUnicode(static_cast<unsigned char>(oem));
    // In Latin-1, é is 0x82 in code page 437 and upper[0x69], so fromOem[0x82] becomes 0xE9.
    for (unsigned i = 0; i < set.upper.size(); ++i) {
      // The C1 controls of a set are never drawn.
      if (set.upper[i] == character && character >= 0xA0) set.fromOem[oem] = static_cast<std::uint8_t>(0x80 + i);
    }
  }
  return set;
}

}  // namespace tv
