// The tunnelling server: stations register from their UDP address and get it back as
// their node; then each packet goes to the station of its destination node, or to every
// other station when it is a broadcast.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ipx/wire.h"

namespace ipxrelay {

using Transmit = std::function<void(std::span<const uint8_t> packet, const sockaddr_in& to)>;

class Relay {
 public:
  // own: the relay's own address, named as the source of its registration answers.
  Relay(const sockaddr_in& own, Transmit transmit) : own_(own), transmit_(std::move(transmit)) {}

  // What the relay does with one datagram. A datagram that is not one whole packet, that
  // comes from an address that has not registered, or whose source node is not its
  // sender's is dropped.
  void Handle(std::span<const uint8_t> datagram, const sockaddr_in& from);

  size_t stations() const { return stations_.size(); }

 private:
  void Register(const sockaddr_in& from);
  void Forward(std::span<const uint8_t> packet, const ipx::Node& sender);

  sockaddr_in own_;
  Transmit transmit_;
  std::map<ipx::Node, sockaddr_in> stations_;
};

// The relay on a UDP socket.
class RelayServer {
 public:
  static std::unique_ptr<RelayServer> Listen(const std::string& address, uint16_t port, std::string* error);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  const sockaddr_in& address() const { return address_; }
  // Serves until stop is set (looked at least every timeout).
  void Run(const std::atomic<bool>& stop);

 private:
  RelayServer(int socket, const sockaddr_in& address);
  bool HandleWaitingDatagram();  // false once nothing is waiting
  int socket_;
  sockaddr_in address_;
  Relay relay_;
  std::vector<uint8_t> buffer_;
};

}  // namespace ipxrelay
