/*
 * Turns an alert's raw bytes into UTF-8 text with uniform line ends, flattens that text to one
 * line, and writes socket and network numbers as fixed-width hexadecimal.
 */
#include "alert/linux/received_alert.h"

#include <cstdio>

#include "platform/dos/code_page.h"

namespace vignetcl {

namespace {

constexpr unsigned char kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kCarriageReturn = 0x0D;

}  // namespace

std::string ShownText(const std::string& oem) {
  std::string shown;
  for (size_t i = 0; i < oem.size(); ++i) {
    auto byte = static_cast<unsigned char>(oem[i]);
    switch (byte) {
      case 0:
      case kBell:
      case kBackspace: break;
      case kCarriageReturn:
        // Skipping the line feed makes the pair one line end; in the reverse order the two bytes
        // give two.
        if (i + 1 < oem.size() && oem[i + 1] == kLineFeed) ++i;
        shown += '\n';
        break;
      case kLineFeed: shown += '\n'; break;
      default: dos::AppendUtf8(shown, dos::OemToUnicode(byte));
    }
  }
  return shown;
}

std::string OneLine(const std::string& shown) {
  std::string line;
  // Going byte by byte is enough: no byte of a multi-byte UTF-8 character equals a line feed.
  for (char c : shown) line += c == '\n' ? std::string(" / ") : std::string(1, c);
  return line;
}

std::string SocketText(uint16_t socket) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", unsigned{socket});
  return text;
}

std::string NetworkText(uint32_t network) {
  // Eight digits and the terminating zero fill it exactly.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(network));
  return text;
}

}  // namespace vignetcl
