/*
 * Converts text between UTF-8 and the terminal's character set. Of settles the kind and, for an
 * 8-bit set, the table upper_; both directions then work from these alone. SessionToMirror looks
 * bytes up in the table, while ToTerminal splits UTF-8 into characters and AppendCharacter
 * searches the table backwards before it tries line drawing. Nothing is carried over between
 * calls, so a character has to arrive whole in one.
 */
#include "platform/bios/terminal_encoding.h"

#include "platform/dos/code_page.h"
#include "platform/dos/system_text.h"

namespace bios {
namespace {

// The character of the terminal's line drawing set (DEC special graphics) that stands for
// a frame, shade or mark; 0 where it has none.
char LineDrawingOf(char32_t c) {
  // Double and mixed frames fold into single lines, and the three shades into one. The full
  // block's '0' is the digit, not zero, so the caller's test still takes it as found.
  switch (c) {
    case U'─': case U'═': return 'q';
    case U'│': case U'║': return 'x';
    case U'┌': case U'╔': case U'╒': case U'╓': return 'l';
    case U'┐': case U'╗': case U'╕': case U'╖': return 'k';
    case U'└': case U'╚': case U'╘': case U'╙': return 'm';
    case U'┘': case U'╝': case U'╛': case U'╜': return 'j';
    case U'├': case U'╠': case U'╞': case U'╟': return 't';
    case U'┤': case U'╣': case U'╡': case U'╢': return 'u';
    case U'┬': case U'╦': case U'╤': case U'╥': return 'w';
    case U'┴': case U'╩': case U'╧': case U'╨': return 'v';
    case U'┼': case U'╬': case U'╪': case U'╫': return 'n';
    case U'░': case U'▒': case U'▓': return 'a';
    case U'█': return '0';
    case U'·': case U'∙': case U'•': return '~';
    case U'°': return 'f';
    case U'±': return 'g';
    case U'≤': return 'y';
    case U'≥': return 'z';
    case U'π': return '{';
    case U'£': return '}';
    default: return 0;
  }
}

}  // namespace

TerminalEncoding TerminalEncoding::OfLocale() { return Of(dos::LocaleEncoding()); }

TerminalEncoding TerminalEncoding::Of(const std::string& encoding) {
  // Starts as Utf8, which stays for a name that neither test accepts.
  TerminalEncoding result;
  if (dos::IsAsciiEncoding(encoding)) {
    result.kind_ = Kind::Ascii;
  } else if (dos::EightBitSetOf(encoding, result.upper_)) {
    result.kind_ = Kind::EightBit;
  }
  return result;
}

std::string TerminalEncoding::SessionToMirror(std::string_view bytes) const {
  if (kind_ != Kind::EightBit) return std::string(bytes);
  std::string utf8;
  // One byte is one character here: 0xE9 reads upper_[0x69], and escape sequences pass unchanged.
  for (unsigned char byte : bytes) dos::AppendUtf8(utf8, byte < 0x80 ? byte : upper_[byte - 0x80]);
  return utf8;
}

void TerminalEncoding::AppendCharacter(std::string& out, char32_t character, std::string_view asIs) const {
  if (kind_ == Kind::EightBit) {
    // The set's own character comes first, so line drawing only fills gaps.
    for (unsigned i = 0; i < upper_.size(); ++i) {
      if (upper_[i] == character) {
        out.push_back(static_cast<char>(0x80 + i));
        return;
      }
    }
  }
  if (char drawing = LineDrawingOf(character)) {
    // The normal set again afterwards: the host draws with it.
    out += "\x1b(0";
    out += drawing;
    out += "\x1b(B";
    return;
  }
  // A plain ASCII terminal gets the session's own bytes back as it wrote them.
  if (kind_ == Kind::Ascii) out += asIs;
  else out += '?';
}

std::string TerminalEncoding::ToTerminal(std::string_view utf8) const {
  if (kind_ == Kind::Utf8) return std::string(utf8);
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::u32string one;
    // ASCII, escape sequences included, is copied bytewise. A truncated or undecodable character
    // gives up one byte, and reading resumes at the next.
    if (lead < 0x80 || at + length > utf8.size() || !dos::DecodeUtf8(std::string(utf8.substr(at, length)), one)) {
      out.push_back(utf8[at++]);
      continue;
    }
    AppendCharacter(out, one.front(), utf8.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace bios
