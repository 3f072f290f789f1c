#include "tools/ipxrelay/relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ipx/tunnel.h"

namespace ipxrelay {

namespace {

constexpr uint32_t kRelayNetwork = 1;
constexpr int kStopCheckMs = 200;
constexpr size_t kLargestDatagram = 65536;
constexpr int kSocketBufferBytes = 4 << 20;

bool IsRegistration(std::span<const uint8_t> packet) {
  auto node = packet.subspan(ipx::at::kDestinationNode, ipx::kNodeSize);
  auto network = packet.subspan(ipx::at::kDestinationNetwork, 4);
  auto zero = [](uint8_t b) { return b == 0; };
  return ipx::DestinationSocket(packet) == ipx::kEchoSocket && std::all_of(node.begin(), node.end(), zero) &&
         std::all_of(network.begin(), network.end(), zero);
}

}  // namespace

void Relay::Handle(std::span<const uint8_t> datagram, const sockaddr_in& from) {
  if (!ipx::IsWholePacket(datagram)) return;
  if (IsRegistration(datagram)) return Register(from);
  ipx::Node sender = ipx::NodeOf(from);
  if (!stations_.contains(sender)) return;
  if (ipx::NodeAt(datagram, ipx::at::kSourceNode) != sender) return;
  Forward(datagram, sender);
}

// A station that registers again from the same address is the same station: its entry
// is replaced, not doubled.
void Relay::Register(const sockaddr_in& from) {
  ipx::Node node = ipx::NodeOf(from);
  stations_.insert_or_assign(node, from);
  transmit_(ipx::BuildBareHeader({.destinationNode = node, .sourceNetwork = kRelayNetwork,
                                  .sourceNode = ipx::NodeOf(own_)}),
            from);
}

void Relay::Forward(std::span<const uint8_t> packet, const ipx::Node& sender) {
  auto destination = packet.subspan(ipx::at::kDestinationNode, ipx::kNodeSize);
  if (!ipx::IsBroadcastNode(destination)) {
    auto found = stations_.find(ipx::NodeAt(packet, ipx::at::kDestinationNode));
    if (found != stations_.end()) transmit_(packet, found->second);
    return;
  }
  for (const auto& [node, address] : stations_)
    if (node != sender) transmit_(packet, address);
}

std::unique_ptr<RelayServer> RelayServer::Listen(const std::string& address, uint16_t port, std::string* error) {
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1) {
    *error = "not an IPv4 address: " + address;
    return nullptr;
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  // The answers to a broadcast arrive all at once; the system may give less than asked.
  int bufferSize = kSocketBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  return std::unique_ptr<RelayServer>(new RelayServer(fd, bound));
}

RelayServer::RelayServer(int socket, const sockaddr_in& address)
    : socket_(socket),
      address_(address),
      relay_(address,
             [socket](std::span<const uint8_t> packet, const sockaddr_in& to) {
               ::sendto(socket, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to);
             }),
      buffer_(kLargestDatagram) {}

RelayServer::~RelayServer() { ::close(socket_); }

void RelayServer::Run(const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, kStopCheckMs) <= 0) continue;
    while (HandleWaitingDatagram()) {
    }
  }
}

bool RelayServer::HandleWaitingDatagram() {
  sockaddr_in from{};
  socklen_t length = sizeof from;
  auto got = ::recvfrom(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                        &length);
  if (got < 0) return errno == EINTR;
  if (length == sizeof from && from.sin_family == AF_INET)
    relay_.Handle(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(got)), from);
  return true;
}

}  // namespace ipxrelay
