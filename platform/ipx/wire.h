// IPX packets as they travel through the tunnel: one whole packet per datagram, every
// header field high byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ipx/structures.h"

namespace ipx {

using Node = std::array<uint8_t, kNodeSize>;

// Where each header field lies in a packet.
namespace at {
inline constexpr size_t kChecksum = 0;
inline constexpr size_t kLength = 2;
inline constexpr size_t kTransportControl = 4;
inline constexpr size_t kPacketType = 5;
inline constexpr size_t kDestinationNetwork = 6;
inline constexpr size_t kDestinationNode = 10;
inline constexpr size_t kDestinationSocket = 16;
inline constexpr size_t kSourceNetwork = 18;
inline constexpr size_t kSourceNode = 22;
inline constexpr size_t kSourceSocket = 28;
}  // namespace at

// The socket that the tunnel uses for registration and for its ping.
inline constexpr uint16_t kEchoSocket = 2;
inline constexpr uint16_t kNoChecksum = 0xFFFF;

uint16_t ReadBig16(std::span<const uint8_t> bytes, size_t offset);
void WriteBig16(std::span<uint8_t> bytes, size_t offset, uint16_t value);

// The largest packet the tunnel carries: what a DOSBox station reads of one datagram (it
// cuts every packet at this size). The system's own packets are 576 bytes.
inline constexpr size_t kLargestTunnelPacket = 1424;

// A datagram holds one packet only when it holds a whole header, the header's length field
// says exactly how long it is, and it is no larger than the tunnel carries.
bool IsWholePacket(std::span<const uint8_t> datagram);

// The tunnel's broadcast: a destination node whose first four bytes are all 0xFF.
bool IsBroadcastNode(std::span<const uint8_t> node);
inline constexpr Node kBroadcastNode = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

Node NodeAt(std::span<const uint8_t> packet, size_t offset);
uint16_t DestinationSocket(std::span<const uint8_t> packet);
uint16_t SourceSocket(std::span<const uint8_t> packet);

// A header alone (checksum 0xFFFF, length 30, packet type 0): the tunnel's registration,
// its answer and the ping use nothing else.
struct BareHeader {
  uint32_t destinationNetwork = 0;
  Node destinationNode{};
  uint16_t destinationSocket = kEchoSocket;
  uint32_t sourceNetwork = 0;
  Node sourceNode{};
  uint16_t sourceSocket = kEchoSocket;
};
std::array<uint8_t, kHeaderSize> BuildBareHeader(const BareHeader& fields);

// Puts the fields the driver owns into a packet about to be sent: no checksum, the length
// of the packet, no hops yet, and the sender's own address.
void StampOutgoing(std::span<uint8_t> packet, const Node& sourceNode, uint16_t sourceSocket);

}  // namespace ipx
