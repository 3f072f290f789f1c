// An alert as the desktop client has received and answered it, and its text as the
// desktop shows it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/ipx/tunnel.h"
#include "platform/ipx/wire.h"

namespace vignetcl {

struct ReceivedAlert {
  std::string text;  // as it came, in code page 437
  uint32_t serverNetwork = 0;
  ipx::Node serverNode{};
  uint16_t serverSocket = 0;
  uint16_t clientSocket = 0;  // the client's socket it came to
  uint8_t result = 0;         // the result byte of the answer sent
  std::chrono::system_clock::time_point when;
};

// The text in UTF-8 as a PC's text screen writes it by teletype: a line feed, a carriage
// return or the pair of them ends a line, bell and backspace are no characters, a zero
// byte stands for nothing, and every other byte is its code page 437 character (the
// other control codes as the screen's symbols for them).
std::string ShownText(const std::string& oem);

// The shown text on one line (its lines joined by " / "), for a log line that nothing in
// an alert can split or fake.
std::string OneLine(const std::string& shown);

std::string SocketText(uint16_t socket);     // 0x8717
std::string NetworkText(uint32_t network);  // eight upper-case hexadecimal digits

}  // namespace vignetcl
