#include "platform/ipx/tunnel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ipx {

namespace {

constexpr std::chrono::milliseconds kRegistrationResend{250};
// How long a new station waits for the ping that our relay sends right behind its
// registration's answer. A server that does not ping (DOSBox's) costs this once.
constexpr std::chrono::milliseconds kFirstPingWait{50};

bool ParsePort(std::string_view text, uint16_t* port) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

int64_t MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? left.count() : 0;
}

}  // namespace

std::optional<sockaddr_in> ResolveServer(std::string_view text, std::string* error) {
  std::string_view host = text;
  uint16_t port = kDefaultServerPort;
  if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    if (!ParsePort(text.substr(colon + 1), &port)) {
      SetError(error, "bad port in '" + std::string(text) + "'");
      return std::nullopt;
    }
  }
  if (host.empty()) {
    SetError(error, "no host in '" + std::string(text) + "'");
    return std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  std::string name(host);
  if (int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &found); status != 0 || !found) {
    SetError(error, "cannot resolve '" + name + "': " + ::gai_strerror(status));
    return std::nullopt;
  }
  sockaddr_in address{};
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  address.sin_port = htons(port);
  return address;
}

std::optional<sockaddr_in> ConfiguredServer() {
  const char* text = std::getenv("IPX_SERVER");
  if (!text || !*text) return std::nullopt;
  return ResolveServer(text);
}

KeepAlive ConfiguredKeepAlive() {
  KeepAlive keepAlive;
  const char* text = std::getenv("IPX_KEEPALIVE");
  if (!text || !*text) return keepAlive;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  if (*end == 0 && seconds >= 0.1 && seconds <= 3600)
    keepAlive.signOfLifeAfter = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  return keepAlive;
}

Node NodeOf(const sockaddr_in& address) {
  Node node;
  std::memcpy(node.data(), &address.sin_addr.s_addr, 4);
  std::memcpy(node.data() + 4, &address.sin_port, 2);
  return node;
}

sockaddr_in AddressOfNode(const Node& node) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  std::memcpy(&address.sin_addr.s_addr, node.data(), 4);
  std::memcpy(&address.sin_port, node.data() + 4, 2);
  return address;
}

std::string NodeText(const Node& node) {
  char text[2 * kNodeSize + 1];
  for (size_t i = 0; i < node.size(); ++i) std::snprintf(text + 2 * i, 3, "%02X", node[i]);
  return text;
}

std::optional<Node> ParseNode(std::string_view text) {
  if (text.size() != 2 * kNodeSize) return std::nullopt;
  Node node;
  for (size_t i = 0; i < node.size(); ++i) {
    auto digits = text.substr(2 * i, 2);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + 2, node[i], 16);
    if (error != std::errc() || end != digits.data() + 2) return std::nullopt;
  }
  return node;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string AddressText(const sockaddr_in& address) {
  char ip[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(address.sin_port));
}

int AboveStandardStreams(int descriptor) {
  if (descriptor < 0 || descriptor > STDERR_FILENO) return descriptor;
  int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(descriptor);
  return moved;
}

int WidenReceiveBuffer(int socket, int bytes) {
  // Only a privileged process may go beyond the system's limit; the others get up to it.
  if (::setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  int granted = 0;
  socklen_t length = sizeof granted;
  ::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  return granted;
}

uint32_t DroppedDatagrams(int socket) {
  uint32_t memory[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof memory;
  if (::getsockopt(socket, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 || length <= SK_MEMINFO_DROPS * 4) return 0;
  return memory[SK_MEMINFO_DROPS];
}

// The socket is connected to the server: the system then delivers nothing from anyone
// else, and reports when the server's host says that nothing listens on its port.
std::unique_ptr<Tunnel> Tunnel::Connect(const sockaddr_in& server, std::chrono::milliseconds wait) {
  int fd = AboveStandardStreams(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd < 0) return nullptr;
  std::unique_ptr<Tunnel> tunnel(new Tunnel(fd, server));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) return nullptr;
  if (!tunnel->Register(wait)) return nullptr;
  return tunnel;
}

// One byte more than the largest packet, so that a larger datagram is seen to be one.
Tunnel::Tunnel(int socket, const sockaddr_in& server)
    : socket_(socket), server_(server), keepAlive_(ConfiguredKeepAlive()), buffer_(kLargestTunnelPacket + 1) {}

Tunnel::~Tunnel() { ::close(socket_); }

// The answer is known by its form, as the server builds it: a bare header from socket 2 to
// socket 2 that names a station. Anything else the server sends first (its ping, another
// station's packet) is not the answer.
bool Tunnel::IsRegistrationAnswer(std::span<const uint8_t> packet) const {
  return packet.size() == kHeaderSize && ReadBig16(packet, at::kChecksum) == kNoChecksum &&
         DestinationSocket(packet) == kEchoSocket && SourceSocket(packet) == kEchoSocket &&
         !IsBroadcastNode(packet.subspan(at::kDestinationNode, kNodeSize));
}

Tunnel::Standing Tunnel::KeepRegistered(std::chrono::steady_clock::time_point now) {
  if (registering_) {
    if (now >= nextRegistration_) TryRegistration(now);
    return Standing::kUnchanged;
  }
  if (back_) {
    back_ = false;
    return Standing::kBack;
  }
  bool silent = now - LastTraffic() >= keepAlive_.signOfLifeAfter;
  if (serverGone_ || (silent && unanswered_ >= keepAlive_.signsOfLifeUnanswered)) {
    registering_ = true;
    registrationRetry_ = kFirstRegistrationRetry / 2;
    TryRegistration(now);
    return Standing::kLost;
  }
  if (silent) {
    SignOfLife();
    if (!serverToken_) ++unanswered_;  // only a sign to its own node comes back
  }
  return Standing::kUnchanged;
}

std::chrono::steady_clock::time_point Tunnel::LastTraffic() const { return std::max(heard_, lastSent_.load()); }

std::chrono::steady_clock::time_point Tunnel::NextUpkeep() const {
  if (registering_) return nextRegistration_;
  if (back_ || serverGone_) return {};
  return LastTraffic() + keepAlive_.signOfLifeAfter;
}

// One request; the next one after the retry time, which doubles up to its longest, give
// or take a quarter.
void Tunnel::TryRegistration(std::chrono::steady_clock::time_point now) {
  serverGone_ = false;
  Send(BuildBareHeader({}));
  registrationRetry_ = std::min(registrationRetry_ * 2, kLongestRegistrationRetry);
  auto quarter = registrationRetry_.count() / 4;
  auto jitter = std::uniform_int_distribution<int64_t>(-quarter, quarter)(random_);
  nextRegistration_ = now + registrationRetry_ + std::chrono::milliseconds(jitter);
}

void Tunnel::Heard(std::chrono::steady_clock::time_point when) {
  heard_ = when;
  unanswered_ = 0;
}

bool Tunnel::Register(std::chrono::milliseconds wait) {
  const auto request = BuildBareHeader({});
  const auto deadline = std::chrono::steady_clock::now() + wait;
  do {
    if (!Send(request)) return false;
    const auto resend = std::chrono::steady_clock::now() + kRegistrationResend;
    while (auto packet = Receive(static_cast<int>(MillisecondsLeft(std::min(resend, deadline))))) {
      if (IsRegistrationAnswer(*packet)) {
        node_ = NodeAt(*packet, at::kDestinationNode);
        Heard(std::chrono::steady_clock::now());
        AnswerTheFirstPing();
        return true;
      }
    }
  } while (!serverGone_ && MillisecondsLeft(deadline) > 0);
  return false;
}

// A relay passes a new station by with broadcasts until it has answered the relay's ping,
// and this station's program may not read its socket before the first broadcast comes.
// Anything else that arrives meanwhile is kept for the program.
void Tunnel::AnswerTheFirstPing() {
  auto packet = Receive(static_cast<int>(kFirstPingWait.count()));
  if (!packet) return;
  if (DestinationSocket(*packet) == kEchoSocket && IsBroadcastNode(packet->subspan(at::kDestinationNode, kNodeSize)))
    return AnswerPing(*packet);
  held_ = packet->size();
}

void Tunnel::NoteFailure() {
  if (errno == ECONNREFUSED) serverGone_ = true;
}

bool Tunnel::Send(std::span<const uint8_t> packet) {
  auto sent = ::send(socket_, packet.data(), packet.size(), MSG_NOSIGNAL);
  if (sent < 0) NoteFailure();
  lastSent_ = std::chrono::steady_clock::now();
  return sent == static_cast<ssize_t>(packet.size());
}

std::optional<std::span<const uint8_t>> Tunnel::Receive(int timeoutMs) {
  if (held_) {
    std::span<const uint8_t> packet(buffer_.data(), *held_);
    held_.reset();
    return packet;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    auto got = ::recvfrom(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                          reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got >= 0) {
      std::span<const uint8_t> datagram(buffer_.data(), static_cast<size_t>(got));
      if (SameAddress(from, server_) && IsWholePacket(datagram)) {
        // The server sends only to stations it knows: whatever comes shows that it knows
        // this one.
        Heard(std::chrono::steady_clock::now());
        if (!registering_ || !IsRegistrationAnswer(datagram)) return datagram;
        // The same socket has the same address, so the node stays what it was (a server
        // behind a translation of addresses may see another).
        if (Node node = NodeAt(datagram, at::kDestinationNode); node != node_) node_ = node;
        // The relay's ping comes with its answer, and the driver answers it like any other.
        registering_ = false;
        back_ = true;
        continue;
      }
      if (MillisecondsLeft(deadline) == 0) return std::nullopt;  // strangers cannot hold us
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      NoteFailure();
      return std::nullopt;
    }
    pollfd ready{socket_, POLLIN, 0};
    int left = static_cast<int>(MillisecondsLeft(deadline));
    if (left == 0 || ::poll(&ready, 1, left) <= 0) return std::nullopt;
  }
}

void Tunnel::SignOfLife() {
  Send(BuildBareHeader({.destinationNode = serverToken_.value_or(node_), .sourceNode = node_}));
}

void Tunnel::AnswerPing(std::span<const uint8_t> packet) {
  Node pinger = NodeAt(packet, at::kSourceNode);
  if (!IsBroadcastNode(packet.subspan(at::kDestinationNode, kNodeSize)) || pinger == node_) return;
  auto network = packet.subspan(at::kSourceNetwork, 4);
  if (std::any_of(network.begin(), network.end(), [](uint8_t b) { return b != 0; })) serverToken_ = pinger;
  Send(BuildBareHeader({.destinationNode = pinger, .sourceNode = node_}));
}

}  // namespace ipx
