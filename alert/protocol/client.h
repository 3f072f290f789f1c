// What both alert clients do on the network, from one source: the client state, the
// client general packet, the send, the listen and the common part of reading a packet.
// Where the clients differ (their IPX interface, socket, event service routine and where
// the first hop comes from) the Binding says.
//
// A Binding has: ECB (its control block type), kSocket, kAddressWhenPosting (whether the
// answer's address is taken when the listen is posted or when a packet is read), Send(ECB&), Listen(ECB&),
// FirstHop(const IPXAddress&, const ECB& received, uint8_t* hop) and Idle(), called while
// an answer waits for the previous send.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "alert/protocol/frame.h"
#include "platform/ipx/structures.h"

namespace alert {

using ipx::ECBFragment;
using ipx::IPXAddress;
using ipx::IPXHeader;

// How long an answer waits for the driver to give back the send block; a block the
// driver still holds after that is not reused, and that answer is not sent.
inline constexpr std::chrono::milliseconds kSendBlockWait{1000};

template <class Binding>
class AlertClient {
 public:
  using ECB = typename Binding::ECB;

  explicit AlertClient(Binding withBinding = {}, typename ECB::ServiceRoutine listenRoutine = nullptr)
      : binding(std::move(withBinding)), listenServiceRoutine(listenRoutine) {}
  AlertClient(const AlertClient&) = delete;
  AlertClient& operator=(const AlertClient&) = delete;

  void SendClientGeneralPacket(uint8_t generalCode, uint8_t result) {
    sendIpxBuf[0] = kStartMarker;
    sendIpxBuf[kGeneralCodeAt] = generalCode;
    sendIpxBuf[2] = 0;
    sendIpxBuf[3] = 0;
    int dataLength = 1;
    sendIpxBuf[kDataAt] = result;
    WriteDataLength(sendIpxBuf, dataLength);
    ComputeChecksum();
    if (WaitForSendBlock()) SendIpxPacket();
  }

  void ComputeChecksum() { WriteChecksum(sendIpxBuf, &cnt); }

  // No event service routine for sends: their completion is seen only in inUseFlag.
  void SendIpxPacket() {
    Fill(sendIpxECB, sendIpxHeader, sendIpxBuf, nullptr);
    sendIpxHeader.destination = remoteAddress;
    std::memcpy(sendIpxECB.immediateAddress, remoteImmediateAddress, sizeof remoteImmediateAddress);
    binding.Send(sendIpxECB);
  }

  void PostIpxListenForPacket() {
    if constexpr (Binding::kAddressWhenPosting) TakeRemoteAddress();
    Fill(receiveIpxECB, receiveIpxHeader, receiveIpxBuf, listenServiceRoutine);
    binding.Listen(receiveIpxECB);
  }

  // What a received packet holds for the client: nothing else of it is looked at, not
  // the markers, the checksum, the packet type or the completion code.
  struct ReceivedPacket {
    bool isAlert;
    std::string text;
  };

  // The common part of reading a received packet: the answer's address is taken from
  // it, and its general code and text are read out. What to do with an alert, and when,
  // is the client's.
  ReceivedPacket ParseIpxReceivePacket() {
    if constexpr (!Binding::kAddressWhenPosting) TakeRemoteAddress();
    return {ReceivedAlert(), ReceivedText()};
  }

  // Every answer goes back to where the packet came from, through the first hop the
  // client's interface names.
  void TakeRemoteAddress() {
    remoteAddress = receiveIpxHeader.source;
    binding.FirstHop(remoteAddress, receiveIpxECB, remoteImmediateAddress);
  }

  uint8_t ReceivedGeneralCode() const { return receiveIpxBuf[kGeneralCodeAt]; }
  bool ReceivedAlert() const { return ReceivedGeneralCode() == kAlert; }
  std::string ReceivedText() const { return DataOf(receiveIpxBuf); }

  Binding binding;
  typename ECB::ServiceRoutine listenServiceRoutine;

  IPXHeader receiveIpxHeader{};
  uint8_t receiveIpxBuf[kBufferSize]{};
  ECB receiveIpxECB{};
  IPXHeader sendIpxHeader{};
  uint8_t sendIpxBuf[kBufferSize]{};
  ECB sendIpxECB{};
  IPXAddress remoteAddress{};
  uint8_t remoteImmediateAddress[ipx::kNodeSize]{};
  uint16_t wstnSocket = ipx::PacketOrder(Binding::kSocket);
  int16_t cnt = 0;

 private:
  // The header's length in the machine's own order (the driver writes its own on the
  // wire), and the block over the header and the whole buffer, whatever n is.
  void Fill(ECB& ecb, IPXHeader& header, uint8_t (&buffer)[kBufferSize], typename ECB::ServiceRoutine routine) {
    cnt = kPacketSize;
    header.length = static_cast<uint16_t>(cnt);
    header.packetType = kPacketType;
    ecb.ESRAddress = routine;
    ecb.socketNumber = wstnSocket;
    ecb.fragmentCount = 2;
    ecb.fragmentDescriptor[0] = {&header, sizeof header};
    ecb.fragmentDescriptor[1] = {buffer, kBufferSize};
  }

  bool WaitForSendBlock() {
    const auto deadline = std::chrono::steady_clock::now() + kSendBlockWait;
    while (sendIpxECB.inUseFlag != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      binding.Idle();
    }
    return true;
  }
};

}  // namespace alert
