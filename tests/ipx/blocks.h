// Packets and control blocks for the station and interface tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/ipx/structures.h"
#include "platform/ipx/wire.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// A whole packet from one station to a node and socket; its data counts up from the
// header on, so that every byte shows where it landed.
inline Bytes PacketTo(const ipx::Node& from, const ipx::Node& to, uint16_t socket, size_t size = 576) {
  Bytes packet(size);
  for (size_t i = ipx::kHeaderSize; i < size; ++i) packet[i] = static_cast<uint8_t>(i);
  auto header = ipx::BuildBareHeader({.destinationNode = to, .destinationSocket = socket, .sourceNode = from,
                                      .sourceSocket = 0x4000});
  std::copy(header.begin(), header.end(), packet.begin());
  packet[ipx::at::kPacketType] = 4;
  ipx::WriteBig16(packet, ipx::at::kLength, static_cast<uint16_t>(size));
  return packet;
}

template <class ECB>
void Describe(ECB& ecb, uint16_t socket, std::initializer_list<ipx::ECBFragment> fragments) {
  ecb.socketNumber = ipx::PacketOrder(socket);
  ecb.fragmentCount = static_cast<uint16_t>(fragments.size());
  std::copy(fragments.begin(), fragments.end(), ecb.fragmentDescriptor);
}

// A header, a 546-byte buffer and the control block over both, as the clients keep them.
template <class ECB>
struct PacketBlock {
  explicit PacketBlock(uint16_t socket, typename ECB::ServiceRoutine routine = nullptr) {
    ecb.ESRAddress = routine;
    Describe(ecb, socket, {{&header, sizeof header}, {buffer, sizeof buffer}});
  }
  ipx::IPXHeader header{};
  uint8_t buffer[546]{};
  ECB ecb{};
};

}  // namespace test
