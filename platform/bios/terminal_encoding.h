// The encoding of the terminal that the host runs on, the locale's. The mirror keeps the
// session's screen in Unicode and the host builds its bytes in UTF-8; on a terminal of an
// 8-bit set (Latin-1) the session's output is read in that set for the mirror, and the
// host's bytes are written in it, with the terminal's line drawing set for frames that it
// lacks. A terminal of plain ASCII (the C locale) gets the line drawing set for the frames;
// other characters go out as the session wrote them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace bios {

class TerminalEncoding {
 public:
  enum class Kind { Utf8, EightBit, Ascii };

  TerminalEncoding() = default;  // UTF-8
  static TerminalEncoding OfLocale();
  static TerminalEncoding Of(const std::string& encoding);
  Kind kind() const { return kind_; }

  // The session's output as the mirror takes it (UTF-8).
  std::string SessionToMirror(std::string_view bytes) const;
  // The host's bytes (UTF-8) as the terminal takes them.
  std::string ToTerminal(std::string_view utf8) const;

 private:
  void AppendCharacter(std::string& out, char32_t character, std::string_view asIs) const;

  Kind kind_ = Kind::Utf8;
  std::array<char32_t, 128> upper_{};  // an 8-bit set's characters from 0x80
};

}  // namespace bios
