#include "tools/vignet-send/sender.h"

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "alert/protocol/frame.h"
#include "platform/dos/system_text.h"
#include "platform/ipx/tunnel.h"

namespace vignetsend {

const char kUsage[] =
    "usage: vignet-send [--server HOST[:PORT]] [--socket 0x8717|0x8716] [--to NODE|all]\n"
    "                   [--wait SECONDS] [--bytes] TEXT\n";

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

// An answer counts only when it is a client general packet to this sender's own node and
// socket: a station's broadcast or a packet meant for another node is no answer.
bool IsAnswerToUs(std::span<const uint8_t> packet, const ipx::Node& self) {
  return packet.size() > ipx::kHeaderSize + alert::kDataAt && ipx::DestinationSocket(packet) == kSenderSocket &&
         ipx::NodeAt(packet, ipx::at::kDestinationNode) == self &&
         packet[ipx::kHeaderSize + alert::kGeneralCodeAt] == alert::kClientGeneralPacket;
}

// Room for one 576-byte answer from each station of a relay's default bound, as the
// system accounts for them; a process may get less than asked.
constexpr int kAnswerBufferBytes = 16 << 20;

// How often vignet-send makes sure its server is still there while it waits.
constexpr std::chrono::milliseconds kServerCheck{500};

int MillisecondsUntil(std::chrono::steady_clock::time_point time) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(time - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::max<int64_t>(left, 0));
}

int Failure(std::FILE* err, const std::string& text, int status) {
  std::fprintf(err, "vignet-send: %s\n", text.c_str());
  return status;
}

}  // namespace

bool TextForClients(const std::string& argument, bool bytesAsGiven, std::string* text, std::string* error) {
  if (bytesAsGiven) {
    *text = argument;
    return true;
  }
  const std::string encoding = dos::SystemEncoding();
  dos::TextConversion converted = dos::SystemTextToSet(argument, dos::CharacterSet::Oem, *text);
  if (converted.ok) return true;
  const std::string asGiven = "; --bytes sends the bytes as given";
  if (!converted.validInEncoding) return Fail(error, "the alert TEXT is not " + encoding + " text (the locale's encoding)" + asGiven);
  std::string character;
  dos::EncodeText(std::u32string(1, converted.missing), encoding, character);
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(converted.missing));
  return Fail(error, "the alert TEXT holds \"" + character + "\" (" + code +
                         "), which code page 437, the clients' character set, lacks" + asGiven);
}

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  bool haveText = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      options->help = true;
      return true;
    }
    if (argument == "--bytes") {
      options->bytesAsGiven = true;
      continue;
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
  const std::string given = options->text;
  if (!TextForClients(given, options->bytesAsGiven, &options->text, error)) return false;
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
  if (!server) return Failure(err, problem, kUsageOrNetworkError);
  auto tunnel = ipx::Tunnel::Connect(*server);
  if (!tunnel) return Failure(err, "the tunnel server " + named + " does not answer", kUsageOrNetworkError);
  const std::string gone = "the tunnel server " + named + " went away";
  ipx::WidenReceiveBuffer(tunnel->descriptor(), kAnswerBufferBytes);
  if (!tunnel->Send(AlertPacket(options, tunnel->node())))
    return Failure(err, tunnel->serverGone() ? gone : "cannot send to " + named, kUsageOrNetworkError);
  std::set<ipx::Node> answered;
  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  auto nextCheck = std::chrono::steady_clock::now() + kServerCheck;
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline || tunnel->serverGone()) break;
    if (now >= nextCheck) {
      tunnel->SignOfLife();
      nextCheck = now + kServerCheck;
    }
    auto packet = tunnel->Receive(MillisecondsUntil(std::min(deadline, nextCheck)));
    if (!packet) continue;
    if (ipx::DestinationSocket(*packet) == ipx::kEchoSocket) {
      tunnel->AnswerPing(*packet);  // a long wait must not make the relay forget us
      continue;
    }
    if (!IsAnswerToUs(*packet, tunnel->node())) continue;
    ipx::Node from = ipx::NodeAt(*packet, ipx::at::kSourceNode);
    if (options.to && from != *options.to) continue;
    if (!answered.insert(from).second) continue;  // each station is counted once
    std::fprintf(out, "%s 0x%04X result=%u\n", ipx::NodeText(from).c_str(), unsigned{ipx::SourceSocket(*packet)},
                 unsigned{(*packet)[ipx::kHeaderSize + alert::kDataAt]});
    if (std::fflush(out) != 0 || std::ferror(out))
      return Failure(err, std::string("cannot write the answers: ") + std::strerror(errno), kUsageOrNetworkError);
    if (options.to) break;  // the one station addressed has answered
  }
  if (tunnel->serverGone()) return Failure(err, gone, kUsageOrNetworkError);
  bool allThere = options.to && !answered.empty();
  if (uint32_t dropped = ipx::DroppedDatagrams(tunnel->descriptor()); dropped && !allThere)
    return Failure(err,
                   std::to_string(dropped) + " datagrams that came back were dropped before they could be read "
                                             "(the receive buffer was full): answers may be missing",
                   kAnswersLost);
  return answered.empty() ? kNoAnswer : kAnswered;
}

}  // namespace vignetsend
