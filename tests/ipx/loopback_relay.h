// A relay on a free loopback port, served by a thread for the length of a test.
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tools/ipxrelay/relay.h"

namespace test {

class LoopbackRelay {
 public:
  // port 0: one the system picks.
  explicit LoopbackRelay(uint16_t port = 0, ipxrelay::Settings settings = {}, const std::string& address = "127.0.0.1") {
    std::string error;
    server_ = ipxrelay::RelayServer::Listen(address, port, &error, settings);
    if (server_) thread_ = std::thread([this] { server_->Run(stop_); });
  }
  ~LoopbackRelay() {
    stop_ = true;
    if (!thread_.joinable()) return;
    WakeUp();
    thread_.join();
  }
  bool running() const { return server_ != nullptr; }
  const sockaddr_in& address() const { return server_->address(); }
  uint16_t port() const { return ntohs(server_->address().sin_port); }
  std::string text() const { return "127.0.0.1:" + std::to_string(port()); }

 private:
  // An empty datagram ends the relay's wait at once, so it sees the stop.
  void WakeUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = server_->address();
    if (to.sin_addr.s_addr == htonl(INADDR_ANY)) to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
  }

  std::unique_ptr<ipxrelay::RelayServer> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// IPX_SERVER for the length of a scope.
class ServerSetting {
 public:
  explicit ServerSetting(const std::string& value) {
    if (value.empty()) ::unsetenv("IPX_SERVER");
    else ::setenv("IPX_SERVER", value.c_str(), 1);
  }
  ~ServerSetting() { ::unsetenv("IPX_SERVER"); }
};

// A UDP socket that never answers: a tunnel server that is not there. A test's wait for a
// datagram on it ends after 20 s even when nothing comes (a sender that never started).
class SilentPort {
 public:
  SilentPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    timeval patience{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
    socklen_t length = sizeof address_;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length);
  }
  ~SilentPort() { ::close(fd_); }
  int fd() const { return fd_; }
  const sockaddr_in& address() const { return address_; }
  std::string text() const { return "127.0.0.1:" + std::to_string(ntohs(address_.sin_port)); }

 private:
  int fd_;
  sockaddr_in address_{};
};

}  // namespace test
