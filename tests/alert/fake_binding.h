// A binding that keeps what the client hands to IPX, for looking at it byte by byte.
#pragma once

#include <cstring>
#include <vector>

#include "alert/protocol/client.h"
#include "platform/ipx/wire.h"

namespace test {

struct RecordingBinding {
  using ECB = ipx::BasicECB<2>;
  static constexpr uint16_t kSocket = 0x8717;
  static constexpr bool kAddressWhenPosting = false;

  // The packet as the fragments describe it, header first.
  void Send(ECB& ecb) {
    std::vector<uint8_t> packet;
    for (int i = 0; i < ecb.fragmentCount; ++i) {
      auto bytes = static_cast<const uint8_t*>(ecb.fragmentDescriptor[i].address);
      packet.insert(packet.end(), bytes, bytes + ecb.fragmentDescriptor[i].size);
    }
    sent->push_back(packet);
  }
  void Listen(ECB& ecb) {
    ecb.inUseFlag = 0xFF;
    ++*listens;
  }
  void FirstHop(const ipx::IPXAddress&, const ECB& received, uint8_t* hop) {
    std::memcpy(hop, received.immediateAddress, ipx::kNodeSize);
  }
  void Idle() { ++*idles; }

  std::vector<std::vector<uint8_t>>* sent;
  int* listens;
  int* idles;
};

// A client on the recording binding, and a way to put a packet into its receive buffers
// as a driver would.
struct RecordingClient {
  std::vector<std::vector<uint8_t>> sent;
  int listens = 0;
  int idles = 0;
  alert::AlertClient<RecordingBinding> client{RecordingBinding{&sent, &listens, &idles}};

  void Receive(const std::vector<uint8_t>& packet, const ipx::Node& firstHop) {
    std::vector<uint8_t> whole(alert::kPacketSize, 0);
    std::memcpy(whole.data(), packet.data(), std::min(packet.size(), whole.size()));
    std::memcpy(&client.receiveIpxHeader, whole.data(), ipx::kHeaderSize);
    std::memcpy(client.receiveIpxBuf, whole.data() + ipx::kHeaderSize, alert::kBufferSize);
    std::memcpy(client.receiveIpxECB.immediateAddress, firstHop.data(), firstHop.size());
    client.receiveIpxECB.inUseFlag = 0;
  }

  // What both clients do with a received packet: an alert is answered, then the listen
  // is posted again.
  std::string AnswerAlert(uint8_t result = alert::kShown) {
    auto packet = client.ParseIpxReceivePacket();
    if (packet.isAlert) client.SendClientGeneralPacket(alert::kClientGeneralPacket, result);
    client.PostIpxListenForPacket();
    return packet.text;
  }
};

}  // namespace test
