// vignet-send: sends one alert over the tunnel and reports the client general packets
// that come back.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipx/wire.h"

namespace vignetsend {

// Exit statuses; the first that applies of 2, 3, 4, 1, else 0.
inline constexpr int kAnswered = 0;
inline constexpr int kNoAnswer = 1;             // none at all, or none through one of the servers
inline constexpr int kUsageOrNetworkError = 2;  // also: the output could not be written
inline constexpr int kAnswersLost = 3;          // the answers printed, but others were lost
inline constexpr int kFewerThanExpected = 4;    // fewer answers came than --expect said

// The socket the sender sends from and its answers come back to.
inline constexpr uint16_t kSenderSocket = 0x4000;

struct Options {
  std::vector<std::string> servers;  // none: IPX_SERVER
  uint16_t socket = 0x8717;
  std::optional<ipx::Node> to;  // nothing: every station
  std::chrono::milliseconds wait{3000};
  std::optional<unsigned> expect;  // --expect N: so many stations should answer
  std::string text;     // in code page 437, as the clients show it
  bool bytesAsGiven = false;  // --bytes: the TEXT's bytes go out unconverted
  bool help = false;
};

// Fills options from the command line; false (and why) when it is not a valid one.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

// The alert text as the clients read it: the argument turned from the locale's encoding
// into code page 437, or its bytes as they are; false (and why) for a text that cannot be.
bool TextForClients(const std::string& argument, bool bytesAsGiven, std::string* text, std::string* error);

extern const char kUsage[];
extern const char kHelp[];  // the usage, what it does with several servers, the exit statuses

// Sends the alert through each server at once, prints one line per answer as it comes,
// and returns the exit status.
int Run(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace vignetsend
