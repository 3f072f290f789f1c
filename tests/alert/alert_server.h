// The alert server of the tests: a peer on the tunnel that sends alert frames to one
// client socket of every station and reads the client general packets that come back.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "alert/protocol/frame.h"
#include "platform/ipx/tunnel.h"
#include "tests/alert/packet_builder.h"

namespace test {

class AlertServer {
 public:
  explicit AlertServer(const sockaddr_in& relay, uint16_t clientSocket = alert::kDosClientSocket)
      : tunnel_(ipx::Tunnel::Connect(relay)), clientSocket_(clientSocket) {}
  bool connected() const { return tunnel_ != nullptr; }

  void SendFrame(const std::string& frame) {
    auto packet = PacketWithFrame(frame, ipx::kBroadcastNode, clientSocket_);
    std::copy(tunnel_->node().begin(), tunnel_->node().end(), packet.begin() + ipx::at::kSourceNode);
    tunnel_->Send(packet);
  }
  void SendAlert(const std::string& text) { SendFrame(AlertFrame(text)); }

  // The result byte of the next client general packet within the wait.
  std::optional<int> Answer(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      auto packet = tunnel_->Receive(20);
      if (!packet || ipx::DestinationSocket(*packet) != kServerSocket) continue;
      auto frame = packet->subspan(ipx::kHeaderSize);
      if (frame[alert::kGeneralCodeAt] == alert::kClientGeneralPacket) return frame[alert::kDataAt];
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<ipx::Tunnel> tunnel_;
  uint16_t clientSocket_;
};

}  // namespace test
