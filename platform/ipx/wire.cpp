/*
 * Reads and writes header fields in place at the fixed offsets of the at namespace, keeping no
 * state. The readers index without checking bounds, so Tunnel::Receive passes each datagram
 * through IsWholePacket before it reads any address or socket. Outgoing headers are built whole by
 * BuildBareHeader, or completed by StampOutgoing, which leaves the destination and packet type
 * untouched.
 */
#include "platform/ipx/wire.h"

#include <algorithm>

namespace ipx {

uint16_t ReadBig16(std::span<const uint8_t> bytes, size_t offset) {
  // The bytes 0x05 0x90 give 0x0590, which is 1424.
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

void WriteBig16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value >> 8);
  bytes[offset + 1] = static_cast<uint8_t>(value);
}

static void WriteBig32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  WriteBig16(bytes, offset, static_cast<uint16_t>(value >> 16));
  WriteBig16(bytes, offset + 2, static_cast<uint16_t>(value));
}

bool IsWholePacket(std::span<const uint8_t> datagram) {
  // The size test must come first: it keeps the length read inside the datagram.
  return datagram.size() >= kHeaderSize && datagram.size() <= kLargestTunnelPacket &&
         ReadBig16(datagram, at::kLength) == datagram.size();
}

bool IsBroadcastNode(std::span<const uint8_t> node) {
  // The last two bytes, the port in a station's node, do not count; the span needs at least four
  // bytes.
  return std::all_of(node.begin(), node.begin() + 4, [](uint8_t b) { return b == 0xFF; });
}

Node NodeAt(std::span<const uint8_t> packet, size_t offset) {
  Node node;
  std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(offset), node.size(), node.begin());
  return node;
}

uint16_t DestinationSocket(std::span<const uint8_t> packet) {
  return ReadBig16(packet, at::kDestinationSocket);
}

uint16_t SourceSocket(std::span<const uint8_t> packet) { return ReadBig16(packet, at::kSourceSocket); }

std::array<uint8_t, kHeaderSize> BuildBareHeader(const BareHeader& fields) {
  // Zeroing supplies the transport control and packet type, which nothing below writes.
  std::array<uint8_t, kHeaderSize> header{};
  WriteBig16(header, at::kChecksum, kNoChecksum);
  WriteBig16(header, at::kLength, kHeaderSize);
  WriteBig32(header, at::kDestinationNetwork, fields.destinationNetwork);
  std::copy(fields.destinationNode.begin(), fields.destinationNode.end(),
            header.begin() + at::kDestinationNode);
  WriteBig16(header, at::kDestinationSocket, fields.destinationSocket);
  WriteBig32(header, at::kSourceNetwork, fields.sourceNetwork);
  std::copy(fields.sourceNode.begin(), fields.sourceNode.end(), header.begin() + at::kSourceNode);
  WriteBig16(header, at::kSourceSocket, fields.sourceSocket);
  return header;
}

void StampOutgoing(std::span<uint8_t> packet, const Node& sourceNode, uint16_t sourceSocket) {
  WriteBig16(packet, at::kChecksum, kNoChecksum);
  // The length must fit 16 bits, and the receiver's IsWholePacket compares it with the datagram's
  // size.
  WriteBig16(packet, at::kLength, static_cast<uint16_t>(packet.size()));
  packet[at::kTransportControl] = 0;
  WriteBig32(packet, at::kSourceNetwork, 0);
  std::copy(sourceNode.begin(), sourceNode.end(), packet.begin() + at::kSourceNode);
  WriteBig16(packet, at::kSourceSocket, sourceSocket);
}

}  // namespace ipx
