/*
 * Converts typed text to the profiles' character set by way of Unicode, refusing whatever cannot
 * be kept exactly. The text is decoded as a whole, then checked and converted character by
 * character, and the first bad one ends the work with a reason that names it.
 */
#include "tools/vigprof/typed_text.h"

#include <cstdio>

#include "platform/dos/code_page.h"
#include "platform/dos/system_text.h"
#include "tools/vigprof/output.h"

namespace {

// Set once and never cleared, so one refusal counts for the rest of the run.
bool refused = false;

// Covers the codes below space, and DEL with the range 0x80 to 0x9F after it.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::string CodeOf(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

// A character as the user's terminal shows it, with its code: "'€' (U+20AC)"; a control
// character by its code alone.
std::string Named(char32_t c, const std::string& encoding) {
  std::string shown;
  // A character the terminal's encoding cannot express is also named by its code alone.
  if (IsControl(c) || !dos::EncodeText(std::u32string(1, c), encoding, shown)) return CodeOf(c);
  return "'" + shown + "' (" + CodeOf(c) + ")";
}

}  // namespace

bool TypedTextToOem(const std::string& typed, const std::string& what, std::string& oem, std::string& error) {
  const std::string encoding = dos::SystemEncoding();
  std::u32string characters;
  if (!dos::DecodeText(typed, encoding, characters)) {
    error = what + " is not text of the locale's encoding (" + encoding + ")";
    return false;
  }
  // On a later refusal this holds the characters before the bad one, so callers may use it only
  // when the result is true.
  oem.clear();
  for (char32_t c : characters) {
    unsigned char byte = 0;
    if (IsControl(c)) {
      error = what + " holds the control character " + Named(c, encoding) + ", which no administrator takes";
      return false;
    }
    if (!dos::FromUnicode(c, dos::CharacterSet::Oem, byte)) {
      error = what + " holds " + Named(c, encoding) + ", which code page 437, the profiles' character set, lacks";
      return false;
    }
    // Each character becomes one byte: "é", two bytes in UTF-8, is stored as 0x82, so length
    // limits checked on the result count characters.
    oem.push_back(static_cast<char>(byte));
  }
  return true;
}

void ReportRefusedText(const std::string& reason) {
  WriteLine(stderr, "vigprof: " + reason);
  refused = true;
}

bool TypedTextWasRefused() { return refused; }
