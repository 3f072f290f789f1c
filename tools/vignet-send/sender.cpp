#include "tools/vignet-send/sender.h"

#include <poll.h>

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "alert/protocol/frame.h"
#include "platform/dos/system_text.h"
#include "platform/ipx/tunnel.h"

namespace vignetsend {

const char kUsage[] =
    "usage: vignet-send [--server HOST[:PORT]]... [--socket 0x8717|0x8716] [--to NODE|all]\n"
    "                   [--wait SECONDS] [--expect N] [--bytes] TEXT\n";

const char kHelp[] =
    "usage: vignet-send [--server HOST[:PORT]]... [--socket 0x8717|0x8716] [--to NODE|all]\n"
    "                   [--wait SECONDS] [--expect N] [--bytes] TEXT\n"
    "       vignet-send --help | --version\n"
    "Sends TEXT as an alert and prints each answer: NODE SOCKET result=R.\n"
    "--server may be given more than once: the alert goes through every server at once\n"
    "(without it, through IPX_SERVER). --wait: how long answers are awaited, 3 s by\n"
    "default. --expect N: so many stations should answer; it ends as soon as they have.\n"
    "Exit status, the first that applies:\n"
    "  2  a usage error, a server that cannot be reached or went away, or answers\n"
    "     that could not be written\n"
    "  3  answers were lost: the system dropped some before they could be read\n"
    "  4  fewer answers came than --expect said\n"
    "  1  no answer came (through one of several servers: that server is named)\n"
    "  0  answers came (with --to NODE: that station answered)\n";

namespace {

// The bound also keeps the wait at 3,600,000 ms or less, well within the int that poll takes.
constexpr double kLongestWaitSeconds = 3600;

// The number is read as hexadecimal with or without the prefix, so 8717 and 0x8717 are the same.
// from_chars does not take a 0x itself, hence its removal first. On failure *socket keeps its
// value.
bool ParseSocket(std::string_view text, uint16_t* socket) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  unsigned value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Refuses a bare "0x", which is empty by now, a number too large for unsigned, and trailing
  // characters as in "8717z".
  if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return false;
  // The alert clients listen on these two sockets only.
  if (value != alert::kDosClientSocket && value != alert::kWindowsClientSocket) return false;
  *socket = static_cast<uint16_t>(value);
  return true;
}

// Fractions are allowed: "2.5" becomes 2500 ms. strtod also reads "inf" and "nan", which the
// isfinite test refuses, and *end refuses a rest such as the s of "3s". Zero passes, and Run then
// leaves its loop before the first poll.
bool ParseWait(const std::string& text, std::chrono::milliseconds* wait) {
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !std::isfinite(seconds) || seconds < 0 || seconds > kLongestWaitSeconds) return false;
  *wait = std::chrono::milliseconds(std::llround(seconds * 1000));
  return true;
}

// "all" clears the destination, so it also undoes an earlier --to NODE.
bool ParseDestination(std::string_view text, std::optional<ipx::Node>* to) {
  if (text == "all") {
    to->reset();
    return true;
  }
  *to = ipx::ParseNode(text);
  return to->has_value();
}

// A node no single station has: the tunnel's broadcast, or an address of IPv4's
// multicast or limited broadcast, which the relay would take for many stations or none.
bool IsGroupNode(const ipx::Node& node) {
  return ipx::IsBroadcastNode(node) || (node[0] >= 224 && node[0] <= 239) ||
         (node[0] == 255 && node[1] == 255 && node[2] == 255 && node[3] == 255);
}

bool ParseCount(const std::string& text, std::optional<unsigned>* count) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *count = static_cast<unsigned>(std::stoul(text));
  return **count > 0;
}

// Returns false in every case, so that a parser can store the reason and leave in one statement.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// The packet depends on self, the node of one tunnel, so it is built anew for each link. Without a
// destination it goes to the broadcast node.
std::vector<uint8_t> AlertPacket(const Options& options, const ipx::Node& self) {
  std::vector<uint8_t> packet(alert::kPacketSize, 0);
  packet[ipx::at::kPacketType] = alert::kPacketType;
  const ipx::Node& to = options.to ? *options.to : ipx::kBroadcastNode;
  std::copy(to.begin(), to.end(), packet.begin() + ipx::at::kDestinationNode);
  ipx::WriteBig16(packet, ipx::at::kDestinationSocket, options.socket);
  ipx::StampOutgoing(packet, self, kSenderSocket);
  // The frame is written in place, right behind the IPX header; ParseOptions has already held the
  // text to alert::kMaxDataLength.
  alert::WriteAlertFrame(*reinterpret_cast<alert::FrameBuffer*>(packet.data() + ipx::kHeaderSize), options.text);
  return packet;
}

// An answer counts only when it is a client general packet to this sender's own node and
// socket: a station's broadcast or a packet meant for another node is no answer.
bool IsAnswerToUs(std::span<const uint8_t> packet, const ipx::Node& self) {
  // The length is tested first: it guarantees the byte at kDataAt, which Run prints as the result.
  return packet.size() > ipx::kHeaderSize + alert::kDataAt && ipx::DestinationSocket(packet) == kSenderSocket &&
         ipx::NodeAt(packet, ipx::at::kDestinationNode) == self &&
         packet[ipx::kHeaderSize + alert::kGeneralCodeAt] == alert::kClientGeneralPacket;
}

// Room for one 576-byte answer from each station of a relay's default bound, as the
// system accounts for them; a process may get less than asked.
constexpr int kAnswerBufferBytes = 16 << 20;

// How often vignet-send makes sure its server is still there while it waits.
constexpr std::chrono::milliseconds kServerCheck{500};

// Rounds up, so that 0.3 ms left gives 1 and not a run of polls with timeout 0. A time already
// past gives 0, since poll takes a negative timeout as a wait without end.
int MillisecondsUntil(std::chrono::steady_clock::time_point time) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(time - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::max<int64_t>(left, 0));
}

void Say(std::FILE* err, const std::string& text) { std::fprintf(err, "vignet-send: %s\n", text.c_str()); }

int Failure(std::FILE* err, const std::string& text, int status) {
  Say(err, text);
  return status;
}

}  // namespace

// The conversion can fail in two ways with different messages: bytes that are not text in the
// locale's encoding, or a valid character that the clients' set lacks.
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
  // The character is turned back into the locale's encoding so that the message can show it as it
  // was typed.
  dos::EncodeText(std::u32string(1, converted.missing), encoding, character);
  char code[16];
  // At least four digits: the euro sign gives U+20AC, a character beyond U+FFFF gives five or six.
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
      options->servers.push_back(value);
    } else if (argument == "--socket") {
      if (!ParseSocket(value, &options->socket)) return Fail(error, "bad socket number: " + value);
    } else if (argument == "--to") {
      if (!ParseDestination(value, &options->to))
        return Fail(error, "bad destination (twelve hexadecimal digits, or all): " + value);
      if (options->to && IsGroupNode(*options->to))
        return Fail(error, "bad destination: " + value + " is a broadcast or multicast node, not a station (--to all "
                           "alerts every station)");
    } else if (argument == "--wait") {
      if (!ParseWait(value, &options->wait)) return Fail(error, "bad wait in seconds: " + value);
    } else if (argument == "--expect") {
      if (!ParseCount(value, &options->expect)) return Fail(error, "bad count of answers to expect: " + value);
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

namespace {

// One server the alert went through, and what came back through it.
struct Link {
  std::string name;
  std::unique_ptr<ipx::Tunnel> tunnel;
  std::chrono::steady_clock::time_point nextCheck;
  // Set when a packet from this link gets an answer line.
  bool answered = false;
};

// Registers with each server at once, and the alert goes through each the moment it has
// answered: a server that does not answer costs the wait once, and delays no other.
std::vector<Link> Connect(const std::vector<std::string>& names, const Options& options, std::FILE* err,
                          bool* failed) {
  struct Connected {
    std::unique_ptr<ipx::Tunnel> tunnel;
    bool sent = false;
  };
  std::vector<std::pair<std::string, std::future<Connected>>> pending;
  for (const std::string& name : names) {
    std::string problem;
    auto server = ipx::ResolveServer(name, &problem);
    if (!server) {
      Say(err, problem);
      *failed = true;
      continue;
    }
    pending.emplace_back(name, std::async(std::launch::async, [address = *server, &options] {
                           Connected connected{ipx::Tunnel::Connect(address)};
                           if (!connected.tunnel) return connected;
                           ipx::WidenReceiveBuffer(connected.tunnel->descriptor(), kAnswerBufferBytes);
                           connected.sent = connected.tunnel->Send(AlertPacket(options, connected.tunnel->node()));
                           return connected;
                         }));
  }
  std::vector<Link> links;
  for (auto& [name, connecting] : pending) {
    Connected connected = connecting.get();
    if (!connected.tunnel) {
      Say(err, "the tunnel server " + name + " does not answer");
      *failed = true;
    } else if (!connected.sent) {
      Say(err, connected.tunnel->serverGone() ? "the tunnel server " + name + " went away" : "cannot send to " + name);
      *failed = true;
    } else {
      links.push_back({name, std::move(connected.tunnel), std::chrono::steady_clock::now() + kServerCheck});
    }
  }
  return links;
}

}  // namespace

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  std::vector<std::string> names = options.servers;
  if (names.empty()) {
    const char* configured = std::getenv("IPX_SERVER");
    if (!configured || !*configured)
      return Failure(err, "no tunnel server: give --server or set IPX_SERVER", kUsageOrNetworkError);
    names.emplace_back(configured);
  }
  bool failed = false;
  std::vector<Link> links = Connect(names, options, err, &failed);
  if (links.empty()) return kUsageOrNetworkError;

  std::set<ipx::Node> answered;
  const auto deadline = std::chrono::steady_clock::now() + options.wait;
  std::vector<pollfd> ready(links.size());
  for (bool done = false; !done;) {
    auto now = std::chrono::steady_clock::now();
    auto wake = deadline;
    bool anyThere = false;
    for (size_t i = 0; i < links.size(); ++i) {
      Link& link = links[i];
      ready[i] = {link.tunnel->serverGone() ? -1 : link.tunnel->descriptor(), POLLIN, 0};
      if (link.tunnel->serverGone()) continue;
      anyThere = true;
      if (now >= link.nextCheck) {
        link.tunnel->SignOfLife();  // a server gone after the alert was sent is noticed too
        link.nextCheck = now + kServerCheck;
      }
      wake = std::min(wake, link.nextCheck);
    }
    if (now >= deadline || !anyThere) break;
    ::poll(ready.data(), ready.size(), MillisecondsUntil(wake));
    for (size_t i = 0; i < links.size() && !done; ++i) {
      if (!ready[i].revents) continue;
      Link& link = links[i];
      for (auto packet = link.tunnel->Receive(0); packet && !done; packet = link.tunnel->Receive(0)) {
      if (ipx::DestinationSocket(*packet) == ipx::kEchoSocket) {
        link.tunnel->AnswerPing(*packet);  // a long wait must not make the relay forget us
        continue;
      }
      if (!IsAnswerToUs(*packet, link.tunnel->node())) continue;
      ipx::Node from = ipx::NodeAt(*packet, ipx::at::kSourceNode);
      if (options.to && from != *options.to) continue;
      if (!answered.insert(from).second) continue;  // each station is counted once
      link.answered = true;
      std::fprintf(out, "%s 0x%04X result=%u\n", ipx::NodeText(from).c_str(), unsigned{ipx::SourceSocket(*packet)},
                   unsigned{(*packet)[ipx::kHeaderSize + alert::kDataAt]});
      if (std::fflush(out) != 0 || std::ferror(out))
        return Failure(err, std::string("cannot write the answers: ") + std::strerror(errno), kUsageOrNetworkError);
      // The one station addressed, or as many as expected, have answered.
      done = options.to.has_value() || (options.expect && answered.size() >= *options.expect);
      }
    }
  }

  bool lost = false, silent = false;
  bool allThere = options.to && !answered.empty();
  for (const Link& link : links) {
    if (link.tunnel->serverGone()) {
      Say(err, "the tunnel server " + link.name + " went away");
      failed = true;
      continue;
    }
    if (uint32_t dropped = ipx::DroppedDatagrams(link.tunnel->descriptor()); dropped && !allThere) {
      lost = true;
      Say(err,
                     std::to_string(dropped) + " datagrams that came back" +
                         (links.size() > 1 ? " through " + link.name : std::string()) +
                         " were dropped before they could be read (the receive buffer was full): answers may be "
                         "missing");
    }
    if (!options.to && !link.answered && links.size() > 1) {
      Say(err, "no answer through " + link.name);
      silent = true;
    }
  }
  if (failed) return kUsageOrNetworkError;
  if (lost) return kAnswersLost;
  if (options.expect && answered.size() < *options.expect) {
    Say(err, std::to_string(answered.size()) + " answers of the " + std::to_string(*options.expect) + " expected");
    return kFewerThanExpected;
  }
  return answered.empty() || silent ? kNoAnswer : kAnswered;
}

}  // namespace vignetsend
