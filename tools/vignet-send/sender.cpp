#include "tools/vignet-send/sender.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "alert/protocol/frame.h"
#include "platform/ipx/tunnel.h"

namespace vignetsend {

const char kUsage[] =
    "usage: vignet-send [--server HOST[:PORT]] [--socket 0x8717|0x8716] [--to NODE|all]\n"
    "                   [--wait SECONDS] TEXT\n";

namespace {

constexpr double kLongestWaitSeconds = 3600;

bool ParseSocket(std::string_view text, uint16_t* socket) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  unsigned value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return false;
  // The alert clients listen on these two sockets only.
  if (value != alert::kDosClientSocket && value != alert::kWindowsClientSocket) return false;
  *socket = static_cast<uint16_t>(value);
  return true;
}

bool ParseWait(const std::string& text, std::chrono::milliseconds* wait) {
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !std::isfinite(seconds) || seconds < 0 || seconds > kLongestWaitSeconds) return false;
  *wait = std::chrono::milliseconds(std::llround(seconds * 1000));
  return true;
}

bool ParseDestination(std::string_view text, std::optional<ipx::Node>* to) {
  if (text == "all") {
    to->reset();
    return true;
  }
  *to = ipx::ParseNode(text);
  return to->has_value();
}

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

std::vector<uint8_t> AlertPacket(const Options& options, const ipx::Node& self) {
  std::vector<uint8_t> packet(alert::kPacketSize, 0);
  packet[ipx::at::kPacketType] = alert::kPacketType;
  const ipx::Node& to = options.to ? *options.to : ipx::kBroadcastNode;
  std::copy(to.begin(), to.end(), packet.begin() + ipx::at::kDestinationNode);
  ipx::WriteBig16(packet, ipx::at::kDestinationSocket, options.socket);
  ipx::StampOutgoing(packet, self, kSenderSocket);
  alert::WriteAlertFrame(*reinterpret_cast<alert::FrameBuffer*>(packet.data() + ipx::kHeaderSize), options.text);
  return packet;
}

bool IsClientGeneralPacket(std::span<const uint8_t> packet) {
  return packet.size() > ipx::kHeaderSize + alert::kDataAt &&
         ipx::DestinationSocket(packet) == kSenderSocket &&
         packet[ipx::kHeaderSize + alert::kGeneralCodeAt] == alert::kClientGeneralPacket;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  bool haveText = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      options->help = true;
      return true;
    }
    bool isOption = argument.starts_with("--") && argument != "--";
    if (!isOption) {
      if (argument == "--" && ++i >= argc) return Fail(error, "no TEXT after --");
      if (haveText || i + 1 < argc) return Fail(error, "give the alert TEXT as one argument, last");
      options->text = argv[i];
      haveText = true;
      continue;
    }
    if (i + 1 >= argc) return Fail(error, std::string(argument) + " needs a value");
    std::string value = argv[++i];
    if (argument == "--server") {
      options->server = value;
    } else if (argument == "--socket") {
      if (!ParseSocket(value, &options->socket)) return Fail(error, "bad socket number: " + value);
    } else if (argument == "--to") {
      if (!ParseDestination(value, &options->to))
        return Fail(error, "bad destination (twelve hexadecimal digits, or all): " + value);
    } else if (argument == "--wait") {
      if (!ParseWait(value, &options->wait)) return Fail(error, "bad wait in seconds: " + value);
    } else {
      return Fail(error, "unknown option " + std::string(argument));
    }
  }
  if (!haveText) return Fail(error, "no alert TEXT");
  if (options->text.size() > static_cast<size_t>(alert::kMaxDataLength))
    return Fail(error, "the alert TEXT is longer than " + std::to_string(alert::kMaxDataLength) + " bytes");
  return true;
}

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  std::string problem = "no tunnel server: give --server or set IPX_SERVER";
  std::string named = options.server;
  if (named.empty()) {
    const char* configured = std::getenv("IPX_SERVER");
    named = configured ? configured : "";
  }
  std::optional<sockaddr_in> server;
  if (!named.empty()) server = ipx::ResolveServer(named, &problem);
  if (!server) {
    std::fprintf(err, "vignet-send: %s\n", problem.c_str());
    return kUsageOrNetworkError;
  }
  auto tunnel = ipx::Tunnel::Connect(*server);
  if (!tunnel) {
    std::fprintf(err, "vignet-send: the tunnel server %s does not answer\n", named.c_str());
    return kUsageOrNetworkError;
  }
  if (!tunnel->Send(AlertPacket(options, tunnel->node()))) {
    std::fprintf(err, "vignet-send: cannot send to %s\n", named.c_str());
    return kUsageOrNetworkError;
  }
  int answers = 0;
  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    auto packet = tunnel->Receive(static_cast<int>(left.count()));
    if (!packet) break;
    if (!IsClientGeneralPacket(*packet)) continue;
    ipx::Node from = ipx::NodeAt(*packet, ipx::at::kSourceNode);
    std::fprintf(out, "%s 0x%04X result=%u\n", ipx::NodeText(from).c_str(), unsigned{ipx::SourceSocket(*packet)},
                 unsigned{(*packet)[ipx::kHeaderSize + alert::kDataAt]});
    std::fflush(out);
    ++answers;
    if (options.to && from == *options.to) break;  // the one station addressed has answered
  }
  return answers > 0 ? kAnswered : kNoAnswer;
}

}  // namespace vignetsend
