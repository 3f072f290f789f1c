// Alert packets for tests, as the alert server would put them on the wire.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "alert/protocol/frame.h"
#include "platform/ipx/wire.h"

namespace test {

inline constexpr ipx::Node kServerNode = {0x7F, 0x00, 0x00, 0x01, 0x12, 0x34};
inline constexpr uint8_t kServerNetwork[4] = {0x00, 0x00, 0x00, 0x07};
inline constexpr uint16_t kServerSocket = 0x4567;

// A whole 576-byte packet from the server to node and socket, the frame given as bytes
// (the rest of the data zero).
inline std::vector<uint8_t> PacketWithFrame(const std::string& frame, const ipx::Node& to, uint16_t socket) {
  std::vector<uint8_t> packet(alert::kPacketSize, 0);
  ipx::WriteBig16(packet, ipx::at::kChecksum, ipx::kNoChecksum);
  ipx::WriteBig16(packet, ipx::at::kLength, alert::kPacketSize);
  packet[ipx::at::kPacketType] = alert::kPacketType;
  std::memcpy(packet.data() + ipx::at::kDestinationNode, to.data(), to.size());
  ipx::WriteBig16(packet, ipx::at::kDestinationSocket, socket);
  std::memcpy(packet.data() + ipx::at::kSourceNetwork, kServerNetwork, 4);
  std::memcpy(packet.data() + ipx::at::kSourceNode, kServerNode.data(), kServerNode.size());
  ipx::WriteBig16(packet, ipx::at::kSourceSocket, kServerSocket);
  std::memcpy(packet.data() + ipx::kHeaderSize, frame.data(), std::min<size_t>(frame.size(), alert::kBufferSize));
  return packet;
}

// A well-formed alert frame carrying text.
inline std::string AlertFrame(const std::string& text) {
  alert::FrameBuffer frame;
  alert::WriteAlertFrame(frame, text);
  return std::string(reinterpret_cast<const char*>(frame), sizeof frame);
}

// A frame with the given general code and the raw four bytes of its data length field.
inline std::string RawFrame(uint8_t generalCode, const std::string& lengthField, const std::string& data) {
  std::string frame = {char(alert::kStartMarker), char(generalCode), 0, 0};
  frame += lengthField.substr(0, 4);
  frame.resize(alert::kDataAt, '\0');
  return frame + data;
}

}  // namespace test
