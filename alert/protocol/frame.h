// The alert frame: the layout of the packet data that the alert server and the clients
// exchange, its data length field and its checksum.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/ipx/structures.h"

namespace alert {

inline constexpr int kBufferSize = 546;       // packet data, receive and send alike
inline constexpr int kPacketSize = ipx::kHeaderSize + kBufferSize;
inline constexpr int kFraming = 10;
inline constexpr int kMaxDataLength = kBufferSize - kFraming;
static_assert(kPacketSize == ipx::kMaxPacketSize);

inline constexpr uint8_t kPacketType = 4;
inline constexpr uint16_t kDosClientSocket = 0x8717;
inline constexpr uint16_t kWindowsClientSocket = 0x8716;

inline constexpr uint8_t kStartMarker = 0x02;
inline constexpr uint8_t kEndMarker = 0x03;
inline constexpr uint8_t kAlert = 1;                // server to client
inline constexpr uint8_t kClientGeneralPacket = 2;  // client to server
inline constexpr uint8_t kShown = 1;
inline constexpr uint8_t kNotShown = 0;

inline constexpr size_t kGeneralCodeAt = 1;
inline constexpr size_t kDataLengthAt = 4;
inline constexpr size_t kDataLengthWidth = 4;
inline constexpr size_t kDataAt = 8;

using FrameBuffer = uint8_t[kBufferSize];

// A decimal number by the C library's rules: leading white space, an optional sign, the
// digits up to the first byte that is not one; 0 when there is no number. Reading stops
// at the end of the bytes; a number too large for an int reads as the largest one.
int ReadDecimal(std::span<const uint8_t> bytes);

// The data length of a frame, read from its field. A length above what the buffer holds
// is cut to kMaxDataLength and a negative one reads as 0, so that whatever the field
// says, nothing outside the buffer is read or written.
int DataLength(const FrameBuffer& frame);

// n in decimal at the data length field, with a zero byte behind when shorter than four
// digits; the bytes behind the zero byte are left as they are.
void WriteDataLength(FrameBuffer& frame, int n);

// The end marker and the checksum behind the data: the exclusive-or of the two bytes in
// front of the checksum. counter is the loop's work counter, left where the loop ended.
void WriteChecksum(FrameBuffer& frame, int16_t* counter);

// The n data bytes of a frame (n from its data length field).
std::string DataOf(const FrameBuffer& frame);

// A whole alert frame carrying text (at most kMaxDataLength bytes, cut there).
void WriteAlertFrame(FrameBuffer& frame, std::string_view text);

}  // namespace alert
